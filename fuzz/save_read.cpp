// Fuzz target for save files: arbitrary bytes are loaded as a save file with the load opcode and
// then read with every read opcode, in a fixed order, until the records run out, then written
// back. The first input byte is a mode: with bit 0 set the checksum field is made to match, so
// that the payload checks and the record readers are reached; the rest is the file.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/byteorder.h"
#include "files/files.h"
#include "graphics/graphics.h"
#include "savedata/savedata.h"
#include "script/opcodes.h"
#include "script/script.h"

namespace {

std::string g_file;  // host path of the save file the script loads

void setup_once() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    setenv("ENGINE_DIALOGS", "", 1);  // every report takes its default answer
    char tmpl[] = "/tmp/engine-fuzz-save-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    files_init_with_overlay(tmpl, "");
    g_file = std::string(tmpl) + "/save.dat";
    graphics_init();
    savedata_init();
}

// A constant integer operand: 0..7 in one token, else 16 bits.
void put_expr(std::vector<uint8_t>& b, int value) {
    if (value >= 0 && value < 8) {
        b.insert(b.end(), {uint8_t(value), 0xFF});
    } else {
        b.insert(b.end(), {0x0E, uint8_t(value >> 8), uint8_t(value), 0xFF});
    }
}

void put_op(std::vector<uint8_t>& b, uint8_t opcode, std::initializer_list<int> operands) {
    b.push_back(opcode);
    for (int v : operands) put_expr(b, v);
}

// The script: load, then rounds of every reader (integer runs, a single integer, strings, buffer
// reads into a buffer and into an out-of-range number), a rewind and the same again, then the
// buffers written back.
std::vector<uint8_t> program() {
    std::vector<uint8_t> b = {'K', 'V', 'S', 'y', 's', 'S', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.push_back(OP_load_save_file);
    const char name[] = "save.dat";
    b.insert(b.end(), name, name + sizeof name);
    for (int pass = 0; pass < 2; ++pass) {
        for (int round = 0; round < 12; ++round) {
            put_op(b, OP_read_save_ints, {0, 2});
            put_op(b, OP_read_save_ints, {0, 0});
            put_op(b, OP_read_save_string, {});
            put_op(b, OP_read_save_buffer, {5});
            put_op(b, OP_read_save_buffer, {6});
            put_op(b, OP_read_save_buffer, {300});
        }
        put_op(b, OP_rewind_save_stream, {});
    }
    put_op(b, OP_write_save_buffer, {5});
    put_op(b, OP_write_save_buffer, {6});
    b.push_back(255);
    const uint32_t n = uint32_t(b.size());
    b[8] = uint8_t(n >> 16);
    b[9] = uint8_t(n >> 8);
    b[10] = uint8_t(n);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> file;
    if (size > 0) file.assign(data + 1, data + size);
    if (size > 0 && (data[0] & 1) && file.size() >= SAVE_HEADER_SIZE)
        put_le32(file.data(), save_checksum(file.data() + 4, uint32_t(file.size() - 4)));
    FILE* f = std::fopen(g_file.c_str(), "wb");
    if (!f) std::abort();
    if (!file.empty()) std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    files_cache_clear();

    static const std::vector<uint8_t> code = program();
    script_reset();
    savedata_shutdown();
    if (!variables_alloc(4, 4)) return 0;
    ScriptContext* ctx = context_create(code.data(), uint32_t(code.size()));
    if (!ctx) std::abort();
    ctx->owned = 1;
    context_start(ctx, false);
    for (int i = 0; i < 1000 && g_script.current; ++i) {
        script_step();
        if (g_save.cursor > g_save.end || g_save.end > g_save.capacity) std::abort();
    }
    script_reset();
    savedata_shutdown();
    return 0;
}
