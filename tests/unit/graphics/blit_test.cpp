// Blits, fills, composition and the crossfades against hand-computed values, the wide row loops
// against the scalar table loops on random images, and the drawing opcodes 21, 22 and 72.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "effects_script.h"
#include "graphics/blit_rows.h"
#include "graphics/graphics.h"
#include "script/opcodes.h"
#include "script/script.h"

using effects_test::alpha;
using effects_test::px;

namespace {

struct ImageFree {
    void operator()(Image* image) const { image_free(image); }
};
using ImagePtr = std::unique_ptr<Image, ImageFree>;

ImagePtr make(int32_t w, int32_t h, bool with_alpha = false) {
    Image* image = image_create(w, h, with_alpha);
    EXPECT_NE(image, nullptr);
    return ImagePtr(image);
}

// Every pixel byte (all three channels) set to v.
void fill_grey(Image* image, uint8_t v) {
    for (int32_t y = 0; y < image->height; ++y) std::memset(px(image, 0, y), v, size_t(3) * image->width);
}
void set_grey(Image* image, int32_t x, int32_t y, uint8_t v) { std::memset(px(image, x, y), v, 3); }
void set_alpha(Image* image, int32_t x, int32_t y, uint8_t v) {
    image->alpha[size_t(y) * image_alpha_pitch(image->width) + x] = v;
}

bool same_rect(const Rect& a, const Rect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string show(const Rect& r) {
    char text[64];
    std::snprintf(text, sizeof text, "(%d,%d)-(%d,%d)", r.left, r.top, r.right, r.bottom);
    return text;
}

class BlitFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_draw = DrawState{};
    }
    void TearDown() override { g_draw = DrawState{}; }
};

// ---- Pixel arithmetic ------------------------------------------------------------------------

using BlitModes = BlitFixture;

TEST_F(BlitModes, ModeResultsThroughAOnePixelBlit) {
    struct Case { int32_t mode, opacity; uint8_t s, d, expect; };
    const Case cases[] = {
        {1, 255, 0xF0, 0x3C, 0x30}, {2, 255, 0xF0, 0x3C, 0xFC}, {3, 255, 0xF0, 0x3C, 0xCC},
        {4, 255, 200, 100, 255},    {4, 255, 20, 30, 50},
        {5, 255, 100, 60, 0},       {5, 255, 60, 100, 40},
        {6, 255, 255, 255, 254},    {6, 255, 128, 100, 50},
        {7, 255, 127, 64, 64},      {7, 255, 100, 200, 188},
        {8, 255, 77, 200, 77},      {42, 255, 77, 200, 77},
        // Weighted: min(100 + 100, 255) = 200, then T[127][100] + T[128][200] = 50 + 100.
        {4, 128, 100, 100, 150},
    };
    for (const Case& k : cases) {
        ImagePtr src = make(3, 1), dst = make(3, 1);
        set_grey(src.get(), 1, 0, k.s);
        set_grey(dst.get(), 1, 0, k.d);
        blit_unscaled(dst.get(), 1, 0, src.get(), 1, 0, 1, 1, k.opacity, k.mode);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(px(dst.get(), 1, 0)[c], k.expect) << "mode " << k.mode << " s " << int(k.s) << " d " << int(k.d);
    }
}

TEST_F(BlitModes, RasterPixelWeightZeroSkipsTheMode) {
    // Subtract would clear the pixel; weight 0 must leave it alone.
    uint8_t d[3] = {10, 20, 30};
    const uint8_t s[3] = {255, 255, 255};
    raster_pixel(d, s, DM_SUBTRACT, 0);
    EXPECT_EQ(d[0], 10);
    EXPECT_EQ(d[1], 20);
    EXPECT_EQ(d[2], 30);
    raster_pixel(d, s, DM_SUBTRACT, 255);
    EXPECT_EQ(d[0] | d[1] | d[2], 0);
}

TEST_F(BlitModes, OpacityUsesOnlyItsLowEightBits) {
    struct Case { int32_t opacity; uint8_t expect; };
    const Case cases[] = {{256, 50}, {511, 200}, {255, 200}, {128 + 512, 125}};  // T[128][200] + T[127][50] = 100 + 25
    for (const Case& k : cases) {
        ImagePtr src = make(4, 2), dst = make(6, 2);
        fill_grey(src.get(), 200);
        fill_grey(dst.get(), 50);
        Rect r = blit(dst.get(), 1, 0, 4, 2, src.get(), 0, 0, 4, 2, k.opacity, 0);
        EXPECT_EQ(px(dst.get(), 2, 1)[0], k.expect) << "opacity " << k.opacity;
        EXPECT_EQ(px(dst.get(), 0, 0)[0], 50);
        if (k.expect == 50) {
            EXPECT_TRUE(rect_empty(dst->dirty) && rect_empty(r)) << "opacity " << k.opacity;
        } else {
            EXPECT_TRUE(same_rect(dst->dirty, Rect{1, 0, 5, 2})) << show(dst->dirty);
        }
    }
}

// ---- Negative modes and alpha-over -----------------------------------------------------------

using BlitAlphaModes = BlitFixture;

