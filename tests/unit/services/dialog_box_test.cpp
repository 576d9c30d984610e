// The message boxes as records: their layout in pixels (worked out by hand for the font-less
// measure of 6 pixels per byte and the 6 x 12 fallback units), what keys and clicks answer, and
// the English notes for the engine's own texts, taken from reports the script machine really makes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/encoding.h"
#include "platform/platform.h"
#include "script/messages.h"
#include "script/script.h"
#include "services/dialogs.h"

namespace {

PlatformEvent key(int vk, bool down) {
    PlatformEvent ev{};
    ev.type = down ? EV_KEY_DOWN : EV_KEY_UP;
    ev.vk = vk;
    return ev;
}

void mouse(DialogState& st, PlatformEventType t, int x, int y) {
    PlatformEvent ev{};
    ev.type = t;
    ev.x = x;
    ev.y = y;
    dialog_handle_event(st, ev);
}

Rect rect_of(const DialogState& st, int32_t id) { return dialog_control_rect(st, size_t(dialog_control_index(st, id))); }

DialogState box(int buttons, int default_result, int icon = 0, const char* text = "abcd", const char* note = "") {
    return dialog_box_create("T", text, note, buttons, default_result, icon, nullptr, nullptr, 400);
}

void expect_rect(const Rect& r, int32_t left, int32_t top, int32_t right, int32_t bottom, const char* what) {
    EXPECT_EQ(r.left, left) << what;
    EXPECT_EQ(r.top, top) << what;
    EXPECT_EQ(r.right, right) << what;
    EXPECT_EQ(r.bottom, bottom) << what;
}

constexpr int VK_TAB = 9, VK_ENTER = 13, VK_SHIFT = 16, VK_ESC = 27, VK_SPACE = 32, VK_LEFT = 37, VK_UP = 38,
              VK_RIGHT = 39, VK_DOWN = 40, VK_N = 'N', VK_Y = 'Y';

// ---- Layout -------------------------------------------------------------------------------------

TEST(MessageBoxLayout, YesNoBoxSizedToItsButtons) {
    // Margins of 7 units are 11 pixels; buttons 50 x 14 units are 75 x 21, 6 pixels apart.
    DialogState st = box(DIALOG_YES_NO, DIALOG_RESULT_NO);
    EXPECT_EQ(st.client_width, 178);   // 2 * 75 + 6 + 2 * 11
    EXPECT_EQ(st.client_height, 71);   // text 11..23, 16 below it the buttons, 11 under them
    // Client pixels plus the 3-pixel frame and the 22 pixels down to the client area.
    expect_rect(rect_of(st, DIALOG_RESULT_YES), 11 + 3, 39 + 22, 86 + 3, 60 + 22, "Yes");
    expect_rect(rect_of(st, DIALOG_RESULT_NO), 92 + 3, 39 + 22, 167 + 3, 60 + 22, "No");
    expect_rect(rect_of(st, DIALOG_ID_MESSAGE), 11 + 3, 11 + 22, 167 + 3, 23 + 22, "text");
    EXPECT_EQ(st.controls[size_t(st.focus)].id, DIALOG_RESULT_NO);  // the given default has the focus
    EXPECT_EQ(st.dismiss_result, DIALOG_RESULT_NO);
    EXPECT_FALSE(rect_empty(dialog_close_box_rect(st)));
    EXPECT_EQ(dialog_control_index(st, DIALOG_ID_MESSAGE + 1), -1);  // no note
}

TEST(MessageBoxLayout, IconNoteAndWrappedText) {
    // The icon takes 32 pixels and a margin before the text, which stands beside its middle.
    DialogState err = box(DIALOG_YES_NO, DIALOG_RESULT_YES, DIALOG_ICON_ERROR);
    expect_rect(rect_of(err, 0), 11 + 3, 11 + 22, 43 + 3, 43 + 22, "icon");
    expect_rect(rect_of(err, DIALOG_ID_MESSAGE), 54 + 3, 21 + 22, 167 + 3, 33 + 22, "text beside the icon");
    EXPECT_EQ(err.client_height, 91);  // buttons at 43 + 16 = 59
    EXPECT_EQ(err.controls[size_t(err.focus)].id, DIALOG_RESULT_YES);

    // The note goes half a line under the text.
    DialogState noted = box(DIALOG_OK, DIALOG_RESULT_OK, 0, "abcd", "xyz");
    expect_rect(rect_of(noted, DIALOG_ID_MESSAGE + 1), 11 + 3, 29 + 22, 86 + 3, 41 + 22, "note");
    EXPECT_EQ(noted.client_height, 89);

    // A text wider than the limit breaks before the word that crosses it, and the box is only as
    // wide as the longest line needs (here its single button needs more).
    DialogState wrapped = dialog_box_create("T", "aaaa bbbb cccc", "", DIALOG_OK, DIALOG_RESULT_OK, 0, nullptr,
                                            nullptr, 60);
    const Rect text = rect_of(wrapped, DIALOG_ID_MESSAGE);
    EXPECT_EQ(text.bottom - text.top, 24);  // two lines
    EXPECT_EQ(wrapped.client_width, 97);    // 75 + 2 * 11
    DialogState wide = dialog_box_create("T", "aaaa bbbb cccc dddd", "", DIALOG_OK, DIALOG_RESULT_OK, 0, nullptr,
                                         nullptr, 100);
    EXPECT_EQ(wide.client_width, 84 + 22);  // "aaaa bbbb cccc" and "dddd"
    DialogState long_line = dialog_box_create("T", "aaaaaaaaaaaaaaaaaaaa", "", DIALOG_OK, DIALOG_RESULT_OK, 0,
                                              nullptr, nullptr, 400);
    EXPECT_EQ(long_line.client_width, 120 + 22);
}

// ---- Answers ----------------------------------------------------------------------------------

TEST(MessageBoxAnswers, Keys) {
    struct Case {
        const char* what;
        int buttons, default_result;
        std::vector<int> keys;  // pressed and released in order
        int expected;           // 0: still open
    };
    const Case cases[] = {
        {"Enter takes the default", DIALOG_YES_NO, DIALOG_RESULT_NO, {VK_ENTER}, DIALOG_RESULT_NO},
        {"Enter takes the default Yes", DIALOG_YES_NO, DIALOG_RESULT_YES, {VK_ENTER}, DIALOG_RESULT_YES},
        {"Escape is No", DIALOG_YES_NO, DIALOG_RESULT_YES, {VK_ESC}, DIALOG_RESULT_NO},
        {"Y", DIALOG_YES_NO, DIALOG_RESULT_NO, {VK_Y}, DIALOG_RESULT_YES},
        {"N", DIALOG_YES_NO, DIALOG_RESULT_YES, {VK_N}, DIALOG_RESULT_NO},
        {"Left moves to Yes", DIALOG_YES_NO, DIALOG_RESULT_NO, {VK_LEFT, VK_ENTER}, DIALOG_RESULT_YES},
        {"Up moves to Yes", DIALOG_YES_NO, DIALOG_RESULT_NO, {VK_UP, VK_ENTER}, DIALOG_RESULT_YES},
        {"Right wraps to Yes", DIALOG_YES_NO, DIALOG_RESULT_NO, {VK_RIGHT, VK_ENTER}, DIALOG_RESULT_YES},
        {"Down moves to No", DIALOG_YES_NO, DIALOG_RESULT_YES, {VK_DOWN, VK_ENTER}, DIALOG_RESULT_NO},
        {"Tab moves to Yes", DIALOG_YES_NO, DIALOG_RESULT_NO, {VK_TAB, VK_ENTER}, DIALOG_RESULT_YES},
        {"Space presses the focused", DIALOG_YES_NO, DIALOG_RESULT_NO, {VK_SPACE}, DIALOG_RESULT_NO},
        {"Tab then Space", DIALOG_YES_NO, DIALOG_RESULT_NO, {VK_TAB, VK_SPACE}, DIALOG_RESULT_YES},
        {"Escape is Cancel", DIALOG_OK_CANCEL, DIALOG_RESULT_OK, {VK_ESC}, DIALOG_RESULT_CANCEL},
        {"OK and Cancel have no letters", DIALOG_OK_CANCEL, DIALOG_RESULT_OK, {VK_Y, VK_N}, 0},
        {"Right to Cancel", DIALOG_OK_CANCEL, DIALOG_RESULT_OK, {VK_RIGHT, VK_ENTER}, DIALOG_RESULT_CANCEL},
        {"Escape closes an OK box with OK", DIALOG_OK, DIALOG_RESULT_OK, {VK_ESC}, DIALOG_RESULT_OK},
        {"Enter on OK", DIALOG_OK, DIALOG_RESULT_OK, {VK_ENTER}, DIALOG_RESULT_OK},
        {"other keys do nothing", DIALOG_YES_NO, DIALOG_RESULT_NO, {'A', VK_SHIFT}, 0},
    };
    for (const Case& c : cases) {
        DialogState st = box(c.buttons, c.default_result);
        for (int vk : c.keys) {
            dialog_handle_event(st, key(vk, true));
            dialog_handle_event(st, key(vk, false));
        }
        EXPECT_EQ(st.ended, c.expected != 0) << c.what;
        if (c.expected) {
            EXPECT_EQ(st.result, c.expected) << c.what;
        }
    }
    // Shift+Tab goes backwards: from No to Yes.
    DialogState st = box(DIALOG_YES_NO, DIALOG_RESULT_NO);
    dialog_handle_event(st, key(VK_SHIFT, true));
    dialog_handle_event(st, key(VK_TAB, true));
    dialog_handle_event(st, key(VK_SHIFT, false));
    EXPECT_EQ(st.controls[size_t(st.focus)].id, DIALOG_RESULT_YES);
}

TEST(MessageBoxAnswers, MouseAndClose) {
    DialogState st = box(DIALOG_YES_NO, DIALOG_RESULT_NO);
    const Rect yes = rect_of(st, DIALOG_RESULT_YES);
    // Pressed on Yes but released elsewhere: nothing.
    mouse(st, EV_BUTTON_DOWN, yes.left + 2, yes.top + 2);
    mouse(st, EV_MOUSE_MOVE, yes.left - 5, yes.top + 2);
    mouse(st, EV_BUTTON_UP, yes.left - 5, yes.top + 2);
    EXPECT_FALSE(st.ended);
    mouse(st, EV_BUTTON_DOWN, yes.left + 2, yes.top + 2);
    mouse(st, EV_BUTTON_UP, yes.right - 1, yes.bottom - 1);
    EXPECT_TRUE(st.ended);
    EXPECT_EQ(st.result, DIALOG_RESULT_YES);

    // The close box and a close request give the dismiss result.
    DialogState closed = box(DIALOG_OK_CANCEL, DIALOG_RESULT_OK);
    const Rect x = dialog_close_box_rect(closed);
    mouse(closed, EV_BUTTON_DOWN, x.left + 1, x.top + 1);
    mouse(closed, EV_BUTTON_UP, x.left + 1, x.top + 1);
    EXPECT_EQ(closed.result, DIALOG_RESULT_CANCEL);
    DialogState requested = box(DIALOG_YES_NO, DIALOG_RESULT_YES);
    PlatformEvent close{};
    close.type = EV_CLOSE;
    dialog_handle_event(requested, close);
    EXPECT_TRUE(requested.ended);
    EXPECT_EQ(requested.result, DIALOG_RESULT_NO);
}

// ---- English notes ------------------------------------------------------------------------------

std::string g_reported;
void keep_report(const char* text) { g_reported = text; }

// The text of the error report the script machine makes for a message and its values.
template <typename... V>
std::string report_text(const char* format, V... values) {
    setenv("ENGINE_DIALOGS", "yes", 1);
    platform_dialog_reset();
    script_set_error_observer(keep_report);
    testing::internal::CaptureStderr();
    report_error(format, values...);
    testing::internal::GetCapturedStderr();
    script_set_error_observer(nullptr);
    unsetenv("ENGINE_DIALOGS");
    platform_dialog_reset();
    return g_reported;
}

TEST(DialogGloss, ErrorReportsExplainTheirMessage) {
    struct Case {
        std::string text;
        const char* expected;
    };
    const std::string question = " Continue? Yes goes on, No ends the game.";
    const Case cases[] = {
        {report_text(MSG_FILE_READ, "a.bmp", 3), "File could not be read."},
        {report_text(MSG_SOUND_FILE_READ, 2, "b.wav", -1), "Sound file could not be read."},
        {report_text(MSG_BUFFER_RANGE, 300), "Buffer number out of range (0 to 255)."},
        {report_text(MSG_BUFFER_KIND, 4, 1, 2), "The buffer does not hold the kind of data needed."},
        {report_text(MSG_VARIABLE_READ_RANGE, "_is", 2000), "Variable index out of range (reading)."},
        {report_text(MSG_VARIABLE_WRITE_RANGE, "_sg", -1), "Variable index out of range (writing)."},
        {report_text(MSG_CALL_TOO_DEEP), "Calls are nested too deeply."},
        {report_text(MSG_PLUGIN_LOAD, 5, "x.dll"), "Plug-in library could not be loaded."},
        {report_text(MSG_DATA_INDEX_RANGE, 7, 99), "Index outside the data block."},
        // A file name that fills the report's buffer: the message is still known by its first line.
        {report_text(MSG_FILE_READ, std::string(1100, 'x').c_str(), 1), "File could not be read."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialog_gloss(c.text), std::string("Script error: ") + c.expected + question) << cp932_to_utf8(c.text);
    // A message of the game's own (a plug-in's report) gets only the question explained.
    EXPECT_EQ(dialog_gloss(report_text("%s", "plug-in trouble")), "Script error:" + question);
}

TEST(DialogGloss, OtherEngineTextsAndGameTexts) {
    struct Case {
        const char* utf8;
        const char* expected;
    };
    const Case cases[] = {
        {"終了します。よろしいですか？", "The game will end. Are you sure?"},
        {"shot.bmp は既に存在します。\n上書きしますか？", "This file already exists. Replace it?"},
        {"終了します。よろしいですか？ ", ""},  // not the engine's text
        {"セーブしますか？", ""},               // a game's message box
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(dialog_gloss(utf8_to_cp932_lossy(c.utf8)), c.expected) << c.utf8;
}

TEST(DialogGloss, JapaneseLocales) {
    struct Case {
        const char *lc_all, *lc_messages, *lang;
        bool japanese;
    };
    const Case cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", true},
        {nullptr, nullptr, "en_US.UTF-8", false},
        {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", true},  // LC_MESSAGES before LANG
        {"en_GB.UTF-8", "ja_JP.UTF-8", "ja_JP", false},  // LC_ALL before both
        {"", "", "ja", true},                            // empty values are unset
        {nullptr, nullptr, nullptr, false},              // the C locale
        {"C", nullptr, "ja_JP.UTF-8", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialog_locale_japanese(c.lc_all, c.lc_messages, c.lang), c.japanese)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
            << (c.lang ? c.lang : "-");
}

}  // namespace
