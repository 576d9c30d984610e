// Display layout arithmetic, the fit of the game screen into the window with the pointer mapping,
// and the 8- and 16-bit conversions with their dither matrices.
#include <cstring>

#include "common/byteorder.h"
#include "window_test_util.h"

namespace {

TEST(DisplayLayout, WindowModeOnlyWhenTheDisplayIsLargerBothWays) {
    struct Case {
        int32_t dw, dh, gw, gh;
        DisplayLayout want;
    } cases[] = {
        {1920, 1080, 640, 480, {false, 640, 480, 0, 0, 640, 300}},
        {1280, 480, 640, 480, {true, 1280, 480, 320, 0, 0, 0}},    // wider, not taller
        {640, 480, 640, 480, {true, 640, 480, 0, 0, 0, 0}},        // the game's own size
        {800, 600, 640, 480, {false, 640, 480, 0, 0, 80, 60}},
        {640, 480, 641, 483, {true, 640, 480, 0, -1, 0, 0}},       // truncated toward zero
        {800, 600, 1024, 768, {true, 800, 600, -112, -84, 0, 0}},
    };
    for (const Case& c : cases) {
        DisplayLayout l = display_layout_compute(c.dw, c.dh, c.gw, c.gh);
        SCOPED_TRACE(::testing::Message() << c.gw << "x" << c.gh << " on " << c.dw << "x" << c.dh);
        EXPECT_EQ(l.popup, c.want.popup);
        EXPECT_EQ(l.client_width, c.want.client_width);
        EXPECT_EQ(l.client_height, c.want.client_height);
        EXPECT_EQ(l.offset_x, c.want.offset_x);
        EXPECT_EQ(l.offset_y, c.want.offset_y);
        EXPECT_EQ(l.window_x, c.want.window_x);
        EXPECT_EQ(l.window_y, c.want.window_y);
    }
}

TEST(ScreenViewFit, AspectKeptCentredAndWholeScalesOnRequest) {
    struct Case {
        int ow, oh;
        bool integer;
        ScreenView want;
    } cases[] = {
        {640, 480, false, {0, 0, 640, 480, true}},
        {1280, 480, false, {320, 0, 640, 480, true}},       // the black bands of a wide display
        {1280, 960, true, {0, 0, 1280, 960, true}},
        {1920, 1080, false, {240, 0, 1440, 1080, false}},
        {1920, 1080, true, {320, 60, 1280, 960, true}},
        {2000, 1000, false, {333, 0, 1333, 1000, false}},   // 640 x 1000 / 480 rounded
        {320, 240, true, {0, 0, 320, 240, false}},           // too small for scale 1: scaled down
    };
    for (const Case& c : cases) {
        ScreenView v = view_fit(c.ow, c.oh, 640, 480, c.integer);
        SCOPED_TRACE(::testing::Message() << c.ow << "x" << c.oh << (c.integer ? " integer" : ""));
        EXPECT_EQ(v.x, c.want.x);
        EXPECT_EQ(v.y, c.want.y);
        EXPECT_EQ(v.w, c.want.w);
        EXPECT_EQ(v.h, c.want.h);
        EXPECT_EQ(v.whole, c.want.whole);
    }
    ScreenView none = view_fit(0, 480, 640, 480, false);
    EXPECT_EQ(none.w, 0);
}

TEST(ScreenViewFit, PointerPositionsMapToGamePixelsAndBack) {
    ScreenView v = view_fit(1920, 1080, 640, 480, true);  // scale 2 at (320, 60)
    struct Case {
        int ox, oy, gx, gy;
    } cases[] = {
        {320, 60, 0, 0}, {321, 61, 0, 0}, {322, 62, 1, 1}, {1599, 1019, 639, 479},
        {319, 59, -1, -1}, {0, 0, -160, -30}, {1600, 1020, 640, 480},
    };
    for (const Case& c : cases) {
        int gx = 0, gy = 0;
        view_to_game(v, 640, 480, c.ox, c.oy, gx, gy);
        EXPECT_EQ(gx, c.gx) << c.ox;
        EXPECT_EQ(gy, c.gy) << c.oy;
    }
    // Every game pixel of a fractional view maps to an output pixel that maps back to it.
    ScreenView f = view_fit(1000, 700, 640, 480, false);
    for (int g = -3; g < 643; ++g) {
        int ox, oy, gx, gy;
        view_from_game(f, 640, 480, g, g % 480, ox, oy);
        view_to_game(f, 640, 480, ox, oy, gx, gy);
        ASSERT_EQ(gx, g);
        ASSERT_EQ(gy, g % 480);
    }
}

// Extreme positions (a script's set_mouse_position, an input method's position) are clamped to the
// 32-bit range instead of wrapping: at scale 2, x = (g - 320) / 2 floored and 320 + 2 g + 1.
TEST(ScreenViewFit, ExtremePositionsClampInsteadOfWrapping) {
    ScreenView v = view_fit(1920, 1080, 640, 480, true);  // scale 2 at (320, 60)
    struct Case {
        int in, to_game, from_game;
    } cases[] = {
        {INT32_MIN, -1073741984, INT32_MIN},
        {INT32_MAX, 1073741663, INT32_MAX},
        {-1073741985, -536871153, INT32_MIN},  // 320 + 2 g + 1 is one below the range
        {1073741663, 536870671, INT32_MAX},    // 320 + 2 g + 1 is the top of the range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        int gx, gy, ox, oy;
        view_to_game(v, 640, 480, c.in, 60, gx, gy);
        EXPECT_EQ(gx, c.to_game);
        EXPECT_EQ(gy, 0);
        view_from_game(v, 640, 480, c.in, 0, ox, oy);
        EXPECT_EQ(ox, c.from_game);
        EXPECT_EQ(oy, 61);
    }
}

using ScreenConvert = WindowTest;

void fill_screen(uint8_t blue, uint8_t green, uint8_t red) {
    Image* s = g_window.screen;
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x) {
            uint8_t* p = s->pixels + y * s->pitch + 3 * x;
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
}

uint16_t converted16(int x, int y) {
    const uint8_t* p = g_window.conversion + y * g_window.conversion_pitch + 2 * x;
    return uint16_t(le16(p));
}

TEST_F(ScreenConvert, SixteenBitWhiteAndBlackAtEveryDitherPosition) {
    display_layout(1920, 1080, 16);
    ASSERT_EQ(g_window.depth, 16);
    ASSERT_NE(g_window.conversion, nullptr);
    EXPECT_EQ(g_window.conversion_pitch, 32);  // 2 x 16, already a multiple of 4
    fill_screen(255, 255, 255);
    screen_convert(0, H, 0, W);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(converted16(x, y), 0xFFFF) << x << "," << y;
    fill_screen(0, 0, 0);
    screen_convert(0, H, 0, W);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(converted16(x, y), 0) << x << "," << y;
}

TEST_F(ScreenConvert, SixteenBitMixedColourUsesTheDither) {
    display_layout(1920, 1080, 16);
    fill_screen(200, 150, 100);  // blue, green, red
    screen_convert(0, H, 0, W);
    // (0, 0), d = 0: red 97/8 = 12, green 148/4 = 37, blue 197/8 = 24.
    EXPECT_EQ(converted16(0, 0), (12 << 11) | (37 << 5) | 24);
    // (1, 0), d = 4: red 101/8 = 12, green 150/4 = 37, blue 201/8 = 25.
    EXPECT_EQ(converted16(1, 0), (12 << 11) | (37 << 5) | 25);
    // (0, 3), d = 7: red 104/8 = 13, green 151/4 = 37, blue 204/8 = 25.
    EXPECT_EQ(converted16(0, 3), (13 << 11) | (37 << 5) | 25);
}

TEST_F(ScreenConvert, EightBitGreyAndThePaletteCube) {
    display_layout(1920, 1080, 8);
    ASSERT_EQ(g_window.depth, 8);
    EXPECT_EQ(g_window.conversion_pitch, 16);
    fill_screen(128, 128, 128);
    screen_convert(0, H, 0, W);
    const uint8_t* c = g_window.conversion;
    EXPECT_EQ(c[0], 96);  // d = 0: level 2 in each: 10 + 72 + 12 + 2
    EXPECT_EQ(c[1], 139);  // d = 25: 153 / 51 = level 3: 10 + 108 + 18 + 3
    EXPECT_EQ(c[g_window.conversion_pitch + 2], 139);  // (2, 1), d = 47: 175 / 51 = 3
    // Entry 96 of the palette is the grey of level 2; blue, green, red order.
    EXPECT_EQ(g_window.colour_table[96][0], 102);
    EXPECT_EQ(g_window.colour_table[96][1], 102);
    EXPECT_EQ(g_window.colour_table[96][2], 102);
    // 10 + 36 x 5: pure red.
    EXPECT_EQ(g_window.colour_table[190][2], 255);
    EXPECT_EQ(g_window.colour_table[190][0], 0);
    EXPECT_EQ(g_window.colour_table[230][2], 0);  // the reserved range stays black
}

TEST_F(ScreenConvert, OnlyTheGivenRectangleIsConverted) {
    display_layout(1920, 1080, 8);
    fill_screen(255, 255, 255);
    screen_convert(2, 3, 4, 5);
    const uint8_t* c = g_window.conversion;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool inside = y >= 2 && y < 5 && x >= 4 && x < 9;
            // Before the call the whole screen was black (index 10).
            ASSERT_EQ(c[y * g_window.conversion_pitch + x], inside ? 225 : 10) << x << "," << y;
        }
    screen_convert(-5, 100, -5, 100);  // clipped to the screen, no fault
    EXPECT_EQ(c[0], 225);
}

TEST_F(ScreenConvert, TwentyFourBitsNeedsNoConversion) {
    display_layout(1920, 1080, 32);
    EXPECT_EQ(g_window.depth, 24);
    EXPECT_EQ(g_window.conversion, nullptr);
    display_layout(1920, 1080, 16);
    display_layout(1920, 1080, 24);
    EXPECT_EQ(g_window.conversion, nullptr);
}

}  // namespace
