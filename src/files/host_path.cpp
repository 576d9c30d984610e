// The mapping of game paths (Windows paths in CP932, relative to the game folder) to host paths.
//
// Each component is tried first as spelt (converted to UTF-8, then as raw bytes), which needs no
// folder listing; otherwise it is matched against the folder's names by host_name_key, the way a
// Windows file system matches names (case-insensitively, composed and decomposed spellings alike).
// Listings are cached per host folder and read again when the folder's modification time changes;
// a listing read so soon after a change that a later change may share its time stamp is read again
// once on a miss. The main thread and the sound streaming thread both open files, so the state is
// guarded by one mutex.
//
// Paths: a path starting with a separator is a host absolute path ("\usr\share\x" is /usr/share/x),
// for the engine's own callers and tools; a path with a drive letter ("C:\x") names no host file and
// is never mapped (reads fail, writes fail). A path holding a character that Windows file names
// cannot contain (* ? " < > | or a colon) is never mapped either, so that, as on Windows, such a
// name cannot be opened even though the host would allow it.
//
// While confined (confine.cpp), a mapped path is kept only when it lies where the game may read or
// write; Windows device names and control bytes never map, and trailing dots and blanks of the
// last name are dropped (naming.cpp).
//
// The write overlay: when the game folder is not writable, writes go below
// $XDG_DATA_HOME/engine/<game folder name>-<hash of its path>/ (default ~/.local/share) and reads
// look there first, then in the older overlay named after the folder alone.
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "files/files.h"
#include "files/files_internal.h"
#include "platform/encoding.h"
#include "platform/host_fs.h"

namespace {

// A listing read less than this long after the folder's last change may miss a later change that
// got the same time stamp (coarse file-system clocks).
constexpr int64_t RACY_NS = 2000000000;

struct FolderListing {
    int64_t mtime_ns = 0;   // the folder's modification time when it was listed
    int64_t listed_ns = 0;  // when it was listed
    std::unordered_map<std::string, std::string> names;  // host_name_key -> host name
};

struct FilesState {
    std::mutex lock;
    std::string game_dir;     // host folder of relative game paths; "." before files_init
    std::string overlay_dir;  // empty: writes go to the game folder
    std::string legacy_overlay;  // the overlay's older name (no hash): read after the overlay
    std::unordered_map<std::string, FolderListing> listings;  // by host folder path
    uint64_t listing_reads = 0;
};

FilesState& files_state() {
    static FilesState state;
    return state;
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool is_ascii(const std::string& s) {
    for (char c : s)
        if (static_cast<uint8_t>(c) >= 0x80) return false;
    return true;
}

// True when a game path can name a file at all (see the top of this file).
bool mappable(const char* path) {
    if (!path || !path[0]) return false;
    size_t n = std::strlen(path);
    if (n > 4096) return false;
    size_t name_start = 0;
    for (size_t i = 0; i <= n;) {
        size_t len = i < n ? cp932_char_len(path, i, n) : 1;
        if (len == 1) {
            char c = i < n ? path[i] : '\\';
            if (static_cast<uint8_t>(c) < 0x20) return false;  // control bytes
            switch (c) {
                case '*': case '?': case '"': case '<': case '>': case '|': case ':': return false;
                case '\\': case '/':
                    if (is_device_name(std::string_view(path + name_start, i - name_start))) return false;
                    name_start = i + 1;
                    break;
                default: break;
            }
        }
        i += len;
    }
    return true;
}

// The host spelling of a component that does not exist yet: UTF-8 when the CP932 name converts
// without loss, else the raw bytes.
std::string new_component(const std::string& part) {
    if (is_ascii(part)) return part;
    std::string utf8 = cp932_to_utf8(part), back;
    if (utf8_to_cp932(utf8, back) && back == part) return utf8;
    return part;
}

// The folder's listing, read when not cached, when the folder changed, or when `reread`.
// None when the folder cannot be listed. Caller holds the lock.
const FolderListing* folder_listing(FilesState& s, const std::string& folder, bool reread) {
    HostStat st;
    if (!host_stat(folder.c_str(), st) || !st.is_dir) {
        s.listings.erase(folder);
        return nullptr;
    }
    auto it = s.listings.find(folder);
    if (it != s.listings.end() && !reread && it->second.mtime_ns == st.mtime_ns) return &it->second;

    std::vector<std::string> names;
    if (!host_list(folder.c_str(), names)) {
        s.listings.erase(folder);
        return nullptr;
    }
    FolderListing& l = s.listings[folder];
    l.names.clear();
    l.mtime_ns = st.mtime_ns;
    l.listed_ns = host_now_ns();
    for (std::string& name : names) {
        // Names that differ only in case cannot both exist on Windows; take the first in byte order
        // so that the choice does not depend on the listing's order.
        auto [slot, added] = l.names.try_emplace(host_name_key(name), name);
        if (!added && name < slot->second) slot->second = std::move(name);
    }
    ++s.listing_reads;
    return &l;
}

// Finds the host name in `folder` that matches `key`. Caller holds the lock.
bool match_name(FilesState& s, const std::string& folder, const std::string& key, std::string& name) {
    const FolderListing* l = folder_listing(s, folder, false);
    if (!l) return false;
    auto it = l->names.find(key);
    if (it != l->names.end() && host_exists(join(folder, it->second).c_str())) {
        name = it->second;
        return true;
    }
    // A stale entry, or a miss in a listing that may predate a change: list once more.
    bool stale = it != l->names.end();
    if (!stale && l->listed_ns - l->mtime_ns >= RACY_NS) return false;
    l = folder_listing(s, folder, true);
    if (!l) return false;
    it = l->names.find(key);
    if (it == l->names.end()) return false;
    name = it->second;
    return true;
}

// Maps the components below `root`. With `for_write`, the first missing component and all behind
// it are appended in their new host spelling; otherwise a missing component is a failure.
// Caller holds the lock.
bool resolve(FilesState& s, const std::string& root, const std::vector<std::string>& parts,
             bool for_write, std::string& out) {
    // The whole path as spelt: one stat and no listing for a game that kept its names' case.
    std::string exact = root;
    for (const std::string& p : parts) exact = join(exact, is_ascii(p) ? p : cp932_to_utf8(p));
    if (host_exists(exact.c_str())) {
        out = exact;
        return true;
    }

    std::string cur = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& raw = parts[i];
        if (raw == "." || raw == "..") {
            cur = join(cur, raw);
            continue;
        }
        std::string candidates[2];
        int count = 0;
        candidates[count++] = is_ascii(raw) ? raw : cp932_to_utf8(raw);
        if (candidates[0] != raw) candidates[count++] = raw;

        bool found = false;
        for (int c = 0; c < count && !found; ++c) {
            std::string p = join(cur, candidates[c]);
            if (host_exists(p.c_str())) {
                cur = std::move(p);
                found = true;
            }
        }
        for (int c = 0; c < count && !found; ++c) {
            std::string name;
            if (match_name(s, cur, host_name_key(candidates[c]), name)) {
                cur = join(cur, name);
                found = true;
            }
        }
        if (!found) {
            if (!for_write) return false;
            for (size_t j = i; j < parts.size(); ++j) cur = join(cur, new_component(parts[j]));
            break;
        }
    }
    out = cur;
    return true;
}

std::string game_root(const FilesState& s) { return s.game_dir.empty() ? "." : s.game_dir; }

std::string strip_trailing_slashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

void init_state(const std::string& game_dir, const std::string& overlay_dir, const std::string& legacy) {
    {
        FilesState& s = files_state();
        std::lock_guard<std::mutex> hold(s.lock);
        s.game_dir = strip_trailing_slashes(game_dir);
        s.overlay_dir = strip_trailing_slashes(overlay_dir);
        s.legacy_overlay = strip_trailing_slashes(legacy);
        s.listings.clear();
        s.listing_reads = 0;
    }
    confine_reset(game_dir, {overlay_dir, legacy});
}

// 32-bit FNV-1a, as eight hexadecimal digits.
std::string short_hash(const std::string& text) {
    uint32_t h = 2166136261u;
    for (char c : text) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    static const char digits[] = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, h >>= 4) out[size_t(i)] = digits[h & 15];
    return out;
}

}  // namespace

