// Name keys for matching host file names the way Windows file systems do: canonical equivalence
// (so that "か" + U+3099 matches "が", "e" + U+0301 matches "é" and jamo match a Hangul syllable) and
// simple case folding in every script (so that "Ａ" matches "ａ", "Д" matches "д" and "Ա" matches
// "ա"). A key is the name canonically decomposed, case folded and decomposed again, with combining
// marks in canonical order; two names with the same key are the same name to Windows. The character
// data comes from utf8proc. Folding is per character, as Windows compares names: "ß" stays apart
// from "ss" and the ligature "ﬀ" from "ff", and the Turkic dotted and dotless i stay apart from i.
#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "files/files_internal.h"

namespace {

// Bytes that are not UTF-8 stand for themselves, as lone surrogates U+DC80..U+DCFF, which no valid
// UTF-8 name can contain.
constexpr uint32_t RAW_BYTE = 0xDC00;

bool is_raw_byte(uint32_t cp) { return cp >= RAW_BYTE + 0x80 && cp <= RAW_BYTE + 0xFF; }

void decode_utf8(std::string_view s, std::vector<uint32_t>& out) {
    size_t i = 0, n = s.size();
    while (i < n) {
        auto b = static_cast<uint8_t>(s[i]);
        uint32_t cp = 0;
        size_t len = 0;
        if (b < 0x80) { cp = b; len = 1; }
        else if (b >= 0xC2 && b < 0xE0) { cp = b & 0x1F; len = 2; }
        else if (b >= 0xE0 && b < 0xF0) { cp = b & 0x0F; len = 3; }
        else if (b >= 0xF0 && b < 0xF5) { cp = b & 0x07; len = 4; }
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            auto c = static_cast<uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80) ok = false;
            cp = cp << 6 | (c & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8 either.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (!ok) {
            out.push_back(RAW_BYTE + b);
            ++i;
        } else {
            out.push_back(cp);
            i += len;
        }
    }
}

void encode_utf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Appends the canonical decomposition of a code point (itself when it has none).
void decompose(uint32_t cp, std::vector<uint32_t>& out) {
    if (is_raw_byte(cp)) {  // no character data
        out.push_back(cp);
        return;
    }
    utf8proc_int32_t buf[8];
    utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), buf, 8,
                                                 UTF8PROC_DECOMPOSE, nullptr);
    if (n <= 0 || n > 8) {
        out.push_back(cp);
        return;
    }
    for (utf8proc_ssize_t i = 0; i < n; ++i) out.push_back(static_cast<uint32_t>(buf[i]));
}

// Simple case folding: the lower case of the upper case, so that every spelling of a letter
// (upper, lower, title case and variants such as final sigma or long s) lands on one code point.
// The Turkic I with dot and dotless i have no simple folding and stand for themselves.
uint32_t fold(uint32_t cp) {
    if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
    if (cp == 0x0130 || cp == 0x0131 || is_raw_byte(cp)) return cp;
    const auto c = static_cast<utf8proc_int32_t>(cp);
    return static_cast<uint32_t>(utf8proc_tolower(utf8proc_toupper(c)));
}

uint8_t combining_class(uint32_t cp) {
    if (cp < 0x300 || is_raw_byte(cp)) return 0;
    return static_cast<uint8_t>(utf8proc_get_property(static_cast<utf8proc_int32_t>(cp))->combining_class);
}

}  // namespace

void name_code_points(std::string_view name, std::vector<uint32_t>& out) { decode_utf8(name, out); }

std::string host_name_key(std::string_view name) {
    bool ascii = true;
    for (char c : name) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
    std::string key;
    key.reserve(name.size());
    if (ascii) {
        for (char c : name) key.push_back(static_cast<char>(fold(static_cast<uint8_t>(c))));
        return key;
    }

    std::vector<uint32_t> cps, decomposed, folded;
    decode_utf8(name, cps);
    for (uint32_t cp : cps) decompose(cp, decomposed);
    for (uint32_t cp : decomposed) decompose(fold(cp), folded);
    // Canonical order: marks in a row sorted by combining class, stably.
    for (size_t i = 0; i < folded.size();) {
        if (combining_class(folded[i]) == 0) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < folded.size() && combining_class(folded[j]) != 0) ++j;
        std::stable_sort(folded.begin() + static_cast<std::ptrdiff_t>(i),
                         folded.begin() + static_cast<std::ptrdiff_t>(j),
                         [](uint32_t a, uint32_t b) { return combining_class(a) < combining_class(b); });
        i = j;
    }
    for (uint32_t cp : folded) encode_utf8(cp, key);
    return key;
}
