// Drawing the in-window dialogs into an Image: the frame and controls land on the rectangles the
// layout gives, the caret and the check mark follow the state, and the texts are inked with the
// engine's Japanese font.
#include <gtest/gtest.h>

#include <string>

#include "platform/encoding.h"
#include "services/dialogs.h"
#include "text/font.h"
#include "text/text.h"

namespace {

struct Pixel {
    int r, g, b;
    bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Pixel& p) { return os << p.r << "," << p.g << "," << p.b; }

constexpr Pixel FACE{212, 208, 200}, BLACK{0, 0, 0}, WHITE{255, 255, 255}, SHADOW{128, 128, 128}, DARK{64, 64, 64};

Pixel at(const Image* img, int x, int y) {
    const uint8_t* p = img->pixels + size_t(y) * size_t(img->pitch) + size_t(x) * 3;
    return Pixel{p[2], p[1], p[0]};
}

// Pixels in the rectangle whose colour is `c`.
int count(const Image* img, const Rect& r, Pixel c) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += at(img, x, y) == c;
    return n;
}

// Pixels of the rectangle inked dark (the glyphs are smoothed, so their edges are grey).
int ink(const Image* img, const Rect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            Pixel p = at(img, x, y);
            n += p.r < 100 && p.g < 100 && p.b < 100;
        }
    return n;
}

struct Canvas {
    Image* image;
    explicit Canvas(const DialogState& st) : image(image_create(dialog_width(st), dialog_height(st), false)) {}
    ~Canvas() { image_free(image); }
};

Rect rect_of(const DialogState& st, int32_t id) { return dialog_control_rect(st, size_t(dialog_control_index(st, id))); }

class DialogDraw : public ::testing::Test {
protected:
    void SetUp() override {
        font = dialog_font_create(false);
        bold = dialog_font_create(true);
        ASSERT_NE(font, nullptr);
    }
    void TearDown() override {
        font_destroy(font);
        font_destroy(bold);
        fonts_shutdown();
    }
    FontBuffer* font = nullptr;
    FontBuffer* bold = nullptr;
};

TEST_F(DialogDraw, TheFontGivesTheUnitsOfA12PixelCell) {
    DialogUnits u = dialog_units_of(font);
    EXPECT_EQ(u.base_y, 12);
    // The 52 letters of a 9-point proportional Gothic average 5 to 7 pixels.
    EXPECT_GE(u.base_x, 5);
    EXPECT_LE(u.base_x, 7);
}

TEST_F(DialogDraw, FrameButtonAndFieldAtTheirRectangles) {
    DialogState st = dialog_input_create("\x93\xfc\x97\xcd", font, DIALOG_INPUT_MAX_CHARS);  // 入力
    st.caption_font = bold;
    Canvas c(st);
    dialog_draw(st, c.image, 0, 0, true);
    const int w = dialog_width(st), h = dialog_height(st);
    EXPECT_EQ(at(c.image, 0, 0), FACE);          // the frame's light outer edge
    EXPECT_EQ(at(c.image, w - 1, h - 1), DARK);  // and its dark one
    EXPECT_EQ(at(c.image, 2, h - 4), FACE);      // the third ring and the client area

    // The default button's black outline runs round its rectangle; the face is inside.
    const Rect ok = rect_of(st, DIALOG_ID_OK);
    EXPECT_EQ(at(c.image, ok.left, ok.top), BLACK);
    EXPECT_EQ(at(c.image, ok.right - 1, ok.bottom - 1), BLACK);
    EXPECT_EQ(at(c.image, ok.left - 1, ok.top), FACE);
    EXPECT_EQ(at(c.image, ok.left + 3, ok.top + 3), FACE);
    EXPECT_GT(count(c.image, ok, BLACK), 2 * (ok.right - ok.left) + 10);  // outline plus "OK"

    // The field: sunken edge, white inside, the caret at the start of the empty text.
    const Rect edit = rect_of(st, DIALOG_ID_EDIT);
    EXPECT_EQ(at(c.image, edit.left, edit.top), SHADOW);
    const Rect area = dialog_edit_text_rect(st);
    EXPECT_EQ(at(c.image, area.left + 20, area.top + 2), WHITE);
    const int cx = dialog_caret_x(st);
    EXPECT_EQ(at(c.image, cx, area.top + 4), BLACK);
    dialog_draw(st, c.image, 0, 0, false);
    EXPECT_EQ(at(c.image, cx, area.top + 4), WHITE);

    // The caption is written in white on the title bar, left of the close box.
    const Rect bar{DIALOG_FRAME, DIALOG_FRAME, dialog_close_box_rect(st).left, DIALOG_FRAME + 18};
    EXPECT_GT(count(c.image, bar, WHITE), 10);
}

