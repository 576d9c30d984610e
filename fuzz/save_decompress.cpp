// Fuzz target for the save codec. The first 4 bytes (little-endian) give the output length n,
// reduced to at most 1 MiB; the rest is decompressed as compressed data, which must either be
// refused or give n bytes without touching memory outside the blocks. The whole input is also
// compressed, and decompressing that must give the input back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/byteorder.h"
#include "savedata/codec.h"

namespace {
constexpr uint32_t OUTPUT_MAX = 1u << 20;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > OUTPUT_MAX) return 0;
    if (size >= 4) {
        uint32_t n = le32(data);
        n %= OUTPUT_MAX + 1;
        // An exact copy, so that reading one byte past the data is caught.
        const uint32_t len = static_cast<uint32_t>(size - 4);
        uint8_t* stream = static_cast<uint8_t*>(std::malloc(len ? len : 1));
        if (len) std::memcpy(stream, data + 4, len);
        std::free(save_decompress(n, stream, len));
        std::free(stream);
    }

    const uint32_t n = static_cast<uint32_t>(size);
    std::vector<uint8_t> packed(n + 5);
    const uint32_t m = save_compress(data, packed.data(), n);
    if (m == 0) return 0;
    if (m >= n) std::abort();
    packed.resize(m);
    packed.shrink_to_fit();
    uint8_t* back = save_decompress(n, packed.data(), m);
    if (!back || std::memcmp(back, data, n) != 0) std::abort();
    std::free(back);
    return 0;
}
