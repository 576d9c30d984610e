// Rectangle blits between images: the same-size blit, the nearest-neighbour scaled blit with its
// 16.16 fixed-point clipping, and the plain scaled copy, scaled blend and doubling they end in.
#include <cstring>
#include <vector>

#include "graphics/blit_rows.h"
#include "graphics/graphics.h"

namespace {

constexpr Rect NOTHING{0, 0, 0, 0};

bool inside(const Image* image, int64_t x, int64_t y, int64_t w, int64_t h) {
    return w > 0 && h > 0 && x >= 0 && y >= 0 && x + w <= image->width && y + h <= image->height;
}

uint8_t* pixel_at(const Image* image, int64_t x, int64_t y) {
    return image->pixels + size_t(y) * size_t(image->pitch) + size_t(3 * x);
}

const uint8_t* source_alpha_at(const Image* image, int64_t x, int64_t y) {
    if (!image->alpha) return nullptr;
    return image->alpha + size_t(y) * size_t(image_alpha_pitch(image->width)) + size_t(x);
}

// The rectangle is drawn: it joins the destination's dirty rectangle.
Rect mark_drawn(Image* dst, int64_t x, int64_t y, int64_t w, int64_t h) {
    if (w <= 0 || h <= 0) return NOTHING;
    image_add_dirty(dst, int32_t(x), int32_t(y), int32_t(w), int32_t(h));
    return Rect{int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)};
}

// Samples the source rectangle's row at column steps of `step` (16.16) into n pixels of `pixels`
// and, when the source has alpha, n bytes of `alpha`. Indices start at column 0 and advance by
// the integer part of an accumulator that keeps only its low 16 bits.
void sample_row(const uint8_t* s, const uint8_t* sa, int64_t step, size_t n, uint8_t* pixels, uint8_t* alpha) {
    uint32_t acc = 0;
    size_t col = 0;
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(pixels + 3 * i, s + 3 * col, 3);
        if (sa) alpha[i] = sa[col];
        acc += uint32_t(step);
        col += acc >> 16;
        acc &= 0xFFFF;
    }
}

}  // namespace

Rect blit(Image* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Image* src, int32_t sx,
          int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode) {
    if ((opacity & 255) == 0 && mode >= 0) return NOTHING;
    if (sw == dw && sh == dh) return blit_unscaled(dst, dx, dy, src, sx, sy, sw, sh, opacity, mode);
    return blit_scaled(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, opacity, mode);
}

Rect blit_unscaled(Image* dst, int32_t dx_in, int32_t dy_in, const Image* src, int32_t sx_in,
                   int32_t sy_in, int32_t w_in, int32_t h_in, int32_t opacity, int32_t mode) {
    if (!dst || !src) return NOTHING;
    // 64-bit clipping: script coordinates may be anywhere in the 32-bit range. The order of the
    // steps decides which side wins when a rectangle sticks out of both images.
    int64_t dx = dx_in, dy = dy_in, sx = sx_in, sy = sy_in, w = w_in, h = h_in;
    if (sx < 0) w += sx, dx -= sx, sx = 0;
    if (sy < 0) h += sy, dy -= sy, sy = 0;
    if (sx + w > src->width) w = src->width - sx;
    if (sy + h > src->height) h = src->height - sy;
    if (dx < 0) w += dx, sx -= dx, dx = 0;
    if (dy < 0) h += dy, sy -= dy, dy = 0;
    if (dx + w > dst->width) w = dst->width - dx;
    if (dy + h > dst->height) h = dst->height - dy;
    if (w <= 0 || h <= 0) return NOTHING;
    Rect drawn = mark_drawn(dst, dx, dy, w, h);

    const uint32_t op = uint32_t(opacity) & 255;
    const size_t n = size_t(w), row_bytes = 3 * n;
    const size_t apitch = size_t(image_alpha_pitch(src->width));

    if (mode == 0 && !src->alpha && dst->width == src->width && dst->height == src->height &&
        dx == 0 && dy == 0 && sx == 0 && sy == 0 && w == src->width && h == src->height) {
        if (op == 255) {
            if (dst != src) std::memcpy(dst->pixels, src->pixels, size_t(src->pitch) * size_t(src->height));
            return drawn;
        }
        if (g_draw.mmx) {
            crossfade_images(dst, src, dst, int32_t(op));
            return drawn;
        }
    }
    if (mode < 0) {
        if (op == 255) copy_rect(dst, int32_t(dx), int32_t(dy), src, int32_t(sx), int32_t(sy), int32_t(w), int32_t(h), true);
        else composite_over(dst, int32_t(dx), int32_t(dy), src, int32_t(sx), int32_t(sy), int32_t(w), int32_t(h));
        return drawn;
    }
    const uint8_t* sa = source_alpha_at(src, sx, sy);
    if (mode == 0 && !sa && op == 255 && row_bytes * size_t(h) >= rows_stream_bytes()) {
        for (int64_t j = 0; j < h; ++j) row_copy_stream(pixel_at(dst, dx, dy + j), pixel_at(src, sx, sy + j), row_bytes);
        rows_stream_end();
        return drawn;
    }
    for (int64_t j = 0; j < h; ++j) {
        uint8_t* d = pixel_at(dst, dx, dy + j);
        const uint8_t* s = pixel_at(src, sx, sy + j);
        const uint8_t* a = sa ? sa + size_t(j) * apitch : nullptr;
        if (mode > 0) raster_row(d, s, 3, a, n, op, mode);
        else if (a) row_blend_alpha(d, s, false, a, n, op);
        else if (op != 255) rows_blend_const(d, s, d, row_bytes, op);
        else row_copy(d, s, row_bytes);
    }
    return drawn;
}

