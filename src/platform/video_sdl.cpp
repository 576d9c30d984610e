// The movie's video overlay on SDL2: a streaming IYUV texture of the movie's size, drawn by the
// presentation over the game screen view into a rectangle given in game-screen pixels.
#include <SDL.h>

#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

struct VideoOverlay {
    SDL_Texture* texture = nullptr;
    SDL_Renderer* owner = nullptr;  // the renderer the texture belongs to
    int width = 0, height = 0;
    VideoRect place{0, 0, 0, 0};
    bool visible = false;
};

VideoOverlay g_video;

}  // namespace

bool platform_video_open(int width, int height) {
    platform_video_close();
    SDL_Renderer* renderer = window_sdl_renderer();
    if (!renderer || width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
    g_video.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!g_video.texture) return false;
    g_video.owner = renderer;
    g_video.width = width;
    g_video.height = height;
    // Black until the first picture arrives: Y 16, U and V 128 (video range).
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    std::vector<uint8_t> luma(size_t(width) * size_t(height), 16), chroma(size_t(cw) * size_t(ch), 128);
    SDL_UpdateYUVTexture(g_video.texture, nullptr, luma.data(), width, chroma.data(), cw, chroma.data(), cw);
    return true;
}

void platform_video_upload(const uint8_t* const planes[3], const int pitches[3]) {
    if (!g_video.texture || !planes[0] || !planes[1] || !planes[2]) return;
    SDL_UpdateYUVTexture(g_video.texture, nullptr, planes[0], pitches[0], planes[1], pitches[1], planes[2],
                         pitches[2]);
}

void platform_video_place(const VideoRect& r) { g_video.place = r; }

void platform_video_show(bool visible) { g_video.visible = visible; }

void platform_video_close() {
    if (g_video.texture && !platform_display_lost()) SDL_DestroyTexture(g_video.texture);
    g_video = VideoOverlay{};
}

void video_release() { platform_video_close(); }

void video_forget() { g_video = VideoOverlay{}; }
bool video_visible() { return g_video.visible && g_video.texture; }

void video_draw(SDL_Renderer* renderer, const ScreenView& v, int gw, int gh) {
    const VideoRect& r = g_video.place;
    if (!g_video.visible || !g_video.texture || renderer != g_video.owner || gw <= 0 || gh <= 0 || r.w <= 0 ||
        r.h <= 0)
        return;
    // Game pixels to drawable pixels through the view; the movie's edges follow the game screen's.
    const int64_t x0 = v.x + int64_t(r.x) * v.w / gw, y0 = v.y + int64_t(r.y) * v.h / gh;
    const int64_t x1 = v.x + int64_t(r.x + r.w) * v.w / gw, y1 = v.y + int64_t(r.y + r.h) * v.h / gh;
    SDL_Rect dst{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    // The movie covers the game screen: black where the letterboxed picture leaves it free.
    SDL_Rect area{v.x, v.y, v.w, v.h};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderFillRect(renderer, &area);
    SDL_SetTextureScaleMode(g_video.texture, SDL_ScaleModeLinear);
    SDL_RenderCopy(renderer, g_video.texture, nullptr, &dst);
}
