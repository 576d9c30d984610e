// Helpers for the file-layer tests: temporary game folders and hand-built archive bytes.
#pragma once
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/byteorder.h"
#include "files/files.h"
#include "test_support.h"

using Bytes = std::vector<uint8_t>;

using test_support::TempDir;

// A temporary folder that is also the game folder of the file layer.
struct GameDir : TempDir {
    GameDir() { files_init(path); }
};

inline void put_file(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}
inline void put_file(const std::string& path, const std::string& text) {
    put_file(path, Bytes(text.begin(), text.end()));
}

inline bool read_host_file(const std::string& path, Bytes& out) {
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

inline std::string file_text(const std::string& path) {
    Bytes b;
    read_host_file(path, b);
    return std::string(b.begin(), b.end());
}

inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void append(Bytes& b, const std::string& more) { b.insert(b.end(), more.begin(), more.end()); }

// An archive entry: the 8-byte header and what follows it (the stored content or the stream).
struct Entry {
    uint32_t flag;  // 0 stored, else compressed
    uint32_t size;  // content size as the header states it
    Bytes data;
};
inline Entry stored(const std::string& text) {
    return {0, static_cast<uint32_t>(text.size()), Bytes(text.begin(), text.end())};
}
inline Entry stored(const Bytes& bytes) { return {0, static_cast<uint32_t>(bytes.size()), bytes}; }
inline Entry compressed(uint32_t size, const Bytes& stream) { return {1, size, stream}; }

inline void put_entry(Bytes& b, const Entry& e) {
    append_le32(b, e.flag);
    append_le32(b, e.size);
    append(b, e.data);
}

// "KVS6", N, the N header offsets, then the entries in order.
inline Bytes numbered_archive(const std::vector<Entry>& entries) {
    Bytes b = {'K', 'V', 'S', '6'};
    append_le32(b, static_cast<uint32_t>(entries.size()));
    size_t table = b.size();
    b.resize(b.size() + 4 * entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        put_le32(b.data() + table + 4 * i, static_cast<uint32_t>(b.size()));
        put_entry(b, entries[i]);
    }
    return b;
}

struct NamedEntry {
    std::string name;  // as stored in the record
    Entry entry;
};

// "KVS7", B, the bucket table, each bucket's record list (records in the given order, a zero
// length byte at the end), then the entries. Empty buckets get size 0.
inline Bytes named_archive(const std::vector<std::vector<NamedEntry>>& buckets) {
    Bytes b = {'K', 'V', 'S', '7'};
    append_le32(b, static_cast<uint32_t>(buckets.size()));
    size_t table = b.size();
    b.resize(b.size() + 8 * buckets.size());
    std::vector<size_t> record_offsets;  // where each record's entry offset goes, in order
    for (size_t k = 0; k < buckets.size(); ++k) {
        if (buckets[k].empty()) continue;
        size_t start = b.size();
        for (const NamedEntry& e : buckets[k]) {
            b.push_back(static_cast<uint8_t>(6 + e.name.size()));
            record_offsets.push_back(b.size());
            append_be32(b, 0);
            append(b, e.name);
            b.push_back(0);
        }
        b.push_back(0);
        put_le32(b.data() + table + 8 * k, static_cast<uint32_t>(b.size() - start));
        put_le32(b.data() + table + 8 * k + 4, static_cast<uint32_t>(start));
    }
    size_t r = 0;
    for (const auto& list : buckets) {
        for (const NamedEntry& e : list) {
            uint32_t at = static_cast<uint32_t>(b.size());
            for (int i = 0; i < 4; ++i) b[record_offsets[r] + i] = static_cast<uint8_t>(at >> (24 - 8 * i));
            ++r;
            put_entry(b, e.entry);
        }
    }
    return b;
}

// Reads a whole open file in pieces of `piece` bytes.
inline Bytes read_all(ResourceFile* f, uint32_t piece) {
    Bytes out;
    Bytes buf(piece);
    for (;;) {
        uint32_t n = resource_read(f, buf.data(), piece);
        if (n == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

// Deterministic pseudo-random bytes for test content.
inline Bytes noise(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = static_cast<uint8_t>(seed >> 24);
    }
    return b;
}
