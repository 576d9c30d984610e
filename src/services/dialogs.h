// The dialogs of the engine: the input dialog (template 104), the message dialog with a check box
// (template 105), the message boxes (error report, close question, the yes/no and OK boxes) and
// the save-file prompt. The in-window dialogs are plain records
// (DialogState) that events change and that draw themselves into an Image, so that their layout
// and behaviour can be checked without a window; dialog_run shows one modally over the game
// screen. Texts are CP932 throughout; UTF-8 appears only where a text leaves for the host.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "platform/platform.h"

struct FontBuffer;

// ---- Dialog units ---------------------------------------------------------------------------

// Dialog base units of the dialog font in pixels: base_x is the average width of the 52 letters
// A-Z and a-z, rounded to the nearest pixel; base_y is the font's cell height. One horizontal
// dialog unit is base_x / 4 pixels, one vertical unit base_y / 8.
struct DialogUnits {
    int32_t base_x;
    int32_t base_y;
};
// Used when no font could be measured: a 12-pixel cell (9 points at 96 dots per inch) whose
// letters average 6 pixels. The installed substitute (IPA P Gothic) measures 7 x 12.
constexpr DialogUnits DIALOG_UNITS_FALLBACK = {6, 12};
// The base units measured from a font; the fallback for a null font or one without ink.
DialogUnits dialog_units_of(FontBuffer* font);
// A rectangle in dialog units (x, y, w, h) in pixels, each value rounded to the nearest pixel
// (x * base_x / 4, y * base_y / 8).
Rect dialog_units_rect(const DialogUnits& u, int32_t x, int32_t y, int32_t w, int32_t h);

// ---- Dialog records -------------------------------------------------------------------------

constexpr int32_t DIALOG_INPUT = 104;    // input dialog: prompt as caption, edit field, OK
constexpr int32_t DIALOG_MESSAGE = 105;  // message, "do not show again" check box, OK
constexpr int32_t DIALOG_BOX = 0;        // message box: icon, text, note, OK / OK Cancel / Yes No
constexpr int32_t DIALOG_ID_OK = 1;
constexpr int32_t DIALOG_ID_EDIT = 1001;
constexpr int32_t DIALOG_ID_CHECK = 1002;
constexpr int32_t DIALOG_ID_MESSAGE = 1004;
constexpr int32_t DIALOG_INPUT_MAX_CHARS = 199;  // characters OK takes from the edit field

// The frame around the client area: a 3-pixel modal frame, and a 19-pixel caption (an 18-pixel
// title bar and one line of the face colour) between the top frame and the client area.
constexpr int32_t DIALOG_FRAME = 3;
constexpr int32_t DIALOG_CAPTION = 19;

// DC_NOTE is a static text in the note font; DC_ICON shows the state's icon.
enum DialogControlKind { DC_BUTTON, DC_EDIT, DC_CHECK_BOX, DC_STATIC, DC_NOTE, DC_ICON };

struct DialogControl {
    int32_t id;
    DialogControlKind kind;
    Rect rect;            // in client-area pixels
    std::string text;     // CP932; the edit field keeps its text in the state instead
    bool tab_stop;
    bool default_button;  // the push button Enter presses while no push button has the focus
    int32_t accel_vk;     // the letter key that presses it (message boxes), 0 for none
};

