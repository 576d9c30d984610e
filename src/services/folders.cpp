// Special folders of op 36, as this engine lays them out on a Linux desktop.
//
// 0, the Windows folder: the engine's settings folder ($XDG_CONFIG_HOME/engine), because that is
//    where bare-named profile files live, as they live in the Windows folder on Windows; a game that
//    builds "<Windows folder>\\vestrel.ini" reaches the same file as the bare name.
// 1, the system folder: the game folder, where the engine finds the libraries a script loads, as
//    Windows finds them in the system folder.
// 2-4, desktop, documents, pictures: the XDG user directories (user-dirs.dirs, as xdg-user-dir reads
//    it), else $HOME/Desktop, $HOME/Documents, $HOME/Pictures. Whether the folder exists is not
//    checked (file writes create missing folders).
// 5, the temporary folder: $TMPDIR, else /tmp, with a trailing separator.
//
// Scripts get the paths in CP932 with backslashes ("\\home\\ann\\Pictures"), the form Windows
// paths have: the file layer reads a path starting with a backslash as a host path, so a game
// that appends "\\shot.bmp" and writes the file, or splits the path at its last backslash, works.
#include <cstring>

#include "platform/encoding.h"
#include "platform/host_fs.h"
#include "services/path_text.h"
#include "services/profile.h"
#include "services/system.h"

namespace {

bool absolute(const char* p) { return p && p[0] == '/'; }

std::string without_trailing_slashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool read_small_file(const std::string& path, std::string& text) {
    int fd = host_open_read(path.c_str());
    if (fd < 0) return false;
    int64_t size = host_file_size(fd);
    bool ok = size >= 0 && size <= (1 << 20);
    if (ok) {
        text.assign(size_t(size), '\0');
        ok = host_read(fd, text.data(), text.size()) == text.size();
    }
    host_close(fd);
    return ok;
}

// The value of a shell word as the sourcing shell would see it: double quotes and backslash
// escapes undone (inside double quotes a backslash escapes only $ ` " \ and a line break).
std::string shell_word(const std::string& s, size_t i) {
    std::string out;
    bool quoted = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && i + 1 < s.size()) {
            char n = s[i + 1];
            if (!quoted || n == '$' || n == '`' || n == '"' || n == '\\') {
                out += n;
                ++i;
            } else {
                out += c;
            }
        } else if (!quoted && (c == ' ' || c == '\t' || c == '#')) {
            break;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

bool xdg_user_dir_parse(const std::string& text, const char* name, const char* home, std::string& path) {
    const std::string prefix = std::string("XDG_") + name + "_DIR=";
    bool found = false;
    std::string value;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t i = start;
        while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (text.compare(i, prefix.size(), prefix) == 0) {
            value = shell_word(text.substr(0, end), i + prefix.size());
            found = true;
        }
        start = end + 1;
    }
    if (!found) return false;
    for (const char* var : {"$HOME", "${HOME}"}) {
        size_t n = std::strlen(var);
        if (value.compare(0, n, var) == 0 && (value.size() == n || value[n] == '/')) {
            if (!absolute(home)) return false;
            value = std::string(home) + value.substr(n);
            break;
        }
    }
    if (!absolute(value.c_str())) return false;
    path = without_trailing_slashes(value);
    return true;
}

bool special_folder_host(int folder, EnvFn env, const std::string& game_dir, std::string& host) {
    const char* home = env("HOME");
    switch (folder) {
        case FOLDER_WINDOWS:
            host = profile_config_dir(env);
            return !host.empty();
        case FOLDER_SYSTEM:
            if (game_dir.empty()) return false;
            host = without_trailing_slashes(game_dir);
            return true;
        case FOLDER_DESKTOP:
        case FOLDER_DOCUMENTS:
        case FOLDER_PICTURES: {
            static const char* const xdg[] = {"DESKTOP", "DOCUMENTS", "PICTURES"};
            static const char* const fallback[] = {"Desktop", "Documents", "Pictures"};
            const int k = folder - FOLDER_DESKTOP;
            if (!absolute(home)) return false;
            const char* config = env("XDG_CONFIG_HOME");
            std::string dirs = (absolute(config) ? std::string(config) : std::string(home) + "/.config") +
                               "/user-dirs.dirs";
            std::string text;
            if (read_small_file(dirs, text) && xdg_user_dir_parse(text, xdg[k], home, host)) return true;
            host = without_trailing_slashes(home) + "/" + fallback[k];
            return true;
        }
        case FOLDER_TEMP: {
            const char* tmp = env("TMPDIR");
            host = without_trailing_slashes(absolute(tmp) ? tmp : "/tmp");
            return true;
        }
        default:
            return false;
    }
}

bool special_folder_script_path(int folder, const std::string& host, std::string& cp932) {
    if (host.find('\\') != std::string::npos) return false;
    std::string out;
    if (!utf8_to_cp932(host, out)) return false;
    out = path_backslashed(out);
    if (folder == FOLDER_TEMP && (out.empty() || out.back() != '\\')) out += '\\';
    if (out.size() > FOLDER_PATH_MAX - 1) return false;
    cp932 = out;
    return true;
}
