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

// One load of a range of libraries, done once.
struct MediaPart {
    int first, end;
    std::once_flag once;
    bool ready = false;
    std::string missing;
};

MediaPart g_audio_part{MEDIA_avutil, MEDIA_swscale, {}, false, {}};
MediaPart g_codec_part{MEDIA_swscale, MEDIA_LIBRARY_COUNT, {}, false, {}};

bool load_part(MediaPart& part) {
    std::call_once(part.once, [&part] {
        part.ready = media_resolve(g_media, MEDIA_SONAMES, part.first, part.end, part.missing);
    });
    return part.ready;
}

}  // namespace

bool media_resolve(MediaApi& api, const char* const sonames[MEDIA_LIBRARY_COUNT], int first, int end,
                   std::string& missing) {
    // Loaded for the life of the process: FFmpeg keeps threads and tables that outlive any call.
    PlatformLibrary* libs[MEDIA_LIBRARY_COUNT] = {};
    for (int i = first; i < end; ++i) {
        std::string error;
        libs[i] = platform_library_open(sonames[i], error);
        if (!libs[i]) {
            missing = sonames[i];
            return false;
        }
    }
#define MEDIA_RESOLVE(lib, name)                                                                        \
    if (MEDIA_##lib >= first && MEDIA_##lib < end) {                                                    \
        api.name = reinterpret_cast<decltype(api.name)>(platform_library_symbol(libs[MEDIA_##lib], #name)); \
        if (!api.name) {                                                                                \
            missing = std::string(sonames[MEDIA_##lib]) + ": " #name;                                   \
            return false;                                                                               \
        }                                                                                               \
    }
    MEDIA_FUNCTIONS(MEDIA_RESOLVE)
#undef MEDIA_RESOLVE
    missing.clear();
    return true;
}

bool media_load_audio() { return load_part(g_audio_part); }

// The codec libraries build on the audio part, which is loaded first.
bool media_load() { return load_part(g_audio_part) && load_part(g_codec_part); }

std::string media_missing() {
    if (!g_audio_part.missing.empty()) return g_audio_part.missing;
    return g_codec_part.missing;
}
