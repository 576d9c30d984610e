// The sixteen transition effects. No state survives a call: a script draws one step per frame
// with a growing position, and what accumulates is the content of the output image itself. Some
// effects write only pixels of the new picture and rely on the output showing the old one.
// The output may be the same image as the new picture or the third image (a layer drawn over
// itself), so row moves use memmove and per-pixel effects read a pixel before writing it.
#include <cstring>

#include "graphics/blit_rows.h"
#include "graphics/graphics.h"
#include "script/script.h"

namespace {

// The pixels of one effect call. The images all have one size.
struct Frame {
    Image* out;
    const Image* next;
    const Image* third;
    int32_t w, h;
    size_t pitch;
    uint8_t* out_row(int32_t y) const { return out->pixels + size_t(y) * pitch; }
    const uint8_t* next_row(int32_t y) const { return next->pixels + size_t(y) * pitch; }
    const uint8_t* third_row(int32_t y) const { return third->pixels + size_t(y) * pitch; }
};

// Columns x0 .. x0 + count - 1 of row y from NEW.
inline void copy_span(const Frame& f, int32_t y, int32_t x0, int32_t count) {
    if (count <= 0) return;
    std::memmove(f.out_row(y) + size_t(x0) * 3, f.next_row(y) + size_t(x0) * 3, size_t(count) * 3);
}

inline void copy_rows(const Frame& f, int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y) copy_span(f, y, 0, f.w);
}

void effect_grey(const Frame& f, int32_t p) {
    const int w = p * 255 / 10000;
    for (int32_t y = 0; y < f.h; ++y) row_grey(f.out_row(y), f.next_row(y), size_t(f.w), w);
}

void effect_sepia(const Frame& f, int32_t p) {
    const int w = p * 255 / 10000;
    for (int32_t y = 0; y < f.h; ++y) row_sepia(f.out_row(y), f.next_row(y), size_t(f.w), w);
}

void effect_soft_rule(const Frame& f, int32_t p) {
    // The blend weight of each rule value: 0 ahead of the band (OUT stays), 255 behind it (NEW),
    // 8 d - 1 inside it, d = t - rule value.
    const int t = p * 287 / 10000;
    for (int32_t y = 0; y < f.h; ++y) row_soft_rule(f.out_row(y), f.next_row(y), f.third_row(y), size_t(f.w), t);
}

// Rule wipes with up to two bands of fixed colours ahead of the front (see RuleBands). The choice
// is made with byte masks rather than branches, because rule images may be noise.
void effect_rule_bands(const Frame& f, int t, int band1, const uint8_t* colour1, int band2,
                       const uint8_t* colour2) {
    RuleBands bands{t, band1, band2, {colour1[0], colour1[1], colour1[2]}, {colour2[0], colour2[1], colour2[2]}};
    for (int32_t y = 0; y < f.h; ++y) row_rule_bands(f.out_row(y), f.next_row(y), f.third_row(y), size_t(f.w), bands);
}

void effect_vertical_blinds(const Frame& f, int32_t p) {
    const int n = p * 53 / 10000;
    for (int s = 0; s < 32 && n - s > 0; ++s) {
        const int32_t x0 = 20 * s;
        if (x0 >= f.w) break;
        int32_t count = n - s < 20 ? n - s : 20;
        if (x0 + count > f.w) count = f.w - x0;
        for (int32_t y = 0; y < f.h; ++y) copy_span(f, y, x0, count);
    }
}

void effect_stripes(const Frame& f, int32_t p) {
    const int k = p * 21 / 10000;
    if (k == 0) return;
    if (k == 21) {
        copy_rows(f, 0, f.h);
        return;
    }
    for (int32_t y = 0; y < f.h; ++y) {
        const int32_t phase = (y / 2) % 21 + ((y & 1) ? 11 : 0);
        // Runs of k columns start at phase + 21 m; the phase reaches 31, so the run that covers
        // column 0 begins at (phase mod 21) - 21.
        for (int32_t start = phase % 21 - 21; start < f.w; start += 21) {
            const int32_t x0 = start < 0 ? 0 : start;
            int32_t x1 = start + k;
            if (x1 > f.w) x1 = f.w;
            copy_span(f, y, x0, x1 - x0);
        }
    }
}

