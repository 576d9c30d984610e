// The save codec. The compressor's output is defined by a plain algorithm (2-byte hash buckets,
// every chain searched to its end, greedy parsing); this implementation finds exactly the same
// matches much faster, and the decompressor is a bounds-checked single pass.
//
// Why the fast search gives the same output: at position cur the defined search examines every
// earlier position p with cur - 8192 <= p < cur whose first three bytes equal those at cur, from the
// most recent to the oldest, and keeps a candidate only when it is strictly longer. The result is
// therefore the longest match within distance 1..8192 (at least 3 bytes), and among equally long
// ones the nearest. Any search that finds that pair produces identical tokens. Ours
//  - files every position in hash chains over its first 3 bytes and over its first 8 (collisions
//    are rejected by the length compare; 8 equal bytes are not filed and never followed),
//  - rejects a candidate unless its byte at offset `best` matches (it cannot be longer otherwise),
//  - treats a run of one repeated byte in the chain as a whole: only one position of it can be the
//    best, and its place follows from the run's end and the run length at cur,
//  - after each improvement follows the chain of another piece of the match, or of the piece that
//    ends one byte past it: every longer candidate holds that piece at the same offset, so it is
//    in that chain and none is missed; a piece whose chain holds no older entry ends the search,
//  - stops as soon as the match reaches the end of the input.

#include "common/byteorder.h"
#include "savedata/codec.h"

#include <cstdlib>
#include <cstring>

