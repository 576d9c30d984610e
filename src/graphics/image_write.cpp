// Image file writing: a 24-bit BMP for an image without alpha, an uncompressed 32-bit TGA for one
// with alpha, both built whole in memory and handed to write_file.
#include <cstdlib>
#include <cstring>

#include "common/byteorder.h"
#include "files/files.h"
#include "graphics/graphics.h"

namespace {

constexpr uint32_t BMP_HEADERS = 54;  // file header 14 + info header 40
constexpr uint32_t TGA_HEADER = 18;

}  // namespace

uint8_t* encode_bmp(const Image* image, uint32_t* size) {
    // The file's size field has 32 bits: a larger image cannot be written as a BMP.
    const uint32_t width = uint32_t(image->width);
    const uint32_t height = uint32_t(image->height);
    const uint64_t row_bytes = (3 * uint64_t(width) + 3) & ~uint64_t(3);
    const uint64_t file_bytes = BMP_HEADERS + row_bytes * height;
    if (file_bytes > UINT32_MAX) return nullptr;
    const uint32_t total = uint32_t(file_bytes);
    auto* out = static_cast<uint8_t*>(std::calloc(total, 1));
    if (!out) return nullptr;
    out[0] = 'B';
    out[1] = 'M';
    put_le32(out + 2, total);
    put_le32(out + 10, BMP_HEADERS);
    put_le32(out + 14, 40);
    put_le32(out + 18, width);
    put_le32(out + 22, height);
    put_le16(out + 26, 1);
    put_le16(out + 28, 24);
    // Stored rows run from the bottom row up; their padding stays zero.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(out + BMP_HEADERS + size_t(height - 1 - y) * row_bytes,
                    image->pixels + size_t(y) * size_t(image->pitch), 3 * width);
    *size = total;
    return out;
}

uint8_t* encode_tga(const Image* image, uint32_t* size) {
    const uint32_t width = uint32_t(image->width);
    const uint32_t height = uint32_t(image->height);
    // Sides are 16-bit fields of the header; the whole file must fit the 32-bit size of a write.
    const uint64_t file_bytes = TGA_HEADER + 4 * uint64_t(width) * height;
    if (width > 0xFFFF || height > 0xFFFF || file_bytes > UINT32_MAX) return nullptr;
    const uint32_t total = uint32_t(file_bytes);
    auto* out = static_cast<uint8_t*>(std::calloc(total, 1));
    if (!out) return nullptr;
    out[2] = 2;
    put_le16(out + 12, width);
    put_le16(out + 14, height);
    out[16] = 32;
    const int32_t alpha_pitch = image_alpha_pitch(image->width);
    uint8_t* dst = out + TGA_HEADER;
    for (uint32_t row = 0; row < height; ++row) {
        const uint32_t y = height - 1 - row;
        const uint8_t* src = image->pixels + size_t(y) * size_t(image->pitch);
        const uint8_t* a = image->alpha ? image->alpha + size_t(y) * size_t(alpha_pitch) : nullptr;
        for (uint32_t x = 0; x < width; ++x, src += 3, dst += 4) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
            dst[3] = a ? a[x] : 255;
        }
    }
    *size = total;
    return out;
}

bool image_save(const Image* image, const char* path) {
    uint32_t size = 0;
    uint8_t* file = image->alpha ? encode_tga(image, &size) : encode_bmp(image, &size);
    if (!file) return false;
    const bool ok = write_file(path, file, size);
    std::free(file);
    return ok;
}
