// The main window on SDL2: creation with its icon, the renderer and the streaming texture that holds
// the screen picture, presentation scaled into the window, desktop full screen, the pointer, text
// input and the clipboard's Print Screen behaviour.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <vector>

#include "platform/encoding.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

struct SdlWindow {
    bool sdl_video = false;
    bool sdl_controller = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int game_width = 0;
    int game_height = 0;
    int format = SCREEN_BGR24;
    uint8_t colour_table[256 * 4] = {};
    std::vector<uint8_t> expanded;  // 8-bit rows turned into BGR24 for the upload
    bool close_enabled = true;
    bool quit = false;
    bool full_screen = false;
    bool borderless = false;        // full screen as a display-sized window (no window manager)
    SDL_Rect saved{0, 0, 0, 0};     // window-mode placement while borderless
    bool integer_scale = false;
    // The software renderer draws into the window's own surface, which keeps the picture between
    // presents: a present of a changed rectangle then redraws that rectangle only, as long as the
    // view is the one of the last full present.
    bool software = false;
    bool shown = false;
    ScreenView shown_view{0, 0, 0, 0, false};
    bool pointer_visible = true;
};

SdlWindow g_sdl;

// The window's icon: a small picture made here (a dark tile with a light frame and a diagonal).
SDL_Surface* make_icon() {
    const int n = 32;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    for (int y = 0; y < n; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < n; ++x) {
            bool frame = x < 2 || y < 2 || x >= n - 2 || y >= n - 2;
            bool stroke = (x - y) * (x - y) <= 4 && x > 5 && x < n - 6;
            uint32_t shade = uint32_t(40 + 3 * y);
            row[x] = frame || stroke ? 0xFFF0E6C8u : 0xFF000000u | (shade / 2) << 16 | (shade / 2) << 8 | shade;
        }
    }
    return s;
}

