// The profile-file document: splitting into lines, recognising section headers and keys, lookups
// and edits. Pure functions on bytes, shared by the opcodes and the fuzz target.
//
// Lines end at CR LF, LF or a lone CR, as Windows reads them. Line kinds, after leading blanks:
// nothing (blank), '[' with a later ']' (section header, the name between '[' and the last ']',
// trimmed), anything else a key line ("name=value", or a name alone). A line starting with ';' is
// no comment to Windows: it is a key line like any other (";k=1" is the key ";k"). Lines before the
// first header belong to the empty section. Text walks step over CP932 double-byte characters
// whole, because ']' and '\\' can be their second byte.
#include <cstring>

#include "platform/encoding.h"
#include "services/profile.h"

namespace {

constexpr const char* BOM = "\xEF\xBB\xBF";  // UTF-8 byte order mark

enum LineKind { LINE_BLANK, LINE_SECTION, LINE_KEY };

struct LineInfo {
    LineKind kind;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed (quotes still on)
    size_t name_at;     // where the name starts (after leading blanks)
};

// The blanks trimmed around names and values (Ctrl-Z ends old DOS text files).
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0x1A;
}

// No blank byte can be the second byte of a CP932 character, so trimming bytewise is safe.
std::string trim(const std::string& s, size_t from, size_t to) {
    while (from < to && is_blank(s[from])) ++from;
    while (to > from && is_blank(s[to - 1])) --to;
    return s.substr(from, to - from);
}

std::string trim(const std::string& s) { return trim(s, 0, s.size()); }

// Position of the last single-byte `c` of s at or after `from`, or npos.
size_t last_single(const std::string& s, size_t from, char c) {
    size_t found = std::string::npos;
    for (size_t i = from; i < s.size();) {
        size_t len = cp932_char_len(s.data(), i, s.size());
        if (len == 1 && s[i] == c) found = i;
        i += len;
    }
    return found;
}

size_t first_single(const std::string& s, size_t from, char c) {
    for (size_t i = from; i < s.size();) {
        size_t len = cp932_char_len(s.data(), i, s.size());
        if (len == 1 && s[i] == c) return i;
        i += len;
    }
    return std::string::npos;
}

LineInfo classify(const ProfileDoc& doc, size_t index) {
    const std::string& t = doc.lines[index].text;
    size_t start = 0;
    while (start < t.size() && is_blank(t[start])) ++start;
    if (start == t.size()) return {LINE_BLANK, {}, {}, start};
    if (t[start] == '[') {
        size_t close = last_single(t, start + 1, ']');
        if (close != std::string::npos) return {LINE_SECTION, trim(t, start + 1, close), {}, start};
    }
    size_t eq = first_single(t, start, '=');
    if (eq == std::string::npos) return {LINE_KEY, trim(t, start, t.size()), {}, start};
    return {LINE_KEY, trim(t, start, eq), trim(t, eq + 1, t.size()), start};
}

// One section: the header line (npos for the lines before the first header) and the lines after
// it up to the next header.
struct Span {
    size_t header;
    size_t begin, end;
    bool has_keys;
};

std::vector<Span> spans_named(const ProfileDoc& doc, const std::string& name) {
    std::vector<Span> out;
    Span cur{std::string::npos, 0, 0, false};
    bool cur_matches = name.empty();  // the lines before the first header are the empty section
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        LineInfo info = classify(doc, i);
        if (info.kind == LINE_SECTION) {
            cur.end = i;
            if (cur_matches && (cur.header != std::string::npos || cur.has_keys)) out.push_back(cur);
            cur = Span{i, i + 1, 0, false};
            cur_matches = profile_names_equal(info.name, name);
        } else if (info.kind == LINE_KEY) {
            cur.has_keys = true;
        }
    }
    cur.end = doc.lines.size();
    if (cur_matches && (cur.header != std::string::npos || cur.has_keys)) out.push_back(cur);
    return out;
}

bool find_section(const ProfileDoc& doc, const std::string& name, Span& span) {
    std::vector<Span> all = spans_named(doc, name);
    if (all.empty()) return false;
    span = all.front();
    return true;
}

// A name or value as far as its first line break.
std::string one_line(const std::string& s) {
    size_t cut = s.find_first_of("\r\n");
    return cut == std::string::npos ? s : s.substr(0, cut);
}

// New lines take the file's own line ending: LF or CR when it has only those, else CRLF.
std::string newline_of(const ProfileDoc& doc) {
    bool lf = false, cr = false;
    for (const ProfileLine& l : doc.lines) {
        if (l.ending == "\r\n") return "\r\n";
        if (l.ending == "\n") lf = true;
        if (l.ending == "\r") cr = true;
    }
    return lf && !cr ? "\n" : cr && !lf ? "\r" : "\r\n";
}

