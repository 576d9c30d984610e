// name_compare against the Windows API oracle (lstrcmpA under the Japanese user locale, run under
// Wine by scripts/oracle): every ordered pair of a wide sample of CP932 characters, and a million
// seeded pairs of random short strings.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "files/files.h"
#include "oracle_fixture.h"
#include "random_strings.h"

namespace {

using test_support::oracle_lines;

std::string char_of(unsigned code) {
    std::string s;
    if (code > 0xFF) s += char(code >> 8);
    s += char(code & 0xFF);
    return s;
}

std::string hex_of(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out.empty() ? "(empty)" : out;
}

TEST(NameOrder, EveryPairOfSingleCharactersAsWindows) {
    // The oracle lists every character in lstrcmpA order with its rank (equal ones share it).
    std::map<unsigned, int> rank;
    bool ranks = false;
    for (const std::string& line : oracle_lines("order.txt.gz")) {
        if (line[0] == '#') {
            EXPECT_NE(line.find(", 0 disagree"), std::string::npos) << line;
            ranks = true;
            continue;
        }
        unsigned code;
        int r;
        if (ranks && std::sscanf(line.c_str(), "%x %d", &code, &r) == 2 && line.find(' ') <= 4) rank[code] = r;
    }
    ASSERT_GT(rank.size(), 9000u);
    // All 255 single bytes (a lone lead byte included) and every third double-byte character, so
    // that every row of the code page is in.
    std::vector<std::pair<std::string, int>> sample;
    size_t doubles = 0;
    for (const auto& [code, r] : rank)
        if (code <= 0xFF || doubles++ % 3 == 0) sample.emplace_back(char_of(code), r);
    long long pairs = 0, disagree = 0;
    for (const auto& [a, ra] : sample)
        for (const auto& [b, rb] : sample) {
            const int want = ra < rb ? -1 : ra > rb ? 1 : 0;
            const int got = name_compare(a.c_str(), b.c_str());
            ++pairs;
            if (got != want && ++disagree <= 20)
                ADD_FAILURE() << hex_of(a) << " vs " << hex_of(b) << ": Windows " << want << ", ours " << got;
        }
    EXPECT_EQ(disagree, 0) << "of " << pairs << " ordered pairs of " << sample.size() << " characters";
    std::printf("name order: %lld ordered pairs of %zu characters, %lld disagree\n", pairs, sample.size(), disagree);
}

TEST(NameOrder, MillionRandomStringsAsWindows) {
    std::string results;
    for (const std::string& line : oracle_lines("random.txt.gz")) {
        if (line[0] == '#') EXPECT_NE(line.find(" on 0 of "), std::string::npos) << line;
        else results += line;
    }
    ASSERT_EQ(results.size(), 1000000u);
    OracleRng rng{20261219};
    char a[ORACLE_STRING_MAX], b[ORACLE_STRING_MAX];
    long disagree = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        oracle_random_pair(&rng, a, b);
        const int want = results[i] == '<' ? -1 : results[i] == '>' ? 1 : 0;
        const int got = name_compare(a, b);
        if (got != want && ++disagree <= 20)
            ADD_FAILURE() << "pair " << i << ": " << hex_of(a) << " vs " << hex_of(b) << ": Windows " << want
                          << ", ours " << got;
    }
    EXPECT_EQ(disagree, 0) << "of " << results.size() << " pairs";
    std::printf("name order: %zu random pairs, %ld disagree\n", results.size(), disagree);
}

}  // namespace
