// Reading archives: one index walk shared by list and extract that checks every offset against the
// file size, asks the engine's archive_lookup whether it finds each entry where the index says,
// and extracts the content through resource_open / resource_read, so that the tool delivers
// exactly what the engine would read.
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive_tool.h"
#include "common/byteorder.h"
#include "files/files.h"
#include "platform/encoding.h"
#include "platform/host_fs.h"

namespace {

std::string describe_errno() { return errno ? std::strerror(errno) : "unknown error"; }

bool read_at(int fd, uint64_t offset, void* dest, size_t count) {
    return host_seek(fd, offset) && host_read(fd, dest, count) == count;
}

// What a message calls an entry: its number, or its name in UTF-8.
std::string entry_label(const ArchiveEntry& e) {
    return e.number ? "entry " + std::to_string(e.number) : "entry " + cp932_to_utf8(e.name);
}

bool read_entry_header(int fd, int64_t file_size, ArchiveEntry& e, std::string& error) {
    uint8_t header[8];
    if (uint64_t(e.header) + 8 > uint64_t(file_size) || !read_at(fd, e.header, header, 8)) {
        error = entry_label(e) + ": its header lies outside the file";
        return false;
    }
    e.compressed = le32(header) != 0;
    e.size = le32(header + 4);
    return true;
}

bool read_numbered(int fd, int64_t file_size, uint32_t count, ArchiveIndex& index, std::string& error) {
    if (8 + 4 * uint64_t(count) > uint64_t(file_size)) {
        error = "the index of " + std::to_string(count) + " entries runs past the end of the file";
        return false;
    }
    std::vector<uint8_t> table(4 * size_t(count));
    if (!read_at(fd, 8, table.data(), table.size())) {
        error = "cannot read the index: " + describe_errno();
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ArchiveEntry e;
        e.number = static_cast<int>(i + 1);
        e.header = le32(&table[4 * size_t(i)]);
        if (!read_entry_header(fd, file_size, e, error)) return false;
        e.reachable = e.number <= ARCHIVE_MAX_NUMBER && archive_lookup(fd, e.number, nullptr) == e.header;
        index.entries.push_back(std::move(e));
    }
    return true;
}

// Walks one bucket's record list: records of length 6 + name length, ended by a length of 0.
bool read_bucket(int fd, int64_t file_size, uint32_t bucket, const std::vector<uint8_t>& list, ArchiveIndex& index,
                 std::string& error) {
    const std::string where = "bucket " + std::to_string(bucket) + "'s record list";
    size_t at = 0;
    std::string greatest;  // the greatest name of the list so far
    while (at < list.size()) {
        const size_t length = list[at];
        if (length == 0) return true;
        if (length < 6 || at + length > list.size() || list[at + length - 1] != 0 ||
            std::memchr(&list[at + 5], 0, length - 6) != nullptr) {
            error = where + " holds a malformed record at byte " + std::to_string(at);
            return false;
        }
        ArchiveEntry e;
        e.header = be32(&list[at + 1]);
        e.name.assign(reinterpret_cast<const char*>(&list[at + 5]), length - 6);
        if (!read_entry_header(fd, file_size, e, error)) return false;
        e.reachable = archive_lookup(fd, 0, e.name.c_str()) == e.header;
        // A lookup that stops at the first greater record reaches this one only when it sorts
        // after every record before it; it never finds a name with upper-case letters, because
        // the wanted name is lower-cased first.
        e.in_order = at == 0 || name_compare(greatest.c_str(), e.name.c_str()) < 0;
        if (e.in_order) greatest = e.name;
        std::string lowered, file;
        e.lower_case = split_archive_name(("*" + e.name + "*x").c_str(), lowered, file) && lowered == e.name;
        index.entries.push_back(std::move(e));
        at += length;
    }
    error = where + " has no end record";
    return false;
}

bool read_named(int fd, int64_t file_size, uint32_t buckets, ArchiveIndex& index, std::string& error) {
    if (buckets == 0 || buckets > ARCHIVE_MAX_BUCKETS) {
        error = "the bucket count " + std::to_string(buckets) + " is not 1 to " + std::to_string(ARCHIVE_MAX_BUCKETS);
        return false;
    }
    index.buckets = buckets;
    std::vector<uint8_t> table(8 * size_t(buckets));
    if (8 + uint64_t(table.size()) > uint64_t(file_size) || !read_at(fd, 8, table.data(), table.size())) {
        error = "the bucket table runs past the end of the file";
        return false;
    }
    for (uint32_t b = 0; b < buckets; ++b) {
        const uint32_t size = le32(&table[8 * b]);
        const uint32_t offset = le32(&table[8 * b + 4]);
        if (size == 0) continue;
        std::vector<uint8_t> list(size);
        if (uint64_t(offset) + size > uint64_t(file_size) || !read_at(fd, offset, list.data(), size)) {
            error = "bucket " + std::to_string(b) + "'s record list lies outside the file";
            return false;
        }
        if (!read_bucket(fd, file_size, b, list, index, error)) return false;
    }
    return true;
}

// Host path of the folder a path is in, made absolute.
bool absolute_folder_of(const std::string& path, std::string& folder) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    char resolved[PATH_MAX];
    if (!realpath(dir.c_str(), resolved)) return false;
    folder = resolved;
    return true;
}

