// Drawing an in-window dialog into an Image in the look of a classic Windows dialog: grey face,
// 3D frame, gradient title bar with the caption, raised push buttons (the default one with a
// black outline), a sunken check box and edit field, dotted focus rectangles, the edit caret and
// the message box icons.
// Texts go through the engine's own glyph cache, clipped to their controls.
#include "platform/encoding.h"
#include "services/dialogs.h"
#include "text/font.h"

namespace {

// Eight-bit channels without alpha: fill() and text_clipped() pass an opacity of 255 themselves.
struct Rgb {
    uint8_t r, g, b;
};
constexpr Rgb FACE{212, 208, 200};
constexpr Rgb HILIGHT{255, 255, 255};
// Has the same value as FACE, so an edge ring drawn in LIGHT on the grey face can't be told from
// the face.
constexpr Rgb LIGHT{212, 208, 200};
constexpr Rgb SHADOW{128, 128, 128};
constexpr Rgb DARK{64, 64, 64};
constexpr Rgb BLACK{0, 0, 0};
constexpr Rgb WINDOW{255, 255, 255};
constexpr Rgb CAPTION_LEFT{10, 36, 106};
constexpr Rgb CAPTION_RIGHT{166, 202, 240};
constexpr Rgb NOTE{64, 64, 64};
constexpr Rgb ERROR_RED{204, 0, 0};
constexpr Rgb WARNING_YELLOW{255, 204, 0};
constexpr Rgb INFO_BLUE{0, 64, 192};

// Skips empty and inverted sizes, so callers can pass the result of rect_intersect or inset
// without testing it first.
void fill(Image* img, int32_t x, int32_t y, int32_t w, int32_t h, Rgb c) {
    if (w > 0 && h > 0) fill_rect(img, x, y, w, h, c.r, c.g, c.b, 255, DM_NORMAL);
}

// One ring of a 3D edge: top and left in `tl`, bottom and right in `br`.
void edge(Image* img, const Rect& r, Rgb tl, Rgb br) {
    // The top and left lines stop one pixel short, and the bottom and right lines run full length.
    // The top-right and bottom-left corner pixels therefore take `br`. A rectangle one pixel wide
    // gets no top line, since w - 1 is 0 and fill() skips it.
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    fill(img, r.left, r.top, w - 1, 1, tl);
    fill(img, r.left, r.top, 1, h - 1, tl);
    fill(img, r.left, r.bottom - 1, w, 1, br);
    fill(img, r.right - 1, r.top, 1, h, br);
}

Rect inset(const Rect& r, int32_t d) { return Rect{r.left + d, r.top + d, r.right - d, r.bottom - d}; }
Rect offset(const Rect& r, int32_t x, int32_t y) { return Rect{r.left + x, r.top + y, r.right + x, r.bottom + y}; }

void frame(Image* img, const Rect& r, Rgb c) { edge(img, r, c, c); }

// Every other pixel of the rectangle's outline, as the focus rectangle is drawn.
void dotted(Image* img, const Rect& r) {
    // The pattern counts from the rectangle's own corner, not from the image, so it looks the same
    // wherever the dialog stands. A rectangle 5 pixels wide gets dots at offsets 0, 2 and 4.
    for (int32_t x = r.left; x < r.right; ++x) {
        if (((x - r.left) & 1) == 0) {
            fill(img, x, r.top, 1, 1, BLACK);
            fill(img, x, r.bottom - 1, 1, 1, BLACK);
        }
    }
    for (int32_t y = r.top; y < r.bottom; ++y) {
        if (((y - r.top) & 1) == 0) {
            fill(img, r.left, y, 1, 1, BLACK);
            fill(img, r.right - 1, y, 1, 1, BLACK);
        }
    }
}

// Draws text[0, n) from (x, y), the top-left of the first cell, painting only inside clip.
void text_clipped(Image* img, FontBuffer* font, const char* text, size_t n, int32_t x, int32_t y, Rect clip,
                  Rgb c) {
    if (!font) return;
    // Limiting the clip to the image first also keeps the mask offset below inside the glyph,
    // because r can then start no further left or up than the cell.
    clip = rect_intersect(clip, Rect{0, 0, img->width, img->height});
    if (rect_empty(clip)) return;
    int32_t pen = x;
    for (size_t i = 0; i < n;) {
        const size_t len = cp932_char_len(text, i, n);
        if (len == 1 && cp932_is_lead(uint8_t(text[i]))) break;  // half a character
        uint32_t code = uint8_t(text[i]);
        // A two-byte character is looked up as lead * 256 + trail, so the bytes 0x82 0xA0 become
        // the code 0x82A0.
        if (len == 2) code = code * 256 + uint8_t(text[i + 1]);
        i += len;
        // The advance is the return value, while the bitmap is read from font->current straight
        // after the call. Another font_glyph call on this font between the two lines could change
        // which glyph is painted.
        const int32_t advance = font_glyph(font, code);
        const GlyphEntry* g = font->current;
        // A glyph without a bitmap paints nothing, but the pen still moves on by its advance.
        if (g && g->storage && g->width > 0) {
            Rect cell{pen, y, pen + g->width, y + font->size};
            Rect r = rect_intersect(cell, clip);
            if (!rect_empty(r)) {
                // Starts the mask at the first visible pixel; its rows are g->width bytes apart.
                // With an 8-pixel-wide glyph clipped by 3 columns on the left and 2 rows at the
                // top, the offset is 2 * 8 + 3 = 19.
                const uint8_t* mask = g->storage + size_t(r.top - y) * size_t(g->width) + size_t(r.left - pen);
                fill_rect(img, r.left, r.top, r.right - r.left, r.bottom - r.top, c.r, c.g, c.b, mask, g->width, 255,
                          DM_NORMAL);
            }
        }
        pen += advance;
        // Further characters would start at or beyond the right edge of the clip, so a long text
        // costs no more than its visible part.
        if (pen >= clip.right) break;
    }
}

// Without a font the vertical dialog unit stands in for the line height, so centring and the caret
// still have a size to work with.
int32_t cell_height(const DialogState& st) { return st.font ? st.font->size : st.units.base_y; }

void draw_caption(const DialogState& st, Image* img, int32_t ox, int32_t oy) {
    const int32_t x0 = ox + DIALOG_FRAME, y0 = oy + DIALOG_FRAME;
    // The bar is one row lower than DIALOG_CAPTION, which leaves a line of the grey face between
    // it and the client area.
    const int32_t w = dialog_width(st) - 2 * DIALOG_FRAME, h = DIALOG_CAPTION - 1;
    for (int32_t i = 0; i < w; ++i) {
        // Runs from 0 in the first column to 255 in the last, and a bar one pixel wide avoids the
        // division by zero. For w = 101 and i = 50, t is 127 and red becomes (10 * 128 + 166 *
        // 127) / 255 = 87.
        const int32_t t = w > 1 ? i * 255 / (w - 1) : 0;
        Rgb c{uint8_t((CAPTION_LEFT.r * (255 - t) + CAPTION_RIGHT.r * t) / 255),
              uint8_t((CAPTION_LEFT.g * (255 - t) + CAPTION_RIGHT.g * t) / 255),
              uint8_t((CAPTION_LEFT.b * (255 - t) + CAPTION_RIGHT.b * t) / 255)};
        fill(img, x0 + i, y0, 1, h, c);
    }
    FontBuffer* font = st.caption_font ? st.caption_font : st.font;
    const int32_t cell = font ? font->size : st.units.base_y;
    Rect clip{x0 + 2, y0, x0 + w - 2, y0 + h};
    // The caption ends two pixels before the close box, so a long one is cut off there and doesn't
    // run under the button.
    if (st.close_box) clip.right = offset(dialog_close_box_rect(st), ox, oy).left - 2;
    text_clipped(img, font, st.caption.data(), st.caption.size(), x0 + 3, y0 + (h - cell) / 2, clip, HILIGHT);

    // Without a close box its rectangle is empty at (0, 0), and the cross would be drawn around
    // the dialog's corner.
    if (!st.close_box) return;
    const Rect box = offset(dialog_close_box_rect(st), ox, oy);
    // The box looks pressed while the mouse button is held and the pointer is over it. Dragging
    // off raises it again, which shows that releasing there does nothing.
    const bool down = st.pressed == DIALOG_PRESS_CLOSE && st.press_inside;
    fill(img, box.left, box.top, box.right - box.left, box.bottom - box.top, FACE);
    if (down) {
        edge(img, box, DARK, HILIGHT);
        edge(img, inset(box, 1), SHADOW, LIGHT);
    } else {
        edge(img, box, HILIGHT, DARK);
        edge(img, inset(box, 1), LIGHT, SHADOW);
    }
    // The cross: two 2-pixel-wide diagonals of 7 steps.
    const int32_t cx = (box.left + box.right) / 2 - 4 + (down ? 1 : 0);
    // Seven steps of two pixels make the cross 8 columns wide, hence the 4 taken off the centre.
    // In the 16-pixel box it covers columns 4 to 11, and moves one pixel right and down while
    // pressed.
    const int32_t cy = (box.top + box.bottom) / 2 - 4 + (down ? 1 : 0);
    for (int32_t i = 0; i < 7; ++i) {
        fill(img, cx + i, cy + i, 2, 1, BLACK);
        fill(img, cx + 6 - i, cy + i, 2, 1, BLACK);
    }
}

// Tells draw_button whether the outline has moved from the default button to a focused one.
// press_enter chooses its button by the same test, so the two must change together.
bool focus_on_button(const DialogState& st) {
    return st.focus >= 0 && size_t(st.focus) < st.controls.size() && st.controls[size_t(st.focus)].kind == DC_BUTTON;
}

void draw_button(const DialogState& st, Image* img, const DialogControl& c, const Rect& r, bool focused,
                 bool down) {
    fill(img, r.left, r.top, r.right - r.left, r.bottom - r.top, FACE);
    Rect body = r;
    // The push button with the focus is the one Enter presses, so it carries the outline.
    if (focused || (c.default_button && !focus_on_button(st))) {
        frame(img, r, BLACK);
        // The 3D edge moves inside the black outline, so the button's outer size stays the same
        // with or without it.
        body = inset(r, 1);
    }
    if (down) {
        frame(img, body, SHADOW);
    } else {
        edge(img, body, HILIGHT, DARK);
        edge(img, inset(body, 1), LIGHT, SHADOW);
    }
    const int32_t cell = cell_height(st);
    const int32_t tw = dialog_text_width(st, c.text.data(), c.text.size());
    const int32_t shift = down ? 1 : 0;
    // Text wider than the button starts left of it and is cut equally at both ends by the clip.
    // With the button from 10 to 60 and a text of 20 pixels, tx is (70 - 20) / 2 = 25.
    const int32_t tx = (r.left + r.right - tw) / 2 + shift, ty = (r.top + r.bottom - cell) / 2 + shift;
    text_clipped(img, st.font, c.text.data(), c.text.size(), tx, ty, inset(r, 2), BLACK);
    if (c.accel_vk != 0) {
        // The accelerator letter, inside "(Y)", is underlined.
        const char mark[3] = {'(', char(c.accel_vk), 0};
        // A label without its letter in brackets simply gets no underline; the key still works,
        // since key_down compares accel_vk and not the text.
        const size_t at = c.text.find(mark);
        if (at != std::string::npos) {
            // The line starts after the width of everything up to and including the bracket, and
            // it shares tx and ty with the text, so it moves along when the button is down.
            const int32_t ux = tx + dialog_text_width(st, c.text.data(), at + 1);
            const int32_t uw = dialog_text_width(st, c.text.data() + at + 1, 1);
            const Rect line = rect_intersect(Rect{ux, ty + cell - 1, ux + uw, ty + cell}, inset(r, 2));
            fill(img, line.left, line.top, line.right - line.left, line.bottom - line.top, BLACK);
        }
    }
    if (focused) dotted(img, inset(r, 4));
}

void draw_check_box(const DialogState& st, Image* img, const DialogControl& c, const Rect& r, bool focused,
                    bool down) {
    fill(img, r.left, r.top, r.right - r.left, r.bottom - r.top, FACE);
    // Centres the 13-pixel box on the height of the control.
    const int32_t bx = r.left, by = r.top + (r.bottom - r.top - 13) / 2;
    const Rect box{bx, by, bx + 13, by + 13};
    // The inside turns grey while the box is held down; st.checked changes on release, in
    // activate().
    fill(img, bx + 2, by + 2, 9, 9, down ? FACE : WINDOW);
    edge(img, box, SHADOW, HILIGHT);
    edge(img, inset(box, 1), DARK, LIGHT);
    if (st.checked) {
        // Seven columns, each 3 pixels high, form the tick. Their tops are 5, 6, 7 down the short
        // stroke and 6, 5, 4, 3 up the long one, so it stays within rows 3 to 9 of the box.
        for (int32_t x = 3; x <= 9; ++x) {
            const int32_t top = x <= 5 ? 5 + (x - 3) : 7 - (x - 5);
            fill(img, bx + x, by + top, 1, 3, BLACK);
        }
    }
    const int32_t cell = cell_height(st);
    const int32_t tx = bx + 13 + 4, ty = (r.top + r.bottom - cell) / 2;
    const int32_t tw = dialog_text_width(st, c.text.data(), c.text.size());
    text_clipped(img, st.font, c.text.data(), c.text.size(), tx, ty, r, BLACK);
    if (focused) {
        Rect f{tx - 2, ty - 1, tx + tw + 2, ty + cell + 1};
        dotted(img, rect_intersect(f, r));
    }
}

void draw_edit(const DialogState& st, Image* img, const Rect& r, int32_t ox, int32_t oy, bool focused,
               bool caret_on) {
    fill(img, r.left, r.top, r.right - r.left, r.bottom - r.top, WINDOW);
    edge(img, r, SHADOW, HILIGHT);
    edge(img, inset(r, 1), DARK, LIGHT);
    // Uses the same text area as fix_scroll and caret_at, so the painted characters lie where
    // scrolling and mouse clicks expect them.
    const Rect area = offset(dialog_edit_text_rect(st), ox, oy);
    const int32_t cell = cell_height(st);
    const int32_t ty = area.top + (area.bottom - area.top - cell) / 2;
    const std::string& t = st.edit_text;
    // The scroll offset must lie on a character boundary and not beyond the text, or the first
    // cell would be half a character. fix_scroll moves it by whole characters.
    text_clipped(img, st.font, t.data() + st.scroll, t.size() - st.scroll, area.left, ty, area, BLACK);
    if (focused && caret_on) {
        const int32_t cx = dialog_caret_x(st) + ox;
        // Clipped to the inside of the edge and not to the text area. fix_scroll accepts text
        // exactly as wide as the area, which puts the caret on the column just right of it;
        // clipping to the area would hide it there.
        Rect caret = rect_intersect(Rect{cx, ty, cx + 1, ty + cell}, inset(r, 2));
        fill(img, caret.left, caret.top, caret.right - caret.left, caret.bottom - caret.top, BLACK);
    }
}

void draw_static(const DialogState& st, Image* img, const DialogControl& c, const Rect& r) {
    const bool note = c.kind == DC_NOTE;
    FontBuffer* font = note && st.note_font ? st.note_font : st.font;
    const int32_t cell = font ? font->size : st.units.base_y;
    // The text is wrapped again on each draw, with the font it is painted in; the lines are byte
    // offsets into c.text, not copies.
    const std::vector<DialogLine> lines =
        note ? dialog_wrap_note(st, c.text, r.right - r.left) : dialog_wrap(st, c.text, r.right - r.left);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int32_t y = r.top + int32_t(i) * cell;
        // Lines starting below the control are dropped, and one that starts inside but is too tall
        // is cut by the clip.
        if (y >= r.bottom) break;
        text_clipped(img, font, c.text.data() + lines[i].start, lines[i].length, r.left, y, r, note ? NOTE : BLACK);
    }
}

