// Data blocks: plain byte arrays in buffers that scripts allocate, read and write byte by byte, as
// little-endian integers and as strings, and the buffer information opcode. Every access is kept
// inside its block: copies and string writes are clipped to the blocks they touch.
#include <cstring>

#include "graphics/graphics.h"
#include "script/messages.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "text/strings_internal.h"
#include "text/text.h"

LayerFactsFn g_layer_facts = nullptr;

namespace {

constexpr int BANK_SS = 1;

uint32_t block_size(const BufferSlot* slot) { return slot->size > 0 ? uint32_t(slot->size) : 0; }

// The data block slot of a byte access, or null after the reports: a bad number gives the range
// report and then the kind report, another kind the kind report alone.
BufferSlot* byte_access_slot(int32_t number) {
    BufferSlot* slot = buffer_slot(number);
    if (!slot || slot->kind != BK_DATA) {
        report_error(MSG_NOT_DATA_BLOCK, number);
        return nullptr;
    }
    return slot;
}

void op_alloc_data() {
    const int32_t number = eval_int();
    const int32_t size = eval_int();
    if (g_script.code_overrun) return;
    buffer_alloc_data(number, size);
}

void op_buffer_info() {
    const int32_t number = eval_int();
    if (g_script.code_overrun) return;
    const BufferSlot* slot = buffer_slot(number);
    if (!slot) return;
    set_is(0, slot->kind);
    if (!slot->data) return;
    if (slot->kind == BK_IMAGE) {
        const auto* image = static_cast<const Image*>(slot->data);
        set_is(1, image->width);
        set_is(2, image->height);
    } else if (slot->kind == BK_LAYER && g_layer_facts) {
        LayerFacts f{};
        g_layer_facts(slot->data, &f);
        set_is(1, f.visible);
        set_is(2, f.x);
        set_is(3, f.y);
        set_is(4, f.width);
        set_is(5, f.height);
        set_is(6, f.opacity);
        set_is(7, f.z);
    }
}

void op_copy_data() {
    const int32_t to = eval_int();
    const int32_t from = eval_int();
    const int32_t count = eval_int();
    if (g_script.code_overrun) return;
    auto* dst = static_cast<uint8_t*>(buffer_get(to, BK_DATA));
    auto* src = static_cast<const uint8_t*>(buffer_get(from, BK_DATA));
    if (!dst || !src || count <= 0) return;
    // Clipped to both blocks; the two may be the same block.
    uint32_t n = uint32_t(count);
    const uint32_t dst_size = block_size(buffer_slot_quiet(to));
    const uint32_t src_size = block_size(buffer_slot_quiet(from));
    if (n > dst_size) n = dst_size;
    if (n > src_size) n = src_size;
    if (n) std::memmove(dst, src, n);
}

void op_read_byte() {
    const int32_t number = eval_int();
    const int32_t index = eval_int();
    if (g_script.code_overrun) return;
    const BufferSlot* slot = byte_access_slot(number);
    if (!slot) return;
    if (index < 0 || uint32_t(index) >= block_size(slot)) {
        report_error(MSG_DATA_INDEX_RANGE, number, index);
        return;
    }
    set_is(0, static_cast<const uint8_t*>(slot->data)[index]);
}

void op_write_byte() {
    const int32_t number = eval_int();
    const int32_t index = eval_int();
    const int32_t value = eval_int();
    if (g_script.code_overrun) return;
    BufferSlot* slot = byte_access_slot(number);
    if (!slot) return;
    if (index < 0 || uint32_t(index) >= block_size(slot)) {
        report_error(MSG_DATA_INDEX_RANGE, number, index);
        return;
    }
    static_cast<uint8_t*>(slot->data)[index] = uint8_t(value);
}

// _is[0] = the bytes written: the text and its terminator, or the part of them that lies inside
// the block (nothing when offset is outside it).
void op_write_data_string() {
    const int32_t number = eval_int();
    const int32_t offset = eval_int();
    const char* text = read_string();
    if (g_script.code_overrun) return;
    auto* block = static_cast<uint8_t*>(buffer_get(number, BK_DATA));
    if (!block) {
        set_is(0, 0);
        return;
    }
    const uint32_t size = block_size(buffer_slot_quiet(number));
    uint64_t n = uint64_t(std::strlen(text)) + 1;
    if (offset < 0 || uint32_t(offset) >= size) {
        n = 0;
    } else if (n > size - uint32_t(offset)) {
        n = size - uint32_t(offset);
    }
    if (n) std::memcpy(block + offset, text, size_t(n));
    set_is(0, int32_t(n));
}

void op_read_data() {
    const int32_t number = eval_int();
    const int32_t offset = eval_int();
    const int32_t width = eval_int();
    if (g_script.code_overrun) return;
    const BufferSlot* slot = buffer_slot(number);
    if (!slot || slot->kind != BK_DATA) return;
    const auto* block = static_cast<const uint8_t*>(slot->data);
    const uint32_t size = block_size(slot);
    if (width == 0) {
        if (offset < 0 || uint32_t(offset) >= size) return;
        // The string ends at its terminator or at the end of the block.
        const uint8_t* start = block + offset;
        const uint32_t room = size - uint32_t(offset);
        const void* nul = std::memchr(start, 0, room);
        const size_t n = nul ? size_t(static_cast<const uint8_t*>(nul) - start) : room;
        char text[STRING_CELL + 1];
        // Only whether it reaches 1023 bytes matters beyond the cell: one more byte keeps the report.
        const size_t keep = n < sizeof text - 1 ? n : sizeof text - 1;
        std::memcpy(text, start, keep);
        text[keep] = 0;
        store_string_var(BANK_SS, 0, text);
        return;
    }
    // Widths other than 1, 2 and 4, and reads that do not lie inside the block, give 0.
    uint32_t v = 0;
    if ((width == 1 || width == 2 || width == 4) && offset >= 0 &&
        int64_t(offset) + width <= int64_t(size)) {
        const uint8_t* p = block + offset;
        for (int i = width - 1; i >= 0; --i) v = v << 8 | p[i];
    }
    set_is(0, int32_t(v));
}

}  // namespace

void data_blocks_register_opcodes() {
    script_register(OP_alloc_data, op_alloc_data);
    script_register(OP_buffer_info, op_buffer_info);
    script_register(OP_copy_data, op_copy_data);
    script_register(OP_read_byte, op_read_byte);
    script_register(OP_write_byte, op_write_byte);
    script_register(OP_write_data_string, op_write_data_string);
    script_register(OP_read_data, op_read_data);
    line_table_register_opcodes();
}
