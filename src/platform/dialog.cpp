// Modal message boxes: the answer list of ENGINE_DIALOGS that lets tests and headless runs answer
// every modal dialog of the engine without a user, the in-window presenter, and before the game
// window exists the dialog line on stderr with the desktop's message tool.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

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

// The argument vector of a desktop message tool for the box; run without a shell, so no text of
// the game is interpreted (zenity is also told not to read markup).
std::vector<std::string> tool_args(bool kde, const char* title, const char* text, int buttons, int default_result,
                                   int icon) {
    if (kde) {
        std::vector<std::string> a{"kdialog", "--title", title};
        if (buttons == DIALOG_OK) {
            a.push_back(icon == DIALOG_ICON_ERROR ? "--error" : icon == DIALOG_ICON_WARNING ? "--sorry" : "--msgbox");
            a.push_back(text);
            return a;
        }
        a.insert(a.end(), {"--yesno", text, "--yes-label", buttons == DIALOG_YES_NO ? "はい" : "OK", "--no-label",
                           buttons == DIALOG_YES_NO ? "いいえ" : "キャンセル"});
        return a;
    }
    std::vector<std::string> a{"zenity"};
    if (buttons == DIALOG_OK) {
        a.push_back(icon == DIALOG_ICON_ERROR ? "--error" : icon == DIALOG_ICON_WARNING ? "--warning" : "--info");
    } else {
        a.push_back("--question");
        a.push_back(std::string("--ok-label=") + (buttons == DIALOG_YES_NO ? "はい" : "OK"));
        a.push_back(std::string("--cancel-label=") + (buttons == DIALOG_YES_NO ? "いいえ" : "キャンセル"));
        if (default_result != first_result(buttons)) a.push_back("--default-cancel");
    }
    a.insert(a.end(), {"--no-markup", std::string("--title=") + title, std::string("--text=") + text});
    return a;
}

// Asks through the desktop's message tool (KDE's first on a KDE desktop); false when none is
// installed, there is no display, or the tool failed.
bool ask_desktop_tool(const char* title, const char* text, int buttons, int default_result, int icon, int& result) {
    const char* path = std::getenv("PATH");
    if (!path || !platform_desktop_display()) return false;
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const bool kde_first = desktop && std::strstr(desktop, "KDE");
    for (bool kde : {kde_first, !kde_first}) {
        const std::string program = platform_find_program(kde ? "kdialog" : "zenity", path);
        if (program.empty()) continue;
        std::string output;
        int status = -1;
        if (!platform_process_capture(program, tool_args(kde, title, text, buttons, default_result, icon), nullptr,
                                      nullptr, output, status))
            continue;
        // 0 is the first button, 1 the second or a closed box; anything else is a tool that could
        // not show the box.
        if (status != 0 && status != 1) continue;
        result = status == 0 ? first_result(buttons) : dismiss_result(buttons);
        return true;
    }
    return false;
}

MessageBoxPresenterFn g_presenter;

}  // namespace

bool platform_dialog_next_answer(std::string& answer) {
    load_answers();
    answer.clear();
    if (!g_dialogs.active) return false;
    if (g_dialogs.next < g_dialogs.answers.size()) answer = g_dialogs.answers[g_dialogs.next++];
    return true;
}

bool platform_headless() { return headless_driver(); }

bool platform_desktop_display() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return !headless_driver() && ((x && *x) || (wayland && *wayland));
}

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
    if (g_presenter && g_presenter(title_utf8, text_utf8, buttons, default_result, icon, result)) return result;
    platform_dialog_log(title_utf8, text_utf8);
    // The desktop's tool only stands in before the game window exists: once it does, a box the
    // window cannot show has nobody to show it to.
    if (!platform_window_exists() && ask_desktop_tool(title_utf8, text_utf8, buttons, default_result, icon, result))
        return result;
    return default_result;
}

void platform_set_message_box_presenter(MessageBoxPresenterFn fn) { g_presenter = fn; }
