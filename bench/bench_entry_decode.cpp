// Compressed archive entries: reading one through resource_read (block decoder, file reads and
// all) against LZ4_decompress_safe of the same content held in memory. Throughput is in content
// bytes per second. Besides the generated contents, real photographs when BENCH_PHOTOS names a
// folder holding data.kxp (numbered, compressed entries) and photos.txt (the file of each entry,
// one per line, relative to the folder), as scripts/bench prepares it.
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../tests/unit/savedata/sample_streams.h"
#include "common/byteorder.h"
#include "files/files.h"
#include "savedata/codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum Content { IMAGE, SAVE };

const Bytes& content(int kind) {
    static const Bytes image = sample::image(800, 600, 21);  // 1.4 MB of 24-bit pixels
    static const Bytes save = sample::save_stream(1536 * 1024, 22);
    return kind == IMAGE ? image : save;
}

// A temporary game folder holding data.kxp, a numbered archive whose entry 1 is the content
// compressed as one stream. Made once per content kind; removed at exit.
struct Archive {
    std::string dir;
    uint32_t packed = 0;
};

const Archive& archive(int kind) {
    static Archive made[2];
    Archive& a = made[kind];
    if (!a.dir.empty()) return a;
    const Bytes& in = content(kind);
    Bytes stream(in.size() + 5);
    a.packed = save_compress(in.data(), stream.data(), static_cast<uint32_t>(in.size()));
    stream.resize(a.packed);
    Bytes file = {'K', 'V', 'S', '6'};
    append_le32(file, 1);
    append_le32(file, 12);
    append_le32(file, 1);  // compressed
    append_le32(file, static_cast<uint32_t>(in.size()));
    file.insert(file.end(), stream.begin(), stream.end());

    char tmpl[] = "/tmp/bench_entry_XXXXXX";
    if (!mkdtemp(tmpl)) return a;
    a.dir = tmpl;
    const std::string path = a.dir + "/data.kxp";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    std::atexit([] {
        for (Archive& m : made) {
            if (m.dir.empty()) continue;
            std::remove((m.dir + "/data.kxp").c_str());
            rmdir(m.dir.c_str());
        }
    });
    return a;
}

void report(benchmark::State& state, size_t size, size_t packed) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    state.counters["ratio_pct"] = 100.0 * static_cast<double>(packed) / static_cast<double>(size);
}

// Reads entry `number` of dir/data.kxp (whose content is `in`) in pieces of `piece` bytes (0: in
// one piece), rewinding each round.
void read_entry(benchmark::State& state, const std::string& dir, uint32_t number, const Bytes& in,
                uint32_t piece_size, uint32_t packed) {
    files_init(dir);
    ResourceFile* f = resource_open("data.kxp", number);
    if (!f) {
        state.SkipWithError("resource_open failed");
        return;
    }
    Bytes out(in.size());
    const uint32_t piece = piece_size ? piece_size : static_cast<uint32_t>(in.size());
    for (auto _ : state) {
        resource_rewind(f);
        for (uint32_t at = 0; at < out.size();) {
            const uint32_t got = resource_read(f, out.data() + at, piece);
            if (got == 0) break;
            at += got;
        }
        benchmark::DoNotOptimize(out.data());
    }
    resource_close(f);
    if (out != in) state.SkipWithError("entry content differs");
    report(state, in.size(), packed);
}

void entry_read(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Archive& a = archive(kind);
    if (a.packed == 0) {
        state.SkipWithError("content does not compress or no temporary folder");
        return;
    }
    read_entry(state, a.dir, 1, content(kind), static_cast<uint32_t>(state.range(1)), a.packed);
}

void lz4_bytes(benchmark::State& state, const Bytes& in) {
    Bytes packed(LZ4_compressBound(static_cast<int>(in.size())));
    const int m = LZ4_compress_default(reinterpret_cast<const char*>(in.data()), reinterpret_cast<char*>(packed.data()),
                                       static_cast<int>(in.size()), static_cast<int>(packed.size()));
    Bytes out(in.size());
    for (auto _ : state) {
        const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data()), reinterpret_cast<char*>(out.data()),
                                            m, static_cast<int>(out.size()));
        benchmark::DoNotOptimize(got);
    }
    if (out != in) state.SkipWithError("LZ4 round trip differs");
    report(state, in.size(), static_cast<size_t>(m));
}

void lz4_decompress(benchmark::State& state) { lz4_bytes(state, content(static_cast<int>(state.range(0)))); }

// The photographs: entry_read_photo/N and lz4_photo/N for entry N, read in 64 KiB pieces.
struct Photo {
    Bytes bytes;
    uint32_t packed;
};
std::vector<Photo>& photos() {
    static std::vector<Photo> list;
    return list;
}

void register_photos() {
    const char* dir = std::getenv("BENCH_PHOTOS");
    if (!dir || !*dir) return;
    std::ifstream names(std::string(dir) + "/photos.txt");
    std::string name;
    while (std::getline(names, name)) {
        std::ifstream in(std::string(dir) + "/" + name, std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty()) continue;
        Bytes stream(bytes.size() + 5);
        const uint32_t packed = save_compress(bytes.data(), stream.data(), static_cast<uint32_t>(bytes.size()));
        photos().push_back(Photo{std::move(bytes), packed});
    }
    const std::string folder = dir;
    for (size_t i = 0; i < photos().size(); ++i) {
        const std::string n = std::to_string(i + 1);
        benchmark::RegisterBenchmark(("entry_read_photo/" + n).c_str(), [folder, i](benchmark::State& state) {
            const Photo& p = photos()[i];
            read_entry(state, folder, static_cast<uint32_t>(i + 1), p.bytes, 65536, p.packed);
        });
        benchmark::RegisterBenchmark(("lz4_photo/" + n).c_str(),
                                     [i](benchmark::State& state) { lz4_bytes(state, photos()[i].bytes); });
    }
}

}  // namespace

// Arguments: content (0 image, 1 save stream), read piece size (0 = whole entry at once).
BENCHMARK(entry_read)->Args({IMAGE, 0})->Args({IMAGE, 65536})->Args({SAVE, 0})->Args({SAVE, 65536});
BENCHMARK(lz4_decompress)->Arg(IMAGE)->Arg(SAVE);

// The photographs' benchmarks join the table before main, as the BENCHMARK lines above do.
const bool g_photos_registered = (register_photos(), true);

BENCHMARK_MAIN();
