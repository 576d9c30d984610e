// Display modes: how the game screen sits on the display (window mode or full-screen mode with the
// game screen centred), desktop full screen, and the pixel hand-over for 8- and 16-bit displays
// with ordered dithering into the conversion buffer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/byteorder.h"
#include "graphics/graphics.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/shell.h"

// State shared with the frame loop. `depth` is 8, 16 or 24 once set up and 0 after
// display_release; at 8 or 16 `conversion` is non-null, which set_up_depth ensures by falling back
// to 24.
WindowState g_window;

namespace {

// Dither thresholds added to a component before level6 divides by 51. All stay below 51, so an
// exact multiple of 51 keeps its level, while 100 becomes level 1 with threshold 1 and level 2
// with threshold 2.
const uint8_t D8[8][8] = {
    {0, 25, 9, 34, 2, 27, 11, 37},   {38, 12, 47, 22, 40, 15, 50, 24}, {6, 31, 3, 28, 8, 34, 5, 30},
    {44, 19, 41, 15, 46, 21, 43, 18}, {1, 26, 11, 36, 0, 26, 10, 35},  {39, 14, 49, 23, 38, 13, 48, 23},
    {7, 33, 4, 30, 7, 32, 3, 29},    {46, 20, 42, 17, 45, 19, 42, 16},
};

// Thresholds 0 to 7 span one step of a five-bit component; for green, whose steps are 4 wide,
// screen_convert halves them to 0 to 3.
const uint8_t D16[8][8] = {
    {0, 4, 1, 5, 0, 4, 1, 5}, {6, 2, 7, 3, 6, 2, 7, 3}, {1, 5, 0, 4, 1, 5, 0, 4}, {7, 3, 6, 2, 7, 3, 6, 2},
    {0, 4, 1, 5, 0, 4, 1, 5}, {6, 2, 7, 3, 6, 2, 7, 3}, {1, 5, 0, 4, 1, 5, 0, 4}, {7, 3, 6, 2, 7, 3, 6, 2},
};

// The twenty colours a palette display keeps for the system (red, green, blue), entries 0-9 and
// 246-255; they are the standard ones, since this host has no system palette to read them from.
const uint8_t STATIC_COLOURS[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

inline int level6(int v) { return v / 51 < 5 ? v / 51 : 5; }

// Negative sums are caught before the shift: a negative result cast to unsigned would spill ones
// into the neighbouring RGB565 fields.
inline int clamp_scaled(int v, int shift, int max) {
    if (v < 0) return 0;
    v >>= shift;
    return v > max ? max : v;
}

// The depth set-up for a display of b bits per pixel: conversion buffer, palette, texture format.
void set_up_depth(int32_t bits) {
    int32_t depth = bits <= 8 ? 8 : bits <= 16 ? 16 : 24;
    std::free(g_window.conversion);
    g_window.conversion = nullptr;
    // Rows are padded to a multiple of four bytes: 641 pixels at 16 bits take 1282 bytes, so the
    // pitch is 1284.
    g_window.conversion_pitch = (depth / 8 * g_window.width + 3) & ~3;
    if (depth < 24) {
        g_window.conversion = static_cast<uint8_t*>(
            std::calloc(size_t(g_window.conversion_pitch) * size_t(g_window.height), 1));
        // Without the buffer the picture goes over as it is.
        if (!g_window.conversion) depth = 24;
    }
    g_window.depth = depth;
    if (depth == 8) palette_build(g_window.colour_table);
    platform_screen_format(depth == 8 ? SCREEN_INDEX8 : depth == 16 ? SCREEN_RGB565 : SCREEN_BGR24,
                           &g_window.colour_table[0][0]);
}

// The result of movie_refresh decides whether the movie is stopped; without either hook nothing is
// stopped.
void movie_stop_for_mode_change() {
    if (g_window_hooks.movie_refresh && g_window_hooks.movie_refresh() && g_window_hooks.movie_stop)
        g_window_hooks.movie_stop();
}

}  // namespace

// Window mode needs a display strictly larger both ways. A 640 x 480 game on 800 x 600 gets a
// window at (80, 60) and zero offsets; on 1024 x 480 it gets a popup over the whole display with
// offset (192, 0). On a smaller display the offsets are negative.
DisplayLayout display_layout_compute(int32_t dw, int32_t dh, int32_t game_width, int32_t game_height) {
    DisplayLayout l{};
    l.popup = !(dw > game_width && dh > game_height);
    if (l.popup) {
        l.client_width = dw;
        l.client_height = dh;
        l.offset_x = (dw - game_width) / 2;
        l.offset_y = (dh - game_height) / 2;
    } else {
        l.client_width = game_width;
        l.client_height = game_height;
    }
    l.window_x = (dw - l.client_width) / 2;
    l.window_y = (dh - l.client_height) / 2;
    return l;
}

// The order matters: the window is placed first, then the depth is set up, and only then can the
// picture be converted into the new buffer.
void display_layout(int32_t dw, int32_t dh, int32_t bits) {
    DisplayLayout l = display_layout_compute(dw, dh, g_window.width, g_window.height);
    g_window.display_width = dw;
    g_window.display_height = dh;
    g_window.offset_x = l.offset_x;
    g_window.offset_y = l.offset_y;
    g_window.popup = l.popup;
    if (l.popup) {
        platform_window_set_full_screen(true);
    } else {
        platform_window_set_full_screen(false);
        // The window-mode scale, reduced until the window fits on the display.
        int32_t s = g_window.scale < 1 ? 1 : g_window.scale;
        while (s > 1 && (int64_t(g_window.width) * s >= dw || int64_t(g_window.height) * s >= dh)) --s;
        // Comparing with scale_used keeps the message from repeating at each relayout that reduces
        // to the same scale.
        if (s != g_window.scale && s != g_window.scale_used)
            std::fprintf(stderr, "engine: --scale %d does not fit the %d x %d display; using --scale %d\n",
                         int(g_window.scale), int(dw), int(dh), int(s));
        g_window.scale_used = s;
        platform_window_set_windowed(g_window.width * s, g_window.height * s, !g_window.placed);
    }
    g_window.placed = true;
    // `bits` is the raw display depth but `depth` the rounded one, so a 32-bit display passes
    // through the set-up at each layout.
    if (bits != g_window.depth) set_up_depth(bits);
    if (g_window.depth < 24) screen_convert(0, g_window.height, 0, g_window.width);
}

void display_relayout() {
    DisplayInfo d = platform_display_info();
    int32_t bits = automation_display_depth() ? automation_display_depth() : d.bits;
    // Granted full screen stands for a display mode of the game's size.
    if (g_window.full_screen) display_layout(g_window.width, g_window.height, bits);
    else display_layout(d.width, d.height, bits);
}

// False means the platform refused the switch; full_screen then keeps its value. The flag is
// changed before display_relayout because that reads it to choose the size.
bool display_set_fullscreen(bool on) {
    movie_stop_for_mode_change();
    if (!on) {
        // Without granted full screen the desktop has its own mode already.
        if (!g_window.full_screen) return true;
        if (!platform_window_set_full_screen(false)) return false;
        g_window.full_screen = false;
        display_relayout();
        return true;
    }
    if (!platform_window_set_full_screen(true)) return false;
    g_window.full_screen = true;
    display_relayout();
    return true;
}

// Tells only of full screen granted through display_set_fullscreen; a popup that display_layout
// chose for a small display does not count.
bool is_full_screen() { return g_window.full_screen; }

// Clips to the screen image, so a range partly or wholly outside is allowed. The conversion buffer
// has the size of g_window.width by height, which the image must not exceed.
void screen_convert(int32_t first_row, int32_t row_count, int32_t first_column, int32_t column_count) {
    const Image* s = g_window.screen;
    if (!s || !g_window.conversion || g_window.depth >= 24) return;
    Rect r = rect_intersect(Rect{first_column, first_row, first_column + column_count, first_row + row_count},
                            Rect{0, 0, s->width, s->height});
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* src = s->pixels + size_t(y) * size_t(s->pitch);
        uint8_t* dst = g_window.conversion + size_t(y) * size_t(g_window.conversion_pitch);
        if (g_window.depth == 8) {
            // Thresholds are picked by absolute screen position, so converting a part gives the
            // same pixels as converting the whole and leaves no seams.
            const uint8_t* d = D8[y & 7];
            for (int32_t x = r.left; x < r.right; ++x) {
                int b = src[3 * x], g = src[3 * x + 1], red = src[3 * x + 2], k = d[x & 7];
                // With threshold 2, red 100, green 0 and blue 255 give levels 2, 0 and 5, hence
                // entry 10 + 72 + 0 + 5 = 87. The formula must match the colour cube of
                // palette_build.
                dst[x] = uint8_t(10 + 36 * level6(red + k) + 6 * level6(g + k) + level6(b + k));
            }
        } else {
            const uint8_t* d = D16[y & 7];
            for (int32_t x = r.left; x < r.right; ++x) {
                int b = src[3 * x], g = src[3 * x + 1], red = src[3 * x + 2], k = d[x & 7];
                // Subtracting 3 (2 for green) centres the dither around the true value. Red 255
                // with threshold 7 gives 259 >> 3 = 32, which the clamp brings back to 31.
                unsigned v = unsigned(clamp_scaled(red + k - 3, 3, 31)) << 11 |
                             unsigned(clamp_scaled(g + k / 2 - 2, 2, 63)) << 5 |
                             unsigned(clamp_scaled(b + k - 3, 3, 31));
                put_le16(dst + 2 * x, v);
            }
        }
    }
}