// Pixel (x, y) of a 32 x 32 icon lies in the disc of radius `r` around its centre.
bool in_disc(int32_t x, int32_t y, int32_t r) {
    // Works in half pixels, because the centre of a 32-pixel square falls between pixels 15 and
    // 16. For r = 15 the limit is 900: pixel (1, 15) gives 29 * 29 + 1 = 842 and is inside, pixel
    // (0, 15) gives 962 and is outside.
    const int32_t dx = 2 * x + 1 - 32, dy = 2 * y + 1 - 32;
    return dx * dx + dy * dy <= 4 * r * r;
}

// The message box icons, 32 x 32: a red disc with a white cross (error), a yellow triangle with
// an exclamation mark (warning), a white disc with a blue "i" (information).
void draw_icon(const DialogState& st, Image* img, const Rect& r) {
    const int32_t ox = r.left, oy = r.top;
    auto put = [&](int32_t x, int32_t y, int32_t w, int32_t h, Rgb c) { fill(img, ox + x, oy + y, w, h, c); };
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            if (st.icon == DIALOG_ICON_ERROR) {
                // The ring between radius 14 and radius 15 becomes the outline, the rest the
                // filling.
                if (in_disc(x, y, 15)) put(x, y, 1, 1, in_disc(x, y, 14) ? ERROR_RED : DARK);
            } else if (st.icon == DIALOG_ICON_INFO) {
                if (in_disc(x, y, 15)) put(x, y, 1, 1, in_disc(x, y, 14) ? WINDOW : INFO_BLUE);
            } else if (st.icon == DIALOG_ICON_WARNING && y >= 2 && y <= 30) {
                // Rows widen by one pixel each side every two rows, from the apex at the top.
                const int32_t half = (y - 2) / 2 + 1;
                // Row 2 has half = 1 and covers columns 15 and 16; row 30 has half = 15 and covers
                // columns 1 to 30. The first and last column of a row, and the whole bottom row,
                // are dark.
                if (x >= 16 - half && x < 16 + half)
                    put(x, y, 1, 1, (y == 30 || x == 16 - half || x == 15 + half) ? DARK : WARNING_YELLOW);
            }
        }
    }
    if (st.icon == DIALOG_ICON_ERROR) {
        for (int32_t i = 0; i < 14; ++i) {
            put(9 + i, 9 + i, 3, 1, WINDOW);
            put(20 - i, 9 + i, 3, 1, WINDOW);
        }
    } else if (st.icon == DIALOG_ICON_INFO) {
        put(14, 7, 4, 4, INFO_BLUE);
        put(14, 13, 4, 12, INFO_BLUE);
        put(12, 24, 8, 2, INFO_BLUE);
    } else if (st.icon == DIALOG_ICON_WARNING) {
        put(15, 10, 3, 12, BLACK);
        put(15, 24, 3, 3, BLACK);
    }
}

}  // namespace