TEST_F(BlitAlphaModes, ModeMinusOneByOpacity) {
    // src_alpha < 0: the source has no alpha plane. Expected colour and alpha by hand from the
    // alpha-over rule (t, A, truncating division) or the plain copy.
    struct Case { int32_t opacity; int src_alpha; uint8_t s, d, dst_alpha, colour, out_alpha; };
    const Case cases[] = {
        {0, 255, 90, 30, 0, 90, 255},      // alpha over: the source alone decides
        {128, 255, 90, 30, 0, 90, 255},
        {0, 128, 200, 100, 255, 150, 255},  // halfway: 100 + (100 * 128) / 255
        {0, 128, 10, 200, 255, 105, 255},   // 200 + (-190 * 128) / 255 truncates to -95
        {0, 100, 250, 50, 50, 192, 130},    // t = 80, A = 182: 50 + 36400 / 255; alpha 50 + 80
        {0, 0, 250, 50, 50, 50, 50},        // a transparent source pixel is skipped
        {255, 128, 10, 200, 255, 10, 128},  // opaque: pixels and alpha copied
        {511, 7, 10, 200, 255, 10, 7},
        {128, -1, 10, 200, 33, 200, 33},    // no source alpha: nothing composited
        {255, -1, 10, 200, 33, 10, 33},     // copied, destination alpha kept
    };
    for (const Case& k : cases) {
        ImagePtr src = make(2, 2, k.src_alpha >= 0), dst = make(3, 3, true);
        fill_grey(src.get(), k.s);
        if (k.src_alpha >= 0) std::memset(src->alpha, k.src_alpha, size_t(image_alpha_pitch(2)) * 2);
        fill_grey(dst.get(), k.d);
        std::memset(dst->alpha, k.dst_alpha, size_t(image_alpha_pitch(3)) * 3);
        Rect r = blit(dst.get(), 1, 1, 2, 2, src.get(), 0, 0, 2, 2, k.opacity, -1);
        SCOPED_TRACE(testing::Message() << "opacity " << k.opacity << " src alpha " << k.src_alpha
                                        << " s " << int(k.s) << " d " << int(k.d));
        EXPECT_EQ(px(dst.get(), 2, 2)[1], k.colour);
        EXPECT_EQ(alpha(dst.get(), 2, 2), k.out_alpha);
        EXPECT_EQ(px(dst.get(), 0, 0)[1], k.d);
        EXPECT_EQ(alpha(dst.get(), 0, 0), k.dst_alpha);
        EXPECT_TRUE(same_rect(r, Rect{1, 1, 3, 3}) && same_rect(dst->dirty, r)) << show(dst->dirty);
    }
}

TEST_F(BlitAlphaModes, CompositeOverCreatesTheDestinationPlane) {
    ImagePtr src = make(1, 1, true), dst = make(2, 1);
    set_grey(src.get(), 0, 0, 240);
    set_alpha(src.get(), 0, 0, 64);
    set_grey(dst.get(), 0, 0, 40);
    composite_over(dst.get(), 0, 0, src.get(), 0, 0, 1, 1);
    ASSERT_NE(dst->alpha, nullptr);
    // da 255: t = 0, A = 64: 40 + (200 * 64) / 255 = 40 + 50.
    EXPECT_EQ(px(dst.get(), 0, 0)[2], 90);
    EXPECT_EQ(alpha(dst.get(), 0, 0), 255);
    EXPECT_EQ(alpha(dst.get(), 1, 0), 255);
    EXPECT_TRUE(rect_empty(dst->dirty));  // composite_over does not clip and leaves dirty alone
}

// ---- Clipping ---------------------------------------------------------------------------------

using BlitClip = BlitFixture;

// Source 10 x 8 with a distinct value per pixel, destination 12 x 6. For each case the drawn
// rectangle and the source pixel that lands at its top-left corner, worked out by hand.
TEST_F(BlitClip, UnscaledClippingOrder) {
    struct Case { int32_t dx, dy, sx, sy, w, h; Rect drawn; int32_t first_sx, first_sy; };
    const Case cases[] = {
        {5, 0, -3, 0, 6, 2, {8, 0, 11, 2}, 0, 0},   // sx = -3: first source column lands at dx + 3
        {-2, -1, 1, 1, 5, 4, {0, 0, 3, 3}, 3, 2},
        {9, 4, 0, 0, 5, 5, {9, 4, 12, 6}, 0, 0},
        {0, 0, 8, 6, 5, 5, {0, 0, 2, 2}, 8, 6},
        {-2, 0, 7, 0, 5, 1, {0, 0, 1, 1}, 9, 0},
        {1, 1, -4, -9, 20, 20, {0, 0, 0, 0}, 0, 0},  // dy becomes 10, below the destination
        {12, 0, 0, 0, 3, 3, {0, 0, 0, 0}, 0, 0},
        {0, 0, 0, 0, 0, 3, {0, 0, 0, 0}, 0, 0},
    };
    for (const Case& k : cases) {
        ImagePtr src = make(10, 8), dst = make(12, 6);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 10; ++x) set_grey(src.get(), x, y, uint8_t(1 + x + 10 * y));
        Rect r = blit_unscaled(dst.get(), k.dx, k.dy, src.get(), k.sx, k.sy, k.w, k.h, 255, 0);
        const Rect want = k.drawn;
        SCOPED_TRACE(testing::Message() << "dx " << k.dx << " dy " << k.dy << " sx " << k.sx << " sy " << k.sy);
        EXPECT_TRUE(same_rect(r, want)) << show(r);
        EXPECT_TRUE(same_rect(dst->dirty, want)) << show(dst->dirty);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                bool in = x >= want.left && x < want.right && y >= want.top && y < want.bottom;
                int expect = in ? 1 + (k.first_sx + x - want.left) + 10 * (k.first_sy + y - want.top) : 0;
                ASSERT_EQ(px(dst.get(), x, y)[0], expect) << "at " << x << "," << y;
            }
    }
}

