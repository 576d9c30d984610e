// The save stream: growing its block, writing the four record kinds at the cursor and reading
// them back. Every read checks the record against the end of the content, so no read leaves the
// block whatever a loaded file holds.
#include <cstdlib>
#include <cstring>

#include "common/byteorder.h"
#include "graphics/graphics.h"
#include "savedata/savedata.h"

SaveStream g_save;

namespace {

// How much the block grows for each record kind when it is too small: the record's payload plus
// this much.
constexpr uint32_t GROW_SLACK = 1024;
// After a load the block holds the stream and this much more.
constexpr uint32_t LOAD_SLACK = 256;
constexpr uint32_t INT_RECORD = 5;
constexpr uint32_t BLOCK_HEAD = 5;  // tag and length
constexpr uint32_t IMAGE_HEAD = 5;  // tag, width and height

// Gives the block `capacity` bytes, keeping the content. The added part is zeroed, so that every
// byte of the block is defined.
bool resize_block(uint32_t capacity) {
    auto* p = static_cast<uint8_t*>(std::realloc(g_save.base, capacity ? capacity : 1));
    if (!p) return false;
    if (capacity > g_save.capacity) std::memset(p + g_save.capacity, 0, capacity - g_save.capacity);
    g_save.base = p;
    g_save.capacity = capacity;
    return true;
}

// The `count` bytes of a new record at the cursor (room reserved before), advancing past them.
uint8_t* take_for_write(uint32_t count) {
    uint8_t* p = g_save.base + g_save.cursor;
    g_save.cursor += count;
    if (g_save.cursor > g_save.end) g_save.end = g_save.cursor;
    return p;
}

// Content bytes from the cursor to the end.
uint32_t remaining() { return g_save.base && g_save.cursor < g_save.end ? g_save.end - g_save.cursor : 0; }

// Starts reading a record of `tag`: true when the cursor stands on one (not consumed yet). A
// different tag is consumed; nothing is at the end of the content.
bool begin_record(uint8_t tag) {
    if (remaining() == 0) return false;
    if (g_save.base[g_save.cursor] != tag) {
        ++g_save.cursor;
        return false;
    }
    return true;
}

}  // namespace

void savedata_rewind() { g_save.cursor = 0; }

void savedata_shutdown() {
    std::free(g_save.base);
    g_save = SaveStream{nullptr, 0, 0, 0};
}

bool save_reserve(uint32_t needed, uint32_t growth) {
    if (g_save.cursor > SAVE_STREAM_MAX || needed > SAVE_STREAM_MAX - g_save.cursor) return false;
    if (g_save.base && g_save.capacity - g_save.cursor >= needed) return true;
    uint64_t capacity = uint64_t(g_save.capacity) + growth;
    // Every caller's growth covers its record; this only guards the contract.
    if (capacity < uint64_t(g_save.cursor) + needed) capacity = uint64_t(g_save.cursor) + needed;
    if (capacity > UINT32_MAX) return false;
    return resize_block(uint32_t(capacity));
}

bool save_put_int(int32_t value) {
    if (!save_reserve(INT_RECORD, GROW_SLACK)) return false;
    uint8_t* p = take_for_write(INT_RECORD);
    p[0] = SAVE_INT;
    put_le32(p + 1, uint32_t(value));
    return true;
}

bool save_put_string(const char* text) {
    const size_t length = std::strlen(text);
    if (length > SAVE_STREAM_MAX) return false;
    const uint32_t s = uint32_t(length);
    if (!save_reserve(s + 2, s + 2 + GROW_SLACK)) return false;
    uint8_t* p = take_for_write(s + 2);
    p[0] = SAVE_STRING;
    std::memcpy(p + 1, text, s + 1);
    return true;
}