namespace {

// ---- Types and constants -------------------------------------------------------------------

constexpr uint32_t WINDOW = 8192;
constexpr uint32_t WINDOW_MASK = WINDOW - 1;
constexpr uint32_t MIN_MATCH = 3;
// Chain entries hold position + BIAS so that 0 means "no entry" and is always outside the window.
constexpr uint32_t BIAS = WINDOW + 1;
constexpr uint32_t NO_ENTRY = 0;
// Inputs this large would overflow the biased positions; they are stored uncompressed.
constexpr uint32_t COMPRESS_MAX = 0xFFFF0000u;
constexpr int HASH_BITS_MAX = 14;
constexpr int HASH_BITS_MIN = 10;
// The long pieces' heads are this many bits fewer: their chains are short anyway, and the smaller
// table keeps filing cheap.
constexpr int LONG_HASH_BITS_LESS = 2;
// The second set of chains files longer pieces: once a match is that long, candidates that can
// beat it are found among far fewer entries, which keeps small alphabets and regular records fast.
constexpr uint32_t LONG_PIECE = 8;
// How many pieces of a new best match are tried per set of chains when choosing the chain to
// follow, and how many newer entries may be passed when entering a chain at its head.
constexpr uint32_t SWITCH_TRIES = 8;
constexpr int HEAD_STEPS = 8;

struct Match {
    uint32_t length;    // 0: no match
    uint32_t distance;  // 1..WINDOW
};

// Hash chains over pieces of `piece` bytes: head[hash] is the newest position filed under that
// hash, prev[position mod WINDOW] the next older one.
struct Chains {
    uint32_t piece;
    int shift;  // 64 - hash bits
    uint32_t* head;
    uint32_t* prev;
};

struct Compressor {
    const uint8_t* in;
    uint32_t n;
    Chains chains[2];  // [0]: MIN_MATCH-byte pieces, [1]: LONG_PIECE-byte pieces
};

// ---- Internal helpers ----------------------------------------------------------------------

inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The 8 bytes at p as a little-endian number, so that masking keeps the first bytes.
inline uint64_t load_le64(const uint8_t* p) {
    uint64_t v = load64(p);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

inline uint32_t hash_value(uint64_t v, int shift) {
    return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> shift);
}

// The first MIN_MATCH bytes at p as a number (p + MIN_MATCH <= n).
inline uint64_t short_piece(const Compressor& c, uint32_t p) {
    if (p + 8 <= c.n) return load_le64(c.in + p) & 0xFFFFFF;
    return c.in[p] | (c.in[p + 1] << 8) | (c.in[p + 2] << 16);
}

// Hash of the piece at p that the chains file (p + ch.piece <= n).
inline uint32_t piece_hash(const Compressor& c, const Chains& ch, uint32_t p) {
    static_assert(LONG_PIECE == 8, "long pieces are loaded as one 64-bit word");
    return hash_value(&ch == &c.chains[0] ? short_piece(c, p) : load_le64(c.in + p), ch.shift);
}

// True when all 8 bytes of the piece are the same. Such long pieces are not filed (half of a save
// stream is zero padding) and so never chosen as the chain to follow.
inline bool uniform(uint64_t piece) { return piece == 0x0101010101010101ull * (piece & 0xFF); }

inline void chain_insert(Chains& ch, uint32_t h, uint32_t p) {
    ch.prev[p & WINDOW_MASK] = ch.head[h];
    ch.head[h] = p + BIAS;
}

// Files position p into the chains whose piece fits before the end. A position with fewer than
// MIN_MATCH bytes left is never searched for (every later search starts after it).
inline void file_position(Compressor& c, uint32_t p) {
    if (p + LONG_PIECE <= c.n) {
        const uint64_t v = load_le64(c.in + p);
        chain_insert(c.chains[0], hash_value(v & 0xFFFFFF, c.chains[0].shift), p);
        if (!uniform(v)) chain_insert(c.chains[1], hash_value(v, c.chains[1].shift), p);
    } else if (p + MIN_MATCH <= c.n) {
        chain_insert(c.chains[0], hash_value(short_piece(c, p), c.chains[0].shift), p);
    }
}

// Number of equal bytes at a and b, at most limit. Words are compared as little-endian numbers, so
// the lowest differing bit lies in the first differing byte.
inline uint32_t common_length(const uint8_t* a, const uint8_t* b, uint32_t limit) {
    uint32_t k = 0;
    while (k + 8 <= limit) {
        const uint64_t x = load_le64(a + k) ^ load_le64(b + k);
        if (x) return k + (static_cast<uint32_t>(__builtin_ctzll(x)) >> 3);
        k += 8;
    }
    while (k < limit && a[k] == b[k]) ++k;
    return k;
}

// Number of bytes from p equal to in[p], at most limit.
inline uint32_t run_forward(const uint8_t* p, uint32_t limit) {
    const uint64_t pattern = 0x0101010101010101ull * p[0];
    uint32_t k = 0;
    while (k + 8 <= limit) {
        const uint64_t x = load_le64(p + k) ^ pattern;
        if (x) return k + (static_cast<uint32_t>(__builtin_ctzll(x)) >> 3);
        k += 8;
    }
    while (k < limit && p[k] == p[0]) ++k;
    return k;
}

// Lowest a >= lo such that every byte of in[a..p] equals in[p].
inline uint32_t run_start(const uint8_t* in, uint32_t p, uint32_t lo) {
    const uint64_t pattern = 0x0101010101010101ull * in[p];
    uint32_t a = p;
    while (a - lo >= 8) {
        const uint64_t x = load_le64(in + a - 8) ^ pattern;
        if (x) return a - (static_cast<uint32_t>(__builtin_clzll(x)) >> 3);
        a -= 8;
    }
    while (a > lo && in[a - 1] == in[p]) --a;
    return a;
}

// The candidate position whose bytes at `offset` a chain entry files, or -1 when the entry leads
// to nothing inside the window (positions >= lo).
inline int64_t candidate_of(uint32_t entry, uint32_t offset, uint32_t lo) {
    const int64_t p = int64_t(entry) - BIAS - offset;
    return p >= lo ? p : -1;
}

// Where the search goes on: chain set, piece offset from cur, and the next entry.
struct Walk {
    const Chains* chains;
    uint32_t offset;
    uint32_t entry;
};

// After a new best match at best_pos, picks the chain to go on with. A longer candidate must be
// older than best_pos (every newer one was no longer than an earlier best) and repeat every piece
// of bytes cur + j .. cur + j + piece - 1 with j + piece <= best + 1, so it is filed, at position
// candidate + j, in the chain of each such piece (when j < cur - best_pos, so that candidate + j
// lies before cur and has been filed). Of the pieces tried, the one whose chain has the oldest
// next candidate wins. Returns false when one of them has no candidate left: then nothing can be
// longer than best. Pieces inside the run of one byte at cur (run bytes long) are not tried: their
// chains hold every position of every such run, and the chain at cur handles runs as a whole.
bool choose_chain(const Compressor& c, uint32_t cur, uint32_t lo, uint32_t best, uint32_t best_pos, uint32_t run,
                  Walk& w) {
    const uint32_t d = cur - best_pos;
    int64_t reach_best = candidate_of(w.entry, w.offset, lo);
    if (reach_best < 0) return false;
    for (const Chains& ch : c.chains) {
        if (best + 1 < ch.piece) break;
        // The piece that ends with the byte after the match: candidates filed under it already
        // agree one byte further than best. Its chain is entered at the head, passing entries
        // newer than best_pos.
        const bool long_piece = &ch != &c.chains[0];
        const uint32_t last = best + 1 - ch.piece;
        if (last < d && best + 1 > run && !(long_piece && uniform(load_le64(c.in + cur + last)))) {
            uint32_t e = ch.head[piece_hash(c, ch, cur + last)];
            for (int step = 0; step < HEAD_STEPS; ++step) {
                const int64_t r = candidate_of(e, last, lo);
                if (r < 0) return false;
                if (r < best_pos) {
                    if (r < reach_best) {
                        reach_best = r;
                        w = {&ch, last, e};
                    }
                    break;
                }
                e = ch.prev[(r + last) & WINDOW_MASK];
            }
        }
        if (best < ch.piece) continue;
        // Pieces inside the match: the new best itself is filed in their chains, at best_pos + j.
        uint32_t j_max = best - ch.piece;
        if (j_max > d - 1) j_max = d - 1;
        const uint32_t tries = j_max + 1 < SWITCH_TRIES ? j_max + 1 : SWITCH_TRIES;
        for (uint32_t t = 0; t < tries; ++t) {
            // All pieces of a short match; of a long one the last few and a spread over the rest.
            uint32_t j = j_max - t;
            if (tries == SWITCH_TRIES && t >= tries / 2) {
                j = static_cast<uint32_t>(uint64_t(j_max) * (tries - 1 - t) / (tries / 2));
            }
            if (j + ch.piece <= run || (long_piece && uniform(load_le64(c.in + best_pos + j)))) continue;
            const uint32_t e = ch.prev[(best_pos + j) & WINDOW_MASK];
            const int64_t r = candidate_of(e, j, lo);
            if (r < 0) return false;
            if (r < reach_best) {
                reach_best = r;
                w = {&ch, j, e};
            }
        }
    }
    return true;
}

// The longest match at cur (at least MIN_MATCH bytes, distance 1..WINDOW), the nearest among
// equally long ones. Needs at least MIN_MATCH bytes left at cur.
Match find_match(const Compressor& c, uint32_t cur) {
    const uint8_t* in = c.in;
    const uint8_t* s = in + cur;
    const uint32_t limit = c.n - cur;
    const uint32_t lo = cur > WINDOW ? cur - WINDOW : 0;
    // Lengths up to `best` cannot win; starting at 2 makes the first 3-byte candidate win.
    uint32_t best = MIN_MATCH - 1;
    uint32_t best_pos = 0;
    // Length of the run of one byte at cur, when cur starts with three equal bytes.
    const uint32_t run = (s[0] == s[1] && s[1] == s[2]) ? run_forward(s, limit) : 0;
    const uint64_t run_pattern = 0x0101010101010101ull * s[0];
    const Chains& shortest = c.chains[0];
    Walk w{&shortest, 0, shortest.head[piece_hash(c, shortest, cur)]};
    for (;;) {
        const int64_t candidate = candidate_of(w.entry, w.offset, lo);
        if (candidate < 0) break;
        const uint32_t p = static_cast<uint32_t>(candidate);
        const uint8_t* q = in + p;
        uint32_t found = 0, found_pos = p;
        if (w.chains == &shortest && w.offset == 0 && run && p >= lo + 8 && load64(q - 8) == run_pattern &&
            q[0] == s[0] && q[1] == s[0] && q[2] == s[0]) {
            // p is the most recent unvisited position of a run [a, e) of the same byte (at least
            // 8 more before it, or taking the run whole would not pay); all of a..p are in this
            // chain, next to each other. From p with e - p > run the match is exactly `run` long,
            // with e - p < run it is e - p long, and only e - p == run may go further; so the
            // best of them is the position nearest to e - run within [a, p].
            const uint32_t a = run_start(in, p - 8, lo);
            const uint64_t e = p + static_cast<uint64_t>(run_forward(q, c.n - p));
            uint64_t pick = e > run ? e - run : 0;
            if (pick < a) pick = a;
            if (pick > p) pick = p;
            found_pos = static_cast<uint32_t>(pick);
            if (in[found_pos + best] == s[best]) found = common_length(s, in + found_pos, limit);
            // Everything older than a is outside the window when a == lo.
            w.entry = a > lo ? shortest.prev[a & WINDOW_MASK] : NO_ENTRY;
        } else {
            if (q[best] == s[best]) found = common_length(s, q, limit);
            w.entry = w.chains->prev[(p + w.offset) & WINDOW_MASK];
        }
        if (found <= best) continue;
        best = found;
        best_pos = found_pos;
        if (best >= limit || !choose_chain(c, cur, lo, best, best_pos, run, w)) break;
    }
    if (best < MIN_MATCH) return {0, 0};
    return {best, cur - best_pos};
}

uint32_t literal_header_size(uint32_t count) {
    return count <= 29 ? 1 : count <= 285 ? 2 : count <= 65821 ? 3 : 5;
}

inline uint8_t* put_be(uint8_t* o, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) *o++ = static_cast<uint8_t>(v >> (8 * i));
    return o;
}

