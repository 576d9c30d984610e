// Host facts the system-service opcodes report: the processor's cycle counter and clock, the local
// date and time, the current folder.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "platform/platform.h"

namespace {

[[maybe_unused]] int64_t monotonic_ns() {
    using namespace std::chrono;
    return int64_t(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

bool platform_cycle_sample(uint32_t wait_ms, CycleSample& out) {
#if defined(__x86_64__) || defined(__i386__)
    // The order matters: the two clock readings that price one reading, the counter, the wait,
    // then the clock and the counter again.
    out.a = monotonic_ns();
    out.b = monotonic_ns();
    const uint32_t c0 = uint32_t(__rdtsc());
    platform_sleep_real_ms(wait_ms);
    out.c = monotonic_ns();
    const uint32_t c1 = uint32_t(__rdtsc());
    out.cycles = c1 - c0;
    return true;
#else
    out = CycleSample{0, 0, 0, 0};
    return false;
#endif
}

int32_t platform_processor_max_mhz() {
    int32_t mhz = 0;
    if (FILE* f = std::fopen("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "r")) {
        long long khz = 0;
        if (std::fscanf(f, "%lld", &khz) == 1 && khz > 0) mhz = int32_t(khz / 1000);
        std::fclose(f);
    }
    return mhz;
}

size_t platform_cache_bytes() {
#if defined(_SC_LEVEL3_CACHE_SIZE) && defined(_SC_LEVEL2_CACHE_SIZE)
    long bytes = sysconf(_SC_LEVEL3_CACHE_SIZE);
    if (bytes <= 0) bytes = sysconf(_SC_LEVEL2_CACHE_SIZE);
    return bytes > 0 ? size_t(bytes) : 0;
#else
    // A C library without these queries (the browser's) cannot tell.
    return 0;
#endif
}

bool platform_local_time(LocalTime& out) {
    out = LocalTime{0, 0, 0, 0, 0, 0, 0};
    const time_t now = time(nullptr);
    struct tm t;
    if (!localtime_r(&now, &t)) return false;
    out = LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
    return true;
}

std::string platform_current_dir() {
    std::vector<char> buf(4096);
    for (;;) {
        if (getcwd(buf.data(), buf.size())) return buf.data();
        if (errno != ERANGE || buf.size() > (1u << 20)) return "";
        buf.resize(buf.size() * 2);
    }
}

bool platform_set_current_dir(const std::string& path) { return chdir(path.c_str()) == 0; }