// One source row whose column c holds 10 c + 5, scaled into one destination row: the drawn span
// and the source column of each drawn pixel, by hand from the 16.16 clipping and sampling.
TEST_F(BlitClip, ScaledClippingAndSteps) {
    struct Case {
        int32_t dst_w, dx, dw, sx, sw;
        int32_t left, width;  // drawn span
        std::vector<int32_t> cols;  // source columns of the first drawn pixels
    };
    const Case cases[] = {
        {20, 0, 20, 0, 10, 0, 20, {0, 0, 1, 1, 2, 2}},         // unclipped: plain copy, step 32768
        {20, -3, 20, 0, 10, 0, 17, {1, 1, 2, 2, 3, 3}},        // k = 1, sw 9: step 34694
        {20, 0, 20, -2, 10, 4, 16, {0, 0, 0, 1, 1, 2}},        // sw 8, k = 4: step 32767
        {15, 0, 20, 0, 10, 0, 15, {0, 0, 1, 1, 2, 2}},         // e = 5, sw 8: step 34951
        {30, 0, 20, 4, 10, 0, 12, {4, 4, 4, 5, 5, 6}},         // e = 4: sw 6, dw 12: step 32767
        {20, 0, 7, 0, 3, 0, 7, {0, 0, 0, 1, 1, 2, 2}},         // 7 / 3: unclipped, step 28086
        {20, 0, 3, 0, 7, 0, 3, {0, 2, 4}},                     // reduction: step 152917
    };
    for (const Case& k : cases) {
        ImagePtr src = make(10, 1), dst = make(k.dst_w, 1);
        for (int32_t c = 0; c < 10; ++c) set_grey(src.get(), c, 0, uint8_t(10 * c + 5));
        Rect r = blit(dst.get(), k.dx, 0, k.dw, 1, src.get(), k.sx, 0, k.sw, 1, 255, 0);
        SCOPED_TRACE(testing::Message() << "dx " << k.dx << " dw " << k.dw << " sx " << k.sx << " sw " << k.sw);
        EXPECT_TRUE(same_rect(r, Rect{k.left, 0, k.left + k.width, 1})) << show(r);
        for (size_t i = 0; i < k.cols.size(); ++i)
            EXPECT_EQ(px(dst.get(), k.left + int32_t(i), 0)[0], 10 * k.cols[i] + 5) << "pixel " << i;
        if (k.left > 0) {
            EXPECT_EQ(px(dst.get(), k.left - 1, 0)[0], 0);
        }
        if (k.left + k.width < k.dst_w) {
            EXPECT_EQ(px(dst.get(), k.left + k.width, 0)[0], 0);
        }
    }
}

TEST_F(BlitClip, DoublingVersusGeneralPath) {
    ImagePtr src = make(100, 100);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            uint8_t* p = px(src.get(), x, y);
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 7;
        }
    for (int32_t dx : {0, -1}) {
        ImagePtr dst = make(200, 200);
        blit(dst.get(), dx, 0, 200, 200, src.get(), 0, 0, 100, 100, 255, 0);
        SCOPED_TRACE(testing::Message() << "dx " << dx);
        if (dx == 0) {
            for (int32_t y = 0; y < 200; ++y)
                for (int32_t x = 0; x < 200; ++x) {
                    ASSERT_EQ(px(dst.get(), x, y)[0], x / 2);
                    ASSERT_EQ(px(dst.get(), x, y)[1], y / 2);
                }
        } else {
            // Clipped to dw 199, sw 100: the general path steps columns by 32931.
            for (int32_t x = 0; x < 199; ++x) ASSERT_EQ(px(dst.get(), x, 0)[0], int64_t(x) * 32931 / 65536) << x;
            EXPECT_EQ(px(dst.get(), 133, 0)[0], 66);  // the doubled picture shifted by one would show 67
            EXPECT_EQ(px(dst.get(), 198, 0)[0], 99);
            EXPECT_EQ(px(dst.get(), 199, 0)[2], 0);   // the last column is not drawn
        }
    }
    // The doubling repeats each written row whole, padding included (6 x 4: pitch 24, 6 bytes).
    ImagePtr small = make(3, 2), big = make(6, 4);
    fill_grey(small.get(), 9);
    for (int32_t y = 0; y < 4; y += 2) std::memset(px(big.get(), 6, y), 0xA5, 6);
    blit(big.get(), 0, 0, 6, 4, small.get(), 0, 0, 3, 2, 255, 0);
    EXPECT_EQ(px(big.get(), 5, 3)[2], 9);
    EXPECT_EQ(px(big.get(), 6, 1)[0], 0xA5);
    EXPECT_EQ(px(big.get(), 6, 3)[5], 0xA5);
}

TEST_F(BlitClip, GeneralStepIsOneLessThanCopy) {
    // sw = dw = 4, sh 4 -> dh 8. Source pixel (c, r) holds 2 (10 r + c + 1), so opacity 128 over
    // black shows 10 r + c + 1 (T[128][2k] = k).
    ImagePtr src = make(4, 4);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) set_grey(src.get(), c, r, uint8_t(2 * (10 * r + c + 1)));
    struct Case { int32_t opacity; int scale; int32_t cols[4]; int32_t rows[8]; };
    const Case cases[] = {
        {128, 1, {0, 0, 1, 2}, {0, 0, 0, 1, 1, 2, 2, 3}},  // steps 65535 and 32767
        {255, 2, {0, 1, 2, 3}, {0, 0, 1, 1, 2, 2, 3, 3}},  // plain copy: 65536 and 32768
    };
    for (const Case& k : cases) {
        ImagePtr dst = make(4, 8);
        blit(dst.get(), 0, 0, 4, 8, src.get(), 0, 0, 4, 4, k.opacity, 0);
        for (int32_t j = 0; j < 8; ++j)
            for (int32_t i = 0; i < 4; ++i)
                EXPECT_EQ(px(dst.get(), i, j)[0], k.scale * (10 * k.rows[j] + k.cols[i] + 1))
                    << "opacity " << k.opacity << " at " << i << "," << j;
    }
}

TEST_F(BlitClip, ScaledBlitNeverWritesAlpha) {
    ImagePtr src = make(2, 2, true), dst = make(4, 4, true);
    fill_grey(src.get(), 100);
    std::memset(src->alpha, 255, size_t(image_alpha_pitch(2)) * 2);
    blit(dst.get(), 0, 0, 4, 4, src.get(), 0, 0, 2, 2, 255, -1);
    EXPECT_EQ(px(dst.get(), 3, 3)[0], 100);
    EXPECT_EQ(alpha(dst.get(), 3, 3), 0);
}

// ---- Fills ----------------------------------------------------------------------------------

using FillRect = BlitFixture;

