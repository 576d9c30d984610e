// Font buffers and the glyph cache: creation, the entry list with its pool, rasterising at size x
// factor and box filtering, and string measurement. The font backend is asked for widths and ink
// only on a cache miss (and by proportional measurement).
#include "text/font.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/encoding.h"
#include "platform/platform.h"

namespace {

// The raster surface is cleared for every glyph drawn; beyond this size a font is refused.
constexpr uint64_t SURFACE_MAX_BYTES = uint64_t(256) << 20;

constexpr uint8_t COVERAGE_4[17] = {0,   32,  65,  85,  105, 125, 145, 165, 185,
                                    201, 215, 227, 237, 245, 251, 255, 255};

// Output pixels from a sum of supersampled widths, rounded up. A negative sum (ink that lies
// wholly left of the pen) counts as no width instead of wrapping to a huge one.
int32_t output_pixels(int64_t sum, int32_t factor) {
    if (sum <= 0) return 0;
    return int32_t((uint64_t(sum) + uint64_t(factor) - 1) / uint64_t(factor));
}

int32_t glyph_advance(const GlyphWidths& w, int32_t factor) {
    return output_pixels(int64_t(w.a) + w.b + w.c, factor);
}

// Tells the porting report when the face a game asked for is not the one it got (a Windows face
// served by an installed one, or no face at all). An empty name asks for no particular face.
void note_substitution(const char* face_cp932, const PlatformFont* face) {
    if (!face_cp932 || !*face_cp932) return;
    const std::string asked = cp932_to_utf8(face_cp932);
    const char* used = face ? platform_font_family(face) : "";
    if (face && strcasecmp(asked.c_str(), used) == 0) return;
    const std::string detail = asked + " -> " + (face ? used : "no face (nothing scalable could be opened)");
    port_note("font", detail.c_str());
}

uint64_t surface_bytes(int32_t factor, int32_t surface_width, int32_t size) {
    return uint64_t(factor) * uint64_t(factor) * uint64_t(surface_width) * uint64_t(size);
}

// The bytes of one bit row of the raster surface.
int32_t surface_row_bytes(const FontBuffer* f) { return (f->factor * f->surface_width + 7) / 8; }

void empty_entry(FontBuffer* f, GlyphEntry* e) {
    if (e->code != 0) f->index[e->code] = 0;
    e->code = 0;
    e->storage = nullptr;
    e->storage_capacity = 0;
}

void move_to_head(FontBuffer* f, GlyphEntry* e) {
    if (f->head == e) return;
    if (f->tail == e) f->tail = e->prev;
    if (e->prev) e->prev->next = e->next;
    if (e->next) e->next->prev = e->prev;
    e->prev = nullptr;
    e->next = f->head;
    f->head->prev = e;
    f->head = e;
}

// Widens the raster surface to hold `w4` output columns; false (the old surface kept) when the
// new one cannot be had.
bool grow_surface(FontBuffer* f, int32_t w4) {
    const uint64_t bytes = surface_bytes(f->factor, w4, f->size);
    if (bytes > SURFACE_MAX_BYTES) return false;
    auto* surface = static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
    if (!surface) return false;
    std::free(f->surface);
    f->surface = surface;
    f->surface_width = w4;
    return true;
}

// Makes room for `need` bytes when the pool's free tail is too short: a pool smaller than need
// is replaced and every entry emptied; otherwise the entries are packed from the most recently
// used into a pool `need` bytes larger, and those that do not fit in the old capacity minus need
// are emptied. Returns the entry the new glyph goes into, or null when memory cannot be had.
GlyphEntry* make_room(FontBuffer* f, GlyphEntry* taken, int32_t need) {
    if (f->pool_capacity < need) {
        auto* pool = static_cast<uint8_t*>(std::malloc(size_t(need) + 1024));
        if (!pool) return nullptr;
        std::free(f->pool);
        f->pool = pool;
        f->pool_capacity = need + 1024;
        f->pool_used = 0;
        for (int32_t i = 0; i < f->entry_count; ++i) empty_entry(f, &f->entries[i]);
        return f->head;
    }
    const int64_t capacity = int64_t(f->pool_capacity) + need;
    if (capacity > INT32_MAX) return nullptr;
    auto* pool = static_cast<uint8_t*>(std::malloc(size_t(capacity)));
    if (!pool) return nullptr;
    int64_t budget = int64_t(f->pool_capacity) - need;
    int32_t copied = 0;
    GlyphEntry* e = f->head;
    for (; e && e->code != 0 && e->storage_capacity <= budget; e = e->next) {
        if (e->storage_capacity > 0) std::memcpy(pool + copied, e->storage, size_t(e->storage_capacity));
        e->storage = pool + copied;
        copied += e->storage_capacity;
        budget -= e->storage_capacity;
    }
    // e is the first entry that did not fit or the first empty one; from it on, every entry's
    // storage lay in the old pool.
    GlyphEntry* first = e ? e : taken;
    for (; e; e = e->next) empty_entry(f, e);
    std::free(f->pool);
    f->pool = pool;
    f->pool_capacity = int32_t(capacity);
    f->pool_used = copied;
    return first;
}

// Draws the character at size x factor as bits and reduces it into the entry's coverage map. A
// bit surface is an eighth of the bytes to clear and to sum, and FreeType's rows copy into it by
// shifts instead of pixel by pixel.
void rasterise(FontBuffer* f, GlyphEntry* e, uint32_t code) {
    const int32_t row_bytes = surface_row_bytes(f);
    const int32_t rows = f->factor * f->size;
    std::memset(f->surface, 0, size_t(row_bytes) * size_t(rows));
    platform_font_draw_bits(f->face, code, f->surface, row_bytes, f->factor * f->surface_width, rows);
    font_box_filter_bits(f->surface, row_bytes, f->factor, e->width, f->size, e->storage);
}

// Set bits per byte value.
struct BitCounts {
    uint8_t n[256];
};
constexpr BitCounts make_bit_counts() {
    BitCounts t{};
    for (int v = 0; v < 256; ++v) t.n[v] = uint8_t((v & 1) + (v >> 1 & 1) + (v >> 2 & 1) + (v >> 3 & 1) + (v >> 4 & 1) +
                                                   (v >> 5 & 1) + (v >> 6 & 1) + (v >> 7 & 1));
    return t;
}
constexpr BitCounts BIT_COUNTS = make_bit_counts();

}  // namespace

