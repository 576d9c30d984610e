// Save codec against zlib on the same streams: save_compress vs compress2 at levels 6 and 1, and
// save_decompress vs inflate. Throughput is in input (uncompressed) bytes per second, so the
// ratio of two rates of one stream is the speed ratio the budget is stated in.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

#include "../tests/unit/savedata/sample_streams.h"
#include "savedata/codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum Stream { SAVE, TEXT, RANDOM };

const Bytes& stream(int kind) {
    static const Bytes save = sample::save_stream(65536, 11);
    static const Bytes text = sample::text(65536, 12);
    static const Bytes random = sample::random_bytes(65536, 13);
    return kind == SAVE ? save : kind == TEXT ? text : random;
}

void label(benchmark::State& state, const Bytes& in, size_t compressed) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["ratio_pct"] = 100.0 * static_cast<double>(compressed ? compressed : in.size()) / in.size();
}

void save_compress_stream(benchmark::State& state) {
    const Bytes& in = stream(static_cast<int>(state.range(0)));
    Bytes out(in.size() + 5);
    uint32_t m = 0;
    for (auto _ : state) {
        m = save_compress(in.data(), out.data(), static_cast<uint32_t>(in.size()));
        benchmark::DoNotOptimize(m);
    }
    label(state, in, m);
}

void zlib_compress_stream(benchmark::State& state, int level) {
    const Bytes& in = stream(static_cast<int>(state.range(0)));
    Bytes out(compressBound(in.size()));
    uLongf m = 0;
    for (auto _ : state) {
        m = out.size();
        compress2(out.data(), &m, in.data(), in.size(), level);
        benchmark::DoNotOptimize(m);
    }
    label(state, in, m);
}
void zlib6_compress_stream(benchmark::State& state) { zlib_compress_stream(state, 6); }
void zlib1_compress_stream(benchmark::State& state) { zlib_compress_stream(state, 1); }

void save_decompress_stream(benchmark::State& state) {
    const Bytes& in = stream(static_cast<int>(state.range(0)));
    Bytes packed(in.size() + 5);
    const uint32_t m = save_compress(in.data(), packed.data(), static_cast<uint32_t>(in.size()));
    if (m == 0) {
        state.SkipWithError("stream does not compress");
        return;
    }
    for (auto _ : state) {
        uint8_t* out = save_decompress(static_cast<uint32_t>(in.size()), packed.data(), m);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    label(state, in, m);
}

void zlib_inflate_stream(benchmark::State& state) {
    const Bytes& in = stream(static_cast<int>(state.range(0)));
    Bytes packed(compressBound(in.size()));
    uLongf m = packed.size();
    compress2(packed.data(), &m, in.data(), in.size(), 6);
    for (auto _ : state) {
        // Like save_decompress, each round allocates the output block.
        uint8_t* out = static_cast<uint8_t*>(std::malloc(in.size()));
        uLongf size = in.size();
        uncompress(out, &size, packed.data(), m);
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    label(state, in, m);
}

}  // namespace

// Argument: 0 save stream, 1 text, 2 random bytes (64 KiB each).
BENCHMARK(save_compress_stream)->Arg(SAVE)->Arg(TEXT)->Arg(RANDOM);
BENCHMARK(zlib6_compress_stream)->Arg(SAVE)->Arg(TEXT)->Arg(RANDOM);
BENCHMARK(zlib1_compress_stream)->Arg(SAVE)->Arg(TEXT)->Arg(RANDOM);
BENCHMARK(save_decompress_stream)->Arg(SAVE)->Arg(TEXT);
BENCHMARK(zlib_inflate_stream)->Arg(SAVE)->Arg(TEXT);
BENCHMARK_MAIN();
