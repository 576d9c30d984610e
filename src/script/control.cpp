// Control-flow and buffer opcodes: expressions, jumps, calls and returns, running scripts,
// loading and freeing buffers, the input snapshot, frame pacing and the engine options.
#include <cstdlib>

#include "common/byteorder.h"
#include "files/files.h"
#include "script/messages.h"
#include "script/opcodes.h"
#include "script/script.h"

namespace {

ScriptContext* ctx() { return g_script.current; }

// Copies a string operand that later operands may overwrite (it can be a live variable cell).
void keep_text(char (&out)[STRING_CELL], const char* text) {
    size_t i = 0;
    for (; text[i] && i < STRING_CELL - 1; ++i) out[i] = text[i];
    out[i] = 0;
}

void jump(uint32_t target) {
    if (ctx()) ctx()->position = target;
}

void op_eval() { (void)eval_int(); }

void op_call() {
    pass_arguments();
    uint32_t target = code_u24();
    if (g_script.code_overrun) return;
    ScriptContext* c = ctx();
    if (c->call_depth >= CALL_STACK_DEPTH) {
        report_error(MSG_CALL_TOO_DEEP);
        return;
    }
    c->call_stack[c->call_depth++] = c->position;
    c->position = target;
}

void op_call_buffer() {
    int number = eval_int();
    pass_arguments();
    if (g_script.code_overrun) return;
    BufferSlot* slot = buffer_slot(number);
    if (!slot) return;
    if (slot->kind == BK_SCRIPT && slot->data) {
        context_start(static_cast<ScriptContext*>(slot->data), true);
    } else if (slot->kind == BK_PLUGIN && slot->data && g_script.plugin_call) {
        g_script.plugin_call(slot->data);
    } else {
        report_error(MSG_CALL_BUFFER_KIND, number);
    }
}

void op_run_file() {
    // The name is read from its cell after the arguments are stored: a name given as _ss[k]
    // sees the argument copied there.
    const char* name = read_string();
    int number = eval_int();
    int mode = eval_int();
    pass_arguments();
    if (g_script.code_overrun) return;
    char file[STRING_CELL];
    keep_text(file, name);
    uint32_t size = 0;
    uint8_t* bytes = resource_load(file, number, &size);
    ScriptContext* started = bytes ? context_create(bytes, size) : nullptr;
    std::free(bytes);
    if (!started) {
        report_error(MSG_FILE_READ, file, number);
        return;
    }
    started->owned = 1;
    context_start(started, (mode & 1) != 0);
}

void op_end() {
    int32_t value = eval_int();
    if (g_script.code_overrun) return;
    set_is(0, value);
    context_end();
}

void op_free_buffer() {
    int number = eval_int();
    if (BufferSlot* slot = buffer_slot(number)) buffer_release(slot);
}

void op_get_input() {
    const InputSnapshot& in = g_script.input;
    set_is(0, in.hover_layer);
    set_is(1, in.hit_value);
    set_is(2, in.mouse_x);
    set_is(3, in.mouse_y);
    set_is(4, in.held[0] ? 1 : 0);
    set_is(5, in.held[1] ? 1 : 0);
    set_is(6, in.held[2] ? 1 : 0);
    set_is(7, in.wheel > 0 ? 1 : in.wheel < 0 ? -1 : 0);
}

void op_jump_if_true() {
    int32_t condition = eval_int();
    uint32_t target = code_u24();
    if (!g_script.code_overrun && condition != 0) jump(target);
}

void op_jump_if_false() {
    int32_t condition = eval_int();
    uint32_t target = code_u24();
    if (!g_script.code_overrun && condition == 0) jump(target);
}

void op_branch() {
    int32_t condition = eval_int();
    uint32_t if_true = code_u24();
    uint32_t if_false = code_u24();
    if (!g_script.code_overrun) jump(condition != 0 ? if_true : if_false);
}

void op_jump() {
    uint32_t target = code_u24();
    if (!g_script.code_overrun) jump(target);
}

void op_switch() {
    int32_t index = eval_int();
    uint32_t count = code_u16();
    const uint8_t* table = code_bytes(count * 3);
    if (!table) return;
    if (index >= 0 && uint32_t(index) < count) {
        const uint8_t* t = table + 3 * uint32_t(index);
        jump(be24(t));
    }
}

void op_load_file() {
    int number = eval_int();
    char file[STRING_CELL];
    keep_text(file, read_string());
    int file_number = eval_int();
    int mode = eval_int();
    if (g_script.code_overrun) return;
    int result = buffer_load_file(number, file, file_number);
    // Result mode 0 always reports a failure; a non-zero mode reports only results below it.
    if (result < 0 && (mode == 0 || mode < result)) report_error(MSG_FILE_READ, file, file_number);
    if (mode != 0) set_is(0, result);
}

void op_nop() {}

void op_return() {
    int32_t value = eval_int();
    if (g_script.code_overrun) return;
    set_is(0, value);
    ScriptContext* c = ctx();
    if (c->call_depth <= 0) {
        report_error(MSG_RETURN_WITHOUT_CALL);
        return;
    }
    c->position = c->call_stack[--c->call_depth];
}

void op_set_option() {
    int option = eval_int();
    int value = eval_int();
    if (g_script.code_overrun) return;
    switch (option) {
        case 0: g_script.keep_sound_inactive = value != 0; break;
        case 1: g_script.run_inactive = value != 0; break;
        case 2: g_script.keep_print_screen = value != 0; break;
        case 3:
            g_script.close_script =
                value > 0 ? static_cast<ScriptContext*>(buffer_get(value, BK_SCRIPT)) : nullptr;
            break;
        case 4:
            g_script.pause_image = value > 0 ? buffer_get(value, BK_IMAGE) : nullptr;
            break;
        default:
            break;
    }
}

void op_set_frame_end() { g_script.frame_end = eval_int() != 0; }

void op_wait_click() {
    g_script.wait_mode = 1;
    g_script.click_state = 0;
}

}  // namespace

void script_register_control_opcodes() {
    script_register(OP_eval, op_eval);
    script_register(OP_call, op_call);
    script_register(OP_call_buffer, op_call_buffer);
    script_register(OP_run_file, op_run_file);
    script_register(OP_end, op_end);
    script_register(OP_free_buffer, op_free_buffer);
    script_register(OP_get_input, op_get_input);
    script_register(OP_jump_if_true, op_jump_if_true);
    script_register(OP_jump_if_false, op_jump_if_false);
    script_register(OP_branch, op_branch);
    script_register(OP_jump, op_jump);
    script_register(OP_switch, op_switch);
    script_register(OP_load_file, op_load_file);
    script_register(OP_nop, op_nop);
    script_register(OP_return, op_return);
    script_register(OP_set_option, op_set_option);
    script_register(OP_set_frame_end, op_set_frame_end);
    script_register(OP_wait_click, op_wait_click);
}
