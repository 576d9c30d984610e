// Line tables: a data block of text turned into a numbered list of lines (mode 0) or a table keyed
// by each line's first comma-separated field with an open-addressing hash index (mode 1), and the
// lookup that splits a line into numeric and string fields in the script variables. The byte
// layout of a table is the one scripts and plug-ins may see; all integers are 32-bit
// little-endian.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/byteorder.h"
#include "files/files.h"
#include "script/messages.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "text/strings_internal.h"
#include "text/text.h"

namespace {

constexpr int BANK_SS = 1;
constexpr int FIRST_NUMERIC_FIELD = 4;  // _is index of the first numeric field
constexpr int FIRST_STRING_FIELD = 1;   // _ss index of the first string field

// Every line feed ends a line and bytes after the last one form one more line.
uint32_t count_lines(const uint8_t* data, uint32_t size) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < size; ++i)
        if (data[i] == 10) ++n;
    if (size > 0 && data[size - 1] != 10) ++n;
    return n;
}

uint32_t key_slot(const char* key, uint32_t slots) {
    const uint32_t s = line_key_hash(key) % slots;
    return s ? s : 1;
}

// Copies one text from data[*i] to t[*w] and terminates it. It ends at a carriage return (the
// byte after it, normally the line feed, is skipped whatever it is), at a zero byte (consumed),
// with line_feed_ends at a line feed (consumed), or at the end of the data.
void copy_text(const uint8_t* data, uint32_t size, uint32_t* i, uint8_t* t, size_t* w,
               bool line_feed_ends) {
    while (*i < size) {
        const uint8_t c = data[*i];
        if (c == 13) {
            *i = size - *i >= 2 ? *i + 2 : size;
            break;
        }
        ++*i;
        if (c == 0 || (c == 10 && line_feed_ends)) break;
        t[(*w)++] = c;
    }
    t[(*w)++] = 0;
}

// Plain form: a line's text runs to a carriage return, a zero byte or the end of the data; a
// line feed alone does not end it. Every line that meets the end of the data adds a terminator
// without consuming a byte, so the texts need up to size + N bytes: the block has size + 5N + 9,
// N more than size + 4N + 9, which a text of bare line feeds would overrun.
uint8_t* build_plain(const uint8_t* data, uint32_t size, uint32_t lines) {
    const size_t texts = 8 + 4 * size_t(lines);
    uint8_t* t = static_cast<uint8_t*>(std::calloc(texts + size + lines + 1, 1));
    if (!t) return nullptr;
    put_le32(t, 0);
    put_le32(t + 4, lines);
    size_t w = texts;
    uint32_t i = 0;
    for (uint32_t line = 0; line < lines; ++line) {
        put_le32(t + 8 + 4 * size_t(line), uint32_t(w));
        copy_text(data, size, &i, t, &w, false);
    }
    return t;
}

// Keyed form: key (up to a comma, a carriage return or the end), terminator, value (up to a
// carriage return, a line feed, a zero byte or the end), terminator. A line adds at most two bytes that consume no data byte, so the texts need
// size + 2N bytes; the block has size + 38N + 45, as the format defines.
uint8_t* build_keyed(const uint8_t* data, uint32_t size, uint32_t lines) {
    const uint32_t slots = 3 * lines + 3;
    const size_t hashes = 8, offsets = 8 + 4 * size_t(slots), numbers = 8 + 8 * size_t(slots);
    const size_t texts = 8 + 12 * size_t(slots);
    uint8_t* t = static_cast<uint8_t*>(std::calloc(size_t(size) + 38 * size_t(lines) + 45, 1));
    if (!t) return nullptr;
    put_le32(t, 1);
    put_le32(t + 4, slots);
    size_t w = texts;
    uint32_t i = 0;
    for (uint32_t line = 0; line < lines; ++line) {
        const size_t key_at = w;
        while (i < size) {
            const uint8_t c = data[i++];
            if (c == ',' || c == 13) break;
            t[w++] = c;
        }
        t[w++] = 0;
        copy_text(data, size, &i, t, &w, true);
        // The key's text is a C string: a zero byte inside the key ends it for the hash too.
        const uint32_t first = key_slot(reinterpret_cast<const char*>(t + key_at), slots);
        uint32_t s = first;
        while (le32(t + hashes + 4 * size_t(s)) != 0) s = (s + 1) % slots;
        put_le32(t + hashes + 4 * size_t(s), first);
        put_le32(t + offsets + 4 * size_t(s), uint32_t(key_at));
        put_le32(t + numbers + 4 * size_t(s), line);
    }
    return t;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void op_build_line_table() {
    const int32_t number = eval_int();
    const int32_t keyed = eval_int();
    if (g_script.code_overrun) return;
    BufferSlot* slot = buffer_slot(number);
    if (!slot || slot->kind != BK_DATA) {
        set_is(0, 0);
        return;
    }
    int32_t lines = 0;
    const uint32_t size = slot->size > 0 ? uint32_t(slot->size) : 0;
    uint8_t* table = line_table_build(static_cast<const uint8_t*>(slot->data), size, keyed != 0, &lines);
    if (!table) {
        set_is(0, 0);
        return;
    }
    buffer_store(slot, BK_LINES, table, 0);  // frees the data block
    set_is(0, lines);
}

void op_lookup_line() {
    const int32_t number = eval_int();
    const int selector = code_u8();
    const char* key = "";
    int32_t index = 0;
    if (selector != 0) key = read_string();
    else index = eval_int();
    if (g_script.code_overrun) return;
    const auto* table = static_cast<const uint8_t*>(buffer_get(number, BK_LINES));
    if (!table) return;
    // The key may be one of the _ss cells that the fields are split into.
    const std::string key_copy(key);
    int32_t line = 0;
    const char* text = line_table_find(table, selector, key_copy.c_str(), index, &line);
    if (!text) {
        set_is(0, 0);
        store_string_var(BANK_SS, 0, "");
        return;
    }
    int32_t numeric = 0, strings = 0;
    line_fields_split(text, &numeric, &strings);
    set_is(0, 1);
    set_is(1, line);
    set_is(2, numeric);
    set_is(3, strings);
    store_string_var(BANK_SS, 0, text);
}

}  // namespace

