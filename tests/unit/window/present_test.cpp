// Presenting a changed rectangle: the window then shows what a present of the whole screen shows,
// at scale 1 and 3, after changes at the edges and inside.
#include <SDL.h>

#include <cstring>
#include <vector>

#include "platform/platform_internal.h"
#include "window_test_util.h"

namespace {

// The window's picture as 32-bit pixels.
std::vector<uint32_t> window_pixels() {
    SDL_Renderer* r = window_sdl_renderer();
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    EXPECT_EQ(SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGB888, out.data(), w * 4), 0) << SDL_GetError();
    return out;
}

TEST_F(WindowTest, PresentOfAChangedRectangleShowsWhatAWholePresentShows) {
    setenv("SDL_RENDER_DRIVER", "software", 1);
    struct Change { Rect r; uint8_t seed; };
    const Change changes[] = {{{0, 0, 5, 3}, 1}, {{7, 2, 16, 8}, 2}, {{3, 1, 4, 2}, 3}, {{0, 0, 16, 8}, 4}};
    for (int scale : {1, 3}) {
        ASSERT_TRUE(platform_window_create(WindowOptions{W, H, scale, false, "Game"}));
        Image* s = g_window.screen;
        for (int32_t i = 0; i < s->pitch * H; ++i) s->pixels[i] = uint8_t(i * 5);
        screen_present_all();
        for (const Change& c : changes) {
            const std::vector<uint32_t> before = window_pixels();
            for (int32_t y = c.r.top; y < c.r.bottom; ++y)
                for (int32_t x = 3 * c.r.left; x < 3 * c.r.right; ++x) s->pixels[y * s->pitch + x] = uint8_t(x * 31 + y * 7 + c.seed);
            s->dirty = c.r;
            ASSERT_TRUE(screen_present_rect());
            const std::vector<uint32_t> changed = window_pixels();
            EXPECT_NE(changed, before) << "scale " << scale << " change " << int(c.seed);
            screen_present_all();
            EXPECT_EQ(changed, window_pixels()) << "scale " << scale << " change " << int(c.seed);
        }
        platform_window_destroy();
    }
    unsetenv("SDL_RENDER_DRIVER");
}

}  // namespace