TEST_F(FillRect, PlainColourByModeAndOpacity) {
    struct Case { int32_t opacity, mode; uint8_t before, blue; uint8_t expect_blue; int expect_alpha; };
    const Case cases[] = {
        {255, 0, 200, 50, 50, -1},
        {100, 0, 200, 50, 142, -1},  // T[155][200] + T[100][50] = 122 + 20
        {0, 0, 200, 50, 200, -1},
        {255, 5, 200, 50, 150, -1},
        {100, -1, 200, 50, 50, 100},  // the colour and the opacity as alpha
        {356, -1, 200, 50, 50, 100},
    };
    for (const Case& k : cases) {
        ImagePtr image = make(5, 4);
        fill_grey(image.get(), k.before);
        Rect r = fill_rect(image.get(), 1, 1, 3, 2, 9, 8, k.blue, k.opacity, k.mode);
        SCOPED_TRACE(testing::Message() << "opacity " << k.opacity << " mode " << k.mode);
        EXPECT_TRUE(same_rect(r, Rect{1, 1, 4, 3}) && same_rect(image->dirty, r)) << show(r);
        EXPECT_EQ(px(image.get(), 3, 2)[0], k.expect_blue);
        EXPECT_EQ(px(image.get(), 0, 0)[0], k.before);
        EXPECT_EQ(px(image.get(), 4, 2)[0], k.before);
        if (k.expect_alpha < 0) {
            EXPECT_EQ(image->alpha, nullptr);
        } else {
            ASSERT_NE(image->alpha, nullptr);
            EXPECT_EQ(alpha(image.get(), 3, 2), k.expect_alpha);
            EXPECT_EQ(alpha(image.get(), 0, 0), 255);
            EXPECT_EQ(alpha(image.get(), 4, 1), 255);
        }
    }
    // Colour bytes land as blue, green, red.
    ImagePtr image = make(1, 1);
    fill_rect(image.get(), 0, 0, 1, 1, 1, 2, 3, 255, 0);
    EXPECT_EQ(px(image.get(), 0, 0)[0], 3);
    EXPECT_EQ(px(image.get(), 0, 0)[2], 1);
}

TEST_F(FillRect, ClippedMaskShiftsInEveryMode) {
    // White through a mask onto black gives the mask value itself in modes 0, or, add, 8 and -1
    // (-1: E = 255, F = m + 1, 255 (m + 1) >> 8 = m).
    const uint8_t mask[3 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int32_t mode : {0, 2, 4, 8, -1}) {
        ImagePtr image = make(5, 5);
        Rect r = fill_rect(image.get(), -2, -1, 4, 3, 255, 255, 255, mask, 4, 255, mode);
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        EXPECT_TRUE(same_rect(r, Rect{0, 0, 2, 2})) << show(r);
        EXPECT_EQ(px(image.get(), 0, 0)[0], 7);
        EXPECT_EQ(px(image.get(), 1, 0)[1], 8);
        EXPECT_EQ(px(image.get(), 0, 1)[2], 11);
        EXPECT_EQ(px(image.get(), 1, 1)[0], 12);
        EXPECT_EQ(px(image.get(), 2, 0)[0], 0);
        EXPECT_EQ(px(image.get(), 0, 2)[0], 0);
    }
}

TEST_F(FillRect, MaskedAlphaMode) {
    struct Case { uint8_t m, c, da, colour; uint8_t expect, expect_alpha; };
    const Case cases[] = {
        {128, 90, 0, 200, 200, 128},   // E = 128, F = 256: the colour; alpha raised to E
        {200, 50, 100, 200, 184, 221},  // E = 221, F = 231: (50 * 25 >> 8) + (200 * 231 >> 8)
        {0, 50, 100, 200, 50, 100},     // m = 0: untouched
        {10, 50, 255, 200, 55, 255},    // E = 255, F = 11: 47 + 8, alpha kept
    };
    for (const Case& k : cases) {
        ImagePtr image = make(2, 1, true);
        set_grey(image.get(), 1, 0, k.c);
        set_alpha(image.get(), 1, 0, k.da);
        const uint8_t mask[2] = {0, k.m};
        fill_rect(image.get(), 0, 0, 2, 1, k.colour, k.colour, k.colour, mask, 2, 0, -1);
        EXPECT_EQ(px(image.get(), 1, 0)[0], k.expect) << "m " << int(k.m) << " da " << int(k.da);
        EXPECT_EQ(alpha(image.get(), 1, 0), k.expect_alpha) << "m " << int(k.m) << " da " << int(k.da);
    }
}

// ---- Crossfades and the mix --------------------------------------------------------------------

using CrossfadeImages = BlitFixture;

TEST_F(CrossfadeImages, WholeImageBlitByFormula) {
    struct Case { bool mmx; uint8_t s, d, expect, padding; };
    const Case cases[] = {
        {true, 255, 0, 128, 128}, {false, 255, 0, 128, 0},    // padding: source 255 over 0
        {true, 0, 255, 126, 128}, {false, 0, 255, 127, 0},
    };
    for (const Case& k : cases) {
        g_draw.mmx = k.mmx;
        ImagePtr src = make(11, 2), dst = make(11, 2);  // pitch 40: 7 bytes of padding per row
        std::memset(src->pixels, k.s, 80);
        std::memset(dst->pixels, k.d, 80);
        for (int32_t y = 0; y < 2; ++y) std::memset(px(src.get(), 11, y), 255, 7), std::memset(px(dst.get(), 11, y), 0, 7);
        blit(dst.get(), 0, 0, 11, 2, src.get(), 0, 0, 11, 2, 128, 0);
        SCOPED_TRACE(testing::Message() << "mmx " << k.mmx << " s " << int(k.s));
        EXPECT_EQ(px(dst.get(), 10, 1)[2], k.expect);
        EXPECT_EQ(px(dst.get(), 11, 1)[6], k.padding);
        EXPECT_TRUE(same_rect(dst->dirty, Rect{0, 0, 11, 2}));
    }
}

TEST_F(CrossfadeImages, FastFormulaIntoTheSecondImage) {
    ImagePtr p = make(3, 1), q = make(3, 1);
    std::memset(p->pixels, 0, 8);
    std::memset(q->pixels, 255, 8);
    crossfade_images(q.get(), p.get(), q.get(), 0);  // (0 + 255 * 255) >> 8
    EXPECT_EQ(q->pixels[0], 254);
    crossfade_whole(q.get(), p.get(), q.get(), 255);  // (256 * 0 + 0) >> 8
    EXPECT_EQ(q->pixels[4], 0);
    g_draw.mmx = false;
    std::memset(q->pixels, 255, 8);
    crossfade_whole(q.get(), p.get(), q.get(), 0);
    EXPECT_EQ(q->pixels[0], 255);
}

