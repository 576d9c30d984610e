// Translates SDL events into engine events, after the scripted ones; game controllers become the
// pointer, its buttons and a few keys; frame pacing waits for the display refresh or an event.
#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

constexpr int STICK_DEAD_ZONE = 8000;  // of 32767: a resting stick does not drift the pointer
constexpr double STICK_CROSSING_S = 1.5;  // full deflection crosses the game width in this time

struct ControllerState {
    SDL_GameController* pad = nullptr;
    int axis_x = 0, axis_y = 0;  // left stick
    double x = 0, y = 0;         // pointer position in game pixels, with the fraction kept
    uint64_t last_step = 0;      // performance counter of the last pointer step
};

struct EventState {
    std::deque<PlatformEvent> injected;
    int mouse_x = 0, mouse_y = 0;  // game-screen position of the pointer as last reported
    ControllerState controller;
    uint64_t paced = 0;            // performance counter when the last frame pacing returned
    uint32_t asked_real = 0;       // real ms when the engine last asked for events; 0: never
};

EventState g_events;

// The movie player's news (platform_post_movie_event): a flag that any thread sets and the main
// loop takes, plus one SDL user event to end a wait in progress. The event type is registered once.
std::atomic<bool> g_movie_news{false};
std::atomic<uint32_t> g_movie_event_type{0};

bool take_movie_news(PlatformEvent& ev) {
    if (!g_movie_news.exchange(false)) return false;
    ev = PlatformEvent{};
    ev.type = EV_MOVIE;
    return true;
}

int sdl_button(uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

void key_event(PlatformEvent& ev, bool down, int vk) {
    ev.type = down ? EV_KEY_DOWN : EV_KEY_UP;
    ev.vk = vk;
}

// A controller button as a mouse button or key; false for buttons without a meaning.
bool controller_button(const SDL_ControllerButtonEvent& b, PlatformEvent& ev) {
    bool down = b.type == SDL_CONTROLLERBUTTONDOWN;
    switch (b.button) {
        case SDL_CONTROLLER_BUTTON_A:
        case SDL_CONTROLLER_BUTTON_B:
            ev.type = down ? EV_BUTTON_DOWN : EV_BUTTON_UP;
            ev.button = b.button == SDL_CONTROLLER_BUTTON_A ? 0 : 1;
            ev.x = g_events.mouse_x;
            ev.y = g_events.mouse_y;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: key_event(ev, down, 0x26); return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: key_event(ev, down, 0x28); return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: key_event(ev, down, 0x25); return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: key_event(ev, down, 0x27); return true;
        case SDL_CONTROLLER_BUTTON_START: key_event(ev, down, 0x1B); return true;
        default: return false;
    }
}

// Fills ev from one SDL event; false for events the engine does not use.
bool translate(const SDL_Event& e, PlatformEvent& ev) {
    ev = PlatformEvent{};
    switch (e.type) {
        case SDL_QUIT:
            // With quit-on-last-window-close off and the engine's own signal handlers, SDL_QUIT
            // means the session ending or a failed compositor connection, never the window's
            // close button.
            window_display_failed();
            ev.type = EV_TERMINATE;
            return true;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE: ev.type = EV_CLOSE; return true;
                case SDL_WINDOWEVENT_FOCUS_GAINED: ev.type = EV_ACTIVATE; return true;
                case SDL_WINDOWEVENT_FOCUS_LOST: ev.type = EV_DEACTIVATE; return true;
                case SDL_WINDOWEVENT_MINIMIZED: ev.type = EV_MINIMISE; return true;
                case SDL_WINDOWEVENT_RESTORED: ev.type = EV_RESTORE; return true;
                case SDL_WINDOWEVENT_MAXIMIZED: ev.type = EV_MAXIMISE; return true;
                case SDL_WINDOWEVENT_DISPLAY_CHANGED: ev.type = EV_DISPLAY_CHANGE; return true;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED: ev.type = EV_EXPOSE; return true;
                default: return false;
            }
        case SDL_DISPLAYEVENT:
            ev.type = EV_DISPLAY_CHANGE;
            return true;
        case SDL_MOUSEMOTION:
            ev.type = EV_MOUSE_MOVE;
            window_to_game(e.motion.x, e.motion.y, ev.x, ev.y);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            ev.button = sdl_button(e.button.button);
            if (ev.button < 0) return false;
            ev.type = e.type == SDL_MOUSEBUTTONDOWN ? EV_BUTTON_DOWN : EV_BUTTON_UP;
            window_to_game(e.button.x, e.button.y, ev.x, ev.y);
            return true;
        case SDL_MOUSEWHEEL: {
            // SDL adds high-resolution steps up to whole notches itself.
            int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            ev.type = EV_WHEEL;
            ev.value = notches * WHEEL_DELTA;
            return notches != 0;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            ev.type = e.type == SDL_KEYDOWN ? EV_KEY_DOWN : EV_KEY_UP;
            ev.value = e.key.keysym.sym;
            ev.scancode = e.key.keysym.scancode;
            ev.vk = platform_vk_from_scancode(e.key.keysym.scancode);
            return true;
        case SDL_TEXTINPUT:
            ev.type = EV_TEXT;
            ev.text = e.text.text;
            return true;
        case SDL_CONTROLLERDEVICEADDED:
            if (!g_events.controller.pad) g_events.controller.pad = SDL_GameControllerOpen(e.cdevice.which);
            return false;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (g_events.controller.pad &&
                SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(g_events.controller.pad)) == e.cdevice.which) {
                SDL_GameControllerClose(g_events.controller.pad);
                g_events.controller = ControllerState{};
            }
            return false;
        case SDL_AUDIODEVICEREMOVED:
            ev.type = EV_SOUND_DEVICE_LOST;
            return !e.adevice.iscapture && audio_is_open_device(e.adevice.which);
        case SDL_CONTROLLERAXISMOTION:
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) g_events.controller.axis_x = e.caxis.value;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) g_events.controller.axis_y = e.caxis.value;
            return false;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            return controller_button(e.cbutton, ev);
        default:
            // The wake-up of platform_post_movie_event: the news is the flag, taken here.
            if (e.type == g_movie_event_type.load() && e.type != 0) return take_movie_news(ev);
            return false;
    }
}

