// Plug-in libraries: finding a game's library, opening it with dlopen, the parameter block of
// include/engine_plugin.h, the entry call of the call opcode and the release with the buffer.
//
// A game names a Windows DLL; its native port is a shared library beside it in the game folder.
// Only the game folder is searched and the library is opened by its absolute path, so a game's
// name can never pick a library from LD_LIBRARY_PATH or the system folders.
#include "services/plugin.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine_plugin.h"
#include "files/files.h"
#include "graphics/graphics.h"
#include "platform/encoding.h"
#include "platform/host_fs.h"
#include "platform/platform.h"
#include "script/messages.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "services/services.h"

// The layouts plug-ins are built against (engine_plugin.h) are the engine's own records.
static_assert(sizeof(EnginePluginBufferSlot) == sizeof(BufferSlot), "buffer slot size");
static_assert(offsetof(EnginePluginBufferSlot, kind) == offsetof(BufferSlot, kind), "slot kind");
static_assert(offsetof(EnginePluginBufferSlot, data) == offsetof(BufferSlot, data), "slot data");
static_assert(offsetof(EnginePluginBufferSlot, size) == offsetof(BufferSlot, size), "slot size");
static_assert(sizeof(EnginePluginImage) == sizeof(Image), "image size");
static_assert(offsetof(EnginePluginImage, pixels) == offsetof(Image, pixels), "image pixels");
static_assert(offsetof(EnginePluginImage, alpha) == offsetof(Image, alpha), "image alpha");
static_assert(offsetof(EnginePluginImage, width) == offsetof(Image, width), "image width");
static_assert(offsetof(EnginePluginImage, height) == offsetof(Image, height), "image height");
static_assert(offsetof(EnginePluginImage, pitch) == offsetof(Image, pitch), "image pitch");
static_assert(offsetof(EnginePluginImage, dirty) == offsetof(Image, dirty), "image dirty");
static_assert(sizeof(EnginePluginRect) == sizeof(Rect), "rectangle");
static_assert(ENGINE_PLUGIN_STRING_CELL == STRING_CELL && ENGINE_PLUGIN_SYSTEM_INTS == SYSTEM_INTS &&
                  ENGINE_PLUGIN_SYSTEM_STRINGS == SYSTEM_STRINGS &&
                  ENGINE_PLUGIN_GLOBAL_BUFFERS == GLOBAL_BUFFERS,
              "variable and buffer counts");
static_assert(int(ENGINE_BK_IMAGE) == int(BK_IMAGE) && int(ENGINE_BK_DATA) == int(BK_DATA) &&
                  int(ENGINE_BK_PLUGIN) == int(BK_PLUGIN) && int(ENGINE_BK_LINES) == int(BK_LINES),
              "buffer kind codes");

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool regular_file(const std::string& path) {
    HostStat st;
    return host_stat(path.c_str(), st) && st.is_file;
}

// A file that starts with "MZ" is a Windows executable or DLL.
bool windows_binary(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char magic[2] = {0, 0};
    size_t got = std::fread(magic, 1, 2, f);
    std::fclose(f);
    return got == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

bool ends_with_dll(const std::string& file) {
    if (file.size() < 4) return false;
    const char* tail = file.c_str() + file.size() - 4;
    // '.' is never part of a double-byte character, so the four bytes are four characters.
    return tail[0] == '.' && (tail[1] | 0x20) == 'd' && (tail[2] | 0x20) == 'l' && (tail[3] | 0x20) == 'l';
}

// The game path mapped to an existing regular file, as an absolute host path.
bool find_library(const std::string& game_path, std::string& host_path) {
    std::string found;
    // Confined, a link out of the game folder does not count as being in it.
    return files_probe(game_path.c_str(), found) && regular_file(found) && host_real_path(found.c_str(), host_path) &&
           (!files_confined() || files_inside_game(host_path));
}

void note_failure(const char* name, const std::string& why) {
    std::string detail = cp932_to_utf8(name);
    detail += ": ";
    detail += why;
    port_note("plugin", detail.c_str());
}

void release_plugin(void* data) { plugin_unload(static_cast<Plugin*>(data)); }
void call_plugin(void* data) { plugin_call(static_cast<Plugin*>(data)); }

void op_load_plugin() {
    const int number = eval_int();
    // The name may be a variable cell the plug-in's initialisation overwrites; the report shows
    // the name as the script gave it.
    const std::string name = read_string();
    if (g_script.code_overrun) return;
    // The old content goes first, also when the load then fails.
    BufferSlot* slot = buffer_slot_cleared(number);
    if (!slot) return;
    Plugin* plugin = plugin_load(name.c_str());
    if (!plugin) {
        report_error(MSG_PLUGIN_LOAD, number, name.c_str());
        return;
    }
    buffer_store(slot, BK_PLUGIN, plugin, 0);
}

}  // namespace

