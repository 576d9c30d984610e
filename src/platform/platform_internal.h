// Shared between the platform's own source files; not part of the engine-facing interface.
#pragma once
#include <cstdint>

#include "platform/platform.h"

void clock_set_virtual(bool on);
void clock_advance_virtual(uint32_t ms);
// Called as every frame begins: lets the host run its own work when the engine shares its thread
// with it (the browser); nothing on a desktop.
void clock_frame_yield();
// The SDL window, for the event translation; null when none exists.
struct SDL_Window;
SDL_Window* window_sdl_handle();
// Maps a window position (points) to the game screen through the presentation's view.
void window_to_game(int wx, int wy, int& gx, int& gy);
// The game screen size the window was created with (0 x 0 without a window).
void window_game_size(int& width, int& height);
// Starts the game controller subsystem once the video subsystem runs (the first event poll does,
// so that its device scan comes after the window's first picture); later calls do nothing.
void window_controllers_start();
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
// The display connection is gone: the stop flag for every loop (stop.cpp).
void stop_display_lost();
// The display is gone inside a call that cannot return: the emergency exit, then _exit.
[[noreturn]] void stop_emergency_exit();
// Counts as the engine having asked for window events now (a box that ran its own event loop).
void events_mark_asked();
// Forgets the overlay's texture without releasing it (its renderer's connection is gone).
void video_forget();
// Asked when SDL reports a quit request that no signal caused: whether the window system's
// connection failed (the stop flag is then set). False while it works.
bool window_display_failed();
// True when `which` (an SDL audio device id) is the output device open now.
bool audio_is_open_device(uint32_t which);
// Draws the hotkey note, while one is shown, in the top right corner of the game screen view
// (called by the presentation after the game screen and the video overlay).
void note_draw(SDL_Renderer* renderer, const ScreenView& view);
// True while a note is up (drawn by every full present until it expires).
bool note_showing();
