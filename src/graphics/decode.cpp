// Image files in the buffer table: the content decoder that buffer_load_file tries on every
// loaded file, and the opcodes that create a colour buffer (15) and save an image (62).
#include "graphics/graphics.h"
#include "script/opcodes.h"
#include "script/script.h"

namespace {

constexpr size_t BMP_FILE_HEADER = 14;

void* decode_buffer(const uint8_t* bytes, uint32_t size) { return decode_image_file(bytes, size); }

void op_create_colour() {
    const int32_t number = eval_int();
    const int32_t red = eval_int();
    const int32_t green = eval_int();
    const int32_t blue = eval_int();
    if (g_script.code_overrun) return;
    colour_create(number, red, green, blue);
}

// _is[0] = 1 when the image was written, 0 when not; a buffer that holds no image (a layer
// included) leaves _is[0] as it was.
void op_save_image() {
    const int32_t number = eval_int();
    const char* name = read_string();
    if (g_script.code_overrun) return;
    BufferSlot* slot = buffer_slot(number);
    if (!slot || slot->kind != BK_IMAGE || !slot->data) return;
    const bool written = image_save(static_cast<const Image*>(slot->data), name);
    set_is(0, written ? 1 : 0);
}

}  // namespace

Image* decode_image_file(const uint8_t* bytes, size_t size) {
    if (!bytes) return nullptr;
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        if (size < BMP_FILE_HEADER) return nullptr;
        return decode_bmp(bytes + BMP_FILE_HEADER, size - BMP_FILE_HEADER);
    }
    return decode_tga(bytes, size);
}

void graphics_register_files() {
    buffer_kind_set_decoder(BK_IMAGE, decode_buffer);
    script_register(OP_create_colour, op_create_colour);
    script_register(OP_save_image, op_save_image);
}
