// Plug-in libraries: loading a game's plug-in into a BK_PLUGIN buffer, calling its entry point
// and releasing it. The binary interface the libraries see is include/engine_plugin.h.
#pragma once
#include <string>

struct PlatformLibrary;

// What a BK_PLUGIN slot holds; owned by the slot and freed by plugin_unload.
struct Plugin {
    PlatformLibrary* library;  // the loaded library, closed by plugin_unload
    void (*entry)(void);       // KEDll_Entry
};

// Maps a script's library name (CP932 game path, for example "plugins\\Name.dll") to the absolute
// host path of the native library to open: "Name.so", then "libName.so" in the same folder for a
// name ending in ".dll" (any letter case), else the name as given, then with ".so" appended;
// every component matched through the file layer's case-insensitive mapping. False, with `why`
// (UTF-8, for the porting note) saying what was missing, when no regular file is found or the
// name is refused (empty, starting with a separator, or holding a ".." component).
bool plugin_library_path(const char* name, std::string& host_path, std::string& why);

// Opens the library, checks its exports and lets it initialise with the parameter block.
// None when any step fails; a porting note ("plugin") then says why. Reports nothing itself.
Plugin* plugin_load(const char* name);
// KEDll_Uninitialize when the library has it, then closes the library and frees the record.
// Null is ignored.
void plugin_unload(Plugin* plugin);
// Calls KEDll_Entry; the arguments are already in the variables.
void plugin_call(Plugin* plugin);