std::string files_overlay_name(const std::string& game_dir) {
    std::string dir = strip_trailing_slashes(game_dir.empty() ? "." : game_dir);
    std::string real;
    if (!host_real_path(dir.c_str(), real)) real = dir;
    std::string base = real.substr(real.find_last_of('/') + 1);
    if (base.empty() || base == "." || base == "..") base = "game";
    return base + "-" + short_hash(real);
}

void files_init(const std::string& game_dir) {
    std::string dir = strip_trailing_slashes(game_dir.empty() ? "." : game_dir);
    std::string overlay, legacy;
    if (!host_writable(dir.c_str())) {
        std::string home = host_data_home();
        if (!home.empty()) {
            std::string name = files_overlay_name(dir);
            overlay = home + "/engine/" + name;
            // Saves written before overlays were told apart by their folder's path.
            std::string old_name = name.substr(0, name.size() - 9);
            HostStat st;
            if (host_stat((home + "/engine/" + old_name).c_str(), st) && st.is_dir)
                legacy = home + "/engine/" + old_name;
        }
    }
    init_state(dir, overlay, legacy);
    for (const std::string& folder : {dir, overlay, legacy})
        if (!folder.empty()) files_clean_temporaries(folder, 8);
}

void files_init_with_overlay(const std::string& game_dir, const std::string& overlay_dir) {
    init_state(game_dir.empty() ? "." : game_dir, overlay_dir, "");
}

