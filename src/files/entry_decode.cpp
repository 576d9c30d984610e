// The block decoder of compressed archive entries. It works in place in the record's two fixed
// buffers: input (ENTRY_BLOCK bytes read from the file in large pieces) and the window (ENTRY_HISTORY
// bytes of history, then the ENTRY_BLOCK-byte block being decoded). A token that does not finish in
// one block carries on in the next, its copy reaching back into the history.
//
// Malformed streams: input the file cannot supply reads as zero bytes, and a copy reaching before
// the content's first byte reads the zeroed history in front of the first block, so such bytes
// come out as zeros. Output never exceeds the content size; nothing is reported.
//
// Speed: whole tokens are decoded by a loop without bounds checks while both buffers are far from
// their ends; copies and literal runs are moved in 16- and 32-byte pieces wherever that gives the
// same bytes as the byte-by-byte definition. Such pieces may write up to 31 bytes past the token's
// end, into bytes that are decoded later or into the pad behind the window, never delivered before
// being decoded.
#include <cstring>

#include "common/byteorder.h"
#include "files/files.h"
#include "platform/host_fs.h"

namespace {

constexpr uint32_t PAD_ZEROS = 8;  // zeroed bytes kept behind the valid input for token reads

inline void copy16(uint8_t* dst, const uint8_t* src) { std::memcpy(dst, src, 16); }

// 16 bytes held in a register.
typedef uint8_t Vec16 __attribute__((vector_size(16)));

inline Vec16 load16(const uint8_t* p) {
    Vec16 v;
    std::memcpy(&v, p, 16);
    return v;
}
inline void store16(uint8_t* p, Vec16 v) { std::memcpy(p, &v, 16); }

// Loads all bytes before storing any: for a copy of len bytes at a distance >= len, every byte that
// matters is read before the store overwrites anything behind it.
inline void load_then_store16(uint8_t* dst, const uint8_t* src) { store16(dst, load16(src)); }
inline void load_then_store32(uint8_t* dst, const uint8_t* src) {
    Vec16 a = load16(src), b = load16(src + 16);
    store16(dst, a);
    store16(dst + 16, b);
}

// Copies in 16-byte pieces; correct when dst - src >= 16 or the ranges do not overlap.
inline void wide_copy(uint8_t* dst, const uint8_t* src, uint32_t len) {
    uint8_t* stop = dst + len;
    do {
        copy16(dst, src);
        dst += 16;
        src += 16;
    } while (dst < stop);
}

// Appends `len` bytes, each the byte `dist` before it (dist >= 1; the source may overlap what the
// copy itself produces, which repeats the last `dist` bytes). Writes at most 15 bytes past the end.
inline void copy_match(uint8_t* out, uint32_t dist, uint32_t len) {
    const uint8_t* src = out - dist;
    if (len <= 16 && dist >= len) {
        load_then_store16(out, src);
    } else if (dist >= 16) {
        if (dist >= len && len >= 64)
            std::memcpy(out, src, len);
        else
            wide_copy(out, src, len);
    } else if (dist == 1) {
        std::memset(out, src[0], len);
    } else if (len <= 16) {
        for (uint32_t i = 0; i < len; ++i) out[i] = src[i];
    } else {
        // The output repeats with period dist: build 16 bytes of it once, then store them at
        // steps of the largest multiple of dist that fits in 16 bytes.
        uint8_t pattern[16];
        for (uint32_t i = 0, j = 0; i < 16; ++i) {
            pattern[i] = src[j];
            if (++j == dist) j = 0;
        }
        Vec16 v = load16(pattern);
        uint32_t step = 16 - 16 % dist;
        for (uint32_t i = 0; i < len; i += step) store16(out + i, v);
    }
}

// Reads one token at p (7 bytes readable): its length, its copy distance (0 for a literal run),
// and the number of token bytes.
inline uint32_t parse_token(const uint8_t* p, uint32_t& len, uint32_t& dist) {
    uint32_t c = p[0];
    if (c < 0x20) {
        dist = 0;
        if (c < 0x1D) { len = c + 1; return 1; }
        if (c == 0x1D) { len = p[1] + 30u; return 2; }
        if (c == 0x1E) { len = be16(p + 1) + 286; return 3; }
        len = be32(p + 1);
        return 5;
    }
    if (c < 0x40) {
        len = (c & 3) + 3;
        dist = ((c >> 2) & 7) + 1;
        return 1;
    }
    if (c < 0x60) {
        len = (c & 0x1F) + 7;
        dist = p[1] + 1u;
        return 2;
    }
    dist = ((c & 0x1F) << 8 | p[1]) + 1;
    if (c >= 0x80) {
        len = ((c >> 5) & 3) + 3;
        return 2;
    }
    uint32_t e = p[2];
    if (e <= 253) { len = e + 7; return 3; }
    if (e == 254) { len = be16(p + 3) + 261; return 5; }
    len = be32(p + 3) + 3;
    return 7;
}

// Each token byte as the unchecked loop decodes it, without branches on its form: copies (for
// 0x60-0x7F the length comes from the third byte) and short literal runs, whose distance is set so
// high that they always take the non-overlapping path. Forms that loop cannot take (0x1D-0x1F, and
// 0x60-0x7F with e >= 254) get a length above 32 and go to parse_token.
struct TokenForm {
    bool literal;        // the bytes come from the input, right behind the token byte
    uint8_t len;         // the length, or its base when len_mask is set
    uint8_t len_mask;    // 0xFF when the third byte adds to the length
    uint8_t next_mask;   // 0xFF when the second byte adds to the distance
    uint8_t advance;     // token bytes, plus the literal bytes of a short literal run
    uint16_t dist_base;  // the distance without the second byte
};
struct TokenTable {
    TokenForm form[256];
    constexpr TokenTable() : form{} {
        for (uint32_t c = 0; c < 256; ++c) {
            TokenForm& t = form[c];
            auto b = [](uint32_t v) { return static_cast<uint8_t>(v); };
            auto w = [](uint32_t v) { return static_cast<uint16_t>(v); };
            if (c < 0x1D)
                t = {true, b(c + 1), 0, 0, b(c + 2), 0xFFFF};
            else if (c < 0x20)
                t = {false, 255, 0, 0, 0, 0};
            else if (c < 0x40)
                t = {false, b((c & 3) + 3), 0, 0, 1, w(((c >> 2) & 7) + 1)};
            else if (c < 0x60)
                t = {false, b((c & 0x1F) + 7), 0, 0xFF, 2, 1};
            else if (c < 0x80)
                t = {false, 7, 0xFF, 0xFF, 3, w(((c & 0x1F) << 8) + 1)};
            else
                t = {false, b(((c >> 5) & 3) + 3), 0, 0xFF, 2, w(((c & 0x1F) << 8) + 1)};
        }
    }
};
constexpr TokenTable TOKENS;

// Decodes whole tokens while the buffered input [ip, iend) holds the next token with its literal
// bytes and the block has room for its output. Leaves ip at the first token it cannot finish.
inline void decode_whole_tokens(uint8_t*& out, uint8_t* const end, const uint8_t*& ip,
                                const uint8_t* const iend) {
    uint8_t* op = out;
    const uint8_t* p = ip;
    for (;;) {
        // Far from both ends a short token reads at most 32 input bytes past p and writes at most
        // 32 bytes at op, so it needs no checks.
        while (end - op > 64 && iend - p > 48) {
            const TokenForm t = TOKENS.form[p[0]];
            uint32_t len = t.len + (p[2] & t.len_mask);
            uint32_t dist = t.dist_base + (p[1] & t.next_mask);
            if (len > 32) break;
            if (dist >= len)
                load_then_store32(op, t.literal ? p + 1 : op - dist);
            else
                copy_match(op, dist, len);
            p += t.advance;
            op += len;
        }
        // Near an end, or a long token: one token with every check.
        if (op >= end || iend - p < 8) break;
        uint32_t len, dist;
        uint32_t used = parse_token(p, len, dist);
        if (len > static_cast<size_t>(end - op)) break;
        if (dist == 0) {
            if (len > static_cast<size_t>(iend - (p + used))) break;
            std::memcpy(op, p + used, len);
            p += used + len;
        } else {
            copy_match(op, dist, len);
            p += used;
        }
        op += len;
    }
    out = op;
    ip = p;
}

}  // namespace

