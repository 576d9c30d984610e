// The in-window dialogs as records: the two templates and the message boxes laid out in pixels
// from dialog units, and what keys, typed text and the mouse do to them. Nothing here draws or talks to the window.
#include <algorithm>
#include <cstring>

#include "platform/encoding.h"
#include "services/dialogs.h"
#include "text/font.h"

namespace {

// Dialog units to pixels, rounded to the nearest pixel with halves away from zero.
int32_t units_to_pixels(int32_t value, int32_t base, int32_t divisor) {
    // The product is taken in 64 bits, and the sign is set aside so that division rounds both
    // directions alike. With base 6 and divisor 4, a value of 7 gives (2 * 42 + 4) / 8 = 11 for
    // the exact 10.5, and -7 gives -11.
    int64_t p = int64_t(value) * base;
    int64_t r = (2 * (p < 0 ? -p : p) + divisor) / (2 * divisor);
    return int32_t(p < 0 ? -r : r);
}

// Common start of the dialog kinds. The units are fixed here from the font given, so assigning
// another font to the state later doesn't move controls already laid out.
DialogState blank_state(int32_t template_id, const char* caption, FontBuffer* font) {
    DialogState st{};
    st.template_id = template_id;
    st.caption = caption ? caption : "";
    st.font = font;
    st.units = dialog_units_of(font);
    st.focus = 0;
    st.pressed = DIALOG_PRESS_NONE;
    st.space_control = -1;
    st.result = 0;
    return st;
}

// Takes dialog units relative to the client area; dialog_control_rect adds the client origin
// later. The order of the calls matters: it is the Tab order, and the first match wins in hit()
// and in the search for the default button.
void add_control(DialogState& st, int32_t id, DialogControlKind kind, int32_t x, int32_t y, int32_t w, int32_t h,
                 const char* text, bool tab_stop, bool default_button) {
    DialogControl c;
    c.id = id;
    c.kind = kind;
    c.rect = dialog_units_rect(st.units, x, y, w, h);
    c.text = text ? text : "";
    c.tab_stop = tab_stop;
    c.default_button = default_button;
    c.accel_vk = 0;
    st.controls.push_back(c);
}

// Start of the character before byte offset pos (0 at the start).
size_t prev_char(const std::string& s, size_t pos) {
    // Walks from the start because CP932 can't be read backwards: a trail byte may have the value
    // of a lead byte or of an ASCII letter. For one single-byte and one two-byte character, pos 3
    // gives 1.
    size_t i = 0, prev = 0;
    while (i < pos && i < s.size()) {
        prev = i;
        i += cp932_char_len(s.data(), i, s.size());
    }
    return prev;
}

size_t next_char(const std::string& s, size_t pos) {
    // pos must be on a character boundary, or a trail byte would be read as the start of a
    // character. At the end of the text it stays there.
    return pos >= s.size() ? s.size() : pos + cp932_char_len(s.data(), pos, s.size());
}

int32_t font_width(FontBuffer* font, const char* text, size_t n) {
    // Without a font each byte counts as 6 pixels, so a two-byte character is 12 wide and layout
    // still works.
    if (!font) return int32_t(n) * 6;
    // The piece is copied because font_measure takes a terminated string and callers pass parts of
    // longer texts.
    std::string piece(text, n);
    return font_measure(font, piece.c_str());
}

int32_t char_width(const DialogState& st, const char* text, size_t n) { return font_width(st.font, text, n); }

// Keeps the caret inside the edit field's text area and shows as much text as fits left of it.
void fix_scroll(DialogState& st) {
    const std::string& t = st.edit_text;
    const Rect area = dialog_edit_text_rect(st);
    const int32_t width = area.right - area.left;
    // The caret went left of the visible part, so the view starts at the caret.
    if (st.scroll > st.caret) st.scroll = st.caret;
    // Drops characters from the left until the caret fits. With a 30-pixel area, 6-pixel
    // characters and the caret after the 10th, scroll goes from 0 to 5.
    while (st.scroll < st.caret && dialog_text_width(st, t.data() + st.scroll, st.caret - st.scroll) > width)
        st.scroll = next_char(t, st.scroll);
    // Brings hidden text back after a deletion, as long as everything up to the end of the text
    // still fits. If the ten characters above shrink to seven, scroll goes from 5 back to 2, where
    // five characters fill the 30 pixels.
    while (st.scroll > 0) {
        size_t back = prev_char(t, st.scroll);
        if (dialog_text_width(st, t.data() + back, t.size() - back) > width) break;
        st.scroll = back;
    }
}

// Gives -1 in dialogs without an edit field; dialog_edit_text_rect then returns an empty
// rectangle.
int32_t edit_index(const DialogState& st) { return dialog_control_index(st, DIALOG_ID_EDIT); }

// Marks the dialog as ended and records its result; dialog_handle_event ignores further events.
// Clearing both press states keeps a button from being drawn down afterwards.
void end_with(DialogState& st, int32_t result) {
    st.ended = true;
    st.result = result;
    st.pressed = DIALOG_PRESS_NONE;
    st.space_control = -1;
}

// Maps confirming and dismissing to each template's result. A message box gives dismiss_result in
// either case; the message with the check box gives 1 when checked, 0 when not and -1 when
// dismissed; the input dialog gives 1 or 0.
void finish(DialogState& st, bool ok) {
    if (st.template_id == DIALOG_BOX) end_with(st, st.dismiss_result);
    else if (st.template_id == DIALOG_MESSAGE) end_with(st, ok ? (st.checked ? 1 : 0) : -1);
    else end_with(st, ok ? 1 : 0);
}

// What clicking a control or pressing Space on it does. A message box's buttons end it with
// their own result.
void activate(DialogState& st, int32_t index) {
    if (index < 0 || size_t(index) >= st.controls.size()) return;
    const DialogControl& c = st.controls[size_t(index)];
    // Toggling the check box leaves the dialog open; its state is read when finish() computes the
    // result.
    if (c.kind == DC_CHECK_BOX) st.checked = !st.checked;
    else if (c.kind == DC_BUTTON && st.template_id == DIALOG_BOX) end_with(st, c.id);
    else if (c.kind == DC_BUTTON && c.id == DIALOG_ID_OK) finish(st, true);
}

// Enter presses the push button with the focus, else the default one.
void press_enter(DialogState& st) {
    const int32_t n = int32_t(st.controls.size());
    if (st.focus >= 0 && st.focus < n && st.controls[size_t(st.focus)].kind == DC_BUTTON) {
        activate(st, st.focus);
        return;
    }
    // Reached when the focus is on something other than a push button, such as the edit field, so
    // Enter there confirms through the default button.
    for (int32_t i = 0; i < n; ++i)
        if (st.controls[size_t(i)].default_button) {
            activate(st, i);
            return;
        }
    finish(st, true);
}

void move_focus(DialogState& st, bool backward) {
    const int32_t n = int32_t(st.controls.size());
    for (int32_t step = 1; step <= n; ++step) {
        // The second % n brings a negative remainder back into range: with focus 0, n = 3 and one
        // step back, -1 becomes 2. The last step, n, lands on the current control again, so a
        // single tab stop keeps the focus.
        int32_t i = ((st.focus + (backward ? -step : step)) % n + n) % n;
        if (st.controls[size_t(i)].tab_stop) {
            st.focus = i;
            return;
        }
    }
}

// The right and bottom edges are outside, so adjoining rectangles share no pixel and an empty
// rectangle contains no point. A missing close box relies on the latter.
bool inside(const Rect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The control under a dialog pixel, -1 for none.
int32_t hit(const DialogState& st, int32_t x, int32_t y) {
    for (size_t i = 0; i < st.controls.size(); ++i)
        if (inside(dialog_control_rect(st, i), x, y)) return int32_t(i);
    return -1;
}

// The character boundary nearest to pixel x of the edit field's text area.
size_t caret_at(const DialogState& st, int32_t x) {
    const std::string& t = st.edit_text;
    // x and the text area both count from the dialog's corner. The search begins at scroll, so a
    // click can't place the caret before the first visible character.
    int32_t pen = dialog_edit_text_rect(st).left;
    size_t pos = st.scroll;
    while (pos < t.size()) {
        size_t next = next_char(t, pos);
        int32_t w = dialog_text_width(st, t.data() + pos, next - pos);
        // The left half of a character puts the caret before it, the right half after it. For a
        // 6-pixel character starting at 13, x up to 15 stays before and 16 goes past. A click
        // beyond the text ends at t.size().
        if (x < pen + (w + 1) / 2) break;
        pen += w;
        pos = next;
    }
    return pos;
}

// Handles the editing keys by virtual-key code; typed characters come separately as EV_TEXT. The
// caret moves by whole characters, which keeps it on the boundaries that erase and insert depend
// on.
void edit_key(DialogState& st, int vk) {
    std::string& t = st.edit_text;
    switch (vk) {
        case 8:  // Backspace: the whole character before the caret
            if (st.caret > 0) {
                size_t start = prev_char(t, st.caret);
                t.erase(start, st.caret - start);
                st.caret = start;
            }
            break;
        case 46:  // Delete: the whole character after it
            if (st.caret < t.size()) t.erase(st.caret, next_char(t, st.caret) - st.caret);
            break;
        case 37: st.caret = prev_char(t, st.caret); break;
        case 39: st.caret = next_char(t, st.caret); break;
        case 36: st.caret = 0; break;
        case 35: st.caret = t.size(); break;
        // Other keys change nothing, so the scroll position needs no update.
        default: return;
    }
    fix_scroll(st);
}

void key_down(DialogState& st, const PlatformEvent& ev) {
    switch (ev.vk) {
        // Shift, Ctrl and Alt each come as a general code or as a left or right one, and all three
        // set the same flag.
        case 16: case 160: case 161: st.shift = true; return;
        case 17: case 162: case 163: st.ctrl = true; return;
        case 18: case 164: case 165: st.alt = true; return;
        default: break;
    }
    // Alt with a key belongs to the window system (Alt+Enter switches full screen), not the
    // dialog.
    if (st.alt) return;
    if (st.template_id == DIALOG_BOX) {
        // A message box: the arrow keys walk its buttons, a button's letter presses it.
        if (ev.vk >= 37 && ev.vk <= 40) {
            // Moving the focus while Space is held cancels the press, so releasing it doesn't
            // press the button left behind.
            st.space_control = -1;
            move_focus(st, ev.vk == 37 || ev.vk == 38);
            return;
        }
        // Accelerators are stored as capital letters, whose character values equal their
        // virtual-key codes, so Y matches with or without Shift. A zero means the button has none.
        for (size_t i = 0; i < st.controls.size(); ++i)
            if (st.controls[i].accel_vk != 0 && st.controls[i].accel_vk == ev.vk) {
                activate(st, int32_t(i));
                return;
            }
    }
    switch (ev.vk) {
        case 9:
            st.space_control = -1;
            move_focus(st, st.shift);
            return;
        case 13: press_enter(st); return;    // Enter: the focused or the default button
        case 27: finish(st, false); return;  // Escape: Cancel
        case 32: {
            // Space just arms the control and draws it down; key_up carries out the action. Key
            // repeat sets the same value again and does no harm. In the edit field the key does
            // nothing here, as the space itself arrives as text.
            DialogControlKind k = st.controls[size_t(st.focus)].kind;
            if (k == DC_BUTTON || k == DC_CHECK_BOX) st.space_control = st.focus;
            return;
        }
        default:
            if (dialog_edit_focused(st)) edit_key(st, ev.vk);
    }
}

void key_up(DialogState& st, const PlatformEvent& ev) {
    switch (ev.vk) {
        case 16: case 160: case 161: st.shift = false; return;
        case 17: case 162: case 163: st.ctrl = false; return;
        case 18: case 164: case 165: st.alt = false; return;
        case 32:
            // A button acts when its Space key comes up while it still has the focus.
            if (st.space_control >= 0 && st.space_control == st.focus) {
                // Cleared before activate(), and cleared again below when the focus has moved, so
                // a held Space can't act twice.
                st.space_control = -1;
                activate(st, st.focus);
            }
            st.space_control = -1;
            return;
        default: return;
    }
}

void button_down(DialogState& st, int32_t x, int32_t y) {
    // Tested before the controls. Without a close box the rectangle is empty and this never
    // matches.
    if (inside(dialog_close_box_rect(st), x, y)) {
        st.pressed = DIALOG_PRESS_CLOSE;
        st.press_inside = true;
        return;
    }
    int32_t i = hit(st, x, y);
    if (i < 0) return;
    const DialogControl& c = st.controls[size_t(i)];
    if (c.kind == DC_STATIC) return;
    st.focus = i;
    // A mouse press takes over from a held Space key, whose release then does nothing.
    st.space_control = -1;
    if (c.kind == DC_EDIT) {
        // The edit field reacts at once and records no press, so releasing the button has nothing
        // to do for it.
        st.caret = caret_at(st, x);
        fix_scroll(st);
        return;
    }
    // Buttons and the check box are just marked here; the action waits for EV_BUTTON_UP, which
    // lets the player drag off to cancel.
    st.pressed = i;
    st.press_inside = true;
}

bool pressed_under(const DialogState& st, int32_t x, int32_t y) {
    if (st.pressed == DIALOG_PRESS_CLOSE) return inside(dialog_close_box_rect(st), x, y);
    // The sign test must come first, since a negative value converted to size_t would be a huge
    // index.
    return st.pressed >= 0 && inside(dialog_control_rect(st, size_t(st.pressed)), x, y);
}

}  // namespace

DialogUnits dialog_units_of(FontBuffer* font) {
    if (!font || !font->face) return DIALOG_UNITS_FALLBACK;
    // The horizontal unit is the average width of the 52 letters, rounded to the nearest pixel by
    // halving last. A total of 312 gives (12 + 1) / 2 = 6; a total of 338, average 6.5, gives 7.
    const int32_t w = font_measure(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogUnits u{(w / 26 + 1) / 2, font->size};
    // A zero unit would shrink the controls to nothing, so the fallback applies here as well as
    // without a font.
    if (u.base_x < 1 || u.base_y < 1) return DIALOG_UNITS_FALLBACK;
    return u;
}

Rect dialog_units_rect(const DialogUnits& u, int32_t x, int32_t y, int32_t w, int32_t h) {
    // Position and size are rounded separately, so controls of equal size stay equal wherever they
    // stand. The right edge can therefore differ from rounding x + w: at base 6, x = 7 and w = 7
    // give 11 + 11 = 22, not the 21 of 14 units.
    const int32_t px = units_to_pixels(x, u.base_x, 4), py = units_to_pixels(y, u.base_y, 8);
    return Rect{px, py, px + units_to_pixels(w, u.base_x, 4), py + units_to_pixels(h, u.base_y, 8)};
}

DialogState dialog_input_create(const char* caption, FontBuffer* font, int32_t max_chars) {
    DialogState st = blank_state(DIALOG_INPUT, caption, font);
    // With units of 6 x 12 pixels the client area becomes 279 x 69.
    Rect client = dialog_units_rect(st.units, 0, 0, 186, 46);
    st.client_width = client.right;
    st.client_height = client.bottom;
    st.close_box = true;
    add_control(st, DIALOG_ID_OK, DC_BUTTON, 129, 24, 50, 14, "OK", true, true);
    add_control(st, DIALOG_ID_EDIT, DC_EDIT, 7, 7, 172, 12, nullptr, true, false);
    // Counts characters, not bytes, and must be set before dialog_insert_text is called, which
    // stops at this limit.
    st.max_chars = max_chars;
    // OK was added first and so comes first in the list, but typing should go to the edit field at
    // once.
    st.focus = edit_index(st);
    return st;
}

DialogState dialog_message_create(const char* caption, const char* text, FontBuffer* font) {
    // 今後このメッセージを表示しない
    static const char CHECK_TEXT[] =
        "\x8d\xa1\x8c\xe3\x82\xb1\x82\xcc\x83\x81\x83" "b\x83Z\x81[\x83W\x82\xf0\x95\\\x8e\xa6\x82\xb5\x82\xc8\x82\xa2";
    DialogState st = blank_state(DIALOG_MESSAGE, caption, font);
    Rect client = dialog_units_rect(st.units, 0, 0, 263, 96);
    st.client_width = client.right;
    st.client_height = client.bottom;
    // Without a close box, Escape or an EV_CLOSE event remains as the way to dismiss it, with the
    // result -1.
    st.close_box = false;
    add_control(st, DIALOG_ID_OK, DC_BUTTON, 105, 76, 59, 13, "OK", true, true);
    add_control(st, DIALOG_ID_CHECK, DC_CHECK_BOX, 8, 51, 145, 9, CHECK_TEXT, true, false);
    add_control(st, DIALOG_ID_MESSAGE, DC_STATIC, 7, 7, 249, 42, text, false, false);
    st.focus = 0;  // the first tab stop: OK
    return st;
}

int32_t dialog_width(const DialogState& st) { return st.client_width + 2 * DIALOG_FRAME; }
int32_t dialog_height(const DialogState& st) { return st.client_height + 2 * DIALOG_FRAME + DIALOG_CAPTION; }

// Turns client coordinates into dialog coordinates, the ones used for mouse positions and drawing.
// An index out of range gives an empty rectangle.
Rect dialog_control_rect(const DialogState& st, size_t index) {
    if (index >= st.controls.size()) return Rect{0, 0, 0, 0};
    Rect r = st.controls[index].rect;
    const int32_t dx = dialog_client_x(), dy = dialog_client_y();
    return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

Rect dialog_close_box_rect(const DialogState& st) {
    if (!st.close_box) return Rect{0, 0, 0, 0};
    // A 16 x 14 button two pixels inside the right end of the 18-pixel title bar.
    const int32_t right = dialog_width(st) - DIALOG_FRAME - 2;
    return Rect{right - 16, DIALOG_FRAME + 2, right, DIALOG_FRAME + 16};
}

int32_t dialog_control_index(const DialogState& st, int32_t id) {
    for (size_t i = 0; i < st.controls.size(); ++i)
        if (st.controls[i].id == id) return int32_t(i);
    return -1;
}

bool dialog_edit_focused(const DialogState& st) {
    return st.focus >= 0 && size_t(st.focus) < st.controls.size() && st.controls[size_t(st.focus)].kind == DC_EDIT;
}

// Measures in the dialog's main font; the caption and the note have fonts of their own and need
// another measure.
int32_t dialog_text_width(const DialogState& st, const char* text, size_t n) { return char_width(st, text, n); }

Rect dialog_edit_text_rect(const DialogState& st) {
    int32_t i = edit_index(st);
    if (i < 0) return Rect{0, 0, 0, 0};
    Rect r = dialog_control_rect(st, size_t(i));
    // A 2-pixel sunken edge and a 1-pixel margin on each side of the text.
    return Rect{r.left + 3, r.top + 2, r.right - 3, r.bottom - 2};
}

// Needs scroll <= caret, otherwise the unsigned length wraps round. fix_scroll restores this after
// each caret move.
int32_t dialog_caret_x(const DialogState& st) {
    return dialog_edit_text_rect(st).left +
           dialog_text_width(st, st.edit_text.data() + st.scroll, st.caret - st.scroll);
}

size_t dialog_char_count(const std::string& cp932) {
    size_t n = 0;
    for (size_t i = 0; i < cp932.size(); i += cp932_char_len(cp932.data(), i, cp932.size())) ++n;
    return n;
}

std::string dialog_cut_chars(const std::string& cp932, int32_t max_chars) {
    size_t i = 0;
    // Cuts after whole characters, so a two-byte one is kept or dropped as a unit. A limit of 2 on
    // one single-byte, one two-byte and one more single-byte character keeps 3 bytes; a limit of 0
    // or less gives an empty string.
    for (int32_t n = 0; i < cp932.size() && n < max_chars; ++n) i += cp932_char_len(cp932.data(), i, cp932.size());
    return cp932.substr(0, i);
}

void dialog_insert_text(DialogState& st, const std::string& cp932) {
    std::string add;
    size_t have = dialog_char_count(st.edit_text);
    for (size_t i = 0; i < cp932.size();) {
        size_t len = cp932_char_len(cp932.data(), i, cp932.size());
        // A lead byte at the very end is half a character: it is not taken.
        bool half = len == 1 && cp932_is_lead(uint8_t(cp932[i]));
        // Control characters below 32, such as Tab or a line break, are left out, because the
        // field has a single line.
        if (!half && !(len == 1 && uint8_t(cp932[i]) < 32)) {
            // At the limit the rest is dropped and what was accepted so far is still inserted.
            // With 258 of 259 characters present, pasting three adds the first.
            if (int64_t(have) >= st.max_chars) break;
            add.append(cp932, i, len);
            ++have;
        }
        i += len;
    }
    st.edit_text.insert(st.caret, add);
    // Must follow the insertion, which needs the old caret as its position; the new text then lies
    // before the caret.
    st.caret += add.size();
    fix_scroll(st);
}

void dialog_handle_event(DialogState& st, const PlatformEvent& ev) {
    // The empty check protects the Space key, which indexes the controls by the focus without a
    // test of its own.
    if (st.ended || st.controls.empty()) return;
    switch (ev.type) {
        case EV_KEY_DOWN: key_down(st, ev); break;
        case EV_KEY_UP: key_up(st, ev); break;
        case EV_TEXT:
            // The window delivers UTF-8 while the field holds CP932, so limits, caret and drawing
            // all count in CP932.
            if (dialog_edit_focused(st)) dialog_insert_text(st, utf8_to_cp932_lossy(ev.text));
            break;
        case EV_BUTTON_DOWN:
            if (ev.button == 0) button_down(st, ev.x, ev.y);
            break;
        case EV_MOUSE_MOVE:
            // Updates the look while dragging: leaving the control raises it, and coming back
            // lowers it again.
            if (st.pressed != DIALOG_PRESS_NONE) st.press_inside = pressed_under(st, ev.x, ev.y);
            break;
        case EV_BUTTON_UP:
            if (ev.button != 0 || st.pressed == DIALOG_PRESS_NONE) break;
            // Tests the position of the release itself, so the result is right even if no mouse
            // move came before it.
            if (pressed_under(st, ev.x, ev.y)) {
                if (st.pressed == DIALOG_PRESS_CLOSE) finish(st, false);
                else activate(st, st.pressed);
            }
            st.pressed = DIALOG_PRESS_NONE;
            break;
        case EV_CLOSE: finish(st, false); break;
        default: break;
    }
}

namespace {

// Breaks text into lines of byte offsets, without copying it. A line may break after a space and
// on either side of a two-byte character, and explicit line breaks always end it. start is the
// line's first byte, brk the last place it may break, and x the width so far.
std::vector<DialogLine> wrap_in(FontBuffer* font, const std::string& text, int32_t width) {
    std::vector<DialogLine> lines;
    const char* s = text.data();
    const size_t n = text.size();
    size_t start = 0, pos = 0, brk = 0;
    int32_t x = 0;
    bool prev_double = false, prev_space = false;
    auto push = [&](size_t end) {
        size_t e = end;
        while (e > start && s[e - 1] == ' ') --e;
        lines.push_back(DialogLine{start, e - start});
    };
    while (pos < n) {
        if (s[pos] == '\r' || s[pos] == '\n') {
            // An empty line is kept as a line of length 0, and CR LF counts as one break.
            push(pos);
            pos += (s[pos] == '\r' && pos + 1 < n && s[pos + 1] == '\n') ? 2 : 1;
            start = brk = pos;
            x = 0;
            prev_double = prev_space = false;
            continue;
        }
        const size_t len = cp932_char_len(s, pos, n);
        const bool is_double = len == 2;
        if (pos > start && (is_double || prev_double || prev_space)) brk = pos;
        const int32_t w = font_width(font, s + pos, len);
        // Spaces may run past the edge, as push() trims them. The pos > start test puts at least
        // one character on each line, so the loop advances even when the width is smaller than a
        // character.
        if (x + w > width && pos > start && s[pos] != ' ') {
            // Goes back to the last break, or splits the word when there is none. For "ab cd" in
            // 24 pixels at 6 each, "d" overflows with brk at 3: the first line is "ab" and the
            // next one starts at "c".
            size_t cut = brk > start ? brk : pos;
            push(cut);
            start = cut;
            while (start < n && s[start] == ' ') ++start;
            brk = start;
            // The current character is not a space, so the skipped spaces end before it.
            x = font_width(font, s + start, pos - start);
        }
        x += w;
        prev_double = is_double;
        prev_space = s[pos] == ' ';
        pos += len;
    }
    // An empty text yields one empty line, so it still has a height. A break at the very end of a
    // text adds no further line.
    if (pos > start || lines.empty()) push(pos);
    return lines;
}

}  // namespace

std::vector<DialogLine> dialog_wrap(const DialogState& st, const std::string& text, int32_t width) {
    return wrap_in(st.font, text, width);
}

// The font choice must match that of draw_static, or the note would be broken for one font and
// painted in another.
std::vector<DialogLine> dialog_wrap_note(const DialogState& st, const std::string& text, int32_t width) {
    return wrap_in(st.note_font ? st.note_font : st.font, text, width);
}

DialogState dialog_box_create(const char* caption, const char* text, const char* note, int buttons,
                              int default_result, int icon, FontBuffer* font, FontBuffer* note_font,
                              int32_t max_text_width) {
    DialogState st = blank_state(DIALOG_BOX, caption, font);
    st.note_font = note_font;
    st.close_box = true;
    // An unknown icon value counts as none, which also drops its space and its control.
    st.icon = icon == DIALOG_ICON_ERROR || icon == DIALOG_ICON_WARNING || icon == DIALOG_ICON_INFO ? icon : 0;
    struct Label {
        int32_t result;
        const char* text;  // CP932
        int32_t accel_vk;
    };
    // はい(Y), いいえ(N), キャンセル
    static const Label YES{DIALOG_RESULT_YES, "\x82\xcd\x82\xa2(Y)", 'Y'};
    static const Label NO{DIALOG_RESULT_NO, "\x82\xa2\x82\xa2\x82\xa6(N)", 'N'};
    static const Label OK{DIALOG_RESULT_OK, "OK", 0};
    static const Label CANCEL{DIALOG_RESULT_CANCEL, "\x83L\x83\x83\x83\x93\x83Z\x83\x8b", 0};
    std::vector<Label> labels;
    if (buttons == DIALOG_YES_NO) labels = {YES, NO};
    else if (buttons == DIALOG_OK_CANCEL) labels = {OK, CANCEL};
    else labels = {OK};
    // Escape and the close box give the last button's result: No, Cancel, or OK when it stands
    // alone.
    st.dismiss_result = labels.back().result;

    const DialogUnits& u = st.units;
    const Rect margin = dialog_units_rect(u, 0, 0, 7, 7);
    const int32_t mx = margin.right, my = margin.bottom;
    const int32_t icon_size = st.icon ? 32 : 0;
    const int32_t cell = font ? font->size : u.base_y;
    const int32_t note_cell = note_font ? note_font->size : cell;
    // Zero or negative limits become 1, which puts each character on its own line at worst.
    const int32_t wrap_width = max_text_width > 0 ? max_text_width : 1;

    // The widest line the text and the note take.
    auto widest = [](FontBuffer* f, const std::string& t, const std::vector<DialogLine>& lines) {
        int32_t w = 0;
        for (const DialogLine& l : lines) {
            const int32_t lw = font_width(f, t.data() + l.start, l.length);
            if (lw > w) w = lw;
        }
        return w;
    };
    const std::string body = text ? text : "", note_text = note ? note : "";
    const std::vector<DialogLine> lines = wrap_in(font, body, wrap_width);
    std::vector<DialogLine> note_lines;
    if (!note_text.empty()) note_lines = wrap_in(note_font ? note_font : font, note_text, wrap_width);
    const int32_t text_w = widest(font, body, lines);
    const int32_t note_w = widest(note_font ? note_font : font, note_text, note_lines);
    const int32_t text_h = int32_t(lines.size()) * cell;
    // Half a line separates text and note; without a note it is 0 and drops out of the sums.
    const int32_t note_gap = note_lines.empty() ? 0 : cell / 2;
    const int32_t note_h = int32_t(note_lines.size()) * note_cell;

    const int32_t text_x = mx + (icon_size ? icon_size + mx : 0);
    // A short text stands beside the middle of the icon.
    const int32_t text_y = my + (text_h + note_gap + note_h < icon_size ? (icon_size - text_h - note_gap - note_h) / 2 : 0);
    // The buttons go below whichever reaches lower, icon or text. With units of 6 x 12, a 12-pixel
    // font, an icon and one line, my is 11, the text starts at 11 + 10 = 21 and ends at 33, and
    // the icon decides with 43.
    const int32_t content_bottom = std::max(my + icon_size, text_y + text_h + note_gap + note_h);
    const Rect button = dialog_units_rect(u, 0, 0, 50, 14);
    const int32_t gap = dialog_units_rect(u, 0, 0, 4, 0).right;
    const int32_t n = int32_t(labels.size());
    const int32_t buttons_w = n * button.right + (n - 1) * gap;
    // The caption with the close box beside it.
    FontBuffer* cf = st.caption_font ? st.caption_font : font;
    const int32_t caption_w = font_width(cf, st.caption.data(), st.caption.size()) + 3 + 2 + 20;

    // The widest of three needs: the text column, the button row and the caption. The caption
    // counts no further than the widest text would, so a long one is clipped and doesn't stretch
    // the box.
    st.client_width = std::max({text_x + std::max(text_w, note_w) + mx, buttons_w + 2 * mx,
                                std::min(caption_w, text_x + wrap_width + mx)});
    // Continuing the example, the buttons start at 43 + 11 + 5 = 59, and the client height is 59 +
    // 21 + 11 = 91.
    const int32_t buttons_y = content_bottom + my + my / 2;
    st.client_height = buttons_y + button.bottom + my;

    // Controls are kept in pixels: add them as dialog units would round to the same rectangle.
    auto add_pixels = [&](int32_t id, DialogControlKind kind, Rect r, const char* t, bool tab_stop) {
        DialogControl c;
        c.id = id;
        c.kind = kind;
        c.rect = r;
        c.text = t ? t : "";
        c.tab_stop = tab_stop;
        c.default_button = false;
        c.accel_vk = 0;
        st.controls.push_back(c);
    };
    int32_t x = (st.client_width - buttons_w) / 2;
    // If default_result matches none of the buttons, the first one keeps the focus and becomes the
    // default.
    int32_t focus = 0;
    for (int32_t i = 0; i < n; ++i, x += button.right + gap) {
        // The buttons must be added first: the focus is set from the label index, which is also
        // the control index only while nothing precedes them.
        add_pixels(labels[size_t(i)].result, DC_BUTTON, Rect{x, buttons_y, x + button.right, buttons_y + button.bottom},
                   labels[size_t(i)].text, true);
        st.controls.back().accel_vk = labels[size_t(i)].accel_vk;
        if (labels[size_t(i)].result == default_result) focus = i;
    }
    st.controls[size_t(focus)].default_button = true;
    st.focus = focus;
    const int32_t text_right = st.client_width - mx;
    // Runs to the right margin, so the width draw_static wraps to is at least that of the widest
    // line measured above.
    add_pixels(DIALOG_ID_MESSAGE, DC_STATIC, Rect{text_x, text_y, text_right, text_y + text_h}, body.c_str(), false);
    if (!note_lines.empty()) {
        const int32_t ny = text_y + text_h + note_gap;
        add_pixels(DIALOG_ID_MESSAGE + 1, DC_NOTE, Rect{text_x, ny, text_right, ny + note_h}, note_text.c_str(), false);
    }
    if (icon_size) add_pixels(0, DC_ICON, Rect{mx, my, mx + icon_size, my + icon_size}, nullptr, false);
    return st;
}
