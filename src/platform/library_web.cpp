// Plug-ins in the browser build: native shared libraries cannot be loaded into a page, so every
// load fails with a message that says so.
#include "platform/platform.h"

PlatformLibrary* platform_library_open(const char* host_path, std::string& error) {
    error = "plug-ins are not available in the browser";
    return nullptr;
}

void* platform_library_symbol(PlatformLibrary* library, const char* name) { return nullptr; }

void platform_library_close(PlatformLibrary* library) {}
