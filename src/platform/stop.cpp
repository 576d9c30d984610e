// Requests to end the engine from outside: SIGTERM, SIGINT and SIGHUP, and the loss of the display
// connection. Both only set flags here; every waiting loop of the engine looks at them and ends in
// order. A real monotonic clock for the loops that measure real time under the virtual clock.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

std::atomic<int> g_stop_signal{0};     // the first stop signal received; 0 while none
std::atomic<bool> g_display_lost{false};
PlatformEmergencyFn g_emergency = nullptr;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Runs on whichever thread the signal lands on: only lock-free stores and async-signal-safe calls.
void on_stop_signal(int sig) {
    int expected = 0;
    if (g_stop_signal.compare_exchange_strong(expected, sig)) return;
    // A second signal while the orderly end is under way: the player insists, end at once.
    static const char message[] = "engine: second stop signal; ending at once\n";
    (void)!write(2, message, sizeof message - 1);
    _exit(128 + sig);
}

}  // namespace

void platform_signals_install() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    // No SA_RESTART: a blocking call returns early, and every wait of the engine is short anyway.
    sa.sa_flags = 0;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int platform_stop_signal() { return g_stop_signal.load(std::memory_order_relaxed); }

bool platform_display_lost() { return g_display_lost.load(std::memory_order_relaxed); }

bool platform_stop_requested() {
    return g_stop_signal.load(std::memory_order_relaxed) != 0 || g_display_lost.load(std::memory_order_relaxed);
}

const char* platform_signal_name(int sig) {
    switch (sig) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

uint32_t platform_real_ms() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void platform_set_emergency_exit(PlatformEmergencyFn fn) { g_emergency = fn; }

void stop_display_lost() { g_display_lost.store(true); }

[[noreturn]] void stop_emergency_exit() {
    g_display_lost.store(true);
    std::fflush(stdout);
    int status = g_emergency ? g_emergency() : 1;
    _exit(status);
}
