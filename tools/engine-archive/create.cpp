// Writing archives: entry names from host paths, the numbered and named index layouts, stored or
// compressed entries. The index is written last (it holds the entry offsets), into a temporary
// file beside the archive that is renamed over it only when everything was written.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "archive_tool.h"
#include "common/byteorder.h"
#include "files/files.h"
#include "platform/encoding.h"
#include "platform/host_fs.h"
#include "savedata/codec.h"

namespace {

constexpr uint32_t ENTRY_HEADER = 8;

struct PlannedEntry {
    std::string file;  // host path
    std::string name;  // named archives: normalised CP932 entry name
    uint32_t header = 0;
};

std::string describe_errno() { return errno ? std::strerror(errno) : "unknown error"; }

// Reads a whole host file (at most 4 GiB - 1 bytes, the largest entry size).
bool read_host_file(const std::string& path, std::vector<uint8_t>& data, std::string& error) {
    const int fd = host_open_read(path.c_str());
    if (fd < 0) {
        error = "cannot open " + path + ": " + describe_errno();
        return false;
    }
    const int64_t size = host_file_size(fd);
    bool ok = size >= 0 && size <= int64_t(UINT32_MAX);
    if (!ok) {
        error = size < 0 ? path + " is not a regular file" : path + " is too large for an archive entry (4 GiB)";
    } else {
        data.resize(static_cast<size_t>(size));
        ok = host_read(fd, data.data(), data.size()) == data.size();
        if (!ok) error = "cannot read " + path + ": " + describe_errno();
    }
    host_close(fd);
    return ok;
}

// The engine's entry-name normalisation, applied by way of the "*entry*archive" split. False when
// the name holds a '*' that would end it early.
bool normalise_entry_name(const std::string& cp932, std::string& name) {
    std::string file;
    if (!split_archive_name(("*" + cp932 + "*x").c_str(), name, file)) return false;
    return file == "x";
}

// The named index: header, bucket table, then each bucket's record list sorted by name_compare.
// Offsets of the entries are filled in by write_named_index once they are known.
struct NamedIndex {
    uint32_t buckets = 0;
    std::vector<std::vector<size_t>> lists;  // entry indexes per bucket, in record order
    uint32_t size = 0;                       // bytes of header, table and lists
};

NamedIndex plan_named_index(const std::vector<PlannedEntry>& entries, uint32_t buckets) {
    NamedIndex index;
    index.buckets = buckets;
    index.lists.resize(buckets);
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        index.lists[name_hash(name.data(), name.size()) % buckets].push_back(i);
    }
    uint64_t size = 8 + 8ull * buckets;
    for (std::vector<size_t>& list : index.lists) {
        std::sort(list.begin(), list.end(), [&](size_t a, size_t b) {
            return name_compare(entries[a].name.c_str(), entries[b].name.c_str()) < 0;
        });
        if (list.empty()) continue;
        for (size_t i : list) size += 6 + entries[i].name.size();
        size += 1;  // the record with length 0 that ends the list
    }
    index.size = static_cast<uint32_t>(size);  // at most 8 + 4096 + 2000 * 256 in practice
    return index;
}

std::vector<uint8_t> named_index_bytes(const NamedIndex& index, const std::vector<PlannedEntry>& entries) {
    std::vector<uint8_t> out(index.size, 0);
    std::memcpy(out.data(), "KVS7", 4);
    put_le32(out.data() + 4, index.buckets);
    size_t at = 8 + 8 * size_t(index.buckets);
    for (uint32_t b = 0; b < index.buckets; ++b) {
        const std::vector<size_t>& list = index.lists[b];
        if (list.empty()) continue;  // size 0, offset 0
        const size_t start = at;
        for (size_t i : list) {
            const std::string& name = entries[i].name;
            out[at] = static_cast<uint8_t>(6 + name.size());
            put_be32(out.data() + at + 1, entries[i].header);
            std::memcpy(&out[at + 5], name.data(), name.size());
            at += 6 + name.size();  // the name's terminating zero is already there
        }
        at += 1;
        put_le32(out.data() + 8 + 8 * b, static_cast<uint32_t>(at - start));
        put_le32(out.data() + 8 + 8 * b + 4, static_cast<uint32_t>(start));
    }
    return out;
}

