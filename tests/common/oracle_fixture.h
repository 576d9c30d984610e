// The Windows API oracle's committed output (tests/data/oracle/, written by scripts/oracle): read
// line by line, gzip-compressed or plain, for the tests that compare the engine with Windows.
#pragma once
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace test_support {

// Every line of tests/data/oracle/NAME without its line feed, skipping the oracle's first line
// (which names the code page and locale it ran with); empty when the file cannot be read.
inline std::vector<std::string> oracle_lines(const char* name) {
    std::vector<std::string> lines;
    gzFile f = gzopen((std::string(ENGINE_TEST_DATA) + "/oracle/" + name).c_str(), "rb");
    if (!f) return lines;
    std::string line;
    char buf[4096];
    bool first = true;
    while (gzgets(f, buf, sizeof buf)) {
        line += buf;
        if (line.empty() || line.back() != '\n') continue;
        line.pop_back();
        if (!first) lines.push_back(line);
        first = false;
        line.clear();
    }
    gzclose(f);
    return lines;
}

// "8341" -> the bytes 0x83 0x41 ("-" is no bytes).
inline std::string oracle_hex(const std::string& hex) {
    std::string out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

}  // namespace test_support
