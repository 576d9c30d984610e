// Pixel writes, the draw modes, the unclipped rectangle copy and alpha-over composite, the solid
// and masked fill, the whole-image crossfades and the alpha-image mix. Plain pixel operations:
// they touch only the images they are given.
#include <cstring>

#include "graphics/blit_rows.h"
#include "graphics/graphics.h"

DrawState g_draw;

namespace {

// The rectangle (x, y, w, h) lies inside the image (and is not empty).
bool inside(const Image* image, int32_t x, int32_t y, int32_t w, int32_t h) {
    return image && w > 0 && h > 0 && x >= 0 && y >= 0 && int64_t(x) + w <= image->width &&
           int64_t(y) + h <= image->height;
}

uint8_t* pixel_at(const Image* image, int32_t x, int32_t y) {
    return image->pixels + size_t(y) * size_t(image->pitch) + size_t(3) * size_t(x);
}

// The source alpha of (x, y), read without creating a plane; null when the image has none.
const uint8_t* source_alpha_at(const Image* image, int32_t x, int32_t y) {
    if (!image->alpha) return nullptr;
    return image->alpha + size_t(y) * size_t(image_alpha_pitch(image->width)) + size_t(x);
}

inline uint8_t mode_result(int32_t mode, uint32_t s, uint32_t d) {
    switch (mode) {
        case DM_AND: return uint8_t(s & d);
        case DM_OR: return uint8_t(s | d);
        case DM_XOR: return uint8_t(s ^ d);
        case DM_ADD: return uint8_t(s + d > 255 ? 255 : s + d);
        case DM_SUBTRACT: return uint8_t(d > s ? d - s : 0);
        case DM_MULTIPLY: return uint8_t((s * d) >> 8);
        case DM_OVERLAY: return uint8_t(d < 128 ? (d * s) / 127 : 255 - ((255 - d) * (255 - s)) / 127);
        default: return uint8_t(s);
    }
}

// raster_pixel with the mode fixed, so that the row loops below do not switch per byte.
template <int32_t MODE>
inline void raster_fixed(uint8_t* d, const uint8_t* s, uint32_t a) {
    if (a == 0) return;
    uint8_t r0 = mode_result(MODE, s[0], d[0]);
    uint8_t r1 = mode_result(MODE, s[1], d[1]);
    uint8_t r2 = mode_result(MODE, s[2], d[2]);
    if (a == 255) {
        d[0] = r0, d[1] = r1, d[2] = r2;
        return;
    }
    const uint8_t* ta = g_blend.v[a];
    const uint8_t* tb = g_blend.v[255 - a];
    d[0] = uint8_t(tb[d[0]] + ta[r0]);
    d[1] = uint8_t(tb[d[1]] + ta[r1]);
    d[2] = uint8_t(tb[d[2]] + ta[r2]);
}

// One row of raster_pixel: n pixels of d with source pixels s (advancing by s_step bytes: 3 for
// an image row, 0 for one colour) and weights from `weight` (null: every weight is `opacity`;
// else weight[i], scaled by the opacity unless it is 255).
template <int32_t MODE>
void raster_row_fixed(uint8_t* d, const uint8_t* s, size_t s_step, const uint8_t* weight, size_t n,
                      uint32_t opacity) {
    const uint8_t* top = g_blend.v[opacity];
    for (size_t i = 0; i < n; ++i, d += 3, s += s_step) {
        uint32_t a = !weight ? opacity : opacity == 255 ? weight[i] : top[weight[i]];
        raster_fixed<MODE>(d, s, a);
    }
}

}  // namespace

// Shared with the rectangle blits (blit_rect.cpp).
void raster_row(uint8_t* d, const uint8_t* s, size_t s_step, const uint8_t* weight, size_t n,
                uint32_t opacity, int32_t mode) {
    opacity &= 255;
    switch (mode) {
        case DM_AND: return raster_row_fixed<DM_AND>(d, s, s_step, weight, n, opacity);
        case DM_OR: return raster_row_fixed<DM_OR>(d, s, s_step, weight, n, opacity);
        case DM_XOR: return raster_row_fixed<DM_XOR>(d, s, s_step, weight, n, opacity);
        case DM_ADD: return raster_row_fixed<DM_ADD>(d, s, s_step, weight, n, opacity);
        case DM_SUBTRACT: return raster_row_fixed<DM_SUBTRACT>(d, s, s_step, weight, n, opacity);
        case DM_MULTIPLY: return raster_row_fixed<DM_MULTIPLY>(d, s, s_step, weight, n, opacity);
        case DM_OVERLAY: return raster_row_fixed<DM_OVERLAY>(d, s, s_step, weight, n, opacity);
        default: return raster_row_fixed<DM_NORMAL>(d, s, s_step, weight, n, opacity);
    }
}