// True when a window manager runs on the window's X display (or the window system is not X11,
// where one always does). Without one, full-screen requests to the window manager go unanswered.
bool window_manager_present() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g_sdl.window, &info)) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem != SDL_SYSWM_X11) return true;
    // libX11 is loaded by SDL already; taking its functions by name avoids a link dependency.
    using InternAtomFn = Atom (*)(Display*, const char*, Bool);
    using GetPropertyFn = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                  unsigned long*, unsigned long*, unsigned char**);
    using DefaultRootFn = Window (*)(Display*);
    using FreeFn = int (*)(void*);
    void* lib = SDL_LoadObject("libX11.so.6");
    if (!lib) return true;
    auto intern = reinterpret_cast<InternAtomFn>(SDL_LoadFunction(lib, "XInternAtom"));
    auto get_property = reinterpret_cast<GetPropertyFn>(SDL_LoadFunction(lib, "XGetWindowProperty"));
    auto root_of = reinterpret_cast<DefaultRootFn>(SDL_LoadFunction(lib, "XDefaultRootWindow"));
    auto x_free = reinterpret_cast<FreeFn>(SDL_LoadFunction(lib, "XFree"));
    bool present = true;
    if (intern && get_property && root_of && x_free) {
        Display* d = info.info.x11.display;
        Atom check = intern(d, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        present = get_property(d, root_of(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
                  count == 1;
        if (data) x_free(data);
    }
    SDL_UnloadObject(lib);
    return present;
#else
    return true;
#endif
}

// Drawable pixels per window point (above 1 on high-DPI displays).
void output_scale(double& sx, double& sy) {
    sx = sy = 1;
    if (!g_sdl.window || !g_sdl.renderer) return;
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(g_sdl.window, &ww, &wh);
    if (SDL_GetRendererOutputSize(g_sdl.renderer, &ow, &oh) != 0 || ww <= 0 || wh <= 0) return;
    sx = double(ow) / ww;
    sy = double(oh) / wh;
}

// A game pixel to window points.
void game_to_window(int gx, int gy, int& wx, int& wy) {
    int ox = 0, oy = 0;
    view_from_game(platform_screen_view(), g_sdl.game_width, g_sdl.game_height, gx, gy, ox, oy);
    double sx, sy;
    output_scale(sx, sy);
    wx = int(ox / sx);
    wy = int(oy / sy);
}

bool make_texture(int format) {
    if (!g_sdl.renderer) return false;
    if (g_sdl.texture) SDL_DestroyTexture(g_sdl.texture);
    g_sdl.shown = false;  // the window's picture is no longer the texture's
    Uint32 pixel_format = format == SCREEN_RGB565 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_BGR24;
    g_sdl.texture = SDL_CreateTexture(g_sdl.renderer, pixel_format, SDL_TEXTUREACCESS_STREAMING,
                                      g_sdl.game_width, g_sdl.game_height);
    return g_sdl.texture != nullptr;
}

}  // namespace

bool platform_window_create(const WindowOptions& o) {
    if (g_sdl.window) return true;
    if (o.width <= 0 || o.height <= 0 || o.width > 16384 || o.height > 16384) return false;
    if (!g_sdl.sdl_video) {
        // The close button is a request the engine answers itself (close script or question).
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // Full screen stays up when another window takes the focus; the engine leaves it itself.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        g_sdl.sdl_video = true;
        // Game controllers are optional: without the subsystem the pointer stays the mouse's.
        g_sdl.sdl_controller = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    std::string title = cp932_to_utf8(o.caption);
    int scale = o.scale < 1 ? 1 : o.scale;
    g_sdl.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width * scale,
                                    o.height * scale,
                                    SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (!g_sdl.window) {
        platform_window_destroy();
        g_sdl.quit = false;
        return false;
    }
    g_sdl.game_width = o.width;
    g_sdl.game_height = o.height;
    g_sdl.close_enabled = true;
    g_sdl.quit = false;
    g_sdl.full_screen = false;
    g_sdl.borderless = false;
    g_sdl.pointer_visible = true;
    g_sdl.format = SCREEN_BGR24;
    if (SDL_Surface* icon = make_icon()) {
        SDL_SetWindowIcon(g_sdl.window, icon);
        SDL_FreeSurface(icon);
    }
    g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!g_sdl.renderer) g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, 0);
    SDL_RendererInfo info;
    g_sdl.software = g_sdl.renderer && SDL_GetRendererInfo(g_sdl.renderer, &info) == 0 &&
                     (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    g_sdl.shown = false;
    make_texture(SCREEN_BGR24);
    if (o.fullscreen) platform_window_set_full_screen(true);
    // Plain typed characters arrive as text input, the way a window without an input method gets
    // its characters.
    SDL_StartTextInput();
    return true;
}

void platform_window_show() {
    if (!g_sdl.window) return;
    SDL_ShowWindow(g_sdl.window);
    SDL_RaiseWindow(g_sdl.window);
}

void platform_window_destroy() {
    video_release();
    if (g_sdl.texture) SDL_DestroyTexture(g_sdl.texture);
    if (g_sdl.renderer) SDL_DestroyRenderer(g_sdl.renderer);
    g_sdl.texture = nullptr;
    g_sdl.renderer = nullptr;
    if (g_sdl.window) {
        SDL_DestroyWindow(g_sdl.window);
        g_sdl.window = nullptr;
        g_sdl.quit = true;
    }
    g_sdl.full_screen = false;
    if (g_sdl.sdl_controller) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        g_sdl.sdl_controller = false;
    }
    if (g_sdl.sdl_video) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_sdl.sdl_video = false;
    }
}

bool platform_window_exists() { return g_sdl.window != nullptr; }

void* platform_window_handle() { return g_sdl.window; }

