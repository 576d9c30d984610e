// Prints how the engine's text conversions treat every CP932 code and every BMP character, one
// line each, so that the browser build's output can be compared with the desktop build's.
#include <cstdio>
#include <string>

#include "platform/encoding.h"

namespace {

void print_hex(const std::string& s) {
    for (unsigned char c : s) std::printf("%02x", c);
}

}  // namespace

int main() {
    for (unsigned code = 0; code < 65536; ++code) {
        const unsigned lead = code >> 8, trail = code & 0xFF;
        std::string in;
        if (lead == 0) in.assign(1, char(trail));
        else if (cp932_is_lead(uint8_t(lead)) && trail != 0) in = {char(lead), char(trail)};
        else continue;
        std::printf("d %04x ", code);
        print_hex(cp932_to_utf8(in));
        std::printf("\n");
    }
    for (unsigned cp = 1; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        std::string utf8;
        if (cp < 0x80) utf8 = char(cp);
        else if (cp < 0x800) utf8 = {char(0xC0 | cp >> 6), char(0x80 | (cp & 0x3F))};
        else utf8 = {char(0xE0 | cp >> 12), char(0x80 | ((cp >> 6) & 0x3F)), char(0x80 | (cp & 0x3F))};
        std::string out;
        const bool ok = utf8_to_cp932(utf8, out);
        std::printf("e %04x %d ", cp, ok ? 1 : 0);
        print_hex(ok ? out : std::string());
        std::printf("\n");
    }
    // Malformed and truncated input: replacement and refusal.
    for (const char* bad : {"\x82", "a\x82", "\xff", "\x80", "\xa0\xfd"}) {
        std::printf("b ");
        print_hex(cp932_to_utf8(bad));
        std::printf("\n");
    }
    for (const char* bad : {"\xe3\x81", "\xc0\xaf", "\xed\xa0\x80", "\xf0\x9f\x98\x80", "a\xffz"}) {
        std::string out;
        std::printf("f %d ", utf8_to_cp932(bad, out) ? 1 : 0);
        print_hex(out);
        std::printf("\n");
    }
    return 0;
}
