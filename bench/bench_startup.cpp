// Whole processes: the demo's start-up to its first frame against a minimal SDL2 program that
// opens a window and presents once (each started and waited for, time to its exit), the resident
// memory of the demo at its title screen next to that program's, and the processor time the
// engine takes while a still screen waits for a click, under the dummy video driver and in an X
// window of a private Xvfb server.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../tools/scriptsrc/assembler.h"

extern char** environ;

namespace {

using Env = std::vector<std::string>;

// The caller's environment with the given NAME=VALUE entries put first (they take precedence).
std::vector<char*> environment(Env& extra) {
    std::vector<char*> env;
    for (std::string& e : extra) env.push_back(e.data());
    for (char** e = environ; *e; ++e) {
        bool overridden = false;
        for (const std::string& x : extra)
            overridden = overridden || std::string(*e).compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!overridden) env.push_back(*e);
    }
    env.push_back(nullptr);
    return env;
}

pid_t spawn(std::vector<std::string> argv, Env extra, posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> env = environment(extra);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], actions, nullptr, args.data(), env.data()) != 0) return -1;
    return pid;
}

struct Exit {
    double to_mark = 0;    // seconds from the start to the marker line on stderr (or to the exit)
    double to_exit = 0;    // seconds from the start to the exit
    long max_rss_kib = 0;  // the process's peak resident memory
    int status = -1;       // exit status; -1 when it did not start or was killed
};

// Runs the program to its end, with its stderr read through a pipe for the marker text.
Exit run(const std::vector<std::string>& argv, const Env& extra, const char* marker) {
    Exit out;
    int fds[2];
    if (pipe(fds) != 0) return out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = spawn(argv, extra, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return out;
    }
    std::string text;
    bool marked = false;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        text.append(buf, size_t(n));
        if (!marked && text.find(marker) != std::string::npos) {
            marked = true;
            out.to_mark = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    }
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    if (wait4(pid, &status, 0, &ru) != pid) return out;
    out.to_exit = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!marked) out.to_mark = out.to_exit;
    out.max_rss_kib = ru.ru_maxrss;
    out.status = WIFEXITED(status) && marked ? WEXITSTATUS(status) : -1;
    return out;
}

const Env kDummy = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

