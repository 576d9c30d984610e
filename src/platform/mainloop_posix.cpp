// The main loop on a desktop host: real sleeps block the calling thread, frames need no yield to
// anyone, and main returns its status.

#include <chrono>
#include <thread>

#include "platform/platform_internal.h"

void platform_sleep_real_ms(uint32_t ms) {
    if (ms == 0) return;
    // sleep_for sleeps again for the rest when a signal interrupts it.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void clock_frame_yield() {}

int platform_exit_status(int status) { return status; }