bool same_file(const std::string& a, const std::string& b) {
    char ra[PATH_MAX], rb[PATH_MAX];
    return realpath(a.c_str(), ra) && realpath(b.c_str(), rb) && std::strcmp(ra, rb) == 0;
}

// Creates the folder and its missing parents.
bool make_folders(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (host_mkdir(part.c_str()) == HOST_MKDIR_FAILED) return false;
    }
    HostStat st;
    return host_stat(path.c_str(), st) && st.is_dir;
}

// Writes a host file as a whole: a temporary file beside it, renamed over the old one.
bool write_host_file(const std::string& path, const uint8_t* data, size_t size) {
    const std::string temp = path + ".tmp" + std::to_string(host_process_id());
    host_remove(temp.c_str());
    const int fd = host_create_new(temp.c_str());
    if (fd < 0) return false;
    bool ok = host_write(fd, data, size);
    ok = host_close(fd) && ok;
    ok = ok && host_rename(temp.c_str(), path.c_str());
    if (!ok) host_remove(temp.c_str());
    return ok;
}

// The host path below dir that an entry is extracted to. Named entries: the name's components
// (split at backslashes and slashes, CP932-aware) in UTF-8; empty, "." and ".." components are
// refused so that nothing is written outside dir.
bool output_path(const std::string& dir, const ArchiveEntry& e, std::string& path, std::string& error) {
    if (e.number) {
        char name[32];
        std::snprintf(name, sizeof name, "%04d.bin", e.number);
        path = dir + "/" + name;
        return true;
    }
    path = dir;
    std::string part;
    const std::string& n = e.name;
    for (size_t i = 0; i <= n.size();) {
        const size_t len = i < n.size() ? cp932_char_len(n.data(), i, n.size()) : 1;
        if (i == n.size() || (len == 1 && (n[i] == '\\' || n[i] == '/'))) {
            const std::string host = cp932_to_utf8(part);
            if (host.empty() || host == "." || host == "..") {
                error = entry_label(e) + ": the name cannot be a path inside the folder";
                return false;
            }
            path += "/" + host;
            part.clear();
        } else {
            part.append(n, i, len);
        }
        i += len;
    }
    return true;
}

// Reads an entry's content the way the engine does. game_name is the archive's name relative to
// the folder given to files_init.
bool read_entry(const std::string& game_name, const ArchiveEntry& e, std::vector<uint8_t>& data, std::string& error) {
    data.clear();
    if (e.size == 0) return true;  // the engine opens no empty entry; its content is known anyway
    const std::string name = e.number ? game_name : "*" + e.name + "*" + game_name;
    ResourceFile* f = resource_open(name.c_str(), e.number);
    if (!f) {
        error = entry_label(e) + ": the engine cannot open it";
        return false;
    }
    data.resize(f->size);
    const uint32_t got = resource_read(f, data.data(), f->size);
    resource_close(f);
    if (got != data.size()) {
        error = entry_label(e) + ": short read";
        return false;
    }
    return true;
}

}  // namespace