Rect blit_scaled(Image* dst, int32_t dx_in, int32_t dy_in, int32_t dw_in, int32_t dh_in, const Image* src,
                 int32_t sx_in, int32_t sy_in, int32_t sw_in, int32_t sh_in, int32_t opacity, int32_t mode) {
    if (!dst || !src) return NOTHING;
    if (dw_in <= 0 || dh_in <= 0 || sw_in <= 0 || sh_in <= 0) return NOTHING;
    // 128-bit arithmetic: a scale can reach 2^47 and the products of the clipping steps exceed 64
    // bits for extreme script values; the signed division truncates towards zero and the shift is
    // arithmetic, as the fixed-point clipping wants.
    using wide = __int128;
    wide dx = dx_in, dy = dy_in, dw = dw_in, dh = dh_in, sx = sx_in, sy = sy_in, sw = sw_in, sh = sh_in;
    const wide xs = (dw * 65536) / sw, ys = (dh * 65536) / sh;
    // A reduction beyond 1/65536 has no fixed-point scale; it cannot be clipped or drawn.
    if (xs == 0 || ys == 0) return NOTHING;
    bool unclipped = true;
    if (dx < 0) {
        wide k = -((dx * 65536) / xs);
        dw += dx, dx = 0, sw -= k, sx += k, unclipped = false;
    }
    if (dy < 0) {
        wide k = -((dy * 65536) / ys);
        dh += dy, dy = 0, sh -= k, sy += k, unclipped = false;
    }
    if (wide e = dx + dw - dst->width; e > 0) dw -= e, sw -= (e * 65536) / xs, unclipped = false;
    if (wide e = dy + dh - dst->height; e > 0) dh -= e, sh -= (e * 65536) / ys, unclipped = false;
    if (sx < 0) {
        sw += sx;
        wide k = -((xs * sx) >> 16);
        dw -= k, dx += k, sx = 0, unclipped = false;
    }
    if (sy < 0) {
        sh += sy;
        wide k = -((ys * sy) >> 16);
        dh -= k, dy += k, sy = 0, unclipped = false;
    }
    if (wide e = sx + sw - src->width; e > 0) sw -= e, dw -= (e * xs) >> 16, unclipped = false;
    if (wide e = sy + sh - src->height; e > 0) sh -= e, dh -= (e * ys) >> 16, unclipped = false;
    // The clipped destination lies inside the destination whenever it is not empty.
    if (dw <= 0 || dh <= 0 || !inside(dst, int64_t(dx), int64_t(dy), int64_t(dw), int64_t(dh))) return NOTHING;
    Rect drawn = mark_drawn(dst, int64_t(dx), int64_t(dy), int64_t(dw), int64_t(dh));
    if (sw <= 0 || sh <= 0 || !inside(src, int64_t(sx), int64_t(sy), int64_t(sw), int64_t(sh))) return drawn;

    const int32_t X = int32_t(dx), Y = int32_t(dy), W = int32_t(dw), H = int32_t(dh);
    const int32_t SX = int32_t(sx), SY = int32_t(sy), SW = int32_t(sw), SH = int32_t(sh);
    const uint32_t op = uint32_t(opacity) & 255;
    if (unclipped && mode == 0 && !src->alpha && op == 255) {
        if (xs == 131072 && ys == 131072 && SX == 0 && SY == 0 && SW == src->width && SH == src->height &&
            dst->width == 2 * src->width && dst->height == 2 * src->height)
            double_image(dst, src);
        else
            scaled_copy(dst, X, Y, W, H, src, SX, SY, SW, SH);
    } else {
        scaled_general(dst, X, Y, W, H, src, SX, SY, SW, SH, opacity, mode);
    }
    return drawn;
}

