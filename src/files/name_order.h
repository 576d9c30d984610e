// The per-character weights of the Windows string order (user locale Japanese), generated into
// name_order_table.cpp from the Windows API oracle's sort keys. Only name_compare.cpp reads them.
#pragma once
#include <cstddef>
#include <cstdint>

// How a character takes part in the order (see name_compare.cpp).
enum NameWeightKind : uint8_t {
    NW_UNSORTABLE,  // no weight at all
    NW_NORMAL,      // a = script, b = primary, c = diacritic, d = case
    NW_WIDE,        // a, b, c = three primary bytes, d = case; no diacritic
    NW_KANA,        // a = script, b = primary, c = diacritic, d = kana flags (KANA_*)
    NW_MARK,        // prolonged sound or iteration mark: a = 1 (prolonged) or 0, b = diacritic,
                    // c = KANA_FULL_WIDTH when the mark is full width
    NW_NONSPACE,    // a = diacritic added to the character before
    NW_PUNCT,       // word sort: a = weight, b = case | diacritic << 3, on the last level only
    NW_EXPANSION,   // a = index into NAME_EXPANSIONS: sorts as two characters
};

constexpr uint8_t KANA_FULL_SIZE = 0x02;   // not a small kana
constexpr uint8_t KANA_HIRAGANA = 0x20;
constexpr uint8_t KANA_FULL_WIDTH = 0x01;

struct NameWeight {
    uint8_t kind, a, b, c, d;
};

// `count` characters from code `start` (a single byte, or lead byte x 256 + trail byte), all of
// one kind; for NW_NORMAL, NW_WIDE and NW_KANA the 16-bit number a x 256 + b counts up by one
// from each code to the next.
struct NameWeightRun {
    uint16_t start;
    uint16_t count;
    NameWeight w;
};
extern const NameWeightRun NAME_WEIGHT_RUNS[];
extern const size_t NAME_WEIGHT_RUN_COUNT;

// The two characters an NW_EXPANSION sorts as: script, primary, diacritic, case each.
struct NameExpansion {
    uint8_t part[2][4];
};
extern const NameExpansion NAME_EXPANSIONS[];
