// The transition effects, the progress and dirty-rectangle rules, and opcode 91. Expected values
// come from the effects' formulas worked by hand (or, for the blends, from the blend formula
// floor((a x + 128) / 255) evaluated here).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "effects_script.h"
#include "graphics/graphics.h"
#include "script/opcodes.h"
#include "script/script.h"

using namespace effects_test;

namespace {

struct ImageDeleter {
    void operator()(Image* image) const { image_free(image); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

inline int table(int a, int x) { return (a * x + 128) / 255; }

// A picture that tells its rows apart: blue y & 255, green y >> 8, red the tag.
ImagePtr tagged(int32_t w, int32_t h, uint8_t tag) {
    ImagePtr image(image_create(w, h, false));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) set_rgb(image.get(), x, y, tag, uint8_t(y >> 8), uint8_t(y));
    return image;
}

ImagePtr solid(int32_t w, int32_t h, uint8_t v) {
    ImagePtr image(image_create(w, h, false));
    std::memset(image->pixels, v, size_t(image->pitch) * size_t(h));
    return image;
}

bool same_pixel(Image* a, int32_t ax, int32_t ay, Image* b, int32_t bx, int32_t by) {
    return std::memcmp(px(a, ax, ay), px(b, bx, by), 3) == 0;
}

// Draws the effect into a copy of OLD and checks, pixel by pixel, that each shows NEW where
// shows_new(x, y) holds and OLD elsewhere.
void expect_reveal(int32_t effect, int32_t w, int32_t h, int32_t p,
                   const std::function<bool(int32_t, int32_t)>& shows_new) {
    ImagePtr next = tagged(w, h, 2), old = tagged(w, h, 1), out = tagged(w, h, 1);
    ASSERT_TRUE(transition_draw(out.get(), next.get(), next.get(), effect, p, 10000));
    int bad = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const bool want = shows_new(x, y);
            const bool ok = same_pixel(out.get(), x, y, want ? next.get() : old.get(), x, y);
            if (!ok && bad++ < 5)
                ADD_FAILURE() << "effect " << effect << " p " << p << " " << w << "x" << h << " at " << x
                              << "," << y << ": want " << (want ? "NEW" : "old");
        }
}

TEST(TransitionProgress, PositionOverLength) {
    // Effect 0 with the table formula from NEW 255 over THIRD 0 writes w = p * 255 / 10000.
    struct Case { int32_t position, length; int w; };
    const Case cases[] = {
        {0, 100, 0}, {-5, 100, 0}, {150, 100, 255}, {100, 100, 255}, {5, 0, 255}, {5, -3, 255},
        {-5, -3, 255}, {50, 100, 127}, {1, 3, 84}, {300000, 600000, 127}, {2147483647, 2147483647, 255},
    };
    g_draw.mmx = false;
    for (const Case& k : cases) {
        ImagePtr next = solid(1, 1, 255), third = solid(1, 1, 0), out = solid(1, 1, 9);
        EXPECT_TRUE(transition_draw(out.get(), next.get(), third.get(), 0, k.position, k.length));
        EXPECT_EQ(px(out.get(), 0, 0)[0], k.w) << k.position << " / " << k.length;
    }
    g_draw.mmx = true;
}

TEST(TransitionCrossfade, BothFormulas) {
    const int32_t w = 13, h = 5;  // pitch 40: one padding byte per row
    ImagePtr next(image_create(w, h, false)), third(image_create(w, h, false));
    fill_random(next.get(), 1);
    fill_random(third.get(), 2);
    const size_t bytes = size_t(next->pitch) * h;
    for (bool mmx : {false, true}) {
        g_draw.mmx = mmx;
        for (int32_t p : {0, 5000, 10000}) {
            const int a = p * 255 / 10000;
            ImagePtr out(image_create(w, h, false));
            transition_draw(out.get(), next.get(), third.get(), 0, p, 10000);
            // The same with the output drawn over THIRD itself.
            ImagePtr over(image_create(w, h, false));
            std::memcpy(over->pixels, third->pixels, bytes);
            transition_draw(over.get(), next.get(), over.get(), 0, p, 10000);
            int bad = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t i = 0; i < 3 * w; ++i) {
                    const size_t at = size_t(y) * next->pitch + i;
                    const int n = next->pixels[at], t = third->pixels[at];
                    const int want = mmx ? ((a + 1) * n + (255 - a) * t) >> 8 : table(a, n) + table(255 - a, t);
                    if ((out->pixels[at] != want || over->pixels[at] != want) && bad++ < 5)
                        ADD_FAILURE() << "mmx " << mmx << " p " << p << " byte " << at << ": want " << want
                                      << " got " << int(out->pixels[at]) << " / " << int(over->pixels[at]);
                }
            if (p == 10000 || (p == 0 && !mmx)) {
                const Image* exact = p ? next.get() : third.get();
                for (int32_t y = 0; y < h; ++y)
                    EXPECT_EQ(std::memcmp(out->pixels + y * out->pitch, exact->pixels + y * out->pitch, 3 * w), 0);
            }
        }
    }
    // The fast formula at p = 0 does not give THIRD exactly: 255 over 0 becomes 254.
    ImagePtr zero = solid(1, 1, 0), full = solid(1, 1, 255), out = solid(1, 1, 0);
    g_draw.mmx = true;
    transition_draw(out.get(), zero.get(), full.get(), 0, 0, 100);
    EXPECT_EQ(px(out.get(), 0, 0)[0], 254);
}

