// Bounded reads of operands from the current context's image.
#include "script/script.h"

uint8_t code_u8_at_end() {
    g_script.code_overrun = true;
    g_script.overrun_context = g_script.current;
    return 0xFF;
}

uint32_t code_u32() {
    uint32_t v = code_u16();
    return (v << 16) | code_u16();
}

const uint8_t* code_bytes(uint32_t count) {
    ScriptContext* ctx = g_script.current;
    if (!ctx) {
        g_script.code_overrun = true;
        return nullptr;
    }
    if (ctx->position > ctx->image_size || count > ctx->image_size - ctx->position) {
        ctx->position = ctx->image_size;
        g_script.code_overrun = true;
        g_script.overrun_context = ctx;
        return nullptr;
    }
    const uint8_t* p = ctx->image + ctx->position;
    ctx->position += count;
    return p;
}