void scaled_copy(Image* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Image* src,
                 int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    if (!dst || !src || !inside(dst, dx, dy, dw, dh) || !inside(src, sx, sy, sw, sh)) return;
    const int64_t xstep = (int64_t(sw) * 65536) / dw, ystep = (int64_t(sh) * 65536) / dh;
    uint32_t acc = 0;
    int64_t row = sy;
    for (int32_t j = 0; j < dh; ++j) {
        sample_row(pixel_at(src, sx, row), nullptr, xstep, size_t(dw), pixel_at(dst, dx, dy + j), nullptr);
        acc += uint32_t(ystep);
        row += acc >> 16;
        acc &= 0xFFFF;
    }
}

void scaled_general(Image* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Image* src,
                    int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode) {
    if (!dst || !src || !inside(dst, dx, dy, dw, dh) || !inside(src, sx, sy, sw, sh)) return;
    // One less than the plain copy's steps, so the last sample stays inside the source.
    const int64_t xstep = (int64_t(sw) * 65536) / dw - 1, ystep = (int64_t(sh) * 65536) / dh - 1;
    if (xstep < 0 || ystep < 0) return;  // only for a destination wider than 65536 source pixels
    const uint32_t op = uint32_t(opacity) & 255;
    const size_t n = size_t(dw), apitch = size_t(image_alpha_pitch(src->width));
    // Each destination row is sampled into a scratch row, then blended by the row loops.
    std::vector<uint8_t> pixels(3 * n), alpha(src->alpha ? n : 0);
    uint32_t acc = 0;
    int64_t row = sy;
    for (int32_t j = 0; j < dh; ++j) {
        const uint8_t* sa = src->alpha ? source_alpha_at(src, sx, 0) + size_t(row) * apitch : nullptr;
        sample_row(pixel_at(src, sx, row), sa, xstep, n, pixels.data(), sa ? alpha.data() : nullptr);
        uint8_t* d = pixel_at(dst, dx, dy + j);
        const uint8_t* a = sa ? alpha.data() : nullptr;
        if (mode != 0) raster_row(d, pixels.data(), 3, a, n, op, mode);
        else if (a) row_blend_alpha(d, pixels.data(), false, a, n, op);
        else if (op != 255) rows_blend_const(d, pixels.data(), d, 3 * n, op);
        else row_copy(d, pixels.data(), 3 * n);
        acc += uint32_t(ystep);
        row += acc >> 16;
        acc &= 0xFFFF;
    }
}

void double_image(Image* dst, const Image* src) {
    if (!dst || !src || dst == src || dst->width != 2 * src->width || dst->height != 2 * src->height) return;
    for (int32_t y = 0; y < src->height; ++y) {
        const uint8_t* s = pixel_at(src, 0, y);
        uint8_t* d = pixel_at(dst, 0, 2 * y);
        for (int32_t x = 0; x < src->width; ++x, s += 3, d += 6) {
            d[0] = d[3] = s[0];
            d[1] = d[4] = s[1];
            d[2] = d[5] = s[2];
        }
        // The whole row, padding included, is repeated below.
        std::memcpy(pixel_at(dst, 0, 2 * y + 1), pixel_at(dst, 0, 2 * y), size_t(dst->pitch));
    }
}