TEST(TransitionDirty, SetWholeOrLeftAlone) {
    for (int32_t effect : {-1, 16, 0, 5, 12}) {
        ImagePtr next = tagged(8, 6, 2), out = tagged(8, 6, 1), old = tagged(8, 6, 1);
        out->dirty = Rect{2, 3, 4, 5};
        EXPECT_TRUE(transition_draw(out.get(), next.get(), next.get(), effect, 0, 100));
        EXPECT_TRUE(out->dirty.left == 0 && out->dirty.top == 0 && out->dirty.right == 8 && out->dirty.bottom == 6)
            << "effect " << effect;
        if (effect == -1 || effect == 16) {
            EXPECT_EQ(std::memcmp(out->pixels, old->pixels, size_t(out->pitch) * 6), 0) << "effect " << effect;
        }
    }
    // Any size mismatch, or a missing image, draws nothing and keeps the dirty rectangle.
    struct Sizes { int32_t ow, oh, nw, nh, tw, th; };
    for (const Sizes& s : {Sizes{8, 6, 8, 6, 8, 5}, Sizes{8, 6, 7, 6, 8, 6}, Sizes{8, 7, 8, 6, 8, 6}, Sizes{9, 6, 8, 6, 8, 6}}) {
        ImagePtr out = solid(s.ow, s.oh, 1), next = solid(s.nw, s.nh, 2), third = solid(s.tw, s.th, 3);
        out->dirty = Rect{1, 1, 2, 2};
        EXPECT_FALSE(transition_draw(out.get(), next.get(), third.get(), 8, 100, 100));
        EXPECT_TRUE(out->dirty.left == 1 && out->dirty.right == 2);
        EXPECT_EQ(px(out.get(), 0, 0)[0], 1);
    }
    ImagePtr a = solid(2, 2, 1);
    EXPECT_FALSE(transition_draw(a.get(), nullptr, a.get(), 0, 0, 1));
    EXPECT_FALSE(transition_draw(nullptr, a.get(), a.get(), 0, 0, 1));
}

