// The font backend on FreeType (metrics, monochrome hinted rasterising); the face catalogue
// (font_catalog.h) chooses the files. Sizes follow the Windows convention: a positive height is the cell height
// usWinAscent + usWinDescent scaled to pixels, and the cell's top is the drawing origin.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/encoding.h"
#include "platform/font_backend.h"
#include "platform/font_catalog.h"

// Widths asked for again and again (measuring the same texts) come from a small two-way table
// instead of a hinted glyph load each time.
constexpr uint32_t WIDTH_SLOTS = 1024;
struct WidthSlot {
    uint32_t code_plus_one;  // 0 = unused
    GlyphWidths widths;
};

struct PlatformFont {
    FT_Face face;
    int32_t ascent;     // pixels from the cell top to the baseline
    FT_Pos embolden;    // 26.6 outline strength of synthesised bold; 0 for none
    uint32_t loaded;    // the code whose glyph the face's slot holds rendered
    bool have_loaded;
    bool glyph_ok;      // the loaded glyph rendered into a bitmap
    GlyphWidths loaded_widths;
    std::string family;
    WidthSlot width_cache[WIDTH_SLOTS];
};

namespace {

// ---- State ------------------------------------------------------------------------------------

struct FontBackendState {
    FT_Library library;
    int open_fonts;
    bool shutdown_pending;  // platform_fonts_shutdown ran while fonts were open
    uint16_t* unicode;      // CP932 code -> Unicode (BMP), 65536 entries; 0 = no character
};
FontBackendState g_fonts;

// ---- CP932 to Unicode -------------------------------------------------------------------------

// The table is built once, the first time a font needs it, from the Windows code page 932
// conversion (cp932_decode): a lead byte with a byte that is no trail of it is U+30FB, as the
// system's text output shows it.
const uint16_t* unicode_table() {
    if (g_fonts.unicode) return g_fonts.unicode;
    auto* table = static_cast<uint16_t*>(std::calloc(65536, sizeof(uint16_t)));
    if (!table) return nullptr;
    for (uint32_t b = 0; b < 256; ++b) {
        const char one[1] = {char(b)};
        if (!cp932_is_lead(uint8_t(b))) {
            cp932_decode(one, 1, 0, &table[b]);
            continue;
        }
        for (uint32_t t = 1; t < 256; ++t) {
            const char two[2] = {char(b), char(t)};
            cp932_decode(two, 2, 0, &table[b * 256 + t]);
        }
    }
    g_fonts.unicode = table;
    return table;
}

// ---- Face names -------------------------------------------------------------------------------

bool same_name(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
    }
    return true;
}

// The Windows Japanese system faces and the installed faces that stand in for them: fixed-pitch
// to fixed-pitch, proportional to proportional.
struct FaceAlias {
    const char* windows_name;  // UTF-8
    const char* family;
};
constexpr FaceAlias FACE_ALIASES[] = {
    {"\xef\xbc\xad\xef\xbc\xb3 \xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf", "IPAGothic"},  // ＭＳ ゴシック
    {"MS Gothic", "IPAGothic"},
    {"\xef\xbc\xad\xef\xbc\xb3 \xef\xbc\xb0\xe3\x82\xb4\xe3\x82\xb7\xe3\x83\x83\xe3\x82\xaf", "IPAPGothic"},  // ＭＳ Ｐゴシック
    {"MS PGothic", "IPAPGothic"},
    {"MS UI Gothic", "IPAPGothic"},
    {"\xef\xbc\xad\xef\xbc\xb3 \xe6\x98\x8e\xe6\x9c\x9d", "IPAMincho"},  // ＭＳ 明朝
    {"MS Mincho", "IPAMincho"},
    {"\xef\xbc\xad\xef\xbc\xb3 \xef\xbc\xb0\xe6\x98\x8e\xe6\x9c\x9d", "IPAPMincho"},  // ＭＳ Ｐ明朝
    {"MS PMincho", "IPAPMincho"},
};

bool library_ready() {
    if (g_fonts.library) return true;
    g_fonts.shutdown_pending = false;
    return FT_Init_FreeType(&g_fonts.library) == 0;
}

void release_library_if_unused() {
    if (g_fonts.open_fonts > 0 || !g_fonts.library) return;
    FT_Done_FreeType(g_fonts.library);
    g_fonts.library = nullptr;
    g_fonts.shutdown_pending = false;
}

