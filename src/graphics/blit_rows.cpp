// Row loops of the blits, fills, crossfades and rule wipes: the scalar table loops and their SSE2
// and AVX2 forms. The wide forms compute the table entry T[a][x] = floor((a x + 128) / 255) exactly as the high
// half of the unsigned 16-bit product (a x + 129) * 257, so they match the table for every pair.
#include "graphics/blit_rows.h"

#include "graphics/graphics.h"
#include "platform/platform.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define BLIT_SSE2 1
#else
#define BLIT_SSE2 0
#endif
// The 256-bit loops are compiled for AVX2 function by function and chosen at run time, so the
// engine still runs on every x86-64 processor.
#if BLIT_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define BLIT_AVX2 1
#define AVX2_FN __attribute__((target("avx2")))
#else
#define BLIT_AVX2 0
#endif

// ---- Scalar definitions ----------------------------------------------------------------------

void rows_blend_const_scalar(uint8_t* out, const uint8_t* p, const uint8_t* q, size_t n, uint32_t a) {
    const uint8_t* ta = g_blend.v[a & 255];
    const uint8_t* tb = g_blend.v[255 - (a & 255)];
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(ta[p[i]] + tb[q[i]]);
}

void row_blend_alpha_scalar(uint8_t* d, const uint8_t* s, bool constant_source, const uint8_t* alpha,
                            size_t n, uint32_t opacity) {
    const uint8_t* top = g_blend.v[opacity & 255];
    for (size_t i = 0; i < n; ++i, d += 3) {
        uint32_t w = (opacity & 255) == 255 ? alpha[i] : top[alpha[i]];
        const uint8_t* sp = constant_source ? s : s + 3 * i;
        const uint8_t* tw = g_blend.v[w];
        const uint8_t* tv = g_blend.v[255 - w];
        d[0] = uint8_t(tw[sp[0]] + tv[d[0]]);
        d[1] = uint8_t(tw[sp[1]] + tv[d[1]]);
        d[2] = uint8_t(tw[sp[2]] + tv[d[2]]);
    }
}

void bytes_crossfade_scalar(uint8_t* out, const uint8_t* p, const uint8_t* q, size_t n, int32_t a) {
    uint16_t wp = uint16_t(a + 1), wq = uint16_t(255 - a);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(uint16_t(wp * p[i] + wq * q[i]) >> 8);
}

// The rule wipes and the sepia tone look their per-pixel values up in a table of 256 built per
// row; a short row (the tail that a wide loop leaves) computes them pixel by pixel instead.
constexpr size_t TABLE_PIXELS = 256;

namespace {

inline uint8_t soft_rule_weight(int t, int r) {
    const int d = t - r;
    return uint8_t(d <= 0 ? 0 : d >= 32 ? 255 : 8 * d - 1);
}

// Per rule value: OUT = (NEW & take) | colour | (OUT & keep), colour 0 outside the bands.
struct BandChoice {
    uint8_t take, keep;
    uint8_t colour[3];
};
inline BandChoice band_choice(const RuleBands& b, int r) {
    const int what = r < b.t ? 1 : r < b.t + b.band1 ? 2 : r < b.t + b.band2 ? 3 : 0;
    const uint8_t* c = what == 2 ? b.colour1 : b.colour2;
    const uint8_t band = what >= 2 ? 0xFF : 0;
    return BandChoice{uint8_t(what == 1 ? 0xFF : 0), uint8_t(what == 0 ? 0xFF : 0),
                      {uint8_t(c[0] & band), uint8_t(c[1] & band), uint8_t(c[2] & band)}};
}

inline int luma(const uint8_t* px) { return (1224 * px[2] + 2402 * px[1] + 468 * px[0]) >> 12; }

// The sepia colour (blue, green, red) toward which a pixel of luma l - 1 moves, through T[w].
struct SepiaTarget {
    uint8_t v[3];
};
inline SepiaTarget sepia_target(int l, const uint8_t* toward) {
    int c = l + (256 - l) / 12;
    if (c > 255) c = 255;
    const int r = c + c / 12, g = c - (256 - c) / 4, b = c - (300 - c) / 2;
    return SepiaTarget{{toward[b < 0 ? 0 : b], toward[g < 0 ? 0 : g], toward[r > 255 ? 255 : r]}};
}

}  // namespace

void row_soft_rule_scalar(uint8_t* o, const uint8_t* next, const uint8_t* rule, size_t n, int t) {
    uint8_t weight[256];
    const bool table = n >= TABLE_PIXELS;
    if (table)
        for (int r = 0; r < 256; ++r) weight[r] = soft_rule_weight(t, r);
    for (size_t x = 0; x < n; ++x, o += 3, next += 3, rule += 3) {
        const int k = table ? weight[rule[0]] : soft_rule_weight(t, rule[0]);
        const uint8_t* keep = g_blend.v[255 - k];
        const uint8_t* toward = g_blend.v[k];
        o[0] = uint8_t(keep[o[0]] + toward[next[0]]);
        o[1] = uint8_t(keep[o[1]] + toward[next[1]]);
        o[2] = uint8_t(keep[o[2]] + toward[next[2]]);
    }
}

void row_rule_bands_scalar(uint8_t* o, const uint8_t* next, const uint8_t* rule, size_t n, const RuleBands& b) {
    BandChoice choice[256];
    const bool table = n >= TABLE_PIXELS;
    if (table)
        for (int r = 0; r < 256; ++r) choice[r] = band_choice(b, r);
    for (size_t x = 0; x < n; ++x, o += 3, next += 3, rule += 3) {
        const BandChoice c = table ? choice[rule[0]] : band_choice(b, rule[0]);
        o[0] = uint8_t((next[0] & c.take) | c.colour[0] | (o[0] & c.keep));
        o[1] = uint8_t((next[1] & c.take) | c.colour[1] | (o[1] & c.keep));
        o[2] = uint8_t((next[2] & c.take) | c.colour[2] | (o[2] & c.keep));
    }
}

void row_grey_scalar(uint8_t* o, const uint8_t* next, size_t n, int w) {
    const uint8_t* keep = g_blend.v[255 - w];
    const uint8_t* toward = g_blend.v[w];
    for (size_t x = 0; x < n; ++x, o += 3, next += 3) {
        const uint8_t l = toward[luma(next)];
        const uint8_t b = next[0], g = next[1], r = next[2];
        o[0] = uint8_t(keep[b] + l);
        o[1] = uint8_t(keep[g] + l);
        o[2] = uint8_t(keep[r] + l);
    }
}

