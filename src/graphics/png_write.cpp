// PNG writing for the engine's own pictures (screenshots), with libpng's simplified interface: the
// image's blue-green-red rows go in as they are, without a copy.
#include <png.h>

#include <cstdlib>

#include "graphics/graphics.h"

uint8_t* encode_png(const Image* image, size_t* size) {
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0) return nullptr;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image->width);
    png.height = png_uint_32(image->height);
    png.format = PNG_FORMAT_BGR;
    // First the size the file needs, then the file.
    png_alloc_size_t bytes = 0;
    if (!png_image_write_to_memory(&png, nullptr, &bytes, 0, image->pixels, image->pitch, nullptr) || bytes == 0)
        return nullptr;
    auto* out = static_cast<uint8_t*>(std::malloc(bytes));
    if (!out) return nullptr;
    if (!png_image_write_to_memory(&png, out, &bytes, 0, image->pixels, image->pitch, nullptr)) {
        std::free(out);
        return nullptr;
    }
    *size = size_t(bytes);
    return out;
}