// The base entries with the given NAME=VALUE entries added, each replacing one of the same name.
Env with(Env base, std::initializer_list<std::string> more) {
    for (const std::string& m : more) {
        const std::string name = m.substr(0, m.find('=') + 1);
        std::erase_if(base, [&name](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
        base.push_back(m);
    }
    return base;
}

// A program to start, what its stderr shows after its first present, and its exit status.
struct Program {
    std::vector<std::string> argv;
    Env env;
    const char* marker;
    int status;
};

const Program kDemo = {{ENGINE_BINARY, DEMO_GAME_DIR},
                       with(kDummy, {"ENGINE_MAX_FRAMES=1", "ENGINE_DIALOGS=", "ENGINE_MARK_PRESENT=1"}),
                       "engine: first present", 3};
const Program kMinimal = {{MINIMAL_SDL_BINARY}, kDummy, "first present", 0};

// The item is one start of `p`, timed to its marker or to its exit: the fastest of five, each
// followed by a start of `other` (not timed), so that both programs of a comparison see the same
// load on the machine, which only ever makes a start slower.
void starts(benchmark::State& state, const Program& p, const Program* other, bool to_exit) {
    long rss = 0;
    for (auto _ : state) {
        double best = 0;
        for (int i = 0; i < 5; ++i) {
            Exit e = run(p.argv, p.env, p.marker);
            if (e.status != p.status || (other && run(other->argv, other->env, other->marker).status != other->status)) {
                state.SkipWithError("the program failed");
                return;
            }
            const double t = to_exit ? e.to_exit : e.to_mark;
            if (i == 0 || t < best) best = t;
            rss = e.max_rss_kib;
        }
        state.SetIterationTime(best);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["rss_mib"] = double(rss) / 1024.0;
}

// The engine presents its window's first picture when the window opens, before the game's first
// frame runs.
void startup_demo(benchmark::State& state) { starts(state, kDemo, &kMinimal, false); }
BENCHMARK(startup_demo)->UseManualTime()->Unit(benchmark::kMillisecond);

void startup_minimal_sdl(benchmark::State& state) { starts(state, kMinimal, &kDemo, false); }
BENCHMARK(startup_minimal_sdl)->UseManualTime()->Unit(benchmark::kMillisecond);

// The demo until the end of its first frame (the title's pictures, fonts and sounds loaded) and
// its exit: for information, next to the budget above.
void startup_demo_frame1(benchmark::State& state) { starts(state, kDemo, nullptr, true); }
BENCHMARK(startup_demo_frame1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Three seconds of the title screen on the virtual clock; the peak resident memory is the figure.
void title_rss(benchmark::State& state) {
    const Program title = {kDemo.argv, with(kDemo.env, {"ENGINE_MAX_FRAMES=180", "ENGINE_FRAME_MS=16"}), kDemo.marker, 3};
    long rss = 0;
    for (auto _ : state) {
        Exit e = run(title.argv, title.env, title.marker);
        if (e.status != title.status) {
            state.SkipWithError("the demo failed");
            return;
        }
        state.SetIterationTime(e.to_exit);
        rss = e.max_rss_kib;
    }
    state.counters["rss_mib"] = double(rss) / 1024.0;
}
BENCHMARK(title_rss)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

// ---- Idle ------------------------------------------------------------------------------------------

long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = stat.rfind(')');  // the command name may hold spaces
    if (at == std::string::npos) return -1;
    long utime = 0, stime = 0;
    // Fields 3.. after the name: state, ppid, pgrp, session, tty, tpgid, flags, 4 fault counts,
    // then utime and stime (fields 14 and 15).
    if (std::sscanf(stat.c_str() + at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2)
        return -1;
    return utime + stime;
}

// A game folder whose start-up script draws nothing and waits for a click.
std::string click_wait_game() {
    static std::string dir;
    if (!dir.empty()) return dir;
    char tmpl[] = "/tmp/engine-bench-idle-XXXXXX";
    if (!mkdtemp(tmpl)) return "";
    scriptsrc::AsmOutput out = scriptsrc::assemble("    wait_click\n    end\n");
    std::ofstream(std::string(tmpl) + "/initial.ksb", std::ios::binary) << out.image;
    dir = tmpl;
    return dir;
}

// A private Xvfb server for the process's lifetime; its DISPLAY value, "" when there is none.
std::string xvfb_display() {
    static std::string display;
    static bool tried = false;
    if (tried) return display;
    tried = true;
    int fds[2];
    if (pipe(fds) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* paths[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    pid_t pid = -1;
    for (const char* p : paths)
        if (access(p, X_OK) == 0 && (pid = spawn({p, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {}, &actions)) > 0)
            break;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (pid > 0) {
        char buf[32] = {};
        ssize_t n = read(fds[0], buf, sizeof buf - 1);
        if (n > 0) display = ":" + std::to_string(std::atoi(buf));
        static pid_t server = pid;
        std::atexit([] { kill(server, SIGTERM); });
    }
    close(fds[0]);
    return display;
}

// Percent of one core over ten seconds of a click wait, after a second to settle.
void idle_click_wait(benchmark::State& state) {
    Env env = kDummy;
    if (state.range(0) == 1) {
        std::string display = xvfb_display();
        if (display.empty()) {
            state.SkipWithError("no Xvfb");
            return;
        }
        env = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "SDL_RENDER_DRIVER=software", "DISPLAY=" + display};
    }
    state.SetLabel(state.range(0) == 1 ? "Xvfb" : "dummy driver");
    const std::string game = click_wait_game();
    const double seconds = 10.0;
    double percent = 0;
    for (auto _ : state) {
        pid_t pid = spawn({ENGINE_BINARY, game}, env);
        if (pid < 0) {
            state.SkipWithError("no engine");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        long t0 = cpu_ticks(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        long t1 = cpu_ticks(pid);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (t0 < 0 || t1 < 0) {
            state.SkipWithError("the engine ended early");
            return;
        }
        percent = 100.0 * double(t1 - t0) / (double(sysconf(_SC_CLK_TCK)) * seconds);
        state.SetIterationTime(seconds);
    }
    // In hundredths of a percent, so that the figure prints without a unit prefix.
    state.counters["core_percent_x100"] = percent * 100.0;
}
BENCHMARK(idle_click_wait)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(1);

}  // namespace

BENCHMARK_MAIN();
