// The dispatcher: one instruction at a time through the 100-slot handler table. Nothing here
// reads outside the image: positions and operand reads are checked, and a fault is reported and
// ends the context that caused it.
#include <cstdio>

#include "platform/platform.h"
#include "script/messages.h"
#include "script/opcodes.h"
#include "script/script.h"

namespace {

OpHandler g_handlers[OPCODE_SLOTS];

// Tells the porting report which opcode had no handler: one the index knows but this build has not
// registered, or a byte that is no opcode at all (damaged or foreign byte code).
void note_missing_handler(uint8_t op) {
    char detail[256];
    if (const OpcodeInfo* info = opcode_info(op))
        std::snprintf(detail, sizeof detail, "%d %s (%s): no handler", int(op), info->name, info->effect);
    else
        std::snprintf(detail, sizeof detail, "%d: not an opcode", int(op));
    port_note("opcode", detail);
}

bool in_chain(const ScriptContext* ctx) {
    for (const ScriptContext* c = g_script.current; c; c = c->parent)
        if (c == ctx) return true;
    return false;
}

// Ends the contexts from the current one down to and including ctx (children a faulty
// instruction started go with it). Nothing happens when ctx already left the chain.
void end_through(const ScriptContext* ctx) {
    if (!in_chain(ctx)) return;
    while (g_script.current) {
        bool last = g_script.current == ctx;
        context_end();
        if (last) break;
    }
}

}  // namespace

void script_register(int opcode, OpHandler handler) {
    if (opcode >= 0 && opcode < OPCODE_SLOTS && opcode_info(opcode)) g_handlers[opcode] = handler;
}

void script_step() {
    ScriptContext* ctx = g_script.current;
    if (!ctx) return;
    if (ctx->position >= ctx->image_size) {
        // The script ran off its end or jumped outside its image.
        report_error(MSG_OUTSIDE_IMAGE, int(ctx->position));
        end_through(ctx);
        return;
    }
    g_script.code_overrun = false;
    g_script.overrun_context = nullptr;
    uint32_t start = ctx->position;
    if (ctx->line_numbers) ctx->current_line = int32_t(code_u16());
    uint8_t op = code_u8();
    if (g_script.code_overrun) {
        report_error(MSG_OUTSIDE_IMAGE, int(start));
        end_through(ctx);
        return;
    }
    if (op == OPCODE_END) {
        context_end();
        return;
    }
    g_script.current_opcode = op;
    OpHandler handler = op < OPCODE_SLOTS ? g_handlers[op] : nullptr;
    if (!handler) {
        note_missing_handler(op);
        report_error(MSG_BAD_OPCODE, int(op), int(start));
        end_through(ctx);
        return;
    }
    handler();
    if (g_script.code_overrun) {
        const ScriptContext* faulty = g_script.overrun_context;
        if (faulty && in_chain(faulty)) {
            report_error(MSG_OUTSIDE_IMAGE, int(start));
            end_through(faulty);
        }
        g_script.code_overrun = false;
        g_script.overrun_context = nullptr;
    }
}