void blend_pixel(uint8_t* d, const uint8_t* s, int32_t weight) {
    uint32_t a = uint32_t(weight) & 255;
    if (a == 0) return;
    if (a == 255) {
        d[0] = s[0], d[1] = s[1], d[2] = s[2];
        return;
    }
    const uint8_t* ta = g_blend.v[a];
    const uint8_t* tb = g_blend.v[255 - a];
    d[0] = uint8_t(ta[s[0]] + tb[d[0]]);
    d[1] = uint8_t(ta[s[1]] + tb[d[1]]);
    d[2] = uint8_t(ta[s[2]] + tb[d[2]]);
}

void raster_pixel(uint8_t* d, const uint8_t* colour, int32_t mode, int32_t weight) {
    raster_row(d, colour, 0, nullptr, 1, uint32_t(weight), mode);
}

void copy_rect(Image* dst, int32_t dx, int32_t dy, const Image* src, int32_t sx, int32_t sy,
               int32_t w, int32_t h, bool copy_alpha) {
    if (!inside(dst, dx, dy, w, h) || !inside(src, sx, sy, w, h)) return;
    for (int32_t j = 0; j < h; ++j)
        row_copy(pixel_at(dst, dx, dy + j), pixel_at(src, sx, sy + j), size_t(3) * size_t(w));
    if (!copy_alpha || !src->alpha) return;
    uint8_t* da = image_alpha_at(dst, dx, dy);
    if (!da) return;
    const uint8_t* sa = source_alpha_at(src, sx, sy);
    size_t dpitch = size_t(image_alpha_pitch(dst->width)), spitch = size_t(image_alpha_pitch(src->width));
    for (int32_t j = 0; j < h; ++j) std::memmove(da + j * dpitch, sa + j * spitch, size_t(w));
}

void composite_over(Image* dst, int32_t dx, int32_t dy, const Image* src, int32_t sx, int32_t sy,
                    int32_t w, int32_t h) {
    if (!inside(dst, dx, dy, w, h) || !inside(src, sx, sy, w, h) || !src->alpha) return;
    uint8_t* da_row = image_alpha_at(dst, dx, dy);
    if (!da_row) return;
    const uint8_t* sa_row = source_alpha_at(src, sx, sy);
    size_t dpitch = size_t(image_alpha_pitch(dst->width)), spitch = size_t(image_alpha_pitch(src->width));
    for (int32_t j = 0; j < h; ++j, da_row += dpitch, sa_row += spitch) {
        uint8_t* d = pixel_at(dst, dx, dy + j);
        const uint8_t* s = pixel_at(src, sx, sy + j);
        for (int32_t i = 0; i < w; ++i, d += 3, s += 3) {
            int32_t sa = sa_row[i], da = da_row[i];
            if (sa == 0) continue;
            int32_t t = ((255 - da) * sa) / 255;
            int32_t a = sa + ((255 - sa) * t) / (da + sa);
            for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + ((s[c] - d[c]) * a) / 255);
            da_row[i] = uint8_t(da + t);
        }
    }
}

Rect fill_rect(Image* image, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t red, uint8_t green,
               uint8_t blue, const uint8_t* mask, int32_t mask_pitch, int32_t opacity, int32_t mode) {
    if (!image) return Rect{0, 0, 0, 0};
    // Clipping in 64 bits: script coordinates may be anywhere in the 32-bit range.
    int64_t cx = x, cy = y, cw = w, ch = h, mask_col = 0, mask_row = 0;
    if (cx < 0) cw += cx, mask_col = -cx, cx = 0;
    if (cy < 0) ch += cy, mask_row = -cy, cy = 0;
    if (cx + cw > image->width) cw = image->width - cx;
    if (cy + ch > image->height) ch = image->height - cy;
    if (cw <= 0 || ch <= 0) return Rect{0, 0, 0, 0};
    image_add_dirty(image, int32_t(cx), int32_t(cy), int32_t(cw), int32_t(ch));
    Rect drawn{int32_t(cx), int32_t(cy), int32_t(cx + cw), int32_t(cy + ch)};

    const uint8_t colour[3] = {blue, green, red};
    const uint32_t op = uint32_t(opacity) & 255;
    const size_t n = size_t(cw);
    const uint8_t* mask_base = mask ? mask + mask_row * mask_pitch + mask_col : nullptr;
    auto mask_at = [&](int64_t j) { return mask_base + j * mask_pitch; };
    auto row_at = [&](int64_t j) { return pixel_at(image, int32_t(cx), int32_t(cy + j)); };

    if (mode < 0) {
        uint8_t* alpha = image_alpha_at(image, int32_t(cx), int32_t(cy));
        if (!alpha) return drawn;
        const size_t apitch = size_t(image_alpha_pitch(image->width));
        for (int64_t j = 0; j < ch; ++j, alpha += apitch) {
            uint8_t* d = row_at(j);
            if (!mask) {
                for (size_t i = 0; i < n; ++i, d += 3) d[0] = colour[0], d[1] = colour[1], d[2] = colour[2];
                std::memset(alpha, int(op), n);
                continue;
            }
            const uint8_t* m = mask_at(j);
            for (size_t i = 0; i < n; ++i, d += 3) {
                int32_t mv = m[i];
                if (mv == 0) continue;
                int32_t da = alpha[i];
                int32_t e = ((255 - da) * (mv + 1) + da * 256) >> 8;
                int32_t f = (mv * 255) / e + 1;
                for (int c = 0; c < 3; ++c) d[c] = uint8_t(((d[c] * (256 - f)) >> 8) + ((colour[c] * f) >> 8));
                if (da < e) alpha[i] = uint8_t(e);
            }
        }
        return drawn;
    }

    if (mode > 0) {
        for (int64_t j = 0; j < ch; ++j) raster_row(row_at(j), colour, 0, mask ? mask_at(j) : nullptr, n, op, mode);
        return drawn;
    }

    // Mode 0. A pattern of 32 pixels of the colour is the source of the wide row loops.
    uint8_t pattern[96];
    for (int i = 0; i < 32; ++i) std::memcpy(pattern + 3 * i, colour, 3);
    if (mask) {
        for (int64_t j = 0; j < ch; ++j) row_blend_alpha(row_at(j), pattern, true, mask_at(j), n, op);
        return drawn;
    }
    if (op == 255) {
        uint8_t* first = row_at(0);
        for (size_t i = 0; i < n; ++i) std::memcpy(first + 3 * i, colour, 3);
        for (int64_t j = 1; j < ch; ++j) row_copy(row_at(j), first, 3 * n);
        return drawn;
    }
    // A row of the colour, built 64 pixels at a time, blended in over each destination row.
    uint8_t run[3 * 64];
    for (int i = 0; i < 2; ++i) std::memcpy(run + 96 * i, pattern, 96);
    for (int64_t j = 0; j < ch; ++j) {
        uint8_t* d = row_at(j);
        for (size_t done = 0; done < n; done += 64) {
            size_t k = n - done < 64 ? n - done : 64;
            rows_blend_const(d + 3 * done, run, d + 3 * done, 3 * k, op);
        }
    }
    return drawn;
}

