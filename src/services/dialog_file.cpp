// The save-file prompt of op_system_dialog: the proposed path split into a folder to open in and
// a proposed name, the desktop's file chooser (zenity or kdialog, spawned without a shell) or an
// in-window path field, the default extension and the question before overwriting, and the
// chosen host path turned back into a game path.
//
// The engine's current directory is never changed: the folder to open in is handed to the chooser
// instead, so a relative game path means the same thing before, during and after the prompt (the
// sound streaming thread opens files meanwhile, which a process-wide change would disturb).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/encoding.h"
#include "platform/host_fs.h"
#include "platform/platform.h"
#include "services/dialogs.h"
#include "shell/shell.h"
#include "text/font.h"

namespace {

const char TITLE_UTF8[] = "スクリーンショットの保存";
// スクリーンショットの保存
const char TITLE_CP932[] =
    "\x83X\x83N\x83\x8a\x81[\x83\x93\x83V\x83\x87\x83" "b\x83g\x82\xcc\x95\xdb\x91\xb6";
const char FILTER_IMAGES[] = "画像ファイル(*.bmp)";
const char FILTER_ALL[] = "全てのファイル(*.*)";
// The longest path the in-window field takes: the 260-byte name buffer less its terminator.
constexpr int32_t PATH_FIELD_CHARS = 259;

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string last_component(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string current_directory() {
    const std::string cwd = platform_current_dir();
    return cwd.empty() ? "." : cwd;
}

// The full path of a program found on PATH; "" when none (also without a PATH).
std::string find_program(const char* name) {
    const char* path = std::getenv("PATH");
    return path ? platform_find_program(name, path) : "";
}

// Keeps the engine window painted while a chooser runs; other events wait for the main loop in
// `deferred_events` (a std::vector<PlatformEvent>).
void pump_while_blocked(void* deferred_events) {
    auto& deferred = *static_cast<std::vector<PlatformEvent>*>(deferred_events);
    PlatformEvent ev;
    while (platform_poll_event(ev)) {
        if (ev.type == EV_EXPOSE) screen_paint();
        else if (ev.type == EV_DISPLAY_CHANGE) window_handle_event(ev);
        else if (ev.type != EV_MOUSE_MOVE && ev.type != EV_BUTTON_DOWN && ev.type != EV_BUTTON_UP &&
                 ev.type != EV_KEY_DOWN && ev.type != EV_TEXT && ev.type != EV_WHEEL)
            deferred.push_back(ev);
    }
}

// Runs a chooser with its argument vector (no shell), its standard output read as the chosen
// path. OK with exit status 0 and a path, CANCEL with status 1, UNAVAILABLE for anything else
// (it could not start, found no display, or failed).
PromptResult run_chooser(const std::string& program, const std::vector<std::string>& args, std::string& chosen) {
    // The toolkits' warnings on standard error are not the engine's messages: they are discarded.
    std::string text;
    int status = -1;
    std::vector<PlatformEvent> deferred;
    if (!platform_process_capture(program, args, pump_while_blocked, &deferred, text, status))
        return PROMPT_UNAVAILABLE;
    for (const PlatformEvent& ev : deferred) platform_post_event(ev);
    // The engine is ending: the chooser was ended with it, and nothing else is offered.
    if (platform_stop_requested()) return PROMPT_CANCEL;
    // The game window gets the focus back from the chooser, as an owner window does when its
    // modal dialog closes.
    platform_window_raise();
    if (status == 1) return PROMPT_CANCEL;
    if (status != 0) return PROMPT_UNAVAILABLE;  // a failure, or ended by a signal
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return PROMPT_CANCEL;
    chosen = text;
    return PROMPT_OK;
}

// The desktop's chooser, KDE's first on a KDE desktop.
PromptResult desktop_chooser(const std::string& start, std::string& chosen) {
    if (!platform_desktop_display()) return PROMPT_UNAVAILABLE;
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const bool kde = desktop && std::strstr(desktop, "KDE");
    const char* order[2] = {kde ? "kdialog" : "zenity", kde ? "zenity" : "kdialog"};
    for (const char* name : order) {
        std::string program = find_program(name);
        if (program.empty()) continue;
        std::vector<std::string> args =
            std::strcmp(name, "zenity") == 0 ? dialog_zenity_args(start) : dialog_kdialog_args(start);
        PromptResult r = run_chooser(program, args, chosen);
        if (r != PROMPT_UNAVAILABLE) return r;
    }
    return PROMPT_UNAVAILABLE;
}

// The in-window path field: the input dialog with the prompt's title, holding the start path.
PromptResult path_field(const std::string& start, const std::string& folder, std::string& chosen) {
    if (!dialog_can_show()) return PROMPT_UNAVAILABLE;
    FontBuffer* font = dialog_font_create(false);
    DialogState st = dialog_input_create(TITLE_CP932, font, PATH_FIELD_CHARS);
    st.caption_font = dialog_font_create(true);
    dialog_insert_text(st, utf8_to_cp932_lossy(start));
    int32_t result = dialog_run(st);
    std::string typed = cp932_to_utf8(st.edit_text);
    dialog_close_fonts(st);
    if (result != 1) return PROMPT_CANCEL;
    if (typed.empty()) typed = last_component(start);
    if (typed.empty()) return PROMPT_CANCEL;
    chosen = typed[0] == '/' ? typed : join(folder, typed);
    return PROMPT_OK;
}

// "NAME は既に存在します。\n上書きしますか？": true for Yes.
bool confirm_overwrite(const std::string& path) {
    std::string text = last_component(path) + " は既に存在します。\n上書きしますか？";
    return platform_message_box(TITLE_UTF8, text.c_str(), DIALOG_YES_NO, DIALOG_RESULT_NO, DIALOG_ICON_WARNING) ==
           DIALOG_RESULT_YES;
}

bool is_folder(const std::string& path) {
    HostStat st;
    return host_stat(path.c_str(), st) && st.is_dir;
}

}  // namespace

ProposedPath dialog_split_path(const char* text) {
    ProposedPath p{false, "", ""};
    if (!text) return p;
    const size_t n = std::strlen(text);
    size_t last = std::string::npos;
    for (size_t i = 0; i < n; i += cp932_char_len(text, i, n))
        if (text[i] == '\\') last = i;
    if (last == std::string::npos) {
        p.name.assign(text, n);
        return p;
    }
    p.has_folder = true;
    p.folder.assign(text, last);
    p.name.assign(text + last + 1, n - last - 1);
    return p;
}

std::string dialog_prompt_folder(const ProposedPath& proposed, const std::string& fallback) {
    if (!proposed.has_folder || proposed.folder.empty()) return fallback;
    std::string host;
    // Only where the prompt opens: the player chooses, so the game's read limits do not apply.
    if (!files_locate(proposed.folder.c_str(), host) || !is_folder(host)) return fallback;
    return host[0] == '/' ? host : join(fallback, host);
}

std::string dialog_with_extension(const std::string& host_path) {
    std::string name = last_component(host_path);
    if (name.empty() || name.find('.') != std::string::npos) return host_path;
    return host_path + ".bmp";
}

bool dialog_game_path(const std::string& host_path, std::string& game_cp932) {
    if (host_path.empty() || host_path[0] != '/' || host_path.find('\\') != std::string::npos) return false;
    std::string cp932;
    if (!utf8_to_cp932(host_path, cp932)) return false;
    for (size_t i = 0; i < cp932.size(); i += cp932_char_len(cp932.data(), i, cp932.size()))
        if (cp932[i] == '/') cp932[i] = '\\';
    game_cp932 = cp932;
    return true;
}

std::vector<std::string> dialog_zenity_args(const std::string& start_file) {
    return {"zenity",
            "--file-selection",
            "--save",
            "--confirm-overwrite",
            std::string("--title=") + TITLE_UTF8,
            "--filename=" + start_file,
            std::string("--file-filter=") + FILTER_IMAGES + " | *.bmp",
            // Host names need not have a dot: all files are "*".
            std::string("--file-filter=") + FILTER_ALL + " | *"};
}

std::vector<std::string> dialog_kdialog_args(const std::string& start_file) {
    return {"kdialog", "--title", TITLE_UTF8, "--getsavefilename", start_file,
            std::string("*.bmp|") + FILTER_IMAGES + "\n*|" + FILTER_ALL};
}

namespace {
// The player's choice as the game path handed to the script; the game may write that one file.
bool chosen_game_path(const std::string& host_path, std::string& game_cp932) {
    if (!dialog_game_path(host_path, game_cp932)) return false;
    files_allow_file(host_path);
    return true;
}
}  // namespace

bool dialog_save_prompt(const char* proposed_cp932, std::string& path_cp932) {
    const char* text = proposed_cp932 ? proposed_cp932 : "";
    const ProposedPath proposed = dialog_split_path(text);
    const std::string folder = dialog_prompt_folder(proposed, current_directory());
    std::string start = join(folder, cp932_to_utf8(proposed.name));

    std::string answer;
    if (platform_dialog_next_answer(answer)) {
        platform_dialog_log(TITLE_UTF8, cp932_to_utf8(text).c_str());
        if (answer == "cancel" || answer == "no") return false;
        std::string chosen = answer.rfind("path=", 0) == 0 ? answer.substr(5) : start;
        if (chosen.empty() || chosen.back() == '/') return false;  // no name to save under
        if (chosen[0] != '/') chosen = join(folder, chosen);
        return chosen_game_path(dialog_with_extension(chosen), path_cp932);
    }

    for (;;) {
        std::string chosen;
        PromptResult r = desktop_chooser(start, chosen);
        const bool from_chooser = r != PROMPT_UNAVAILABLE;
        if (r == PROMPT_UNAVAILABLE) r = path_field(start, folder, chosen);
        if (r == PROMPT_UNAVAILABLE) {
            // Nobody to ask: the default button saves under the proposed name.
            platform_dialog_log(TITLE_UTF8, cp932_to_utf8(text).c_str());
            if (proposed.name.empty()) return false;
            return chosen_game_path(dialog_with_extension(start), path_cp932);
        }
        if (r == PROMPT_CANCEL) return false;
        if (is_folder(chosen)) {
            start = join(chosen, "");
            continue;
        }
        const std::string full = dialog_with_extension(chosen);
        // The desktop chooser asked about the name it returned; a name the extension was added
        // to, or one typed into the in-window field, is asked about here.
        const bool asked = from_chooser && full == chosen;
        if (!asked && host_exists(full.c_str()) && !confirm_overwrite(full)) {
            start = full;
            continue;
        }
        return chosen_game_path(full, path_cp932);
    }
}
