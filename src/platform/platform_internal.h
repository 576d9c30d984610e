// Shared between the platform's own source files; not part of the engine-facing interface.
#pragma once
#include <cstdint>

#include "platform/platform.h"

void clock_set_virtual(bool on);
void clock_advance_virtual(uint32_t ms);
// The SDL window, for the event translation; null when none exists.
struct SDL_Window;
SDL_Window* window_sdl_handle();
// Maps a window position (points) to the game screen through the presentation's view.
void window_to_game(int wx, int wy, int& gx, int& gy);
// The game screen size the window was created with (0 x 0 without a window).
void window_game_size(int& width, int& height);
// The renderer of the main window; null when none exists.
struct SDL_Renderer;
SDL_Renderer* window_sdl_renderer();
// Draws the video overlay, when shown, into the game screen view (called by the presentation).
struct ScreenView;
void video_draw(SDL_Renderer* renderer, const ScreenView& view, int game_width, int game_height);
// Whether a movie picture is shown over the game screen.
bool video_visible();
// Releases the overlay's texture before its renderer goes.
void video_release();
