// CP932 <-> UTF-8 with our generated Windows code page 932 tables (cp932_table.cpp), and glibc
// iconv for the foreign code pages that only the nearest-name search asks for. Each iconv call
// opens its own converter so that the main thread and the sound streaming thread never share
// iconv state; the tables are read-only after their first use.
#include "platform/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/cp932_table.h"

namespace {

constexpr uint16_t INVALID_UNIT = 0x30FB;
constexpr uint16_t NO_FORM = 0xFFFF;

// UTF-16 unit -> CP932 code (NO_FORM when none), built once from the decoding tables and the
// generated exceptions.
const std::vector<uint16_t>& encode_table() {
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(65536, NO_FORM);
        std::vector<uint8_t> count(65536, 0);
        auto add = [&](uint16_t unit, uint16_t code) {
            if (unit == INVALID_UNIT) return;
            if (count[unit] < 2) ++count[unit];
            t[unit] = code;
        };
        for (int b = 0; b < 256; ++b)
            if (!cp932_is_lead(uint8_t(b))) add(CP932_SINGLE[b], uint16_t(b));
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!cp932_is_lead(uint8_t(lead))) continue;
            const uint16_t* row = CP932_DOUBLE[cp932_lead_index(uint8_t(lead))];
            for (int trail = 0; trail < 256; ++trail)
                if (row[trail] != 0) add(row[trail], uint16_t(lead << 8 | trail));
        }
        for (int u = 0; u < 65536; ++u)
            if (count[u] != 1) t[u] = NO_FORM;
        for (size_t i = 0; i < CP932_ENCODE_EXCEPTION_COUNT; ++i)
            t[CP932_ENCODE_EXCEPTIONS[i].unit] = CP932_ENCODE_EXCEPTIONS[i].code;
        return t;
    }();
    return table;
}

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The code point of the UTF-8 sequence at text[i]; its length in *len. -1 for a malformed
// sequence (overlong, a surrogate, above U+10FFFF, cut short), *len then being the bytes its first
// byte announces (at least 1, at most what is left).
int32_t next_utf8(std::string_view text, size_t i, size_t* len) {
    const uint8_t b = uint8_t(text[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + n > text.size()) n = text.size() - i;
    *len = n;
    if (b < 0x80) return b;
    static const uint32_t MIN[5] = {0, 0, 0x80, 0x800, 0x10000};
    static const uint8_t MASK[5] = {0, 0, 0x1F, 0x0F, 0x07};
    const size_t want = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (want == 0 || n != want) return -1;
    uint32_t cp = b & MASK[want];
    for (size_t k = 1; k < want; ++k) {
        const uint8_t c = uint8_t(text[i + k]);
        if ((c & 0xC0) != 0x80) return -1;
        cp = cp << 6 | (c & 0x3F);
    }
    if (cp < MIN[want] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    return int32_t(cp);
}

// Typed and pasted text: Linux input methods give the JIS forms of a few characters where a
// Windows input method gives the Microsoft forms that code page 932 holds (WAVE DASH for the
// full-width tilde, and so on); they are taken as those, so the player's 〜 arrives as 0x8160.
int32_t typed_form(int32_t cp) {
    switch (cp) {
        case 0x301C: return 0xFF5E;  // 〜
        case 0x2016: return 0x2225;  // ‖
        case 0x2212: return 0xFF0D;  // −
        case 0x2014: return 0x2015;  // —
        case 0x00A2: return 0xFFE0;  // ¢
        case 0x00A3: return 0xFFE1;  // £
        case 0x00AC: return 0xFFE2;  // ¬
        default: return cp;
    }
}

// Runs iconv over the whole input; stops and reports failure on an invalid or unconvertible
// sequence.
bool convert(const char* to, const char* from, std::string_view in, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out.assign(in.data(), in.size());
        return false;
    }
    bool ok = true;
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char buf[1024];
    while (src_left > 0) {
        char* dst = buf;
        size_t dst_left = sizeof buf;
        size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

size_t cp932_decode(const char* text, size_t n, size_t i, uint16_t* unit) {
    const uint8_t b = uint8_t(text[i]);
    if (!cp932_is_lead(b)) {
        *unit = CP932_SINGLE[b];
        return 1;
    }
    if (i + 1 >= n) {
        *unit = INVALID_UNIT;
        return 1;
    }
    const uint16_t u = CP932_DOUBLE[cp932_lead_index(b)][uint8_t(text[i + 1])];
    if (u == 0) {
        *unit = INVALID_UNIT;
        return 1;
    }
    *unit = u;
    return 2;
}

int32_t cp932_encode(uint16_t unit) {
    const uint16_t code = encode_table()[unit];
    return code == NO_FORM ? -1 : code;
}

std::string cp932_to_utf8(std::string_view text) {
    // ASCII is the same in both (checked against iconv for every byte below 0x80), and needs no
    // converter: a plain caption then does not load iconv's CP932 module at start-up.
    bool ascii = true;
    for (char c : text) ascii = ascii && uint8_t(c) < 0x80;
    if (ascii) return std::string(text);
    std::string out;
    out.reserve(text.size() * 3 / 2);
    for (size_t i = 0; i < text.size();) {
        uint16_t unit;
        i += cp932_decode(text.data(), text.size(), i, &unit);
        append_utf8(out, unit);
    }
    return out;
}

bool utf8_to_cp932(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        size_t len;
        const int32_t cp = next_utf8(text, i, &len);
        const int32_t code = cp >= 0 && cp <= 0xFFFF ? cp932_encode(uint16_t(cp)) : -1;
        if (code < 0) return false;
        if (code > 0xFF) out += char(code >> 8);
        out += char(code & 0xFF);
        i += len;
    }
    return true;
}


std::string utf8_to_cp932_lossy(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t len;
        const int32_t cp = typed_form(next_utf8(text, i, &len));
        const int32_t code = cp >= 0 && cp <= 0xFFFF ? cp932_encode(uint16_t(cp)) : -1;
        if (code > 0xFF) out += char(code >> 8);
        if (code >= 0) out += char(code & 0xFF);
        i += len;
    }
    return out;
}

bool convert_charset(const char* to, const char* from, std::string_view text, std::string& out) {
    return convert(to, from, text, out);
}