double stick_speed(int axis) {
    int magnitude = axis < 0 ? -axis : axis;
    if (magnitude <= STICK_DEAD_ZONE) return 0;
    double fraction = double(magnitude - STICK_DEAD_ZONE) / (32767 - STICK_DEAD_ZONE);
    if (fraction > 1) fraction = 1;
    return (axis < 0 ? -1 : 1) * fraction * fraction;  // fine control near the centre
}

// While the left stick is deflected, moves the pointer by the time since the last step and
// reports the move; false when it does not move.
bool controller_step(PlatformEvent& ev) {
    ControllerState& c = g_events.controller;
    uint64_t now = SDL_GetPerformanceCounter();
    double vx = stick_speed(c.axis_x), vy = stick_speed(c.axis_y);
    if (!c.pad || (vx == 0 && vy == 0)) {
        c.last_step = 0;
        return false;
    }
    if (c.last_step == 0) {
        c.last_step = now;
        c.x = g_events.mouse_x;
        c.y = g_events.mouse_y;
        return false;
    }
    double dt = double(now - c.last_step) / double(SDL_GetPerformanceFrequency());
    if (dt < 0.008) return false;
    c.last_step = now;
    int gw = 0, gh = 0;
    window_game_size(gw, gh);
    double speed = gw / STICK_CROSSING_S;
    c.x += vx * speed * dt;
    c.y += vy * speed * dt;
    if (c.x < 0) c.x = 0;
    if (c.y < 0) c.y = 0;
    if (c.x > gw - 1) c.x = gw - 1;
    if (c.y > gh - 1) c.y = gh - 1;
    int nx = int(std::floor(c.x)), ny = int(std::floor(c.y));
    if (nx == g_events.mouse_x && ny == g_events.mouse_y) return false;
    ev = PlatformEvent{};
    ev.type = EV_MOUSE_MOVE;
    ev.x = nx;
    ev.y = ny;
    platform_pointer_warp(nx, ny);
    return true;
}

// Keeps the platform's view of the pointer position in step with the events handed out (the
// controller moves on from there, and its clicks happen there).
void track_mouse(const PlatformEvent& ev) {
    if (ev.type == EV_MOUSE_MOVE || ev.type == EV_BUTTON_DOWN || ev.type == EV_BUTTON_UP) {
        g_events.mouse_x = ev.x;
        g_events.mouse_y = ev.y;
    }
}

}  // namespace

