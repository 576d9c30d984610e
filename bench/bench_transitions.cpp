// Transition effects and image filters on 640 x 480 pictures (the transitions and the baselines
// at 1920 x 1080 too), one call per iteration. Every case reports the bytes of one pixel block
// (pitch x height) as processed, so its rate reads directly against the memcpy of the same bytes
// in the same run; pixman's OVER of 32-bit pixels with per-pixel alpha is the second baseline, in
// pixels per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "graphics/graphics.h"
#include "script/script.h"

#if __has_include(<pixman.h>)
#include <pixman.h>
#define HAVE_PIXMAN 1
#endif

namespace {

constexpr int32_t W = 640, H = 480;

void fill_random(Image* image, uint32_t seed) {
    uint32_t x = seed;
    const size_t n = size_t(image->pitch) * size_t(image->height);
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        image->pixels[i] = uint8_t(x >> 24);
    }
}

size_t block_bytes(int32_t w = W, int32_t h = H) { return size_t(image_pitch(w)) * size_t(h); }

void report(benchmark::State& state, int32_t w = W, int32_t h = H) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block_bytes(w, h)));
    state.SetItemsProcessed(int64_t(state.iterations()) * w * h);
}

// The picture size of a case whose range(index) is a width: 640 x 480 or 1920 x 1080.
int32_t height_for(int64_t width) { return width == 1920 ? 1080 : int32_t(width * 3 / 4); }

void BM_memcpy(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = height_for(w);
    std::vector<uint8_t> a(block_bytes(w, h), 1), b(block_bytes(w, h));
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    report(state, w, h);
}
BENCHMARK(BM_memcpy)->Arg(640)->Arg(1920);

#ifdef HAVE_PIXMAN
void BM_pixman_over_32(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = height_for(w);
    std::vector<uint32_t> src(size_t(w) * h), dst(size_t(w) * h);
    uint32_t x = 7;
    for (uint32_t& p : src) p = x = x * 1664525u + 1013904223u;
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, src.data(), w * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, dst.data(), w * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    report(state, w, h);
}
BENCHMARK(BM_pixman_over_32)->Arg(640)->Arg(1920);
#endif

// A rule image as games draw them: a diagonal ramp of grey levels 0..255.
void fill_ramp(Image* image) {
    const int32_t w = image->width, h = image->height;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = image->pixels + size_t(y) * size_t(image->pitch) + size_t(x) * 3;
            p[0] = p[1] = p[2] = uint8_t((x + y) * 255 / (w + h - 2));
        }
}

// Effect number in range(0), progress 5000: every blend and wipe is in its middle. The third
// image is noise; range(1) = 1 makes it a ramp, the usual rule image. range(2) is the width.
void BM_transition(benchmark::State& state) {
    const int32_t effect = int32_t(state.range(0));
    const int32_t w = int32_t(state.range(2)), h = height_for(w);
    Image* next = image_create(w, h, false);
    Image* third = image_create(w, h, false);
    Image* out = image_create(w, h, false);
    fill_random(next, 1);
    fill_random(third, 2);
    if (state.range(1)) fill_ramp(third);
    fill_random(out, 3);
    for (auto _ : state) {
        transition_draw(out, next, third, effect, 5000, 10000);
        benchmark::ClobberMemory();
    }
    image_free(next);
    image_free(third);
    image_free(out);
    report(state, w, h);
}
BENCHMARK(BM_transition)->ArgsProduct({benchmark::CreateDenseRange(0, 15, 1), {0}, {640, 1920}});
BENCHMARK(BM_transition)->ArgsProduct({{3, 4, 12, 15}, {1}, {640, 1920}});

// Effect 0 through the table formula, the path a host without the fast crossfade would take.
void BM_transition_crossfade_table(benchmark::State& state) {
    g_draw.mmx = false;
    BM_transition(state);
    g_draw.mmx = true;
}
BENCHMARK(BM_transition_crossfade_table)->Args({0, 0, 640});

// A sprite-like picture: an opaque disc on a transparent ground, with a soft rim.
Image* sprite() {
    Image* image = image_create(W, H, true);
    fill_random(image, 4);
    const int32_t apitch = image_alpha_pitch(W);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const int32_t dx = x - W / 2, dy = y - H / 2, d2 = dx * dx + dy * dy;
            image->alpha[y * apitch + x] = d2 < 200 * 200 ? 255 : d2 < 205 * 205 ? 128 : 0;
        }
    return image;
}

void BM_outline(benchmark::State& state) {
    const bool wide = state.range(0) != 0;
    Image* model = sprite();
    Image* image = image_create(W, H, true);
    const size_t alpha_bytes = size_t(image_alpha_pitch(W)) * H;
    const ColourBuffer colour{255, 0, 0};
    for (auto _ : state) {
        state.PauseTiming();  // each outline starts from the same picture
        std::memcpy(image->pixels, model->pixels, block_bytes());
        std::memcpy(image->alpha, model->alpha, alpha_bytes);
        state.ResumeTiming();
        outline_image(image, colour, wide);
        benchmark::ClobberMemory();
    }
    image_free(model);
    image_free(image);
    graphics_shutdown();
    report(state);
}
BENCHMARK(BM_outline)->Arg(0)->Arg(1);

// Reduction by range(0): the source is 640 x 480 (639 x 480 for 3).
void BM_shrink(benchmark::State& state) {
    const int n = int(state.range(0));
    const int32_t sw = n == 3 ? 639 : W;
    Image* src = image_create(sw, H, false);
    fill_random(src, 5);
    for (auto _ : state) {
        Image* out = shrink_image(src, sw / n, H / n);
        benchmark::DoNotOptimize(out);
        image_free(out);
    }
    image_free(src);
    report(state);
}
BENCHMARK(BM_shrink)->Arg(2)->Arg(3)->Arg(8);

void BM_adjust_hsv(benchmark::State& state) {
    Image* image = image_create(W, H, false);
    fill_random(image, 6);
    for (auto _ : state) {
        adjust_hsv(image, 10, 0, 0);
        benchmark::ClobberMemory();
    }
    image_free(image);
    report(state);
}
BENCHMARK(BM_adjust_hsv);

void BM_smooth(benchmark::State& state) {
    Image* image = image_create(W, H, false);
    fill_random(image, 7);
    for (auto _ : state) {
        smooth_image(image);
        benchmark::ClobberMemory();
    }
    image_free(image);
    report(state);
}
BENCHMARK(BM_smooth);

}  // namespace

BENCHMARK_MAIN();