void row_sepia_scalar(uint8_t* o, const uint8_t* next, size_t n, int w) {
    const uint8_t* keep = g_blend.v[255 - w];
    const uint8_t* toward = g_blend.v[w];
    // The target depends only on the luma L (1..255).
    SepiaTarget target[256];
    const bool table = n >= TABLE_PIXELS;
    if (table)
        for (int l = 1; l < 256; ++l) target[l] = sepia_target(l, toward);
    for (size_t x = 0; x < n; ++x, o += 3, next += 3) {
        const int l = luma(next) + 1;
        const SepiaTarget t = table ? target[l] : sepia_target(l, toward);
        const uint8_t b = next[0], g = next[1], r = next[2];
        o[0] = uint8_t(keep[b] + t.v[0]);
        o[1] = uint8_t(keep[g] + t.v[1]);
        o[2] = uint8_t(keep[r] + t.v[2]);
    }
}

// ---- SSE2 forms ----------------------------------------------------------------------------

#if BLIT_SSE2
namespace {

// T[w][x] + T[255 - w][y] per 16-bit lane (w, x, y at most 255).
inline __m128i blend16(__m128i x, __m128i y, __m128i w, __m128i inv) {
    const __m128i c129 = _mm_set1_epi16(129), c257 = _mm_set1_epi16(257);
    __m128i tx = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, w), c129), c257);
    __m128i ty = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(y, inv), c129), c257);
    return _mm_add_epi16(tx, ty);
}

// 16 bytes of p and q blended by one weight.
inline __m128i blend_bytes(__m128i p, __m128i q, __m128i w, __m128i inv) {
    const __m128i z = _mm_setzero_si128();
    __m128i lo = blend16(_mm_unpacklo_epi8(p, z), _mm_unpacklo_epi8(q, z), w, inv);
    __m128i hi = blend16(_mm_unpackhi_epi8(p, z), _mm_unpackhi_epi8(q, z), w, inv);
    return _mm_packus_epi16(lo, hi);
}

void rows_blend_const_sse2(uint8_t* out, const uint8_t* p, const uint8_t* q, size_t n, uint32_t a) {
    a &= 255;
    const __m128i w = _mm_set1_epi16(int16_t(a)), inv = _mm_set1_epi16(int16_t(255 - a));
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
        __m128i q0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
        __m128i q1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), blend_bytes(p0, q0, w, inv));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), blend_bytes(p1, q1, w, inv));
    }
    for (; i + 16 <= n; i += 16) {
        __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i q0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), blend_bytes(p0, q0, w, inv));
    }
    if (i < n) rows_blend_const_scalar(out + i, p + i, q + i, n - i, a);
}

// The weights of 8 pixels (16-bit lanes a0..a7) spread over the 24 bytes of those pixels, as
// three vectors of 8 lanes: bytes 0-7 take a0 a0 a0 a1 a1 a1 a2 a2, bytes 8-15 a2 a3 a3 a3 a4 a4
// a4 a5, bytes 16-23 a5 a5 a6 a6 a6 a7 a7 a7.
inline void spread3(__m128i a, __m128i out[3]) {
    __m128i x0 = _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 0, 0));  // a0 a1 a0 a1 | a0 a1 a2 a3
    x0 = _mm_shufflelo_epi16(x0, _MM_SHUFFLE(1, 0, 0, 0));
    out[0] = _mm_shufflehi_epi16(x0, _MM_SHUFFLE(2, 2, 1, 1));
    __m128i x1 = _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 2, 1, 1));  // a2 a3 a2 a3 | a4 a5 a4 a5
    x1 = _mm_shufflelo_epi16(x1, _MM_SHUFFLE(1, 1, 1, 0));
    out[1] = _mm_shufflehi_epi16(x1, _MM_SHUFFLE(1, 0, 0, 0));
    __m128i x2 = _mm_shuffle_epi32(a, _MM_SHUFFLE(3, 3, 3, 2));  // a4 a5 a6 a7 | a6 a7 a6 a7
    x2 = _mm_shufflelo_epi16(x2, _MM_SHUFFLE(2, 2, 1, 1));
    out[2] = _mm_shufflehi_epi16(x2, _MM_SHUFFLE(1, 1, 1, 0));
}

