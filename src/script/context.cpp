// Script images and execution contexts: validation, creation, copying, the chain of running
// contexts, and the close script that takes over a close request.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/byteorder.h"
#include "files/files.h"
#include "platform/platform.h"
#include "script/script.h"

namespace {

void clear_locals(ScriptContext* ctx) {
    for (BufferSlot& s : ctx->local) s = BufferSlot{BK_EMPTY, nullptr, 0};
}

void swap_string_banks() { std::swap(g_script.ss, g_script.ss_spare); }

}  // namespace

const char* script_image_problem(const uint8_t* bytes, uint32_t count) {
    static char size_text[96];
    if (!bytes || count < SCRIPT_HEADER_SIZE) return "shorter than the 16-byte header";
    if (bytes[7] != 0 || std::memcmp(bytes, "KVSysSC", 7) != 0) return "wrong magic (not KVSysSC)";
    if (count > SCRIPT_MAX_SIZE) return "larger than 16 MiB";
    if (be24(bytes + 8) != count) {
        std::snprintf(size_text, sizeof size_text, "wrong size (the header says %u bytes, the file has %u)",
                      unsigned(be24(bytes + 8)), unsigned(count));
        return size_text;
    }
    // With line numbers, the source name must end inside the image.
    if (bytes[11] != 0 && !std::memchr(bytes + SCRIPT_HEADER_SIZE, 0, count - SCRIPT_HEADER_SIZE))
        return "source name without its end";
    return nullptr;
}

ScriptContext* context_create(const uint8_t* bytes, uint32_t count) {
    if (script_image_problem(bytes, count)) return nullptr;

    uint32_t code_start = SCRIPT_HEADER_SIZE;
    bool line_numbers = bytes[11] != 0;
    if (line_numbers) {
        const void* nul = std::memchr(bytes + SCRIPT_HEADER_SIZE, 0, count - SCRIPT_HEADER_SIZE);
        code_start = uint32_t(static_cast<const uint8_t*>(nul) - bytes) + 1;
    }

    auto* ctx = static_cast<ScriptContext*>(std::calloc(1, sizeof(ScriptContext) + count + SCRIPT_IMAGE_TAIL));
    if (!ctx) return nullptr;
    ctx->image = reinterpret_cast<uint8_t*>(ctx + 1);
    std::memcpy(ctx->image, bytes, count);
    std::memset(ctx->image + count, 0xFF, SCRIPT_IMAGE_TAIL);
    ctx->image_size = count;
    ctx->line_numbers = line_numbers;
    ctx->code_start = code_start;
    return ctx;
}

ScriptContext* context_copy(const ScriptContext* ctx, uint32_t code_start) {
    size_t bytes = sizeof(ScriptContext) + ctx->image_size + SCRIPT_IMAGE_TAIL;
    auto* copy = static_cast<ScriptContext*>(std::malloc(bytes));
    if (!copy) return nullptr;
    std::memcpy(copy, ctx, bytes);
    copy->image = reinterpret_cast<uint8_t*>(copy + 1);
    copy->code_start = code_start;
    copy->running = 0;
    copy->owned = 0;
    std::memset(copy->iw, 0, sizeof copy->iw);
    clear_locals(copy);
    return copy;
}

ScriptContext* context_start(ScriptContext* ctx, bool as_child) {
    if (ctx->running) {
        // A running context starts again as an owned copy with fresh _iw and local buffers, so
        // scripts can recurse while the running instance stays untouched.
        ScriptContext* copy = context_copy(ctx, ctx->code_start);
        if (!copy) return nullptr;
        copy->owned = 1;
        ctx = copy;
    }
    if (!as_child) context_end_all();
    ctx->position = ctx->code_start;
    ctx->call_depth = 0;
    ctx->running = 1;
    ctx->parent = as_child ? g_script.current : nullptr;
    g_script.current = ctx;
    return ctx;
}

void context_end() {
    ScriptContext* ctx = g_script.current;
    if (!ctx) return;
    // The banks were swapped when this context started as the close script; a start of the same
    // buffer through the call opcode swapped nothing, so only the close start is undone here.
    if (ctx == g_script.close_active) {
        swap_string_banks();
        g_script.close_active = nullptr;
        platform_window_set_close_enabled(true);
    }
    ctx->running = 0;
    if (ctx->owned) {
        g_script.current = context_free(ctx);
    } else {
        g_script.current = ctx->parent;
    }
}

void context_end_all() {
    while (g_script.current) context_end();
}

ScriptContext* context_free(ScriptContext* ctx) {
    if (!ctx) return nullptr;
    for (BufferSlot& s : ctx->local) buffer_release(&s);
    ScriptContext* parent = ctx->parent;
    if (g_script.close_script == ctx) g_script.close_script = nullptr;
    std::free(ctx);
    return parent;
}

const char* context_source_name(const ScriptContext* ctx) {
    if (!ctx || !ctx->line_numbers) return "";
    return reinterpret_cast<const char*>(ctx->image + SCRIPT_HEADER_SIZE);
}

bool run_script_file(const char* name, int number) {
    uint32_t size = 0;
    uint8_t* bytes = resource_load(name, number, &size);
    if (!bytes) return false;
    ScriptContext* ctx = context_create(bytes, size);
    std::free(bytes);
    if (!ctx) return false;
    ctx->owned = 1;
    context_start(ctx, false);
    return true;
}

bool close_script_start() {
    ScriptContext* cs = g_script.close_script;
    if (!cs) return false;
    if (cs->running) return true;  // the close script already runs: the request is swallowed
    cs->position = cs->code_start;
    cs->call_depth = 0;
    cs->running = 1;
    swap_string_banks();
    g_script.close_active = cs;
    set_is(0, 0);
    cs->parent = g_script.current;
    g_script.current = cs;
    platform_window_set_close_enabled(false);
    return true;
}