TEST_F(DialogDraw, TypedTextIsInkedInsideTheFieldOnly) {
    DialogState st = dialog_input_create("p", font, DIALOG_INPUT_MAX_CHARS);
    std::string many;
    for (int i = 0; i < 40; ++i) many += "表";
    dialog_insert_text(st, utf8_to_cp932_lossy(many));
    Canvas c(st);
    dialog_draw(st, c.image, 0, 0, false);
    const Rect edit = rect_of(st, DIALOG_ID_EDIT);
    const Rect area = dialog_edit_text_rect(st);
    EXPECT_GT(ink(c.image, area), 200);
    // The scrolled text stops at the field's margin: the margin stays white and the sunken edge
    // keeps its colours.
    const Rect margin{area.right, area.top, edit.right - 2, area.bottom};
    EXPECT_EQ(count(c.image, margin, WHITE), (margin.right - margin.left) * (margin.bottom - margin.top));
    EXPECT_EQ(at(c.image, edit.right - 1, (edit.top + edit.bottom) / 2), WHITE);
    EXPECT_EQ(at(c.image, edit.right - 2, (edit.top + edit.bottom) / 2), FACE);
}

TEST_F(DialogDraw, CheckMarkAndMessageText) {
    // テスト
    DialogState st = dialog_message_create("c", "\x83" "e\x83X\x83g", font);
    Canvas c(st);
    const Rect check = rect_of(st, DIALOG_ID_CHECK);
    const int bx = check.left, by = check.top + (check.bottom - check.top - 13) / 2;
    dialog_draw(st, c.image, 0, 0, false);
    EXPECT_EQ(at(c.image, bx + 5, by + 8), WHITE);
    st.checked = true;
    dialog_draw(st, c.image, 0, 0, false);
    EXPECT_EQ(at(c.image, bx + 5, by + 8), BLACK);  // the lowest point of the check mark
    EXPECT_EQ(at(c.image, bx + 9, by + 4), BLACK);
    // The label and the message are inked in their controls.
    EXPECT_GT(ink(c.image, Rect{bx + 17, check.top, check.right, check.bottom}), 60);
    const Rect msg = rect_of(st, DIALOG_ID_MESSAGE);
    EXPECT_GT(ink(c.image, Rect{msg.left, msg.top, msg.left + 40, msg.top + 12}), 15);
    EXPECT_EQ(ink(c.image, Rect{msg.left + 40, msg.top, msg.right, msg.bottom}), 0);  // three characters
    EXPECT_EQ(ink(c.image, Rect{msg.left, msg.top + 12, msg.right, msg.bottom}), 0);
}

TEST_F(DialogDraw, MessageBoxOutlineFollowsTheFocusAndTheNoteIsGrey) {
    // 続けますか？ with an English note, Yes and No, the error icon.
    DialogState st = dialog_box_create("c", "\x91\xb1\x82\xaf\x82\xdc\x82\xb7\x82\xa9\x81H", "Go on?",
                                       DIALOG_YES_NO, DIALOG_RESULT_NO, DIALOG_ICON_ERROR, font, nullptr, 300);
    Canvas c(st);
    dialog_draw(st, c.image, 0, 0, false);
    const Rect yes = rect_of(st, DIALOG_RESULT_YES), no = rect_of(st, DIALOG_RESULT_NO);
    EXPECT_EQ(at(c.image, no.left, no.top), BLACK);  // the default, focused
    EXPECT_EQ(at(c.image, yes.left, yes.top), WHITE);  // a raised edge without outline
    PlatformEvent left{};
    left.type = EV_KEY_DOWN;
    left.vk = 37;
    dialog_handle_event(st, left);
    dialog_draw(st, c.image, 0, 0, false);
    EXPECT_EQ(at(c.image, yes.left, yes.top), BLACK);
    EXPECT_EQ(at(c.image, no.left, no.top), WHITE);
    // "はい(Y)": the underline under Y is a black row across the letter at the bottom of its cell.
    const int cell = font->size, ty = (yes.top + yes.bottom - cell) / 2;
    EXPECT_GT(count(c.image, Rect{yes.left + 4, ty + cell - 1, yes.right - 4, ty + cell}, BLACK), 3);

    // The note is inked in dark grey, never darker, the text above it in black.
    const Rect note = rect_of(st, DIALOG_ID_MESSAGE + 1), text = rect_of(st, DIALOG_ID_MESSAGE);
    auto darker_than = [&](const Rect& r, int level) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += at(c.image, x, y).r < level;
        return n;
    };
    EXPECT_GT(ink(c.image, note), 10);
    EXPECT_EQ(darker_than(note, 60), 0);
    EXPECT_GT(darker_than(text, 30), 10);
    // The icon: a red disc with a white cross through its centre.
    const Rect icon = rect_of(st, 0);
    EXPECT_EQ(at(c.image, icon.left + 6, icon.top + 16), (Pixel{204, 0, 0}));
    EXPECT_EQ(at(c.image, icon.left + 16, icon.top + 16), WHITE);
    EXPECT_EQ(at(c.image, icon.left, icon.top), FACE);  // outside the disc
}

TEST_F(DialogDraw, DrawingAtAnOffsetClipsToTheTarget) {
    DialogState st = dialog_message_create("c", "x", font);
    Image* small = image_create(100, 60, false);
    ASSERT_NE(small, nullptr);
    dialog_draw(st, small, -50, -30, true);  // nothing may be written outside the image
    EXPECT_EQ(at(small, 99, 59), FACE);
    image_free(small);
}

}  // namespace
