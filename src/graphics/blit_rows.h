// Row loops of the blits, fills and crossfades: each exists as a scalar table loop, which defines
// the result, and (on x86-64) as SSE2 and AVX2 loops giving the same bytes. The public drawing
// operations call the dispatching form, which honours g_draw.simd and g_draw.avx2 (AVX2 only
// where the processor has it). Internal to src/graphics/.
#pragma once
#include <cstddef>
#include <cstdint>

// out[i] = T[a][p[i]] + T[255 - a][q[i]] for n bytes; out may be p or q. a is 0..255.
void rows_blend_const(uint8_t* out, const uint8_t* p, const uint8_t* q, size_t n, uint32_t a);
void rows_blend_const_scalar(uint8_t* out, const uint8_t* p, const uint8_t* q, size_t n, uint32_t a);

// Per pixel i of a row of n pixels: w = alpha[i] when opacity is 255, else T[opacity][alpha[i]];
// every byte of d's pixel becomes T[w][s] + T[255 - w][d]. With constant_source, s is one 96-byte
// pattern (32 pixels of one colour) used for every group of pixels; otherwise s is the source
// row. opacity is 0..255.
void row_blend_alpha(uint8_t* d, const uint8_t* s, bool constant_source, const uint8_t* alpha,
                     size_t n, uint32_t opacity);
void row_blend_alpha_scalar(uint8_t* d, const uint8_t* s, bool constant_source, const uint8_t* alpha,
                            size_t n, uint32_t opacity);

// Copies n bytes of a pixel row (memmove when the two rows overlap).
void row_copy(uint8_t* d, const uint8_t* s, size_t n);
// The same with streaming stores that bypass the cache, for copies of many rows that together
// reach rows_stream_bytes(), three quarters of the largest cache (as memcpy does for large
// copies: such a destination does not stay in the cache anyway, and a streaming store does not
// read each line first). rows_stream_end must follow the last such row before the pixels are
// read again.
size_t rows_stream_bytes();
void row_copy_stream(uint8_t* d, const uint8_t* s, size_t n);
void rows_stream_end();

// out[i] = ((a + 1) * p[i] + (255 - a) * q[i]) >> 8 in 16-bit unsigned lanes (products and sum
// wrap modulo 65536, as the eight-bytes-at-a-time form does), for n bytes; out may be p or q.
void bytes_crossfade(uint8_t* out, const uint8_t* p, const uint8_t* q, size_t n, int32_t a);
void bytes_crossfade_scalar(uint8_t* out, const uint8_t* p, const uint8_t* q, size_t n, int32_t a);

// One row of the soft rule wipe over n pixels: per pixel, with r the pixel's first byte in rule,
// k = clamp(8 (t - r) - 1, 0, 255) and every byte of o becomes T[255 - k][o] + T[k][next]. o may
// be next or rule. t is 0..287.
void row_soft_rule(uint8_t* o, const uint8_t* next, const uint8_t* rule, size_t n, int t);
void row_soft_rule_scalar(uint8_t* o, const uint8_t* next, const uint8_t* rule, size_t n, int t);

// A rule wipe with up to two bands of fixed colours (blue, green, red) ahead of its front. With r
// the pixel's first byte in the rule row: r < t shows next, t <= r < t + band1 colour1,
// t + band1 <= r < t + band2 colour2, any other pixel is left. 0 <= band1 <= band2.
struct RuleBands {
    int t, band1, band2;
    uint8_t colour1[3], colour2[3];
};
// One row of the wipe over n pixels of o; o may be next or rule.
void row_rule_bands(uint8_t* o, const uint8_t* next, const uint8_t* rule, size_t n, const RuleBands& b);
void row_rule_bands_scalar(uint8_t* o, const uint8_t* next, const uint8_t* rule, size_t n, const RuleBands& b);

// Tones toward grey and sepia over n pixels: with l = (1224 R + 2402 G + 468 B) >> 12 of the
// pixel in next, every byte of o becomes T[255 - w][next] + T[w][target], the target l itself
// (grey) or the sepia colour of l + 1 (per channel). o may be next. w is 0..255.
void row_grey(uint8_t* o, const uint8_t* next, size_t n, int w);
void row_grey_scalar(uint8_t* o, const uint8_t* next, size_t n, int w);
void row_sepia(uint8_t* o, const uint8_t* next, size_t n, int w);
void row_sepia_scalar(uint8_t* o, const uint8_t* next, size_t n, int w);

// One row of raster_pixel over n pixels of d: source pixels from s, advancing s_step bytes per
// pixel (3 for an image row, 0 for one colour); the weight of pixel i is the opacity when weight
// is null, else weight[i] scaled by the opacity (T[opacity][weight[i]], or weight[i] itself at
// opacity 255). A negative or unknown mode acts as mode 0 (the source value).
void raster_row(uint8_t* d, const uint8_t* s, size_t s_step, const uint8_t* weight, size_t n,
                uint32_t opacity, int32_t mode);
