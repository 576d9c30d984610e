// Sound costs against the second of audio they produce: refilling one second (one half) of a
// 44.1 kHz stereo stream from PCM WAV, IMA ADPCM WAV and Ogg Vorbis, and mixing one second of eight
// channels. The counter cpu_pct is the share of one core that second of audio takes (budget for
// a refill: under 1 %).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/byteorder.h"
#include "files/files.h"
#include "sound/sound_internal.h"

namespace {

uint32_t g_now;
uint32_t clock_ms() { return g_now; }

// A 44.1 kHz 16-bit stereo WAV of two tones, `seconds` long.
std::vector<uint8_t> tone_wav(int seconds) {
    const uint32_t frames = 44100u * uint32_t(seconds);
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
    append_le32(v, 36 + frames * 4);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0});
    append_le32(v, 44100);
    append_le32(v, 176400);
    v.insert(v.end(), {4, 0, 16, 0, 'd', 'a', 't', 'a'});
    append_le32(v, frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const int16_t l = int16_t(12000 * std::sin(i * 0.0627)), r = int16_t(12000 * std::sin(i * 0.0941));
        append_le16(v, uint16_t(l));
        append_le16(v, uint16_t(r));
    }
    return v;
}

const std::string& folder() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/bench_sound_XXXXXX";
        std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
        const std::vector<uint8_t> w = tone_wav(8);
        FILE* f = std::fopen((d + "/tone.wav").c_str(), "wb");
        if (f) {
            std::fwrite(w.data(), 1, w.size(), f);
            std::fclose(f);
        }
        const std::string cmd = "oggenc -Q -o '" + d + "/tone.ogg' '" + d + "/tone.wav' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "oggenc failed: no Ogg benchmark\n");
        const std::string ima = "sox '" + d + "/tone.wav' -e ima-adpcm '" + d + "/tone_ima.wav' 2>/dev/null";
        if (std::system(ima.c_str()) != 0) std::fprintf(stderr, "sox failed: no IMA ADPCM benchmark\n");
        files_init(d);
        sound_device_open_manual(44100, 2, clock_ms);
        return d;
    }();
    return dir;
}

using Clock = std::chrono::steady_clock;

// One iteration produces one second of audio: the per-cent of that second it took.
void report(benchmark::State& state, Clock::time_point start) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (state.iterations() > 0) state.counters["cpu_pct"] = 100.0 * seconds / double(state.iterations());
}

void refill_second(benchmark::State& state, const char* name) {
    folder();
    Sound* s = stream_open(name, 0);
    if (!s) {
        state.SkipWithError("cannot open the stream");
        return;
    }
    sound_play(0, s, true, 0);  // looping, so refills never reach an end
    uint32_t half = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        half ^= 1;
        std::lock_guard<std::recursive_mutex> l(sound_lock());
        stream_refill(s, half ? sound_info(s).size / 2 : 0);
    }
    report(state, start);
    sound_free(s);
}

void refill_pcm_second(benchmark::State& state) { refill_second(state, "tone.wav"); }
void refill_ogg_second(benchmark::State& state) { refill_second(state, "tone.ogg"); }
void refill_ima_adpcm_second(benchmark::State& state) { refill_second(state, "tone_ima.wav"); }

void mix_eight_channels_second(benchmark::State& state) {
    folder();
    const std::vector<uint8_t> w = tone_wav(2);
    std::vector<Sound*> sounds;
    for (int c = 0; c < SOUND_CHANNELS; ++c) {
        Sound* s = sound_create_static(w.data(), uint32_t(w.size()));
        sound_set_volume(s, 400 + 50 * c, 0);
        sound_play(c, s, true, 0);
        sounds.push_back(s);
    }
    std::vector<int16_t> out(2 * 44100);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        sound_mix(out.data(), 44100);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, start);
    for (Sound* s : sounds) sound_free(s);
}

BENCHMARK(refill_pcm_second)->Unit(benchmark::kMicrosecond);
BENCHMARK(refill_ogg_second)->Unit(benchmark::kMicrosecond);
BENCHMARK(refill_ima_adpcm_second)->Unit(benchmark::kMicrosecond);
BENCHMARK(mix_eight_channels_second)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