uint8_t* put_literals(uint8_t* o, const uint8_t* from, uint32_t count) {
    if (count <= 29) {
        *o++ = static_cast<uint8_t>(count - 1);
    } else if (count <= 285) {
        *o++ = 29;
        *o++ = static_cast<uint8_t>(count - 30);
    } else if (count <= 65821) {
        *o++ = 30;
        o = put_be(o, count - 286, 2);
    } else {
        *o++ = 31;
        o = put_be(o, count, 4);
    }
    std::memcpy(o, from, count);
    return o + count;
}

uint8_t* put_match(uint8_t* o, uint32_t length, uint32_t distance) {
    const uint32_t d = distance - 1;
    if (length <= 6 && d < 8) {
        *o++ = static_cast<uint8_t>(0x20 | (d << 2) | (length - 3));
    } else if (length <= 6) {
        *o++ = static_cast<uint8_t>(0x80 | ((length - 3) << 5) | (d >> 8));
        *o++ = static_cast<uint8_t>(d);
    } else if (length <= 38 && d < 256) {
        *o++ = static_cast<uint8_t>(0x40 | (length - 7));
        *o++ = static_cast<uint8_t>(d);
    } else {
        *o++ = static_cast<uint8_t>(0x60 | (d >> 8));
        *o++ = static_cast<uint8_t>(d);
        if (length <= 260) {
            *o++ = static_cast<uint8_t>(length - 7);
        } else if (length <= 65796) {
            *o++ = 254;
            o = put_be(o, length - 261, 2);
        } else {
            *o++ = 255;
            o = put_be(o, length - 3, 4);
        }
    }
    return o;
}

