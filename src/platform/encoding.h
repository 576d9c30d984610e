// Text encodings at the engine's edges. Inside the engine every text is CP932 (Shift-JIS) bytes;
// conversion to UTF-8 happens only where a text leaves for the host (file names, fonts, clipboard,
// dialogs, window title, stderr) or comes in from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// True for a CP932 lead byte: it and the byte after it form one double-byte character, and every
// text walk steps over the pair together.
inline bool cp932_is_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Length in bytes of the character that starts at text[i] (1 or 2; 1 when a lead byte ends the text).
inline size_t cp932_char_len(const char* text, size_t i, size_t n) {
    return (cp932_is_lead(static_cast<uint8_t>(text[i])) && i + 1 < n && text[i + 1] != 0) ? 2 : 1;
}

// Bytes of the longest run of whole characters at the start of text[0, n) that fits in `limit`
// bytes: a double-byte character that would straddle the limit is left out.
inline size_t cp932_fit(const char* text, size_t n, size_t limit) {
    size_t keep = 0;
    while (keep < n) {
        size_t len = cp932_char_len(text, keep, n);
        if (keep + len > limit) break;
        keep += len;
    }
    return keep;
}

// CP932 → UTF-8. Bytes that do not convert are replaced by U+FFFD; never fails.
std::string cp932_to_utf8(std::string_view text);

// UTF-8 → CP932. Returns false (out left with what converted) when a character has no CP932 form
// or the input is not valid UTF-8.
bool utf8_to_cp932(std::string_view text, std::string& out);
// UTF-8 → CP932 one character at a time, for typed and pasted text: a character without a CP932
// form, or a malformed sequence (as many bytes as its first byte announces), is dropped rather
// than the rest of the text. Never fails.
std::string utf8_to_cp932_lossy(std::string_view text);

// Any iconv conversion, strict: false (out left with what converted) on a sequence that is not
// valid in `from` or has no form in `to`. For recognising names written in a foreign code page.
bool convert_charset(const char* to, const char* from, std::string_view text, std::string& out);