void crossfade_images(Image* out, const Image* first, const Image* second, int32_t weight) {
    if (!out || !first || !second) return;
    if (first->width != out->width || first->height != out->height || second->width != out->width ||
        second->height != out->height)
        return;
    bytes_crossfade(out->pixels, first->pixels, second->pixels, size_t(out->pitch) * size_t(out->height), weight);
}

void crossfade_images_table(Image* out, const Image* first, const Image* second, int32_t weight) {
    if (!out || !first || !second) return;
    if (first->width != out->width || first->height != out->height || second->width != out->width ||
        second->height != out->height)
        return;
    uint32_t a = weight < 0 ? 0 : weight > 255 ? 255 : uint32_t(weight);
    for (int32_t j = 0; j < out->height; ++j)
        rows_blend_const(pixel_at(out, 0, j), pixel_at(first, 0, j), pixel_at(second, 0, j),
                         size_t(3) * size_t(out->width), a);
}

void crossfade_whole(Image* out, const Image* first, const Image* second, int32_t weight) {
    if (g_draw.mmx) crossfade_images(out, first, second, weight);
    else crossfade_images_table(out, first, second, weight);
}

void mix_alpha_images(Image* dst, const Image* first, const Image* second, int32_t t) {
    if (!dst || !first || !second || !dst->alpha || !first->alpha || !second->alpha) return;
    if (first->width != dst->width || first->height != dst->height || second->width != dst->width ||
        second->height != dst->height || t <= 0)
        return;
    const int32_t w = dst->width, apitch = image_alpha_pitch(w);
    if (t >= 255) {
        copy_rect(dst, 0, 0, second, 0, 0, w, dst->height, true);
        return;
    }
    for (int32_t y = 0; y < dst->height; ++y) {
        uint8_t* d = pixel_at(dst, 0, y);
        const uint8_t* p = pixel_at(first, 0, y);
        const uint8_t* q = pixel_at(second, 0, y);
        uint8_t* ad = dst->alpha + size_t(y) * apitch;
        const uint8_t* ap_row = first->alpha + size_t(y) * apitch;
        const uint8_t* aq_row = second->alpha + size_t(y) * apitch;
        for (int32_t x = 0; x < w; ++x, d += 3, p += 3, q += 3) {
            int32_t ap = ap_row[x], aq = aq_row[x];
            int32_t a = ((256 - t) * ap + t * aq) >> 8;
            ad[x] = uint8_t(a);
            if (a == 0) continue;
            if (aq == 0) {
                d[0] = p[0], d[1] = p[1], d[2] = p[2];
            } else if (ap == 0) {
                d[0] = q[0], d[1] = q[1], d[2] = q[2];
            } else {
                int32_t hq = (aq * 1000) / (ap + aq);
                int32_t l = hq == 500 ? t
                            : hq > 500 ? t + ((hq - 500) * (255 - t)) / 500
                                       : t - ((500 - hq) * t) / 500;
                for (int c = 0; c < 3; ++c) d[c] = uint8_t((l * q[c] + (256 - l) * p[c]) >> 8);
            }
        }
    }
}
