// name_compare: the engine's one string comparison, exactly as lstrcmpA orders CP932 text under
// the Japanese user locale. Archive writers sorted their record lists with it, the Windows engine's
// named lookup stops at the first greater record, and scripts compare texts with it (op 83).
//
// Each character has weights (name_order_table.cpp, generated from the Windows sort keys). A
// string gives five keys, compared in turn; a later key counts only when all earlier ones are
// equal, and where one key is a prefix of the other, the shorter sorts first unless said otherwise:
//  1. primary: the script and primary weight of each character (three bytes for private-use
//     characters, two characters' worth for an expansion such as a unit symbol);
//  2. diacritic: one byte per character with a primary weight; a voiced sound mark adds its weight
//     to the byte before it; trailing bytes of 2 (none) do not count;
//  3. case: one byte per character (upper case, full width); trailing 2s do not count;
//  4. kana, only when both strings hold kana: four levels, one byte per kana: small before full
//     size, the prolonged sound mark after the vowel it repeats, katakana before hiragana, half
//     width before full width; trailing defaults do not count, and on the size, kind and width
//     levels the longer key sorts first. A string with kana sorts after one without;
//  5. word sort: the hyphen, apostrophe and control characters have no primary weight; each gives
//     its position (counted in primary weights before it, earlier positions sorting later) and
//     its own weight, on this last level only.
// The prolonged sound mark and the iteration marks take the weights of the character before them
// (skipping voiced marks): a kana's vowel (prolonged mark) or the whole kana (iteration marks),
// with kana levels of their own; any other character is repeated as it is; at the start, or after
// an expansion, they sort as a weight above every character.
#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/name_order.h"
#include "platform/encoding.h"

