// Text drawing: glyphs placed one after another from a pen position and painted through their
// coverage maps. A carriage return is the only control character; every other byte is drawn.
#include "platform/encoding.h"
#include "text/font.h"

Rect text_draw(const char* text, int32_t x, int32_t y, FontBuffer* font, Image* target,
               const ColourBuffer& colour, int32_t opacity, int32_t mode, std::vector<FeedGlyph>* places) {
    Rect drawn{0, 0, 0, 0};
    if (!text || !font || !target) return drawn;
    int32_t pen_x = x, pen_y = y;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p;) {
        uint32_t code = *p;
        if (cp932_is_lead(*p)) {
            if (p[1] == 0) break;  // a lead byte without its trail byte is not a character
            code = code * 256 + p[1];
            p += 2;
        } else if (*p == 13) {
            pen_x = x;
            pen_y = int32_t(uint32_t(pen_y) + uint32_t(font->line_pitch));
            ++p;
            continue;
        } else {
            ++p;
        }
        const int32_t advance = font_glyph(font, code);
        const GlyphEntry* g = font->current;
        const Rect r = fill_rect(target, pen_x, pen_y, g->width, font->size, colour.r, colour.g,
                                 colour.b, g->storage, g->width, opacity, mode);
        drawn = rect_union(drawn, r);
        if (places) places->push_back(FeedGlyph{uint16_t(code), pen_x, pen_y, advance});
        pen_x = int32_t(uint32_t(pen_x) + uint32_t(advance));
    }
    return drawn;
}