// Draws the whole dialog on each call and keeps nothing between calls. Layout rectangles count
// from the dialog's top-left corner, so each one is moved by (x, y) here. The caller decides
// through caret_on whether the caret shows this time.
void dialog_draw(const DialogState& st, Image* target, int32_t x, int32_t y, bool caret_on) {
    if (!target) return;
    const int32_t w = dialog_width(st), h = dialog_height(st);
    const Rect outer{x, y, x + w, y + h};
    // Painted from back to front: the face covers the full area, so the edges, caption and
    // controls must follow it.
    fill(target, x, y, w, h, FACE);
    edge(target, outer, LIGHT, DARK);
    edge(target, inset(outer, 1), HILIGHT, SHADOW);
    draw_caption(st, target, x, y);
    for (size_t i = 0; i < st.controls.size(); ++i) {
        const DialogControl& c = st.controls[i];
        const Rect r = offset(dialog_control_rect(st, i), x, y);
        const bool focused = st.focus == int32_t(i);
        // A control is down from the mouse while the pointer is still over it, or from the Space
        // key until that is released or cancelled.
        const bool down = (st.pressed == int32_t(i) && st.press_inside) || st.space_control == int32_t(i);
        switch (c.kind) {
            case DC_BUTTON: draw_button(st, target, c, r, focused, down); break;
            case DC_CHECK_BOX: draw_check_box(st, target, c, r, focused, down); break;
            case DC_EDIT: draw_edit(st, target, r, x, y, focused, caret_on); break;
            case DC_STATIC:
            case DC_NOTE: draw_static(st, target, c, r); break;
            case DC_ICON: draw_icon(st, target, r); break;
        }
    }
}

// The face of every dialog text: ＭＳ Ｐゴシック
const char DIALOG_FACE[] = "\x82l\x82r \x82o\x83S\x83V\x83" "b\x83N";

// The caller takes the font over; once it is stored in a DialogState, dialog_close_fonts destroys
// it.
FontBuffer* dialog_font_create(bool bold) {
    // A 12-pixel cell is 9 points at 96 dots per inch; supersampling 4 x 4 smooths the small
    // outlines the way the desktop's own text looks.
    return font_create(DIALOG_FACE, 12, bold ? 700 : 400, 0, 12, 2);
}

FontBuffer* dialog_note_font_create() {
    return font_create(DIALOG_FACE, 10, 400, 0, 10, 2);
}

// The three fields must not share one font, as it would be destroyed twice. Clearing them
// afterwards leaves the state usable: text measuring falls back to its fixed width and drawing
// skips the text.
void dialog_close_fonts(DialogState& st) {
    font_destroy(st.font);
    font_destroy(st.caption_font);
    font_destroy(st.note_font);
    st.font = nullptr;
    st.caption_font = nullptr;
    st.note_font = nullptr;
}
