// Save stream and save files against zlib on the same bytes. A 64 KiB stream of mixed records
// (integer runs, flags, strings, text cells, one small image) is written record by record and
// encoded as a save file (compression and checksum included), and a save file is checked,
// decoded and read back record by record; zlib levels 6 and 1 compress, and zlib inflates, the same stream.
// The *_file variants go through the file system as well (temporary file, flush, rename), zlib's
// output written with the same write_file. Rates are in stream bytes per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../tests/unit/savedata/sample_streams.h"
#include "files/files.h"
#include "graphics/graphics.h"
#include "savedata/savedata.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t STREAM_SIZE = 65536;

struct Record {
    SaveTag tag;
    int32_t value;
    std::string text;
    Bytes block;
};

struct Fixture {
    std::vector<Record> records;
    Image* image;
    Bytes stream;  // the records as written
};

// Game-like records: runs of variables (mostly small), flag arrays, strings, 1024-byte text cells
// padded with zeros, and a 64 x 48 image.
const Fixture& fixture() {
    static Fixture f = [] {
        Fixture x;
        std::mt19937 rng(21);
        const Bytes words = sample::text(1 << 16, 22);
        x.image = image_create(64, 48, false);
        const Bytes pixels = sample::image(64, 48, 23);
        for (int y = 0; y < 48; ++y)
            std::memcpy(x.image->pixels + size_t(y) * size_t(x.image->pitch), &pixels[size_t(y) * 64 * 3], 64 * 3);
        size_t size = 5 + size_t(x.image->pitch) * 48;
        while (size < STREAM_SIZE) {
            Record r{SAVE_INT, 0, {}, {}};
            switch (rng() % 4) {
                case 0:
                    for (int i = 0, n = 20 + rng() % 100; i < n && size < STREAM_SIZE; ++i, size += 5) {
                        const uint32_t k = rng() % 10;
                        r.value = k < 4 ? 0 : k < 8 ? int32_t(rng() % 100) : int32_t(rng());
                        x.records.push_back(r);
                    }
                    break;
                case 1:
                    for (int i = 0, n = 50 + rng() % 200; i < n && size < STREAM_SIZE; ++i, size += 5) {
                        r.value = rng() % 8 == 0;
                        x.records.push_back(r);
                    }
                    break;
                case 2: {
                    r.tag = SAVE_STRING;
                    const size_t at = rng() % (words.size() - 64);
                    r.text.assign(words.begin() + at, words.begin() + at + 4 + rng() % 60);
                    size += r.text.size() + 2;
                    x.records.push_back(r);
                    break;
                }
                default: {
                    r.tag = SAVE_BLOCK;
                    const size_t length = 16 + rng() % 400;
                    const size_t at = rng() % (words.size() - length);
                    r.block.assign(words.begin() + at, words.begin() + at + length);
                    r.block.resize(1024, 0);
                    size += 5 + 1024;
                    x.records.push_back(r);
                    break;
                }
            }
            if (x.records.size() == 40) {
                Record im{SAVE_IMAGE, 0, {}, {}};
                x.records.push_back(im);
            }
        }
        savedata_shutdown();
        for (const Record& r : x.records) {
            switch (r.tag) {
                case SAVE_INT: save_put_int(r.value); break;
                case SAVE_STRING: save_put_string(r.text.c_str()); break;
                case SAVE_BLOCK: save_put_block(r.block.data(), uint32_t(r.block.size())); break;
                case SAVE_IMAGE: save_put_image(x.image); break;
            }
        }
        x.stream.assign(g_save.base, g_save.base + g_save.cursor);
        savedata_shutdown();
        return x;
    }();
    return f;
}

void write_records(const Fixture& f) {
    savedata_rewind();
    for (const Record& r : f.records) {
        switch (r.tag) {
            case SAVE_INT: save_put_int(r.value); break;
            case SAVE_STRING: save_put_string(r.text.c_str()); break;
            case SAVE_BLOCK: save_put_block(r.block.data(), uint32_t(r.block.size())); break;
            case SAVE_IMAGE: save_put_image(f.image); break;
        }
    }
}

// Reads every record back; false when one does not read.
bool read_records(const Fixture& f) {
    for (const Record& r : f.records) {
        switch (r.tag) {
            case SAVE_INT: {
                int32_t v;
                if (!save_get_int(&v)) return false;
                benchmark::DoNotOptimize(v);
                break;
            }
            case SAVE_STRING: {
                const char* s = save_get_string();
                if (!s) return false;
                benchmark::DoNotOptimize(s);
                break;
            }
            case SAVE_BLOCK: {
                const uint8_t* bytes;
                uint32_t size;
                if (!save_get_block(&bytes, &size)) return false;
                benchmark::DoNotOptimize(bytes);
                break;
            }
            case SAVE_IMAGE: {
                Image* image;
                if (!save_get_image(&image) || !image) return false;
                image_free(image);
                break;
            }
        }
    }
    return true;
}

