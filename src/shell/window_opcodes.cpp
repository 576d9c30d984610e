// The opcodes of the main window and its input: the input method, the key queue, the keyboard
// state, the display mode and the pointer.
#include "platform/platform.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "shell/shell.h"

namespace {

void op_ime_enable() {
    int32_t on = eval_int();
    if (!g_script.code_overrun) ime_enable(on != 0);
}

void op_read_key() { set_is(0, key_queue_pop()); }

void op_read_input_state() {
    uint8_t keys[256];
    input_poll(keys, nullptr, nullptr);
    for (int i = 0; i < 256; ++i) set_is(i, keys[i]);
}

void op_set_ime_position() {
    int32_t x = eval_int();
    int32_t y = eval_int();
    if (g_script.code_overrun) return;
    g_input.ime_x = x;
    g_input.ime_y = y;
    platform_text_input_at(x - g_window.offset_x, y - g_window.offset_y);
}

// The point is in client coordinates: the game-screen offset is not added, so in a full-screen
// layout with borders it lands that far up and left of the same game pixel.
void op_set_mouse_position() {
    int32_t x = eval_int();
    int32_t y = eval_int();
    if (g_script.code_overrun) return;
    g_input.mouse_x = x - g_window.offset_x;
    g_input.mouse_y = y - g_window.offset_y;
    platform_pointer_warp(g_input.mouse_x, g_input.mouse_y);
}

void op_set_display_mode() {
    int32_t mode = eval_int();
    if (g_script.code_overrun) return;
    if (mode == 0) {
        set_is(0, display_set_fullscreen(true) ? 1 : 0);
    } else if (mode > 0) {
        set_is(0, display_set_fullscreen(false) ? 1 : 0);
    } else {
        display_set_fullscreen(false);
        platform_window_minimise();
        set_is(0, 1);
    }
}

}  // namespace

void window_register_opcodes() {
    script_register(OP_ime_enable, op_ime_enable);
    script_register(OP_read_key, op_read_key);
    script_register(OP_read_input_state, op_read_input_state);
    script_register(OP_set_display_mode, op_set_display_mode);
    script_register(OP_set_ime_position, op_set_ime_position);
    script_register(OP_set_mouse_position, op_set_mouse_position);
}
