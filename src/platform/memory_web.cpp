// Memory facts in the browser build: the page's WebAssembly heap is the machine the engine sees,
// its largest size the physical memory and what it may still grow by the available memory.
#include <emscripten/heap.h>

#include "platform/platform.h"

namespace {
uint64_t g_memory_limit = 0;  // 0: none
}  // namespace

void platform_limit_memory(uint64_t bytes) { g_memory_limit = bytes; }

uint64_t platform_physical_memory() {
    const uint64_t heap = emscripten_get_heap_max();
    return g_memory_limit && (heap == 0 || g_memory_limit < heap) ? g_memory_limit : heap;
}

MemoryStatus platform_memory_status() {
    const uint64_t max = emscripten_get_heap_max();
    const uint64_t now = emscripten_get_heap_size();
    return MemoryStatus{max, max > now ? max - now : 0};
}
