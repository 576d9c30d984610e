// Code page 932 for the browser build's C library, which has no converter for it: iconv between
// CP932, UTF-8 and UTF-32LE with the tables the build host's glibc gives (generated at build
// time), so that texts, file names and glyphs convert exactly as in the desktop build. Other
// character sets are not available in the browser.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/encoding.h"

namespace {

#include "cp932_web_table.inc"

enum Charset { CS_NONE, CS_CP932, CS_UTF8, CS_UTF32LE };

struct Converter {
    Charset from, to;
};

Charset charset_named(const char* name) {
    char folded[32];
    size_t n = 0;
    for (; name[n] && n + 1 < sizeof folded; ++n) {
        const char c = name[n];
        folded[n] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    folded[n] = 0;
    if (!std::strcmp(folded, "CP932") || !std::strcmp(folded, "WINDOWS-31J") || !std::strcmp(folded, "MS932"))
        return CS_CP932;
    if (!std::strcmp(folded, "UTF-8") || !std::strcmp(folded, "UTF8")) return CS_UTF8;
    if (!std::strcmp(folded, "UTF-32LE")) return CS_UTF32LE;
    return CS_NONE;
}

// Reads one character; its length in `used`. 0 with errno EINVAL for a sequence the input ends
// inside, EILSEQ for one that is not valid.
bool read_char(Charset cs, const uint8_t* s, size_t left, uint32_t& cp, size_t& used) {
    if (cs == CS_CP932) {
        if (cp932_is_lead(s[0])) {
            if (left < 2) return errno = EINVAL, false;
            cp = CP932_DECODE[s[0] * 256u + s[1]];
            used = 2;
        } else {
            cp = CP932_DECODE[s[0]];
            used = 1;
        }
        if (cp == 0 && s[0] != 0) return errno = EILSEQ, false;
        return true;
    }
    if (cs == CS_UTF32LE) {
        if (left < 4) return errno = EINVAL, false;
        cp = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16 | uint32_t(s[3]) << 24;
        used = 4;
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return errno = EILSEQ, false;
        return true;
    }
    const uint8_t b = s[0];
    size_t n;
    uint32_t min;
    if (b < 0x80) { cp = b; used = 1; return true; }
    if ((b & 0xE0) == 0xC0) n = 2, cp = b & 0x1F, min = 0x80;
    else if ((b & 0xF0) == 0xE0) n = 3, cp = b & 0x0F, min = 0x800;
    else if ((b & 0xF8) == 0xF0) n = 4, cp = b & 0x07, min = 0x10000;
    else return errno = EILSEQ, false;
    for (size_t i = 1; i < n; ++i) {
        if (i >= left) return errno = EINVAL, false;
        if ((s[i] & 0xC0) != 0x80) return errno = EILSEQ, false;
        cp = cp << 6 | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return errno = EILSEQ, false;
    used = n;
    return true;
}

// Writes one character into out[0, room); its length in `made`. False with errno EILSEQ when the
// character set has no form for it, E2BIG when it does not fit.
bool write_char(Charset cs, uint32_t cp, uint8_t* out, size_t room, size_t& made) {
    uint8_t buf[4];
    size_t n = 0;
    if (cs == CS_CP932) {
        const uint16_t key = uint16_t(cp);
        const auto* end = CP932_ENCODE + std::size(CP932_ENCODE);
        const auto* it = std::lower_bound(CP932_ENCODE, end, key,
                                          [](const uint16_t (&e)[2], uint16_t k) { return e[0] < k; });
        if (cp > 0xFFFF || it == end || (*it)[0] != key) return errno = EILSEQ, false;
        const uint16_t code = (*it)[1];
        if (code > 0xFF) buf[n++] = uint8_t(code >> 8);
        buf[n++] = uint8_t(code);
    } else if (cs == CS_UTF32LE) {
        for (int i = 0; i < 4; ++i) buf[n++] = uint8_t(cp >> (8 * i));
    } else if (cp < 0x80) {
        buf[n++] = uint8_t(cp);
    } else if (cp < 0x800) {
        buf[n++] = uint8_t(0xC0 | cp >> 6);
        buf[n++] = uint8_t(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        buf[n++] = uint8_t(0xE0 | cp >> 12);
        buf[n++] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        buf[n++] = uint8_t(0x80 | (cp & 0x3F));
    } else {
        buf[n++] = uint8_t(0xF0 | cp >> 18);
        buf[n++] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
        buf[n++] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        buf[n++] = uint8_t(0x80 | (cp & 0x3F));
    }
    if (n > room) return errno = E2BIG, false;
    std::memcpy(out, buf, n);
    made = n;
    return true;
}

}  // namespace

extern "C" iconv_t iconv_open(const char* to, const char* from) {
    const Charset t = charset_named(to), f = charset_named(from);
    if (t == CS_NONE || f == CS_NONE) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    return reinterpret_cast<iconv_t>(new Converter{f, t});
}

extern "C" size_t iconv(iconv_t cd, char** in, size_t* in_left, char** out, size_t* out_left) {
    if (!in || !*in) return 0;  // no shift state to reset
    const Converter* c = reinterpret_cast<const Converter*>(cd);
    while (*in_left > 0) {
        uint32_t cp;
        size_t used, made;
        if (!read_char(c->from, reinterpret_cast<const uint8_t*>(*in), *in_left, cp, used)) return size_t(-1);
        if (!out || !*out || !write_char(c->to, cp, reinterpret_cast<uint8_t*>(*out), *out_left, made)) {
            if (!out || !*out) errno = E2BIG;
            return size_t(-1);
        }
        *in += used;
        *in_left -= used;
        *out += made;
        *out_left -= made;
    }
    return 0;
}

extern "C" int iconv_close(iconv_t cd) {
    delete reinterpret_cast<Converter*>(cd);
    return 0;
}
