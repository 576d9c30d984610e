// Fuzz target for the BMP reader: the input is a whole bitmap file. Bytes 0-13 (the file header)
// are skipped unread, whatever they hold, and the rest goes to decode_bmp. An image made must
// have the size the info header states; every pixel is read so that a sanitizer sees a short
// allocation.
#include <cstdint>
#include <cstdlib>

#include "common/byteorder.h"
#include "graphics/graphics.h"

namespace {
volatile unsigned g_sink;  // keeps the pixel reads
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 14) return 0;
    Image* image = decode_bmp(data + 14, size - 14);
    if (!image) return 0;
    const uint8_t* info = data + 14;
    const int32_t width = int32_t(le32(info + 4));
    const int64_t height = int32_t(le32(info + 8));
    if (image->width != width || image->height != (height < 0 ? -height : height) || image->alpha)
        std::abort();
    unsigned sum = 0;
    for (int32_t y = 0; y < image->height; ++y)
        for (int32_t x = 0; x < 3 * image->width; ++x)
            sum += image->pixels[size_t(y) * image->pitch + x];
    g_sink = sum;
    image_free(image);
    return 0;
}
