// The main window on SDL2: creation with its icon, the renderer and the streaming texture that holds
// the screen picture, presentation scaled into the window through the chosen filter, desktop full
// screen, the pointer, text input and the clipboard's Print Screen behaviour.
#include <SDL.h>
#include <SDL_syswm.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "platform/encoding.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

struct SdlWindow {
    bool sdl_video = false;
    bool sdl_controller = false;
    bool controller_tried = false;  // the controller subsystem was started (or failed) already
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
    ScaleFilter filter = FILTER_SHARP;
    SDL_Texture* prescaled = nullptr;  // the sharp filter's whole-factor enlargement
    int prescale = 0;                  // its factor
};

SdlWindow g_sdl;

// The project's icon (packaging/engine-icon-64.png), embedded at build time.
const unsigned char ICON_PNG[] = {
#include "window_icon.inc"
};

// The window's icon decoded from the embedded PNG; null when it cannot be.
SDL_Surface* make_icon() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, ICON_PNG, sizeof ICON_PNG)) return nullptr;
    image.format = PNG_FORMAT_RGBA;
    SDL_Surface* s = image.width <= 1024 && image.height <= 1024
                         ? SDL_CreateRGBSurfaceWithFormat(0, int(image.width), int(image.height), 32,
                                                          SDL_PIXELFORMAT_RGBA32)
                         : nullptr;
    if (!s || !png_image_finish_read(&image, nullptr, s->pixels, s->pitch, nullptr)) {
        png_image_free(&image);
        if (s) SDL_FreeSurface(s);
        return nullptr;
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

// The X display the main window is on, while the handlers below watch it; null otherwise.
void* g_watched_display = nullptr;

// Xlib calls this when the connection to the X server breaks. On the main window's display, whose
// exit handler (below) lets Xlib return instead of ending the process, only the stop flag is set:
// the engine's loops then end in order. On any other display (one a toolkit opened) Xlib would
// call exit() right after, in the middle of everything: the emergency exit runs instead.
int x_io_error(void* display) {
    if (display == g_watched_display) {
        stop_display_lost();
        return 0;
    }
    stop_emergency_exit();
}

// Replaces Xlib's exit() after an I/O error on the main window's display: returning leaves the
// connection marked broken, and further calls on it return at once.
void x_io_error_exit(void*, void*) { stop_display_lost(); }

// Watches the main window's X connection (SDL's X11 driver loads libX11; it is taken by name so
// that the engine does not link it). Without XSetIOErrorExitHandler (libX11 before 1.7) a lost
// connection takes the emergency exit.
void watch_display_connection() {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g_sdl.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    using IoHandler = int (*)(void*);
    using SetIoHandlerFn = IoHandler (*)(IoHandler);
    using ExitHandler = void (*)(void*, void*);
    using SetExitHandlerFn = void (*)(void*, ExitHandler, void*);
    static void* lib = SDL_LoadObject("libX11.so.6");  // kept loaded: the handlers live in it
    if (!lib) return;
    auto set_io = reinterpret_cast<SetIoHandlerFn>(SDL_LoadFunction(lib, "XSetIOErrorHandler"));
    auto set_exit = reinterpret_cast<SetExitHandlerFn>(SDL_LoadFunction(lib, "XSetIOErrorExitHandler"));
    if (!set_io) return;
    if (set_exit) {
        set_exit(info.info.x11.display, x_io_error_exit, nullptr);
        g_watched_display = info.info.x11.display;
    }
    set_io(x_io_error);
#endif
}

// True when the Wayland compositor connection of the main window has failed (SDL then reports a
// quit request); false on other window systems.
bool wayland_connection_failed() {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    if (!g_sdl.window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(g_sdl.window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
    using GetErrorFn = int (*)(void*);
    void* lib = SDL_LoadObject("libwayland-client.so.0");
    if (!lib) return false;
    auto get_error = reinterpret_cast<GetErrorFn>(SDL_LoadFunction(lib, "wl_display_get_error"));
    const bool failed = get_error && get_error(info.info.wl.display) != 0;
    SDL_UnloadObject(lib);
    return failed;
#else
    return false;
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
        // SIGTERM, SIGINT and SIGHUP are the engine's own (platform_signals_install).
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        g_sdl.sdl_video = true;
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
    watch_display_connection();
    g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!g_sdl.renderer) g_sdl.renderer = SDL_CreateRenderer(g_sdl.window, -1, 0);
    SDL_RendererInfo info;
    g_sdl.software = g_sdl.renderer && SDL_GetRendererInfo(g_sdl.renderer, &info) == 0 &&
                     (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    g_sdl.shown = false;
    // The screen texture comes with the first upload: the window's first picture is a plain clear.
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
    if (platform_display_lost()) {
        // Nothing can be released on a broken connection: the window and its renderer are
        // abandoned with the process.
        video_forget();
        g_sdl.texture = nullptr;
        g_sdl.prescaled = nullptr;
        g_sdl.prescale = 0;
        g_sdl.renderer = nullptr;
        if (g_sdl.window) g_sdl.quit = true;
        g_sdl.window = nullptr;
        g_sdl.full_screen = false;
        g_sdl.sdl_controller = false;
        g_sdl.sdl_video = false;
        g_watched_display = nullptr;
        return;
    }
    video_release();
    if (g_sdl.prescaled) SDL_DestroyTexture(g_sdl.prescaled);
    g_sdl.prescaled = nullptr;
    g_sdl.prescale = 0;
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
    g_sdl.controller_tried = false;
    if (g_sdl.sdl_video) {
        g_watched_display = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_sdl.sdl_video = false;
    }
}

bool window_display_failed() {
    if (wayland_connection_failed()) stop_display_lost();
    return platform_display_lost();
}

bool platform_window_exists() { return g_sdl.window != nullptr; }

void window_controllers_start() {
    if (!g_sdl.sdl_video || g_sdl.controller_tried) return;
    g_sdl.controller_tried = true;
    // Game controllers are optional: without the subsystem the pointer stays the mouse's.
    g_sdl.sdl_controller = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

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
bool platform_quit_requested() { return g_sdl.quit; }
const char* platform_error_text() { return SDL_GetError(); }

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
    if (!same_texture && g_sdl.texture) make_texture(format);
}

void platform_screen_upload(const uint8_t* pixels, int pitch, int x, int y, int w, int h) {
    if (!g_sdl.texture && pixels && w > 0 && h > 0) {
        // A new texture holds nothing defined: the first upload fills all of it.
        if (!make_texture(g_sdl.format)) return;
        x = y = 0;
        w = g_sdl.game_width;
        h = g_sdl.game_height;
    }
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

void platform_set_scale_filter(ScaleFilter f) {
    g_sdl.filter = f >= 0 && f < SCALE_FILTERS ? f : FILTER_SHARP;
}

ScaleFilter platform_scale_filter() { return g_sdl.filter; }

namespace {

// The screen texture enlarged k times with repeated pixels into the intermediate target texture;
// null when the renderer cannot draw into textures (the caller then smooths in one step).
SDL_Texture* prescaled(int k) {
    SDL_Renderer* r = g_sdl.renderer;
    if (!SDL_RenderTargetSupported(r)) return nullptr;
    if (!g_sdl.prescaled || g_sdl.prescale != k) {
        if (g_sdl.prescaled) SDL_DestroyTexture(g_sdl.prescaled);
        g_sdl.prescale = k;
        g_sdl.prescaled = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                            g_sdl.game_width * k, g_sdl.game_height * k);
        if (!g_sdl.prescaled) return nullptr;
    }
    if (SDL_SetRenderTarget(r, g_sdl.prescaled) != 0) return nullptr;
    SDL_SetTextureScaleMode(g_sdl.texture, SDL_ScaleModeNearest);
    const bool drawn = SDL_RenderCopy(r, g_sdl.texture, nullptr, nullptr) == 0;
    SDL_SetRenderTarget(r, nullptr);
    return drawn ? g_sdl.prescaled : nullptr;
}

}  // namespace

void platform_screen_present() {
    if (!g_sdl.renderer) return;
    ScreenView v = platform_screen_view();
    const FilterPlan plan = view_filter_plan(g_sdl.filter, v, g_sdl.game_width, g_sdl.game_height);
    // The enlargement is drawn before the window's picture is begun: a change of render target
    // may leave the window's back buffer undefined on some renderers.
    // Until the first upload makes the screen texture, the picture is a plain clear.
    SDL_Texture* source =
        g_sdl.texture && v.w > 0 && v.h > 0 && plan.prescale > 1 ? prescaled(plan.prescale) : nullptr;
    if (!source) {
        source = g_sdl.texture;
        if (source) SDL_SetTextureScaleMode(source, plan.linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    } else {
        SDL_SetTextureScaleMode(source, SDL_ScaleModeLinear);
    }
    SDL_SetRenderDrawColor(g_sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_sdl.renderer);
    if (v.w > 0 && v.h > 0) {
        SDL_Rect dst{v.x, v.y, v.w, v.h};
        if (source) SDL_RenderCopy(g_sdl.renderer, source, nullptr, &dst);
        video_draw(g_sdl.renderer, v, g_sdl.game_width, g_sdl.game_height);
        note_draw(g_sdl.renderer, v);
    }
    SDL_RenderPresent(g_sdl.renderer);
    automation_presented();
    g_sdl.shown = true;
    g_sdl.shown_view = v;
}

void platform_screen_present_changed(int x, int y, int w, int h) {
    if (!g_sdl.renderer || !g_sdl.texture) return;
    const ScreenView v = platform_screen_view();
    const ScreenView& last = g_sdl.shown_view;
    const bool same_view = v.x == last.x && v.y == last.y && v.w == last.w && v.h == last.h;
    if (!g_sdl.software || !g_sdl.shown || !same_view || !v.whole || v.w <= 0 || v.h <= 0 || video_visible() ||
        note_showing() || g_sdl.game_width <= 0 || g_sdl.game_height <= 0) {
        platform_screen_present();
        return;
    }
    const int sx = v.w / g_sdl.game_width, sy = v.h / g_sdl.game_height;
    SDL_SetTextureScaleMode(g_sdl.texture, SDL_ScaleModeNearest);
    const SDL_Rect src{x, y, w, h};
    const SDL_Rect dst{v.x + x * sx, v.y + y * sy, w * sx, h * sy};
    SDL_RenderCopy(g_sdl.renderer, g_sdl.texture, &src, &dst);
    SDL_RenderPresent(g_sdl.renderer);
    automation_presented();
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
