// The main window's screen picture: creation of the window and the ScreenImage, presentation of
// its dirty rectangle, repainting, the pause image shown while inactive, and screen dumps.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/graphics.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/shell.h"

namespace {

// The picture the window is painted from: the conversion buffer when the display needs one.
void upload(const Rect& r) {
    const Image* s = g_window.screen;
    if (g_window.conversion)
        platform_screen_upload(g_window.conversion, g_window.conversion_pitch, r.left, r.top, r.right - r.left,
                               r.bottom - r.top);
    else
        platform_screen_upload(s->pixels, s->pitch, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

Rect whole_screen() { return Rect{0, 0, g_window.width, g_window.height}; }

}  // namespace

bool window_create(int32_t width, int32_t height, const char* caption_cp932, int scale, bool full_screen) {
    if (g_window.screen) display_release();
    // The layout below sizes and places the window; full screen follows it.
    WindowOptions o{width, height, 1, false, caption_cp932 ? caption_cp932 : ""};
    if (!platform_window_create(o)) return false;
    Image* screen = image_create(width, height, false);
    if (!screen) {
        platform_window_destroy();
        return false;
    }
    g_window = WindowState{};
    g_window.active = true;  // the window is brought to the foreground below
    g_window.system_cursor = true;
    g_window.screen = screen;
    g_window.width = width;
    g_window.height = height;
    g_window.scale = scale < 1 ? 1 : scale;
    if (scale > 1) platform_set_integer_scale(true);
    DisplayInfo d = platform_display_info();
    g_window.refresh_rate = d.refresh;
    display_relayout();
    if (full_screen) display_set_fullscreen(true);
    platform_window_show();
    // The new screen is black, and so is a window before its first upload: the first picture
    // needs no copy of the screen.
    platform_screen_present();
    return true;
}

bool screen_present_rect() {
    Image* s = g_window.screen;
    if (!s) return false;
    Rect r = rect_intersect(s->dirty, whole_screen());
    if (rect_empty(r)) return false;
    if (g_window.depth < 24) screen_convert(r.top, r.bottom - r.top, r.left, r.right - r.left);
    upload(r);
    platform_screen_present_changed(r.left, r.top, r.right - r.left, r.bottom - r.top);
    s->dirty = Rect{0, 0, 0, 0};
    ++g_window.presents;
    return true;
}

void screen_present_all() {
    if (!g_window.screen) return;
    if (g_window.depth < 24) screen_convert(0, g_window.height, 0, g_window.width);
    upload(whole_screen());
    platform_screen_present();
}

void screen_paint() {
    if (!g_window.screen) return;
    upload(whole_screen());
    platform_screen_present();
}

void pause_overlay(bool on) {
    const Image* pause = static_cast<const Image*>(g_script.pause_image);
    Image* s = g_window.screen;
    if (!pause || !s) return;
    if (on) {
        image_free(g_window.pause_copy);
        g_window.pause_copy = nullptr;
        bool movie_window = g_window_hooks.movie_has_window && g_window_hooks.movie_has_window();
        if (!movie_window) {
            g_window.pause_copy = image_create(s->width, s->height, false);
            if (g_window.pause_copy)
                blit_unscaled(g_window.pause_copy, 0, 0, s, 0, 0, s->width, s->height, 255, DM_NORMAL);
            blit_unscaled(s, 0, 0, pause, 0, 0, s->width, s->height, 255, DM_NORMAL);
        }
    } else if (g_window.pause_copy) {
        blit_unscaled(s, 0, 0, g_window.pause_copy, 0, 0, s->width, s->height, 255, DM_NORMAL);
        image_free(g_window.pause_copy);
        g_window.pause_copy = nullptr;
    }
    s->dirty = whole_screen();
    screen_present_rect();
}

const Image* screen_seen(Image** owned) {
    *owned = nullptr;
    const Image* s = g_window.screen;
    if (!s) return nullptr;
    // While a movie's video is shown the player sees the movie over the screen.
    if (g_window_hooks.movie_draw && g_window_hooks.movie_has_window && g_window_hooks.movie_has_window()) {
        Image* seen = image_create(s->width, s->height, false);
        if (seen) blit_unscaled(seen, 0, 0, s, 0, 0, s->width, s->height, 255, DM_NORMAL);
        if (seen && !g_window_hooks.movie_draw(seen)) {
            image_free(seen);
            seen = nullptr;
        }
        *owned = seen;
        if (seen) return seen;
    }
    return s;
}

bool screen_dump(const char* path) {
    if (!g_window.screen || !path || !*path) return false;
    // The dump goes to a host path named by the tester, not to a game path.
    Image* owned = nullptr;
    const Image* seen = screen_seen(&owned);
    uint32_t size = 0;
    uint8_t* file = encode_bmp(seen, &size);
    image_free(owned);
    if (!file) return false;
    FILE* f = std::fopen(path, "wb");
    bool ok = f && std::fwrite(file, 1, size, f) == size;
    if (f && std::fclose(f) != 0) ok = false;
    std::free(file);
    return ok;
}

void screen_dump_frame(uint32_t frame) {
    std::string path = automation_dump_path();
    size_t at = path.find("%d");
    if (at == std::string::npos) return;
    path.replace(at, 2, std::to_string(frame));
    if (!screen_dump(path.c_str())) std::fprintf(stderr, "engine: cannot write the screen dump %s\n", path.c_str());
}

void screen_dump_exit() {
    const char* path = automation_dump_path();
    if (!*path || std::string(path).find("%d") != std::string::npos) return;
    if (!screen_dump(path)) std::fprintf(stderr, "engine: cannot write the screen dump %s\n", path);
}
