// CP932 <-> UTF-8 with glibc iconv. Each call opens its own converter so that the main thread and
// the sound streaming thread never share iconv state.
#include "platform/encoding.h"

#include <iconv.h>

#include <cerrno>

namespace {

// Runs iconv over the whole input. On an invalid or unconvertible sequence either substitutes
// `replacement` and skips `skip` bytes, or stops and reports failure when replacement is null.
bool convert(const char* to, const char* from, std::string_view in, std::string& out,
             const char* replacement) {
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
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            if (!replacement) { ok = false; break; }
            // EILSEQ or EINVAL (truncated sequence): replace one byte and go on.
            out.append(replacement);
            ++src;
            --src_left;
            ok = false;
        }
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

std::string cp932_to_utf8(std::string_view text) {
    // ASCII is the same in both (checked against iconv for every byte below 0x80), and needs no
    // converter: a plain caption then does not load iconv's CP932 module at start-up.
    bool ascii = true;
    for (char c : text) ascii = ascii && uint8_t(c) < 0x80;
    if (ascii) return std::string(text);
    std::string out;
    convert("UTF-8", "CP932", text, out, "\xEF\xBF\xBD");
    return out;
}

bool utf8_to_cp932(std::string_view text, std::string& out) {
    return convert("CP932", "UTF-8", text, out, nullptr);
}

std::string utf8_to_cp932_lossy(std::string_view text) {
    std::string out, bytes;
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t b = uint8_t(text[i]);
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        if (i + n > text.size()) n = text.size() - i;
        if (utf8_to_cp932(text.substr(i, n), bytes)) out += bytes;
        i += n;
    }
    return out;
}

bool convert_charset(const char* to, const char* from, std::string_view text, std::string& out) {
    return convert(to, from, text, out, nullptr);
}