void row_blend_alpha_sse2(uint8_t* d, const uint8_t* s, bool constant_source, const uint8_t* alpha,
                          size_t n, uint32_t opacity) {
    opacity &= 255;
    const __m128i z = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi8(-1);
    const __m128i c255 = _mm_set1_epi16(255), c129 = _mm_set1_epi16(129), c257 = _mm_set1_epi16(257);
    const __m128i op = _mm_set1_epi16(int16_t(opacity));
    const size_t s_step = constant_source ? 0 : 48;
    size_t i = 0;
    for (; i + 16 <= n; i += 16, d += 48, s += s_step) {
        __m128i a8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + i));
        __m128i alo = _mm_unpacklo_epi8(a8, z), ahi = _mm_unpackhi_epi8(a8, z);
        if (opacity != 255) {
            alo = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(alo, op), c129), c257);
            ahi = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(ahi, op), c129), c257);
            a8 = _mm_packus_epi16(alo, ahi);
        }
        // Whole groups of transparent or opaque pixels are common in sprites and glyphs.
        int zero_mask = _mm_movemask_epi8(_mm_cmpeq_epi8(a8, z));
        if (zero_mask == 0xFFFF) continue;
        __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        __m128i s2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(a8, ones)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), s0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), s1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), s2);
            continue;
        }
        __m128i w[6];
        spread3(alo, w);
        spread3(ahi, w + 3);
        __m128i d0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        __m128i d1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 16));
        __m128i d2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 32));
        __m128i r0 = blend16(_mm_unpacklo_epi8(s0, z), _mm_unpacklo_epi8(d0, z), w[0], _mm_sub_epi16(c255, w[0]));
        __m128i r1 = blend16(_mm_unpackhi_epi8(s0, z), _mm_unpackhi_epi8(d0, z), w[1], _mm_sub_epi16(c255, w[1]));
        __m128i r2 = blend16(_mm_unpacklo_epi8(s1, z), _mm_unpacklo_epi8(d1, z), w[2], _mm_sub_epi16(c255, w[2]));
        __m128i r3 = blend16(_mm_unpackhi_epi8(s1, z), _mm_unpackhi_epi8(d1, z), w[3], _mm_sub_epi16(c255, w[3]));
        __m128i r4 = blend16(_mm_unpacklo_epi8(s2, z), _mm_unpacklo_epi8(d2, z), w[4], _mm_sub_epi16(c255, w[4]));
        __m128i r5 = blend16(_mm_unpackhi_epi8(s2, z), _mm_unpackhi_epi8(d2, z), w[5], _mm_sub_epi16(c255, w[5]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(r0, r1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_packus_epi16(r2, r3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_packus_epi16(r4, r5));
    }
    if (i < n) row_blend_alpha_scalar(d, s, constant_source, alpha + i, n - i, opacity);
}

// ((a + 1) p + (255 - a) q) mod 65536 >> 8 per byte. The two weights sum to 256 (mod 65536), so
// the sum is 256 q + (a + 1)(p - q), and its high byte is q plus the high byte of (a + 1)(p - q):
// one multiply per byte instead of two. The bytes stay where they are: the even bytes are the
// 16-bit lanes masked with 0x00FF, the odd bytes the lanes shifted right by 8, and the results go
// back by shift, mask and OR instead of unpacking to words and packing again.
inline __m128i crossfade16(__m128i p, __m128i q, __m128i wp) {
    const __m128i lo8 = _mm_set1_epi16(0x00FF), hi8 = _mm_set1_epi16(int16_t(0xFF00));
    __m128i de = _mm_sub_epi16(_mm_and_si128(p, lo8), _mm_and_si128(q, lo8));
    __m128i dodd = _mm_sub_epi16(_mm_srli_epi16(p, 8), _mm_srli_epi16(q, 8));
    __m128i even = _mm_srli_epi16(_mm_mullo_epi16(de, wp), 8);
    __m128i odd = _mm_and_si128(_mm_mullo_epi16(dodd, wp), hi8);
    return _mm_add_epi8(q, _mm_or_si128(even, odd));
}

void bytes_crossfade_sse2(uint8_t* out, const uint8_t* p, const uint8_t* q, size_t n, int32_t a) {
    const __m128i wp = _mm_set1_epi16(int16_t(uint16_t(a + 1)));
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i qv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), crossfade16(pv, qv, wp));
    }
    if (i < n) bytes_crossfade_scalar(out + i, p + i, q + i, n - i, a);
}

// Unaligned loads, aligned stores: stores that straddle cache lines cost more than loads do.
// The first and last 16 bytes are stored unaligned and may overlap the aligned run.
void row_copy_sse2(uint8_t* d, const uint8_t* s, size_t n) {
    if (n < 16) {
        std::memcpy(d, s, n);
        return;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    size_t i = (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15;
    for (; i + 128 <= n; i += 128) {
        __m128i v[8];
        for (int k = 0; k < 8; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16 * k));
        for (int k = 0; k < 8; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(d + i + 16 * k), v[k]);
    }
    for (; i + 16 <= n; i += 16)
        _mm_store_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    if (i < n)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16)));
}

// ---- Rule wipes, 16 pixels (48 bytes) at a time ----
//
// The rule value of a pixel is its first byte. rule_spread copies it over the pixel's other two
// bytes, so that every byte of the three vectors carries the value that decides it; the rest is
// per-byte arithmetic on data that stays in place. Without SSSE3's byte shuffle the copy is by
// byte shifts: the first bytes of the pixels in vector 0 sit at 0, 3, .. 15, in vector 1 at 2, 5,
// .. 14 and in vector 2 at 1, 4, .. 13, and the pixels that straddle two vectors carry over.
inline void rule_spread_sse2(const uint8_t* rule, __m128i r[3]) {
    const __m128i m0 = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1);
    const __m128i m1 = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
    const __m128i m2 = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
    const __m128i a0 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rule)), m0);
    const __m128i a1 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rule + 16)), m1);
    const __m128i a2 = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rule + 32)), m2);
    r[0] = _mm_or_si128(a0, _mm_or_si128(_mm_slli_si128(a0, 1), _mm_slli_si128(a0, 2)));
    r[1] = _mm_or_si128(_mm_or_si128(a1, _mm_or_si128(_mm_slli_si128(a1, 1), _mm_slli_si128(a1, 2))),
                        _mm_or_si128(_mm_srli_si128(a0, 15), _mm_srli_si128(a0, 14)));
    r[2] = _mm_or_si128(_mm_or_si128(a2, _mm_or_si128(_mm_slli_si128(a2, 1), _mm_slli_si128(a2, 2))),
                        _mm_srli_si128(a1, 14));
}

// The soft rule weight k = clamp(8 (t - r) - 1, 0, 255) of every byte, for s = t - 32 given as
// the two saturating operands sub (s when s >= 0) and add (-s when s < 0), one of them zero:
// m = max(0, r - s) and k = 255 - min(255, 8 m).
inline __m128i soft_rule_weight_sse2(__m128i r, __m128i sub, __m128i add) {
    __m128i m = _mm_adds_epu8(_mm_subs_epu8(r, sub), add);
    m = _mm_adds_epu8(m, m);
    m = _mm_adds_epu8(m, m);
    m = _mm_adds_epu8(m, m);
    return _mm_xor_si128(m, _mm_set1_epi8(-1));
}

void row_soft_rule_sse2(uint8_t* o, const uint8_t* next, const uint8_t* rule, size_t n, int t) {
    const int s = t - 32;
    const __m128i sub = _mm_set1_epi8(char(s > 0 ? s : 0)), add = _mm_set1_epi8(char(s < 0 ? -s : 0));
    const __m128i z = _mm_setzero_si128(), c255 = _mm_set1_epi16(255);
    size_t x = 0;
    for (; x + 16 <= n; x += 16, o += 48, next += 48, rule += 48) {
        __m128i r[3];
        rule_spread_sse2(rule, r);
        for (int v = 0; v < 3; ++v) {
            const __m128i k = soft_rule_weight_sse2(r[v], sub, add);
            const __m128i ov = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 16 * v));
            const __m128i nv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + 16 * v));
            const __m128i klo = _mm_unpacklo_epi8(k, z), khi = _mm_unpackhi_epi8(k, z);
            const __m128i lo = blend16(_mm_unpacklo_epi8(nv, z), _mm_unpacklo_epi8(ov, z), klo, _mm_sub_epi16(c255, klo));
            const __m128i hi = blend16(_mm_unpackhi_epi8(nv, z), _mm_unpackhi_epi8(ov, z), khi, _mm_sub_epi16(c255, khi));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * v), _mm_packus_epi16(lo, hi));
        }
    }
    if (x < n) row_soft_rule_scalar(o, next, rule, n - x, t);
}

