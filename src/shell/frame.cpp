// The frame loop: window events between frames, then per frame input sampling, the script
// dispatch (or the click wait), and presentation; frames are paced by the display refresh.
#include <cstdio>

#include "platform/platform.h"
#include "script/script.h"
#include "shell/shell.h"
#include "textfeed/textfeed.h"

FrameLoopState g_frame;
FrameLayerHooks g_frame_layer_hooks;

void frame_reset() {
    g_frame = FrameLoopState{};
    g_input.latch[0] = g_input.latch[1] = g_input.latch[2] = 0;
    g_input.wheel = 0;
    g_window.active = true;  // the window is brought to the foreground when it is created
    g_window.minimised = false;
}

namespace {

constexpr uint32_t NOT_RESPONDING_MS = 3000;  // unanswered this long, a close ends the run
constexpr uint32_t CLOSE_LOOK_MS = 100;       // how often a long frame looks for a close request
constexpr uint32_t STEPS_PER_CHECK = 16;      // instructions between two frame_poll_stop calls

// Takes the pointer, the held buttons, the click latches and the wheel into the snapshot.
void sample_input(InputSnapshot& in) {
    uint8_t keys[256];
    in.wheel = input_poll(keys, &in.mouse_x, &in.mouse_y);
    const int held[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
    for (int b = 0; b < 3; ++b) {
        in.held[b] = keys[held[b]] >> 7;
        in.pressed[b] = keys[5 + b] >> 7;
    }
}

void click_wait_step() {
    InputSnapshot& in = g_script.input;
    uint8_t before = g_script.click_state;
    if (before == 0) {
        if (in.pressed[0]) g_script.click_state = 1;
        else if (in.pressed[1]) g_script.click_state = 2;
        else if (in.pressed[2]) g_script.click_state = 3;
    } else if (!in.held[before - 1]) {
        // The chosen button is up again: the wait ends with what is under the mouse now.
        if (g_script.ints) {
            g_script.ints[0] = before;
            g_script.ints[1] = in.hover_layer;
            g_script.ints[2] = in.hit_value;
            g_script.ints[3] = in.mouse_x;
            g_script.ints[4] = in.mouse_y;
        }
        g_script.wait_mode = 0;
    }
    // Every waiting frame rests 5 ms; the frame pacing takes the rest in its wait for the next
    // refresh (or input), so that a still screen costs one wake-up per refresh.
    g_frame.rest_ms = 5;
}

// The wait after a frame. A click-wait frame rests 5 ms, within the wait for the next refresh. On
// a still screen (the frame presented nothing, no movie window, no cursor animation due sooner)
// it waits for input up to a quarter second instead: input wakes it at once, and a player waiting
// on a still page costs a few wake-ups a second. Runs measured in frames keep the refresh pace.
constexpr int STILL_REST_MS = 250;

int frame_rest_ms(bool presented) {
    const int rest = g_frame.rest_ms;
    if (rest == 0 || presented || g_script.wait_mode != 1 || automation_counts_frames()) return rest;
    if (g_window_hooks.movie_has_window && g_window_hooks.movie_has_window()) return rest;
    int due = g_frame_layer_hooks.cursor_due ? g_frame_layer_hooks.cursor_due(platform_ticks_ms()) : -1;
    if (due < 0 || due > STILL_REST_MS) due = STILL_REST_MS;
    return due > rest ? due : rest;
}

// Pumps every pending window event.
void pump_events() {
    PlatformEvent ev;
    while (platform_poll_event(ev)) window_handle_event(ev);
}

// Starts loop iteration number `frame`: the automation's events for it are queued and handled.
bool begin_iteration() {
    ++g_frame.frame;
    if (!automation_frame_begin(g_frame.frame)) {
        std::fprintf(stderr, "engine: frame limit reached\n");
        g_frame.limit_reached = true;
        return false;
    }
    if (g_frame.instance) instance_poll(*g_frame.instance);
    textfeed_tick(platform_ticks_ms());
    pump_events();
    return true;
}

}  // namespace

bool frame_poll_stop() {
    if (g_frame.stop) return true;
    if (platform_stop_requested()) return g_frame.stop = true;
    const uint32_t idle = platform_events_idle_ms();
    if (idle <= NOT_RESPONDING_MS) return false;
    const uint32_t now = platform_real_ms();
    if (now - g_frame.last_check_ms < CLOSE_LOOK_MS) return false;
    g_frame.last_check_ms = now;
    if (!platform_close_pending()) return false;
    std::fprintf(stderr,
                 "engine: the window was closed while the game had not answered for %u s; ending "
                 "without the close script\n",
                 unsigned(idle / 1000));
    g_frame.not_responding = true;
    return g_frame.stop = true;
}

bool run_frame() {
    if (!g_script.current || g_script.quit) return false;

    InputSnapshot& in = g_script.input;
    sample_input(in);
    // Hover: the layer and item under the mouse, and their highlight (layer subsystem).
    in.hover_layer = -1;
    in.hover_item = -1;
    in.hit_value = 0;
    if (g_frame_layer_hooks.hover) g_frame_layer_hooks.hover(in);

    if (g_script.wait_mode == 0) {
        // A script that never ends its frame is still stopped: the check costs a clock reading
        // every few instructions.
        uint32_t steps = 0;
        do {
            script_step();
            if (++steps % STEPS_PER_CHECK == 0 && frame_poll_stop()) return false;
        } while (g_script.current && !g_script.frame_end && !g_script.quit && g_script.wait_mode == 0);
        if (g_script.wait_mode != 0) textfeed_page_end();  // the text so far waits for the reader
    } else {
        click_wait_step();
    }
    // A No that no later Yes of the same instruction took back closes the engine now: the rest of
    // the frame presents nothing.
    if (g_script.quit) platform_window_destroy();

    // Cursor (layer subsystem), then present: the layers recompose the changed area of the
    // screen, which then goes to the window.
    if (g_frame_layer_hooks.cursor) g_frame_layer_hooks.cursor(in);
    if (g_window_hooks.screen_update) g_window_hooks.screen_update();
    screen_present_rect();

    for (uint8_t& p : in.pressed) p = 0;
    return true;
}

void main_loop() {
    while (platform_window_exists()) {
        if (frame_poll_stop() || !begin_iteration() || frame_poll_stop()) {
            platform_window_destroy();
            break;
        }
        if (!platform_window_exists()) break;  // a close was confirmed
        if (g_script.quit) {  // a No answered outside the instructions of a frame
            platform_window_destroy();
            break;
        }
        hotkeys_tick();
        bool runs = (g_window.active || g_script.run_inactive) && !g_window.minimised;
        if (runs) {
            uint32_t presents = g_window.presents;
            if (!run_frame()) {
                platform_window_destroy();
                break;
            }
            const bool presented = g_window.presents != presents;
            if (presented) screen_dump_frame(g_frame.frame);
            // A frame that waits for input costs one wake-up per display refresh, not a spin.
            platform_frame_pace(g_window.refresh_rate, frame_rest_ms(presented));
            g_frame.rest_ms = 0;
        } else {
            // Idle: wait for the window system, at most half a second. With scripted input each
            // wait counts as a frame, so that events scheduled for later frames still arrive.
            platform_wait_event(500);
        }
    }
}
