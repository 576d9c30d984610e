// The save-stream opcodes: writing and reading records, rewinding, and saving and loading files.
// Reads of the wrong record kind or past the content report "データの形式が異常", except the
// buffer read, which stays silent; file failures are results, never reports.
#include <cstring>

#include "graphics/graphics.h"
#include "savedata/savedata.h"
#include "script/messages.h"
#include "script/opcodes.h"
#include "script/script.h"

namespace {

constexpr int CLASS_IG = 48;  // the _ig integer class of the variable reader and writer

// Index `first + i` of a run of variables, wrapping like the script's own 32-bit arithmetic.
int32_t run_index(int32_t first, int32_t i) { return int32_t(uint32_t(first) + uint32_t(i)); }

void op_read_save_buffer() {
    const int32_t number = eval_int();
    if (g_script.code_overrun) return;
    const int tag = save_peek_tag();
    if (tag == SAVE_BLOCK) {
        const uint8_t* bytes = nullptr;
        uint32_t size = 0;
        if (!save_get_block(&bytes, &size)) return;
        // A bad number is reported here and the record, already consumed, is dropped.
        uint8_t* block = buffer_alloc_data(number, int32_t(size));
        if (block && size) std::memcpy(block, bytes, size);
    } else if (tag == SAVE_IMAGE) {
        Image* image = nullptr;
        if (!save_get_image(&image)) return;
        BufferSlot* slot = buffer_slot(number);
        if (slot && image) {
            buffer_store(slot, BK_IMAGE, image, 0);
        } else {
            image_free(image);
        }
    }
}

void op_read_save_string() {
    const char* text = save_get_string();
    if (!text) {
        report_error(MSG_SAVE_DATA_FORMAT);
        return;
    }
    store_string_var(1, 0, text);
}

void op_read_save_ints() {
    const int32_t first = eval_int();
    const int32_t count = eval_int();
    if (g_script.code_overrun) return;
    int32_t value = 0;
    if (count <= 0) {
        if (!save_get_int(&value)) {
            report_error(MSG_SAVE_DATA_FORMAT);
            return;
        }
        set_is(0, value);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!save_get_int(&value)) {
            report_error(MSG_SAVE_DATA_FORMAT);
            return;
        }
        // An index outside _ig is reported by the writer and the value dropped; reading goes on.
        int_var_write(CLASS_IG, run_index(first, i), value);
    }
}

void op_load_save_file() {
    const char* name = read_string();
    if (g_script.code_overrun) return;
    HostDateTime t{};
    const int result = save_read_file(name, &t);
    if (result != SAVE_LOADED) {
        set_is(0, 0);
        set_is(1, result);
        return;
    }
    set_is(0, 1);
    set_is(1, t.year);
    set_is(2, t.month);
    set_is(3, t.day);
    set_is(4, t.hour);
    set_is(5, t.minute);
    set_is(6, t.second);
}

void op_write_save_buffer() {
    const int32_t number = eval_int();
    if (g_script.code_overrun) return;
    const BufferSlot* slot = buffer_slot(number);
    if (!slot || !slot->data) return;
    if (slot->kind == BK_DATA) {
        save_put_block(static_cast<const uint8_t*>(slot->data), slot->size > 0 ? uint32_t(slot->size) : 0);
    } else if (slot->kind == BK_IMAGE) {
        save_put_image(static_cast<const Image*>(slot->data));
    }
}

void op_write_save_string() {
    const char* text = read_string();
    if (g_script.code_overrun) return;
    save_put_string(text);
}

void op_write_save_ints() {
    const int32_t first = eval_int();
    const int32_t count = eval_int();
    if (g_script.code_overrun) return;
    if (count <= 0) {
        save_put_int(first);
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        // An index outside _ig is reported by the reader, which gives 0; that 0 is written.
        const int32_t value = int_var_read(CLASS_IG, run_index(first, i));
        if (!save_put_int(value)) return;  // the stream is full: the rest cannot be written either
    }
}

void op_rewind_save_stream() { savedata_rewind(); }

void op_write_save_file() {
    const char* name = read_string();
    if (g_script.code_overrun) return;
    set_is(0, save_write_file(name));
}

}  // namespace

void savedata_init() {
    script_register(OP_read_save_buffer, op_read_save_buffer);
    script_register(OP_read_save_string, op_read_save_string);
    script_register(OP_read_save_ints, op_read_save_ints);
    script_register(OP_load_save_file, op_load_save_file);
    script_register(OP_write_save_buffer, op_write_save_buffer);
    script_register(OP_write_save_string, op_write_save_string);
    script_register(OP_write_save_ints, op_write_save_ints);
    script_register(OP_rewind_save_stream, op_rewind_save_stream);
    script_register(OP_write_save_file, op_write_save_file);
}
