// The code page 932 conversions against the Windows API oracle (MultiByteToWideChar(932),
// WideCharToMultiByte(932) without best fit and IsDBCSLeadByteEx(932), run under Wine by
// scripts/oracle): every single byte, every byte pair and every UTF-16 unit.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "oracle_fixture.h"
#include "platform/encoding.h"

namespace {

std::string utf8_of(const std::vector<unsigned>& units) {
    std::string out;
    for (unsigned u : units) {
        if (u < 0x80) {
            out += char(u);
        } else if (u < 0x800) {
            out += char(0xC0 | u >> 6);
            out += char(0x80 | (u & 0x3F));
        } else {
            out += char(0xE0 | u >> 12);
            out += char(0x80 | (u >> 6 & 0x3F));
            out += char(0x80 | (u & 0x3F));
        }
    }
    return out;
}

struct Oracle {
    std::map<unsigned, std::vector<unsigned>> single, pair;  // bytes -> UTF-16 units
    std::map<unsigned, std::string> encode;                   // unit -> bytes (absent: no form)
    std::map<unsigned, bool> lead;
    std::vector<std::string> comments;
};

Oracle load() {
    Oracle o;
    int part = 0;  // the output's parts end with a comment line
    for (const std::string& line : test_support::oracle_lines("cp932.txt.gz")) {
        if (line[0] == '#') {
            o.comments.push_back(line);
            ++part;
            continue;
        }
        const size_t sp = line.find(' ');
        const unsigned key = unsigned(std::stoul(line.substr(0, sp), nullptr, 16));
        const std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (part == 0) {
            std::vector<unsigned> units;
            for (size_t i = 0; i + 4 <= rest.size(); i += 5) units.push_back(unsigned(std::stoul(rest.substr(i, 4), nullptr, 16)));
            (sp == 2 ? o.single : o.pair)[key] = units;
        } else if (part == 1) {
            o.encode[key] = test_support::oracle_hex(rest);
        } else {
            o.lead[key] = rest == "1";
        }
    }
    return o;
}

TEST(Cp932, DecodesEveryByteAndPairAsWindows) {
    const Oracle o = load();
    ASSERT_EQ(o.single.size(), 256u);
    ASSERT_FALSE(o.comments.empty());
    EXPECT_NE(o.comments[0].find(", 0 do not"), std::string::npos) << o.comments[0];
    long checked = 0, disagree = 0;
    for (unsigned a = 0; a < 256; ++a) {
        const std::string one(1, char(a));
        if (cp932_to_utf8(one) != utf8_of(o.single.at(a)) && ++disagree <= 20) ADD_FAILURE() << "byte " << a;
        ++checked;
        for (unsigned b = 0; b < 256; ++b) {
            // Pairs that do not start with a lead byte convert as their two bytes (the oracle
            // checked it for every one and lists none).
            auto it = o.pair.find(a << 8 | b);
            std::vector<unsigned> want = o.single.at(a);
            if (it != o.pair.end()) want = it->second;
            else want.push_back(o.single.at(b)[0]);
            const std::string two{char(a), char(b)};
            if (cp932_to_utf8(two) != utf8_of(want) && ++disagree <= 20)
                ADD_FAILURE() << std::hex << "pair " << (a << 8 | b);
            ++checked;
        }
    }
    EXPECT_EQ(disagree, 0);
    std::printf("cp932 decode: %ld byte strings, %ld disagree\n", checked, disagree);
}

TEST(Cp932, EncodesEveryUnitAsWindowsWithoutBestFit) {
    const Oracle o = load();
    ASSERT_GT(o.encode.size(), 9000u);
    long disagree = 0;
    for (unsigned u = 0; u < 65536; ++u) {
        auto it = o.encode.find(u);
        std::string got;
        const bool ok = (u >= 0xD800 && u <= 0xDFFF) ? cp932_encode(uint16_t(u)) >= 0
                                                     : utf8_to_cp932(utf8_of({u}), got);
        if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate is not UTF-8; the unit itself has no form.
            if (ok != (it != o.encode.end()) && ++disagree <= 20) ADD_FAILURE() << std::hex << "unit " << u;
            continue;
        }
        if (ok != (it != o.encode.end()) || (ok && got != it->second)) {
            if (++disagree <= 20) ADD_FAILURE() << std::hex << "unit " << u << (ok ? " converted" : " refused");
        }
    }
    EXPECT_EQ(disagree, 0);
    std::printf("cp932 encode: 65536 units, %ld disagree\n", disagree);
    // Typed text drops what has no form and keeps the rest; the wave dash and minus sign that
    // Linux input methods type arrive as the full-width tilde and hyphen-minus of Windows.
    EXPECT_EQ(utf8_to_cp932_lossy("a\xC2\xA5" "b\xE3\x81\x82"), "ab\x82\xA0");
    EXPECT_EQ(utf8_to_cp932_lossy("\xE3\x80\x9C\xE2\x88\x92"), "\x81\x60\x81\x7C");
    std::string name;
    EXPECT_FALSE(utf8_to_cp932("\xE3\x80\x9C", name));  // a file name has no such leeway
}

TEST(Cp932, LeadBytesAsWindows) {
    const Oracle o = load();
    ASSERT_EQ(o.lead.size(), 256u);
    for (unsigned b = 0; b < 256; ++b) EXPECT_EQ(cp932_is_lead(uint8_t(b)), o.lead.at(b)) << b;
}

}  // namespace
