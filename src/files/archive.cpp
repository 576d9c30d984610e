// Archive indexes (numbered KVS6, named KVS7), entry headers, and the open-file record with its
// read, rewind and whole-file load. Index values are checked once here, where they enter: offsets
// and sizes must lie inside the file, so that reading and decoding never depend on them again.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <string>

#include "common/byteorder.h"
#include "files/files.h"
#include "platform/encoding.h"
#include "platform/host_fs.h"
#include "platform/platform.h"

namespace {

constexpr size_t NAMED_HEADER_READ = 8 + 8 * ARCHIVE_MAX_BUCKETS;  // 4104 bytes
constexpr size_t INPUT_PAD = 16;   // zeroed bytes behind the input: token reads and wide copies
constexpr size_t WINDOW_PAD = 32;  // slack behind the window for wide copies that overshoot

// An entry header offset taken from an index: it must leave room for the 8-byte header inside the
// file, and it cannot be below 8 (0 would read as "the whole file", and the index lives there).
int64_t entry_offset(int fd, uint32_t offset, int64_t file_size) {
    if (offset < 8 || static_cast<int64_t>(offset) + 8 > file_size) return -3;
    if (!host_seek(fd, offset)) return -3;
    return offset;
}

int64_t numbered_lookup(int fd, int number, int64_t file_size) {
    if (number > ARCHIVE_MAX_NUMBER) return -3;
    uint8_t index[8 + 4 * ARCHIVE_MAX_NUMBER];
    size_t want = 8 + 4 * static_cast<size_t>(number);
    if (!host_seek(fd, 0)) return -3;
    size_t got = host_read(fd, index, want);
    if (got < 4 || std::memcmp(index, "KVS6", 4) != 0) return -2;
    if (got < 8) return -3;
    uint32_t count = le32(index + 4);
    if (count < static_cast<uint32_t>(number) || got < want) return -3;
    return entry_offset(fd, le32(index + 8 + 4 * (number - 1)), file_size);
}

// Finds `name` in a record list that lies wholly in `list`. Records are read only inside the list;
// a record whose length byte is below 6, runs past the list, or whose name is not terminated where
// its length says ends the list, as does the missing terminating record at the list's end.
int64_t find_record(const uint8_t* list, size_t size, const char* name) {
    size_t pos = 0;
    size_t stop = size;  // start of the record greater than the wanted name, if any
    while (pos < size) {
        size_t len = list[pos];
        if (len < 6 || len > size - pos || list[pos + len - 1] != 0) {
            size = pos;
            break;
        }
        const char* rec = reinterpret_cast<const char*>(list + pos + 5);
        int c = name_compare(name, rec);
        if (c == 0) return be32(list + pos + 1);
        if (c < 0) {
            stop = pos;
            break;
        }
        pos += len;
    }
    // The sorted walk stopped at a greater record. Archives made by other tools are not always in
    // the Windows order, so the rest of the list is searched for the exact name before the entry
    // counts as absent; in a correctly sorted list it is not there.
    for (pos = stop; pos < size;) {
        size_t len = list[pos];
        if (len < 6 || len > size - pos || list[pos + len - 1] != 0) break;
        if (std::strcmp(name, reinterpret_cast<const char*>(list + pos + 5)) == 0)
            return be32(list + pos + 1);
        pos += len;
    }
    return -1;
}

int64_t named_lookup(int fd, const char* entry, int64_t file_size) {
    uint8_t header[NAMED_HEADER_READ];
    if (!host_seek(fd, 0)) return -3;
    size_t got = host_read(fd, header, sizeof header);
    if (got < 4 || std::memcmp(header, "KVS7", 4) != 0) return -2;
    size_t name_len = std::strlen(entry);
    if (got < 8 || name_len > ENTRY_NAME_MAX) return -3;
    uint32_t buckets = le32(header + 4);
    if (buckets == 0 || buckets > ARCHIVE_MAX_BUCKETS || got < 8 + 8 * static_cast<size_t>(buckets))
        return -3;
    uint32_t bucket = name_hash(entry, name_len) % buckets;
    uint32_t list_size = le32(header + 8 + 8 * bucket);
    uint32_t list_offset = le32(header + 12 + 8 * bucket);
    if (list_size == 0 || static_cast<int64_t>(list_offset) + list_size > file_size) return -3;

    uint8_t small[4096];
    uint8_t* list = list_size <= sizeof small ? small : static_cast<uint8_t*>(std::malloc(list_size));
    if (!list) return -3;
    int64_t found = -1;
    if (host_seek(fd, list_offset) && host_read(fd, list, list_size) == list_size)
        found = find_record(list, list_size, entry);
    if (list != small) std::free(list);
    if (found < 0) return -3;
    return entry_offset(fd, static_cast<uint32_t>(found), file_size);
}

std::atomic<FilesMissingEntryFn> g_missing_entry_observer{nullptr};

}  // namespace

