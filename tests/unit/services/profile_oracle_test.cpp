// The profile reader and writer against the Windows API oracle (GetPrivateProfileStringA and
// WritePrivateProfileStringA run under Wine by scripts/oracle on tools/oracle/profile.in): every
// read must give the same value, and every write the same document.
//
// Wine rewrites the whole file on every write (blank lines dropped, CR LF everywhere, blanks
// around '=' removed); Windows edits the file in place, as we do. So a written document is
// compared line by line after dropping blank lines and trimming blanks around names and values.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "oracle_fixture.h"
#include "services/profile.h"

namespace {

using test_support::oracle_hex;

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        const size_t tab = line.find('\t', at);
        out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return out;
        at = tab + 1;
    }
}

// The oracle's field escapes: \r \n \t \\ \xHH; "~" alone stands for a null pointer.
std::string unescape(const std::string& f) {
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '\\' || i + 1 == f.size()) {
            out += f[i];
            continue;
        }
        const char c = f[++i];
        if (c == 'r') out += '\r';
        else if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == 'x') {
            out += char(std::stoi(f.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += c;
    }
    return out;
}

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// The lines that carry meaning: split at CR LF, LF or CR, blank lines dropped, "name = value"
// written "name=value".
std::vector<std::string> meaning(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = trimmed(text.substr(at, end - at));
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        if (line[0] != '[' && eq != std::string::npos)
            line = trimmed(line.substr(0, eq)) + "=" + trimmed(line.substr(eq + 1));
        out.push_back(line);
    }
    return out;
}

TEST(ProfileOracle, ReadsAndWritesAsWindows) {
    // Where we differ on purpose: a value with a line break is cut there (Windows writes it as it
    // is, so a script could add sections and keys through one value).
    const std::map<std::string, std::string> ours = {{"edit07.ini", "[A]\r\nk=v\r\n"}};
    std::map<std::string, std::string> files;
    std::map<std::string, bool> exists;
    bool last_changed = false;
    int reads = 0, writes = 0;
    for (const std::string& line : test_support::oracle_lines("profile.txt")) {
        const std::vector<std::string> f = fields_of(line);
        if (f[0] == "file") {
            files[f[1]] = oracle_hex(f[2]);
            exists[f[1]] = true;
        } else if (f[0] == "get") {
            const ProfileDoc doc = profile_parse(files[f[1]].data(), files[f[1]].size());
            std::string value;
            profile_get(doc, unescape(f[2]), unescape(f[3]), value);
            EXPECT_EQ(value, oracle_hex(f[4])) << line;
            ++reads;
        } else if (f[0] == "put") {
            ProfileDoc doc = profile_parse(files[f[1]].data(), files[f[1]].size());
            if (f[3] == "~") last_changed = profile_delete_section(doc, unescape(f[2]));
            else if (f[4] == "~") last_changed = profile_delete_key(doc, unescape(f[2]), unescape(f[3]));
            else last_changed = profile_set(doc, unescape(f[2]), unescape(f[3]), unescape(f[4]));
            files[f[1]] = profile_text(doc);
            exists[f[1]] = exists[f[1]] || last_changed;
        } else if (f[0] == "dump") {
            ++writes;
            if (f[2] == "missing") {
                EXPECT_FALSE(exists[f[1]]) << f[1] << ": Windows writes no file";
                continue;
            }
            auto it = ours.find(f[1]);
            if (it != ours.end()) {
                EXPECT_EQ(files[f[1]], it->second) << f[1];
                continue;
            }
            EXPECT_EQ(meaning(files[f[1]]), meaning(oracle_hex(f[2]))) << f[1] << ": ours\n" << files[f[1]];
        }
    }
    EXPECT_GE(reads, 70);
    EXPECT_GE(writes, 30);
    std::printf("profile files: %d reads and %d writes compared with Windows\n", reads, writes);
}

}  // namespace
