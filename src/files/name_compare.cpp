// name_compare: the engine's one string comparison, in the order of the Windows system comparison
// (word sort) for the characters that games use in names. Archive writers sorted their record lists
// with the Windows comparison, so the named lookup and the archive tool must agree with it.
//
// Strings are compared in levels; a later level counts only when all earlier ones are equal.
//
//  1. Primary: the characters other than the ignorable ones, one after the other, by weight:
//       - controls (0x01-0x1F, 0x7F) are ignored on this level, and so are the hyphen '-' and the
//         apostrophe '\'' (word sort: "co-op" sorts next to "coop");
//       - blank and symbols first, in this order:
//           blank _ , ; : ! ? . " ( ) [ ] { } @ * / \ & # % ` ^ + < = > | ~ $
//       - then the digits 0 to 9;
//       - then the letters a to z, upper and lower case with the same weight;
//       - then the other single bytes (0x80 and up that do not start a CP932 pair: half-width kana
//         and the rest) by their value;
//       - then the CP932 double-byte characters, by their two-byte code (lead byte * 256 + trail).
//     A string that is a prefix of the other sorts first.
//  2. Case: at the first letter where the two differ in case only, lower case sorts first
//     ("a" < "A", "ab" < "aB" < "Ab").
//  3. Hyphens and apostrophes: the lists of (position, character) of these characters, where the
//     position counts the primary characters in front of it, compared pair by pair: the smaller
//     position first, then '-' before '\''; a string with fewer of them first ("coop" < "co-op").
//  4. Bytes: finally the plain byte values, so that only identical strings compare equal.
#include <cstring>

#include "files/files.h"
#include "platform/encoding.h"

namespace {

constexpr uint32_t W_IGNORED = 0;        // control characters: no weight on any level but the last
constexpr uint32_t W_SPECIAL = 1;        // '-' and '\'': weight only on level 3
constexpr uint32_t W_SYMBOL = 0x10;      // + rank in SYMBOL_ORDER
constexpr uint32_t W_DIGIT = 0x40;       // + digit
constexpr uint32_t W_LETTER = 0x60;      // + letter index
constexpr uint32_t W_HIGH_BYTE = 0x100;  // + byte value
constexpr uint32_t W_DOUBLE = 0x10000;   // + two-byte code

constexpr char SYMBOL_ORDER[] = " _,;:!?.\"()[]{}@*/\\&#%`^+<=>|~$";

struct ByteWeights {
    uint32_t w[256];
    constexpr ByteWeights() : w{} {
        for (int b = 0; b < 256; ++b) w[b] = b >= 0x80 ? W_HIGH_BYTE + b : W_IGNORED;
        for (int i = 0; SYMBOL_ORDER[i]; ++i) w[static_cast<uint8_t>(SYMBOL_ORDER[i])] = W_SYMBOL + i;
        w[uint8_t('-')] = W_SPECIAL;
        w[uint8_t('\'')] = W_SPECIAL;
        for (int d = 0; d < 10; ++d) w['0' + d] = W_DIGIT + d;
        for (int l = 0; l < 26; ++l) w['a' + l] = w['A' + l] = W_LETTER + l;
    }
};
constexpr ByteWeights WEIGHTS;

// The next character of a string that has a primary weight; p is advanced past it. Returns 0 at the
// end. *upper tells whether it was an upper-case letter.
inline uint32_t next_primary(const uint8_t*& p, bool* upper) {
    for (;;) {
        uint8_t c = *p;
        if (c == 0) return 0;
        if (cp932_is_lead(c) && p[1] != 0) {
            uint32_t code = (static_cast<uint32_t>(c) << 8) | p[1];
            p += 2;
            *upper = false;
            return W_DOUBLE + code;
        }
        ++p;
        uint32_t w = WEIGHTS.w[c];
        if (w > W_SPECIAL) {
            *upper = c >= 'A' && c <= 'Z';
            return w;
        }
    }
}

// The next hyphen or apostrophe of a string: its character and the count of primary characters in
// front of it (carried in *pos across calls). Returns 0 at the end.
inline uint8_t next_special(const uint8_t*& p, uint32_t* pos) {
    for (;;) {
        uint8_t c = *p;
        if (c == 0) return 0;
        if (cp932_is_lead(c) && p[1] != 0) {
            p += 2;
            ++*pos;
            continue;
        }
        ++p;
        uint32_t w = WEIGHTS.w[c];
        if (w == W_SPECIAL) return c;
        if (w != W_IGNORED) ++*pos;
    }
}

}  // namespace

int name_compare(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    const auto* pa = reinterpret_cast<const uint8_t*>(a);
    const auto* pb = reinterpret_cast<const uint8_t*>(b);

    int case_order = 0;
    for (;;) {
        bool ua = false, ub = false;
        uint32_t wa = next_primary(pa, &ua);
        uint32_t wb = next_primary(pb, &ub);
        if (wa != wb) return wa < wb ? -1 : 1;
        if (wa == 0) break;
        if (case_order == 0 && ua != ub) case_order = ua ? 1 : -1;
    }
    if (case_order != 0) return case_order;

    pa = reinterpret_cast<const uint8_t*>(a);
    pb = reinterpret_cast<const uint8_t*>(b);
    uint32_t pos_a = 0, pos_b = 0;
    for (;;) {
        uint8_t ca = next_special(pa, &pos_a);
        uint8_t cb = next_special(pb, &pos_b);
        if (ca == 0 || cb == 0) {
            if (ca != cb) return ca == 0 ? -1 : 1;
            break;
        }
        if (pos_a != pos_b) return pos_a < pos_b ? -1 : 1;
        if (ca != cb) return ca == '-' ? -1 : 1;
    }

    int c = std::strcmp(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
