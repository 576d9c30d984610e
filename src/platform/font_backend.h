// The font backend: installed TrueType/OpenType faces through fontconfig and FreeType, seen by the
// portable glyph cache as a font of one pixel size that answers character widths and draws one
// character at a time into a byte-per-pixel surface. Characters are CP932 codes (one byte, or lead
// byte x 256 + trail byte); face names are CP932 too. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PlatformFont;  // an open face at one pixel size

// The widths of one character in pixels, in the sense of Windows ABC widths: a from the pen to
// the left edge of the ink, b the ink width, c from the right edge of the ink to the next pen
// position; a + b + c is the advance.
struct GlyphWidths {
    int32_t a, b, c;
};

// Opens the installed face that best matches the name at `height` pixels: a positive height is
// the cell height (ascent plus descent of the face's Windows metrics), a negative one the
// character height (the em size). The Windows Japanese system face names are served by the
// IPA faces, any other name by fontconfig's best match; a face that cannot show Japanese text is
// replaced by the best one that can. A weight of 600 or more
// asks for bold, synthesised when the face has none. Null when no scalable face can be opened or
// the height is 0. The caller closes the font.
PlatformFont* platform_font_open(const char* face_cp932, int32_t height, int32_t weight);
void platform_font_close(PlatformFont* font);  // null is ignored

// The fontconfig family name that a CP932 face name is looked up as (the Windows system names
// become IPA family names); "" for an empty name. UTF-8.
std::string platform_font_family_for(const char* face_cp932);
// The family name of the face that was opened (UTF-8), for tests and diagnostics.
const char* platform_font_family(const PlatformFont* font);
// Pixels from the cell top to the baseline.
int32_t platform_font_ascent(const PlatformFont* font);

// The widths of a character; all 0 for a null font. A character the face lacks gets the widths of
// the face's missing-glyph shape.
GlyphWidths platform_font_widths(PlatformFont* font, uint32_t code);
// Draws a character with its cell's top-left corner at (0, 0) of a surface of `width` x `height`
// bytes with rows of `pitch` bytes, setting every inked pixel to 1 (monochrome, hinted) and
// leaving the others as they are; ink outside the surface is clipped.
void platform_font_draw(PlatformFont* font, uint32_t code, uint8_t* surface, int32_t pitch,
                        int32_t width, int32_t height);
// The same ink as bits: pixel (x, y) is bit 7 - x % 8 of byte y * row_bytes + x / 8, set for
// every inked pixel and left otherwise. width is at most 8 x row_bytes.
void platform_font_draw_bits(PlatformFont* font, uint32_t code, uint8_t* bits, int32_t row_bytes,
                             int32_t width, int32_t height);

// One installed font family as the font list sees it.
struct FontFaceInfo {
    std::string name;   // CP932; the Japanese family name when it has one
    bool scalable_sfnt; // TrueType or OpenType outlines
    bool japanese;      // covers Japanese text
    bool upright;       // the family has a face that is not italic or oblique
    bool pitch_fixed;   // the family declares fixed (or dual) spacing
};
// Every installed family whose name converts to CP932, in fontconfig's order.
std::vector<FontFaceInfo> platform_font_enumerate();

// Frees fontconfig's state, and the FreeType library once the last open font is closed (at once
// when none is open). Fonts can still be opened afterwards.
void platform_fonts_shutdown();
