// The main loop in the browser build. The engine runs on the page's main thread, which must return
// to the browser to paint, deliver input and run audio: there a sleep unwinds the call stack
// (Asyncify) and resumes from a timer; worker threads block as on any host.
#include <emscripten.h>
#include <emscripten/threading.h>

#include <chrono>
#include <thread>

#include "platform/platform_internal.h"

void platform_sleep_real_ms(uint32_t ms) {
    if (emscripten_is_main_browser_thread()) {
        if (ms > 0) emscripten_sleep(ms);
        return;
    }
    if (ms == 0) return;
    // sleep_for sleeps again for the rest when a signal interrupts it.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Every frame gives the browser a turn, also when a virtual clock makes the engine never sleep.
void clock_frame_yield() {
    if (emscripten_is_main_browser_thread()) emscripten_sleep(0);
}

// A main that has slept was resumed from a timer, so its return value reaches nobody: the
// status ends the program here instead.
int platform_exit_status(int status) {
    emscripten_force_exit(status);
    return status;
}