namespace {
std::atomic<FilesLookupFn> g_lookup_observer{nullptr};

// A hit is respelt when the host path ends neither in the game path (slashes for backslashes) nor
// in its UTF-8 form: the host name differs in letter case or normalisation.
bool respelt(const char* game_path, const std::string& host_path) {
    std::string plain = game_path;
    for (char& c : plain)
        if (c == '\\') c = '/';
    auto ends_with = [&](const std::string& tail) {
        return host_path.size() >= tail.size() &&
               host_path.compare(host_path.size() - tail.size(), tail.size(), tail) == 0;
    };
    return !ends_with(plain) && !ends_with(cp932_to_utf8(plain));
}

// Looks the path up below the overlay, the older overlay and the game folder in turn (or from the
// host root); with `confined`, a hit outside the places a game may read is passed over.
FilesMap find_locked(const char* game_path, std::string& host_path, bool confined) {
    if (!mappable(game_path)) return FILES_MAP_NONE;
    std::vector<std::string> parts;
    bool absolute;
    split_game_path(game_path, parts, absolute);
    std::vector<std::string> roots;
    {
        FilesState& s = files_state();
        std::lock_guard<std::mutex> hold(s.lock);
        if (absolute) {
            roots.push_back("/");
        } else {
            if (!s.overlay_dir.empty()) roots.push_back(s.overlay_dir);
            if (!s.legacy_overlay.empty()) roots.push_back(s.legacy_overlay);
            roots.push_back(game_root(s));
        }
    }
    FilesMap result = FILES_MAP_NONE;
    for (const std::string& root : roots) {
        std::string found;
        bool hit;
        {
            FilesState& s = files_state();
            std::lock_guard<std::mutex> hold(s.lock);
            hit = resolve(s, root, parts, false, found);
        }
        if (!hit) continue;
        if (confined && !files_allowed(found, FILES_READ)) {
            result = FILES_MAP_REFUSED;
            continue;
        }
        host_path = std::move(found);
        return FILES_MAP_OK;
    }
    return result;
}
}  // namespace

void files_set_lookup_observer(FilesLookupFn fn) { g_lookup_observer = fn; }

std::string files_game_folder() {
    FilesState& s = files_state();
    std::lock_guard<std::mutex> hold(s.lock);
    return game_root(s);
}

bool files_find(const char* game_path, std::string& host_path) {
    if (!mappable(game_path)) return false;
    FilesMap m = find_locked(game_path, host_path, true);
    if (m == FILES_MAP_REFUSED) files_note_refused("read", game_path);
    bool found = m == FILES_MAP_OK;
    if (FilesLookupFn observe = g_lookup_observer.load())
        observe(game_path, found ? host_path.c_str() : nullptr, found && respelt(game_path, host_path));
    return found;
}

bool files_probe(const char* game_path, std::string& host_path) {
    return find_locked(game_path, host_path, true) == FILES_MAP_OK;
}

bool files_locate(const char* game_path, std::string& host_path) {
    return find_locked(game_path, host_path, false) == FILES_MAP_OK;
}

FilesMap files_write_target(const char* game_path, std::string& host_path, int use) {
    if (!mappable(game_path)) return FILES_MAP_NONE;
    std::vector<std::string> parts;
    bool absolute;
    split_game_path(game_path, parts, absolute);
    if (parts.empty()) return FILES_MAP_NONE;
    std::string out;
    {
        FilesState& s = files_state();
        std::lock_guard<std::mutex> hold(s.lock);
        std::string root = absolute ? "/" : (s.overlay_dir.empty() ? game_root(s) : s.overlay_dir);
        resolve(s, root, parts, true, out);
    }
    if (!files_allowed(out, use)) return FILES_MAP_REFUSED;
    host_path = std::move(out);
    return FILES_MAP_OK;
}

std::string files_write_path(const char* game_path) {
    std::string host;
    return files_write_target(game_path, host) == FILES_MAP_OK ? host : std::string();
}

void files_cache_clear() {
    FilesState& s = files_state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.listings.clear();
}

uint64_t files_listing_reads() {
    FilesState& s = files_state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.listing_reads;
}

void files_cache_note_created(const std::string& folder, const std::string& name) {
    FilesState& s = files_state();
    std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.listings.find(folder);
    if (it == s.listings.end()) return;
    HostStat st;
    if (!host_stat(folder.c_str(), st)) {
        s.listings.erase(it);
        return;
    }
    // The folder changed by our own hand: record the name and the folder's new time, so that the
    // next lookup keeps the listing. A change by someone else at the same moment is caught by the
    // re-read on a miss, since the listing now predates the folder's time.
    it->second.names.try_emplace(host_name_key(name), name);
    it->second.mtime_ns = st.mtime_ns;
}

bool files_overlay_ready() {
    std::string overlay;
    {
        FilesState& s = files_state();
        std::lock_guard<std::mutex> hold(s.lock);
        overlay = s.overlay_dir;
    }
    if (overlay.empty()) return true;
    for (size_t i = 1; i <= overlay.size(); ++i) {
        if (i < overlay.size() && overlay[i] != '/') continue;
        std::string prefix = overlay.substr(0, i);
        if (host_mkdir(prefix.c_str()) == HOST_MKDIR_FAILED) return false;
    }
    HostStat st;
    return host_stat(overlay.c_str(), st) && st.is_dir;
}
