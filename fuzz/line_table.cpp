// Builds a line table of either form from arbitrary bytes and looks lines up in it. Plain tables
// are read at every index and one past the end; in keyed tables every stored key must be found
// again, at its own line or at an earlier line with the same key. Found lines are split into
// fields as the lookup opcode does.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/byteorder.h"
#include "script/script.h"
#include "text/text.h"

namespace {

bool g_ready = false;

void setup_once() {
    if (g_ready) return;
    g_ready = true;
    setenv("ENGINE_DIALOGS", "", 1);
    script_reset();
    variables_alloc(16, 16);
}

void split(const char* text) {
    int32_t numeric = 0, strings = 0;
    line_fields_split(text, &numeric, &strings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size > 65536 || !g_script.ints) return 0;
    const bool keyed = size > 0 && (data[0] & 1);
    const uint8_t* body = size > 0 ? data + 1 : data;
    const uint32_t body_size = size > 0 ? uint32_t(size - 1) : 0;
    // The body in a block of its own size, so that reads past it are caught.
    auto* block = static_cast<uint8_t*>(std::malloc(body_size ? body_size : 1));
    if (!block) return 0;
    if (body_size) std::memcpy(block, body, body_size);
    int32_t lines = -1;
    uint8_t* table = line_table_build(block, body_size, keyed, &lines);
    std::free(block);
    if (!table) return 0;
    if (lines < 0) __builtin_trap();
    int32_t line = -1;
    if (!keyed) {
        for (int32_t i = 0; i <= lines && i < 512; ++i) {
            const char* text = line_table_find(table, 0, nullptr, i, &line);
            if ((text != nullptr) != (i < lines)) __builtin_trap();
            if (text) {
                if (line != i) __builtin_trap();
                if (i < 64) split(text);
            }
        }
        if (line_table_find(table, 1, "", 0, &line)) __builtin_trap();
    } else {
        const uint32_t slots = le32(table + 4);
        if (slots != 3 * uint32_t(lines) + 3) __builtin_trap();
        for (uint32_t s = 0; s < slots && s < 1536; ++s) {
            if (le32(table + 8 + 4 * s) == 0) continue;
            const char* key = reinterpret_cast<const char*>(table + le32(table + 8 + 4 * slots + 4 * s));
            const int32_t own = int32_t(le32(table + 8 + 8 * slots + 4 * s));
            const char* text = line_table_find(table, 1, key, 0, &line);
            if (!text || line > own || line < 0) __builtin_trap();
            if (s < 64) split(text);
        }
        if (line_table_find(table, 0, nullptr, 0, &line)) __builtin_trap();
    }
    std::free(table);
    return 0;
}