// Loads and renders the glyph of a code into the face's slot, and works out its widths from the
// hinted bitmap and advance, so that widths and drawing always agree. Repeated calls for the
// same code (widths, then drawing) load once.
bool load_glyph(PlatformFont* font, uint32_t code) {
    if (font->have_loaded && font->loaded == code) return font->glyph_ok;
    font->have_loaded = true;
    font->loaded = code;
    font->glyph_ok = false;
    font->loaded_widths = GlyphWidths{0, 0, 0};
    const uint16_t* table = unicode_table();
    const uint32_t unicode = table && code < 65536 ? table[code] : 0;
    const FT_UInt index = unicode ? FT_Get_Char_Index(font->face, unicode) : 0;
    FT_Int32 flags = FT_LOAD_TARGET_MONO;
    if (font->embolden) flags |= FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(font->face, index, flags) != 0) return false;
    FT_GlyphSlot slot = font->face->glyph;
    FT_Pos advance = slot->advance.x;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (font->embolden) {
            FT_Outline_EmboldenXY(&slot->outline, font->embolden, font->embolden);
            advance += font->embolden;
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP) return false;
    const int32_t adv = int32_t((advance + 32) >> 6);
    const int32_t ink = int32_t(slot->bitmap.width);
    if (ink > 0 && slot->bitmap.rows > 0) {
        font->loaded_widths = GlyphWidths{slot->bitmap_left, ink, adv - slot->bitmap_left - ink};
    } else {
        font->loaded_widths = GlyphWidths{0, 0, adv};
    }
    font->glyph_ok = true;
    return true;
}

}  // namespace

// ---- Public functions -------------------------------------------------------------------------

std::string platform_font_family_for(const char* face_cp932) {
    if (!face_cp932 || !*face_cp932) return "";
    std::string name = cp932_to_utf8(face_cp932);
    for (const FaceAlias& alias : FACE_ALIASES)
        if (same_name(name, alias.windows_name)) return alias.family;
    return name;
}

PlatformFont* platform_font_open(const char* face_cp932, int32_t height, int32_t weight) {
    if (height == 0 || height < -65535 || height > 65535) return nullptr;
    if (!library_ready()) return nullptr;
    const bool bold = weight >= 600;
    std::string file;
    int index = 0;
    if (!font_catalog_match(platform_font_family_for(face_cp932), bold, file, index)) {
        release_library_if_unused();
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(g_fonts.library, file.c_str(), index, &face) != 0 || !FT_IS_SCALABLE(face) ||
        face->units_per_EM == 0) {
        if (face) FT_Done_Face(face);
        release_library_if_unused();
        return nullptr;
    }
    // The cell: Windows ascent and descent when the face has them, else the horizontal header's.
    int64_t up = face->ascender, down = -int64_t(face->descender);
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF && int64_t(os2->usWinAscent) + os2->usWinDescent > 0) {
        up = os2->usWinAscent;
        down = os2->usWinDescent;
    }
    if (up + down <= 0) up = face->units_per_EM, down = 0;
    const int64_t cell_units = up + down;
    int64_t ppem, ascent;
    if (height > 0) {
        ppem = (int64_t(height) * face->units_per_EM + cell_units / 2) / cell_units;
        ascent = (int64_t(height) * up + cell_units / 2) / cell_units;
    } else {
        ppem = -int64_t(height);
        ascent = (ppem * up + face->units_per_EM / 2) / face->units_per_EM;
    }
    if (ppem < 1) ppem = 1;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem)) != 0) {
        FT_Done_Face(face);
        release_library_if_unused();
        return nullptr;
    }
    auto* font = new PlatformFont{};
    font->face = face;
    font->ascent = int32_t(ascent);
    if (bold && !(face->style_flags & FT_STYLE_FLAG_BOLD)) {
        // About a 24th of the em, in whole pixels, as a bold face's stems are thicker.
        FT_Pos strength = ((ppem * 64 / 24) + 32) & ~FT_Pos(63);
        font->embolden = std::max<FT_Pos>(strength, 64);
    }
    font->family = face->family_name ? face->family_name : "";
    ++g_fonts.open_fonts;
    return font;
}

void platform_font_close(PlatformFont* font) {
    if (!font) return;
    FT_Done_Face(font->face);
    delete font;
    --g_fonts.open_fonts;
    if (g_fonts.shutdown_pending) release_library_if_unused();
}

const char* platform_font_family(const PlatformFont* font) { return font ? font->family.c_str() : ""; }

int32_t platform_font_ascent(const PlatformFont* font) { return font ? font->ascent : 0; }

