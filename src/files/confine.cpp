// Where a game may read and write on the host. A game folder is untrusted input: its scripts may
// write only below the roots the engine grants (the game folder, its write overlay, the settings
// folder, the special folders the game was told, the files the player chose) and read only near
// the game. Paths are compared after resolving symbolic links and ".." the way the kernel will.
#include <atomic>
#include <mutex>
#include <vector>

#include "files/files.h"
#include "files/files_internal.h"
#include "platform/encoding.h"
#include "platform/host_fs.h"
#include "platform/platform.h"

namespace {

struct ConfineRoot {
    std::string path;  // resolved, absolute, without a trailing slash ("/" for the root itself)
    int uses;          // FILES_READ | FILES_WRITE
};

struct ConfineState {
    std::mutex lock;
    std::vector<ConfineRoot> roots;
    std::vector<std::string> game;    // the game folder and its overlays, resolved
    std::vector<std::string> chosen;  // files the player chose, resolved
};

ConfineState& confine_state() {
    static ConfineState state;
    return state;
}

std::atomic<bool> g_confined{false};

std::string parent_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

bool inside(const std::string& path, const std::string& root) {
    if (root == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

bool inside_any(const std::string& path, const std::vector<std::string>& roots) {
    for (const std::string& r : roots)
        if (inside(path, r)) return true;
    return false;
}

void add_root(ConfineState& s, const std::string& host, int uses) {
    std::string real;
    if (host.empty() || !files_resolved_path(host, real)) return;
    for (ConfineRoot& r : s.roots)
        if (r.path == real) {
            r.uses |= uses;
            return;
        }
    s.roots.push_back(ConfineRoot{real, uses});
}

}  // namespace

bool files_resolved_path(const std::string& host, std::string& out) {
    if (host.empty()) return false;
    if (host_real_path(host.c_str(), out)) return true;
    // Part of the path is missing (a file or folders about to be written). Walk it as the kernel
    // will once the missing folders exist: existing components with their links resolved, ".."
    // stepping to the parent of what was reached, missing names taken as they are.
    std::string cur = "/";
    if (host[0] != '/') {
        cur = platform_current_dir();
        if (cur.empty() || !host_real_path(cur.c_str(), cur)) return false;
    }
    size_t start = 0;
    while (start <= host.size()) {
        size_t end = host.find('/', start);
        if (end == std::string::npos) end = host.size();
        std::string name = host.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            cur = parent_of(cur);
            continue;
        }
        std::string next = cur == "/" ? "/" + name : cur + "/" + name;
        std::string real;
        if (host_real_path(next.c_str(), real))
            cur = real;
        else if (host_is_symlink(next.c_str()))
            return false;  // a dangling link: where a write through it lands is the link's to say
        else
            cur = next;
    }
    out = cur;
    return true;
}

void files_set_confined(bool confined) { g_confined = confined; }

bool files_confined() { return g_confined; }

void confine_reset(const std::string& game_dir, const std::vector<std::string>& overlays) {
    ConfineState& s = confine_state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.roots.clear();
    s.game.clear();
    s.chosen.clear();
    std::string game;
    if (files_resolved_path(game_dir, game)) {
        s.game.push_back(game);
        s.roots.push_back(ConfineRoot{game, FILES_READ | FILES_WRITE});
        // Games of a series read their siblings' folders for bonus content.
        s.roots.push_back(ConfineRoot{parent_of(game), FILES_READ});
    }
    for (const std::string& o : overlays) {
        std::string real;
        if (o.empty() || !files_resolved_path(o, real)) continue;
        s.game.push_back(real);
        s.roots.push_back(ConfineRoot{real, FILES_READ | FILES_WRITE});
    }
}

void files_allow_folder(const std::string& host_folder, int uses) {
    ConfineState& s = confine_state();
    std::lock_guard<std::mutex> hold(s.lock);
    add_root(s, host_folder, uses);
}

void files_allow_file(const std::string& host_file) {
    std::string real;
    if (!files_resolved_path(host_file, real)) return;
    ConfineState& s = confine_state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.chosen.push_back(real);
}

bool files_allowed(const std::string& host, int use) {
    if (!g_confined) return true;
    std::string real;
    if (!files_resolved_path(host, real)) return false;
    ConfineState& s = confine_state();
    std::lock_guard<std::mutex> hold(s.lock);
    for (const std::string& c : s.chosen)
        if (real == c || (use == FILES_FOLDER && inside(c, real))) return true;
    for (const ConfineRoot& r : s.roots) {
        if ((r.uses & use) && inside(real, r.path)) return true;
        // The folders on the way to a place the game may write (a settings folder not made yet).
        if (use == FILES_FOLDER && (r.uses & FILES_WRITE) && inside(r.path, real)) return true;
    }
    return false;
}

bool files_inside_game(const std::string& host) {
    std::string real;
    if (!files_resolved_path(host, real)) return false;
    ConfineState& s = confine_state();
    std::lock_guard<std::mutex> hold(s.lock);
    return inside_any(real, s.game);
}

void files_note_refused(const char* what, const char* game_name) {
    port_note("outside", (std::string(what) + ": " + cp932_to_utf8(game_name ? game_name : "")).c_str());
}
