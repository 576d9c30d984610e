// Linked into every fuzz target: the engine sees 256 MiB of memory, so that sizes taken from the
// input (images, variable banks) stay within the fuzzer's own memory limit instead of ending the
// run as out-of-memory reports; what does not fit is refused as a failed allocation would be.
#include "platform/platform.h"

namespace {
[[maybe_unused]] const bool g_limited = (platform_limit_memory(uint64_t(256) << 20), true);
}  // namespace