bool save_put_block(const uint8_t* bytes, uint32_t size) {
    if (size > SAVE_STREAM_MAX) return false;
    if (!save_reserve(BLOCK_HEAD + size, size + GROW_SLACK)) return false;
    uint8_t* p = take_for_write(BLOCK_HEAD + size);
    p[0] = SAVE_BLOCK;
    put_le32(p + 1, size);
    if (size) std::memcpy(p + BLOCK_HEAD, bytes, size);
    return true;
}

bool save_put_image(const Image* image) {
    if (!image || image->width < 0 || image->height < 0 || image->width > 0xFFFF || image->height > 0xFFFF)
        return false;
    const uint64_t rows = uint64_t(image_pitch(image->width)) * uint64_t(image->height);
    if (rows > SAVE_STREAM_MAX) return false;
    const uint32_t size = uint32_t(rows);
    if (!save_reserve(IMAGE_HEAD + size, size + GROW_SLACK)) return false;
    uint8_t* p = take_for_write(IMAGE_HEAD + size);
    p[0] = SAVE_IMAGE;
    put_le16(p + 1, uint32_t(image->width));
    put_le16(p + 3, uint32_t(image->height));
    // The rows lie one after the other at the image's pitch, which is the record's pitch.
    if (size) std::memcpy(p + IMAGE_HEAD, image->pixels, size);
    return true;
}

int save_peek_tag() { return remaining() ? g_save.base[g_save.cursor] : -1; }

bool save_get_int(int32_t* value) {
    if (!begin_record(SAVE_INT) || remaining() < INT_RECORD) return false;
    *value = int32_t(le32(g_save.base + g_save.cursor + 1));
    g_save.cursor += INT_RECORD;
    return true;
}

const char* save_get_string() {
    if (!begin_record(SAVE_STRING)) return nullptr;
    const uint8_t* text = g_save.base + g_save.cursor + 1;
    const void* nul = std::memchr(text, 0, remaining() - 1);
    if (!nul) return nullptr;
    g_save.cursor += uint32_t(static_cast<const uint8_t*>(nul) - text) + 2;
    return reinterpret_cast<const char*>(text);
}

bool save_get_block(const uint8_t** bytes, uint32_t* size) {
    if (!begin_record(SAVE_BLOCK) || remaining() < BLOCK_HEAD) return false;
    const uint8_t* p = g_save.base + g_save.cursor;
    const uint32_t length = le32(p + 1);
    if (length > remaining() - BLOCK_HEAD) return false;
    *bytes = p + BLOCK_HEAD;
    *size = length;
    g_save.cursor += BLOCK_HEAD + length;
    return true;
}

bool save_get_image(Image** image) {
    *image = nullptr;
    if (!begin_record(SAVE_IMAGE) || remaining() < IMAGE_HEAD) return false;
    const uint8_t* p = g_save.base + g_save.cursor;
    const int32_t width = int32_t(le16(p + 1));
    const int32_t height = int32_t(le16(p + 3));
    const uint64_t rows = uint64_t(image_pitch(width)) * uint64_t(height);
    if (rows > remaining() - IMAGE_HEAD) return false;
    g_save.cursor += IMAGE_HEAD + uint32_t(rows);
    Image* made = image_create(width, height, false);
    if (made) std::memcpy(made->pixels, p + IMAGE_HEAD, size_t(rows));
    *image = made;
    return true;
}

bool save_replace(const uint8_t* bytes, uint32_t n, uint32_t file_size) {
    uint64_t capacity = g_save.base ? g_save.capacity : 0;
    if (capacity < file_size) capacity = uint64_t(file_size) + LOAD_SLACK;
    if (capacity < n) capacity = uint64_t(n) + LOAD_SLACK;
    if (capacity > UINT32_MAX) return false;
    if ((!g_save.base || capacity > g_save.capacity) && !resize_block(uint32_t(capacity))) return false;
    if (n) std::memcpy(g_save.base, bytes, n);
    g_save.cursor = 0;
    g_save.end = n;
    return true;
}