std::vector<uint8_t> numbered_index_bytes(const std::vector<PlannedEntry>& entries) {
    std::vector<uint8_t> out(8 + 4 * entries.size(), 0);
    std::memcpy(out.data(), "KVS6", 4);
    put_le32(out.data() + 4, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) put_le32(out.data() + 8 + 4 * i, entries[i].header);
    return out;
}

// Writes one entry (header and content) at the file position, which is `at`; advances `at`.
bool write_entry(int fd, PlannedEntry& entry, bool compress, uint64_t& at, std::string& error) {
    std::vector<uint8_t> data;
    if (!read_host_file(entry.file, data, error)) return false;
    const uint32_t n = static_cast<uint32_t>(data.size());
    if (n == 0) std::fprintf(stderr, "engine-archive: warning: %s is empty; the engine opens no empty entry\n", entry.file.c_str());
    if (const std::string why = image_refusal(data.data(), data.size()); !why.empty())
        std::fprintf(stderr, "engine-archive: warning: %s: %s\n", entry.file.c_str(), why.c_str());
    std::vector<uint8_t> packed;
    uint32_t m = 0;
    if (compress && n > 0) {
        packed.resize(size_t(n) + 5);
        m = save_compress(data.data(), packed.data(), n);
    }
    const uint8_t* content = m ? packed.data() : data.data();
    const uint32_t length = m ? m : n;
    if (at + ENTRY_HEADER + length > UINT32_MAX) {
        error = "the archive would exceed 4 GiB at " + entry.file;
        return false;
    }
    entry.header = static_cast<uint32_t>(at);
    std::vector<uint8_t> header(ENTRY_HEADER);
    put_le32(header.data(), m ? 1 : 0);
    put_le32(header.data() + 4, n);
    if (!host_write(fd, header.data(), header.size()) || !host_write(fd, content, length)) {
        error = "cannot write the archive: " + describe_errno();
        return false;
    }
    at += ENTRY_HEADER + length;
    return true;
}

bool plan_entries(const CreateOptions& options, const std::vector<std::string>& files,
                  std::vector<PlannedEntry>& entries, std::string& error) {
    if (files.empty()) {
        error = "no files to put in the archive";
        return false;
    }
    if (!options.named && files.size() > size_t(ARCHIVE_MAX_NUMBER)) {
        error = "a numbered archive holds at most " + std::to_string(ARCHIVE_MAX_NUMBER) +
                " entries (the engine finds no higher number)";
        return false;
    }
    // Every name that cannot be stored is named before the archive is refused, so that one run
    // shows them all.
    std::set<std::string> seen;
    size_t bad_names = 0;
    for (const std::string& file : files) {
        PlannedEntry e;
        e.file = file;
        if (options.named) {
            std::string why;
            if (!entry_name_for(file, e.name, why)) {
                ++bad_names;
                std::fprintf(stderr, "engine-archive: warning: %s\n", why.c_str());
                continue;
            }
            if (!seen.insert(e.name).second) {
                error = "two files give the entry name " + cp932_to_utf8(e.name) + " (" + file + ")";
                return false;
            }
        }
        entries.push_back(std::move(e));
    }
    if (bad_names > 0)
        error = bad_names == 1 ? std::string("a file has a name that cannot be stored (see the warning above)")
                               : std::to_string(bad_names) + " files have names that cannot be stored (see the warnings above)";
    return bad_names == 0;
}

}  // namespace