// Effects that copy whole rows, columns or stripes from NEW.
TEST(TransitionReveal, RowsColumnsAndStripes) {
    using Pred = std::function<bool(int32_t, int32_t)>;
    auto rows = [](std::vector<std::pair<int32_t, int32_t>> ranges) -> Pred {
        return [ranges](int32_t, int32_t y) {
            for (auto [a, b] : ranges)
                if (y >= a && y <= b) return true;
            return false;
        };
    };
    auto stripes = [](int32_t k) -> Pred {
        return [k](int32_t x, int32_t y) { return ((x - ((y / 2) % 21 + (y % 2) * 11)) % 21 + 21) % 21 < k; };
    };
    struct Case { int32_t effect, w, h, p; Pred shows_new; };
    const std::vector<Case> cases = {
        // Horizontal blinds, n = 9: band b shows its top 9 - b rows.
        {9, 3, 480, 2000, [](int32_t, int32_t y) { return y % 24 < 9 - y / 24; }},
        {9, 3, 500, 10000, rows({{0, 479}})},  // rows from 480 on are never drawn
        {9, 3, 100, 10000, rows({{0, 99}})},
        // Vertical blinds, n = 10: strip s shows its left 10 - s columns.
        {5, 700, 2, 2000, [](int32_t x, int32_t) { return x % 20 < 10 - x / 20; }},
        {5, 700, 2, 10000, [](int32_t x, int32_t) { return x < 640; }},
        {5, 50, 2, 10000, [](int32_t, int32_t) { return true; }},
        // Open from the middle and close from the edges on 9 rows (half 4).
        {10, 2, 9, 2499, rows({})},
        {10, 2, 9, 5000, rows({{2, 5}})},
        {10, 2, 9, 10000, rows({{0, 8}})},
        {14, 2, 9, 2499, rows({})},
        {14, 2, 9, 5000, rows({{0, 1}, {7, 8}})},
        {14, 2, 9, 7500, rows({{0, 2}, {6, 8}})},
        {14, 2, 9, 10000, rows({{0, 8}})},
        // Staggered stripes, k = 10: phase(y) = (y / 2) % 21 + 11 on odd rows.
        {6, 64, 3, 5000, [](int32_t x, int32_t y) {
             const int32_t start[3] = {0, 11, 1};
             return ((x - start[y]) % 21 + 21) % 21 < 10;
         }},
        {6, 64, 20, 0, rows({})},
        {6, 64, 20, 476, rows({})},        // k rounds down to 0
        {6, 64, 20, 10000, rows({{0, 19}})},
        {6, 64, 1, 9999, [](int32_t x, int32_t) { return x % 21 != 20; }},  // k = 20
        // Phases up to 31 (rows 41 and 43): the run covering column 0 starts 42 columns back.
        {6, 64, 44, 5000, stripes(10)},
        {6, 64, 44, 9999, stripes(20)},
    };
    for (const Case& k : cases) expect_reveal(k.effect, k.w, k.h, k.p, k.shows_new);

    // The stripe hand-listed for row 1 (11-20, 32-41, 53-62) and for row 19 (phase 20), whose
    // first run starts left of column 0: 0-8, 20-29, 41-50, 62-63.
    const std::vector<std::pair<int32_t, std::vector<std::pair<int32_t, int32_t>>>> listed = {
        {0, {{0, 9}, {21, 30}, {42, 51}, {63, 63}}},
        {1, {{11, 20}, {32, 41}, {53, 62}}},
        {2, {{1, 10}, {22, 31}, {43, 52}}},
        {19, {{0, 8}, {20, 29}, {41, 50}, {62, 63}}},
    };
    for (const auto& [row, spans] : listed)
        expect_reveal(6, 64, 20, 5000, [row = row, spans = spans](int32_t x, int32_t y) {
            if (y != row) return ((x - ((y / 2) % 21 + (y % 2) * 11)) % 21 + 21) % 21 < 10;
            for (auto [a, b] : spans)
                if (x >= a && x <= b) return true;
            return false;
        });
}

TEST(TransitionReveal, ScrollUp) {
    struct Case { int32_t p, m; };
    for (const Case& k : {Case{2500, 120}, Case{0, 0}, Case{10000, 480}, Case{1, 0}}) {
        for (bool in_place : {false, true}) {
            ImagePtr next = tagged(4, 480, 2), third = tagged(4, 480, 3), out = tagged(4, 480, 1);
            Image* t = in_place ? out.get() : third.get();
            if (in_place) std::memcpy(out->pixels, third->pixels, size_t(out->pitch) * 480);
            transition_draw(out.get(), next.get(), t, 8, k.p, 10000);
            for (int32_t y = 0; y < 480; ++y) {
                const bool from_new = y >= 480 - k.m;
                Image* src = from_new ? next.get() : third.get();
                const int32_t sy = from_new ? y - (480 - k.m) : y + k.m;
                for (int32_t x = 0; x < 4; ++x)
                    ASSERT_TRUE(same_pixel(out.get(), x, y, src, x, sy))
                        << "p " << k.p << " in place " << in_place << " row " << y;
            }
        }
    }
}

TEST(TransitionBlend, SoftWipeDownwards) {
    // NEW 255 over THIRD 0 shows each row's weight; n = (480 + 80) * 5000 / 10000 = 280.
    ImagePtr next = solid(2, 480, 255), third = solid(2, 480, 0), out = solid(2, 480, 77);
    transition_draw(out.get(), next.get(), third.get(), 11, 5000, 10000);
    for (int32_t y = 0; y < 480; ++y) {
        const int want = y <= 200 ? 255 : y < 280 ? (280 - y) * 255 / 80 : 77;
        ASSERT_EQ(px(out.get(), 1, y)[2], want) << "row " << y;
    }
    EXPECT_EQ(px(out.get(), 0, 201)[0], 251);
    EXPECT_EQ(px(out.get(), 0, 279)[0], 3);
}

