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

// The conversions below are those of the Windows functions for code page 932 (tables of ours,
// generated from a Windows API oracle; no iconv), so that text reaches the player and comes back
// exactly as on Windows.

// The UTF-16 unit of the character at text[i] of text[0, n), as MultiByteToWideChar(932) gives
// it; returns its length in bytes (1 or 2). A lead byte followed by a byte that is no valid trail
// byte is still one character of two bytes, U+30FB; a lead byte at the end or before a NUL is one
// byte, U+30FB. 0x80 gives U+0080, 0xA0 U+F8F0, 0xFD to 0xFF U+F8F1 to U+F8F3.
size_t cp932_decode(const char* text, size_t n, size_t i, uint16_t* unit);
// The CP932 code of a UTF-16 unit as WideCharToMultiByte(932) without best fit gives it (a single
// byte, or lead byte x 256 + trail byte); -1 when the unit has no form.
int32_t cp932_encode(uint16_t unit);

// CP932 → UTF-8, character by character with cp932_decode; never fails.
std::string cp932_to_utf8(std::string_view text);

// UTF-8 → CP932. Returns false (out left with what converted) when a character has no CP932 form
// (every character above U+FFFF) or the input is not valid UTF-8.
bool utf8_to_cp932(std::string_view text, std::string& out);
// UTF-8 → CP932 one character at a time, for typed and pasted text: a character without a CP932
// form, or a malformed sequence (as many bytes as its first byte announces), is dropped rather
// than the rest of the text; the JIS forms that Linux input methods type for 〜 ‖ − — ¢ £ ¬ are
// taken as the Microsoft forms a Windows input method gives. Never fails.
std::string utf8_to_cp932_lossy(std::string_view text);

// Any iconv conversion, strict: false (out left with what converted) on a sequence that is not
// valid in `from` or has no form in `to`. For recognising names written in a foreign code page.
bool convert_charset(const char* to, const char* from, std::string_view text, std::string& out);
