// The hotkey note: a short line of text in a small built-in pixel font, drawn by the presentation
// on a dark box over the scaled game screen (never into the screen picture), until it expires.
#include <SDL.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

struct NoteState {
    std::string text;
    uint32_t until = 0;  // engine clock
    bool shown = false;  // a text is up (or has expired and not been reported yet)
};

NoteState g_note;

constexpr int GLYPH_W = 5, GLYPH_H = 7;

struct Glyph {
    char c;
    uint8_t rows[GLYPH_H];  // bit 4 is the leftmost column
};

const Glyph GLYPHS[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}}, {'C', {14, 17, 16, 16, 16, 17, 14}},
    {'D', {28, 18, 17, 17, 17, 18, 28}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'F', {31, 16, 16, 30, 16, 16, 16}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'H', {17, 17, 17, 31, 17, 17, 17}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
    {'J', {7, 2, 2, 2, 2, 18, 12}},      {'K', {17, 18, 20, 24, 20, 18, 17}}, {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'Q', {14, 17, 17, 17, 21, 18, 13}}, {'R', {30, 17, 17, 30, 20, 18, 17}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'T', {31, 4, 4, 4, 4, 4, 4}},       {'U', {17, 17, 17, 17, 17, 17, 14}},
    {'V', {17, 17, 17, 17, 17, 10, 4}},  {'W', {17, 17, 17, 21, 21, 21, 10}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
    {'Y', {17, 17, 17, 10, 4, 4, 4}},    {'Z', {31, 1, 2, 4, 8, 16, 31}},     {'0', {14, 17, 19, 21, 25, 17, 14}},
    {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {31, 2, 4, 2, 1, 17, 14}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},   {'6', {6, 8, 16, 30, 17, 17, 14}},
    {'7', {31, 1, 2, 4, 8, 8, 8}},       {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
    {':', {0, 12, 12, 0, 12, 12, 0}},    {'.', {0, 0, 0, 0, 0, 12, 12}},      {'-', {0, 0, 0, 31, 0, 0, 0}},
};

const uint8_t* glyph_rows(char c) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const Glyph& g : GLYPHS)
        if (g.c == c) return g.rows;
    return nullptr;  // a space, or a sign the font lacks: left blank
}

}  // namespace

void platform_note_show(const char* text, uint32_t ms) {
    g_note.text = text ? text : "";
    g_note.until = platform_ticks_ms() + ms;
    g_note.shown = !g_note.text.empty();
}

bool note_showing() { return g_note.shown; }

bool platform_note_expired() {
    if (!g_note.shown || int32_t(platform_ticks_ms() - g_note.until) < 0) return false;
    g_note = NoteState{};
    return true;
}

void note_draw(SDL_Renderer* renderer, const ScreenView& v) {
    if (!g_note.shown || int32_t(platform_ticks_ms() - g_note.until) >= 0 || v.w <= 0 || v.h <= 0) return;
    // One font pixel is a square of u drawable pixels: about a 20th of the view's height per line.
    int u = v.h / 150;
    if (u < 2) u = 2;
    const int n = int(g_note.text.size());
    const int pad = 3 * u;
    const int w = n * (GLYPH_W + 1) * u - u + 2 * pad, h = GLYPH_H * u + 2 * pad;
    const int x0 = v.x + v.w - w - 2 * u, y0 = v.y + 2 * u;
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 176);
    SDL_Rect box{x0, y0, w, h};
    SDL_RenderFillRect(renderer, &box);
    std::vector<SDL_Rect> lit;
    for (int i = 0; i < n; ++i) {
        const uint8_t* rows = glyph_rows(g_note.text[size_t(i)]);
        if (!rows) continue;
        const int gx = x0 + pad + i * (GLYPH_W + 1) * u;
        for (int r = 0; r < GLYPH_H; ++r)
            for (int c = 0; c < GLYPH_W; ++c)
                if (rows[r] & (16 >> c)) lit.push_back(SDL_Rect{gx + c * u, y0 + pad + r * u, u, u});
    }
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    if (!lit.empty()) SDL_RenderFillRects(renderer, lit.data(), int(lit.size()));
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
}