void platform_post_event(const PlatformEvent& ev) { g_events.injected.push_back(ev); }

void platform_post_movie_event() {
    if (g_movie_news.exchange(true)) return;  // one pending news is enough
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    uint32_t type = g_movie_event_type.load();
    if (type == 0) {
        const uint32_t got = SDL_RegisterEvents(1);
        if (got == uint32_t(-1)) return;
        uint32_t expected = 0;
        type = g_movie_event_type.compare_exchange_strong(expected, got) ? got : expected;
    }
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

void events_mark_asked() { g_events.asked_real = platform_real_ms(); }

uint32_t platform_events_idle_ms() {
    return g_events.asked_real == 0 ? 0 : platform_real_ms() - g_events.asked_real;
}

bool platform_poll_event(PlatformEvent& ev) {
    g_events.asked_real = platform_real_ms();
    if (!g_events.injected.empty()) {
        ev = g_events.injected.front();
        g_events.injected.pop_front();
        track_mouse(ev);
        return true;
    }
    if (take_movie_news(ev)) return true;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    window_controllers_start();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (translate(e, ev)) {
            track_mouse(ev);
            return true;
        }
    }
    if (controller_step(ev)) {
        track_mouse(ev);
        return true;
    }
    return false;
}

void platform_wait_event(int timeout_ms) {
    g_events.asked_real = platform_real_ms();
    if (automation_virtual_clock() || !g_events.injected.empty() || g_movie_news.load()) return;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        platform_sleep_ms(uint32_t(timeout_ms));
        return;
    }
    // A deflected stick moves the pointer without events: wake up often enough to move it.
    if (g_events.controller.pad && (stick_speed(g_events.controller.axis_x) != 0 ||
                                    stick_speed(g_events.controller.axis_y) != 0) &&
        timeout_ms > 10)
        timeout_ms = 10;
    // The dummy and offscreen drivers have nothing to wait on, and SDL would look for events every
    // millisecond: sleep instead (only a quit signal arrives there, and the next poll finds it;
    // the sleep ends early on a stop request).
    if (platform_headless()) {
        platform_sleep_ms(uint32_t(timeout_ms));
        return;
    }
    // SDL restarts its wait when a signal interrupts it: waiting in short steps lets a stop
    // request end the wait soon.
    constexpr int STEP_MS = 100;
    const uint32_t start = platform_real_ms();
    SDL_Event e;
    for (;;) {
        const int waited = int(platform_real_ms() - start);
        if (platform_stop_requested() || waited >= timeout_ms) return;
        const int left = timeout_ms - waited;
        if (SDL_WaitEventTimeout(&e, left < STEP_MS ? left : STEP_MS)) {
            PlatformEvent ev;
            if (translate(e, ev)) g_events.injected.push_back(ev);
            return;
        }
    }
}

bool platform_close_pending() {
    if (!SDL_WasInit(SDL_INIT_VIDEO) || platform_display_lost()) return false;
    SDL_PumpEvents();
    // Window events only: the pointer motion piling up meanwhile is not in this range.
    SDL_Event events[256];
    const int n = SDL_PeepEvents(events, 256, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
    return false;
}

void platform_frame_pace(int refresh_hz, int rest_ms) {
    if (automation_virtual_clock()) return;
    if (refresh_hz <= 0) refresh_hz = 60;
    uint64_t freq = SDL_GetPerformanceFrequency();
    uint64_t now = SDL_GetPerformanceCounter();
    // One refresh after the previous frame, less a millisecond so that a present that waited for
    // the vertical blank does not make the next frame miss the following one.
    uint64_t interval = freq / uint64_t(refresh_hz);
    uint64_t slack = freq / 1000;
    uint64_t deadline = g_events.paced + interval - slack;
    int ms = g_events.paced != 0 && now < deadline ? int((deadline - now) * 1000 / freq) : 0;
    if (ms < rest_ms) ms = rest_ms;
    if (ms > 0) platform_wait_event(ms);
    g_events.paced = SDL_GetPerformanceCounter();
}
