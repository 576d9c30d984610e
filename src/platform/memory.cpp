// Host memory facts.
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

namespace {
uint64_t g_memory_limit = 0;  // 0: none
}  // namespace

void platform_limit_memory(uint64_t bytes) { g_memory_limit = bytes; }

uint64_t platform_physical_memory() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long size = sysconf(_SC_PAGESIZE);
    const uint64_t host = pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
    return g_memory_limit && (host == 0 || g_memory_limit < host) ? g_memory_limit : host;
}

// MemTotal and MemAvailable of /proc/meminfo, else sysinfo (whose free memory leaves out the page
// cache the kernel would give back, so buffers are added).
MemoryStatus platform_memory_status() {
    MemoryStatus m{0, 0};
    bool have_total = false, have_available = false;
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned long long kb;
            if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) m.total = kb * 1024, have_total = true;
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) m.available = kb * 1024, have_available = true;
        }
        std::fclose(f);
    }
    struct sysinfo si;
    if ((!have_total || !have_available) && sysinfo(&si) == 0) {
        if (!have_total) m.total = uint64_t(si.totalram) * si.mem_unit;
        if (!have_available) m.available = (uint64_t(si.freeram) + si.bufferram) * si.mem_unit;
    }
    return m;
}
