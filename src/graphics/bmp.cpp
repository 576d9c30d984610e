// BMP reading: Windows bitmaps with the 40-byte info header and 8, 16 or 24 bits per pixel.
// Every size is checked against the file before the image is made, so the row loops below read
// only bytes that exist.
#include <cstdio>
#include <cstring>

#include "common/byteorder.h"
#include "graphics/graphics.h"
#include "platform/platform.h"

namespace {

constexpr size_t INFO_HEADER = 40;
constexpr size_t TABLE_ENTRY = 4;  // blue, green, red, reserved

void convert_row_16(uint8_t* dst, const uint8_t* src, int32_t width) {
    for (int32_t x = 0; x < width; ++x, src += 2, dst += 3) {
        uint32_t v = le16(src);  // bit 15 is unused; each 5-bit channel lands in the top bits
        dst[0] = uint8_t((v << 3) & 0xF8);
        dst[1] = uint8_t((v >> 2) & 0xF8);
        dst[2] = uint8_t((v >> 7) & 0xF8);
    }
}

// Tells the porting report why a BMP with an info header other than the 40-byte one is refused,
// and what to do: modern tools write the V4 (108 bytes) or V5 (124 bytes) header by default.
void note_header_size(uint32_t header) {
    const char* kind = header == 108 || header == 124 ? "V4/V5 header" : header == 12 ? "OS/2 header" : "header";
    char detail[128];
    std::snprintf(detail, sizeof detail, "BMP with a %s (%u bytes): save as BMP3 (40-byte header)", kind,
                  unsigned(header));
    port_note("image", detail);
}

void convert_row_8(uint8_t* dst, const uint8_t* src, int32_t width, const uint8_t (*palette)[3]) {
    for (int32_t x = 0; x < width; ++x, dst += 3) std::memcpy(dst, palette[src[x]], 3);
}

}  // namespace

Image* decode_bmp(const uint8_t* bytes, size_t size) {
    if (!bytes || size < 4) return nullptr;
    if (le32(bytes) != INFO_HEADER) {
        note_header_size(le32(bytes));
        return nullptr;
    }
    if (size < INFO_HEADER) return nullptr;
    const int32_t width = int32_t(le32(bytes + 4));
    const int32_t stored_height = int32_t(le32(bytes + 8));
    const uint32_t bits = le16(bytes + 14);
    if (bits != 8 && bits != 16 && bits != 24) return nullptr;
    // A negative height stores the top row first; computed wide so that INT32_MIN stays negative.
    const bool top_down = stored_height < 0;
    const int64_t height = top_down ? -int64_t(stored_height) : int64_t(stored_height);
    if (width <= 0 || height <= 0 || width > IMAGE_MAX_WIDTH || height > INT32_MAX) return nullptr;

    uint64_t entries = 0;
    if (bits == 8) {
        entries = le32(bytes + 32);
        if (entries == 0) entries = 256;
    }
    const uint64_t rows_at = INFO_HEADER + TABLE_ENTRY * entries;
    const uint64_t row_bytes = (uint64_t(width) * (bits / 8) + 3) & ~uint64_t(3);
    if (rows_at + row_bytes * uint64_t(height) > size) return nullptr;

    Image* image = image_create(width, int32_t(height), false);
    if (!image) return nullptr;

    // Indices at or beyond the table's entries stay black.
    uint8_t palette[256][3] = {};
    if (bits == 8) {
        const uint64_t used = entries < 256 ? entries : 256;
        for (uint64_t i = 0; i < used; ++i)
            std::memcpy(palette[i], bytes + INFO_HEADER + TABLE_ENTRY * i, 3);
    }

    for (int32_t y = 0; y < int32_t(height); ++y) {
        const uint64_t stored = top_down ? uint64_t(y) : uint64_t(height - 1 - y);
        const uint8_t* src = bytes + rows_at + stored * row_bytes;
        uint8_t* dst = image->pixels + size_t(y) * size_t(image->pitch);
        switch (bits) {
            case 24:
                std::memcpy(dst, src, size_t(3) * size_t(width));
                break;
            case 16:
                convert_row_16(dst, src, width);
                break;
            default:
                convert_row_8(dst, src, width, palette);
                break;
        }
    }
    return image;
}
