// The engine's message boxes inside the game window (error report, close question, overwrite
// question, the OK and yes/no boxes of op_system_dialog), and the English notes that explain the
// engine's own Japanese texts to a player whose locale is not Japanese.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/encoding.h"
#include "platform/platform.h"
#include "script/messages.h"
#include "services/dialogs.h"
#include "shell/shell.h"
#include "text/font.h"

namespace {

struct Gloss {
    const char* japanese;  // CP932; %d stands for a number, %s for any text
    const char* english;
};

// The script machine's messages (the detail of an error report).
const Gloss MESSAGE_GLOSSES[] = {
    {MSG_BUFFER_RANGE, "Buffer number out of range (0 to 255)."},
    {MSG_BUFFER_KIND, "The buffer does not hold the kind of data needed."},
    {MSG_CALL_TOO_DEEP, "Calls are nested too deeply."},
    {MSG_RETURN_WITHOUT_CALL, "RETURN without a call."},
    {MSG_CALL_BUFFER_KIND, "The called buffer is neither a script nor a plug-in."},
    {MSG_FILE_READ, "File could not be read."},
    {MSG_SOUND_FILE_READ, "Sound file could not be read."},
    {MSG_BAD_OPCODE, "Invalid instruction code."},
    {MSG_OUTSIDE_IMAGE, "The script ran outside its code."},
    {MSG_DRAW_TARGET_KIND, "The drawing target is neither an image nor the window."},
    {MSG_IMAGE_SIZES_DIFFER, "The two images differ in size."},
    {MSG_IMAGES_NEED_ALPHA, "Both images need an alpha channel."},
    {MSG_FONT_OR_COLOUR, "Wrong font or colour."},
    {MSG_SAVE_DATA_FORMAT, "The save data has the wrong format."},
    {MSG_STRING_TOO_LONG, "The text to store is too long."},
    {MSG_VARIABLE_READ_RANGE, "Variable index out of range (reading)."},
    {MSG_VARIABLE_WRITE_RANGE, "Variable index out of range (writing)."},
    {MSG_VARIABLE_RUN_RANGE, "Variable index out of range (writing)."},
    {MSG_NOT_DATA_BLOCK, "The buffer is not a data block."},
    {MSG_DATA_INDEX_RANGE, "Index outside the data block."},
    {MSG_PLUGIN_LOAD, "Plug-in library could not be loaded."},
};

// The other dialog texts the engine writes, matched as whole texts.
const Gloss DIALOG_GLOSSES[] = {
    // 終了します。よろしいですか？
    {"\x8f" "I\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81" "B\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81H",
     "The game will end. Are you sure?"},
    // %s は既に存在します。\n上書きしますか？
    {"%s \x82\xcd\x8a\xf9\x82\xc9\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb7\x81" "B\n\x8f\xe3\x8f\x91\x82\xab\x82\xb5"
     "\x82\xdc\x82\xb7\x82\xa9\x81H",
     "This file already exists. Replace it?"},
};

// The frame of the error report around its detail: "\n\n補足情報 :\n" before it and
// "\n\nこのまま処理を続けますか？" after it.
const char REPORT_DETAIL[] = "\n\n\x95\xe2\x91\xab\x8f\xee\x95\xf1 :\n";
const char REPORT_QUESTION[] =
    "\n\n\x82\xb1\x82\xcc\x82\xdc\x82\xdc\x8f\x88\x97\x9d\x82\xf0\x91\xb1\x82\xaf\x82\xdc\x82\xb7\x82\xa9\x81H";
const char REPORT_ENGLISH[] = "Script error: ";
const char REPORT_QUESTION_ENGLISH[] = "Continue? Yes goes on, No ends the game.";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether text[t, n) is the pattern from p on: %d one number (an optional minus sign and digits),
// %s any text, %% a percent sign, any other byte itself. CP932 is walked by whole characters.
bool matches(const char* p, const char* text, size_t t, size_t n) {
    while (*p) {
        if (p[0] == '%' && p[1] == 's') {
            for (size_t end = t; end <= n; end += end < n ? cp932_char_len(text, end, n) : 1)
                if (matches(p + 2, text, end, n)) return true;
            return false;
        }
        if (p[0] == '%' && p[1] == 'd') {
            if (t < n && text[t] == '-') ++t;
            if (t >= n || !is_digit(text[t])) return false;
            while (t < n && is_digit(text[t])) ++t;
            p += 2;
            continue;
        }
        const size_t len = (p[0] == '%' && p[1] == '%') ? 1 : cp932_char_len(p, 0, SIZE_MAX);
        const char* lit = (p[0] == '%' && p[1] == '%') ? "%" : p;
        if (t + len > n || std::memcmp(text + t, lit, len) != 0) return false;
        t += len;
        p += (p[0] == '%' && p[1] == '%') ? 2 : len;
    }
    return t == n;
}

// The gloss of a script machine message: the one it matches, else the one whose first line it
// starts with (a detail cut at the end of the report's buffer).
const char* message_gloss(const std::string& detail) {
    for (const Gloss& g : MESSAGE_GLOSSES)
        if (matches(g.japanese, detail.data(), 0, detail.size())) return g.english;
    for (const Gloss& g : MESSAGE_GLOSSES) {
        const size_t head = std::strcspn(g.japanese, "\n%");
        if (detail.size() >= head && detail.compare(0, head, g.japanese, head) == 0) return g.english;
    }
    return nullptr;
}

bool user_locale_japanese() {
    return dialog_locale_japanese(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

}  // namespace

bool dialog_locale_japanese(const char* lc_all, const char* lc_messages, const char* lang) {
    for (const char* value : {lc_all, lc_messages, lang})
        if (value && *value) return std::strncmp(value, "ja", 2) == 0;
    return false;
}

std::string dialog_gloss(const std::string& text) {
    const size_t detail_at = text.find(REPORT_DETAIL);
    if (detail_at != std::string::npos) {
        // The detail runs to the question, or to the end of a report cut at its buffer's size.
        const size_t start = detail_at + sizeof REPORT_DETAIL - 1;
        const size_t end = text.find(REPORT_QUESTION, start);
        const char* english = message_gloss(text.substr(start, end == std::string::npos ? end : end - start));
        std::string note = REPORT_ENGLISH;
        if (english) note += std::string(english) + " ";
        return note + REPORT_QUESTION_ENGLISH;
    }
    for (const Gloss& g : DIALOG_GLOSSES)
        if (matches(g.japanese, text.data(), 0, text.size())) return g.english;
    return "";
}

bool dialog_box_show(const char* title_utf8, const char* text_utf8, int buttons, int default_result, int icon,
                     int& result) {
    if (!dialog_can_show()) return false;
    const std::string title = utf8_to_cp932_lossy(title_utf8 ? title_utf8 : "");
    const std::string text = utf8_to_cp932_lossy(text_utf8 ? text_utf8 : "");
    const std::string note = user_locale_japanese() ? std::string() : dialog_gloss(text);
    // Lines as wide as five eighths of the game screen, as the desktop's boxes take of theirs.
    int32_t max_width = g_window.screen->width * 5 / 8;
    if (max_width < 200) max_width = 200;
    FontBuffer* font = dialog_font_create(false);
    FontBuffer* caption_font = dialog_font_create(true);
    FontBuffer* note_font = note.empty() ? nullptr : dialog_note_font_create();
    DialogState st = dialog_box_create(title.c_str(), text.c_str(), note.c_str(), buttons, default_result, icon, font,
                                       note_font, max_width);
    st.caption_font = caption_font;
    result = dialog_run(st);
    dialog_close_fonts(st);
    return true;
}