// Inserts a line before `index`. A line added after a last line without an ending gets none
// itself, and the old last line gets one, so that the file keeps its final-newline style.
void insert_line(ProfileDoc& doc, size_t index, std::string text) {
    std::string nl = newline_of(doc);
    ProfileLine line{std::move(text), nl};
    if (index == doc.lines.size() && !doc.lines.empty() && doc.lines.back().ending.empty()) {
        doc.lines.back().ending = nl;
        line.ending.clear();
    }
    doc.lines.insert(doc.lines.begin() + std::ptrdiff_t(index), std::move(line));
}

// The first line index after the lines of the section's keys (after the header when it has none).
size_t key_insert_point(const ProfileDoc& doc, const Span& span) {
    size_t at = span.begin;
    for (size_t i = span.begin; i < span.end; ++i)
        if (classify(doc, i).kind == LINE_KEY) at = i + 1;
    return at;
}

}  // namespace

ProfileDoc profile_parse(const char* data, size_t size) {
    ProfileDoc doc;
    size_t start = 0;
    if (size >= 3 && std::memcmp(data, BOM, 3) == 0) {
        doc.bom = BOM;
        start = 3;
    }
    // Exactly as many lines as there are, without the doubling a growing vector would do.
    size_t lines = 0;
    for (size_t i = start; i < size; ++i) lines += data[i] == '\n';
    doc.lines.reserve(lines + 1);
    while (start < size) {
        size_t end = start;
        while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
        ProfileLine line;
        line.text.assign(data + start, end - start);
        if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') line.ending = "\r\n";
        else if (end < size) line.ending = data[end] == '\r' ? "\r" : "\n";
        start = end + line.ending.size();
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

std::string profile_text(const ProfileDoc& doc) {
    std::string out = doc.bom;
    for (const ProfileLine& l : doc.lines) out += l.text + l.ending;
    return out;
}

bool profile_names_equal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size();) {
        size_t len = cp932_char_len(a.data(), i, a.size());
        if (len == 2) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
        } else {
            unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
            if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
            if (x != y) return false;
        }
        i += len;
    }
    return true;
}

bool profile_get(const ProfileDoc& doc, const std::string& section, const std::string& key, std::string& value) {
    value.clear();
    Span span;
    if (!find_section(doc, trim(section), span)) return false;
    const std::string want = trim(key);
    for (size_t i = span.begin; i < span.end; ++i) {
        LineInfo info = classify(doc, i);
        if (info.kind != LINE_KEY || !profile_names_equal(info.name, want)) continue;
        std::string& v = info.value;
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
        value = v;
        return true;
    }
    return false;
}

bool profile_set(ProfileDoc& doc, const std::string& section_in, const std::string& key_in,
                 const std::string& value_in) {
    const std::string section = trim(one_line(section_in));
    const std::string key = trim(one_line(key_in));
    std::string value = one_line(value_in);
    size_t lead = 0;
    while (lead < value.size() && is_blank(value[lead])) ++lead;
    value.erase(0, lead);

    Span span;
    if (find_section(doc, section, span)) {
        for (size_t i = span.begin; i < span.end; ++i) {
            LineInfo info = classify(doc, i);
            if (info.kind != LINE_KEY || !profile_names_equal(info.name, key)) continue;
            // The key keeps its spelling and indentation as written in the file.
            std::string text = doc.lines[i].text.substr(0, info.name_at) + info.name + "=" + value;
            if (doc.lines[i].text == text) return false;
            doc.lines[i].text = std::move(text);
            return true;
        }
        insert_line(doc, key_insert_point(doc, span), key + "=" + value);
        return true;
    }
    if (section.empty()) {
        size_t first_header = doc.lines.size();
        for (size_t i = 0; i < doc.lines.size(); ++i)
            if (classify(doc, i).kind == LINE_SECTION) {
                first_header = i;
                break;
            }
        insert_line(doc, first_header, key + "=" + value);
        return true;
    }
    insert_line(doc, doc.lines.size(), "[" + section + "]");
    insert_line(doc, doc.lines.size(), key + "=" + value);
    return true;
}

bool profile_delete_key(ProfileDoc& doc, const std::string& section, const std::string& key_in) {
    Span span;
    if (!find_section(doc, trim(one_line(section)), span)) return false;
    const std::string key = trim(one_line(key_in));
    for (size_t i = span.begin; i < span.end; ++i) {
        LineInfo info = classify(doc, i);
        if (info.kind == LINE_KEY && profile_names_equal(info.name, key)) {
            doc.lines.erase(doc.lines.begin() + std::ptrdiff_t(i));
            return true;
        }
    }
    return false;
}

bool profile_delete_section(ProfileDoc& doc, const std::string& section_in) {
    Span span;
    if (!find_section(doc, trim(one_line(section_in)), span)) return false;
    if (span.header != std::string::npos) {
        doc.lines.erase(doc.lines.begin() + std::ptrdiff_t(span.header), doc.lines.begin() + std::ptrdiff_t(span.end));
        return true;
    }
    // The lines before the first header: their key lines go, blank lines stay.
    for (size_t i = span.end; i-- > span.begin;)
        if (classify(doc, i).kind == LINE_KEY) doc.lines.erase(doc.lines.begin() + std::ptrdiff_t(i));
    return true;
}