// Bytes whose rule value r (offset by 0x80, for the signed compare) is below bound.
inline __m128i below_sse2(__m128i r80, int bound) {
    if (bound <= 0) return _mm_setzero_si128();
    if (bound > 255) return _mm_set1_epi8(-1);
    return _mm_cmpgt_epi8(_mm_set1_epi8(char(bound ^ 0x80)), r80);
}

// The colours of the bands laid over 48 bytes of pixels.
inline void band_colour_sse2(const uint8_t colour[3], __m128i out[3]) {
    alignas(16) uint8_t bytes[48];
    for (int i = 0; i < 48; ++i) bytes[i] = colour[i % 3];
    for (int v = 0; v < 3; ++v) out[v] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16 * v));
}

void row_rule_bands_sse2(uint8_t* o, const uint8_t* next, const uint8_t* rule, size_t n, const RuleBands& b) {
    __m128i c1[3], c2[3];
    band_colour_sse2(b.colour1, c1);
    band_colour_sse2(b.colour2, c2);
    const __m128i flip = _mm_set1_epi8(char(0x80));
    size_t x = 0;
    for (; x + 16 <= n; x += 16, o += 48, next += 48, rule += 48) {
        __m128i r[3];
        rule_spread_sse2(rule, r);
        for (int v = 0; v < 3; ++v) {
            const __m128i r80 = _mm_xor_si128(r[v], flip);
            const __m128i take = below_sse2(r80, b.t);
            const __m128i in1 = below_sse2(r80, b.t + b.band1);
            const __m128i in2 = below_sse2(r80, b.t + b.band2);
            const __m128i ov = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 16 * v));
            const __m128i nv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + 16 * v));
            __m128i out = _mm_or_si128(_mm_and_si128(nv, take), _mm_andnot_si128(in2, ov));
            out = _mm_or_si128(out, _mm_and_si128(_mm_andnot_si128(take, in1), c1[v]));
            out = _mm_or_si128(out, _mm_and_si128(_mm_andnot_si128(in1, in2), c2[v]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * v), out);
        }
    }
    if (x < n) row_rule_bands_scalar(o, next, rule, n - x, b);
}

// row_copy_sse2 with streaming stores from the first 16-byte boundary of d on; the caller fences.
void row_copy_stream_sse2(uint8_t* d, const uint8_t* s, size_t n) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    size_t i = (16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15;
    for (; i + 64 <= n; i += 64) {
        __m128i v[4];
        for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16 * k));
        for (int k = 0; k < 4; ++k) _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16 * k), v[k]);
    }
    for (; i + 16 <= n; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    if (i < n)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + n - 16), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16)));
}

}  // namespace
#endif

// ---- 256-bit forms ---------------------------------------------------------------------------
//
// The alpha-plane blend and the crossfade keep the bytes where they are, as the 128-bit crossfade
// does: even bytes by masking the 16-bit lanes with 0x00FF, odd bytes by masking with 0xFF00 (or
// shifting), results back by mask and OR. The alpha-plane blend also needs fewer multiplies than
// the word form, which matters because all vector multiplies share one execution port on the
// processors these loops run on. It rests on two identities, checked for every weight and every
// pair of bytes (and the tests compare every loop with the scalar one):
//   with F(v) = floor(v / 255), T[w][x] = F(w x + 128) and T[255 - w][y] = y - F(w y + 126), so
//   T[w][x] + T[255 - w][y] = y + F(w x + 128) - F(w y + 126): products by w only, no 255 - w;
//   F(v + 128) = ((v + 129) * 257) >> 16 and F(v + 126) = ((v + 127) * 257) >> 16 for
//   0 <= v <= 65025, and for a 16-bit t, (t * 257) >> 16 = (t + (t >> 8)) >> 8.

#if BLIT_AVX2
namespace {

// y + F(x w + 128) - F(y w + 126) per byte, from the products of the even bytes (xe, ye, in
// 16-bit lanes) and of the odd bytes (xo, yo). The even F come out of a multiply by 257 in the low
// byte of each lane, the odd ones out of the add-and-shift form in the high byte; both F are at
// most 255, so each side's F of all 32 bytes fits one vector of bytes and the rest is byte
// arithmetic, which wraps exactly as the sum does.
AVX2_FN inline __m256i combine_avx2(__m256i y, __m256i xe, __m256i ye, __m256i xo, __m256i yo) {
    const __m256i c127 = _mm256_set1_epi16(127), c129 = _mm256_set1_epi16(129), c257 = _mm256_set1_epi16(257);
    const __m256i hi8 = _mm256_set1_epi16(int16_t(0xFF00));
    __m256i tx = _mm256_add_epi16(xo, c129), ty = _mm256_add_epi16(yo, c127);
    tx = _mm256_and_si256(_mm256_add_epi16(tx, _mm256_srli_epi16(tx, 8)), hi8);
    ty = _mm256_and_si256(_mm256_add_epi16(ty, _mm256_srli_epi16(ty, 8)), hi8);
    __m256i fx = _mm256_or_si256(_mm256_mulhi_epu16(_mm256_add_epi16(xe, c129), c257), tx);
    __m256i fy = _mm256_or_si256(_mm256_mulhi_epu16(_mm256_add_epi16(ye, c127), c257), ty);
    return _mm256_sub_epi8(_mm256_add_epi8(y, fx), fy);
}

AVX2_FN inline __m256i blend16_avx2(__m256i x, __m256i y, __m256i w, __m256i inv) {
    const __m256i c129 = _mm256_set1_epi16(129), c257 = _mm256_set1_epi16(257);
    __m256i tx = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(x, w), c129), c257);
    __m256i ty = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(y, inv), c129), c257);
    return _mm256_add_epi16(tx, ty);
}