GlyphCacheSettings g_glyph_cache;

int32_t font_entry_count(int32_t size) {
    if (size < 1) return 1;
    const int64_t n = g_glyph_cache.bytes / (int64_t(size) * size);
    if (n < 1) return 1;
    return n > 65535 ? 65535 : int32_t(n);
}

int32_t font_factor(int32_t quality) {
    if (quality <= 0) return 1;
    if (quality == 1) return 2;
    if (quality == 2) return 4;
    if (quality == 3) return 8;
    return 16;
}

uint8_t font_coverage(int32_t factor, int32_t n) {
    if (n <= 0) return 0;
    switch (factor) {
        case 1: return n == 1 ? 255 : 0;
        case 2: return uint8_t(64 * n - 1);
        case 4: return COVERAGE_4[n > 16 ? 16 : n];
        case 8: return uint8_t(4 * n - 1);
        default: return uint8_t(n - 1);
    }
}

void font_box_filter(const uint8_t* surface, int32_t pitch, int32_t factor, int32_t width,
                     int32_t height, uint8_t* out) {
    uint8_t table[257];
    for (int32_t n = 0; n <= factor * factor; ++n) table[n] = font_coverage(factor, n);
    for (int32_t y = 0; y < height; ++y, out += width) {
        const uint8_t* block_row = surface + size_t(y) * size_t(factor) * size_t(pitch);
        for (int32_t x = 0; x < width; ++x) {
            int32_t n = 0;
            const uint8_t* p = block_row + x * factor;
            for (int32_t r = 0; r < factor; ++r, p += pitch)
                for (int32_t c = 0; c < factor; ++c) n += p[c];
            out[x] = table[n];
        }
    }
}

void font_box_filter_bits(const uint8_t* bits, int32_t row_bytes, int32_t factor, int32_t width,
                          int32_t height, uint8_t* out) {
    uint8_t table[257];
    for (int32_t n = 0; n <= factor * factor; ++n) table[n] = font_coverage(factor, n);
    for (int32_t y = 0; y < height; ++y, out += width) {
        const uint8_t* block_row = bits + size_t(y) * size_t(factor) * size_t(row_bytes);
        if (factor >= 8) {
            // Whole bytes per block: factor / 8 of them in each of the block's rows.
            const int32_t per = factor / 8;
            for (int32_t x = 0; x < width; ++x) {
                int32_t n = 0;
                const uint8_t* p = block_row + x * per;
                for (int32_t r = 0; r < factor; ++r, p += row_bytes)
                    for (int32_t k = 0; k < per; ++k) n += BIT_COUNTS.n[p[k]];
                out[x] = table[n];
            }
            continue;
        }
        // factor bits per block, 8 / factor blocks per byte, the first in the high bits.
        const int32_t per_byte = 8 / factor;
        const uint32_t mask = (1u << factor) - 1;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t byte = x / per_byte, shift = 8 - factor * (x % per_byte + 1);
            int32_t n = 0;
            const uint8_t* p = block_row + byte;
            for (int32_t r = 0; r < factor; ++r, p += row_bytes) n += BIT_COUNTS.n[(p[0] >> shift) & mask];
            out[x] = table[n];
        }
    }
}

