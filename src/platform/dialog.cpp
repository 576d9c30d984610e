// Modal message boxes on SDL, and the answer list of ENGINE_DIALOGS that lets tests and headless
// runs answer every modal dialog of the engine without a user.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

struct DialogAutomation {
    bool loaded = false;  // ENGINE_DIALOGS has been read
    bool active = false;  // it is set: no dialog is shown to a user
    std::vector<std::string> answers;
    size_t next = 0;
};

DialogAutomation g_dialogs;

void load_answers() {
    if (g_dialogs.loaded) return;
    g_dialogs.loaded = true;
    const char* env = std::getenv("ENGINE_DIALOGS");
    g_dialogs.active = env != nullptr;
    if (!env) return;
    std::string list = env;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        // An empty list (or a trailing comma) holds no answer rather than an empty one.
        if (comma > start) g_dialogs.answers.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
}

bool has_result(int buttons, int result) {
    switch (buttons) {
        case DIALOG_OK_CANCEL: return result == DIALOG_RESULT_OK || result == DIALOG_RESULT_CANCEL;
        case DIALOG_YES_NO: return result == DIALOG_RESULT_YES || result == DIALOG_RESULT_NO;
        default: return result == DIALOG_RESULT_OK;
    }
}

int first_result(int buttons) { return buttons == DIALOG_YES_NO ? DIALOG_RESULT_YES : DIALOG_RESULT_OK; }

// The result for closing the box without a button (Escape or the window manager).
int dismiss_result(int buttons) {
    switch (buttons) {
        case DIALOG_OK_CANCEL: return DIALOG_RESULT_CANCEL;
        case DIALOG_YES_NO: return DIALOG_RESULT_NO;
        default: return DIALOG_RESULT_OK;
    }
}

// An automatic answer for a message box: "no" and "cancel" take the negative button, "yes",
// "ok" and the answers meant for the engine's own dialogs the positive one, anything else (an
// empty answer once the list is used up) the default.
int answer_result(const std::string& answer, int buttons, int default_result) {
    if (answer == "no" || answer == "cancel") return dismiss_result(buttons);
    if (answer == "yes" || answer == "ok" || answer == "checked" || answer.rfind("text=", 0) == 0 ||
        answer.rfind("path=", 0) == 0)
        return first_result(buttons);
    return default_result;
}

// The dummy and offscreen drivers have no display to show a box on; SDL would still try X11 on
// its own when DISPLAY is set, which a headless run must not do.
bool headless_driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) driver = SDL_getenv("SDL_VIDEODRIVER");
    return driver && (SDL_strcasecmp(driver, "dummy") == 0 || SDL_strcasecmp(driver, "offscreen") == 0);
}

bool show_sdl_box(const char* title, const char* text, int buttons, int default_result, int icon,
                  int& result) {
    SDL_MessageBoxButtonData data[2];
    int count = 0;
    auto add = [&](int id, const char* label) {
        Uint32 flags = 0;
        if (id == default_result) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (id == dismiss_result(buttons)) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data[count++] = SDL_MessageBoxButtonData{flags, id, label};
    };
    switch (buttons) {
        case DIALOG_OK_CANCEL:
            add(DIALOG_RESULT_OK, "OK");
            add(DIALOG_RESULT_CANCEL, "キャンセル");
            break;
        case DIALOG_YES_NO:
            add(DIALOG_RESULT_YES, "はい");
            add(DIALOG_RESULT_NO, "いいえ");
            break;
        default:
            add(DIALOG_RESULT_OK, "OK");
            break;
    }
    Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    if (icon == DIALOG_ICON_ERROR) flags |= SDL_MESSAGEBOX_ERROR;
    else if (icon == DIALOG_ICON_WARNING) flags |= SDL_MESSAGEBOX_WARNING;
    else if (icon == DIALOG_ICON_INFO) flags |= SDL_MESSAGEBOX_INFORMATION;
    SDL_MessageBoxData box{flags, window_sdl_handle(), title, text, count, data, nullptr};
    int id = -1;
    const bool shown = SDL_ShowMessageBox(&box, &id) == 0;
    // The box ran the window system's events while it was up: the engine was answering.
    events_mark_asked();
    if (!shown) return false;
    result = id < 0 ? dismiss_result(buttons) : id;
    return true;
}

}  // namespace

bool platform_dialog_next_answer(std::string& answer) {
    load_answers();
    answer.clear();
    if (!g_dialogs.active) return false;
    if (g_dialogs.next < g_dialogs.answers.size()) answer = g_dialogs.answers[g_dialogs.next++];
    return true;
}

bool platform_headless() { return headless_driver(); }

void platform_dialog_reset() { g_dialogs = DialogAutomation{}; }

void platform_dialog_log(const char* title_utf8, const char* text_utf8) {
    std::string line = "dialog: ";
    auto append = [&line](const char* s) {
        for (; s && *s; ++s) {
            if (*s == '\n') line += "\\n";
            else line += *s;
        }
    };
    append(title_utf8);
    line += " | ";
    append(text_utf8);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

int platform_message_box(const char* title_utf8, const char* text_utf8, int buttons, int default_button,
                         int icon) {
    if (buttons != DIALOG_OK_CANCEL && buttons != DIALOG_YES_NO) buttons = DIALOG_OK;
    int default_result = has_result(buttons, default_button) ? default_button : first_result(buttons);
    if (!title_utf8) title_utf8 = "";
    if (!text_utf8) text_utf8 = "";

    std::string answer;
    if (platform_dialog_next_answer(answer)) {
        platform_dialog_log(title_utf8, text_utf8);
        return answer_result(answer, buttons, default_result);
    }
    int result = 0;
    if (!platform_headless() && show_sdl_box(title_utf8, text_utf8, buttons, default_result, icon, result))
        return result;
    platform_dialog_log(title_utf8, text_utf8);
    return default_result;
}
