// The engine's entry point: parses the few command-line options and runs the game folder.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/host_fs.h"
#include "platform/platform.h"
#include "services/shell_execute.h"
#include "shell/shell.h"

namespace {

const char* const USAGE =
    "usage: engine [GAME_DIR] [--fullscreen] [--scale N] [--report FILE]\n"
    "              [--allow-programs] [--trust-game]\n"
    "       engine --help | --version\n"
    "Runs the game in GAME_DIR (default: the folder of the engine executable when it holds a\n"
    "game, else the bundled demo game).\n"
    "  --allow-programs  the game may start programs outside its folder (shell execute)\n"
    "  --trust-game      the game may also read and write anywhere you can, as on Windows\n"
    "Without them a game writes only in its folder (or its save folder), the settings folder,\n"
    "the folders it was told and files you chose; reads only near its folder; and runs only\n"
    "its own programs.\n";

// A folder holds a game when it has a start-up script, in any letter case.
bool holds_game(const std::string& dir) {
    std::vector<std::string> names;
    if (!host_list(dir.c_str(), names)) return false;
    for (const std::string& name : names)
        if (!strcasecmp(name.c_str(), "initial.ksb") || !strcasecmp(name.c_str(), "initial.kxp")) return true;
    return false;
}

// The game folder when none is given: the executable's own folder, as on Windows, when a game lies
// there; else the demo game installed beside it (PREFIX/share/engine/demo for PREFIX/bin/engine)
// or built beside it (the build folder's demo-game). Without any of them, the executable's folder.
std::string default_game_dir() {
    const std::string exe = host_executable_dir();
    if (holds_game(exe)) return exe;
    for (const char* relative : {"/../share/engine/demo", "/demo-game"}) {
        const std::string candidate = exe + relative;
        if (holds_game(candidate)) return candidate;
    }
    return exe;
}

}  // namespace

int main(int argc, char** argv) {
    ShellOptions options;
    std::string dir;
    bool allow_programs = false, trust_game = false;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (!std::strcmp(a, "--version")) {
            std::puts("engine " ENGINE_VERSION);
            return 0;
        }
        if (!std::strcmp(a, "--fullscreen")) {
            options.fullscreen = true;
        } else if (!std::strcmp(a, "--allow-programs")) {
            allow_programs = true;
        } else if (!std::strcmp(a, "--trust-game")) {
            trust_game = true;
        } else if (!std::strcmp(a, "--scale") || !std::strcmp(a, "--report")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "engine: %s needs a value\n%s", a, USAGE);
                return 2;
            }
            const char* v = argv[++i];
            if (a[2] == 's') {
                char* end = nullptr;
                long scale = std::strtol(v, &end, 10);
                if (!*v || *end || scale < 1 || scale > 16) {
                    std::fprintf(stderr, "engine: --scale takes a whole number from 1 to 16\n");
                    return 2;
                }
                options.scale = int(scale);
            } else {
                options.report_path = v;
            }
        } else if (a[0] == '-' && a[1] == '-') {
            std::fprintf(stderr, "engine: unknown option %s\n%s", a, USAGE);
            return 2;
        } else if (dir.empty()) {
            dir = a;
        } else {
            std::fprintf(stderr, "engine: only one game folder can be given\n%s", USAGE);
            return 2;
        }
    }
    files_set_confined(!trust_game);
    shell_set_programs_allowed(allow_programs);
    if (dir.empty()) dir = default_game_dir();
    // The engine works in the game folder; a relative report path means the caller's folder.
    if (!options.report_path.empty() && options.report_path[0] != '/') {
        const std::string cwd = platform_current_dir();
        if (!cwd.empty()) options.report_path = cwd + "/" + options.report_path;
    }
    std::string real;
    if (!host_real_path(dir.c_str(), real)) {
        options.game_dir = dir;
        return engine_start_failed(options, "no such game folder: " + dir);
    }
    options.game_dir = real;
    return platform_exit_status(engine_main(options));
}
