// Op 77, shell execute, on a Linux desktop: documents, folders and URLs go to xdg-open, programs
// are started directly (fork and exec, never through a shell, so nothing in the command line is
// interpreted by one).
//
// Results: 42 when the program or xdg-open was started; 2 when the file is not found; 3 when the
// working directory is not found; 5 when the file cannot be run (no permission, not a format the
// host runs); 8 when no process can be made or the command line is 2048 bytes or longer (it is
// refused, not cut: a cut command line would run something the game did not ask for); 31 for a verb
// other than the default ones ("", "open", "explore", "runas", which opens without elevation) or
// when xdg-open is not installed.
//
// Consent: web and mail URLs, and the programs and documents inside the game folder, open as the
// game asks. Any other program, document or URL scheme on the host gives 5 (cannot be run) and a
// porting-report note unless the player allowed programs (--allow-programs, --trust-game).
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "files/files.h"
#include "platform/encoding.h"
#include "platform/host_fs.h"
#include "platform/platform.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "services/path_text.h"
#include "services/services.h"
#include "services/shell_execute.h"

namespace {

bool ascii_equal_nocase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

// "scheme:..." with a scheme of two or more characters ("C:\x" is a drive, not a URL).
bool is_url(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    return i >= 2 && i < s.size() && s[i] == ':' && std::isalpha(static_cast<unsigned char>(s[0]));
}

bool is_dir(const std::string& host) {
    HostStat st;
    return host_stat(host.c_str(), st) && st.is_dir;
}

// The executable of that name in a folder of $PATH, or "". Without $PATH the usual program
// folders are searched.
std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    return platform_find_program(name, path ? path : "/usr/local/bin:/usr/bin:/bin");
}

int open_with_desktop(const std::string& target, const std::string& workdir) {
    std::string opener = find_on_path("xdg-open");
    if (opener.empty()) return SE_ERR_NOASSOC;
    return shell_spawn(opener, {target}, workdir);
}

bool g_programs_allowed = false;

// A game that is trusted with the whole file system (confinement off) may run programs too.
bool programs_allowed() { return g_programs_allowed || !files_confined(); }

// URLs that open a web page or a mail form: the desktop's handlers for them show, they do not run.
bool web_url(const std::string& s) {
    for (const char* scheme : {"http:", "https:", "mailto:"}) {
        size_t n = std::strlen(scheme);
        if (s.size() >= n && ascii_equal_nocase(s.substr(0, n), scheme)) return true;
    }
    return false;
}

int refuse(const std::string& file) {
    port_note("outside", ("run: " + cp932_to_utf8(file)).c_str());
    return SE_ERR_ACCESSDENIED;
}

int result_of_start(ProcessStart r) {
    switch (r) {
        case PROCESS_STARTED: return SHELL_OK;
        case PROCESS_NOT_FOUND: return SE_ERR_FNF;
        case PROCESS_NOT_A_FOLDER: return SE_ERR_PNF;
        case PROCESS_NO_RESOURCES: return SE_ERR_OOM;
        case PROCESS_REFUSED: break;
    }
    return SE_ERR_ACCESSDENIED;
}

void op_shell_execute() {
    std::string verb = read_string();
    std::string command = read_string();
    std::string directory = read_string();
    g_script.ints[0] = shell_execute(verb.c_str(), command.c_str(), directory.c_str());
}

}  // namespace

std::vector<std::string> split_command_arguments(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    bool in_arg = false;
    size_t backslashes = 0;  // run of backslashes just before the current position
    int quotes = 0;          // quoting state: 0 outside quotes
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if ((c == ' ' || c == '\t') && quotes == 0) {
            if (in_arg) out.push_back(cur);
            cur.clear();
            in_arg = false;
            backslashes = 0;
            ++i;
            continue;
        }
        in_arg = true;
        const size_t len = cp932_char_len(s.data(), i, s.size());
        if (len == 2) {
            cur.append(s, i, 2);
            backslashes = 0;
            i += 2;
        } else if (c == '\\') {
            cur += c;
            ++backslashes;
            ++i;
        } else if (c == '"') {
            if (backslashes % 2 == 0) {
                cur.resize(cur.size() - backslashes / 2);  // the quote itself is dropped
                ++quotes;
            } else {
                cur.resize(cur.size() - backslashes / 2 - 1);
                cur += '"';
            }
            backslashes = 0;
            ++i;
            // A run of further quotes: every third one (counting the quotes that opened and closed
            // the quoted part) is a literal quote.
            while (i < s.size() && s[i] == '"') {
                if (++quotes == 3) {
                    cur += '"';
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2) quotes = 0;
        } else {
            cur += c;
            backslashes = 0;
            ++i;
        }
    }
    if (in_arg) out.push_back(cur);
    return out;
}

int shell_spawn(const std::string& program, const std::vector<std::string>& args, const std::string& workdir) {
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());
    return result_of_start(platform_process_start(program, argv, workdir));
}

int shell_execute(const char* verb_in, const char* command_line, const char* directory_in) {
    const std::string verb = verb_in ? verb_in : "";
    const std::string command = command_line ? command_line : "";
    const std::string directory = directory_in ? directory_in : "";
    if (command.size() > SHELL_COMMAND_MAX) return SE_ERR_OOM;
    if (!verb.empty() && !ascii_equal_nocase(verb, "open") && !ascii_equal_nocase(verb, "explore") &&
        !ascii_equal_nocase(verb, "runas"))
        return SE_ERR_NOASSOC;

    const size_t space = command.find(' ');
    const std::string file = command.substr(0, space);
    const bool has_params = space != std::string::npos;
    const std::string params = has_params ? command.substr(space + 1) : "";
    if (file.empty()) return SE_ERR_FNF;

    std::string workdir;
    if (!directory.empty() && (!files_locate(directory.c_str(), workdir) || !is_dir(workdir))) return SE_ERR_PNF;

    if (is_url(file)) {
        if (!web_url(file) && !programs_allowed()) return refuse(file);
        return open_with_desktop(cp932_to_utf8(file), workdir);
    }

    std::string host;
    bool found = false;
    if (!directory.empty() && file[0] != '\\' && file[0] != '/')
        found = files_locate((directory + "\\" + file).c_str(), host);
    if (!found) found = files_locate(file.c_str(), host);
    if (!found && !path_has_separator(file)) {
        host = find_on_path(cp932_to_utf8(file));
        found = !host.empty();
    }
    if (!found) {
        files_find(file.c_str(), host);  // for the porting report's missing files
        return SE_ERR_FNF;
    }
    if (host[0] != '/') {
        // Relative to the game folder, which stays the current folder; the program may start in
        // another working directory.
        const std::string cwd = platform_current_dir();
        if (!cwd.empty()) host = cwd + "/" + host;
    }
    // The game's own programs and documents are the game; anything else on the host needs the
    // player's consent.
    if (!programs_allowed() && !files_inside_game(host)) return refuse(file);
    if (!is_dir(host) && platform_program_file(host.c_str())) {
        std::vector<std::string> args;
        if (has_params)
            for (const std::string& a : split_command_arguments(params)) args.push_back(cp932_to_utf8(a));
        return shell_spawn(host, args, workdir);
    }
    return open_with_desktop(host, workdir);
}

void shell_set_programs_allowed(bool allowed) { g_programs_allowed = allowed; }

void shell_register_opcodes() { script_register(OP_shell_execute, op_shell_execute); }