TEST(TransitionBlend, GreyAndSepia) {
    // NEW (red 200, green 100, blue 50): luma 124 for grey; sepia target (146, 105, 53).
    struct Case { int32_t effect, p; uint8_t r, g, b; uint8_t er, eg, eb; };
    const Case cases[] = {
        {1, 0, 200, 100, 50, 200, 100, 50},
        {1, 10000, 200, 100, 50, 124, 124, 124},
        {1, 5000, 200, 100, 50, 162, 112, 87},
        {2, 0, 200, 100, 50, 200, 100, 50},
        {2, 10000, 200, 100, 50, 146, 105, 53},
        {2, 5000, 200, 100, 50, 173, 102, 51},
        {2, 10000, 0, 0, 0, 23, 0, 0},
        {2, 10000, 255, 255, 255, 255, 255, 233},
    };
    for (const Case& k : cases) {
        ImagePtr next(image_create(3, 2, false)), out = solid(3, 2, 9);
        fill_rgb(next.get(), k.r, k.g, k.b);
        transition_draw(out.get(), next.get(), next.get(), k.effect, k.p, 10000);
        const uint8_t* p = px(out.get(), 2, 1);
        EXPECT_TRUE(p[2] == k.er && p[1] == k.eg && p[0] == k.eb)
            << "effect " << k.effect << " p " << k.p << ": want (" << int(k.er) << "," << int(k.eg) << ","
            << int(k.eb) << ") got (" << int(p[2]) << "," << int(p[1]) << "," << int(p[0]) << ")";
    }
}

// Rule wipes on a rule image whose blue byte is the column (0..255); its green and red bytes are
// noise that must not matter.
TEST(TransitionRule, WipesAndBands) {
    constexpr uint8_t EMBER[3] = {86, 165, 210}, FLAME[3] = {32, 64, 255}, WHITE[3] = {255, 255, 255};
    // What rule value r shows: NEW_MARK the NEW pixel, null the old pixel, else that colour.
    struct Case { int32_t effect, p; std::function<const uint8_t*(int r)> want; };
    static const uint8_t NEW_MARK[3] = {0, 0, 0};
    const std::vector<Case> cases = {
        {4, 0, [](int r) { return r == 0 ? NEW_MARK : nullptr; }},
        {4, 5000, [](int r) { return r <= 127 ? NEW_MARK : nullptr; }},
        {4, 10000, [](int) { return NEW_MARK; }},
        {12, 3774, [&](int r) { return r < 100 ? NEW_MARK : r < 105 ? EMBER : r < 110 ? FLAME : nullptr; }},
        {15, 3774, [&](int r) { return r < 100 ? NEW_MARK : r < 110 ? WHITE : nullptr; }},
        {12, 0, [&](int r) { return r < 5 ? EMBER : r < 10 ? FLAME : nullptr; }},
        {12, 10000, [](int) { return NEW_MARK; }},  // t = 265 passes every rule value
        {15, 0, [&](int r) { return r < 10 ? WHITE : nullptr; }},
    };
    ImagePtr rule(image_create(256, 1, false));
    fill_random(rule.get(), 3);
    for (int x = 0; x < 256; ++x) px(rule.get(), x, 0)[0] = uint8_t(x);
    for (const Case& k : cases) {
        ImagePtr next = tagged(256, 1, 2), out = tagged(256, 1, 1), old = tagged(256, 1, 1);
        transition_draw(out.get(), next.get(), rule.get(), k.effect, k.p, 10000);
        for (int r = 0; r < 256; ++r) {
            const uint8_t* w = k.want(r);
            const uint8_t* expect = w == NEW_MARK ? px(next.get(), r, 0) : w ? w : px(old.get(), r, 0);
            EXPECT_EQ(std::memcmp(px(out.get(), r, 0), expect, 3), 0) << "effect " << k.effect << " p " << k.p << " rule " << r;
        }
    }
}