namespace {

constexpr uint16_t INVALID_CHAR = 0x8145;  // what a lead byte without its trail byte sorts as
constexpr uint8_t SCRIPT_PUNCT = 0x06;     // the script a repeated word-sort character shows
constexpr uint8_t NO_WEIGHT = 2;           // the diacritic and case byte of "nothing special"
constexpr uint8_t KANA_BASE = 0xC4;
// The kana level bytes that do not count at the end of their key.
constexpr uint8_t KANA_DEFAULT[4] = {KANA_BASE | KANA_FULL_SIZE, 3, KANA_BASE | KANA_HIRAGANA,
                                     KANA_BASE | KANA_FULL_WIDTH};

NameWeight weight_of(uint16_t code) {
    size_t lo = 0, hi = NAME_WEIGHT_RUN_COUNT;
    while (lo < hi) {  // the last run that starts at or before code
        size_t mid = (lo + hi) / 2;
        if (NAME_WEIGHT_RUNS[mid].start <= code) lo = mid + 1;
        else hi = mid;
    }
    if (lo > 0) {
        const NameWeightRun& run = NAME_WEIGHT_RUNS[lo - 1];
        const uint16_t offset = uint16_t(code - run.start);
        if (offset < run.count) {
            NameWeight w = run.w;
            if (w.kind == NW_NORMAL || w.kind == NW_WIDE || w.kind == NW_KANA) {
                const uint16_t v = uint16_t((w.a << 8 | w.b) + offset);
                w.a = uint8_t(v >> 8);
                w.b = uint8_t(v);
            }
            return w;
        }
    }
    // A lead byte with a byte that is no trail byte of it: one character, as U+30FB sorts.
    return code == INVALID_CHAR ? NameWeight{NW_UNSORTABLE, 0, 0, 0, 0} : weight_of(INVALID_CHAR);
}

struct SortKeys {
    std::string primary, diacritic, casing, special;
    std::string kana[4];
    bool has_kana = false;
};

void add_normal(SortKeys& k, uint8_t script, uint8_t primary, uint8_t diacritic, uint8_t casing) {
    k.primary += char(script);
    k.primary += char(primary);
    k.diacritic += char(diacritic);
    k.casing += char(casing);
}

void add_kana(SortKeys& k, uint8_t flags, uint8_t level1) {
    k.kana[0] += char(KANA_BASE | (flags & KANA_FULL_SIZE));
    k.kana[1] += char(level1);
    k.kana[2] += char(KANA_BASE | (flags & KANA_HIRAGANA));
    k.kana[3] += char(KANA_BASE | (flags & KANA_FULL_WIDTH));
    k.has_kana = true;
}

// A prolonged sound or iteration mark at position i of the string's weights.
void add_mark(SortKeys& k, const std::vector<NameWeight>& w, size_t i) {
    const NameWeight mark = w[i];
    for (size_t j = i; j-- > 0;) {
        const NameWeight& p = w[j];
        switch (p.kind) {
            case NW_UNSORTABLE:
            case NW_NONSPACE:
            case NW_MARK:
                continue;
            case NW_EXPANSION:
                break;
            case NW_KANA: {
                uint8_t flags = p.d, primary = p.b;
                if (mark.a == 1) {  // the prolonged mark: the vowel, in the mark's own width
                    primary &= 0x87;
                    flags = uint8_t((flags & ~KANA_FULL_WIDTH) | (mark.c & KANA_FULL_WIDTH));
                }
                add_kana(k, flags, uint8_t(4 + mark.a));
                add_normal(k, p.a, primary, mark.b, NO_WEIGHT);
                return;
            }
            case NW_PUNCT:
                add_normal(k, SCRIPT_PUNCT, p.a, uint8_t(p.b >> 3), NO_WEIGHT);
                return;
            case NW_WIDE:
                k.primary += char(p.a);
                k.primary += char(p.b);
                k.primary += char(p.c);
                k.casing += char(NO_WEIGHT);
                return;
            default:
                add_normal(k, p.a, p.b, p.c, NO_WEIGHT);
                return;
        }
        break;
    }
    k.primary += "\xFF\xFF";
}

SortKeys sort_keys(const char* s) {
    const size_t n = std::strlen(s);
    std::vector<NameWeight> w;
    w.reserve(n);
    for (size_t i = 0; i < n;) {
        const uint8_t b = uint8_t(s[i]);
        uint16_t code = b;
        size_t len = 1;
        if (cp932_is_lead(b)) {
            len = cp932_char_len(s, i, n);
            code = len == 2 ? uint16_t(b << 8 | uint8_t(s[i + 1])) : INVALID_CHAR;
        }
        w.push_back(weight_of(code));
        i += len;
    }
    SortKeys k;
    for (size_t i = 0; i < w.size(); ++i) {
        const NameWeight& c = w[i];
        switch (c.kind) {
            case NW_UNSORTABLE:
                break;
            case NW_NONSPACE:
                if (k.diacritic.empty()) k.diacritic += char(c.a);
                else k.diacritic.back() = char(uint8_t(k.diacritic.back()) + c.a);
                break;
            case NW_PUNCT: {
                const uint16_t pos = uint16_t(-int(k.primary.size() / 2) - 1);
                k.special += char(pos >> 8);
                k.special += char(pos & 0xFF);
                k.special += char(c.a);
                k.special += char(c.b);
                break;
            }
            case NW_EXPANSION:
                for (const auto& part : NAME_EXPANSIONS[c.a].part) add_normal(k, part[0], part[1], part[2], part[3]);
                break;
            case NW_MARK:
                add_mark(k, w, i);
                break;
            case NW_KANA:
                add_kana(k, c.d, 3);
                add_normal(k, c.a, c.b, c.c, NO_WEIGHT);
                break;
            case NW_WIDE:
                k.primary += char(c.a);
                k.primary += char(c.b);
                k.primary += char(c.c);
                k.casing += char(c.d);
                break;
            default:
                add_normal(k, c.a, c.b, c.c, c.d);
                break;
        }
    }
    return k;
}

void trim(std::string& key, uint8_t keep_above) {
    while (!key.empty() && uint8_t(key.back()) <= keep_above) key.pop_back();
}

void trim_default(std::string& key, uint8_t value) {
    while (!key.empty() && uint8_t(key.back()) == value) key.pop_back();
}

// memcmp order; on a common prefix the shorter key first, or last when shorter_last.
int compare_key(const std::string& a, const std::string& b, bool shorter_last = false) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    const int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return (a.size() < b.size()) != shorter_last ? -1 : 1;
}

}  // namespace

int name_compare(const char* a, const char* b) {
    SortKeys ka = sort_keys(a ? a : "");
    SortKeys kb = sort_keys(b ? b : "");
    if (int c = compare_key(ka.primary, kb.primary)) return c;
    trim(ka.diacritic, NO_WEIGHT);
    trim(kb.diacritic, NO_WEIGHT);
    if (int c = compare_key(ka.diacritic, kb.diacritic)) return c;
    trim(ka.casing, NO_WEIGHT);
    trim(kb.casing, NO_WEIGHT);
    if (int c = compare_key(ka.casing, kb.casing)) return c;
    if (ka.has_kana && kb.has_kana) {
        for (int level = 0; level < 4; ++level) {
            trim_default(ka.kana[level], KANA_DEFAULT[level]);
            trim_default(kb.kana[level], KANA_DEFAULT[level]);
            if (int c = compare_key(ka.kana[level], kb.kana[level], level != 1)) return c;
        }
    } else if (ka.has_kana != kb.has_kana) {
        return ka.has_kana ? 1 : -1;
    }
    return compare_key(ka.special, kb.special);
}
