// screen_update of 8 visible layers of the screen's size (640x480 and 1280x720) against 8 pixman
// OVER composites (per-pixel alpha onto 32-bit pixels) of the same size, for a full dirty screen
// and for a 64x64 dirty rectangle. The stacks: all opaque; mixed (an opaque bottom layer under
// layers alternating between opacity 128 and a random alpha plane); all with an alpha plane.
// items_per_second counts the pixels of the dirty rectangle times 8 on both sides, so the ratio of
// two rates is the speed ratio. The mixed stack is also set against the same mix of work in
// pixman (pixman_mixed_8).
//
// layer_pick over 32 layers of 64 items each at random screen points against a plain loop doing
// the same search over the same rectangles and alpha planes (top layer first, the layer
// rectangle, then its items from the last, a pixel with alpha below 32 letting the point
// through). items_per_second counts picks.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

#include "graphics/graphics.h"
#include "layers/layers.h"
#include "script/script.h"
#include "shell/shell.h"

namespace {

constexpr int32_t LAYERS = 8;

enum Stack { OPAQUE, MIXED, ALPHA };

void fill_random(Image* image, std::mt19937& rng) {
    for (size_t i = 0, n = size_t(image->pitch) * image->height; i < n; ++i) image->pixels[i] = uint8_t(rng());
    if (image->alpha)
        for (size_t i = 0, n = size_t(image_alpha_pitch(image->width)) * image->height; i < n; ++i)
            image->alpha[i] = uint8_t(rng());
}

// An empty layer list and a w x h screen.
void reset_screen(int32_t w, int32_t h) {
    static bool once = [] {
        graphics_init();
        layers_init();
        return true;
    }();
    (void)once;
    script_reset();
    layers_reset();
    settings_default(g_settings);
    g_settings.width = w;
    g_settings.height = h;
    image_free(g_window.screen);
    g_window.screen = image_create(w, h, false);
    g_window.width = w;
    g_window.height = h;
    g_window.depth = 24;
}

Layer* layer_in(int32_t number) { return static_cast<Layer*>(g_script.global[number].data); }

// Builds the screen and the 8 screen-sized layers in global buffers 1..8.
void build(Stack stack, int32_t w, int32_t h) {
    reset_screen(w, h);
    std::mt19937 rng(3);
    for (int i = 0; i < LAYERS; ++i) {
        layer_create(1 + i, w, h, 0, i);
        Layer* l = layer_in(1 + i);
        const bool alpha = stack == ALPHA || (stack == MIXED && i > 0 && i % 2 == 0);
        if (alpha) {
            Image* a = image_create(w, h, true);
            fill_random(a, rng);
            layer_set_image(l, a);
            image_free(a);
        } else {
            fill_random(l->image, rng);
        }
        if (stack == MIXED && i > 0 && i % 2 == 1) layer_set_opacity(l, 128);
        layer_set_visible(l, true);
    }
}

// Arguments: screen width, height, side of the dirty square (0: the full screen).
void update(benchmark::State& state, Stack stack) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1)), side = int32_t(state.range(2));
    build(stack, w, h);
    const Rect dirty = side ? Rect{100, 100, 100 + side, 100 + side} : Rect{0, 0, w, h};
    for (auto _ : state) {
        g_layers.screen_dirty = dirty;
        screen_update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(dirty.right - dirty.left) * (dirty.bottom - dirty.top) * LAYERS);
    script_reset();
    layers_reset();
}
void update_opaque(benchmark::State& state) { update(state, OPAQUE); }
void update_mixed(benchmark::State& state) { update(state, MIXED); }
void update_alpha(benchmark::State& state) { update(state, ALPHA); }

// 8 pixman OVER composites of a premultiplied a8r8g8b8 source with random alpha onto x8r8g8b8,
// each of the dirty rectangle's size inside screen-sized images. Arguments as for update.
void pixman_over_8(benchmark::State& state) {
    const int32_t sw = int32_t(state.range(0)), sh = int32_t(state.range(1)), side = int32_t(state.range(2));
    const int32_t w = side ? side : sw, h = side ? side : sh;
    std::mt19937 rng(5);
    std::vector<std::vector<uint32_t>> src(LAYERS, std::vector<uint32_t>(size_t(sw) * sh));
    std::vector<pixman_image_t*> s;
    for (auto& pixels : src) {
        for (uint32_t& p : pixels) {
            uint32_t a = rng() & 255, v = rng();
            uint32_t r = (v & 255) * a / 255, g = ((v >> 8) & 255) * a / 255, b = ((v >> 16) & 255) * a / 255;
            p = a << 24 | r << 16 | g << 8 | b;
        }
        s.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, sw, sh, pixels.data(), sw * 4));
    }
    std::vector<uint32_t> dst(size_t(sw) * sh);
    for (uint32_t& p : dst) p = rng();
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, sw, sh, dst.data(), sw * 4);
    const int32_t x = side ? 100 : 0, y = side ? 100 : 0;
    for (auto _ : state) {
        for (pixman_image_t* layer : s) pixman_image_composite32(PIXMAN_OP_OVER, layer, nullptr, d, x, y, 0, 0, x, y, w, h);
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* layer : s) pixman_image_unref(layer);
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h * LAYERS);
}