TEST_F(CrossfadeImages, MixAlphaImages) {
    struct Case { int32_t t; uint8_t p, ap, q, aq, d, expect, expect_alpha; };
    const Case cases[] = {
        {128, 200, 200, 100, 100, 9, 166, 150},  // h 333: l = 128 - 42 = 86; (8600 + 34000) >> 8
        {128, 200, 0, 100, 100, 9, 100, 50},     // only Q has coverage
        {128, 200, 100, 100, 0, 9, 200, 50},     // only P has coverage
        {128, 200, 0, 100, 0, 9, 9, 0},          // nothing covered: colour kept
        {100, 40, 80, 240, 80, 9, 118, 80},      // h 500: l = t; (24000 + 6240) >> 8
        {200, 40, 10, 240, 250, 9, 235, 197},    // h 961: l = 200 + 461 * 55 / 500 = 250
        {255, 40, 10, 240, 250, 9, 240, 250},    // Q copied
    };
    for (const Case& k : cases) {
        ImagePtr p = make(1, 1, true), q = make(1, 1, true), d = make(1, 1, true);
        set_grey(p.get(), 0, 0, k.p), set_alpha(p.get(), 0, 0, k.ap);
        set_grey(q.get(), 0, 0, k.q), set_alpha(q.get(), 0, 0, k.aq);
        set_grey(d.get(), 0, 0, k.d);
        mix_alpha_images(d.get(), p.get(), q.get(), k.t);
        EXPECT_EQ(px(d.get(), 0, 0)[1], k.expect) << "t " << k.t << " ap " << int(k.ap) << " aq " << int(k.aq);
        EXPECT_EQ(alpha(d.get(), 0, 0), k.expect_alpha) << "t " << k.t << " ap " << int(k.ap) << " aq " << int(k.aq);
    }
}

// ---- Wide row loops against the scalar definitions -------------------------------------------

using BlitSimd = BlitFixture;

// The wide loops: AVX2 (where the processor has it) and SSE2; the scalar loop defines the result.
struct WideLevel { bool avx2; const char* name; };
constexpr WideLevel WIDE_LEVELS[] = {{true, "avx2"}, {false, "sse2"}};

TEST_F(BlitSimd, EveryWeightAndByteMatchesTheTable) {
    // Each weight against every byte on both sides of the constant blend, and every alpha value
    // under every opacity in the per-pixel blend.
    std::vector<uint8_t> p(256), q(256), wide(256), scalar(256);
    for (int i = 0; i < 256; ++i) p[i] = uint8_t(i), q[i] = uint8_t(255 - i);
    std::vector<uint8_t> s(3 * 256), d(3 * 256), alpha_row(256);
    for (int i = 0; i < 256; ++i) {
        alpha_row[i] = uint8_t(i);
        for (int c = 0; c < 3; ++c) s[3 * i + c] = uint8_t(i * 7 + c * 85), d[3 * i + c] = uint8_t(255 - i * 3 - c);
    }
    for (const WideLevel& level : WIDE_LEVELS) {
        g_draw.avx2 = level.avx2;
        for (uint32_t a = 0; a < 256; ++a) {
            rows_blend_const(wide.data(), p.data(), q.data(), 256, a);
            rows_blend_const_scalar(scalar.data(), p.data(), q.data(), 256, a);
            ASSERT_EQ(wide, scalar) << level.name << " weight " << a;
            std::vector<uint8_t> dw = d, ds = d;
            row_blend_alpha(dw.data(), s.data(), false, alpha_row.data(), 256, a);
            row_blend_alpha_scalar(ds.data(), s.data(), false, alpha_row.data(), 256, a);
            ASSERT_EQ(dw, ds) << level.name << " opacity " << a;
        }
    }
}

TEST_F(BlitSimd, EveryWeightAndBytePairMatchesTheTable) {
    // Every pair of bytes (p, q) under every weight: the wide loops rearrange the table formula,
    // so a mistake can show up for a few triples only. 65,536 + 37 bytes also leave a tail for
    // the narrower loops.
    const size_t n = 65536 + 37;
    std::vector<uint8_t> p(n), q(n), wide(n), scalar(n);
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(i), q[i] = uint8_t(i >> 8);
    // The alpha-plane blend at opacity 255: one weight for a whole row of pixels whose bytes run
    // through every pair (s, d).
    const size_t pixels = (n + 2) / 3;
    std::vector<uint8_t> s(3 * pixels), d(3 * pixels), alpha_row(pixels);
    for (size_t i = 0; i < 3 * pixels; ++i) s[i] = uint8_t(i), d[i] = uint8_t(i >> 8);
    for (const WideLevel& level : WIDE_LEVELS) {
        g_draw.avx2 = level.avx2;
        for (uint32_t a = 0; a < 256; ++a) {
            rows_blend_const(wide.data(), p.data(), q.data(), n, a);
            rows_blend_const_scalar(scalar.data(), p.data(), q.data(), n, a);
            ASSERT_EQ(wide, scalar) << level.name << " weight " << a;
            std::fill(alpha_row.begin(), alpha_row.end(), uint8_t(a));
            std::vector<uint8_t> dw = d, ds = d;
            row_blend_alpha(dw.data(), s.data(), false, alpha_row.data(), pixels, 255);
            row_blend_alpha_scalar(ds.data(), s.data(), false, alpha_row.data(), pixels, 255);
            ASSERT_EQ(dw, ds) << level.name << " alpha " << a;
        }
        // The fast crossfade wraps in 16 bits, so weights outside 0..255 count too.
        for (int32_t a : {-65537, -300, -1, 0, 1, 100, 127, 128, 200, 254, 255, 256, 257, 1000, 65535, 65536}) {
            bytes_crossfade(wide.data(), p.data(), q.data(), n, a);
            bytes_crossfade_scalar(scalar.data(), p.data(), q.data(), n, a);
            ASSERT_EQ(wide, scalar) << level.name << " crossfade weight " << a;
        }
    }
}