bool read_archive_index(const std::string& archive, ArchiveIndex& index, std::string& error) {
    index = ArchiveIndex{};
    const int fd = host_open_read(archive.c_str());
    if (fd < 0) {
        error = "cannot open " + archive + ": " + describe_errno();
        return false;
    }
    bool ok = false;
    uint8_t head[8];
    const int64_t file_size = host_file_size(fd);
    if (file_size < 0) {
        error = archive + " is not a regular file";
    } else if (file_size < 8 || !read_at(fd, 0, head, 8)) {
        error = archive + " is too short to be an archive";
    } else if (std::memcmp(head, "KVS6", 4) == 0) {
        ok = read_numbered(fd, file_size, le32(head + 4), index, error);
    } else if (std::memcmp(head, "KVS7", 4) == 0) {
        index.named = true;
        ok = read_named(fd, file_size, le32(head + 4), index, error);
    } else {
        error = archive + " is not an archive (no KVS6 or KVS7 magic)";
    }
    host_close(fd);
    if (!ok && error.compare(0, archive.size(), archive) != 0) error = archive + ": " + error;
    return ok;
}

bool list_archive(const std::string& archive, std::string& error) {
    ArchiveIndex index;
    if (!read_archive_index(archive, index, error)) return false;
    if (index.named) {
        std::printf("# named archive, %u buckets, %zu entries\n", index.buckets, index.entries.size());
    } else {
        std::printf("# numbered archive, %zu entries\n", index.entries.size());
    }
    for (const ArchiveEntry& e : index.entries) {
        const std::string id = e.number ? std::to_string(e.number) : cp932_to_utf8(e.name);
        std::printf("%s\t%u\t%s%s%s%s\n", id.c_str(), e.size, e.compressed ? "compressed" : "stored",
                    e.reachable ? "" : "\tunreachable", e.in_order ? "" : "\tout of order",
                    e.lower_case ? "" : "\tupper case");
    }
    return true;
}

bool extract_archive(const std::string& archive, const std::string& dir, std::string& error) {
    ArchiveIndex index;
    if (!read_archive_index(archive, index, error)) return false;
    // The engine reads the archive as a game file of the folder it lies in; make sure that name
    // leads to this very file (and not, say, to a copy in a write overlay).
    std::string folder, host;
    if (!absolute_folder_of(archive, folder)) {
        error = "cannot resolve the folder of " + archive + ": " + describe_errno();
        return false;
    }
    const size_t slash = archive.find_last_of('/');
    const std::string game_name = slash == std::string::npos ? archive : archive.substr(slash + 1);
    files_init(folder);
    if (game_name.find('*') != std::string::npos || !files_find(game_name.c_str(), host) || !same_file(host, archive)) {
        error = "the engine does not reach " + archive + " under the name " + game_name;
        return false;
    }
    if (!make_folders(dir)) {
        error = "cannot create the folder " + dir + ": " + describe_errno();
        return false;
    }
    std::string first_error;
    std::vector<uint8_t> data;
    for (const ArchiveEntry& e : index.entries) {
        std::string path, problem;
        bool ok = output_path(dir, e, path, problem);
        if (ok && !e.reachable) {
            problem = entry_label(e) + ": the engine's lookup does not find it";
            ok = false;
        }
        ok = ok && read_entry(game_name, e, data, problem);
        if (ok) {
            const size_t cut = path.find_last_of('/');
            if (!make_folders(path.substr(0, cut)) || !write_host_file(path, data.data(), data.size())) {
                problem = "cannot write " + path + ": " + describe_errno();
                ok = false;
            }
        }
        if (!ok) {
            std::fprintf(stderr, "engine-archive: %s\n", problem.c_str());
            if (first_error.empty()) first_error = problem;
        }
    }
    if (!first_error.empty()) {
        error = "not every entry was extracted; first failure: " + first_error;
        return false;
    }
    return true;
}
