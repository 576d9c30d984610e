// The template language of op_format_string: escapes that insert bytes, characters, integer
// variables in decimal (half- or full-width, padded) and string variables into a text. The output
// area is fixed, so every write is checked against it and a result that does not fit is cut.
#include <cstdint>
#include <cstring>

#include "platform/encoding.h"
#include "script/script.h"
#include "text/text.h"

namespace {

constexpr int CLS_IS = 16, CLS_IW = 32, CLS_IG = 48;
constexpr int BANK_SS = 1, BANK_SG = 3;
// The full-width conversion builds the half-width number in a 64-byte area first; a width that
// would not fit is cut to the 63 characters it holds.
constexpr int32_t FULL_WIDTH_SCRATCH = 64;
// Widths are kept below this, which is more than any output area holds.
constexpr int32_t WIDTH_LIMIT = 1 << 20;

// The output area: bytes go in while a terminator still fits behind them.
struct Output {
    char* p;
    size_t cap;
    size_t n;

    size_t room() const { return cap > n ? cap - n - 1 : 0; }
    void put(uint8_t b) {
        if (room() >= 1) p[n++] = char(b);
    }
    // A two-byte character goes in whole or not at all.
    void put_pair(uint8_t a, uint8_t b) {
        if (room() >= 2) {
            p[n++] = char(a);
            p[n++] = char(b);
        }
    }
    void put_run(uint8_t b, int64_t count) {
        while (count-- > 0 && room() >= 1) p[n++] = char(b);
    }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

int hex_or_byte(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c;
}

// A variable reference "[_" kind bank digits "]" at p, kind 'i' (banks s, w, g) or 's' (s, g).
// Returns the position behind the ']' or null; *started tells whether the '[' was there, so that
// the caller can tell a missing reference from a broken one.
const char* parse_ref(const char* p, char kind, int* code, int32_t* index, bool* started) {
    *started = false;
    if (*p != '[') return nullptr;
    *started = true;
    ++p;
    if (p[0] != '_' || p[1] != kind) return nullptr;
    p += 2;
    const char bank = *p;
    if (kind == 'i') {
        if (bank == 's') *code = CLS_IS;
        else if (bank == 'w') *code = CLS_IW;
        else if (bank == 'g') *code = CLS_IG;
        else return nullptr;
    } else {
        if (bank == 's') *code = BANK_SS;
        else if (bank == 'g') *code = BANK_SG;
        else return nullptr;
    }
    ++p;
    uint32_t k = 0;  // any number of digits; none is 0
    while (is_digit(*p)) k = k * 10 + uint32_t(*p++ - '0');
    if (*p != ']') return nullptr;
    *index = int32_t(k);
    return p + 1;
}

// A width: a decimal number that does not begin with 0; -1 when there is none.
int32_t parse_width(const char** p) {
    if (**p < '1' || **p > '9') return -1;
    int32_t w = 0;
    while (is_digit(**p)) {
        if (w < WIDTH_LIMIT) w = w * 10 + (**p - '0');
        ++*p;
    }
    return w < WIDTH_LIMIT ? w : WIDTH_LIMIT;
}

// The half-width decimal text of v: padding, then the sign, then the digits. Returns its length;
// at most `limit` characters are produced (the padding is cut first).
int64_t decimal_layout(int32_t v, int32_t width, int64_t limit, int64_t* pad, char digits[11],
                       int* digit_count, bool* negative) {
    uint32_t magnitude = uint32_t(v);
    *negative = v < 0;
    if (*negative) {
        magnitude = 0u - magnitude;
        if (width >= 0) --width;
    }
    char rev[11];
    int d = 0;
    do {
        rev[d++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    for (int i = 0; i < d; ++i) digits[i] = rev[d - 1 - i];
    *digit_count = d;
    int64_t p = width >= 0 && width - d > 0 ? width - d : 0;
    const int64_t fixed = d + (*negative ? 1 : 0);
    if (p > limit - fixed) p = limit - fixed > 0 ? limit - fixed : 0;
    *pad = p;
    return p + fixed;
}

void put_decimal(Output& out, int32_t v, int32_t width, bool zero, bool full_width) {
    char digits[11];
    int count = 0;
    bool negative = false;
    int64_t pad = 0;
    if (!full_width) {
        decimal_layout(v, width, INT64_MAX / 2, &pad, digits, &count, &negative);
        out.put_run(zero ? '0' : ' ', pad);
        if (negative) out.put('-');
        for (int i = 0; i < count; ++i) out.put(uint8_t(digits[i]));
        return;
    }
    char half[FULL_WIDTH_SCRATCH];
    const int64_t len =
        decimal_layout(v, width, FULL_WIDTH_SCRATCH - 1, &pad, digits, &count, &negative);
    int64_t k = 0;
    for (; k < pad; ++k) half[k] = zero ? '0' : ' ';
    if (negative) half[k++] = '-';
    for (int i = 0; i < count; ++i) half[k++] = digits[i];
    for (int64_t i = 0; i < len; ++i) {
        const char c = half[i];
        if (c == ' ') out.put_pair(0x81, 0x40);
        else if (c == '-') out.put_pair(0x81, 0x7C);
        else out.put_pair(0x82, uint8_t(c + 0x1F));
    }
}

}  // namespace

size_t format_escapes(const char* tmpl, char* out_area, size_t cap) {
    Output out{out_area, cap, 0};
    const size_t n = std::strlen(tmpl);
    const char* end = tmpl + n;
    const char* p = tmpl;
    while (p < end) {
        const size_t len = cp932_char_len(tmpl, size_t(p - tmpl), n);
        if (len == 2) {
            out.put_pair(uint8_t(p[0]), uint8_t(p[1]));
            p += 2;
            continue;
        }
        if (*p != '\\') {
            out.put(uint8_t(*p++));
            continue;
        }
        const char letter = p[1];
        if (letter == 0) break;  // a backslash at the very end
        const char* after = p + 2;  // right after the letter
        const char* q = after;
        p = after;  // unless the escape consumes more
        switch (lower(letter)) {
            case '\\':
                out.put('\\');
                break;
            case '\'': {
                // Two characters must follow; a template that ends before them ends the expansion.
                if (q[0] == 0 || q[1] == 0) {
                    p = end;
                    break;
                }
                out.put(uint8_t(hex_or_byte(uint8_t(q[0])) * 16 | hex_or_byte(uint8_t(q[1]))));
                p = q + 2;
                break;
            }
            case 'n':
                out.put(13);
                break;
            case 'c': {
                int cls = 0;
                int32_t index = 0;
                bool started = false;
                const char* behind = parse_ref(q, 'i', &cls, &index, &started);
                if (!behind) {
                    if (started) {
                        out.put('\\');
                        out.put(uint8_t(letter));
                    }
                    break;
                }
                const int32_t v = int_var_read(cls, index);
                if (v >= 256) out.put_pair(uint8_t(v >> 8), uint8_t(v));
                else if (v >= 0) out.put(uint8_t(v));
                p = behind;
                break;
            }
            case 'i':
            case 'z':
            case 's': {
                const bool string_ref = lower(letter) == 's';
                bool consumed = false;
                bool zero = false;
                if (!string_ref && *q == '0') {
                    zero = true;
                    consumed = true;
                    ++q;
                }
                const int32_t width = parse_width(&q);
                if (width >= 0) consumed = true;
                int code = 0;
                int32_t index = 0;
                bool started = false;
                const char* behind = parse_ref(q, string_ref ? 's' : 'i', &code, &index, &started);
                if (!behind) {
                    if (consumed || started) {
                        out.put('\\');
                        out.put(uint8_t(letter));
                    }
                    break;
                }
                p = behind;
                if (string_ref) {
                    const char* text = string_var(code, index);
                    if (!text) break;  // a failed read inserts nothing
                    const size_t tn = std::strlen(text);
                    if (width > 0 && size_t(width) > tn) out.put_run(' ', int64_t(width) - int64_t(tn));
                    for (size_t at = 0; at < tn;) {
                        const size_t cl = cp932_char_len(text, at, tn);
                        if (cl == 2) out.put_pair(uint8_t(text[at]), uint8_t(text[at + 1]));
                        else out.put(uint8_t(text[at]));
                        at += cl;
                    }
                } else {
                    put_decimal(out, int_var_read(code, index), width, zero, lower(letter) == 'z');
                }
                break;
            }
            default:
                break;  // an unknown escape: the backslash and the byte after it give nothing
        }
    }
    if (cap) out_area[out.n] = 0;
    return out.n;
}