bool entry_name_for(const std::string& file, std::string& name, std::string& error) {
    std::string path = file;
    while (path.compare(0, 2, "./") == 0) {
        path.erase(0, 2);
        while (!path.empty() && path[0] == '/') path.erase(0, 1);
    }
    if (path.empty() || path[0] == '/') {
        error = "entry names come from relative paths: " + file;
        return false;
    }
    std::string cp932;
    if (!utf8_to_cp932(path, cp932)) {
        error = "the name " + file + " has no CP932 form";
        return false;
    }
    // Slashes never occur as CP932 trail bytes, so a byte-wise replacement is safe.
    std::replace(cp932.begin(), cp932.end(), '/', '\\');
    // Components are checked character by character: a backslash may be a CP932 trail byte.
    std::string part;
    for (size_t i = 0; i <= cp932.size();) {
        const size_t len = i < cp932.size() ? cp932_char_len(cp932.data(), i, cp932.size()) : 1;
        if (i == cp932.size() || (len == 1 && cp932[i] == '\\')) {
            if (part.empty() || part == "." || part == "..") {
                error = "entry names may not hold empty, \".\" or \"..\" components: " + file;
                return false;
            }
            part.clear();
        } else {
            part.append(cp932, i, len);
        }
        i += len;
    }
    if (!normalise_entry_name(cp932, name)) {
        error = "entry names may not hold '*': " + file;
        return false;
    }
    if (name.size() > ENTRY_NAME_MAX) {
        error = "the entry name of " + file + " has " + std::to_string(name.size()) + " bytes, more than " +
                std::to_string(ENTRY_NAME_MAX);
        return false;
    }
    return true;
}

uint32_t default_bucket_count(size_t entries) {
    const size_t b = (entries + 7) / 8;
    return static_cast<uint32_t>(std::clamp<size_t>(b, 1, ARCHIVE_MAX_BUCKETS));
}

bool create_archive(const CreateOptions& options, const std::vector<std::string>& files, std::string& error) {
    std::vector<PlannedEntry> entries;
    if (!plan_entries(options, files, entries, error)) return false;
    if (options.named && options.buckets > ARCHIVE_MAX_BUCKETS) {
        error = "the bucket count must be 1 to " + std::to_string(ARCHIVE_MAX_BUCKETS);
        return false;
    }
    NamedIndex named;
    uint32_t index_size;
    if (options.named) {
        named = plan_named_index(entries, options.buckets ? options.buckets : default_bucket_count(entries.size()));
        index_size = named.size;
        // Names that differ only where the Windows comparison sees no difference (U+FF9E and
        // U+309B, say): in one bucket, the Windows lookup finds the first of them for both.
        for (const std::vector<size_t>& list : named.lists)
            for (size_t i = 1; i < list.size(); ++i)
                if (name_compare(entries[list[i - 1]].name.c_str(), entries[list[i]].name.c_str()) == 0) {
                    error = "the entry names " + cp932_to_utf8(entries[list[i - 1]].name) + " and " +
                            cp932_to_utf8(entries[list[i]].name) +
                            " are one name to the Windows lookup, which would find only the first";
                    return false;
                }
    } else {
        index_size = static_cast<uint32_t>(8 + 4 * entries.size());
    }

    const std::string temp = options.archive + ".tmp" + std::to_string(host_process_id());
    const int fd = host_create_new(temp.c_str());
    if (fd < 0) {
        error = "cannot create " + temp + ": " + describe_errno();
        return false;
    }
    // The index goes in front; it is written once the entry offsets are known.
    const std::vector<uint8_t> room(index_size, 0);
    bool ok = host_write(fd, room.data(), room.size());
    if (!ok) error = "cannot write the archive: " + describe_errno();
    uint64_t at = index_size;
    for (size_t i = 0; ok && i < entries.size(); ++i) ok = write_entry(fd, entries[i], options.compress, at, error);
    if (ok) {
        const std::vector<uint8_t> index =
            options.named ? named_index_bytes(named, entries) : numbered_index_bytes(entries);
        ok = host_seek(fd, 0) && host_write(fd, index.data(), index.size()) && host_sync(fd);
        if (!ok) error = "cannot write the archive: " + describe_errno();
    }
    if (!host_close(fd) && ok) {
        ok = false;
        error = "cannot write the archive: " + describe_errno();
    }
    if (ok && !host_rename(temp.c_str(), options.archive.c_str())) {
        ok = false;
        error = "cannot replace " + options.archive + ": " + describe_errno();
    }
    if (!ok) host_remove(temp.c_str());
    return ok;
}