std::string temp_folder() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/engine-bench-save-XXXXXX";
        const char* d = mkdtemp(tmpl);
        std::string s = d ? d : "/tmp";
        files_init_with_overlay(s, "");
        return s;
    }();
    return dir;
}

void rate(benchmark::State& state, size_t file_size) {
    const size_t n = fixture().stream.size();
    state.SetBytesProcessed(int64_t(state.iterations() * n));
    state.counters["ratio_pct"] = 100.0 * double(file_size) / double(n);
}

void save_write_stream(benchmark::State& state) {
    const Fixture& f = fixture();
    uint32_t size = 0;
    for (auto _ : state) {
        write_records(f);
        uint8_t* file = save_encode(g_save.base, g_save.cursor, &size);
        benchmark::DoNotOptimize(file);
        std::free(file);
    }
    savedata_shutdown();
    rate(state, size);
}

void zlib_compress_stream(benchmark::State& state, int level) {
    const Bytes& in = fixture().stream;
    Bytes out(compressBound(in.size()));
    uLongf m = 0;
    for (auto _ : state) {
        m = out.size();
        compress2(out.data(), &m, in.data(), in.size(), level);
        benchmark::DoNotOptimize(out.data());
    }
    rate(state, m);
}
void zlib6_compress_stream(benchmark::State& state) { zlib_compress_stream(state, 6); }
void zlib1_compress_stream(benchmark::State& state) { zlib_compress_stream(state, 1); }

void save_read_stream(benchmark::State& state) {
    const Fixture& f = fixture();
    uint32_t size = 0;
    uint8_t* file = save_encode(f.stream.data(), uint32_t(f.stream.size()), &size);
    for (auto _ : state) {
        if (save_load_bytes(file, size) != SAVE_LOADED || !read_records(f)) {
            state.SkipWithError("the save does not read back");
            break;
        }
    }
    std::free(file);
    savedata_shutdown();
    rate(state, size);
}

void zlib_inflate_stream(benchmark::State& state) {
    const Bytes& in = fixture().stream;
    Bytes packed(compressBound(in.size()));
    uLongf m = packed.size();
    compress2(packed.data(), &m, in.data(), in.size(), 6);
    for (auto _ : state) {
        // Like a load, each round allocates the stream block.
        uint8_t* out = static_cast<uint8_t*>(std::malloc(in.size()));
        uLongf size = in.size();
        uncompress(out, &size, packed.data(), m);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    rate(state, m);
}

void save_write_file_stream(benchmark::State& state) {
    const Fixture& f = fixture();
    temp_folder();
    for (auto _ : state) {
        write_records(f);
        if (save_write_file("bench.dat") != 1) {
            state.SkipWithError("the save cannot be written");
            break;
        }
    }
    savedata_shutdown();
    rate(state, 0);
}

void zlib6_write_file_stream(benchmark::State& state) {
    const Bytes& in = fixture().stream;
    temp_folder();
    Bytes out(compressBound(in.size()));
    for (auto _ : state) {
        uLongf m = out.size();
        compress2(out.data(), &m, in.data(), in.size(), 6);
        if (!write_file("bench.zlib", out.data(), uint32_t(m))) {
            state.SkipWithError("the file cannot be written");
            break;
        }
    }
    rate(state, 0);
}

void save_read_file_stream(benchmark::State& state) {
    const Fixture& f = fixture();
    temp_folder();
    savedata_shutdown();
    write_records(f);
    if (save_write_file("bench.dat") != 1) {
        state.SkipWithError("the save cannot be written");
        return;
    }
    for (auto _ : state) {
        if (save_read_file("bench.dat", nullptr) != SAVE_LOADED || !read_records(f)) {
            state.SkipWithError("the save does not read back");
            break;
        }
    }
    savedata_shutdown();
    rate(state, 0);
}

}  // namespace

BENCHMARK(save_write_stream);
BENCHMARK(zlib6_compress_stream);
BENCHMARK(zlib1_compress_stream);
BENCHMARK(save_read_stream);
BENCHMARK(zlib_inflate_stream);
BENCHMARK(save_write_file_stream)->UseRealTime();
BENCHMARK(zlib6_write_file_stream)->UseRealTime();
BENCHMARK(save_read_file_stream);
BENCHMARK_MAIN();
