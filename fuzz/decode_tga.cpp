// Fuzz target for the TGA reader: the input is a whole TGA file. An image made must have the size
// the header states and an alpha plane exactly at depth 32; every pixel and alpha byte is read so
// that a sanitizer sees a short allocation.
#include <cstdint>
#include <cstdlib>

#include "common/byteorder.h"
#include "graphics/graphics.h"

namespace {
volatile unsigned g_sink;  // keeps the pixel reads
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Image* image = decode_tga(data, size);
    if (!image) return 0;
    const int32_t width = int32_t(le16(data + 12));
    const int32_t height = int32_t(le16(data + 14));
    if (image->width != width || image->height != height ||
        (image->alpha != nullptr) != (data[16] == 32))
        std::abort();
    unsigned sum = 0;
    for (int32_t y = 0; y < image->height; ++y) {
        for (int32_t x = 0; x < 3 * image->width; ++x)
            sum += image->pixels[size_t(y) * image->pitch + x];
        if (image->alpha)
            for (int32_t x = 0; x < image->width; ++x)
                sum += image->alpha[size_t(y) * image_alpha_pitch(image->width) + x];
    }
    g_sink = sum;
    image_free(image);
    return 0;
}
