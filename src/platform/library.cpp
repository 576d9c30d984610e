// Shared libraries through the dynamic loader (the plug-ins a game loads).
#include <dlfcn.h>

#include "platform/platform.h"

// The loader's handle itself serves as the opaque PlatformLibrary pointer, so nothing is allocated
// here.
PlatformLibrary* platform_library_open(const char* host_path, std::string& error) {
    dlerror();
    // RTLD_NOW makes unresolved symbols fail the load; RTLD_LOCAL keeps the library's symbols from
    // resolving those of later ones.
    void* handle = dlopen(host_path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* message = dlerror();
        error = message ? message : "unknown error";
        return nullptr;
    }
    return static_cast<PlatformLibrary*>(handle);
}

void* platform_library_symbol(PlatformLibrary* library, const char* name) {
    return library ? dlsym(library, name) : nullptr;
}

void platform_library_close(PlatformLibrary* library) {
    if (library) dlclose(library);
}