// The mixed stack's work in pixman's 32-bit paths, like with like: the opaque bottom layer a SRC
// copy, the layers at opacity 128 an opaque source OVER through a solid mask of 128, the layers
// with an alpha plane an opaque source OVER through an a8 mask. Arguments as for update.
void pixman_mixed_8(benchmark::State& state) {
    const int32_t sw = int32_t(state.range(0)), sh = int32_t(state.range(1)), side = int32_t(state.range(2));
    const int32_t w = side ? side : sw, h = side ? side : sh;
    std::mt19937 rng(5);
    const int mask_stride = (sw + 3) & ~3;
    std::vector<std::vector<uint32_t>> src(LAYERS, std::vector<uint32_t>(size_t(sw) * sh));
    std::vector<std::vector<uint8_t>> planes(LAYERS);
    std::vector<pixman_image_t*> s, m;
    const pixman_color_t half{0, 0, 0, 0x8080};
    for (int i = 0; i < LAYERS; ++i) {
        for (uint32_t& p : src[size_t(i)]) p = rng() | 0xFF000000u;
        s.push_back(pixman_image_create_bits(PIXMAN_x8r8g8b8, sw, sh, src[size_t(i)].data(), sw * 4));
        if (i == 0) {
            m.push_back(nullptr);
        } else if (i % 2 == 1) {
            m.push_back(pixman_image_create_solid_fill(&half));
        } else {
            planes[size_t(i)].resize(size_t(mask_stride) * sh);
            for (uint8_t& a : planes[size_t(i)]) a = uint8_t(rng());
            m.push_back(pixman_image_create_bits(PIXMAN_a8, sw, sh, reinterpret_cast<uint32_t*>(planes[size_t(i)].data()),
                                                 mask_stride));
        }
    }
    std::vector<uint32_t> dst(size_t(sw) * sh);
    for (uint32_t& p : dst) p = rng();
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, sw, sh, dst.data(), sw * 4);
    const int32_t x = side ? 100 : 0, y = side ? 100 : 0;
    for (auto _ : state) {
        for (int i = 0; i < LAYERS; ++i)
            pixman_image_composite32(i == 0 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, s[size_t(i)], m[size_t(i)], d, x, y, x, y,
                                     x, y, w, h);
        benchmark::ClobberMemory();
    }
    for (int i = 0; i < LAYERS; ++i) {
        pixman_image_unref(s[size_t(i)]);
        if (m[size_t(i)]) pixman_image_unref(m[size_t(i)]);
    }
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h * LAYERS);
}

// ---- layer_pick ----

constexpr int32_t PICK_W = 640, PICK_H = 480, PICK_LAYERS = 32, PICK_ITEMS = 64, PICK_POINTS = 4096;
constexpr int32_t LAYER_W = 160, LAYER_H = 120;

struct Box {
    int32_t left, top, right, bottom;
};
struct PlainLayer {
    Box rect;                  // screen
    Box items[PICK_ITEMS];     // layer coordinates
    const uint8_t* alpha;      // null: opaque
    int32_t alpha_pitch;
};
struct PickScene {
    std::vector<PlainLayer> layers;  // bottom first
    std::vector<int32_t> points;     // x, y pairs
};

