// Movie costs against the seconds of video they show: 640x480 and 1280x720 H.264 movies (25 fps,
// AAC sound, made here by ffmpeg) decoded with every picture converted to the overlay's YUV 4:2:0
// format, as fast as possible (counter cpu_pct: per-cent of one core per second of video, all
// decoder threads counted), and played in real time by the decode thread against the engine clock,
// once on a quiet machine and once with a second busy process (counters late: pictures dropped as
// late, shown: pictures shown, cpu_pct as before).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "sound/movie.h"

namespace {

constexpr double SECONDS = 5.0;

const std::string& folder() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/bench_movie_XXXXXX";
        std::string d = mkdtemp(tmpl) ? tmpl : "/tmp";
        const char* sizes[] = {"640x480", "1280x720"};
        for (const char* s : sizes) {
            const std::string cmd = std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=") + s +
                                    ":rate=25:duration=5 -f lavfi -i sine=frequency=440:duration=5 -shortest"
                                    " -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac '" +
                                    d + "/" + s + ".mp4'";
            if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "ffmpeg failed: no %s movie\n", s);
        }
        return d;
    }();
    return dir;
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

MovieOpenOptions options() {
    MovieOpenOptions o = movie_default_options();
    o.audio = true;  // the sound is decoded and resampled as in the engine
    o.audio_clock = false;
    return o;
}

void decode_and_show(benchmark::State& state, const char* size) {
    const std::string path = folder() + "/" + size + ".mp4";
    double cpu = 0;
    for (auto _ : state) {
        const double start = cpu_seconds();
        std::string why;
        MoviePlayer* p = player_open_file(path, options(), &why);
        if (!p) {
            state.SkipWithError(("cannot open the movie: " + why).c_str());
            return;
        }
        while (player_decode(p, 64)) {
        }
        benchmark::DoNotOptimize(player_info(p).pictures);
        player_close(p);
        cpu += cpu_seconds() - start;
    }
    if (state.iterations() > 0) state.counters["cpu_pct"] = 100.0 * cpu / (SECONDS * double(state.iterations()));
}

// Plays the movie through the decode thread in real time; with `load`, a child process spins on
// one core meanwhile.
void play_real_time(benchmark::State& state, const char* size, bool load) {
    const std::string path = folder() + "/" + size + ".mp4";
    for (auto _ : state) {
        pid_t busy = -1;
        if (load) {
            busy = fork();
            if (busy == 0) {
                volatile unsigned long spin = 0;
                for (;;) spin = spin + 1;
            }
        }
        const double start = cpu_seconds();
        std::string why;
        MoviePlayer* p = player_open_file(path, options(), &why);
        if (!p || !player_start(p)) {
            if (busy > 0) {
                kill(busy, SIGKILL);
                waitpid(busy, nullptr, 0);
            }
            player_close(p);
            state.SkipWithError(("cannot play the movie: " + why).c_str());
            return;
        }
        while (player_info(p).status == PLAYER_RUNNING) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const PlayerInfo info = player_info(p);
        player_close(p);
        const double cpu = cpu_seconds() - start;
        if (busy > 0) {
            kill(busy, SIGKILL);
            waitpid(busy, nullptr, 0);
        }
        state.counters["late"] = double(info.late);
        state.counters["shown"] = double(info.pictures);
        state.counters["cpu_pct"] = 100.0 * cpu / SECONDS;
    }
}

void BM_DecodeShow640x480(benchmark::State& s) { decode_and_show(s, "640x480"); }
void BM_DecodeShow1280x720(benchmark::State& s) { decode_and_show(s, "1280x720"); }
void BM_Play640x480(benchmark::State& s) { play_real_time(s, "640x480", false); }
void BM_Play1280x720(benchmark::State& s) { play_real_time(s, "1280x720", false); }
void BM_Play640x480Loaded(benchmark::State& s) { play_real_time(s, "640x480", true); }
void BM_Play1280x720Loaded(benchmark::State& s) { play_real_time(s, "1280x720", true); }

}  // namespace

BENCHMARK(BM_DecodeShow640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeShow1280x720)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Play640x480)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Play1280x720)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Play640x480Loaded)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Play1280x720Loaded)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
