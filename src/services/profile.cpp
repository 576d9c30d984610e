// The profile-string opcodes (55 read, 66 choose file and section, 94 write or delete) and the
// files behind them.
//
// Where the file lives: a bare name ("vestrel.ini") is in the folder of the engine's per-user
// settings, $XDG_CONFIG_HOME/engine/ (default ~/.config/engine/), the place Windows keeps
// bare-named profile files in being the Windows folder; a name with a path separator is a game path
// and goes through the file layer like every other game file (letter case, the write overlay).
// Every write reads the file, edits the one key or section and replaces the file atomically
// (write_file), so no cache can go stale and an interrupted write leaves the old file.
//
// Names of PROFILE_NAME_LIMIT (256) bytes or more do not fit the engine's 256-byte settings: op 66
// refuses them rather than cutting them (a cut file name would name another file). Until the next
// op 66 with usable names (or the next start of the scripts) reads give "" and writes do nothing.
#include <cstdlib>
#include <cstring>

#include "files/files.h"
#include "platform/encoding.h"
#include "platform/host_fs.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "services/path_text.h"
#include "services/profile.h"
#include "services/services.h"

ProfileSettings g_profile{"vestrel.ini", "", true};

namespace {

const char* real_env(const char* name) { return std::getenv(name); }

enum LoadResult { LOAD_OK, LOAD_MISSING, LOAD_FAILED };

// Reads the whole profile file of a game path.
LoadResult load_doc(const std::string& game_path, ProfileDoc& doc) {
    doc = ProfileDoc{};
    std::string host;
    if (!files_find(game_path.c_str(), host)) return LOAD_MISSING;
    int fd = host_open_read(host.c_str());
    if (fd < 0) return LOAD_FAILED;
    int64_t size = host_file_size(fd);
    if (size < 0 || uint64_t(size) > PROFILE_FILE_MAX) {
        host_close(fd);
        return LOAD_FAILED;
    }
    std::string bytes(size_t(size), '\0');
    size_t got = host_read(fd, bytes.data(), bytes.size());
    host_close(fd);
    if (got != bytes.size()) return LOAD_FAILED;
    doc = profile_parse(bytes.data(), bytes.size());
    return LOAD_OK;
}

void op_read_profile_string() {
    std::string key = read_string();
    std::string value;
    if (g_profile.usable) value = profile_read_string(g_profile.file.c_str(), g_profile.section.c_str(), key.c_str());
    store_string_var(1, 0, value.c_str());
}

void op_set_profile_file() {
    std::string file = read_string();
    std::string section = read_string();
    g_profile.usable = file.size() < PROFILE_NAME_LIMIT && section.size() < PROFILE_NAME_LIMIT;
    g_profile.file = g_profile.usable ? file : "";
    g_profile.section = g_profile.usable ? section : "";
}

void op_write_profile_string() {
    std::string key = read_string();
    std::string value = read_string();
    if (!g_profile.usable) return;
    // A failed write is not reported: profile writes are platform calls whose failure the
    // script does not see.
    profile_write_string(g_profile.file.c_str(), g_profile.section.c_str(), key.c_str(), value.c_str());
}

}  // namespace

std::string profile_config_dir(ProfileEnvFn env) {
    const char* config = env("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/engine";
    const char* home = env("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/engine";
    return "";
}

std::string profile_game_path(const char* file_cp932, ProfileEnvFn env) {
    std::string name = file_cp932 ? file_cp932 : "";
    if (name.empty()) return "";
    if (path_has_separator(name)) return path_backslashed(name);
    std::string dir = profile_config_dir(env), dir_cp932;
    // The folder is a host path; the file layer reads a game path that starts with a separator
    // as one, converting its CP932 components back to the host's UTF-8 spelling.
    if (dir.empty() || !utf8_to_cp932(dir, dir_cp932)) return "";
    return path_backslashed(dir_cp932) + "\\" + name;
}

std::string profile_read_string(const char* file_cp932, const char* section, const char* key) {
    std::string path = profile_game_path(file_cp932, real_env);
    if (path.empty()) return "";
    ProfileDoc doc;
    if (load_doc(path, doc) != LOAD_OK) return "";
    std::string value;
    profile_get(doc, section, key, value);
    value.resize(cp932_fit(value.data(), value.size(), PROFILE_VALUE_MAX));
    return value;
}

bool profile_write_string(const char* file_cp932, const char* section, const char* key, const char* value) {
    std::string path = profile_game_path(file_cp932, real_env);
    if (path.empty()) return false;
    ProfileDoc doc;
    // A file that exists but cannot be read is never replaced: that would lose its other keys.
    if (load_doc(path, doc) == LOAD_FAILED) return false;
    bool changed;
    if (!key || !key[0])
        changed = profile_delete_section(doc, section);
    else if (!value || !value[0])
        changed = profile_delete_key(doc, section, key);
    else
        changed = profile_set(doc, section, key, value);
    if (!changed) return true;
    std::string text = profile_text(doc);
    return write_file(path.c_str(), text.data(), uint32_t(text.size()));
}

void profile_register_opcodes() {
    script_register(OP_read_profile_string, op_read_profile_string);
    script_register(OP_set_profile_file, op_set_profile_file);
    script_register(OP_write_profile_string, op_write_profile_string);
}

void profile_reset() { g_profile = ProfileSettings{"vestrel.ini", "", true}; }