// Appends `length` bytes copied from `distance` back; the source may overlap the destination.
inline void copy_back(uint8_t* out, uint32_t o, uint32_t distance, uint32_t length) {
    uint8_t* dst = out + o;
    const uint8_t* src = dst - distance;
    if (distance >= length) {
        std::memcpy(dst, src, length);
    } else if (distance == 1) {
        std::memset(dst, *src, length);
    } else {
        // [src, dst) repeats with period `distance`; each copy doubles that stretch.
        uint32_t span = distance;
        while (length > 0) {
            const uint32_t k = length < span ? length : span;
            std::memcpy(dst, src, k);
            dst += k;
            length -= k;
            span += k;
        }
    }
}

// Decodes tokens until exactly n bytes are in out; false on malformed data (a token or its
// literal bytes past the end, output beyond n, a copy from before the start). With out null,
// only checks: whether the data decodes to exactly n bytes, before a block of n is allocated.
bool decode_all(uint8_t* out, uint32_t n, const uint8_t* data, uint32_t len) {
    uint32_t o = 0, i = 0;
    while (o < n) {
        if (i >= len) return false;
        const uint32_t c = data[i++];
        const uint32_t avail = len - i;  // bytes after the token byte
        const uint32_t room = n - o;
        if (c < 0x20) {
            uint32_t count;
            if (c < 0x1D) {
                count = c + 1;
            } else if (c == 0x1D) {
                if (avail < 1) return false;
                count = data[i] + 30u;
                i += 1;
            } else if (c == 0x1E) {
                if (avail < 2) return false;
                count = be16(data + i) + 286u;
                i += 2;
            } else {
                if (avail < 4) return false;
                count = be32(data + i);
                i += 4;
            }
            if (count > room || count > len - i) return false;
            if (out) std::memcpy(out + o, data + i, count);
            o += count;
            i += count;
            continue;
        }
        uint32_t distance;
        uint64_t length;
        if (c < 0x40) {
            length = (c & 3) + 3;
            distance = ((c >> 2) & 7) + 1;
        } else if (c < 0x60) {
            if (avail < 1) return false;
            length = (c & 0x1F) + 7;
            distance = data[i++] + 1u;
        } else if (c < 0x80) {
            if (avail < 2) return false;
            distance = ((c & 0x1F) << 8 | data[i]) + 1u;
            const uint32_t e = data[i + 1];
            i += 2;
            if (e <= 253) {
                length = e + 7;
            } else if (e == 254) {
                if (avail - 2 < 2) return false;
                length = be16(data + i) + 261ull;
                i += 2;
            } else {
                if (avail - 2 < 4) return false;
                length = be32(data + i) + 3ull;
                i += 4;
            }
        } else {
            if (avail < 1) return false;
            length = ((c >> 5) & 3) + 3;
            distance = ((c & 0x1F) << 8 | data[i++]) + 1u;
        }
        if (distance > o || length > room) return false;
        if (out) copy_back(out, o, distance, static_cast<uint32_t>(length));
        o += static_cast<uint32_t>(length);
    }
    return true;
}

}  // namespace