void entry_decode(ResourceFile* f) {
    if (!f || !f->window) return;
    uint8_t* const w = f->window;
    std::memcpy(w, w + ENTRY_BLOCK, ENTRY_HISTORY);
    f->delivery_pos = ENTRY_HISTORY;
    uint32_t n = f->remaining_decode < ENTRY_BLOCK ? f->remaining_decode : ENTRY_BLOCK;
    f->remaining_decode -= n;
    f->decoded_avail = n;
    if (n == 0) return;

    uint8_t* out = w + ENTRY_HISTORY;
    uint8_t* const end = out + n;
    uint8_t* const input = f->input;
    uint32_t tok = f->token_remaining;
    uint32_t dist = f->token_distance;
    uint32_t pos = f->input_pos;
    uint32_t avail = f->input_avail;

    while (out < end) {
        if (tok == 0) {
            const uint8_t* ip = input + pos;
            decode_whole_tokens(out, end, ip, ip + avail);
            uint32_t taken = static_cast<uint32_t>(ip - (input + pos));
            pos += taken;
            avail -= taken;
            if (out >= end) break;

            // The next token is cut by the end of the buffered input or of the block.
            if (avail < 8) {
                if (!f->input_ended) {
                    std::memmove(input, input + pos, avail);
                    pos = 0;
                    size_t want = ENTRY_BLOCK - avail;
                    size_t got = host_read(f->fd, input + avail, want);
                    if (got < want) f->input_ended = true;
                    avail += static_cast<uint32_t>(got);
                    std::memset(input + avail, 0, PAD_ZEROS);
                } else if (avail == 0) {
                    // Only zero bytes are left: each is a one-byte literal run of a zero.
                    std::memset(out, 0, static_cast<size_t>(end - out));
                    out = end;
                    break;
                }
            }
            uint32_t used = parse_token(input + pos, tok, dist);
            if (used > avail) used = avail;  // the missing bytes were zeros
            pos += used;
            avail -= used;
            if (tok == 0) continue;
        }

        uint32_t room = static_cast<uint32_t>(end - out);
        uint32_t k = tok < room ? tok : room;
        tok -= k;
        if (dist != 0) {
            copy_match(out, dist, k);
        } else if (k <= avail) {
            std::memcpy(out, input + pos, k);
            pos += k;
            avail -= k;
        } else {
            // The run continues past the buffered input: take what is there, refill the whole
            // buffer, take the rest; bytes the file cannot supply are zeros.
            std::memcpy(out, input + pos, avail);
            uint32_t rest = k - avail;
            size_t got = 0;
            if (!f->input_ended) {
                got = host_read(f->fd, input, ENTRY_BLOCK);
                if (got < ENTRY_BLOCK) f->input_ended = true;
            }
            std::memset(input + got, 0, PAD_ZEROS);
            uint32_t take = rest < got ? rest : static_cast<uint32_t>(got);
            std::memcpy(out + avail, input, take);
            std::memset(out + avail + take, 0, rest - take);
            pos = take;
            avail = static_cast<uint32_t>(got) - take;
        }
        out += k;
    }

    f->token_remaining = tok;
    f->token_distance = dist;
    f->input_pos = pos;
    f->input_avail = avail;
    f->produced += n;
}

bool entry_stream_reaches(int fd, uint64_t start, uint64_t available, uint32_t size) {
    // Walks the tokens without producing anything: a literal run's bytes are stepped over, a copy
    // only counts. The stream may start a token in the last bytes; what lies behind the end of the
    // file reads as zeros, as in the decoder.
    constexpr uint32_t PIECE = 16384;
    uint8_t buf[PIECE + 8];
    uint64_t base = 0, have = 0;  // buf holds stream bytes [base, base + have)
    uint64_t at = 0, produced = 0;
    while (produced < size) {
        if (at >= available) return false;
        if (at < base || at + 7 > base + have) {
            if (!host_seek(fd, start + at)) return false;
            uint64_t want = available - at < PIECE ? available - at : PIECE;
            have = host_read(fd, buf, size_t(want));
            if (have == 0) return false;
            base = at;
            std::memset(buf + have, 0, 8);
        }
        uint32_t len, dist;
        at += parse_token(buf + (at - base), len, dist);
        if (dist == 0) at += len;
        produced += len;
    }
    return true;
}
