// op_system_dialog: message boxes, debug output, the save-file prompt, the input dialog and the
// message dialog with a check box. Every dialog is answered by ENGINE_DIALOGS when that is set;
// without a display to show it on it takes its default button and writes the dialog line.
#include <cstdio>
#include <string>

#include "platform/encoding.h"
#include "platform/platform.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "services/dialogs.h"
#include "services/services.h"
#include "shell/shell.h"
#include "text/font.h"

namespace {

constexpr int BANK_SS = 1;

std::string caption_utf8() { return cp932_to_utf8(g_settings.caption); }

// The debug channel is stderr: one line "debug: TEXT", line breaks written as \n.
void debug_output(const std::string& text) {
    std::string utf8 = cp932_to_utf8(text), line = "debug: ";
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' || utf8[i] == '\n') {
            if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
            line += "\\n";
        } else {
            line += utf8[i];
        }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

bool is_cancel(const std::string& answer) { return answer == "cancel" || answer == "no"; }

// Shows an in-window dialog with the dialog fonts; returns its result.
int32_t run_in_window(DialogState& st) {
    int32_t result = dialog_run(st);
    dialog_close_fonts(st);
    return result;
}

// Function 3: 1 and the typed text (at most 199 characters), or 0 and an empty text.
void input_dialog(const std::string& prompt) {
    std::string answer, typed;
    int32_t result = 1;  // the default button is OK, with the field as it opened: empty
    if (platform_dialog_next_answer(answer)) {
        platform_dialog_log(cp932_to_utf8(prompt).c_str(), "");
        if (is_cancel(answer)) result = 0;
        else if (answer.rfind("text=", 0) == 0) typed = utf8_to_cp932_lossy(answer.substr(5));
    } else if (dialog_can_show()) {
        DialogState st = dialog_input_create(prompt.c_str(), dialog_font_create(false), DIALOG_INPUT_MAX_CHARS);
        st.caption_font = dialog_font_create(true);
        result = run_in_window(st);
        typed = result == 1 ? st.edit_text : "";
    } else {
        platform_dialog_log(cp932_to_utf8(prompt).c_str(), "");
    }
    if (result != 1) typed.clear();
    set_is(0, result);
    store_string_var(BANK_SS, 0, dialog_cut_chars(typed, DIALOG_INPUT_MAX_CHARS).c_str());
}

// Function 5: 1 OK with the box ticked, 0 OK without, -1 cancelled.
void message_dialog(const std::string& text) {
    std::string answer;
    int32_t result = 0;  // the default button: OK, the box as it opened (not ticked)
    if (platform_dialog_next_answer(answer)) {
        platform_dialog_log(caption_utf8().c_str(), cp932_to_utf8(text).c_str());
        if (is_cancel(answer)) result = -1;
        else if (answer == "checked") result = 1;
    } else if (dialog_can_show()) {
        DialogState st = dialog_message_create(g_settings.caption, text.c_str(), dialog_font_create(false));
        st.caption_font = dialog_font_create(true);
        result = run_in_window(st);
    } else {
        platform_dialog_log(caption_utf8().c_str(), cp932_to_utf8(text).c_str());
    }
    set_is(0, result);
}

void op_system_dialog() {
    const int32_t function = eval_int();
    // A copy: the operand may be _ss[0], which the results overwrite.
    const std::string text = read_string();
    if (g_script.code_overrun) return;
    switch (function) {
        case 0:
            platform_message_box(caption_utf8().c_str(), cp932_to_utf8(text).c_str(), DIALOG_OK, DIALOG_RESULT_OK,
                                 DIALOG_ICON_NONE);
            break;
        case 1: debug_output(text); break;
        case 2: {
            std::string path;
            if (dialog_save_prompt(text.c_str(), path)) {
                store_string_var(BANK_SS, 0, path.c_str());
                set_is(0, 1);
            } else {
                set_is(0, 0);
            }
            break;
        }
        case 3: input_dialog(text); break;
        case 4: {
            int answer = platform_message_box(caption_utf8().c_str(), cp932_to_utf8(text).c_str(), DIALOG_YES_NO,
                                              DIALOG_RESULT_NO, DIALOG_ICON_NONE);
            set_is(0, answer == DIALOG_RESULT_YES ? 1 : 0);
            break;
        }
        case 5: message_dialog(text); break;
        default: break;
    }
}

}  // namespace

void dialog_register_opcodes() {
    script_register(OP_system_dialog, op_system_dialog);
    // Every message box of the engine is shown in the game window from now on.
    platform_set_message_box_presenter(dialog_box_show);
}