// One open in-window dialog. Coordinates in events and drawing are dialog pixels: (0, 0) is the
// top-left corner of the frame.
struct DialogState {
    int32_t template_id;       // DIALOG_INPUT, DIALOG_MESSAGE or DIALOG_BOX
    std::string caption;       // CP932
    DialogUnits units;
    int32_t client_width;      // pixels
    int32_t client_height;
    bool close_box;            // a system menu: the title bar has a close box
    std::vector<DialogControl> controls;  // template order, which is also the tab order
    int32_t focus;             // index of the control with the keyboard focus
    // The edit field: CP932 text, the caret and the first shown character as byte offsets on
    // character boundaries, and the most characters the field takes.
    std::string edit_text;
    size_t caret;
    size_t scroll;
    int32_t max_chars;
    bool checked;              // the check box
    // A press in progress: the control (or DIALOG_PRESS_CLOSE) that a mouse button went down on,
    // and whether the pointer is still over it; the control whose Space key is down.
    int32_t pressed;
    bool press_inside;
    int32_t space_control;
    bool shift, ctrl, alt;     // modifier keys held
    bool ended;
    int32_t result;            // 1 OK or the check box result; 0 / -1 cancel (by template); a
                               // message box: the DialogResult of its button
    int32_t dismiss_result;    // message boxes: the result of Escape, the close box and EV_CLOSE
    int32_t icon;              // message boxes: DIALOG_ICON_*
    FontBuffer* font;          // measures and draws the texts; null: 6 pixels per byte, no ink
    FontBuffer* caption_font;  // the title bar's bold text; null: drawn with `font`
    FontBuffer* note_font;     // the smaller note text; null: drawn with `font`
};
constexpr int32_t DIALOG_PRESS_NONE = -1;
constexpr int32_t DIALOG_PRESS_CLOSE = -2;

// The input dialog with the prompt as caption: the edit field empty and focused. max_chars is
// the limit of the field (DIALOG_INPUT_MAX_CHARS for op_system_dialog).
DialogState dialog_input_create(const char* caption, FontBuffer* font, int32_t max_chars);
// The message dialog: caption, text shown in the static control, box not ticked, OK focused.
DialogState dialog_message_create(const char* caption, const char* text, FontBuffer* font);

// A message box for a CP932 caption and text, with the buttons of `buttons` (DialogButtons) in
// the order OK Cancel or Yes No, each with its DialogResult as its id; Yes and No take the Y and N
// keys. The button whose result is default_result has the focus (the first when none has it). The
// text is broken into lines no wider than max_text_width; `note` (CP932, may be empty) is shown
// under it in note_font. The box is as wide as its text, note, buttons and caption need.
DialogState dialog_box_create(const char* caption, const char* text, const char* note, int buttons,
                              int default_result, int icon, FontBuffer* font, FontBuffer* note_font,
                              int32_t max_text_width);

// Outer size in pixels and the client area's offset inside the frame.
int32_t dialog_width(const DialogState& st);
int32_t dialog_height(const DialogState& st);
inline int32_t dialog_client_x() { return DIALOG_FRAME; }
inline int32_t dialog_client_y() { return DIALOG_FRAME + DIALOG_CAPTION; }
// A control's rectangle in dialog pixels; the close box's (empty without one).
Rect dialog_control_rect(const DialogState& st, size_t index);
Rect dialog_close_box_rect(const DialogState& st);
int32_t dialog_control_index(const DialogState& st, int32_t id);  // -1 when absent

// Applies one event: keys, typed text, mouse buttons and moves (dialog pixels), a close request.
// Sets `ended` and `result` when the dialog closes.
void dialog_handle_event(DialogState& st, const PlatformEvent& ev);
// Inserts CP932 text at the caret of the edit field, whole characters only, stopping at the
// field's limit; control characters (below 32) are dropped.
void dialog_insert_text(DialogState& st, const std::string& cp932);
// The first max_chars characters of a CP932 text.
std::string dialog_cut_chars(const std::string& cp932, int32_t max_chars);
size_t dialog_char_count(const std::string& cp932);
bool dialog_edit_focused(const DialogState& st);
// Width in pixels of text[0, n) in the dialog font.
int32_t dialog_text_width(const DialogState& st, const char* text, size_t n);
// The edit field's text area (inside its border and margins), in dialog pixels, and the x of
// the caret; the caret is kept inside it by the horizontal auto-scroll.
Rect dialog_edit_text_rect(const DialogState& st);
int32_t dialog_caret_x(const DialogState& st);

// The static control's text broken into lines that fit its width: at line breaks (CR, LF, CR LF),
// else before the word (one-byte characters up to a space) that would cross the right edge, or
// between two double-byte characters. Byte ranges into text.
struct DialogLine {
    size_t start, length;
};
std::vector<DialogLine> dialog_wrap(const DialogState& st, const std::string& text, int32_t width);
// The same for the text of a note control, measured in the note font.
std::vector<DialogLine> dialog_wrap_note(const DialogState& st, const std::string& text, int32_t width);