TEST(TransitionRule, SoftBandBlendsInPlace) {
    // t = 3485 * 287 / 10000 = 100. OUT 0, NEW 255: d = 100 - r in 1..31 blends to
    // T[255 - k][0] + T[k][255] = k with k = 8 d - 1; a second call blends the result again.
    ImagePtr rule(image_create(256, 1, false));
    for (int x = 0; x < 256; ++x) px(rule.get(), x, 0)[0] = uint8_t(x);
    ImagePtr next = solid(256, 1, 255), out = solid(256, 1, 0);
    transition_draw(out.get(), next.get(), rule.get(), 3, 3485, 10000);
    for (int r = 0; r < 256; ++r) {
        const int d = 100 - r;
        const int want = d <= 0 ? 0 : d >= 32 ? 255 : 8 * d - 1;
        ASSERT_EQ(px(out.get(), r, 0)[1], want) << "rule " << r;
    }
    EXPECT_EQ(px(out.get(), 99, 0)[0], 7);
    EXPECT_EQ(px(out.get(), 69, 0)[0], 247);
    transition_draw(out.get(), next.get(), rule.get(), 3, 3485, 10000);
    EXPECT_EQ(px(out.get(), 99, 0)[2], 14);  // T[248][7] + T[7][255] = 7 + 7
    transition_draw(out.get(), next.get(), rule.get(), 3, 1, 1);
    for (int r = 0; r < 256; ++r) ASSERT_EQ(px(out.get(), r, 0)[0], 255) << "rule " << r;
}

// The generator the engine shares: x = x * 214013 + 2531011, value (x >> 16) & 32767.
struct Lcg {
    uint32_t x;
    int32_t next() {
        x = x * 214013u + 2531011u;
        return int32_t((x >> 16) & 32767);
    }
};

TEST(TransitionRandom, WipesFromEitherSide) {
    const int32_t w = 900, h = 8;
    for (int32_t effect : {7, 13})
        for (int32_t p : {0, 3000, 10000}) {
            script_random_seed(12345);
            Lcg lcg{12345};
            std::vector<int32_t> counts;
            for (int32_t y = 0; y < h; ++y) {
                const int32_t n = p * 850 / 10000 + lcg.next() % 190 + 20 * y / h;
                counts.push_back(n < w ? n : w);
            }
            expect_reveal(effect, w, h, p, [&](int32_t x, int32_t y) {
                return effect == 7 ? x < counts[y] : x >= w - counts[y];
            });
            EXPECT_EQ(script_random(), lcg.next()) << "one number per row";
        }
}

// ---- Opcode 91 ----

using TransitionOpcode = ScriptFixture;

struct FakeLayer {
    Image* image;
    int changes;
    Rect last;
};
Image* fake_image(void* layer) { return static_cast<FakeLayer*>(layer)->image; }
void fake_changed(void* layer, const Rect& r) {
    auto* l = static_cast<FakeLayer*>(layer);
    ++l->changes;
    l->last = r;
}

TEST_F(TransitionOpcode, OutputsAndSources) {
    Image* next = store_image(1, 6, 4);
    fill_rgb(next, 1, 2, 3);
    Image* third = store_image(2, 6, 4);
    fill_rgb(third, 4, 5, 6);
    store_image(3, 6, 5);
    colour_create(4, 1, 1, 1);

    // An empty output slot gets a black image of NEW's size, then the effect (scroll to the end).
    EXPECT_EQ(dialogs(run(Code().op(OP_transition, {10, 1, 2, 8, 7, 0}))), 0);
    ASSERT_EQ(g_script.global[10].kind, BK_IMAGE);
    auto* out = static_cast<Image*>(g_script.global[10].data);
    ASSERT_TRUE(out->width == 6 && out->height == 4 && !out->alpha);
    EXPECT_TRUE(same_pixel(out, 5, 3, next, 5, 3));
    EXPECT_TRUE(out->dirty.right == 6 && out->dirty.bottom == 4);

    // Silent refusals: a source of another kind or empty, sources of two sizes, an output of
    // another kind. None of them creates an output image.
    const std::vector<std::vector<int32_t>> silent = {
        {11, 4, 2, 8, 1, 1}, {11, 1, 4, 8, 1, 1}, {11, 1, 20, 8, 1, 1}, {11, 1, 3, 8, 1, 1}, {4, 1, 2, 8, 1, 1},
    };
    for (const auto& ops : silent) {
        Code c;
        c.op(OP_transition, {ops[0], ops[1], ops[2], ops[3], ops[4], ops[5]});
        EXPECT_EQ(dialogs(run(c)), 0) << ops[0] << " " << ops[1] << " " << ops[2];
        EXPECT_EQ(g_script.global[11].kind, BK_EMPTY);
    }
    EXPECT_EQ(g_script.global[4].kind, BK_COLOUR);
    // Buffer numbers out of range are reported, one lookup at a time.
    EXPECT_EQ(dialogs(run(Code().op(OP_transition, {11, 300, 2, 8, 1, 1}))), 1);
    EXPECT_EQ(dialogs(run(Code().op(OP_transition, {11, 1, 256, 8, 1, 1}))), 1);
    EXPECT_EQ(dialogs(run(Code().op(OP_transition, {999, 1, 2, 8, 1, 1}))), 1);
    // An output of another size draws nothing.
    Image* small = static_cast<Image*>(g_script.global[3].data);
    small->dirty = Rect{0, 0, 1, 1};
    run(Code().op(OP_transition, {3, 1, 2, 8, 1, 1}));
    EXPECT_EQ(small->dirty.right, 1);
}

