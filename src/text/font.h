// Font buffers and the glyph cache, text measurement and drawing, and the font list. A font
// buffer (BK_FONT) rasterises each character once, monochrome at size x factor, box-filters it to
// an 8-bit coverage map of the requested size and keeps it in a fixed set of entries with
// least-recently-used replacement, so that drawing a cached glyph never calls the font backend.
// Text is CP932: a lead byte and its trail byte form one character with code lead x 256 + trail.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "platform/font_backend.h"
#include "textfeed/textfeed.h"

// One cache entry. Its storage is a slice of the font's glyph pool and stays with the entry when
// the entry is reused for another character, as long as it is large enough.
struct GlyphEntry {
    uint16_t code;             // character held; 0 = empty
    int32_t width;             // coverage map width in output pixels
    int32_t advance;           // horizontal advance in output pixels
    uint8_t* storage;          // width x size coverage bytes (rows of `width`); null when none
    int32_t storage_capacity;  // bytes of storage
    GlyphEntry* prev;          // the recency list: head is the most recently used
    GlyphEntry* next;
};

// The content of a BK_FONT buffer; made by font_create, freed by font_destroy.
struct FontBuffer {
    GlyphEntry* current;      // the entry of the most recent font_glyph call
    int32_t surface_width;    // raster surface width in output pixels; a multiple of 4, only grows
    PlatformFont* face;       // at size x factor; null when no face could be opened (no ink)
    uint8_t* surface;         // (factor x surface_width) x (factor x size) pixels, one bit each
    int32_t size;             // output cell height in pixels
    int32_t factor;           // supersampling: 1, 2, 4, 8 or 16
    int32_t fixed_advance;    // 0 proportional; else a two-byte character's advance
    int32_t line_pitch;       // added to the pen y by a carriage return
    GlyphEntry* head;         // most recently used entry; the list runs to the least recently used
    GlyphEntry* tail;         // least recently used entry, the next one replaced
    uint16_t* index;          // 65536 slots: 1 + the entry index holding each code, 0 = not cached
    uint8_t* pool;            // the glyph pool: one block, sliced from its start
    int32_t pool_capacity;
    GlyphEntry* entries;      // all entries, one block
    int32_t pool_used;
    int32_t entry_count;      // N, fixed at creation
};

// The glyph cache's budget in bytes of coverage maps, read by font_create. Tests lower it to reach
// replacement and compaction with few glyphs.
struct GlyphCacheSettings {
    int64_t bytes = int64_t(8) << 20;
};
extern GlyphCacheSettings g_glyph_cache;

// The entry count for a size: the budget / size^2, at least 1 and at most 65535 (every two-byte
// code but 0).
int32_t font_entry_count(int32_t size);
// The supersampling factor of a quality: <= 0 -> 1, 1 -> 2, 2 -> 4, 3 -> 8, else 16.
int32_t font_factor(int32_t quality);
// The coverage byte of n ink pixels in a factor x factor block.
uint8_t font_coverage(int32_t factor, int32_t n);
// Reduces a surface of 0/1 bytes (rows of `pitch`) to width x height coverage bytes in out (rows of
// `width`), one factor x factor block per output pixel.
void font_box_filter(const uint8_t* surface, int32_t pitch, int32_t factor, int32_t width,
                     int32_t height, uint8_t* out);
// The same reduction from a surface of bits (rows of `row_bytes`, pixel x at bit 7 - x % 8 of
// byte x / 8, as platform_font_draw_bits writes it): identical output for the same ink.
void font_box_filter_bits(const uint8_t* bits, int32_t row_bytes, int32_t factor, int32_t width,
                          int32_t height, uint8_t* out);

// A new font, or null when the size is below 1 or the raster surface would pass 256 MiB (or
// memory cannot be had). A face name nothing matches still gives a font through substitution.
FontBuffer* font_create(const char* face_cp932, int32_t size, int32_t weight, int32_t fixed_advance,
                        int32_t line_pitch, int32_t quality);
void font_destroy(FontBuffer* font);  // null is ignored
// Makes the glyph of `code` (0..255, or a two-byte code) the font's current glyph, rasterising it
// on a miss, and returns the advance the pen moves by (the fixed advance, halved for one-byte
// codes, when the font has one).
int32_t font_glyph(FontBuffer* font, uint32_t code);
// The width of a whole string in pixels, carriage returns measured as characters; the cache is
// not touched. With a fixed advance a lead byte counts the whole advance even when the text ends
// after it; without one a lone lead byte at the end is dropped, as drawing drops it.
int32_t font_measure(FontBuffer* font, const char* text);

// The font list: a family is fixed-pitch when it declares so and "i" and "W" advance alike at a
// character height of 32 pixels.
bool font_is_fixed_pitch(const FontFaceInfo& face);
constexpr int32_t FONT_LIST_AREA = 8000;  // bytes of names and terminators
constexpr int32_t FONT_LIST_MAX = 200;    // names delivered to _ss
// The names kept by the list filters (scalable, Japanese, upright, first byte a lead byte or
// "A" to "Z") and the mode (0 all, 1 fixed-pitch, 2 proportional, else none), in order, stopping
// before the first name that would take the names and terminators past FONT_LIST_AREA bytes.
std::vector<std::string> font_list_select(const std::vector<FontFaceInfo>& faces, int32_t mode);

// Draws a string from (x, y), the top-left of the first glyph cell: each character through its
// coverage map with fill_rect, a carriage return back to x and down by the line pitch. A lead
// byte at the very end is dropped. Returns the union of the drawn rectangles. With `places`, each
// drawn character's code, cell position and advance is appended to it.
Rect text_draw(const char* text, int32_t x, int32_t y, FontBuffer* font, Image* target,
               const ColourBuffer& colour, int32_t opacity, int32_t mode,
               std::vector<FeedGlyph>* places = nullptr);