TEST_F(BlitSimd, LargeCrossfadeIntoAThirdBufferMatchesTheScalarLoop) {
    // A whole 1920 x 1080 image and a little more, written to a buffer of its own at an odd
    // address: the wide loop streams such outputs past the cache, with a head and a tail.
    const size_t n = size_t(1920 * 3) * 1080 + 77;
    std::mt19937 rng(31);
    std::vector<uint8_t> p(n), q(n), wide(n + 5), scalar(n);
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(rng()), q[i] = uint8_t(rng());
    for (const WideLevel& level : WIDE_LEVELS) {
        g_draw.avx2 = level.avx2;
        for (int32_t a : {0, 77, 128, 255, 300}) {
            bytes_crossfade(wide.data() + 5, p.data(), q.data(), n, a);
            bytes_crossfade_scalar(scalar.data(), p.data(), q.data(), n, a);
            ASSERT_EQ(std::memcmp(wide.data() + 5, scalar.data(), n), 0) << level.name << " weight " << a;
        }
    }
}

TEST_F(BlitSimd, RuleWipeRowsMatchTheScalarLoopsForEveryRuleValue) {
    // A row whose pixels run through every rule value (twice, in another order, plus a tail for
    // the narrower loops) under every front position; the other bytes of the rule pixels are
    // noise that must not count. The wipes write over NEW or over the rule row too.
    const size_t n = 512 + 45;
    std::mt19937 rng(91);
    std::vector<uint8_t> next(3 * n), rule(3 * n), old(3 * n);
    for (size_t i = 0; i < 3 * n; ++i) next[i] = uint8_t(rng()), rule[i] = uint8_t(rng()), old[i] = uint8_t(rng());
    for (size_t x = 0; x < n; ++x) rule[3 * x] = uint8_t(x < 256 ? x : x < 512 ? (x * 7) & 255 : rng());
    struct Bands { int band1, band2; uint8_t c1[3], c2[3]; };
    const Bands bands[] = {{0, 0, {255, 255, 255}, {255, 255, 255}}, {5, 10, {86, 165, 210}, {32, 64, 255}},
                           {10, 10, {255, 255, 255}, {255, 255, 255}}, {3, 200, {1, 2, 3}, {250, 128, 7}}};
    enum { APART, OVER_NEXT, OVER_RULE };
    for (const WideLevel& level : WIDE_LEVELS) {
        g_draw.avx2 = level.avx2;
        for (int target : {APART, OVER_NEXT, OVER_RULE}) {
            auto run = [&](bool simd, auto draw) {
                g_draw.simd = simd;
                std::vector<uint8_t> o = target == OVER_NEXT ? next : target == OVER_RULE ? rule : old;
                draw(o.data(), target == OVER_NEXT ? o.data() : next.data(), target == OVER_RULE ? o.data() : rule.data());
                return o;
            };
            for (int t = -1; t <= 288; ++t) {
                auto soft = [&](uint8_t* o, const uint8_t* nx, const uint8_t* r) {
                    if (g_draw.simd) row_soft_rule(o, nx, r, n, std::clamp(t, 0, 287));
                    else row_soft_rule_scalar(o, nx, r, n, std::clamp(t, 0, 287));
                };
                ASSERT_EQ(run(true, soft), run(false, soft)) << level.name << " soft rule t " << t << " target " << target;
                for (const Bands& b : bands) {
                    const RuleBands rb{t, b.band1, b.band2, {b.c1[0], b.c1[1], b.c1[2]}, {b.c2[0], b.c2[1], b.c2[2]}};
                    auto wipe = [&](uint8_t* o, const uint8_t* nx, const uint8_t* r) {
                        if (g_draw.simd) row_rule_bands(o, nx, r, n, rb);
                        else row_rule_bands_scalar(o, nx, r, n, rb);
                    };
                    ASSERT_EQ(run(true, wipe), run(false, wipe))
                        << level.name << " bands " << b.band1 << "/" << b.band2 << " t " << t << " target " << target;
                }
            }
        }
    }
}

TEST_F(BlitSimd, ToneRowsMatchTheScalarLoopsForEveryWeight) {
    // Random pixels with the extremes among them (white gives the largest luma, 254), apart and
    // in place, with a tail for the scalar loop.
    const size_t n = 32 * 8 + 5;
    std::mt19937 rng(41);
    std::vector<uint8_t> next(3 * n), old(3 * n);
    for (size_t i = 0; i < 3 * n; ++i) next[i] = uint8_t(rng()), old[i] = uint8_t(rng());
    for (size_t i = 0; i < 6; ++i) next[i] = 255, next[9 + i] = 0;
    for (const WideLevel& level : WIDE_LEVELS) {
        g_draw.avx2 = level.avx2;
        for (int w = 0; w < 256; ++w)
            for (bool in_place : {false, true}) {
                auto run = [&](bool simd, bool sepia) {
                    g_draw.simd = simd;
                    std::vector<uint8_t> o = in_place ? next : old;
                    const uint8_t* from = in_place ? o.data() : next.data();
                    if (simd) sepia ? row_sepia(o.data(), from, n, w) : row_grey(o.data(), from, n, w);
                    else sepia ? row_sepia_scalar(o.data(), from, n, w) : row_grey_scalar(o.data(), from, n, w);
                    return o;
                };
                ASSERT_EQ(run(true, false), run(false, false)) << level.name << " grey weight " << w << " in place " << in_place;
                ASSERT_EQ(run(true, true), run(false, true)) << level.name << " sepia weight " << w << " in place " << in_place;
            }
    }
}

