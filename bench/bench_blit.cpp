// Blits, crossfades and masked fills against their baselines on the same pixel counts: memcpy of
// the same bytes for the opaque blit and the whole-image copy, pixman OVER (per-pixel alpha, onto
// 32-bit and 24-bit pixels) for the blends. Every rate is items_per_second = pixels per second,
// so the ratio of two rates at one size is the speed ratio the budgets are stated in.
// Arguments: width, height.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "graphics/graphics.h"

namespace {

struct ImageFree {
    void operator()(Image* image) const { image_free(image); }
};

// Pixels and (when asked for) alpha uniformly random: no group of pixels is all transparent or
// all opaque, so neither side takes a shortcut.
Image* random_image(int32_t w, int32_t h, bool with_alpha, uint32_t seed) {
    Image* image = image_create(w, h, with_alpha);
    std::mt19937 rng(seed);
    for (size_t i = 0, n = size_t(image->pitch) * h; i < n; ++i) image->pixels[i] = uint8_t(rng());
    if (with_alpha)
        for (size_t i = 0, n = size_t(image_alpha_pitch(w)) * h; i < n; ++i) image->alpha[i] = uint8_t(rng());
    return image;
}

void pixels(benchmark::State& state, int64_t per_iteration) {
    state.SetItemsProcessed(state.iterations() * per_iteration);
}

// ---- Baselines -------------------------------------------------------------------------------

// memcpy of the bytes of a w x h 24-bit image (pitch x height).
void memcpy_image(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    const size_t bytes = size_t(image_pitch(w)) * h;
    std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
    }
    pixels(state, int64_t(w) * h);
}

// pixman OVER of a premultiplied a8r8g8b8 source with random alpha onto x8r8g8b8 (32) or r8g8b8 (24).
void pixman_over(benchmark::State& state, pixman_format_code_t dst_format, int bpp) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    std::mt19937 rng(5);
    std::vector<uint32_t> src(size_t(w) * h);
    for (uint32_t& p : src) {
        uint32_t a = rng() & 255, v = rng();
        // Premultiplied: no channel above the alpha.
        uint32_t r = (v & 255) * a / 255, g = ((v >> 8) & 255) * a / 255, b = ((v >> 16) & 255) * a / 255;
        p = a << 24 | r << 16 | g << 8 | b;
    }
    const int dst_stride = ((w * bpp / 8) + 3) & ~3;
    std::vector<uint32_t> dst(size_t(dst_stride / 4) * h);
    for (uint32_t& p : dst) p = rng();
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, src.data(), w * 4);
    pixman_image_t* d = pixman_image_create_bits(dst_format, w, h, dst.data(), dst_stride);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    pixels(state, int64_t(w) * h);
}
void pixman_over_32(benchmark::State& state) { pixman_over(state, PIXMAN_x8r8g8b8, 32); }

// What the alpha-plane blend computes, in pixman's 32-bit fast path: an opaque x8r8g8b8 source
// through a random a8 mask OVER an x8r8g8b8 destination.
void pixman_over_32_a8(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    std::mt19937 rng(6);
    std::vector<uint32_t> src(size_t(w) * h), dst(size_t(w) * h);
    const int mask_stride = (w + 3) & ~3;
    std::vector<uint8_t> mask(size_t(mask_stride) * h);
    for (uint32_t& p : src) p = rng() | 0xFF000000u;
    for (uint32_t& p : dst) p = rng();
    for (uint8_t& m : mask) m = uint8_t(rng());
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, src.data(), w * 4);
    pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, w, h, reinterpret_cast<uint32_t*>(mask.data()), mask_stride);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8r8g8b8, w, h, dst.data(), w * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(m);
    pixman_image_unref(d);
    pixels(state, int64_t(w) * h);
}
void pixman_over_24(benchmark::State& state) { pixman_over(state, PIXMAN_r8g8b8, 24); }

// ---- Blits -----------------------------------------------------------------------------------

// A w x h source blitted into a larger destination at (8, 8): the row-by-row paths.
void blit_rows(benchmark::State& state, bool with_alpha, int32_t opacity, int32_t mode) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    std::unique_ptr<Image, ImageFree> src(random_image(w, h, with_alpha, 1));
    std::unique_ptr<Image, ImageFree> dst(random_image(w + 16, h + 16, false, 2));
    for (auto _ : state) {
        blit_unscaled(dst.get(), 8, 8, src.get(), 0, 0, w, h, opacity, mode);
        benchmark::ClobberMemory();
    }
    pixels(state, int64_t(w) * h);
}
void blit_opaque(benchmark::State& state) { blit_rows(state, false, 255, 0); }
void blit_opacity_table(benchmark::State& state) { blit_rows(state, false, 128, 0); }
void blit_alpha_plane(benchmark::State& state) { blit_rows(state, true, 255, 0); }
void blit_alpha_plane_opacity(benchmark::State& state) { blit_rows(state, true, 200, 0); }
void blit_mode_add(benchmark::State& state) { blit_rows(state, false, 255, DM_ADD); }

