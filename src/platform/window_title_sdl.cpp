// The main window's title text, set by scripts after the window exists.
#include <SDL.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"

void platform_window_set_title(const char* utf8) {
    if (SDL_Window* window = window_sdl_handle()) SDL_SetWindowTitle(window, utf8 ? utf8 : "");
}