GlyphWidths platform_font_widths(PlatformFont* font, uint32_t code) {
    if (!font) return GlyphWidths{0, 0, 0};
    // Two ways per set; a new code goes in front and the older of the two is dropped.
    WidthSlot* set = &font->width_cache[((code * 2654435761u) >> 23) * 2];
    if (set[0].code_plus_one == code + 1) return set[0].widths;
    if (set[1].code_plus_one == code + 1) return set[1].widths;
    load_glyph(font, code);
    set[1] = set[0];
    set[0] = WidthSlot{code + 1, font->loaded_widths};
    return set[0].widths;
}

void platform_font_draw(PlatformFont* font, uint32_t code, uint8_t* surface, int32_t pitch,
                        int32_t width, int32_t height) {
    if (!font || !surface || !load_glyph(font, code)) return;
    const FT_GlyphSlot slot = font->face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    const int32_t left = slot->bitmap_left;
    const int32_t top = font->ascent - slot->bitmap_top;
    // The bitmap's columns and rows that land inside the surface.
    const int32_t col0 = std::max(0, -left), col1 = std::min(int32_t(bm.width), width - left);
    const int32_t row0 = std::max(0, -top), row1 = std::min(int32_t(bm.rows), height - top);
    for (int32_t row = row0; row < row1; ++row) {
        const uint8_t* src = bm.buffer + int64_t(row) * bm.pitch;
        uint8_t* dst = surface + int64_t(top + row) * pitch + left;
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            int32_t col = col0;
            for (; col < col1 && (col & 7); ++col) dst[col] |= (src[col >> 3] >> (7 - (col & 7))) & 1;
            // Whole source bytes: eight pixels at a time.
            for (; col + 8 <= col1; col += 8) {
                const uint8_t bits = src[col >> 3];
                if (!bits) continue;
                for (int32_t k = 0; k < 8; ++k) dst[col + k] |= (bits >> (7 - k)) & 1;
            }
            for (; col < col1; ++col) dst[col] |= (src[col >> 3] >> (7 - (col & 7))) & 1;
        } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            for (int32_t col = col0; col < col1; ++col) dst[col] |= src[col] >= 128 ? 1 : 0;
        }
    }
}

void platform_font_draw_bits(PlatformFont* font, uint32_t code, uint8_t* bits, int32_t row_bytes,
                             int32_t width, int32_t height) {
    if (!font || !bits || !load_glyph(font, code)) return;
    const FT_GlyphSlot slot = font->face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    const int32_t left = slot->bitmap_left;
    const int32_t top = font->ascent - slot->bitmap_top;
    const int32_t col0 = std::max(0, -left), col1 = std::min(int32_t(bm.width), width - left);
    const int32_t row0 = std::max(0, -top), row1 = std::min(int32_t(bm.rows), height - top);
    if (col0 >= col1) return;
    for (int32_t row = row0; row < row1; ++row) {
        const uint8_t* src = bm.buffer + int64_t(row) * bm.pitch;
        uint8_t* dst = bits + int64_t(top + row) * row_bytes;
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
            // Source bytes k0 .. k1 hold the visible columns (the first and last masked to them)
            // and land at surface column at = left + 8 k0, so surface byte byte0 + i is the pair
            // (byte i - 1, byte i) shifted right by at mod 8. Only the edge bytes can fall
            // outside the row, and those carry no ink.
            const int32_t k0 = col0 >> 3, k1 = (col1 - 1) >> 3, count = k1 - k0 + 1;
            const int32_t at = left + 8 * k0;
            const int32_t byte0 = at >= 0 ? at >> 3 : -((-at + 7) >> 3);
            const int32_t shift = at - 8 * byte0;
            const uint32_t first_mask = 0xFFu >> (col0 - 8 * k0), last_mask = (0xFF00u >> (col1 - 8 * k1)) & 0xFF;
            uint32_t prev = 0;
            for (int32_t i = 0; i <= count; ++i) {
                uint32_t cur = i < count ? src[k0 + i] : 0;
                if (i == 0) cur &= first_mask;
                if (i == count - 1) cur &= last_mask;
                const uint8_t v = uint8_t(((prev << 8) | cur) >> shift);
                prev = cur;
                const int32_t j = byte0 + i;
                if (j >= 0 && j < row_bytes) dst[j] |= v;
            }
        } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            for (int32_t col = col0; col < col1; ++col)
                if (src[col] >= 128) dst[(left + col) >> 3] |= uint8_t(0x80u >> ((left + col) & 7));
        }
    }
}

void platform_fonts_shutdown() {
    // Open fonts hold FreeType faces only, never catalogue objects: its state can go now.
    font_catalog_shutdown();
    g_fonts.shutdown_pending = true;
    release_library_if_unused();
    std::free(g_fonts.unicode);
    g_fonts.unicode = nullptr;
}