AVX2_FN void rows_blend_const_avx2(uint8_t* out, const uint8_t* p, const uint8_t* q, size_t n, uint32_t a) {
    a &= 255;
    const __m256i z = _mm256_setzero_si256();
    const __m256i w = _mm256_set1_epi16(int16_t(a)), inv = _mm256_set1_epi16(int16_t(255 - a));
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256i pv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i qv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i));
        __m256i lo = blend16_avx2(_mm256_unpacklo_epi8(pv, z), _mm256_unpacklo_epi8(qv, z), w, inv);
        __m256i hi = blend16_avx2(_mm256_unpackhi_epi8(pv, z), _mm256_unpackhi_epi8(qv, z), w, inv);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
    }
    if (i < n) rows_blend_const_sse2(out + i, p + i, q + i, n - i, a);
}

// Byte shuffles that spread the weights of 32 pixels over their 96 bytes, in place: weight
// vector 2k covers bytes 32k..32k+31 with the weight of each even byte in the low byte of its
// 16-bit lane (high byte zero), vector 2k+1 the weight of each odd byte in the high byte (low
// byte zero), so that the high half of its product with the odd bytes masked with 0xFF00,
// (256 x)(256 w) >> 16, is the whole product x w. pshufb stays within 128-bit lanes: vector
// pair 0 reads pixels 0-15 in both lanes, pair 1 pixels 0-15 and 16-31, pair 2 pixels 16-31 in
// both.
struct SpreadIndex {
    alignas(32) uint8_t v[6][32];
};
constexpr SpreadIndex make_spread_index() {
    SpreadIndex t{};
    const int base[3][2] = {{0, 0}, {0, 16}, {16, 16}};
    for (int k = 0; k < 3; ++k)
        for (int lane = 0; lane < 2; ++lane)
            for (int j = 0; j < 16; ++j) {
                const uint8_t index = uint8_t((32 * k + 16 * lane + j) / 3 - base[k][lane]);
                const bool odd = j % 2 != 0;
                t.v[2 * k][16 * lane + j] = odd ? 0x80 : index;      // 0x80: a zero byte
                t.v[2 * k + 1][16 * lane + j] = odd ? index : 0x80;
            }
    return t;
}
constexpr SpreadIndex SPREAD = make_spread_index();

AVX2_FN void row_blend_alpha_avx2(uint8_t* d, const uint8_t* s, bool constant_source, const uint8_t* alpha,
                                  size_t n, uint32_t opacity) {
    opacity &= 255;
    const __m256i z = _mm256_setzero_si256(), ones = _mm256_set1_epi8(-1);
    const __m256i c129 = _mm256_set1_epi16(129), c257 = _mm256_set1_epi16(257);
    const __m256i lo8 = _mm256_set1_epi16(0x00FF), hi8 = _mm256_set1_epi16(int16_t(0xFF00));
    const __m256i op = _mm256_set1_epi16(int16_t(opacity));
    __m256i index[6];
    for (int k = 0; k < 6; ++k) index[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(SPREAD.v[k]));
    const size_t s_step = constant_source ? 0 : 96;
    size_t i = 0;
    for (; i + 32 <= n; i += 32, d += 96, s += s_step) {
        __m256i a8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha + i));
        if (opacity != 255) {
            __m256i lo = _mm256_unpacklo_epi8(a8, z), hi = _mm256_unpackhi_epi8(a8, z);
            lo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(lo, op), c129), c257);
            hi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(hi, op), c129), c257);
            a8 = _mm256_packus_epi16(lo, hi);
        }
        if (uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a8, z))) == 0xFFFFFFFFu) continue;
        __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
        __m256i s2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 64));
        if (uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a8, ones))) == 0xFFFFFFFFu) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), s0);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), s1);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64), s2);
            continue;
        }
        const __m256i src[3] = {_mm256_permute2x128_si256(a8, a8, 0x00), a8, _mm256_permute2x128_si256(a8, a8, 0x11)};
        const __m256i sv[3] = {s0, s1, s2};
        for (int k = 0; k < 3; ++k) {
            const __m256i we = _mm256_shuffle_epi8(src[k], index[2 * k]);
            const __m256i wo = _mm256_shuffle_epi8(src[k], index[2 * k + 1]);
            __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 32 * k));
            __m256i xe = _mm256_mullo_epi16(_mm256_and_si256(sv[k], lo8), we);
            __m256i ye = _mm256_mullo_epi16(_mm256_and_si256(dv, lo8), we);
            __m256i xo = _mm256_mulhi_epu16(_mm256_and_si256(sv[k], hi8), wo);
            __m256i yo = _mm256_mulhi_epu16(_mm256_and_si256(dv, hi8), wo);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32 * k), combine_avx2(dv, xe, ye, xo, yo));
        }
    }
    if (i < n) row_blend_alpha_sse2(d, s, constant_source, alpha + i, n - i, opacity);
}

// The 256-bit form of crossfade16.
AVX2_FN inline __m256i crossfade32(__m256i p, __m256i q, __m256i wp) {
    const __m256i lo8 = _mm256_set1_epi16(0x00FF), hi8 = _mm256_set1_epi16(int16_t(0xFF00));
    __m256i de = _mm256_sub_epi16(_mm256_and_si256(p, lo8), _mm256_and_si256(q, lo8));
    __m256i dodd = _mm256_sub_epi16(_mm256_srli_epi16(p, 8), _mm256_srli_epi16(q, 8));
    __m256i even = _mm256_srli_epi16(_mm256_mullo_epi16(de, wp), 8);
    __m256i odd = _mm256_and_si256(_mm256_mullo_epi16(dodd, wp), hi8);
    return _mm256_add_epi8(q, _mm256_or_si256(even, odd));
}

// An output at least this large, written to a third buffer, is streamed past the cache: it does
// not fit there anyway, and a streaming store does not read each destination line first. An
// output that is one of the inputs is already in the cache when it is written, and gains nothing.
constexpr size_t STREAM_BYTES = size_t(4) << 20;

bool disjoint(const uint8_t* a, const uint8_t* b, size_t n) { return a + n <= b || b + n <= a; }

