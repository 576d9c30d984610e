// Fuzz target for archives and compressed entries: the input is an archive file preceded by a
// small header that picks the lookup.
//
//   byte 0   bits 0-1: 0 plain file, 1 numbered entry (number = byte 1), 2 named entry (name length
//            = byte 1, the name follows), 3 numbered entry (number = bytes 1-2, little-endian);
//            bits 2-4: piece size for the first 4096 bytes of the first read pass
//   then     the archive bytes, written to a temporary file
//
// Each input is opened, read in pieces, rewound and read whole; both passes and resource_load must
// give the same bytes. Reads stop after MAX_READ bytes so that a compressed header promising
// gigabytes (which one long copy token can give) stays quick.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stdlib.h>

#include "common/byteorder.h"
#include "files/files.h"

namespace {

constexpr uint32_t MAX_READ = 300000;  // more than two decoded blocks
constexpr uint32_t SMALL_READS = 4096;
constexpr uint32_t PIECES[8] = {1, 3, 7, 64, 1000, 4096, 65536, 131073};

std::string g_dir;  // the temporary game folder, removed at exit

void remove_work_dir() {
    std::remove((g_dir + "/a.kxp").c_str());
    std::remove(g_dir.c_str());
}

const std::string& work_dir() {
    if (g_dir.empty()) {
        char tmpl[] = "/tmp/engine-fuzz-archive-XXXXXX";
        const char* d = mkdtemp(tmpl);
        if (!d) std::abort();
        g_dir = d;
        files_init(g_dir);
        std::atexit(remove_work_dir);
    }
    return g_dir;
}

// Reads the first SMALL_READS bytes in pieces of `piece` bytes and the rest in large pieces.
std::vector<uint8_t> read_pass(ResourceFile* f, uint32_t piece) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(piece > 65536 ? piece : 65536);
    while (out.size() < MAX_READ) {
        uint32_t want = out.size() < SMALL_READS ? piece : 65536;
        uint32_t n = resource_read(f, buf.data(), want);
        if (n == 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    if (out.size() > MAX_READ) out.resize(MAX_READ);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = work_dir();
    if (size < 2) return 0;
    int mode = data[0] & 3;
    uint32_t piece = PIECES[(data[0] >> 2) & 7];
    size_t pos = 2;
    int number = 0;
    std::string name = "a.kxp";
    if (mode == 1) {
        number = data[1];
    } else if (mode == 2) {
        size_t len = data[1];
        if (pos + len > size) return 0;
        std::string entry(reinterpret_cast<const char*>(data + pos), len);
        if (entry.find('\0') != std::string::npos) return 0;
        name = "*" + entry + "*a.kxp";
        pos += len;
    } else if (mode == 3) {
        if (size < 3) return 0;
        number = le16(data + 1);
        pos = 3;
    }

    std::string path = dir + "/a.kxp";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data + pos, 1, size - pos, out);
    std::fclose(out);

    ResourceFile* f = resource_open(name.c_str(), number);
    if (!f) return 0;
    uint32_t content = f->size;
    // Stored content never claims more than the file holds (a damaged archive is refused).
    if (!f->window && content > size - pos) std::abort();
    std::vector<uint8_t> first = read_pass(f, piece);
    resource_rewind(f);
    std::vector<uint8_t> second = read_pass(f, MAX_READ);
    resource_close(f);
    if (first != second) std::abort();  // a rewind must give the same bytes again

    if (content <= MAX_READ) {
        uint32_t loaded_size = 0;
        uint8_t* loaded = resource_load(name.c_str(), number, &loaded_size);
        if (!loaded || loaded_size != content || std::memcmp(loaded, first.data(), content) != 0)
            std::abort();
        std::free(loaded);
    }
    return 0;
}