// Two images of one size blitted whole: the block copy (opacity 255) and the fast crossfade.
void blit_whole(benchmark::State& state, int32_t opacity) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    std::unique_ptr<Image, ImageFree> src(random_image(w, h, false, 1));
    std::unique_ptr<Image, ImageFree> dst(random_image(w, h, false, 2));
    for (auto _ : state) {
        blit_unscaled(dst.get(), 0, 0, src.get(), 0, 0, w, h, opacity, 0);
        benchmark::ClobberMemory();
    }
    pixels(state, int64_t(w) * h);
}
void blit_whole_copy(benchmark::State& state) { blit_whole(state, 255); }
void blit_whole_crossfade(benchmark::State& state) { blit_whole(state, 128); }

// The table-formula crossfade of two whole images into a third.
void crossfade_table(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    std::unique_ptr<Image, ImageFree> p(random_image(w, h, false, 1));
    std::unique_ptr<Image, ImageFree> q(random_image(w, h, false, 2));
    for (auto _ : state) {
        crossfade_images_table(q.get(), p.get(), q.get(), 100);
        benchmark::ClobberMemory();
    }
    pixels(state, int64_t(w) * h);
}

// The fast crossfade of two whole images into a third, as a crossfade transition draws each
// frame: the output is written only.
void crossfade_to_third(benchmark::State& state) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    std::unique_ptr<Image, ImageFree> p(random_image(w, h, false, 1));
    std::unique_ptr<Image, ImageFree> q(random_image(w, h, false, 2));
    std::unique_ptr<Image, ImageFree> out(random_image(w, h, false, 3));
    for (auto _ : state) {
        crossfade_images(out.get(), p.get(), q.get(), 100);
        benchmark::ClobberMemory();
    }
    pixels(state, int64_t(w) * h);
}

// Scaled by 3/2 (not doubling): the nearest-neighbour copy and the general blend.
void blit_scaled_rate(benchmark::State& state, int32_t opacity) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    std::unique_ptr<Image, ImageFree> src(random_image(w * 2 / 3, h * 2 / 3, false, 1));
    std::unique_ptr<Image, ImageFree> dst(random_image(w, h, false, 2));
    for (auto _ : state) {
        blit_scaled(dst.get(), 0, 0, w, h, src.get(), 0, 0, src->width, src->height, opacity, 0);
        benchmark::ClobberMemory();
    }
    pixels(state, int64_t(w) * h);
}
void blit_scaled_copy(benchmark::State& state) { blit_scaled_rate(state, 255); }
void blit_scaled_blend(benchmark::State& state) { blit_scaled_rate(state, 128); }

// ---- Fills -----------------------------------------------------------------------------------

// A glyph-sized coverage mask (w x h, antialiased edges around a solid core) drawn across a
// 640 x 480 image, as text drawing does per glyph. Pixels are the mask's.
void fill_mask(benchmark::State& state, int32_t mode) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    std::unique_ptr<Image, ImageFree> image(random_image(640, 480, mode < 0, 3));
    std::vector<uint8_t> mask(size_t(w) * h);
    std::mt19937 rng(9);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t r = rng() % 8;
            mask[size_t(y) * w + x] = r < 3 ? 0 : r < 6 ? 255 : uint8_t(rng());
        }
    int32_t x = 0, y = 0;
    for (auto _ : state) {
        fill_rect(image.get(), x, y, w, h, 250, 240, 10, mask.data(), w, 255, mode);
        benchmark::ClobberMemory();
        x += w;
        if (x + w > 640) x = 0, y = (y + h) % (480 - h);
    }
    pixels(state, int64_t(w) * h);
}
void fill_mask_normal(benchmark::State& state) { fill_mask(state, 0); }
void fill_mask_alpha(benchmark::State& state) { fill_mask(state, -1); }

// A plain colour fill of the whole image, opaque and blended.
void fill_plain(benchmark::State& state, int32_t opacity) {
    const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
    std::unique_ptr<Image, ImageFree> image(random_image(w, h, false, 4));
    for (auto _ : state) {
        fill_rect(image.get(), 0, 0, w, h, 30, 60, 90, opacity, 0);
        benchmark::ClobberMemory();
    }
    pixels(state, int64_t(w) * h);
}
void fill_plain_opaque(benchmark::State& state) { fill_plain(state, 255); }
void fill_plain_blend(benchmark::State& state) { fill_plain(state, 100); }

#define SIZES ->Args({640, 480})->Args({1920, 1080})
BENCHMARK(memcpy_image) SIZES;
BENCHMARK(pixman_over_32) SIZES;
BENCHMARK(pixman_over_32_a8) SIZES;
BENCHMARK(pixman_over_24) SIZES;
BENCHMARK(blit_opaque) SIZES;
BENCHMARK(blit_whole_copy) SIZES;
BENCHMARK(blit_opacity_table) SIZES;
BENCHMARK(blit_whole_crossfade) SIZES;
BENCHMARK(crossfade_table) SIZES;
BENCHMARK(crossfade_to_third) SIZES;
BENCHMARK(blit_alpha_plane) SIZES;
BENCHMARK(blit_alpha_plane_opacity) SIZES;
BENCHMARK(blit_mode_add) SIZES;
BENCHMARK(blit_scaled_copy) SIZES;
BENCHMARK(blit_scaled_blend) SIZES;
BENCHMARK(fill_plain_opaque) SIZES;
BENCHMARK(fill_plain_blend) SIZES;
BENCHMARK(fill_mask_normal)->Args({24, 24})->Args({16, 32});
BENCHMARK(fill_mask_alpha)->Args({24, 24})->Args({16, 32});

}  // namespace

BENCHMARK_MAIN();
