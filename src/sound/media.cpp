// Loading FFmpeg on first use: the five libraries by soname through the platform's library
// loader, and every function of the table from the library that exports it.
#include "sound/media.h"

#include <mutex>

#include "platform/platform.h"

MediaApi g_media;

const char* const MEDIA_SONAMES[MEDIA_LIBRARY_COUNT] = {
#define MEDIA_SONAME(lib, soname) soname,
    MEDIA_LIBRARIES(MEDIA_SONAME)
#undef MEDIA_SONAME
};

namespace {

std::once_flag g_media_once;
bool g_media_ready = false;
std::string g_media_missing;

}  // namespace

bool media_resolve(MediaApi& api, const char* const sonames[MEDIA_LIBRARY_COUNT], std::string& missing) {
    // Loaded for the life of the process: FFmpeg keeps threads and tables that outlive any call.
    PlatformLibrary* libs[MEDIA_LIBRARY_COUNT] = {};
    for (int i = 0; i < MEDIA_LIBRARY_COUNT; ++i) {
        std::string error;
        libs[i] = platform_library_open(sonames[i], error);
        if (!libs[i]) {
            missing = sonames[i];
            return false;
        }
    }
#define MEDIA_RESOLVE(lib, name)                                                              \
    api.name = reinterpret_cast<decltype(api.name)>(platform_library_symbol(libs[MEDIA_##lib], #name)); \
    if (!api.name) {                                                                          \
        missing = std::string(sonames[MEDIA_##lib]) + ": " #name;                             \
        return false;                                                                         \
    }
    MEDIA_FUNCTIONS(MEDIA_RESOLVE)
#undef MEDIA_RESOLVE
    missing.clear();
    return true;
}

bool media_load() {
    std::call_once(g_media_once, [] {
        MediaApi api{};
        g_media_ready = media_resolve(api, MEDIA_SONAMES, g_media_missing);
        if (g_media_ready) g_media = api;
    });
    return g_media_ready;
}

const std::string& media_missing() { return g_media_missing; }