TEST_F(BlitSimd, StreamingRowCopyGivesTheBytesOfMemcpy) {
    // Every alignment of both ends and lengths around the 16- and 64-byte steps; the bytes around
    // the destination stay as they were.
    std::mt19937 rng(13);
    std::vector<uint8_t> src(400), dst(420), want(420);
    for (uint8_t& b : src) b = uint8_t(rng());
    for (size_t n : {1, 15, 16, 17, 63, 64, 65, 127, 128, 200, 333})
        for (size_t so = 0; so < 16; so += 3)
            for (size_t d0 = 0; d0 < 16; ++d0) {
                for (size_t i = 0; i < dst.size(); ++i) dst[i] = want[i] = uint8_t(i * 7);
                std::memcpy(want.data() + d0, src.data() + so, n);
                row_copy_stream(dst.data() + d0, src.data() + so, n);
                rows_stream_end();
                ASSERT_EQ(dst, want) << "length " << n << " source offset " << so << " destination offset " << d0;
            }
}

// Random pixels, padding and alpha; alpha planes get whole groups of 0 and 255 as sprites have.
void randomise(Image* image, std::mt19937& rng) {
    size_t n = size_t(image->pitch) * image->height;
    for (size_t i = 0; i < n; ++i) image->pixels[i] = uint8_t(rng());
    if (!image->alpha) return;
    size_t an = size_t(image_alpha_pitch(image->width)) * image->height;
    for (size_t i = 0; i < an; i += 16) {
        uint32_t kind = rng() % 4;
        for (size_t j = i; j < i + 16 && j < an; ++j)
            image->alpha[j] = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(rng());
    }
}

ImagePtr clone(const Image* image) {
    ImagePtr c = make(image->width, image->height, image->alpha != nullptr);
    std::memcpy(c->pixels, image->pixels, size_t(image->pitch) * image->height);
    if (image->alpha) std::memcpy(c->alpha, image->alpha, size_t(image_alpha_pitch(image->width)) * image->height);
    c->dirty = image->dirty;
    return c;
}

bool same_image(const Image* a, const Image* b) {
    if (a->width != b->width || a->height != b->height || !same_rect(a->dirty, b->dirty)) return false;
    if (std::memcmp(a->pixels, b->pixels, size_t(a->pitch) * a->height) != 0) return false;
    if ((a->alpha == nullptr) != (b->alpha == nullptr)) return false;
    return !a->alpha || std::memcmp(a->alpha, b->alpha, size_t(image_alpha_pitch(a->width)) * a->height) == 0;
}

TEST_F(BlitSimd, RandomBlitsAndFillsMatchTheScalarLoops) {
    std::mt19937 rng(20240611);
    auto pick = [&](int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(hi - lo + 1)); };
    const int32_t opacities[] = {0, 1, 127, 128, 200, 254, 255, 256, 511};
    for (int trial = 0; trial < 3000; ++trial) {
        int32_t sw_img = pick(1, 100), sh_img = pick(1, 9), dw_img = pick(1, 100), dh_img = pick(1, 9);
        bool same_size = rng() % 4 == 0;
        if (same_size) dw_img = sw_img, dh_img = sh_img;
        ImagePtr src = make(sw_img, sh_img, rng() % 2), dst = make(dw_img, dh_img, rng() % 3 == 0);
        randomise(src.get(), rng);
        randomise(dst.get(), rng);
        int32_t opacity = opacities[rng() % 9], mode = pick(-2, 9);
        if (rng() % 2) mode = 0;
        ImagePtr wide = clone(dst.get()), sse2 = clone(dst.get()), scalar = clone(dst.get());
        int kind = pick(0, 3);
        // Rectangles anywhere around the images, so that every edge gets clipped.
        int32_t sx = pick(-20, sw_img + 5), sy = pick(-4, sh_img + 2), dx = pick(-20, dw_img + 5), dy = pick(-4, dh_img + 2);
        int32_t w = pick(-2, 110), h = pick(-2, 12), dw = pick(-2, 130), dh = pick(-2, 14);
        if (kind == 0 && same_size && rng() % 2) sx = sy = dx = dy = 0, w = sw_img, h = sh_img;
        std::vector<uint8_t> mask(size_t(120) * 14);
        for (auto& m : mask) m = rng() % 3 == 0 ? 0 : rng() % 3 == 0 ? 255 : uint8_t(rng());
        for (int pass = 0; pass < 3; ++pass) {
            g_draw.simd = pass < 2;
            g_draw.avx2 = pass == 0;
            Image* target = pass == 0 ? wide.get() : pass == 1 ? sse2.get() : scalar.get();
            switch (kind) {
                case 0: blit(target, dx, dy, w, h, src.get(), sx, sy, w, h, opacity, mode); break;
                case 1: blit(target, dx, dy, dw, dh, src.get(), sx, sy, w, h, opacity, mode); break;
                case 2: fill_rect(target, dx, dy, w, h, uint8_t(sx), uint8_t(sy), uint8_t(w), mask.data(), 120, opacity, mode); break;
                case 3: fill_rect(target, dx, dy, w, h, uint8_t(sx), uint8_t(sy), uint8_t(w), opacity, mode); break;
            }
        }
        ASSERT_TRUE(same_image(wide.get(), scalar.get()) && same_image(sse2.get(), scalar.get()))
            << "trial " << trial << " kind " << kind << " src " << sw_img << "x" << sh_img << " dst " << dw_img
            << "x" << dh_img << " opacity " << opacity << " mode " << mode << " s " << sx << "," << sy << " d " << dx
            << "," << dy << " size " << w << "x" << h << " scaled " << dw << "x" << dh;
    }
}

TEST_F(BlitSimd, CrossfadesMatchTheScalarLoops) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        int32_t w = 1 + int32_t(rng() % 120), h = 1 + int32_t(rng() % 5);
        int32_t a = int32_t(rng() % 300) - 20;  // out of range too: the fast form wraps, the table clamps
        ImagePtr p = make(w, h), q = make(w, h);
        randomise(p.get(), rng);
        randomise(q.get(), rng);
        for (bool table : {false, true}) {
            auto run = [&](bool simd, bool avx2) {
                ImagePtr out = clone(q.get());
                g_draw.simd = simd, g_draw.avx2 = avx2;
                if (table) crossfade_images_table(out.get(), p.get(), out.get(), a);
                else crossfade_images(out.get(), p.get(), out.get(), a);
                return out;
            };
            ImagePtr scalar = run(false, false);
            for (const WideLevel& level : WIDE_LEVELS)
                ASSERT_TRUE(same_image(run(true, level.avx2).get(), scalar.get()))
                    << level.name << " trial " << trial << " table " << table << " weight " << a;
        }
    }
}

