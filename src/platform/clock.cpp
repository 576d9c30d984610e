// The millisecond clock: monotonic host time, or the virtual clock of the test automation, which
// advances a fixed step per frame so that timing depends only on the frame count.

#include <atomic>

#include "platform/platform.h"

namespace {
std::atomic<bool> g_virtual{false};
std::atomic<uint32_t> g_virtual_ms{0};
}  // namespace

// Used by the automation: switches to the virtual clock and moves it on.
void clock_set_virtual(bool on) { g_virtual = on; }
void clock_advance_virtual(uint32_t ms) { g_virtual_ms += ms; }

uint32_t platform_ticks_ms() {
    if (g_virtual) return g_virtual_ms.load();
    return platform_real_ms();
}

void platform_sleep_ms(uint32_t ms) {
    if (g_virtual) return;
    // In steps, so that a stop request ends a long sleep within one of them.
    constexpr uint32_t STEP_MS = 50;
    while (ms > 0 && !platform_stop_requested()) {
        const uint32_t step = ms < STEP_MS ? ms : STEP_MS;
        platform_sleep_real_ms(step);
        ms -= step;
    }
}