// 32 layers of 160x120 at random places of a 640x480 screen (z in creation order), every other
// one with a random alpha plane, each with 64 items of 4 to 23 pixels a side at random places;
// random points over the screen. The same rectangles go into the plain copy.
PickScene build_pick() {
    reset_screen(PICK_W, PICK_H);
    PickScene scene;
    std::mt19937 rng(11);
    for (int32_t i = 0; i < PICK_LAYERS; ++i) {
        const int32_t number = 1 + i;
        layer_create(number, LAYER_W, LAYER_H, 0, i);
        Layer* l = layer_in(number);
        if (i % 2) {
            Image* a = image_create(LAYER_W, LAYER_H, true);
            fill_random(a, rng);
            layer_set_image(l, a);
            image_free(a);
        }
        const int32_t x = int32_t(rng() % (PICK_W - LAYER_W + 1)), y = int32_t(rng() % (PICK_H - LAYER_H + 1));
        layer_move(l, x, y);
        layer_set_visible(l, true);
        PlainLayer plain{};
        plain.rect = Box{x, y, x + LAYER_W, y + LAYER_H};
        plain.alpha = l->image->alpha;
        plain.alpha_pitch = image_alpha_pitch(LAYER_W);
        for (int32_t k = 0; k < PICK_ITEMS; ++k) {
            const int32_t iw = 4 + int32_t(rng() % 20), ih = 4 + int32_t(rng() % 20);
            const int32_t ix = int32_t(rng() % (LAYER_W - iw + 1)), iy = int32_t(rng() % (LAYER_H - ih + 1));
            layer_set_item(l->items, k, 0, ix, iy, iw, ih, k + 1);
            plain.items[k] = Box{ix, iy, ix + iw, iy + ih};
        }
        scene.layers.push_back(plain);
    }
    for (int32_t i = 0; i < PICK_POINTS; ++i) {
        scene.points.push_back(int32_t(rng() % PICK_W));
        scene.points.push_back(int32_t(rng() % PICK_H));
    }
    return scene;
}

// The plain search: buffer number * 256 + item + 1 of the pick, or -1.
int32_t plain_pick(const std::vector<PlainLayer>& layers, int32_t x, int32_t y) {
    for (int32_t i = int32_t(layers.size()) - 1; i >= 0; --i) {
        const PlainLayer& l = layers[size_t(i)];
        if (x < l.rect.left || x >= l.rect.right || y < l.rect.top || y >= l.rect.bottom) continue;
        const int32_t px = x - l.rect.left, py = y - l.rect.top;
        if (l.alpha && l.alpha[py * l.alpha_pitch + px] < 32) continue;
        int32_t item = -1;
        for (int32_t k = PICK_ITEMS - 1; k >= 0; --k) {
            const Box& b = l.items[k];
            if (px >= b.left && px < b.right && py >= b.top && py < b.bottom) {
                item = k;
                break;
            }
        }
        return (i + 1) * 256 + item + 1;
    }
    return -1;
}

int32_t engine_pick(int32_t x, int32_t y) {
    const PickResult p = layer_pick(x, y);
    return p.buffer < 0 ? -1 : p.buffer * 256 + p.item + 1;
}

template <typename Pick>
void run_picks(benchmark::State& state, const PickScene& scene, Pick pick) {
    for (auto _ : state) {
        int32_t sum = 0;
        for (size_t i = 0; i < scene.points.size(); i += 2) sum += pick(scene.points[i], scene.points[i + 1]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(scene.points.size() / 2));
}

void layer_pick_32x64(benchmark::State& state) {
    const PickScene scene = build_pick();
    // Both searches must agree on every point, or the two rates measure different work.
    for (size_t i = 0; i < scene.points.size(); i += 2)
        if (engine_pick(scene.points[i], scene.points[i + 1]) !=
            plain_pick(scene.layers, scene.points[i], scene.points[i + 1])) {
            state.SkipWithError("layer_pick and the plain search disagree");
            break;
        }
    if (!state.error_occurred()) run_picks(state, scene, engine_pick);
    script_reset();
    layers_reset();
}

void plain_pick_32x64(benchmark::State& state) {
    const PickScene scene = build_pick();
    run_picks(state, scene, [&](int32_t x, int32_t y) { return plain_pick(scene.layers, x, y); });
    script_reset();
    layers_reset();
}

void update_args(benchmark::internal::Benchmark* b) {
    for (int64_t side : {0, 64}) {
        b->Args({640, 480, side});
        b->Args({1280, 720, side});
    }
}

}  // namespace

BENCHMARK(pixman_over_8)->Apply(update_args);
BENCHMARK(pixman_mixed_8)->Apply(update_args);
BENCHMARK(update_opaque)->Apply(update_args);
BENCHMARK(update_mixed)->Apply(update_args);
BENCHMARK(update_alpha)->Apply(update_args);
BENCHMARK(layer_pick_32x64);
BENCHMARK(plain_pick_32x64);
BENCHMARK_MAIN();
