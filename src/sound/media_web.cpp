// FFmpeg in the browser build: the libraries are linked into the page statically, so the table
// of functions is filled from the linked functions themselves; nothing is loaded and nothing can
// be missing.
#include "sound/media.h"

MediaApi g_media;

const char* const MEDIA_SONAMES[MEDIA_LIBRARY_COUNT] = {
#define MEDIA_SONAME(lib, soname) soname,
    MEDIA_LIBRARIES(MEDIA_SONAME)
#undef MEDIA_SONAME
};

bool media_resolve(MediaApi& api, const char* const[MEDIA_LIBRARY_COUNT], int first, int end, std::string& missing) {
    missing.clear();
#define MEDIA_LINKED(lib, name) \
    if (MEDIA_##lib >= first && MEDIA_##lib < end) api.name = &::name;
    MEDIA_FUNCTIONS(MEDIA_LINKED)
#undef MEDIA_LINKED
    return true;
}

namespace {

// Filled before main() runs: the table is complete before any thread can ask for it.
const bool g_filled = [] {
    std::string missing;
    return media_resolve(g_media, MEDIA_SONAMES, 0, MEDIA_LIBRARY_COUNT, missing);
}();

}  // namespace

bool media_load_audio() { return g_filled; }

bool media_load() { return g_filled; }

std::string media_missing() { return ""; }