// Entries are stored blue, green, red, zero. The cube fills 10 to 225, and 226 to 245 stay black.
void palette_build(uint8_t table[256][4]) {
    std::memset(table, 0, 256 * 4);
    for (int i = 0; i < 20; ++i) {
        // The second ten colours go to the top of the table: 10 becomes 246 and 19 becomes 255.
        int entry = i < 10 ? i : 236 + i;
        table[entry][0] = STATIC_COLOURS[i][2];
        table[entry][1] = STATIC_COLOURS[i][1];
        table[entry][2] = STATIC_COLOURS[i][0];
    }
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                uint8_t* e = table[10 + 36 * r + 6 * g + b];
                e[0] = uint8_t(51 * b);
                e[1] = uint8_t(51 * g);
                e[2] = uint8_t(51 * r);
            }
}

void display_release() {
    // Must come before the frees: leaving full screen lays the display out again, which can still
    // read the screen image and write the conversion buffer.
    display_set_fullscreen(false);
    image_free(g_window.screen);
    image_free(g_window.pause_copy);
    std::free(g_window.conversion);
    g_window.screen = nullptr;
    g_window.pause_copy = nullptr;
    g_window.conversion = nullptr;
    // Zero differs from any real display depth, so the next display_layout builds the buffer and
    // palette anew.
    g_window.depth = 0;
    g_window.placed = false;
    g_window.full_screen = false;
}