AVX2_FN void bytes_crossfade_avx2(uint8_t* out, const uint8_t* p, const uint8_t* q, size_t n, int32_t a) {
    const __m256i wp = _mm256_set1_epi16(int16_t(uint16_t(a + 1)));
    size_t i = 0;
    if (n >= STREAM_BYTES && disjoint(out, p, n) && disjoint(out, q, n)) {
        // Up to a 32-byte boundary of out the ordinary way, then aligned streaming stores.
        i = (32 - (reinterpret_cast<uintptr_t>(out) & 31)) & 31;
        if (i) bytes_crossfade_sse2(out, p, q, i, a);
        for (; i + 64 <= n; i += 64) {
            __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
            __m256i q0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i));
            __m256i q1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i + 32));
            _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), crossfade32(p0, q0, wp));
            _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i + 32), crossfade32(p1, q1, wp));
        }
        _mm_sfence();  // streaming stores are weakly ordered; later reads of out must see them
    }
    for (; i + 64 <= n; i += 64) {
        __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        __m256i q0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i));
        __m256i q1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), crossfade32(p0, q0, wp));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), crossfade32(p1, q1, wp));
    }
    for (; i + 32 <= n; i += 32) {
        __m256i pv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i qv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), crossfade32(pv, qv, wp));
    }
    if (i < n) bytes_crossfade_sse2(out + i, p + i, q + i, n - i, a);
}

// ---- Rule wipes, 32 pixels (96 bytes) at a time ----
//
// As in the SSE2 form, each byte gets the rule value of its pixel; here by byte shuffles of six
// 16-byte loads, each starting at the first pixel that a 128-bit lane of the output touches.
struct RuleIndex {
    alignas(32) uint8_t v[3][32];
    int base[3][2];
};
constexpr RuleIndex make_rule_index() {
    RuleIndex t{};
    for (int k = 0; k < 3; ++k)
        for (int lane = 0; lane < 2; ++lane) {
            const int first = 32 * k + 16 * lane;
            t.base[k][lane] = first / 3 * 3;
            for (int j = 0; j < 16; ++j) t.v[k][16 * lane + j] = uint8_t((first + j) / 3 * 3 - t.base[k][lane]);
        }
    return t;
}
constexpr RuleIndex RULE_INDEX = make_rule_index();

AVX2_FN inline void rule_spread_avx2(const uint8_t* rule, __m256i r[3]) {
    for (int k = 0; k < 3; ++k) {
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rule + RULE_INDEX.base[k][0]));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rule + RULE_INDEX.base[k][1]));
        const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        r[k] = _mm256_shuffle_epi8(both, _mm256_load_si256(reinterpret_cast<const __m256i*>(RULE_INDEX.v[k])));
    }
}

AVX2_FN void row_soft_rule_avx2(uint8_t* o, const uint8_t* next, const uint8_t* rule, size_t n, int t) {
    const int s = t - 32;
    const __m256i sub = _mm256_set1_epi8(char(s > 0 ? s : 0)), add = _mm256_set1_epi8(char(s < 0 ? -s : 0));
    const __m256i lo8 = _mm256_set1_epi16(0x00FF), hi8 = _mm256_set1_epi16(int16_t(0xFF00));
    const __m256i ones = _mm256_set1_epi8(-1);
    size_t x = 0;
    for (; x + 32 <= n; x += 32, o += 96, next += 96, rule += 96) {
        __m256i r[3];
        rule_spread_avx2(rule, r);
        for (int k = 0; k < 3; ++k) {
            __m256i m = _mm256_adds_epu8(_mm256_subs_epu8(r[k], sub), add);
            m = _mm256_adds_epu8(m, m);
            m = _mm256_adds_epu8(m, m);
            m = _mm256_adds_epu8(m, m);
            const __m256i w = _mm256_xor_si256(m, ones);  // 255 - min(255, 8 m)
            const __m256i we = _mm256_and_si256(w, lo8), wo = _mm256_and_si256(w, hi8);
            const __m256i nv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(next + 32 * k));
            const __m256i ov = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + 32 * k));
            const __m256i xe = _mm256_mullo_epi16(_mm256_and_si256(nv, lo8), we);
            const __m256i ye = _mm256_mullo_epi16(_mm256_and_si256(ov, lo8), we);
            const __m256i xo = _mm256_mulhi_epu16(_mm256_and_si256(nv, hi8), wo);
            const __m256i yo = _mm256_mulhi_epu16(_mm256_and_si256(ov, hi8), wo);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32 * k), combine_avx2(ov, xe, ye, xo, yo));
        }
    }
    if (x < n) row_soft_rule_sse2(o, next, rule, n - x, t);
}

AVX2_FN inline __m256i below_avx2(__m256i r80, int bound) {
    if (bound <= 0) return _mm256_setzero_si256();
    if (bound > 255) return _mm256_set1_epi8(-1);
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(char(bound ^ 0x80)), r80);
}

AVX2_FN void row_rule_bands_avx2(uint8_t* o, const uint8_t* next, const uint8_t* rule, size_t n, const RuleBands& b) {
    alignas(32) uint8_t bytes[2][96];
    for (int i = 0; i < 96; ++i) bytes[0][i] = b.colour1[i % 3], bytes[1][i] = b.colour2[i % 3];
    __m256i c1[3], c2[3];
    for (int k = 0; k < 3; ++k) {
        c1[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes[0] + 32 * k));
        c2[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes[1] + 32 * k));
    }
    const __m256i flip = _mm256_set1_epi8(char(0x80));
    size_t x = 0;
    for (; x + 32 <= n; x += 32, o += 96, next += 96, rule += 96) {
        __m256i r[3];
        rule_spread_avx2(rule, r);
        for (int k = 0; k < 3; ++k) {
            const __m256i r80 = _mm256_xor_si256(r[k], flip);
            const __m256i take = below_avx2(r80, b.t);
            const __m256i in1 = below_avx2(r80, b.t + b.band1);
            const __m256i in2 = below_avx2(r80, b.t + b.band2);
            const __m256i ov = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + 32 * k));
            const __m256i nv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(next + 32 * k));
            __m256i out = _mm256_or_si256(_mm256_and_si256(nv, take), _mm256_andnot_si256(in2, ov));
            out = _mm256_or_si256(out, _mm256_and_si256(_mm256_andnot_si256(take, in1), c1[k]));
            out = _mm256_or_si256(out, _mm256_and_si256(_mm256_andnot_si256(in1, in2), c2[k]));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32 * k), out);
        }
    }
    if (x < n) row_rule_bands_sse2(o, next, rule, n - x, b);
}