void files_set_missing_entry_observer(FilesMissingEntryFn fn) { g_missing_entry_observer = fn; }

bool archive_entry_names(int fd, std::vector<std::string>& names) {
    names.clear();
    const int64_t file_size = host_file_size(fd);
    uint8_t header[NAMED_HEADER_READ];
    if (file_size < 0 || !host_seek(fd, 0)) return false;
    const size_t got = host_read(fd, header, sizeof header);
    if (got < 8 || std::memcmp(header, "KVS7", 4) != 0) return false;
    const uint32_t buckets = le32(header + 4);
    if (buckets == 0 || buckets > ARCHIVE_MAX_BUCKETS || got < 8 + 8 * static_cast<size_t>(buckets)) return false;
    std::vector<uint8_t> list;
    for (uint32_t b = 0; b < buckets; ++b) {
        const uint32_t size = le32(header + 8 + 8 * b), offset = le32(header + 12 + 8 * b);
        if (size == 0 || static_cast<int64_t>(offset) + size > file_size) continue;
        list.resize(size);
        if (!host_seek(fd, offset) || host_read(fd, list.data(), size) != size) continue;
        // Records as the lookup reads them; the list ends at the first malformed one.
        for (size_t pos = 0; pos < size;) {
            const size_t len = list[pos];
            if (len < 6 || len > size - pos || list[pos + len - 1] != 0) break;
            names.emplace_back(reinterpret_cast<const char*>(&list[pos + 5]));
            pos += len;
        }
    }
    return true;
}

int64_t archive_lookup(int fd, int number, const char* entry) {
    int64_t file_size = host_file_size(fd);
    if (file_size < 0) return -3;
    if (entry && entry[0]) return named_lookup(fd, entry, file_size);
    if (number <= 0) return 0;
    return numbered_lookup(fd, number, file_size);
}

