// File writing: the path check, folder creation and the one general file writer. Paths are game
// paths (backslash-separated CP932, relative to the game folder), mapped by files_write_path.
//
// write_file never leaves a half-written file: the data goes to a new temporary file in the target
// folder, is flushed to the device and then renamed over the old file. Any failure, a short write
// included, leaves the old file as it was and removes the temporary file. Folders created before a
// later failure stay.
#include <atomic>
#include <cstring>
#include <vector>

#include "files/files.h"
#include "files/files_internal.h"
#include "platform/encoding.h"
#include "platform/host_fs.h"

namespace {

constexpr size_t MAX_GAME_PATH = 4096;  // bounds the folder recursion as well

std::string host_folder_of(const std::string& host) {
    size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return host.substr(0, slash == 0 ? 1 : slash);
}

std::string host_name_of(const std::string& host) {
    size_t slash = host.find_last_of('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// Creates the one folder `path` names; true when it exists as a folder afterwards.
bool make_one_folder(const std::string& path) {
    std::string host;
    if (files_write_target(path.c_str(), host, FILES_FOLDER) != FILES_MAP_OK) {
        // A folder that is there already needs no write, wherever it is ("..\game\x").
        HostStat st;
        return files_locate(path.c_str(), host) && host_stat(host.c_str(), st) && st.is_dir;
    }
    switch (host_mkdir(host.c_str())) {
        case HOST_MKDIR_CREATED:
            files_cache_note_created(host_folder_of(host), host_name_of(host));
            return true;
        case HOST_MKDIR_EXISTS: {
            HostStat st;
            return host_stat(host.c_str(), st) && st.is_dir;
        }
        default:
            return false;
    }
}

// Creates the folder, creating its missing parents first, outermost first.
bool make_folders(const std::string& path) {
    if (path.empty()) return false;
    if (make_one_folder(path)) return true;
    size_t sep = last_separator(path);
    if (sep == std::string::npos || sep == 0) return false;
    if (!make_folders(path.substr(0, sep))) return false;
    return make_one_folder(path);
}

bool is_relative(const char* path) { return path[0] != '\\' && path[0] != '/'; }

constexpr const char* TEMP_PREFIX = ".engine-write-";

// The process identifier in a temporary file name of write_file; 0 when it is not one.
uint32_t temporary_owner(const std::string& name) {
    const size_t prefix = std::strlen(TEMP_PREFIX);
    if (name.compare(0, prefix, TEMP_PREFIX) != 0 || name.size() < prefix + 7 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
        return 0;
    uint64_t pid = 0;
    size_t i = prefix;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid <= UINT32_MAX; ++i) pid = pid * 10 + uint64_t(name[i] - '0');
    if (i == prefix || i >= name.size() || name[i] != '-' || pid > UINT32_MAX) return 0;
    size_t digits = ++i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    if (i == digits || i != name.size() - 4) return 0;
    return static_cast<uint32_t>(pid);
}

void clean_folder(const std::string& folder, int depth, int& budget) {
    std::vector<std::string> names;
    if (budget <= 0 || !host_list(folder.c_str(), names)) return;
    for (const std::string& name : names) {
        if (--budget <= 0) return;
        std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
        if (host_is_symlink(path.c_str())) continue;
        HostStat st;
        if (!host_stat(path.c_str(), st)) continue;
        if (st.is_dir) {
            if (depth > 0) clean_folder(path, depth - 1, budget);
        } else if (uint32_t pid = temporary_owner(name); st.is_file && pid && !host_process_alive(pid)) {
            host_remove(path.c_str());
        }
    }
}

}  // namespace

bool is_valid_path(const char* path) {
    if (!path) return false;
    size_t n = std::strlen(path);
    for (size_t i = 0; i < n;) {
        size_t len = cp932_char_len(path, i, n);
        if (len == 1) {
            switch (path[i]) {
                case '/': case ',': case ';': case '*': case '?': case '"': case '<': case '>':
                case '|':
                    return false;
                case ':':
                    if (i != 1) return false;
                    break;
                default:
                    break;
            }
        }
        i += len;
    }
    return true;
}

bool create_directories(const char* path) {
    if (!path) return false;
    // A trailing backslash needs no special case: the path mapping skips empty components.
    std::string p(path);
    if (p.empty() || p.size() > MAX_GAME_PATH) return false;
    if (is_relative(path) && !files_overlay_ready()) return false;
    return make_folders(p);
}

bool write_file(const char* path, const void* data, uint32_t count) {
    if (!path || !is_valid_path(path)) return false;
    if (!data && count > 0) return false;
    size_t n = std::strlen(path);
    if (n == 0 || n > MAX_GAME_PATH) return false;
    size_t sep = last_separator(path);
    if (sep == n - 1) return false;  // no file-name part
    std::string target;
    if (files_write_target(path, target) == FILES_MAP_REFUSED) {
        files_note_refused("write", path);
        return false;
    }
    if (sep != std::string::npos && sep > 0 && !create_directories(std::string(path, sep).c_str()))
        return false;
    if (is_relative(path) && !files_overlay_ready()) return false;

    std::string host = files_write_path(path);
    if (host.empty()) return false;
    std::string folder = host_folder_of(host);
    std::string name = host_name_of(host);

    static std::atomic<uint32_t> serial{0};  // file names are TEMP_PREFIX PID "-" serial ".tmp"
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = folder + (folder.back() == '/' ? "" : "/") + TEMP_PREFIX +
               std::to_string(host_process_id()) + "-" + std::to_string(serial++) + ".tmp";
        fd = host_create_new(temp.c_str());
    }
    if (fd < 0) return false;
    bool ok = host_write(fd, data, count) && host_sync(fd);
    ok = host_close(fd) && ok;
    if (!ok || !host_rename(temp.c_str(), host.c_str())) {
        host_remove(temp.c_str());
        return false;
    }
    host_sync_dir(folder.c_str());
    files_cache_note_created(folder, name);
    return true;
}

void files_clean_temporaries(const std::string& host_folder, int depth) {
    // Bounded, so that a game folder holding a whole disk does not hold up the start.
    int budget = 100000;
    if (!host_folder.empty()) clean_folder(host_folder, depth, budget);
}