// ---- Public functions ----------------------------------------------------------------------

uint32_t save_compress(const uint8_t* in, uint8_t* out, uint32_t n) {
    if (n < 16 || n > COMPRESS_MAX) return 0;
    int bits = HASH_BITS_MIN;
    while (bits < HASH_BITS_MAX && (1u << bits) < n) ++bits;
    const int long_bits = bits - LONG_HASH_BITS_LESS;
    const size_t head_count = size_t(1) << bits;
    const size_t long_head_count = size_t(1) << long_bits;
    const size_t heads = head_count + long_head_count;
    uint32_t* tables = static_cast<uint32_t*>(std::malloc((heads + 2 * WINDOW) * sizeof(uint32_t)));
    if (!tables) return 0;  // stored uncompressed instead
    // Heads must start empty; links are only read after their position has been filed.
    static_assert(NO_ENTRY == 0, "heads are cleared with zeros");
    std::memset(tables, 0, heads * sizeof(uint32_t));
    Compressor c{in, n,
                 {{MIN_MATCH, 64 - bits, tables, tables + heads},
                  {LONG_PIECE, 64 - long_bits, tables + head_count, tables + heads + WINDOW}}};

    uint8_t* o = out;
    uint32_t cur = 0, pending = 0;
    while (cur < n) {
        const Match m = n - cur >= MIN_MATCH ? find_match(c, cur) : Match{0, 0};
        if (m.length == 0) {
            ++pending;
            file_position(c, cur);
            ++cur;
            continue;
        }
        // Give up when the output can no longer end up shorter than the input. This also keeps
        // the literal run and the match (at most 5 + pending + 7 bytes) within n + 5 bytes.
        if (static_cast<uint64_t>(o - out) + pending + 8 >= n) {
            std::free(tables);
            return 0;
        }
        if (pending > 0) {
            o = put_literals(o, in + cur - pending, pending);
            pending = 0;
        }
        o = put_match(o, m.length, m.distance);
        // Matches longer than the window file only their last WINDOW positions: the earlier ones
        // would be overwritten before any later search could see them.
        const uint32_t end = cur + m.length;
        for (uint32_t p = m.length > WINDOW ? end - WINDOW : cur; p < end; ++p) file_position(c, p);
        cur = end;
    }
    std::free(tables);
    const uint64_t size = static_cast<uint64_t>(o - out);
    if (pending > 0) {
        // Only written when the result is shorter than the input, so the output stays within n.
        if (size + literal_header_size(pending) + pending >= n) return 0;
        o = put_literals(o, in + n - pending, pending);
    }
    const uint64_t m = static_cast<uint64_t>(o - out);
    return m < n ? static_cast<uint32_t>(m) : 0;
}

// n == 0 gives a valid 1-byte block (nothing is decoded, the data is not looked at), so that a
// caller can always free the result. Bytes after the token that completes the output are ignored.
uint8_t* save_decompress(uint32_t n, const uint8_t* data, uint32_t len) {
    // The length field is not trusted: the data must really make n bytes before n are taken.
    if (!decode_all(nullptr, n, data, len)) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (!out) return nullptr;
    if (!decode_all(out, n, data, len)) {
        std::free(out);
        return nullptr;
    }
    return out;
}
