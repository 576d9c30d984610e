// The engine's entry point: parses the command line (GNU style, getopt_long) and runs the game
// folder.
#include <getopt.h>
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
#include "sound/sound.h"

namespace {

const char* const USAGE =
    "usage: engine [OPTION...] [GAME_DIR]\n"
    "Plays the game in GAME_DIR (default: the game beside the engine, or the demo).\n"
    "  -f, --fullscreen      start in desktop full screen (-w, --window: in a window)\n"
    "  -s, --scale=N         the window is N times the game screen, 1 to 16\n"
    "      --filter=NAME     nearest, linear or sharp (crisp text); --integer-scale:\n"
    "                        whole scales in full screen too\n"
    "  -r, --report=FILE     at exit, the compatibility report in FILE and FILE.json\n"
    "      --allow-programs  the game may start programs and URLs outside its folder\n"
    "      --trust-game      the game may read, write and run anything you can\n"
    "      --text-feed=TARGET  each text shown, a UTF-8 line, to -, a file, clipboard\n"
    "                        or ws://127.0.0.1:PORT; --text-feed-ruby=keep|drop\n"
    "  -h, --help            this text; -V, --version: the engine's and libraries'\n"
    "Otherwise a game writes only in its folder (or save folder), the settings\n"
    "folder, folders it was told and files you chose; reads only near its folder;\n"
    "and runs only its own programs.\n"
    "Keys: Alt+Enter full screen, Alt+P screenshot, Alt+M mute, Alt+F next scaling\n"
    "  filter, Alt+C copy the page's text.\n"
    "Files: saves in the game folder, or in $XDG_DATA_HOME/engine/NAME-HASH/ when\n"
    "  it is not writable; settings (.ini) in $XDG_CONFIG_HOME/engine/; screenshots\n"
    "  in $XDG_PICTURES_DIR/engine/GAME/ (~/.local/share, ~/.config, ~/Pictures).\n"
    "Test variables (with SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy):\n"
    "  ENGINE_MAX_FRAMES=N      end after N frames with exit status 3\n"
    "  ENGINE_FRAME_MS=N        a virtual clock that advances N ms per frame\n"
    "  ENGINE_EVENTS=FILE       input events, lines of FRAME ACTION ARGS\n"
    "  ENGINE_DIALOGS=A,B,...   dialog answers: yes no ok cancel text=... path=...\n"
    "  ENGINE_DUMP_SCREEN=FILE  the screen as a BMP at exit (%d: after each frame)\n"
    "  ENGINE_DISPLAY_DEPTH=N   8 or 16: the screen through that display depth\n"
    "  ENGINE_MARK_PRESENT=1    'engine: first present' on stderr at the first one\n"
    "Exit status: 0 ended, 1 display lost or no window, 2 bad start or usage,\n"
    "3 frame limit, 128+N signal N.  More in the manual: man engine\n";

// Long options; those with a short form share its letter.
enum LongOnly { OPT_FILTER = 256, OPT_INTEGER_SCALE, OPT_ALLOW_PROGRAMS, OPT_TRUST_GAME, OPT_TEXT_FEED, OPT_TEXT_FEED_RUBY };
const option LONG_OPTIONS[] = {
    {"fullscreen", no_argument, nullptr, 'f'},
    {"window", no_argument, nullptr, 'w'},
    {"scale", required_argument, nullptr, 's'},
    {"filter", required_argument, nullptr, OPT_FILTER},
    {"integer-scale", no_argument, nullptr, OPT_INTEGER_SCALE},
    {"report", required_argument, nullptr, 'r'},
    {"allow-programs", no_argument, nullptr, OPT_ALLOW_PROGRAMS},
    {"trust-game", no_argument, nullptr, OPT_TRUST_GAME},
    {"text-feed", required_argument, nullptr, OPT_TEXT_FEED},
    {"text-feed-ruby", required_argument, nullptr, OPT_TEXT_FEED_RUBY},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
const char* const SHORT_OPTIONS = ":fws:r:hV";

// The option as the player wrote it ("--scale" or "-s"), for the error line: `long_index` when
// getopt_long matched a long option, else -1 and the short option's letter.
std::string option_named(int long_index, int letter) {
    if (long_index >= 0) return std::string("--") + LONG_OPTIONS[long_index].name;
    return std::string("-") + char(letter);
}

// True for a value getopt_long returns for some option of the table.
bool known_option(int value) {
    for (const option& o : LONG_OPTIONS)
        if (o.name && o.val == value) return true;
    return false;
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "engine: %s (engine --help lists the options)\n", message.c_str());
    return 2;
}

void print_version() {
    std::puts("engine " ENGINE_VERSION);
    std::printf("SDL %s\n", platform_sdl_version().c_str());
    std::printf("FreeType %s\n", platform_freetype_version().c_str());
    std::printf("FFmpeg %s (built against)\n", sound_ffmpeg_versions().c_str());
}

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
    bool allow_programs = false, trust_game = false;
    opterr = 0;  // the errors below name the option as written and keep to one line
    for (;;) {
        int long_index = -1;
        const int c = getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, &long_index);
        if (c == -1) break;
        switch (c) {
        case 'f': options.fullscreen = true; break;
        case 'w': options.fullscreen = false; break;
        case 's': {
            char* end = nullptr;
            const long scale = std::strtol(optarg, &end, 10);
            if (!*optarg || *end || scale < 1 || scale > 16)
                return usage_error(option_named(long_index, c) + " takes a whole number from 1 to 16, not '" +
                                   optarg + "'");
            options.scale = int(scale);
            break;
        }
        case OPT_FILTER:
            if (!scale_filter_parse(optarg, options.filter))
                return usage_error(std::string("--filter takes nearest, linear or sharp, not '") + optarg + "'");
            break;
        case OPT_INTEGER_SCALE: options.integer_scale = true; break;
        case 'r':
            if (!*optarg) return usage_error(option_named(long_index, c) + " needs a file name");
            options.report_path = optarg;
            break;
        case OPT_ALLOW_PROGRAMS: allow_programs = true; break;
        case OPT_TRUST_GAME: trust_game = true; break;
        case OPT_TEXT_FEED:
            if (!*optarg) return usage_error(option_named(long_index, c) + " needs a target");
            options.text_feed = optarg;
            break;
        case OPT_TEXT_FEED_RUBY:
            if (std::strcmp(optarg, "keep") && std::strcmp(optarg, "drop"))
                return usage_error(option_named(long_index, c) + " takes keep or drop, not '" + optarg + "'");
            options.text_feed_drop_ruby = !std::strcmp(optarg, "drop");
            break;
        case 'h': std::fputs(USAGE, stdout); return 0;
        case 'V': print_version(); return 0;
        case ':': {
            // A missing value is always at the end of the line: the option is the last word.
            const char* word = argv[optind - 1];
            return usage_error((!std::strncmp(word, "--", 2) ? std::string(word) : option_named(-1, optopt)) +
                               " needs a value");
        }
        default:  // '?'
            // A long option that takes no value reports its letter or code; an unknown long one 0.
            if (known_option(optopt)) {
                const char* word = argv[optind - 1];
                return usage_error(std::string(word, std::strcspn(word, "=")) + " takes no value");
            }
            if (!optopt) return usage_error("unknown option " + std::string(argv[optind - 1]));
            return usage_error(std::string("unknown option -") + char(optopt));
        }
    }
    if (argc - optind > 1) return usage_error("only one game folder can be given");
    std::string dir = optind < argc ? argv[optind] : "";
    files_set_confined(!trust_game);
    shell_set_programs_allowed(allow_programs);
    if (dir.empty()) dir = default_game_dir();
    // The engine works in the game folder; a relative report path means the caller's folder.
    if (!options.report_path.empty() && options.report_path[0] != '/') {
        const std::string cwd = platform_current_dir();
        if (!cwd.empty()) options.report_path = cwd + "/" + options.report_path;
    }
    // So does a relative text feed file.
    const std::string& feed = options.text_feed;
    if (!feed.empty() && feed[0] != '/' && feed != "-" && feed != "clipboard" && feed.rfind("ws://", 0) != 0 &&
        feed.rfind("wss://", 0) != 0) {
        const std::string cwd = platform_current_dir();
        if (!cwd.empty()) options.text_feed = cwd + "/" + feed;
    }
    std::string real;
    if (!host_real_path(dir.c_str(), real)) {
        options.game_dir = dir;
        return engine_start_failed(options, "no such game folder: " + dir);
    }
    options.game_dir = real;
    return platform_exit_status(engine_main(options));
}