FontBuffer* font_create(const char* face_cp932, int32_t size, int32_t weight, int32_t fixed_advance,
                        int32_t line_pitch, int32_t quality) {
    if (size < 1 || size > 65535) return nullptr;
    const int32_t factor = font_factor(quality);
    const int32_t surface_width = (size + 3) & ~3;
    if (surface_bytes(factor, surface_width, size) > SURFACE_MAX_BYTES) return nullptr;
    const int32_t n = font_entry_count(size);
    const int64_t pool_capacity = int64_t(size) * size * n + 1024;
    auto* f = static_cast<FontBuffer*>(std::calloc(1, sizeof(FontBuffer)));
    if (!f) return nullptr;
    f->size = size;
    f->factor = factor;
    f->fixed_advance = fixed_advance;
    f->line_pitch = line_pitch;
    f->surface_width = surface_width;
    f->entry_count = n;
    f->pool_capacity = int32_t(pool_capacity);
    f->surface = static_cast<uint8_t*>(std::calloc(size_t(surface_bytes(factor, surface_width, size)), 1));
    f->pool = static_cast<uint8_t*>(std::malloc(size_t(pool_capacity)));
    f->entries = static_cast<GlyphEntry*>(std::calloc(size_t(n), sizeof(GlyphEntry)));
    f->index = static_cast<uint16_t*>(std::calloc(65536, sizeof(uint16_t)));
    if (!f->surface || !f->pool || !f->entries || !f->index) {
        font_destroy(f);
        return nullptr;
    }
    for (int32_t i = 0; i < n; ++i) {
        f->entries[i].prev = i > 0 ? &f->entries[i - 1] : nullptr;
        f->entries[i].next = i + 1 < n ? &f->entries[i + 1] : nullptr;
    }
    f->head = &f->entries[0];
    f->tail = &f->entries[n - 1];
    f->face = platform_font_open(face_cp932, size * factor, weight);
    note_substitution(face_cp932, f->face);
    return f;
}

void font_destroy(FontBuffer* font) {
    if (!font) return;
    platform_font_close(font->face);
    std::free(font->surface);
    std::free(font->pool);
    std::free(font->entries);
    std::free(font->index);
    std::free(font);
}

int32_t font_glyph(FontBuffer* f, uint32_t code) {
    code &= 0xFFFF;
    const uint16_t slot = code != 0 ? f->index[code] : 0;
    const bool hit = slot != 0;
    GlyphEntry* e = hit ? &f->entries[slot - 1] : f->tail;
    // On a miss the least recently used entry is reused, keeping its storage. Filled entries lead
    // the list, so the tail is an empty entry whenever there is one.
    if (!hit) {
        if (e->code != 0) f->index[e->code] = 0;
        e->code = 0;
        const GlyphWidths w = platform_font_widths(f->face, code);
        int32_t width = output_pixels(int64_t(w.a) + w.b, f->factor);
        const int32_t advance = glyph_advance(w, f->factor);
        const int32_t w4 = int32_t((int64_t(width) + 3) & ~int64_t(3));
        if (w4 > f->surface_width && !grow_surface(f, w4)) width = f->surface_width;
        const int32_t need = f->size * f->surface_width;
        if (!e->storage || e->storage_capacity < need) {
            GlyphEntry* room = e;
            if (f->pool_capacity - f->pool_used < need) room = make_room(f, e, need);
            if (room) {
                e = room;
                e->storage = f->pool + f->pool_used;
                e->storage_capacity = need;
                f->pool_used += need;
            } else {
                width = 0;  // no memory for the map: the glyph advances but shows no ink
            }
        }
        e->width = e->storage ? width : 0;
        e->advance = advance;
    }
    move_to_head(f, e);
    if (e->code == 0) {
        e->code = uint16_t(code);
        if (code != 0) f->index[code] = uint16_t(e - f->entries + 1);
        if (e->storage) rasterise(f, e, code);
    }
    f->current = e;
    if (f->fixed_advance > 0) return code > 255 ? f->fixed_advance : f->fixed_advance >> 1;
    return e->advance;
}

int32_t font_measure(FontBuffer* f, const char* text) {
    if (!f || !text) return 0;
    const size_t n = std::strlen(text);
    int64_t width = 0;
    if (f->fixed_advance != 0) {
        for (size_t i = 0; i < n;) {
            if (cp932_is_lead(uint8_t(text[i]))) {
                width += f->fixed_advance;
                i += 2;
            } else {
                width += f->fixed_advance / 2;
                i += 1;
            }
        }
        return int32_t(width);
    }
    for (size_t i = 0; i < n;) {
        const uint8_t b = uint8_t(text[i]);
        uint32_t code = b;
        if (cp932_is_lead(b)) {
            if (i + 1 >= n) break;
            code = b * 256u + uint8_t(text[i + 1]);
            i += 2;
        } else {
            i += 1;
        }
        width += glyph_advance(platform_font_widths(f->face, code), f->factor);
    }
    return int32_t(width);
}
