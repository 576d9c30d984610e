// TGA reading: true-colour images of 24 or 32 bits, raw (type 2) or run-length encoded (type 10).
// The pixel data starts right behind the 18-byte header and fills the image from the left end of
// the bottom row, row after row upwards; the ID length and the image descriptor are not read.
#include <cstring>

#include "common/byteorder.h"
#include "graphics/graphics.h"

namespace {

constexpr size_t HEADER = 18;
constexpr uint8_t TYPE_RAW = 2;
constexpr uint8_t TYPE_RLE = 10;
constexpr uint32_t PACKET_MAX = 128;

// Where the next decoded pixels go: column x of row y, rows counting down from the bottom one.
struct PixelCursor {
    Image* image;
    uint8_t* alpha;  // the alpha plane (depth 32) or null
    int32_t alpha_pitch;
    uint32_t depth;  // stored bytes per pixel, 3 or 4
    int32_t x, y;
};

// Copies n stored pixels (all in the cursor's row) into the image.
void put_pixels(PixelCursor& c, const uint8_t* src, uint32_t n) {
    uint8_t* dst = c.image->pixels + size_t(c.y) * size_t(c.image->pitch) + size_t(3) * size_t(c.x);
    if (c.depth == 3) {
        std::memcpy(dst, src, size_t(3) * n);
        return;
    }
    uint8_t* a = c.alpha + size_t(c.y) * size_t(c.alpha_pitch) + size_t(c.x);
    for (uint32_t i = 0; i < n; ++i, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        a[i] = src[3];
    }
}

// Writes one stored pixel n times (all in the cursor's row).
void repeat_pixel(PixelCursor& c, const uint8_t* src, uint32_t n) {
    uint8_t* dst = c.image->pixels + size_t(c.y) * size_t(c.image->pitch) + size_t(3) * size_t(c.x);
    for (uint32_t i = 0; i < n; ++i, dst += 3) std::memcpy(dst, src, 3);
    if (c.depth == 4)
        std::memset(c.alpha + size_t(c.y) * size_t(c.alpha_pitch) + size_t(c.x), src[3], n);
}

void advance(PixelCursor& c, uint32_t n) {
    c.x += int32_t(n);
    if (c.x == c.image->width) {
        c.x = 0;
        --c.y;
    }
}

void read_raw(PixelCursor& c, const uint8_t* data) {
    const uint32_t width = uint32_t(c.image->width);
    for (; c.y >= 0; data += size_t(width) * c.depth) {
        put_pixels(c, data, width);
        advance(c, width);
    }
}

// False when the data ends before every pixel is written.
bool read_rle(PixelCursor& c, const uint8_t* data, size_t avail) {
    const uint32_t width = uint32_t(c.image->width);
    uint64_t remaining = uint64_t(width) * uint64_t(c.image->height);
    size_t pos = 0;
    while (remaining > 0) {
        if (pos >= avail) return false;
        const uint8_t header = data[pos++];
        uint32_t count = (header & 0x7F) + 1;
        if (count > remaining)
            count = uint32_t(remaining);  // nothing behind the last pixel is read
        const bool run = header & 0x80;
        const size_t needed = size_t(run ? 1 : count) * c.depth;
        if (avail - pos < needed) return false;
        const uint8_t* src = data + pos;
        pos += needed;
        remaining -= count;
        while (count > 0) {  // a packet continues on the row above when a row fills up
            const uint32_t n = count < width - uint32_t(c.x) ? count : width - uint32_t(c.x);
            if (run) {
                repeat_pixel(c, src, n);
            } else {
                put_pixels(c, src, n);
                src += size_t(n) * c.depth;
            }
            advance(c, n);
            count -= n;
        }
    }
    return true;
}

}  // namespace

Image* decode_tga(const uint8_t* bytes, size_t size) {
    if (!bytes || size < HEADER) return nullptr;
    const uint8_t type = bytes[2];
    const uint32_t bits = bytes[16];
    if (bytes[1] != 0 || (type != TYPE_RAW && type != TYPE_RLE) || (bits != 24 && bits != 32))
        return nullptr;
    const int32_t width = int32_t(le16(bytes + 12));
    const int32_t height = int32_t(le16(bytes + 14));
    if (width == 0 || height == 0) return nullptr;
    const uint32_t depth = bits / 8;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    const size_t avail = size - HEADER;
    // Refuse files too short for their pixels before the image is allocated. Run-length data
    // needs at least one full-length run packet per 128 pixels.
    const uint64_t least =
        type == TYPE_RAW ? pixels * depth : (pixels + PACKET_MAX - 1) / PACKET_MAX * (1 + depth);
    if (least > avail) return nullptr;

    Image* image = image_create(width, height, depth == 4);
    if (!image) return nullptr;
    PixelCursor c{image, nullptr, image_alpha_pitch(width), depth, 0, height - 1};
    if (depth == 4) c.alpha = image_alpha_at(image, 0, 0);
    if (type == TYPE_RAW) {
        read_raw(c, bytes + HEADER);
    } else if (!read_rle(c, bytes + HEADER, avail)) {
        image_free(image);
        return nullptr;
    }
    return image;
}