uint32_t line_key_hash(const char* key) {
    uint32_t h = 42, m = 121;
    for (const auto* p = reinterpret_cast<const uint8_t*>(key); *p; ++p) {
        h ^= uint32_t(*p) * m;
        m += *p;
    }
    return h;
}

uint8_t* line_table_build(const uint8_t* data, uint32_t size, bool keyed, int32_t* lines) {
    const uint32_t n = count_lines(data, size);
    *lines = int32_t(n);
    return keyed ? build_keyed(data, size, n) : build_plain(data, size, n);
}

const char* line_table_find(const uint8_t* table, int selector, const char* key, int32_t index,
                            int32_t* line) {
    const uint32_t mode = le32(table);
    if (mode == 0 && selector == 0) {
        if (uint32_t(index) >= le32(table + 4)) return nullptr;
        *line = index;
        return reinterpret_cast<const char*>(table + le32(table + 8 + 4 * size_t(uint32_t(index))));
    }
    if (mode != 1 || selector != 1) return nullptr;
    const uint32_t slots = le32(table + 4);
    const size_t offsets = 8 + 4 * size_t(slots), numbers = 8 + 8 * size_t(slots);
    const uint32_t first = key_slot(key, slots);
    // A table has at least 2N + 3 free slots, so the walk meets one; the step count is a guard.
    uint32_t s = first;
    for (uint32_t steps = 0; steps < slots; ++steps) {
        const uint32_t h = le32(table + 8 + 4 * size_t(s));
        if (h == 0) break;
        const char* slot_key = reinterpret_cast<const char*>(table + le32(table + offsets + 4 * size_t(s)));
        if (h == first && name_compare(slot_key, key) == 0) {
            *line = int32_t(le32(table + numbers + 4 * size_t(s)));
            return slot_key + std::strlen(slot_key) + 1;
        }
        s = (s + 1) % slots;
    }
    return nullptr;
}

int32_t line_field_number(const char* p) {
    const bool negative = *p == '-';
    if (negative) ++p;
    uint32_t v = 0;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        for (p += 2;; ++p) {
            const char c = *p;
            uint32_t d;
            if (c >= '0' && c <= '9') d = uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
            else break;
            v = v * 16 + d;
        }
    } else if (p[0] == '0' && (p[1] == 'b' || p[1] == 'B')) {
        for (p += 2; *p == '0' || *p == '1'; ++p) v = v * 2 + uint32_t(*p - '0');
    } else {
        for (; is_digit(*p); ++p) v = v * 10 + uint32_t(*p - '0');
    }
    return int32_t(negative ? 0u - v : v);
}

void line_fields_split(const char* text, int32_t* numeric, int32_t* strings) {
    int32_t nums = 0, strs = 0;
    const char* p = text;
    while (*p) {
        bool is_string = true;
        if (*p == '"') ++p;
        else if (is_digit(*p) || *p == '-') is_string = false;
        while (*p == ' ' || *p == '\t') ++p;
        const char* start = p;
        const char* end = std::strchr(p, ',');
        if (!end) end = p + std::strlen(p);
        if (is_string) {
            const char* value_end = end > start && end[-1] == '"' ? end - 1 : end;
            store_string_var(BANK_SS, FIRST_STRING_FIELD + strs, std::string(start, value_end).c_str());
            ++strs;
        } else {
            const int32_t v = line_field_number(start);  // stops at the comma at the latest
            const int32_t at = FIRST_NUMERIC_FIELD + nums;
            if (at >= SYSTEM_INTS) report_error(MSG_VARIABLE_WRITE_RANGE, "_is", at);
            else set_is(at, v);
            ++nums;
        }
        p = *end == ',' ? end + 1 : end;
    }
    *numeric = nums;
    *strings = strs;
}

void line_table_register_opcodes() {
    script_register(OP_build_line_table, op_build_line_table);
    script_register(OP_lookup_line, op_lookup_line);
}