// Draws the whole dialog with its top-left corner at (x, y) of the target (clipped to it); the
// edit caret only when caret_on.
void dialog_draw(const DialogState& st, Image* target, int32_t x, int32_t y, bool caret_on);

// The dialog font ("ＭＳ Ｐゴシック", 9 points: a 12-pixel cell), bold for the caption; the
// caller frees it with font_destroy (dialog_close_fonts frees a state's two fonts).
FontBuffer* dialog_font_create(bool bold);
// The note font: the dialog face with a 10-pixel cell.
FontBuffer* dialog_note_font_create();
void dialog_close_fonts(DialogState& st);  // frees all three fonts of the state

// True when an in-window dialog can be shown: a main window with its screen picture on a driver
// that displays it.
bool dialog_can_show();
// Shows the dialog centred over the game screen until it ends, with a nested event loop; the
// game's frames do not run meanwhile. A screen smaller than the dialog shows it reduced to fit
// (pixels averaged, pointer positions mapped back). Window events that are not for the dialog are
// handed back to the main loop afterwards. The screen picture and its dirty rectangle are
// restored and the picture presented again. Ctrl+V pastes the clipboard into the edit field.
// Returns st.result.
int32_t dialog_run(DialogState& st);

// ---- Message boxes --------------------------------------------------------------------------

// True when a locale setting names Japanese: the first of LC_ALL, LC_MESSAGES and LANG that is set
// and not empty begins with "ja". Null or empty values are unset; none set is the C locale.
bool dialog_locale_japanese(const char* lc_all, const char* lc_messages, const char* lang);
// An English explanation of an engine dialog text (CP932): the error report with the gloss of its
// script machine message and of its question, the close question, the overwrite question. "" for
// a text the engine did not write (a game's own message).
std::string dialog_gloss(const std::string& text_cp932);
// The message box presenter (see platform_set_message_box_presenter): shows the box in the game
// window with dialog_run, the English note under the text when the user's locale is not Japanese.
bool dialog_box_show(const char* title_utf8, const char* text_utf8, int buttons, int default_result, int icon,
                     int& result);

// ---- The save-file prompt -------------------------------------------------------------------

// A proposed path split at its last backslash, walking CP932 characters (a trail byte 0x5C is
// part of its character, not a separator). Without a backslash the whole text is the name.
struct ProposedPath {
    bool has_folder;
    std::string folder;  // CP932, before the backslash
    std::string name;    // CP932, after it
};
ProposedPath dialog_split_path(const char* text);

// The folder the prompt opens in (a host path, UTF-8): the game folder path mapped to the host,
// or `fallback` (the game folder) when there is none or it is not an existing folder.
std::string dialog_prompt_folder(const ProposedPath& proposed, const std::string& fallback);
// ".bmp" appended when the last component of a host path has no extension.
std::string dialog_with_extension(const std::string& host_path);
// A chosen host path as the engine's game path: CP932 with backslashes, which the file layer
// reads back as the same absolute host path. False when the path has a component the engine
// cannot name (a backslash in a host name, a character without a CP932 form) or is not absolute.
bool dialog_game_path(const std::string& host_path, std::string& game_cp932);

// Argument vectors of the desktop file choosers for a start file (absolute host path, UTF-8);
// run without a shell, so no text of the game is interpreted.
std::vector<std::string> dialog_zenity_args(const std::string& start_file);
std::vector<std::string> dialog_kdialog_args(const std::string& start_file);

// Outcome of asking for a file name.
enum PromptResult { PROMPT_OK, PROMPT_CANCEL, PROMPT_UNAVAILABLE };
// The save-file prompt of function 2 for the text (CP932): on OK the game path of the chosen file
// into path_cp932 and true. The current directory is the same afterwards.
bool dialog_save_prompt(const char* proposed_cp932, std::string& path_cp932);