// ---- Grey and sepia tones, 32 pixels (96 bytes) at a time ----
//
// The luma of each pixel is exact in 32-bit lanes: pmaddwd of (blue, green) pairs with
// (468, 2402) plus red times 1224, shifted by 12. Eight pixels per vector, gathered by byte
// shuffles of two 16-byte loads (pixels 0-3 from the first, 4-7 from the second, which starts 8
// bytes on so that the last load of a group ends at its 96th byte).
struct ToneIndex {
    alignas(32) uint8_t blue_green[32];
    alignas(32) uint8_t red[32];
    alignas(32) uint8_t spread[3][32];   // a byte per pixel over the pixel's three bytes
    alignas(32) uint8_t channel[3][3][32];  // [c][k]: spread, but only onto the bytes of channel c
};
constexpr ToneIndex make_tone_index() {
    ToneIndex t{};
    for (int lane = 0; lane < 2; ++lane)
        for (int p = 0; p < 4; ++p) {
            const int at = (lane ? 4 : 0) + 3 * p, o = 16 * lane + 4 * p;
            t.blue_green[o] = uint8_t(at), t.blue_green[o + 1] = 0x80;
            t.blue_green[o + 2] = uint8_t(at + 1), t.blue_green[o + 3] = 0x80;
            t.red[o] = uint8_t(at + 2), t.red[o + 1] = t.red[o + 2] = t.red[o + 3] = 0x80;
        }
    const int base[3][2] = {{0, 0}, {0, 16}, {16, 16}};
    for (int k = 0; k < 3; ++k)
        for (int lane = 0; lane < 2; ++lane)
            for (int j = 0; j < 16; ++j) t.spread[k][16 * lane + j] = uint8_t((32 * k + 16 * lane + j) / 3 - base[k][lane]);
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 32; ++i) t.channel[c][k][i] = (32 * k + i) % 3 == c ? t.spread[k][i] : 0x80;
    return t;
}
constexpr ToneIndex TONE = make_tone_index();

AVX2_FN inline __m256i load_index(const uint8_t* v) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(v)); }

// The lumas of the 32 pixels at p as 16-bit lanes: pixels 0-15 in lo, 16-31 in hi.
AVX2_FN inline void lumas_avx2(const uint8_t* p, __m256i& lo, __m256i& hi) {
    const __m256i bg = load_index(TONE.blue_green), red = load_index(TONE.red);
    const __m256i cbg = _mm256_set1_epi32((2402 << 16) | 468), cr = _mm256_set1_epi32(1224);
    __m256i sum[4];
    for (int g = 0; g < 4; ++g) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24 * g));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 24 * g + 8));
        const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
        const __m256i s = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, bg), cbg),
                                           _mm256_madd_epi16(_mm256_shuffle_epi8(v, red), cr));
        sum[g] = _mm256_srli_epi32(s, 12);
    }
    lo = _mm256_permute4x64_epi64(_mm256_packus_epi32(sum[0], sum[1]), _MM_SHUFFLE(3, 1, 2, 0));
    hi = _mm256_permute4x64_epi64(_mm256_packus_epi32(sum[2], sum[3]), _MM_SHUFFLE(3, 1, 2, 0));
}

// T[w][v] per 16-bit lane.
AVX2_FN inline __m256i table16_avx2(__m256i v, __m256i w) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(v, w), _mm256_set1_epi16(129)), _mm256_set1_epi16(257));
}

// Two vectors of 16 lanes (pixels 0-15, 16-31) to 32 bytes in pixel order.
AVX2_FN inline __m256i pack_pixels_avx2(__m256i lo, __m256i hi) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), _MM_SHUFFLE(3, 1, 2, 0));
}

// One byte per pixel (32 pixels) over the three bytes of each pixel (or those of one channel,
// zero elsewhere, with a channel index): vector k of 3.
AVX2_FN inline __m256i spread_pixels_avx2(__m256i v, int k, const uint8_t* index) {
    const __m256i src = k == 0 ? _mm256_permute2x128_si256(v, v, 0x00) : k == 1 ? v : _mm256_permute2x128_si256(v, v, 0x11);
    return _mm256_shuffle_epi8(src, load_index(index));
}

// T[255 - w][x] per byte of x, for inv = 255 - w in 16-bit lanes.
AVX2_FN inline __m256i keep_bytes_avx2(__m256i x, __m256i inv) {
    const __m256i z = _mm256_setzero_si256();
    return _mm256_packus_epi16(table16_avx2(_mm256_unpacklo_epi8(x, z), inv), table16_avx2(_mm256_unpackhi_epi8(x, z), inv));
}

AVX2_FN void row_grey_avx2(uint8_t* o, const uint8_t* next, size_t n, int w) {
    const __m256i wv = _mm256_set1_epi16(int16_t(w)), inv = _mm256_set1_epi16(int16_t(255 - w));
    size_t x = 0;
    for (; x + 32 <= n; x += 32, o += 96, next += 96) {
        __m256i lo, hi;
        lumas_avx2(next, lo, hi);
        const __m256i t = pack_pixels_avx2(table16_avx2(lo, wv), table16_avx2(hi, wv));
        for (int k = 0; k < 3; ++k) {
            const __m256i nv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(next + 32 * k));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32 * k),
                                _mm256_add_epi8(keep_bytes_avx2(nv, inv), spread_pixels_avx2(t, k, TONE.spread[k])));
        }
    }
    if (x < n) row_grey_scalar(o, next, n - x, w);
}

