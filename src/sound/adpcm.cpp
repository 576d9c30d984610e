// MS ADPCM and IMA (DVI) ADPCM block decoders for WAV files, decoding to 16-bit interleaved PCM
// with the reference arithmetic (the same results as sox and libsndfile, sample for sample).
#include <cstring>

#include "common/byteorder.h"
#include "sound/sound_internal.h"

namespace {

// ---- MS ADPCM ----

constexpr int16_t MS_STANDARD_COEFS[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
constexpr int MS_ADAPTATION[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
// Real step sizes stay far below this; the cap keeps hostile headers from overflowing.
constexpr int MS_MAX_DELTA = 1 << 23;

struct MsChannel {
    int coef0, coef1, delta, sample1, sample2;
};

int16_t ms_nibble(MsChannel& c, int nibble) {
    const int signed_nibble = nibble - ((nibble & 8) << 1);
    int predicted = (c.sample1 * c.coef0 + c.sample2 * c.coef1) >> 8;
    predicted += signed_nibble * c.delta;
    if (predicted > 32767) predicted = 32767;
    if (predicted < -32768) predicted = -32768;
    int delta = int((int64_t(MS_ADAPTATION[nibble]) * c.delta) >> 8);
    if (delta < 16) delta = 16;
    if (delta > MS_MAX_DELTA) delta = MS_MAX_DELTA;
    c.delta = delta;
    c.sample2 = c.sample1;
    c.sample1 = predicted;
    return int16_t(predicted);
}

uint32_t ms_block(const AdpcmFormat& f, const uint8_t* in, uint32_t size, int16_t* out) {
    const uint32_t ch = f.channels;
    if (size < 7 * ch) return 0;
    // Frames the bytes hold: two from the header, then two nibbles per byte shared by the channels.
    uint32_t frames = 2 + (size - 7 * ch) * 2 / ch;
    if (frames > f.frames_per_block) frames = f.frames_per_block;
    MsChannel c[ADPCM_MAX_CHANNELS];
    for (uint32_t i = 0; i < ch; ++i) {
        uint32_t predictor = in[i];
        if (predictor >= f.coef_count) predictor = 0;  // an index past the table uses the first pair
        c[i].coef0 = f.coefs[predictor][0];
        c[i].coef1 = f.coefs[predictor][1];
        c[i].delta = le16_signed(in + ch + 2 * i);
        c[i].sample1 = le16_signed(in + 3 * ch + 2 * i);
        c[i].sample2 = le16_signed(in + 5 * ch + 2 * i);
        out[i] = int16_t(c[i].sample2);
        if (frames > 1) out[ch + i] = int16_t(c[i].sample1);
    }
    if (frames <= 2) return frames;
    const uint8_t* p = in + 7 * ch;
    const uint32_t nibbles = (frames - 2) * ch;
    int16_t* o = out + 2 * ch;
    for (uint32_t n = 0, channel = 0; n < nibbles; ++n) {
        const int nibble = (n & 1) ? p[n >> 1] & 15 : p[n >> 1] >> 4;
        o[n] = ms_nibble(c[channel], nibble);
        if (++channel == ch) channel = 0;
    }
    return frames;
}

// ---- IMA ADPCM ----

constexpr int16_t IMA_STEPS[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int IMA_INDEX[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
    int sample, index;
};

int16_t ima_nibble(ImaChannel& c, int nibble) {
    int step = IMA_STEPS[c.index];
    const int magnitude = nibble & 7;
    c.index += IMA_INDEX[magnitude];
    if (c.index < 0) c.index = 0;
    if (c.index > 88) c.index = 88;
    // The difference is built from halved steps, as the reference encoder's shifts round them.
    int diff = 0;
    if (magnitude & 4) diff += step;
    step >>= 1;
    if (magnitude & 2) diff += step;
    step >>= 1;
    if (magnitude & 1) diff += step;
    step >>= 1;
    diff += step;
    if (nibble & 8) {
        c.sample -= diff;
        if (c.sample < -32768) c.sample = -32768;
    } else {
        c.sample += diff;
        if (c.sample > 32767) c.sample = 32767;
    }
    return int16_t(c.sample);
}

uint32_t ima_block(const AdpcmFormat& f, const uint8_t* in, uint32_t size, int16_t* out) {
    const uint32_t ch = f.channels;
    if (size < 4 * ch) return 0;
    // One frame in the header, then eight per four-byte group of each channel.
    uint32_t frames = 1 + (size - 4 * ch) / (4 * ch) * 8;
    if (frames > f.frames_per_block) frames = f.frames_per_block;
    for (uint32_t i = 0; i < ch; ++i) {
        ImaChannel c{le16_signed(in + 4 * i), in[4 * i + 2]};
        if (c.index > 88) c.index = 0;  // an index past the table restarts at the smallest step
        out[i] = int16_t(c.sample);
        // Channel i's groups follow the header at 4 * ch byte strides; the low nibble comes first.
        const uint8_t* group = in + 4 * ch + 4 * i;
        int16_t* o = out + ch + i;
        for (uint32_t n = 0; n + 1 < frames; ++n) {
            const uint8_t byte = group[(n >> 3) * 4 * ch + ((n & 7) >> 1)];
            const int nibble = (n & 1) ? byte >> 4 : byte & 15;
            *o = ima_nibble(c, nibble);
            o += ch;
        }
    }
    return frames;
}

}  // namespace

bool adpcm_format(const WavFormat& f, uint16_t tag, AdpcmFormat* out) {
    if ((tag != 0x0002 && tag != 0x0011) || f.bits != 4 || f.channels < 1 || f.channels > ADPCM_MAX_CHANNELS)
        return false;
    const uint32_t ch = f.channels;
    const uint32_t header = tag == 0x0002 ? 7 * ch : 4 * ch;
    if (f.block_align < header) return false;
    AdpcmFormat a{};
    a.tag = tag;
    a.channels = f.channels;
    a.block_align = f.block_align;
    a.frames_per_block = tag == 0x0002 ? 2 + (f.block_align - header) * 2 / ch : 1 + (f.block_align - header) / (4 * ch) * 8;
    // The fmt chunk's own frames per block, when it gives one, may only shorten the block.
    if (f.extra && f.extra_size >= 2) {
        const uint32_t stated = le16(f.extra);
        if (stated > 0 && stated < a.frames_per_block) a.frames_per_block = stated;
    }
    std::memcpy(a.coefs, MS_STANDARD_COEFS, sizeof MS_STANDARD_COEFS);
    a.coef_count = 7;
    if (tag == 0x0002 && f.extra && f.extra_size >= 4) {
        // The coefficient table of the fmt chunk, as many pairs as it holds.
        uint32_t count = le16(f.extra + 2);
        if (count > (f.extra_size - 4) / 4) count = (f.extra_size - 4) / 4;
        if (count > ADPCM_MAX_COEFS) count = ADPCM_MAX_COEFS;
        if (count > 0) {
            for (uint32_t i = 0; i < count; ++i) {
                a.coefs[i][0] = le16_signed(f.extra + 4 + 4 * i);
                a.coefs[i][1] = le16_signed(f.extra + 6 + 4 * i);
            }
            a.coef_count = count;
        }
    }
    *out = a;
    return true;
}

uint32_t adpcm_decode_block(const AdpcmFormat& f, const uint8_t* block, uint32_t size, int16_t* out) {
    if (!block || f.channels < 1 || f.channels > ADPCM_MAX_CHANNELS) return 0;
    if (size > f.block_align) size = f.block_align;
    return f.tag == 0x0002 ? ms_block(f, block, size, out) : ima_block(f, block, size, out);
}
