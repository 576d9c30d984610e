// Game file names: the "*entry*archive" split, the entry-name hash and the name order.
#include <gtest/gtest.h>

#include <cstring>

#include "files/files.h"

namespace {

TEST(SplitArchiveName, Cases) {
    struct Case {
        const char* name;
        bool is_entry;
        const char* entry;
        const char* file;
    };
    const Case cases[] = {
        {"*BGM01.OGG*data.kxp", true, "bgm01.ogg", "data.kxp"},
        {"**data.kxp", true, " ", "data.kxp"},
        {"*a*b*c", true, "a", "b*c"},
        {"*noarchive", false, "", "*noarchive"},
        {"*", false, "", "*"},
        {"plain.ksb", false, "", "plain.ksb"},
        {"", false, "", ""},
        // A lead byte takes the next byte with it unexamined: a trail byte '*' does not end the name.
        {"*\x81\x2A" "A*x.kxp", true, "\x81\x2A" "a", "x.kxp"},
        // Only A-Z are lowered; a trail byte in that range is kept.
        {"*\x83\x41Z*x", true, "\x83\x41z", "x"},
        // A lead byte at the very end of the text stands alone.
        {"*ab\x83", false, "", "*ab\x83"},
    };
    for (const Case& c : cases) {
        std::string entry = "junk", file = "junk";
        EXPECT_EQ(split_archive_name(c.name, entry, file), c.is_entry) << c.name;
        EXPECT_EQ(entry, c.entry) << c.name;
        EXPECT_EQ(file, c.file) << c.name;
    }
}

TEST(NameHash, KnownValues) {
    // Values worked out by hand and with a separate script from the hash's definition.
    EXPECT_EQ(name_hash("abc", 3), 81275u);
    EXPECT_EQ(name_hash(" ", 1), 32u);
    EXPECT_EQ(name_hash("", 0), 0u);
    EXPECT_EQ(name_hash("bgm01.ogg", 9), 454477u);
    // High bytes count as negative values.
    EXPECT_EQ(name_hash("\x83\x5A\x81\x5B\x83\x75.dat", 10), 4292983494u);
}

// Names in the order lstrcmpA puts them under the Japanese user locale (read from the Windows API
// oracle under Wine); every pair is checked both ways. The full check is name_order_test.cpp.
TEST(NameCompare, OrderTable) {
    const char* order[] = {
        "",
        "'", "-", "--",               // apostrophe and hyphen weigh only after everything else
        "\xDF",                       // the half-width semi-voiced mark alone
        " ", "\x81\x40",              // blank, then the ideographic blank
        "!", "\"", "#", "$", "%", "&", "(", ")", "*", ",", "\x81\x41", ".", "/", ":", ";", "?", "@",
        "[", "]", "^", "_", "`", "{", "|", "}", "~", "\\", "+", "<", "=", ">",
        "\x81\x45",                   // katakana middle dot
        "0", "09", "1", "\x82\x50", "10", "2", "9",  // full-width 1 between 1 and 2
        "a", "a\x01", "a-", "A", "A-", "\x82\x60", "aa", "aA", "Aa", "AA", "ab", "B",
        "bg.bmp", "bg.ogg", "bg_01", "bg_01.bmp", "bg_40.bmp", "bg01", "bg-01", "bg1", "bga",
        "coop", "coo-p", "co'op", "co-op", "cop",  // a later hyphen sorts first
        "z", "Z",
        "\xB1", "\x83\x41", "\x82\xA0", ("\x82\xA0" "a"),  // half-width, katakana, hiragana a
        ("\x83\x4A\x83\x41"), ("\x83\x4A\x81\x5B"),  // ka-a before ka and the prolonged mark
        "\x88\x9F",                   // kanji last
        "\xE0\x40",
    };
    const size_t n = sizeof order / sizeof order[0];
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(name_compare(order[i], order[i]), 0) << "'" << order[i] << "'";
        for (size_t j = i + 1; j < n; ++j) {
            EXPECT_LT(name_compare(order[i], order[j]), 0) << "'" << order[i] << "' < '" << order[j] << "'";
            EXPECT_GT(name_compare(order[j], order[i]), 0) << "'" << order[j] << "' > '" << order[i] << "'";
        }
    }
}

TEST(NameCompare, EqualityAsWindows) {
    // Strings that tie on every level but word sort still differ there.
    const char* differ[][2] = {{"a\x01" "b", "ab\x01"}, {"x\x7F", "x\x1F"}};
    for (auto& p : differ) {
        EXPECT_NE(name_compare(p[0], p[1]), 0) << p[0];
        EXPECT_EQ(name_compare(p[0], p[1]), -name_compare(p[1], p[0]));
    }
    // The NEC-selected and the IBM code of one kanji are one character to Windows.
    EXPECT_EQ(name_compare("\xED\x40", "\xFA\x5C"), 0);
    EXPECT_EQ(name_compare(nullptr, ""), 0);
}

}  // namespace