void platform_window_raise() {
    if (!g_sdl.window) return;
    if (SDL_GetWindowFlags(g_sdl.window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(g_sdl.window);
    SDL_RaiseWindow(g_sdl.window);
}

void platform_window_minimise() {
    if (g_sdl.window) SDL_MinimizeWindow(g_sdl.window);
}

void platform_window_set_close_enabled(bool enabled) { g_sdl.close_enabled = enabled; }
bool platform_window_close_enabled() { return g_sdl.close_enabled; }
bool platform_quit_requested() { return g_sdl.quit; }

SDL_Window* window_sdl_handle() { return g_sdl.window; }
SDL_Renderer* window_sdl_renderer() { return g_sdl.renderer; }

DisplayInfo platform_display_info() {
    DisplayInfo d{0, 0, 24, 0};
    if (!g_sdl.sdl_video) return d;
    int index = g_sdl.window ? SDL_GetWindowDisplayIndex(g_sdl.window) : 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(index < 0 ? 0 : index, &mode) != 0) return d;
    d.width = mode.w;
    d.height = mode.h;
    d.bits = SDL_BITSPERPIXEL(mode.format) ? int(SDL_BITSPERPIXEL(mode.format)) : 24;
    d.refresh = mode.refresh_rate;
    return d;
}

bool platform_window_set_full_screen(bool on) {
    if (!g_sdl.window) return false;
    if (on == g_sdl.full_screen) return true;
    if (on) {
        // Full screen is entered from a normal window, so that leaving it does not bring back a
        // maximised one (which would ask for full screen again).
        if (SDL_GetWindowFlags(g_sdl.window) & SDL_WINDOW_MAXIMIZED) SDL_RestoreWindow(g_sdl.window);
        if (window_manager_present()) {
            if (SDL_SetWindowFullscreen(g_sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
            g_sdl.borderless = false;
        } else {
            SDL_Rect bounds;
            int index = SDL_GetWindowDisplayIndex(g_sdl.window);
            if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &bounds) != 0) return false;
            SDL_GetWindowPosition(g_sdl.window, &g_sdl.saved.x, &g_sdl.saved.y);
            SDL_GetWindowSize(g_sdl.window, &g_sdl.saved.w, &g_sdl.saved.h);
            SDL_SetWindowBordered(g_sdl.window, SDL_FALSE);
            SDL_SetWindowPosition(g_sdl.window, bounds.x, bounds.y);
            SDL_SetWindowSize(g_sdl.window, bounds.w, bounds.h);
            SDL_RaiseWindow(g_sdl.window);
            g_sdl.borderless = true;
        }
        g_sdl.full_screen = true;
        return true;
    }
    if (g_sdl.borderless) {
        SDL_SetWindowBordered(g_sdl.window, SDL_TRUE);
        SDL_SetWindowSize(g_sdl.window, g_sdl.saved.w, g_sdl.saved.h);
        SDL_SetWindowPosition(g_sdl.window, g_sdl.saved.x, g_sdl.saved.y);
        g_sdl.borderless = false;
    } else if (SDL_SetWindowFullscreen(g_sdl.window, 0) != 0) {
        return false;
    }
    g_sdl.full_screen = false;
    return true;
}

bool platform_window_full_screen() { return g_sdl.full_screen; }

void platform_window_set_windowed(int width, int height, bool place) {
    if (!g_sdl.window || g_sdl.full_screen) return;
    if (SDL_GetWindowFlags(g_sdl.window) & SDL_WINDOW_MAXIMIZED) SDL_RestoreWindow(g_sdl.window);
    if (!place || width <= 0 || height <= 0) return;
    SDL_SetWindowSize(g_sdl.window, width, height);
    int index = SDL_GetWindowDisplayIndex(g_sdl.window);
    if (index < 0) index = 0;
    SDL_SetWindowPosition(g_sdl.window, int(SDL_WINDOWPOS_CENTERED_DISPLAY(index)),
                          int(SDL_WINDOWPOS_CENTERED_DISPLAY(index)));
}

void platform_screen_format(int format, const uint8_t* colour_table) {
    if (format != SCREEN_RGB565 && format != SCREEN_INDEX8) format = SCREEN_BGR24;
    if (colour_table) std::memcpy(g_sdl.colour_table, colour_table, sizeof g_sdl.colour_table);
    // The 8-bit picture is turned into BGR24 before the upload, so both share a texture format.
    bool same_texture = (format == SCREEN_RGB565) == (g_sdl.format == SCREEN_RGB565);
    g_sdl.format = format;
    if (!same_texture) make_texture(format);
}

void platform_screen_upload(const uint8_t* pixels, int pitch, int x, int y, int w, int h) {
    if (!g_sdl.texture || !pixels || w <= 0 || h <= 0) return;
    SDL_Rect r{x, y, w, h};
    if (g_sdl.format == SCREEN_INDEX8) {
        size_t row_bytes = size_t(w) * 3;
        g_sdl.expanded.resize(row_bytes * size_t(h));
        for (int j = 0; j < h; ++j) {
            const uint8_t* src = pixels + size_t(y + j) * size_t(pitch) + size_t(x);
            uint8_t* dst = g_sdl.expanded.data() + size_t(j) * row_bytes;
            for (int i = 0; i < w; ++i) std::memcpy(dst + 3 * i, g_sdl.colour_table + 4 * src[i], 3);
        }
        SDL_UpdateTexture(g_sdl.texture, &r, g_sdl.expanded.data(), int(row_bytes));
        return;
    }
    int bytes = g_sdl.format == SCREEN_RGB565 ? 2 : 3;
    SDL_UpdateTexture(g_sdl.texture, &r, pixels + size_t(y) * size_t(pitch) + size_t(x) * bytes, pitch);
}

ScreenView platform_screen_view() {
    int ow = 0, oh = 0;
    if (g_sdl.renderer) {
        SDL_GetRendererOutputSize(g_sdl.renderer, &ow, &oh);
    } else if (g_sdl.window) {
        SDL_GetWindowSize(g_sdl.window, &ow, &oh);
    }
    return view_fit(ow, oh, g_sdl.game_width, g_sdl.game_height, g_sdl.integer_scale);
}

void platform_set_integer_scale(bool on) { g_sdl.integer_scale = on; }

void platform_screen_present() {
    if (!g_sdl.renderer || !g_sdl.texture) return;
    ScreenView v = platform_screen_view();
    SDL_SetRenderDrawColor(g_sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_sdl.renderer);
    if (v.w > 0 && v.h > 0) {
        // Whole scales repeat pixels exactly; other scales are smoothed rather than uneven.
        SDL_SetTextureScaleMode(g_sdl.texture, v.whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        SDL_Rect dst{v.x, v.y, v.w, v.h};
        SDL_RenderCopy(g_sdl.renderer, g_sdl.texture, nullptr, &dst);
        video_draw(g_sdl.renderer, v, g_sdl.game_width, g_sdl.game_height);
    }
    SDL_RenderPresent(g_sdl.renderer);
    g_sdl.shown = true;
    g_sdl.shown_view = v;
}

void platform_screen_present_changed(int x, int y, int w, int h) {
    if (!g_sdl.renderer || !g_sdl.texture) return;
    const ScreenView v = platform_screen_view();
    const ScreenView& last = g_sdl.shown_view;
    const bool same_view = v.x == last.x && v.y == last.y && v.w == last.w && v.h == last.h;
    if (!g_sdl.software || !g_sdl.shown || !same_view || !v.whole || v.w <= 0 || v.h <= 0 || video_visible() ||
        g_sdl.game_width <= 0 || g_sdl.game_height <= 0) {
        platform_screen_present();
        return;
    }
    const int sx = v.w / g_sdl.game_width, sy = v.h / g_sdl.game_height;
    SDL_SetTextureScaleMode(g_sdl.texture, SDL_ScaleModeNearest);
    const SDL_Rect src{x, y, w, h};
    const SDL_Rect dst{v.x + x * sx, v.y + y * sy, w * sx, h * sy};
    SDL_RenderCopy(g_sdl.renderer, g_sdl.texture, &src, &dst);
    SDL_RenderPresent(g_sdl.renderer);
}

void window_to_game(int wx, int wy, int& gx, int& gy) {
    double sx, sy;
    output_scale(sx, sy);
    view_to_game(platform_screen_view(), g_sdl.game_width, g_sdl.game_height, int(wx * sx), int(wy * sy), gx, gy);
}

void window_game_size(int& width, int& height) {
    width = g_sdl.window ? g_sdl.game_width : 0;
    height = g_sdl.window ? g_sdl.game_height : 0;
}

void platform_pointer_warp(int gx, int gy) {
    if (!g_sdl.window) return;
    int wx = 0, wy = 0;
    game_to_window(gx, gy, wx, wy);
    SDL_WarpMouseInWindow(g_sdl.window, wx, wy);
}

void platform_pointer_visible(bool visible) {
    if (!g_sdl.sdl_video || visible == g_sdl.pointer_visible) return;
    g_sdl.pointer_visible = visible;
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void platform_text_input(bool on) {
    if (!g_sdl.sdl_video) return;
    if (!on) SDL_StopTextInput();  // drops an unfinished composition
    SDL_StartTextInput();
}

void platform_text_input_at(int gx, int gy) {
    if (!g_sdl.window) return;
    int wx = 0, wy = 0;
    game_to_window(gx, gy, wx, wy);
    SDL_Rect r{wx, wy, 1, 16};
    SDL_SetTextInputRect(&r);
}

void platform_clipboard_clear() {
    if (g_sdl.sdl_video) SDL_SetClipboardText("");
}

std::string platform_clipboard_text() {
    if (!g_sdl.sdl_video) return "";
    char* text = SDL_GetClipboardText();
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}

bool platform_clipboard_set_text(const char* utf8) {
    return g_sdl.sdl_video && SDL_SetClipboardText(utf8 ? utf8 : "") == 0;
}
