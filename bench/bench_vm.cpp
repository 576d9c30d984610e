// The script interpreter against Lua 5.4 on the same loops: integer statements on _iw/_ig with a
// conditional jump, a string assignment, a subroutine call. Lua runs an equivalent chunk through
// its C API with the variables as globals (one table) and, for the integer loop, as locals. Both
// sides check that they computed the same values, so the two loops stay the same work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "../tools/scriptsrc/assembler.h"
#include "script/script.h"
#include "text/text.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

constexpr int kTurns = 1000;  // loop iterations per benchmark iteration

// One loop in both languages; `check` names the variables compared afterwards (engine _ig index
// and Lua global), `text` the string variable when there is one.
struct Loop {
    const char* name;
    const char* engine;  // engine-asm source; N is replaced by kTurns
    const char* lua;     // Lua chunk with globals
    int ig_checked[2];   // _ig indexes compared with Lua's ig1 and ig2 (-1: none)
    bool has_text;       // _sg[5] compared with Lua's sg5
};

const Loop kLoops[] = {
    {"int",
     "top: eval _iw[0] = _iw[0] + 1\n"
     "     eval _ig[1] = _ig[1] + _iw[0] * 3\n"
     "     eval _ig[2] = (_ig[1] & 255) - _iw[0]\n"
     "     jump_if_true _iw[0] < N, top\n"
     "     end\n",
     "iw0 = 0 ig1 = 0 ig2 = 0\n"
     "::top:: iw0 = iw0 + 1\n"
     "ig1 = ig1 + iw0 * 3\n"
     "ig2 = (ig1 & 255) - iw0\n"
     "if iw0 < N then goto top end\n",
     {1, 2},
     false},
    {"string",
     "top: set_string 5, \"Hello, world\"\n"
     "     eval _iw[0] += 1\n"
     "     jump_if_true _iw[0] < N, top\n"
     "     end\n",
     "iw0 = 0 ig1 = 0 ig2 = 0 sg5 = ''\n"
     "::top:: sg5 = 'Hello, world'\n"
     "iw0 = iw0 + 1\n"
     "if iw0 < N then goto top end\n",
     {-1, -1},
     true},
    {"call",
     "top: call (), sub\n"
     "     eval _iw[0] += 1\n"
     "     jump_if_true _iw[0] < N, top\n"
     "     end\n"
     "sub: eval _ig[1] += _iw[0]\n"
     "     return 0\n",
     "iw0 = 0 ig1 = 0 ig2 = 0\n"
     "function sub() ig1 = ig1 + iw0 return 0 end\n"
     "::top:: sub()\n"
     "iw0 = iw0 + 1\n"
     "if iw0 < N then goto top end\n",
     {1, -1},
     false},
};

// The integer loop with Lua locals: the fastest form of the same work, shown for comparison.
const char* kLuaLocals =
    "local iw0, ig1, ig2 = 0, 0, 0\n"
    "::top:: iw0 = iw0 + 1\n"
    "ig1 = ig1 + iw0 * 3\n"
    "ig2 = (ig1 & 255) - iw0\n"
    "if iw0 < N then goto top end\n"
    "_G.ig1, _G.ig2 = ig1, ig2\n";

std::string with_turns(const char* source) {
    std::string s = source;
    for (size_t at; (at = s.find(" N")) != std::string::npos;) s.replace(at + 1, 1, std::to_string(kTurns));
    return s;
}

void vm_loop(benchmark::State& state) {
    const Loop& loop = kLoops[state.range(0)];
    state.SetLabel(loop.name);
    scriptsrc::AsmOutput out = scriptsrc::assemble(with_turns(loop.engine));
    script_reset();
    script_register_control_opcodes();
    strings_register_opcodes();
    if (out.image.empty() || !variables_alloc(16, 16)) {
        state.SkipWithError("no image");
        return;
    }
    ScriptContext* ctx = context_create(reinterpret_cast<const uint8_t*>(out.image.data()),
                                        uint32_t(out.image.size()));
    if (!ctx) {
        state.SkipWithError("no context");
        return;
    }
    for (auto _ : state) {
        std::memset(g_script.ints, 0, (SYSTEM_INTS + 16) * sizeof(int32_t));
        std::memset(ctx->iw, 0, sizeof ctx->iw);
        context_start(ctx, false);
        while (g_script.current) script_step();
    }
    const int32_t* ig = g_script.ints + SYSTEM_INTS;
    char summary[128];
    std::snprintf(summary, sizeof summary, "%d %d %d %s", ctx->iw[0], loop.ig_checked[0] >= 0 ? ig[loop.ig_checked[0]] : 0,
                  loop.ig_checked[1] >= 0 ? ig[loop.ig_checked[1]] : 0, loop.has_text ? g_script.sg[5] : "");
    state.SetItemsProcessed(int64_t(state.iterations()) * kTurns);
    context_free(ctx);
    script_reset();

    // The same values as Lua's run of the same loop.
    char expected[128];
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string chunk = with_turns(loop.lua);
    if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
        state.SkipWithError("Lua chunk failed");
    } else {
        lua_getglobal(L, "iw0");
        lua_getglobal(L, "ig1");
        lua_getglobal(L, "ig2");
        lua_getglobal(L, "sg5");
        std::snprintf(expected, sizeof expected, "%d %d %d %s", int(lua_tointeger(L, -4)),
                      loop.ig_checked[0] >= 0 ? int(lua_tointeger(L, -3)) : 0,
                      loop.ig_checked[1] >= 0 ? int(lua_tointeger(L, -2)) : 0,
                      loop.has_text ? lua_tostring(L, -1) : "");
        if (std::strcmp(summary, expected) != 0) {
            std::fprintf(stderr, "%s loop: engine %s, Lua %s\n", loop.name, summary, expected);
            state.SkipWithError("the engine's loop computed other values than Lua's");
        }
    }
    lua_close(L);
}
BENCHMARK(vm_loop)->DenseRange(0, 2);

void run_lua(benchmark::State& state, const std::string& chunk) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, chunk.c_str()) != LUA_OK) {
        state.SkipWithError("Lua chunk does not compile");
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
            state.SkipWithError("Lua chunk failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTurns);
    lua_close(L);
}

void lua_loop(benchmark::State& state) {
    state.SetLabel(kLoops[state.range(0)].name);
    run_lua(state, with_turns(kLoops[state.range(0)].lua));
}
BENCHMARK(lua_loop)->DenseRange(0, 2);

void lua_locals_loop(benchmark::State& state) {
    state.SetLabel("int, locals");
    run_lua(state, with_turns(kLuaLocals));
}
BENCHMARK(lua_locals_loop);

}  // namespace

BENCHMARK_MAIN();