void effect_random_wipe(const Frame& f, int32_t p, bool from_right) {
    const int32_t base = p * 850 / 10000;
    for (int32_t y = 0; y < f.h; ++y) {
        const int32_t n = base + script_random() % 190 + int32_t(int64_t(20) * y / f.h);
        if (n <= 0) continue;
        const int32_t count = n < f.w ? n : f.w;
        copy_span(f, y, from_right ? f.w - count : 0, count);
    }
}

void effect_scroll_up(const Frame& f, int32_t p) {
    const int32_t m = int32_t(int64_t(f.h) * p / 10000);
    const size_t bytes = size_t(f.w) * 3;
    for (int32_t y = 0; y < f.h - m; ++y) std::memmove(f.out_row(y), f.third_row(y + m), bytes);
    for (int32_t y = f.h - m; y < f.h; ++y) std::memmove(f.out_row(y), f.next_row(y - f.h + m), bytes);
}

void effect_horizontal_blinds(const Frame& f, int32_t p) {
    const int n = p * 45 / 10000;
    for (int b = 0; b < 20 && n - b > 0; ++b) {
        const int32_t y0 = 24 * b;
        int32_t y1 = y0 + (n - b < 24 ? n - b : 24);
        if (y1 > f.h) y1 = f.h;
        copy_rows(f, y0, y1);
    }
}

void effect_open_middle(const Frame& f, int32_t p) {
    const int32_t half = f.h / 2;
    const int32_t m = int32_t(int64_t(half) * p / 10000);
    if (m == 0) return;
    if (m == half) copy_rows(f, 0, f.h);
    else copy_rows(f, half - m, half + m);
}

void effect_close_edges(const Frame& f, int32_t p) {
    const int32_t half = f.h / 2;
    const int32_t m = int32_t(int64_t(half) * p / 10000);
    if (m == 0) return;
    if (m == half) {
        copy_rows(f, 0, f.h);
        return;
    }
    copy_rows(f, 0, m);
    copy_rows(f, f.h - m, f.h);
}

void effect_soft_wipe_down(const Frame& f, int32_t p) {
    const int32_t n = int32_t((int64_t(f.h) + 80) * p / 10000);
    const size_t bytes = size_t(f.w) * 3;
    for (int32_t y = 0; y < f.h; ++y) {
        const int32_t c = n - y;
        if (c <= 0) break;  // c only falls with y
        if (c >= 80) copy_span(f, y, 0, f.w);
        else rows_blend_const(f.out_row(y), f.next_row(y), f.third_row(y), bytes, uint32_t(c * 255 / 80));
    }
}

}  // namespace

bool transition_draw(Image* out, const Image* next, const Image* third, int32_t effect,
                     int32_t position, int32_t length) {
    if (!out || !next || !third) return false;
    if (next->width != out->width || next->height != out->height || third->width != out->width ||
        third->height != out->height)
        return false;
    int64_t p = length <= 0 ? 10000 : int64_t(position) * 10000 / length;
    if (p < 0) p = 0;
    if (p > 10000) p = 10000;
    const int32_t progress = int32_t(p);
    out->dirty = Rect{0, 0, out->width, out->height};

    const Frame f{out, next, third, out->width, out->height, size_t(out->pitch)};
    static constexpr uint8_t EMBER[3] = {86, 165, 210};   // blue, green, red
    static constexpr uint8_t FLAME[3] = {32, 64, 255};
    static constexpr uint8_t WHITE[3] = {255, 255, 255};
    switch (effect) {
    case 0: crossfade_whole(out, next, third, progress * 255 / 10000); break;
    case 1: effect_grey(f, progress); break;
    case 2: effect_sepia(f, progress); break;
    case 3: effect_soft_rule(f, progress); break;
    case 4: effect_rule_bands(f, progress * 255 / 10000 + 1, 0, WHITE, 0, WHITE); break;
    case 5: effect_vertical_blinds(f, progress); break;
    case 6: effect_stripes(f, progress); break;
    case 7: effect_random_wipe(f, progress, false); break;
    case 8: effect_scroll_up(f, progress); break;
    case 9: effect_horizontal_blinds(f, progress); break;
    case 10: effect_open_middle(f, progress); break;
    case 11: effect_soft_wipe_down(f, progress); break;
    case 12: effect_rule_bands(f, progress * 265 / 10000, 5, EMBER, 10, FLAME); break;
    case 13: effect_random_wipe(f, progress, true); break;
    case 14: effect_close_edges(f, progress); break;
    case 15: effect_rule_bands(f, progress * 265 / 10000, 10, WHITE, 10, WHITE); break;
    default: break;
    }
    return true;
}
