// Save files: the 8-byte header (checksum, stream length), the payload compressed by the save
// codec when that is shorter, and loading with every check made before the stream is touched, so
// that a refused file leaves the stream as it was.
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/byteorder.h"
#include "files/files.h"
#include "platform/host_fs.h"
#include "savedata/codec.h"
#include "savedata/savedata.h"

namespace {

// The encoder's block: the compressor needs n + 5 bytes behind the header.
constexpr uint32_t ENCODE_SLACK = 256;
// No file the engine writes is longer: a raw payload is at most SAVE_STREAM_MAX bytes.
constexpr uint64_t SAVE_FILE_MAX = uint64_t(SAVE_STREAM_MAX) + SAVE_HEADER_SIZE;
constexpr uint32_t SHIFT_PERIOD = 24;

}  // namespace

uint32_t save_checksum(const uint8_t* bytes, uint32_t count) {
    uint32_t sum = 0;
    uint32_t i = 0;
    // Whole periods with constant shifts, which the compiler unrolls.
    for (; count - i >= SHIFT_PERIOD; i += SHIFT_PERIOD) {
        for (uint32_t k = 0; k < SHIFT_PERIOD; ++k) sum += (uint32_t(bytes[i + k]) << k) | (i + k);
    }
    for (uint32_t k = 0; i < count; ++i, ++k) sum += (uint32_t(bytes[i]) << k) | i;
    return sum;
}

uint8_t* save_encode(const uint8_t* stream, uint32_t n, uint32_t* size) {
    *size = 0;
    if (n > SAVE_STREAM_MAX) return nullptr;
    auto* file = static_cast<uint8_t*>(std::calloc(size_t(n) + ENCODE_SLACK, 1));
    if (!file) return nullptr;
    uint32_t m = save_compress(stream, file + SAVE_HEADER_SIZE, n);
    if (m == 0) {
        if (n) std::memcpy(file + SAVE_HEADER_SIZE, stream, n);
        m = n;
    }
    put_le32(file + 4, n);
    put_le32(file, save_checksum(file + 4, m + 4));
    *size = m + SAVE_HEADER_SIZE;
    return file;
}

int save_load_bytes(const uint8_t* file, uint32_t size) {
    if (size < SAVE_HEADER_SIZE) return SAVE_REFUSED;
    if (le32(file) != save_checksum(file + 4, size - 4)) return SAVE_REFUSED;
    const uint32_t n = le32(file + 4);
    if (n > SAVE_STREAM_MAX) return SAVE_REFUSED;
    const uint32_t m = size - SAVE_HEADER_SIZE;
    // A payload of exactly n bytes is the stream itself; any other length is compressed.
    if (m == n) return save_replace(file + SAVE_HEADER_SIZE, n, size) ? SAVE_LOADED : SAVE_REFUSED;
    uint8_t* stream = save_decompress(n, file + SAVE_HEADER_SIZE, m);
    if (!stream) return SAVE_REFUSED;
    const bool loaded = save_replace(stream, n, size);
    std::free(stream);
    return loaded ? SAVE_LOADED : SAVE_REFUSED;
}

int save_write_file(const char* name) {
    const uint32_t n = g_save.cursor;
    if (n == 0 || !g_save.base) return 0;
    uint32_t size = 0;
    uint8_t* file = save_encode(g_save.base, n, &size);
    if (!file) return 0;
    const bool written = write_file(name, file, size);
    std::free(file);
    if (!written) return 0;
    g_save.cursor = 0;
    return 1;
}

int save_read_file(const char* name, HostDateTime* written) {
    if (written) *written = HostDateTime{0, 0, 0, 0, 0, 0};
    std::string host;
    if (!name || !files_find(name, host)) return SAVE_NOT_OPENED;
    const int fd = host_open_read(host.c_str());
    if (fd < 0) return SAVE_NOT_OPENED;
    HostStat st;
    const int64_t size = host_file_size(fd);  // -1 for a folder or anything else not a file
    if (size < 0 || !host_fstat(fd, st)) {
        host_close(fd);
        return SAVE_NOT_OPENED;
    }
    if (size < SAVE_HEADER_SIZE || uint64_t(size) > SAVE_FILE_MAX) {
        host_close(fd);
        return SAVE_REFUSED;
    }
    auto* file = static_cast<uint8_t*>(std::malloc(size_t(size)));
    if (!file) {
        host_close(fd);
        return SAVE_REFUSED;
    }
    const size_t got = host_read(fd, file, size_t(size));
    host_close(fd);
    // A file that shrank while it was read is not the file that was examined.
    if (got != size_t(size)) {
        std::free(file);
        return SAVE_NOT_OPENED;
    }
    const int result = save_load_bytes(file, uint32_t(size));
    std::free(file);
    if (result == SAVE_LOADED && written) host_local_time(st.mtime_ns, *written);
    return result;
}