ResourceFile* resource_open(const char* name, int number) {
    std::string entry, file, host;
    split_archive_name(name, entry, file);
    if (!files_find(file.c_str(), host)) return nullptr;
    int fd = host_open_read(host.c_str());
    if (fd < 0) return nullptr;

    int64_t file_size = host_file_size(fd);
    int64_t at = file_size < 0 ? -1 : archive_lookup(fd, number, entry.empty() ? nullptr : entry.c_str());
    uint32_t data_start = 0, size = 0;
    bool compressed = false;
    if (at == 0) {
        // A plain file beyond 4 GiB has no 32-bit size; it is refused like a missing one.
        if (file_size <= UINT32_MAX) size = static_cast<uint32_t>(file_size);
    } else if (at > 0) {
        uint8_t header[8];
        if (host_read(fd, header, 8) == 8) {
            compressed = le32(header) != 0;
            size = le32(header + 4);
            data_start = static_cast<uint32_t>(at) + 8;
            // Sizes from the index are checked against the file before anything is sized by them:
            // stored content must lie in the file; compressed content beyond the file's length
            // must be within reach of the stream's tokens. Otherwise the archive is damaged.
            const uint64_t left = uint64_t(file_size) - data_start;
            if (!compressed ? size > left : size > left && !entry_stream_reaches(fd, data_start, left, size)) {
                port_note("damaged", (cp932_to_utf8(name) + ": the entry claims " + std::to_string(size) +
                                      " bytes, more than its " + std::to_string(left) + " bytes can hold")
                                         .c_str());
                size = 0;
            }
        }
    }
    if (size == 0) {
        if (at == -3 && !entry.empty()) {
            if (FilesMissingEntryFn observe = g_missing_entry_observer.load()) observe(name);
        }
        host_close(fd);
        return nullptr;
    }

    // One block: the record, then for a compressed entry the input buffer and the window, each with
    // a zeroed pad behind it. calloc gives zeroed history, so a first block's copies that reach
    // before the content start deliver zeros.
    size_t record = (sizeof(ResourceFile) + 63) & ~size_t{63};
    size_t input_bytes = ENTRY_BLOCK + INPUT_PAD;
    size_t window_bytes = ENTRY_HISTORY + ENTRY_BLOCK + WINDOW_PAD;
    size_t total = compressed ? record + input_bytes + window_bytes : sizeof(ResourceFile);
    auto* block = static_cast<uint8_t*>(std::calloc(1, total));
    if (!block) {
        host_close(fd);
        return nullptr;
    }
    auto* f = reinterpret_cast<ResourceFile*>(block);
    f->fd = fd;
    f->data_start = data_start;
    f->size = size;
    f->remaining = size;
    f->remaining_decode = size;
    if (compressed) {
        f->input = block + record;
        f->window = block + record + input_bytes;
    }
    if (!host_seek(fd, data_start)) {
        resource_close(f);
        return nullptr;
    }
    return f;
}

uint32_t resource_read(ResourceFile* f, void* dest, uint32_t count) {
    if (!f || !dest) return 0;
    if (count > f->remaining) count = f->remaining;
    if (count == 0) return 0;
    auto* out = static_cast<uint8_t*>(dest);
    if (!f->window) {
        // Bytes that a file shorter than its index promised cannot supply are delivered as zeros.
        size_t got = host_read(f->fd, out, count);
        if (got < count) std::memset(out + got, 0, count - got);
    } else {
        uint32_t left = count;
        while (left > 0) {
            if (f->decoded_avail == 0) {
                entry_decode(f);
                if (f->decoded_avail == 0) {  // cannot happen while content remains; stay safe
                    std::memset(out, 0, left);
                    break;
                }
            }
            uint32_t k = left < f->decoded_avail ? left : f->decoded_avail;
            std::memcpy(out, f->window + f->delivery_pos, k);
            out += k;
            left -= k;
            f->delivery_pos += k;
            f->decoded_avail -= k;
        }
    }
    f->remaining -= count;
    return count;
}

void resource_rewind(ResourceFile* f) {
    if (!f) return;
    host_seek(f->fd, f->data_start);
    f->remaining = f->size;
    f->remaining_decode = f->size;
    f->input_avail = 0;
    f->input_pos = 0;
    f->input_ended = false;
    f->token_remaining = 0;
    f->token_distance = 0;
    f->decoded_avail = 0;
    f->delivery_pos = 0;
    f->produced = 0;
    // The next block takes its history from the end of the window's block part: zero it, so that
    // decoding again gives the same bytes as the first time.
    if (f->window) std::memset(f->window + ENTRY_BLOCK, 0, ENTRY_HISTORY);
}

void resource_close(ResourceFile* f) {
    if (!f) return;
    host_close(f->fd);
    std::free(f);
}

uint8_t* resource_load(const char* name, int number, uint32_t* size) {
    uint8_t* data = nullptr;
    resource_load_status(name, number, &data, size);
    return data;
}

int resource_load_status(const char* name, int number, uint8_t** data, uint32_t* size) {
    if (data) *data = nullptr;
    ResourceFile* f = resource_open(name, number);
    if (!f) return -1;
    if (size) *size = f->size;
    auto* block = static_cast<uint8_t*>(std::malloc(f->size));
    if (!block) {
        resource_close(f);
        return -1;
    }
    resource_read(f, block, f->size);
    resource_close(f);
    if (data)
        *data = block;
    else
        std::free(block);
    return 0;
}
