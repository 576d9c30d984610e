// The string opcodes: storing into string variables, joining, comparing, measuring, searching,
// splitting and cutting CP932 texts, and filling a run of global integers. Every walk steps over
// a lead byte and its trail together (cp932_char_len) and stops at the terminator.
#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/encoding.h"
#include "script/messages.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "text/strings_internal.h"
#include "text/text.h"

namespace {

constexpr int BANK_SS = 1;
constexpr int BANK_SG = 3;

// Byte count of the first `chars` characters of text (all of it when it has fewer); *walked
// gets how many characters were stepped over.
size_t skip_chars(const char* text, size_t n, int64_t chars, int64_t* walked) {
    size_t at = 0;
    int64_t k = 0;
    while (k < chars && at < n) {
        at += cp932_char_len(text, at, n);
        ++k;
    }
    if (walked) *walked = k;
    return at;
}

// The code of the character at text[at]: lead * 256 + trail, or the unsigned byte; 0 at the end.
int32_t char_code(const char* text, size_t at, size_t n) {
    if (at >= n) return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(text);
    if (cp932_char_len(text, at, n) == 2) return int32_t(b[at]) * 256 + b[at + 1];
    return b[at];
}

void op_fill_global_ints() {
    const int32_t first = eval_int();
    const int32_t count = eval_int();
    const int32_t value = eval_int();
    if (g_script.code_overrun || count <= 0 || !g_script.ints) return;
    if (first < 0 || int64_t(first) + count > g_script.g_count) {
        report_error(MSG_VARIABLE_RUN_RANGE);
        return;
    }
    int32_t* ig = g_script.ints + SYSTEM_INTS;
    for (int32_t i = 0; i < count; ++i) ig[first + i] = value;
}

void op_append_string() {
    const int32_t index = eval_int();
    const char* text = read_string();
    if (g_script.code_overrun) return;
    const char* old = string_var(BANK_SG, index);  // reports the read range for a bad index
    if (!old) {
        store_string_var(BANK_SG, index, "");  // ... and the store reports the write range
        return;
    }
    std::string joined(old);  // text may be the cell itself
    joined += text;
    store_string_var(BANK_SG, index, joined.c_str());
}

void op_compare_strings() {
    const char* a = read_string();
    const char* b = read_string();
    if (g_script.code_overrun) return;
    set_is(0, name_compare(a, b));
}

void op_set_string() {
    const int32_t index = eval_int();
    const char* text = read_string();
    if (g_script.code_overrun) return;
    store_string_var(BANK_SG, index, text);
}

// A one-byte character matches a code of 255 or less by its byte read as signed (-128..127).
bool signed_byte_matches(uint8_t b, int32_t code) { return int32_t(int8_t(b)) == code; }

int32_t find_forward(const char* text, size_t n, int32_t code, int32_t start) {
    if (start < 0) return -1;
    int64_t walked = 0;
    size_t at = skip_chars(text, n, start, &walked);
    if (walked < start) return -1;
    const auto* b = reinterpret_cast<const uint8_t*>(text);
    for (int32_t index = start; at < n; ++index) {
        const size_t len = cp932_char_len(text, at, n);
        if (code > 255) {
            if (len == 2 && b[at] == code / 256 && b[at + 1] == code % 256) return index;
        } else if (len == 1 && signed_byte_matches(b[at], code)) {
            return index;
        }
        at += len;
    }
    return -1;
}

int32_t find_backward(const char* text, size_t n, int32_t code, int32_t start) {
    if (start < 1) return -1;
    // Offsets of the first `start` characters; a text has at most n of them.
    std::vector<uint32_t> offsets;
    offsets.reserve(size_t(start) < n ? size_t(start) : n);
    size_t at = 0;
    while (int64_t(offsets.size()) < start && at < n) {
        offsets.push_back(uint32_t(at));
        at += cp932_char_len(text, at, n);
    }
    if (int64_t(offsets.size()) < start) return -1;
    const auto* b = reinterpret_cast<const uint8_t*>(text);
    const int32_t high = code > 255 ? code / 256 : code;
    const int32_t low = code > 255 ? code % 256 : 0;
    for (int32_t index = start - 1; index >= 0; --index) {
        const size_t p = offsets[size_t(index)];
        const size_t len = cp932_char_len(text, p, n);
        if (len == 1 && code <= 255) {
            if (signed_byte_matches(b[p], code)) return index;
        } else if (b[p] == high && b[p + 1] == low) {
            // b[p + 1] exists: p is before the terminator, so at worst it is the terminator.
            return index;
        }
    }
    return -1;
}

void op_find_char() {
    const char* text = read_string();
    const int32_t code = eval_int();
    const int32_t start = eval_int();
    const int32_t direction = eval_int();
    if (g_script.code_overrun) return;
    const size_t n = std::strlen(text);
    set_is(0, direction == 0 ? find_forward(text, n, code, start) : find_backward(text, n, code, start));
}

void op_format_string() {
    const int32_t index = eval_int();
    const char* tmpl = read_string();
    if (g_script.code_overrun) return;
    std::vector<char> area(FORMAT_AREA);
    format_escapes(tmpl, area.data(), area.size());
    store_string_var(BANK_SG, index, area.data());  // a zero byte from \c ends the stored text
}

void op_string_length() {
    const char* text = read_string();
    if (g_script.code_overrun) return;
    const size_t n = std::strlen(text);
    int32_t chars = 0;
    for (size_t at = 0; at < n; at += cp932_char_len(text, at, n)) ++chars;
    set_is(0, chars);
    set_is(1, int32_t(n));
}

void op_split_string() {
    const char* operand = read_string();
    const int32_t code = eval_int();
    if (g_script.code_overrun) return;
    // The text may be one of the _ss cells that receive the pieces.
    const std::string text(operand);
    const size_t n = text.size();
    const uint8_t first = code > 255 ? uint8_t(code >> 8) : uint8_t(code);
    const uint8_t second = code > 255 ? uint8_t(code) : 0;
    const auto* b = reinterpret_cast<const uint8_t*>(text.data());
    int32_t piece = 0;
    size_t piece_start = 0;
    for (size_t at = 0; at < n;) {
        const size_t len = cp932_char_len(text.data(), at, n);
        const bool separator = len == 2 ? (b[at] == first && b[at + 1] == second) : b[at] == first;
        if (separator) {
            store_string_var(BANK_SS, piece++, text.substr(piece_start, at - piece_start).c_str());
            piece_start = at + len;
        }
        at += len;
    }
    store_string_var(BANK_SS, piece++, text.c_str() + piece_start);
    set_is(0, piece);
}

void op_substring() {
    const int32_t index = eval_int();
    const char* text = read_string();
    const int32_t start = eval_int();
    const int32_t count = eval_int();
    if (g_script.code_overrun) return;
    const size_t n = std::strlen(text);
    const size_t from = start > 0 ? skip_chars(text, n, start, nullptr) : 0;
    // The piece is cut to whole characters within the 1024-byte area.
    char area[STRING_CELL];
    size_t used = 0;
    for (int32_t k = 0; k < count && from + used < n; ++k) {
        const size_t len = cp932_char_len(text, from + used, n);
        if (used + len > size_t(STRING_CELL) - 1) break;
        used += len;
    }
    std::memcpy(area, text + from, used);
    area[used] = 0;
    const int32_t code = char_code(area, 0, used);
    store_string_var(BANK_SG, index, area);
    set_is(0, code);
}

}  // namespace

void strings_register_opcodes() {
    script_register(OP_fill_global_ints, op_fill_global_ints);
    script_register(OP_append_string, op_append_string);
    script_register(OP_compare_strings, op_compare_strings);
    script_register(OP_set_string, op_set_string);
    script_register(OP_find_char, op_find_char);
    script_register(OP_format_string, op_format_string);
    script_register(OP_string_length, op_string_length);
    script_register(OP_split_string, op_split_string);
    script_register(OP_substring, op_substring);
    data_blocks_register_opcodes();
}
