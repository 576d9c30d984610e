// The in-window dialogs as records: template layout in pixels from dialog units (values worked out
// by hand), and what keys, typed text and clicks do to the input dialog and the message dialog.
// Without a font every byte is 6 pixels wide, so positions can be computed by hand.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "services/dialogs.h"

namespace {

// CP932 bytes of the texts used below.
const std::string HYO = "\x95\x5c";         // 表: its trail byte is a backslash
const std::string A_KANA = "\x82\xa0";      // あ
const std::string NIHON = "\x93\xfa\x96\x7b";  // 日本

PlatformEvent key(int vk, bool down) {
    PlatformEvent ev{};
    ev.type = down ? EV_KEY_DOWN : EV_KEY_UP;
    ev.vk = vk;
    return ev;
}

void press(DialogState& st, int vk) {
    dialog_handle_event(st, key(vk, true));
    dialog_handle_event(st, key(vk, false));
}

void type(DialogState& st, const std::string& utf8) {
    PlatformEvent ev{};
    ev.type = EV_TEXT;
    ev.text = utf8;
    dialog_handle_event(st, ev);
}

void mouse(DialogState& st, PlatformEventType t, int x, int y) {
    PlatformEvent ev{};
    ev.type = t;
    ev.x = x;
    ev.y = y;
    dialog_handle_event(st, ev);
}

void click(DialogState& st, int x, int y) {
    mouse(st, EV_BUTTON_DOWN, x, y);
    mouse(st, EV_BUTTON_UP, x, y);
}

Rect rect_of(const DialogState& st, int32_t id) { return dialog_control_rect(st, size_t(dialog_control_index(st, id))); }

constexpr int VK_BACK = 8, VK_TAB = 9, VK_ENTER = 13, VK_SHIFT_KEY = 16, VK_ESC = 27, VK_SPACE = 32, VK_END = 35,
              VK_HOME = 36, VK_LEFT = 37, VK_RIGHT = 39, VK_DEL = 46;

// ---- Layout -------------------------------------------------------------------------------------

struct UnitCase {
    DialogUnits units;
    int32_t x, y, w, h;
    Rect expected;
};

TEST(DialogLayout, DialogUnitsRoundToTheNearestPixel) {
    // x * bx / 4 and y * by / 8, halves away from zero; width and height converted on their own.
    const UnitCase cases[] = {
        {{6, 12}, 129, 24, 50, 14, {194, 36, 269, 57}},  // 193.5 -> 194
        {{6, 12}, 7, 7, 172, 12, {11, 11, 269, 29}},     // 10.5 -> 11, 258 wide
        {{6, 12}, 105, 76, 59, 13, {158, 114, 247, 134}},
        {{6, 12}, 8, 51, 145, 9, {12, 77, 230, 91}},      // 76.5 -> 77, 217.5 -> 218, 13.5 -> 14
        {{6, 12}, 7, 7, 249, 42, {11, 11, 385, 74}},
        {{7, 14}, 129, 24, 50, 14, {226, 42, 314, 67}},   // 225.75 -> 226, 87.5 -> 88, 24.5 -> 25
    };
    for (const UnitCase& c : cases) {
        Rect r = dialog_units_rect(c.units, c.x, c.y, c.w, c.h);
        EXPECT_EQ(r.left, c.expected.left) << c.x;
        EXPECT_EQ(r.top, c.expected.top) << c.y;
        EXPECT_EQ(r.right, c.expected.right) << c.w;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.h;
    }
}

TEST(DialogLayout, TemplatesInPixelsOfTheFallbackUnits) {
    DialogState in = dialog_input_create("x", nullptr, DIALOG_INPUT_MAX_CHARS);
    EXPECT_EQ(in.client_width, 279);  // 186 units
    EXPECT_EQ(in.client_height, 69);  // 46 units
    EXPECT_EQ(dialog_width(in), 279 + 6);
    EXPECT_EQ(dialog_height(in), 69 + 6 + 19);
    // Controls sit in the client area, 3 pixels right and 22 down of the frame's corner.
    Rect ok = rect_of(in, DIALOG_ID_OK);
    EXPECT_EQ(ok.left, 194 + 3);
    EXPECT_EQ(ok.top, 36 + 22);
    EXPECT_EQ(ok.right - ok.left, 75);
    EXPECT_EQ(ok.bottom - ok.top, 21);
    EXPECT_FALSE(rect_empty(dialog_close_box_rect(in)));

    DialogState msg = dialog_message_create("c", "text", nullptr);
    EXPECT_EQ(msg.client_width, 395);  // 263 units: 394.5 -> 395
    EXPECT_EQ(msg.client_height, 144);
    Rect check = rect_of(msg, DIALOG_ID_CHECK);
    EXPECT_EQ(check.left, 12 + 3);
    EXPECT_EQ(check.top, 77 + 22);
    EXPECT_TRUE(rect_empty(dialog_close_box_rect(msg)));  // no system menu, no close box
}

// ---- The input dialog ------------------------------------------------------------------------

TEST(InputDialog, OpensWithTheEmptyFieldFocused) {
    DialogState st = dialog_input_create("prompt", nullptr, DIALOG_INPUT_MAX_CHARS);
    EXPECT_TRUE(dialog_edit_focused(st));
    EXPECT_EQ(st.edit_text, "");
    EXPECT_FALSE(st.ended);
    EXPECT_EQ(st.caption, "prompt");
}

TEST(InputDialog, TypedTextBecomesCp932AndUnconvertibleCharactersAreDropped) {
    DialogState st = dialog_input_create("p", nullptr, DIALOG_INPUT_MAX_CHARS);
    type(st, "ab");
    type(st, "日本");
    type(st, "c😀d");  // the emoji has no CP932 form
    EXPECT_EQ(st.edit_text, "ab" + NIHON + "cd");
    EXPECT_EQ(st.caret, st.edit_text.size());
}

TEST(InputDialog, EditingKeysStepOverWholeDoubleByteCharacters) {
    DialogState st = dialog_input_create("p", nullptr, DIALOG_INPUT_MAX_CHARS);
    type(st, "a表");
    press(st, VK_BACK);  // removes both bytes of 表 (the trail byte is 0x5C)
    EXPECT_EQ(st.edit_text, "a");
    type(st, "b表c");
    EXPECT_EQ(st.edit_text, "ab" + HYO + "c");
    press(st, VK_HOME);
    press(st, VK_DEL);
    EXPECT_EQ(st.edit_text, "b" + HYO + "c");
    press(st, VK_END);
    press(st, VK_LEFT);
    EXPECT_EQ(st.caret, 3u);  // before c
    press(st, VK_LEFT);
    EXPECT_EQ(st.caret, 1u);  // before 表, not inside it
    press(st, VK_DEL);
    EXPECT_EQ(st.edit_text, "bc");
    press(st, VK_RIGHT);
    press(st, VK_RIGHT);  // stops at the end
    EXPECT_EQ(st.caret, 2u);
    press(st, VK_BACK);
    press(st, VK_BACK);
    press(st, VK_BACK);  // nothing left to remove
    EXPECT_EQ(st.edit_text, "");
    EXPECT_EQ(st.caret, 0u);
}

TEST(InputDialog, TheFieldTakesAtMost199Characters) {
    DialogState st = dialog_input_create("p", nullptr, DIALOG_INPUT_MAX_CHARS);
    std::string many;
    for (int i = 0; i < 250; ++i) many += "あ";
    type(st, many);
    EXPECT_EQ(dialog_char_count(st.edit_text), 199u);
    EXPECT_EQ(st.edit_text.size(), 398u);
    type(st, "x");
    EXPECT_EQ(st.edit_text.size(), 398u);
    // After removing one character there is room for exactly one more, single-byte or double.
    press(st, VK_BACK);
    type(st, "xy");
    EXPECT_EQ(dialog_char_count(st.edit_text), 199u);
    EXPECT_EQ(st.edit_text.substr(396), "x");
    // The automatic answer is cut the same way, on a character boundary.
    EXPECT_EQ(dialog_cut_chars(A_KANA + "b" + A_KANA, 2), A_KANA + "b");
}

TEST(InputDialog, TabMovesTheFocusAndTextGoesOnlyToTheField) {
    DialogState st = dialog_input_create("p", nullptr, DIALOG_INPUT_MAX_CHARS);
    press(st, VK_TAB);
    EXPECT_EQ(st.controls[size_t(st.focus)].id, DIALOG_ID_OK);
    type(st, "lost");
    EXPECT_EQ(st.edit_text, "");
    press(st, VK_TAB);  // wraps round to the field
    EXPECT_TRUE(dialog_edit_focused(st));
    dialog_handle_event(st, key(VK_SHIFT_KEY, true));
    press(st, VK_TAB);  // Shift+Tab goes backwards: to OK
    dialog_handle_event(st, key(VK_SHIFT_KEY, false));
    EXPECT_EQ(st.controls[size_t(st.focus)].id, DIALOG_ID_OK);
    EXPECT_FALSE(st.ended);
}

struct EndCase {
    const char* what;
    int tabs;          // Tab presses before the closing key
    int vk;            // closing key; 0: a close request
    int32_t result;
};

TEST(InputDialog, KeysThatEndTheDialog) {
    const EndCase cases[] = {
        {"Enter in the field presses the default button", 0, VK_ENTER, 1},
        {"Escape cancels", 0, VK_ESC, 0},
        {"the close request cancels", 0, 0, 0},
        {"Space on the focused OK button", 1, VK_SPACE, 1},
        {"Enter with OK focused", 1, VK_ENTER, 1},
    };
    for (const EndCase& c : cases) {
        DialogState st = dialog_input_create("p", nullptr, DIALOG_INPUT_MAX_CHARS);
        type(st, "abc");
        for (int i = 0; i < c.tabs; ++i) press(st, VK_TAB);
        if (c.vk == 0) {
            PlatformEvent ev{};
            ev.type = EV_CLOSE;
            dialog_handle_event(st, ev);
        } else {
            press(st, c.vk);
        }
        EXPECT_TRUE(st.ended) << c.what;
        EXPECT_EQ(st.result, c.result) << c.what;
    }
}

TEST(InputDialog, KeysThatDoNotEndTheDialog) {
    DialogState st = dialog_input_create("p", nullptr, DIALOG_INPUT_MAX_CHARS);
    press(st, VK_TAB);
    dialog_handle_event(st, key(VK_SPACE, true));
    EXPECT_FALSE(st.ended);
    press(st, VK_TAB);  // the focus left the button before Space came up
    dialog_handle_event(st, key(VK_SPACE, false));
    EXPECT_FALSE(st.ended);
    dialog_handle_event(st, key(18, true));  // Alt+Enter is the window's full-screen switch
    press(st, VK_ENTER);
    dialog_handle_event(st, key(18, false));
    EXPECT_FALSE(st.ended);
    press(st, VK_ENTER);
    EXPECT_TRUE(st.ended);
}

TEST(InputDialog, MouseButtonsActOnReleaseOverThePressedControl) {
    DialogState st = dialog_input_create("p", nullptr, DIALOG_INPUT_MAX_CHARS);
    const Rect ok = rect_of(st, DIALOG_ID_OK);
    const int cx = (ok.left + ok.right) / 2, cy = (ok.top + ok.bottom) / 2;
    // Pressed on OK, dragged off and released elsewhere: nothing happens.
    mouse(st, EV_BUTTON_DOWN, cx, cy);
    EXPECT_TRUE(st.press_inside);
    mouse(st, EV_MOUSE_MOVE, 2, 2);
    EXPECT_FALSE(st.press_inside);
    mouse(st, EV_BUTTON_UP, 2, 2);
    EXPECT_FALSE(st.ended);
    click(st, cx, cy);
    EXPECT_TRUE(st.ended);
    EXPECT_EQ(st.result, 1);

    DialogState closed = dialog_input_create("p", nullptr, DIALOG_INPUT_MAX_CHARS);
    const Rect box = dialog_close_box_rect(closed);
    click(closed, box.left + 3, box.top + 3);
    EXPECT_TRUE(closed.ended);
    EXPECT_EQ(closed.result, 0);
}

TEST(InputDialog, ClickInTheFieldPutsTheCaretAtTheNearestBoundary) {
    DialogState st = dialog_input_create("p", nullptr, DIALOG_INPUT_MAX_CHARS);
    press(st, VK_TAB);
    const Rect area = dialog_edit_text_rect(st);
    // Focus comes back with the click; "abcd" is 6 pixels a character.
    click(st, area.left, area.top + 2);
    EXPECT_TRUE(dialog_edit_focused(st));
    type(st, "abcd");
    click(st, area.left + 13, area.top + 2);  // past the middle of b (9), before that of c (15)
    EXPECT_EQ(st.caret, 2u);
    click(st, area.left + 2, area.top + 2);
    EXPECT_EQ(st.caret, 0u);
    click(st, area.right - 2, area.top + 2);
    EXPECT_EQ(st.caret, 4u);
}

TEST(InputDialog, TheFieldScrollsToKeepTheCaretVisible) {
    DialogState st = dialog_input_create("p", nullptr, DIALOG_INPUT_MAX_CHARS);
    const Rect area = dialog_edit_text_rect(st);
    ASSERT_EQ(area.right - area.left, 252);  // 42 characters of 6 pixels
    type(st, std::string(50, 'a'));
    EXPECT_EQ(st.scroll, 8u);
    EXPECT_EQ(dialog_caret_x(st), area.right);
    press(st, VK_HOME);
    EXPECT_EQ(st.scroll, 0u);
    press(st, VK_END);
    EXPECT_EQ(st.scroll, 8u);
    for (int i = 0; i < 5; ++i) press(st, VK_BACK);  // 45 left: 3 scroll out of sight
    EXPECT_EQ(st.scroll, 3u);
}

// ---- The message dialog ------------------------------------------------------------------------

struct CheckCase {
    int toggles;  // Space presses on the check box
    int vk;       // closing key
    int32_t result;
};

TEST(MessageDialog, ResultTellsTheCheckBoxOrCancel) {
    const CheckCase cases[] = {
        {0, VK_ENTER, 0}, {1, VK_ENTER, 1}, {2, VK_ENTER, 0}, {1, VK_ESC, -1}, {0, VK_ESC, -1},
    };
    for (const CheckCase& c : cases) {
        DialogState st = dialog_message_create("caption", "text", nullptr);
        EXPECT_EQ(st.controls[size_t(st.focus)].id, DIALOG_ID_OK);
        press(st, VK_TAB);
        EXPECT_EQ(st.controls[size_t(st.focus)].id, DIALOG_ID_CHECK);
        for (int i = 0; i < c.toggles; ++i) press(st, VK_SPACE);
        EXPECT_FALSE(st.ended);
        press(st, c.vk);
        EXPECT_TRUE(st.ended);
        EXPECT_EQ(st.result, c.result) << c.toggles << " toggles, key " << c.vk;
    }
}

TEST(MessageDialog, TabSkipsTheMessageAndClicksToggleTheBox) {
    DialogState st = dialog_message_create("caption", "text", nullptr);
    press(st, VK_TAB);
    press(st, VK_TAB);  // OK, check box, OK: the static text takes no focus
    EXPECT_EQ(st.controls[size_t(st.focus)].id, DIALOG_ID_OK);
    const Rect check = rect_of(st, DIALOG_ID_CHECK);
    click(st, check.left + 60, (check.top + check.bottom) / 2);  // on the label
    EXPECT_TRUE(st.checked);
    EXPECT_EQ(st.controls[size_t(st.focus)].id, DIALOG_ID_CHECK);
    const Rect ok = rect_of(st, DIALOG_ID_OK);
    click(st, ok.left + 5, ok.top + 5);
    EXPECT_TRUE(st.ended);
    EXPECT_EQ(st.result, 1);
}

struct WrapCase {
    std::string text;
    int32_t width;
    std::vector<std::string> lines;
};

TEST(MessageDialog, TextWrapsAtBreaksWordsAndDoubleByteCharacters) {
    const std::string a = "\x82\xa0", i = "\x82\xa2", u = "\x82\xa4", e = "\x82\xa6", o = "\x82\xa8";  // あいうえお
    const WrapCase cases[] = {
        {"aaaa bbbb", 30, {"aaaa", "bbbb"}},
        {"aa bb cc", 36, {"aa bb", "cc"}},
        {a + i + u + e + o, 30, {a + i, u + e, o}},  // 12 pixels each
        {"a\r\nb\nc\rd", 100, {"a", "b", "c", "d"}},
        {"abcdefgh", 30, {"abcde", "fgh"}},          // a word longer than the line is cut
        {"ab" + a + "cd", 30, {"ab" + a, "cd"}},     // a break after a double-byte character
        {"", 30, {""}},
    };
    DialogState st = dialog_message_create("c", "", nullptr);
    for (const WrapCase& c : cases) {
        std::vector<DialogLine> got = dialog_wrap(st, c.text, c.width);
        std::vector<std::string> lines;
        for (const DialogLine& l : got) lines.push_back(c.text.substr(l.start, l.length));
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

}  // namespace