TEST_F(TransitionOpcode, LayerOutputIsTold) {
    const LayerTargetHooks saved = g_layer_hooks;
    g_layer_hooks = LayerTargetHooks{fake_image, fake_changed};
    Image* next = store_image(1, 6, 4);
    fill_rgb(next, 1, 2, 3);
    ImagePtr surface = solid(6, 4, 0);
    FakeLayer layer{surface.get(), 0, {}};
    g_script.global[5] = BufferSlot{BK_LAYER, &layer, 0};
    // The layer also serves as THIRD (the old picture it shows).
    run(Code().op(OP_transition, {5, 1, 5, 14, 1, 1}));
    EXPECT_TRUE(same_pixel(surface.get(), 0, 2, next, 0, 2));
    EXPECT_EQ(layer.changes, 1);
    EXPECT_TRUE(layer.last.left == 0 && layer.last.top == 0 && layer.last.right == 6 && layer.last.bottom == 4);
    // A mismatched layer is not told anything.
    store_image(2, 5, 4);
    run(Code().op(OP_transition, {5, 2, 2, 14, 1, 1}));
    EXPECT_EQ(layer.changes, 1);
    g_script.global[5] = BufferSlot{BK_EMPTY, nullptr, 0};
    g_layer_hooks = saved;
}

TEST(TransitionWide, EveryEffectMatchesTheScalarLoops) {
    // Random pictures of widths that leave tails for every loop width, at HD size too, drawn
    // apart, over NEW and over THIRD; the wide loops must give the scalar loops' bytes.
    struct Size { int32_t w, h; };
    const Size sizes[] = {{1, 3}, {15, 2}, {16, 2}, {33, 3}, {47, 2}, {101, 4}, {1920, 1080}};
    const int32_t positions[] = {0, 1, 1234, 5000, 8765, 9999, 10000};
    const DrawState saved = g_draw;
    uint32_t seed = 1;
    for (const Size& size : sizes) {
        ImagePtr next(image_create(size.w, size.h, false)), third(image_create(size.w, size.h, false));
        ImagePtr old(image_create(size.w, size.h, false));
        fill_random(next.get(), seed++);
        fill_random(third.get(), seed++);
        fill_random(old.get(), seed++);
        const size_t bytes = size_t(old->pitch) * size_t(size.h);
        const bool hd = size.w > 1000;
        for (int32_t effect = 0; effect < 16; ++effect)
            for (int32_t p : positions) {
                if (hd && p != 5000 && p != 1234) continue;
                for (int target = 0; target < 3; ++target) {
                    auto run = [&](bool simd, bool avx2) {
                        g_draw.simd = simd, g_draw.avx2 = avx2;
                        const Image* from = target == 1 ? next.get() : target == 2 ? third.get() : old.get();
                        ImagePtr out(image_create(size.w, size.h, false));
                        std::memcpy(out->pixels, from->pixels, bytes);
                        script_random_seed(77);
                        transition_draw(out.get(), target == 1 ? out.get() : next.get(), target == 2 ? out.get() : third.get(),
                                        effect, p, 10000);
                        return out;
                    };
                    ImagePtr scalar = run(false, false);
                    for (bool avx2 : {true, false}) {
                        ImagePtr wide = run(true, avx2);
                        ASSERT_EQ(std::memcmp(wide->pixels, scalar->pixels, bytes), 0)
                            << "effect " << effect << " p " << p << " " << size.w << "x" << size.h << " target "
                            << target << (avx2 ? " avx2" : " sse2");
                    }
                }
            }
    }
    g_draw = saved;
}

}  // namespace