// ---- Opcodes ------------------------------------------------------------------------------------

using effects_test::Code;

class BlitOpcodes : public effects_test::ScriptFixture {};

TEST_F(BlitOpcodes, FillRectMakesAnImageAndChecksTheColour) {
    colour_create(5, 10, 20, 30);
    std::string err = run(Code().op(OP_fill_rect, {10, 1, 1, 4, 3, 5, 255, 0}));
    EXPECT_EQ(dialogs(err), 0) << err;
    ASSERT_EQ(g_script.global[10].kind, BK_IMAGE);
    auto* image = static_cast<Image*>(g_script.global[10].data);
    ASSERT_EQ(image->width, 4);
    ASSERT_EQ(image->height, 3);
    EXPECT_EQ(px(image, 0, 0)[0], 0);
    EXPECT_EQ(px(image, 3, 2)[0], 30);
    EXPECT_EQ(px(image, 3, 2)[2], 10);

    // A colour that is not one, a number out of range (both lookups report), a target of
    // another kind (silent).
    store_image(11, 2, 2);
    err = run(Code().op(OP_fill_rect, {11, 0, 0, 2, 2, 11, 255, 0}));
    EXPECT_EQ(dialogs(err), 1) << err;
    err = run(Code().op(OP_fill_rect, {300, 0, 0, 2, 2, 301, 255, 0}));
    EXPECT_EQ(dialogs(err), 2) << err;
    err = run(Code().op(OP_fill_rect, {5, 0, 0, 2, 2, 5, 255, 0}));
    EXPECT_EQ(dialogs(err), 0) << err;
    EXPECT_EQ(g_script.global[5].kind, BK_COLOUR);
}

TEST_F(BlitOpcodes, BlitSizesAndKinds) {
    Image* src = store_image(1, 6, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) set_grey(src, x, y, uint8_t(1 + x + 10 * y));
    // Negative sizes: the source size, and the destination size follows.
    std::string err = run(Code().op(OP_blit, {1, 2, 1, -1, -1, 20, 0, 0, -1, -1, 255, 0}));
    EXPECT_EQ(dialogs(err), 0) << err;
    ASSERT_EQ(g_script.global[20].kind, BK_IMAGE);
    auto* made = static_cast<Image*>(g_script.global[20].data);
    EXPECT_EQ(made->width, 6);
    EXPECT_EQ(made->height, 4);
    EXPECT_EQ(px(made, 0, 0)[0], 1 + 2 + 10);
    EXPECT_EQ(px(made, 3, 2)[0], 1 + 5 + 30);
    EXPECT_EQ(px(made, 4, 0)[0], 0);  // beyond the source's right edge

    // Scaled into a new image of dw x dh.
    err = run(Code().op(OP_blit, {1, 0, 0, 6, 4, 21, 0, 0, 12, 8, 255, 0}));
    auto* doubled = static_cast<Image*>(g_script.global[21].data);
    ASSERT_NE(doubled, nullptr);
    EXPECT_EQ(doubled->width, 12);
    EXPECT_EQ(px(doubled, 11, 7)[0], 1 + 5 + 30);

    // A source that is no image, or a colour target: nothing, silently. Out of range: reported.
    colour_create(2, 1, 2, 3);
    err = run(Code().op(OP_blit, {2, 0, 0, 1, 1, 22, 0, 0, 1, 1, 255, 0}).op(OP_blit, {1, 0, 0, 1, 1, 2, 0, 0, 1, 1, 255, 0}));
    EXPECT_EQ(dialogs(err), 0) << err;
    EXPECT_EQ(g_script.global[22].kind, BK_EMPTY);
    err = run(Code().op(OP_blit, {256, 0, 0, 1, 1, 1, 0, 0, 1, 1, 255, 0}));
    EXPECT_EQ(dialogs(err), 1) << err;
}

TEST_F(BlitOpcodes, MixAlphaImagesChecks) {
    // t <= 0 looks at nothing, not even invalid numbers.
    std::string err = run(Code().op(OP_mix_alpha_images, {999, 998, 997, 0}).op(OP_mix_alpha_images, {999, 998, 997, -5}));
    EXPECT_EQ(dialogs(err), 0) << err;

    Image* d = store_image(1, 2, 1, true);
    store_image(2, 2, 1, true);
    Image* q = store_image(3, 2, 1, true);
    store_image(4, 3, 1, true);
    store_image(5, 2, 1, false);
    colour_create(6, 0, 0, 0);
    set_grey(q, 1, 0, 77), set_alpha(q, 1, 0, 66);
    err = run(Code().op(OP_mix_alpha_images, {1, 2, 3, 1000}));
    EXPECT_EQ(dialogs(err), 0) << err;
    EXPECT_EQ(px(d, 1, 0)[0], 77);
    EXPECT_EQ(alpha(d, 1, 0), 66);

    struct Case { int32_t d, p, q; const char* text; };
    const Case cases[] = {
        {6, 2, 3, "描画先バッファが画像でもウインドウでもない\\nBufNo = 6"},
        {300, 2, 3, "範囲外バッファアクセス\\nBufNo = 300"},
        {1, 4, 3, "２つの画像でサイズが異なる"},
        {4, 2, 3, "２つの画像でサイズが異なる"},
        {1, 2, 5, "２つの画像にαチャンネルが必要"},
        {5, 2, 3, "２つの画像にαチャンネルが必要"},
        {1, 2, 6, "バッファ内容が違う"},
    };
    for (const Case& k : cases) {
        err = run(Code().op(OP_mix_alpha_images, {k.d, k.p, k.q, 100}));
        EXPECT_EQ(dialogs(err), 1) << err;
        EXPECT_NE(err.find(k.text), std::string::npos) << "expected " << k.text << " in " << err;
    }
}

}  // namespace
