// Nearest names for the porting report: which existing host file a game most likely meant when a
// game path names nothing. Folders are read directly (not through the lookup cache) and the lookup
// observer is not told, so this can run while the report is being written.
#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/files_internal.h"
#include "platform/encoding.h"
#include "platform/host_fs.h"

namespace {

// Code pages a CP932 name is often found converted through by archivers and file copies on other
// systems: the name's bytes read as Western European or DOS text. Names kept in EUC-JP are the
// third case.
constexpr const char* MISREAD_AS[] = {"CP1252", "CP437"};

// One name of a folder with everything a comparison needs, worked out once.
// A key of a CP932 name the host name may have been made from, with the code page it was read in.
struct MisreadKey {
    std::string key;
    const char* page;
};

struct ListedName {
    std::string name;
    std::string key;                       // host_name_key of the name
    std::vector<uint32_t> points;          // the key's code points
    std::vector<MisreadKey> misread_keys;  // keys of the CP932 names it may have been made from
};

using Listing = std::vector<ListedName>;

std::vector<MisreadKey> misread_keys(const std::string& host_name) {
    std::vector<MisreadKey> keys;
    // ASCII reads the same in every one of these code pages: nothing was misread.
    if (std::all_of(host_name.begin(), host_name.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
        return keys;
    std::string bytes, utf8;
    for (const char* page : MISREAD_AS) {
        if (convert_charset(page, "UTF-8", host_name, bytes) && convert_charset("UTF-8", "CP932", bytes, utf8))
            keys.push_back({host_name_key(utf8), page});
    }
    if (convert_charset("UTF-8", "EUC-JP", host_name, utf8)) keys.push_back({host_name_key(utf8), "EUC-JP"});
    return keys;
}

Listing read_listing(const std::string& folder) {
    Listing listing;
    std::vector<std::string> names;
    if (!host_list(folder.c_str(), names)) return listing;
    listing.reserve(names.size());
    for (std::string& name : names) {
        ListedName n;
        n.key = host_name_key(name);
        name_code_points(n.key, n.points);
        n.misread_keys = misread_keys(name);
        n.name = std::move(name);
        listing.push_back(std::move(n));
    }
    return listing;
}

// Edit distance (insert, delete, substitute) between two code-point strings, or limit + 1 as soon
// as it is certain to exceed `limit` (no entry of a row at or below it: rows never decrease).
unsigned edit_distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, unsigned limit) {
    std::vector<unsigned> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = unsigned(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        unsigned diagonal = row[0];
        row[0] = unsigned(i);
        unsigned row_min = row[0];
        for (size_t j = 1; j <= b.size(); ++j) {
            const unsigned above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
            diagonal = above;
            row_min = std::min(row_min, row[j]);
        }
        if (row_min > limit) return limit + 1;
    }
    return std::min(row[b.size()], limit + 1);
}

struct Choice {
    std::string name;
    bool exact = false;
    bool encoding = false;
    unsigned edits = ~0u;
    const char* page = nullptr;  // with `encoding`: the code page the name was found in
};

// The name of the listing that stands for the game path component `part` (CP932).
Choice choose(const Listing& listing, const std::string& part) {
    Choice best;
    const std::string key = host_name_key(cp932_to_utf8(part)), raw_key = host_name_key(part);
    std::vector<uint32_t> want;
    name_code_points(key, want);
    for (const ListedName& n : listing) {
        if (n.key == key || n.key == raw_key) return Choice{n.name, true, false, 0};
        auto misread = std::find_if(n.misread_keys.begin(), n.misread_keys.end(),
                                    [&](const MisreadKey& m) { return m.key == key; });
        if (misread != n.misread_keys.end()) {
            best = Choice{n.name, false, true, 0, misread->page};
            continue;
        }
        if (best.encoding) continue;
        // At most a third of the longer name may differ; the length difference alone can rule a
        // name out without the distance.
        const size_t longer = std::max(want.size(), n.points.size());
        const size_t shorter = std::min(want.size(), n.points.size());
        if ((longer - shorter) * 3 > longer) continue;
        const unsigned limit = std::min(unsigned(longer / 3), best.edits);
        const unsigned d = edit_distance(want, n.points, limit);
        // Ties go to the name that sorts first, so the answer does not depend on listing order.
        if (d * 3 <= longer && (d < best.edits || (d == best.edits && n.name < best.name)))
            best = Choice{n.name, false, false, d};
    }
    return best;
}

}  // namespace

struct FilesNearestCache {
    std::map<std::string, Listing> folders;
};

FilesNearestCache* files_nearest_cache_create() { return new (std::nothrow) FilesNearestCache{}; }

void files_nearest_cache_free(FilesNearestCache* cache) { delete cache; }

bool files_nearest(const char* game_path, FilesNearest& out, FilesNearestCache* cache) {
    if (!game_path || has_drive_letter(game_path)) return false;
    std::vector<std::string> parts;
    bool absolute = false;
    split_game_path(game_path, parts, absolute);
    if (absolute || parts.empty()) return false;
    std::string path = files_game_folder();
    out = FilesNearest{};
    bool changed = false;
    for (const std::string& part : parts) {
        Choice c;
        if (cache) {
            auto it = cache->folders.find(path);
            if (it == cache->folders.end()) it = cache->folders.emplace(path, read_listing(path)).first;
            c = choose(it->second, part);
        } else {
            c = choose(read_listing(path), part);
        }
        if (c.name.empty()) return false;
        if (c.encoding) out.misread.push_back({path, c.name, cp932_to_utf8(part), c.page});
        path += "/" + c.name;
        out.encoding = out.encoding || c.encoding;
        out.edits += c.encoding ? 0 : c.edits;
        changed = changed || !c.exact;
    }
    out.host_path = path;
    return changed;
}

bool files_nearest_entry(const char* game_name, FilesNearest& out) {
    std::string entry, file, host;
    if (!game_name || !split_archive_name(game_name, entry, file) || !files_probe(file.c_str(), host)) return false;
    const int fd = host_open_read(host.c_str());
    if (fd < 0) return false;
    std::vector<std::string> names;
    const bool named = archive_entry_names(fd, names);
    host_close(fd);
    if (!named) return false;
    // Entry names are CP932 and normalised like the wanted one; they compare as names do.
    Listing listing;
    for (std::string& name : names) {
        ListedName n;
        n.key = host_name_key(cp932_to_utf8(name));
        name_code_points(n.key, n.points);
        n.name = std::move(name);
        listing.push_back(std::move(n));
    }
    const Choice c = choose(listing, entry);
    if (c.name.empty()) return false;
    out = FilesNearest{};
    out.host_path = host;
    out.edits = c.edits;
    out.entry = cp932_to_utf8(c.name);
    return true;
}

std::vector<std::string> files_twins(const std::string& host_path, FilesNearestCache* cache) {
    std::vector<std::string> twins;
    const std::string root = files_game_folder();
    if (host_path.size() <= root.size() + 1 || host_path.compare(0, root.size(), root) != 0 ||
        host_path[root.size()] != '/')
        return twins;
    std::string folder = root;
    size_t at = root.size() + 1;
    while (at <= host_path.size()) {
        size_t end = host_path.find('/', at);
        if (end == std::string::npos) end = host_path.size();
        const std::string name = host_path.substr(at, end - at);
        if (!name.empty()) {
            Listing fresh;
            const Listing* listing = &fresh;
            if (cache) {
                auto it = cache->folders.find(folder);
                if (it == cache->folders.end()) it = cache->folders.emplace(folder, read_listing(folder)).first;
                listing = &it->second;
            } else {
                fresh = read_listing(folder);
            }
            const std::string key = host_name_key(name);
            for (const ListedName& n : *listing)
                if (n.key == key && n.name != name) twins.push_back(folder + "/" + n.name);
            folder += "/" + name;
        }
        at = end + 1;
    }
    return twins;
}

std::vector<FilesRename> files_respelt_renames(const char* game_path, const std::string& host_path) {
    std::vector<FilesRename> renames;
    std::vector<std::string> parts;
    bool absolute = false;
    split_game_path(game_path, parts, absolute);
    const std::string root = files_game_folder();
    if (absolute || parts.empty() || host_path.compare(0, root.size() + 1, root + "/") != 0) return renames;
    std::vector<std::string> host_parts;
    for (size_t at = root.size() + 1; at <= host_path.size();) {
        size_t end = host_path.find('/', at);
        if (end == std::string::npos) end = host_path.size();
        host_parts.push_back(host_path.substr(at, end - at));
        at = end + 1;
    }
    if (host_parts.size() != parts.size()) return renames;
    std::string folder = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string wanted = cp932_to_utf8(parts[i]);
        if (host_parts[i] != wanted && parts[i] != "." && parts[i] != "..")
        {
            // A host name that is the game's CP932 bytes themselves (in another letter case, perhaps).
            const std::string key = host_name_key(host_parts[i]);
            const bool raw = key == host_name_key(parts[i]) && key != host_name_key(wanted);
            renames.push_back({folder, host_parts[i], wanted, raw ? "CP932" : nullptr});
        }
        folder += "/" + host_parts[i];
    }
    return renames;
}