bool plugin_library_path(const char* name, std::string& host_path, std::string& why) {
    const size_t n = std::strlen(name);
    if (n == 0) {
        why = "no library name";
        return false;
    }
    if (is_separator(name[0])) {
        why = "a path from the root of the file system is not searched; plug-ins load from the game folder";
        return false;
    }
    // Walked by whole CP932 characters: a trail byte can be a backslash.
    size_t component = 0;  // start of the current path component
    for (size_t i = 0;;) {
        const bool end = i == n;
        if (end || (cp932_char_len(name, i, n) == 1 && is_separator(name[i]))) {
            if (i - component == 2 && name[component] == '.' && name[component + 1] == '.') {
                why = "a path that leaves the game folder is not searched";
                return false;
            }
            if (end) break;
            component = ++i;
        } else {
            i += cp932_char_len(name, i, n);
        }
    }
    const std::string folder(name, component);
    const std::string file(name + component);

    std::string candidates[2];
    if (ends_with_dll(file)) {
        const std::string stem = file.substr(0, file.size() - 4);
        candidates[0] = folder + stem + ".so";
        candidates[1] = folder + "lib" + stem + ".so";
    } else {
        candidates[0] = name;
        candidates[1] = std::string(name) + ".so";
    }
    for (const std::string& c : candidates) {
        if (find_library(c, host_path)) return true;
    }

    const std::string tried = cp932_to_utf8(candidates[0]) + " or " + cp932_to_utf8(candidates[1]);
    std::string dll;
    if (ends_with_dll(file) && find_library(name, dll))
        why = "a Windows DLL, which cannot be loaded; no native " + tried + " beside it";
    else
        why = "not found in the game folder (looked for " + tried + ")";
    return false;
}

Plugin* plugin_load(const char* name) {
    std::string path, why;
    if (!plugin_library_path(name, path, why)) {
        note_failure(name, why);
        return nullptr;
    }
    // Every symbol is bound at the load: a library with unresolved symbols fails here instead of in
    // the middle of a call.
    std::string error;
    PlatformLibrary* library = platform_library_open(path.c_str(), error);
    if (!library) {
        if (windows_binary(path))
            note_failure(name, "a Windows DLL, which cannot be loaded; a native build is needed");
        else
            note_failure(name, "cannot be opened: " + error);
        return nullptr;
    }
    auto initialize =
        reinterpret_cast<EnginePluginInitializeFn>(platform_library_symbol(library, "KEDll_Initialize"));
    auto entry = reinterpret_cast<EnginePluginEntryFn>(platform_library_symbol(library, "KEDll_Entry"));
    if (!initialize || !entry) {
        platform_library_close(library);
        note_failure(name, initialize ? "exports no KEDll_Entry" : "exports no KEDll_Initialize");
        return nullptr;
    }
    // The block lives only during the call; the addresses in it stay valid until the plug-in is
    // unloaded, because the variables and the buffer table outlive every buffer.
    EnginePluginParams params{};
    params.version = ENGINE_PLUGIN_VERSION;
    params.is = g_script.ints;
    params.ss = g_script.ss;
    params.buffers = reinterpret_cast<EnginePluginBufferSlot*>(g_script.global);
    params.window = platform_window_handle();
    params.sg = g_script.sg;
    const int32_t result = initialize(ENGINE_PLUGIN_PARAM_COUNT, &params);
    if (result != 0) {
        // A refused load was never accepted: no KEDll_Uninitialize.
        platform_library_close(library);
        note_failure(name, "KEDll_Initialize refused the load (result " + std::to_string(result) + ")");
        return nullptr;
    }
    auto* plugin = static_cast<Plugin*>(std::malloc(sizeof(Plugin)));
    if (!plugin) {
        // It initialised, so it is told it goes.
        if (auto uninitialize = reinterpret_cast<EnginePluginUninitializeFn>(
                platform_library_symbol(library, "KEDll_Uninitialize")))
            uninitialize();
        platform_library_close(library);
        return nullptr;
    }
    plugin->library = library;
    plugin->entry = entry;
    return plugin;
}

void plugin_unload(Plugin* plugin) {
    if (!plugin) return;
    if (auto uninitialize = reinterpret_cast<EnginePluginUninitializeFn>(
            platform_library_symbol(plugin->library, "KEDll_Uninitialize")))
        uninitialize();
    platform_library_close(plugin->library);
    std::free(plugin);
}

void plugin_call(Plugin* plugin) {
    if (plugin && plugin->entry) plugin->entry();
}

void plugin_register() {
    script_register(OP_load_plugin, op_load_plugin);
    buffer_kind_set_release(BK_PLUGIN, release_plugin);
    g_script.plugin_call = call_plugin;
}