// The sepia targets of lumas l (16-bit lanes): blue, green, red before the T[w] step.
AVX2_FN inline void sepia_targets_avx2(__m256i l, __m256i out[3]) {
    const __m256i one = _mm256_set1_epi16(1), c255 = _mm256_set1_epi16(255), c256 = _mm256_set1_epi16(256);
    const __m256i twelfth = _mm256_set1_epi16(5462);  // (v * 5462) >> 16 = v / 12 for 0 <= v <= 255
    const __m256i z = _mm256_setzero_si256();
    const __m256i lp = _mm256_add_epi16(l, one);
    const __m256i c = _mm256_min_epi16(_mm256_add_epi16(lp, _mm256_mulhi_epu16(_mm256_sub_epi16(c256, lp), twelfth)), c255);
    out[2] = _mm256_min_epi16(_mm256_add_epi16(c, _mm256_mulhi_epu16(c, twelfth)), c255);
    out[1] = _mm256_max_epi16(_mm256_sub_epi16(c, _mm256_srli_epi16(_mm256_sub_epi16(c256, c), 2)), z);
    out[0] = _mm256_max_epi16(_mm256_sub_epi16(c, _mm256_srli_epi16(_mm256_sub_epi16(_mm256_set1_epi16(300), c), 1)), z);
}

AVX2_FN void row_sepia_avx2(uint8_t* o, const uint8_t* next, size_t n, int w) {
    const __m256i wv = _mm256_set1_epi16(int16_t(w)), inv = _mm256_set1_epi16(int16_t(255 - w));
    size_t x = 0;
    for (; x + 32 <= n; x += 32, o += 96, next += 96) {
        __m256i lo, hi, tlo[3], thi[3], t[3];
        lumas_avx2(next, lo, hi);
        sepia_targets_avx2(lo, tlo);
        sepia_targets_avx2(hi, thi);
        for (int c = 0; c < 3; ++c) t[c] = pack_pixels_avx2(table16_avx2(tlo[c], wv), table16_avx2(thi[c], wv));
        for (int k = 0; k < 3; ++k) {
            const __m256i target = _mm256_or_si256(
                _mm256_or_si256(spread_pixels_avx2(t[0], k, TONE.channel[0][k]), spread_pixels_avx2(t[1], k, TONE.channel[1][k])),
                spread_pixels_avx2(t[2], k, TONE.channel[2][k]));
            const __m256i nv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(next + 32 * k));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32 * k), _mm256_add_epi8(keep_bytes_avx2(nv, inv), target));
        }
    }
    if (x < n) row_sepia_scalar(o, next, n - x, w);
}

const bool HAVE_AVX2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

}  // namespace
#endif

// ---- Dispatch --------------------------------------------------------------------------------

namespace {
[[maybe_unused]] bool use_avx2() {
#if BLIT_AVX2
    return g_draw.avx2 && HAVE_AVX2;
#else
    return false;
#endif
}
}  // namespace

void rows_blend_const(uint8_t* out, const uint8_t* p, const uint8_t* q, size_t n, uint32_t a) {
#if BLIT_SSE2
    if (g_draw.simd) {
#if BLIT_AVX2
        if (use_avx2()) return rows_blend_const_avx2(out, p, q, n, a);
#endif
        return rows_blend_const_sse2(out, p, q, n, a);
    }
#endif
    rows_blend_const_scalar(out, p, q, n, a);
}

void row_blend_alpha(uint8_t* d, const uint8_t* s, bool constant_source, const uint8_t* alpha,
                     size_t n, uint32_t opacity) {
#if BLIT_SSE2
    if (g_draw.simd) {
#if BLIT_AVX2
        if (use_avx2()) return row_blend_alpha_avx2(d, s, constant_source, alpha, n, opacity);
#endif
        return row_blend_alpha_sse2(d, s, constant_source, alpha, n, opacity);
    }
#endif
    row_blend_alpha_scalar(d, s, constant_source, alpha, n, opacity);
}

void bytes_crossfade(uint8_t* out, const uint8_t* p, const uint8_t* q, size_t n, int32_t a) {
#if BLIT_SSE2
    if (g_draw.simd) {
#if BLIT_AVX2
        if (use_avx2()) return bytes_crossfade_avx2(out, p, q, n, a);
#endif
        return bytes_crossfade_sse2(out, p, q, n, a);
    }
#endif
    bytes_crossfade_scalar(out, p, q, n, a);
}

void row_soft_rule(uint8_t* o, const uint8_t* next, const uint8_t* rule, size_t n, int t) {
#if BLIT_SSE2
    if (g_draw.simd) {
#if BLIT_AVX2
        if (use_avx2()) return row_soft_rule_avx2(o, next, rule, n, t);
#endif
        return row_soft_rule_sse2(o, next, rule, n, t);
    }
#endif
    row_soft_rule_scalar(o, next, rule, n, t);
}

void row_rule_bands(uint8_t* o, const uint8_t* next, const uint8_t* rule, size_t n, const RuleBands& b) {
#if BLIT_SSE2
    if (g_draw.simd) {
#if BLIT_AVX2
        if (use_avx2()) return row_rule_bands_avx2(o, next, rule, n, b);
#endif
        return row_rule_bands_sse2(o, next, rule, n, b);
    }
#endif
    row_rule_bands_scalar(o, next, rule, n, b);
}

// The tones have no SSE2 form: the per-pixel luma needs byte shuffles.
void row_grey(uint8_t* o, const uint8_t* next, size_t n, int w) {
#if BLIT_AVX2
    if (g_draw.simd && use_avx2()) return row_grey_avx2(o, next, n, w);
#endif
    row_grey_scalar(o, next, n, w);
}

void row_sepia(uint8_t* o, const uint8_t* next, size_t n, int w) {
#if BLIT_AVX2
    if (g_draw.simd && use_avx2()) return row_sepia_avx2(o, next, n, w);
#endif
    row_sepia_scalar(o, next, n, w);
}

void row_copy(uint8_t* d, const uint8_t* s, size_t n) {
    // Rows of one image may overlap; the wide loops below assume they do not.
    if (d < s + n && s < d + n) {
        std::memmove(d, s, n);
        return;
    }
#if BLIT_SSE2
    return row_copy_sse2(d, s, n);
#else
    std::memcpy(d, s, n);
#endif
}

size_t rows_stream_bytes() {
    static const size_t bytes = [] {
        const size_t cache = platform_cache_bytes();
        return cache ? cache / 4 * 3 : size_t(3) << 20;
    }();
    return bytes;
}

void row_copy_stream(uint8_t* d, const uint8_t* s, size_t n) {
#if BLIT_SSE2
    if (n >= 64 && !(d < s + n && s < d + n)) return row_copy_stream_sse2(d, s, n);
#endif
    row_copy(d, s, n);
}

void rows_stream_end() {
#if BLIT_SSE2
    _mm_sfence();
#endif
}
