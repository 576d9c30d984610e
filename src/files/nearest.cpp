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
struct ListedName {
    std::string name;
    std::string key;                       // host_name_key of the name
    std::vector<uint32_t> points;          // the key's code points
    std::vector<std::string> misread_keys; // keys of the CP932 names it may have been made from
};

using Listing = std::vector<ListedName>;

std::vector<std::string> misread_keys(const std::string& host_name) {
    std::vector<std::string> keys;
    // ASCII reads the same in every one of these code pages: nothing was misread.
    if (std::all_of(host_name.begin(), host_name.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
        return keys;
    std::string bytes, utf8;
    for (const char* page : MISREAD_AS) {
        if (convert_charset(page, "UTF-8", host_name, bytes) && convert_charset("UTF-8", "CP932", bytes, utf8))
            keys.push_back(host_name_key(utf8));
    }
    if (convert_charset("UTF-8", "EUC-JP", host_name, utf8)) keys.push_back(host_name_key(utf8));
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
};

// The name of the listing that stands for the game path component `part` (CP932).
Choice choose(const Listing& listing, const std::string& part) {
    Choice best;
    const std::string key = host_name_key(cp932_to_utf8(part)), raw_key = host_name_key(part);
    std::vector<uint32_t> want;
    name_code_points(key, want);
    for (const ListedName& n : listing) {
        if (n.key == key || n.key == raw_key) return Choice{n.name, true, false, 0};
        if (std::find(n.misread_keys.begin(), n.misread_keys.end(), key) != n.misread_keys.end()) {
            best = Choice{n.name, false, true, 0};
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
    out = FilesNearest{{}, false, 0};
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
        path += "/" + c.name;
        out.encoding = out.encoding || c.encoding;
        out.edits += c.encoding ? 0 : c.edits;
        changed = changed || !c.exact;
    }
    out.host_path = path;
    return changed;
}
