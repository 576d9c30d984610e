// The versions of the SDL and FreeType libraries loaded at run time, for engine --version: the
// loaded library may be newer than the one the engine was built against.
#include <SDL.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "platform/platform.h"

namespace {

std::string dotted(int major, int minor, int patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

}  // namespace

std::string platform_sdl_version() {
    SDL_version v;
    SDL_GetVersion(&v);
    return dotted(v.major, v.minor, v.patch);
}

// A library instance of its own, so that asking does not touch the font state of the engine.
std::string platform_freetype_version() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return "unknown";
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(library, &major, &minor, &patch);
    FT_Done_FreeType(library);
    return dotted(major, minor, patch);
}
