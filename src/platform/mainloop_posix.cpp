// The main loop on a desktop host: real sleeps block the calling thread, frames need no yield to
// anyone, and main returns its status.
#include <time.h>

#include "platform/platform_internal.h"

void platform_sleep_real_ms(uint32_t ms) {
    if (ms == 0) return;
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void clock_frame_yield() {}

int platform_exit_status(int status) { return status; }
