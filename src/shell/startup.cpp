// Opening and closing the engine, the start-up script, and the order of the whole run.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/files.h"
#include "graphics/graphics.h"
#include "layers/layers.h"
#include "savedata/savedata.h"
#include "services/services.h"
#include "sound/sound.h"
#include "text/text.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/shell.h"
#include "textfeed/textfeed.h"

namespace {

// The run as the emergency exit needs it (a display lost inside a call that cannot return).
struct RunRecord {
    const ShellOptions* options = nullptr;
    InstanceLock* lock = nullptr;
};
RunRecord g_run;

// The line on stderr and the report's note for a lost display connection.
void tell_display_lost() {
    static const char message[] = "the connection to the display was lost";
    std::fprintf(stderr, "engine: %s; ending\n", message);
    port_note("end", message);
}

void write_report(const ShellOptions& options, int status) {
    if (!options.report_path.empty() && !porting_report_write(options.report_path, options, status))
        std::fprintf(stderr, "engine: cannot write the porting report %s\n", options.report_path.c_str());
}

int emergency_exit() {
    tell_display_lost();
    if (g_run.options) write_report(*g_run.options, 1);
    if (g_run.lock) instance_release(*g_run.lock);
    return 1;
}

// Why neither start-up file gives a script ("initial.ksb missing, initial.kxp refused: ..."), in
// the order they are tried; empty when one of them does.
std::string startup_script_problems() {
    struct Candidate {
        const char* name;
        int number;  // 0: the whole file; 1: entry 1 of the numbered archive
    };
    std::string out;
    for (const Candidate& c : {Candidate{"initial.ksb", 0}, Candidate{"initial.kxp", 1}}) {
        std::string host, why;
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (!files_probe(c.name, host)) {
            why = "missing";
        } else if (resource_load_status(c.name, c.number, &data, &size) != 0) {
            why = c.number ? "refused: no entry 1 (not a numbered archive, or damaged)" : "refused: empty or unreadable";
        } else {
            const char* problem = script_image_problem(data, size);
            std::free(data);
            if (!problem) return "";
            why = std::string("refused: ") + (c.number ? "entry 1: " : "") + problem;
        }
        if (!out.empty()) out += ", ";
        out += std::string(c.name) + " " + why;
    }
    return out;
}

// How the frame loop ended when it was not the game's own end: the status, a line on stderr and
// a note for the report. 0 for a normal end.
int unusual_end_status() {
    if (g_frame.limit_reached) return 3;
    if (platform_display_lost()) {
        tell_display_lost();
        return 1;
    }
    if (const int sig = platform_stop_signal()) {
        std::fprintf(stderr, "engine: %s received; ending\n", platform_signal_name(sig));
        port_note("end", (std::string("ended by ") + platform_signal_name(sig)).c_str());
        return 128 + sig;
    }
    if (g_frame.not_responding) {
        port_note("end", "closed while not responding (the close script did not run)");
        return 1;
    }
    return 0;
}

// The options a run was started with, as a second start is told them: "--fullscreen --scale 2",
// "" for none. Every option that changes the run belongs here.
std::string options_text(const ShellOptions& options) {
    std::string text;
    auto add = [&](const std::string& option) { text += (text.empty() ? "" : " ") + option; };
    if (options.fullscreen) add("--fullscreen");
    if (options.scale != 1) add("--scale " + std::to_string(options.scale));
    if (!options.report_path.empty()) add("--report " + options.report_path);
    if (!options.text_feed.empty()) add("--text-feed=" + options.text_feed);
    if (options.text_feed_drop_ruby) add("--text-feed-ruby=drop");
    return text;
}

// What a run listens with for second starts: its game folder and options, a tab between.
std::string run_about(const ShellOptions& options) { return options.game_dir + "\t" + options_text(options); }

// A second start raised the running window. When it was given another path to the folder or other
// options, it says so: the running engine keeps its own.
void tell_second_start(const ShellOptions& options, const std::string& running_about) {
    const size_t tab = running_about.find('\t');
    if (tab == std::string::npos) return;  // the running engine told nothing
    const std::string folder = running_about.substr(0, tab), running = running_about.substr(tab + 1);
    if (folder != options.game_dir)
        std::fprintf(stderr, "engine: %s is the game folder %s, which is already running; its window was raised\n",
                     options.game_dir.c_str(), folder.c_str());
    const std::string given = options_text(options);
    if (given != running)
        std::fprintf(stderr,
                     "engine: the game is already running with the options \"%s\"; its window was raised and "
                     "\"%s\" given here was not used\n",
                     running.c_str(), given.c_str());
}

}  // namespace

int engine_start_failed(const ShellOptions& options, const std::string& what, int status) {
    std::fprintf(stderr, "engine: %s\n", what.c_str());
    if (!options.report_path.empty()) {
        porting_report_start();
        port_note("start", what.c_str());
        write_report(options, status);
    }
    return status;
}

bool engine_open(const ShellOptions& options) {
    script_random_seed(platform_ticks_ms());

    // The player's choices of how the picture is scaled (--scale above 1 makes it whole as well).
    platform_set_scale_filter(options.filter);
    platform_set_integer_scale(options.integer_scale);
    if (!window_create(g_settings.width, g_settings.height, g_settings.caption, options.scale,
                       options.fullscreen))
        return false;
    hotkeys_init(options.game_dir);
    window_register_opcodes();
    // A sound device that cannot be opened leaves the engine running without sound.
    sound_init();
    services_init();
    input_reset();
    return true;
}

StartResult start_scripts() {
    if (!run_script_file("initial.ksb", 0) && !run_script_file("initial.kxp", 1))
        return START_NO_SCRIPT;
    frame_reset();
    savedata_rewind();
    profile_reset();
    if (!variables_alloc(g_settings.g_count, g_settings.s_count)) return START_NO_MEMORY;
    return START_OK;
}

void free_script_state() {
    context_end_all();
    variables_free();
}

void engine_close() {
    textfeed_close();  // its last message may still go to the clipboard
    screen_dump_exit();
    // The movie goes first: its sound is mixed by the device, its picture drawn in the window.
    if (g_window_hooks.movie_stop) g_window_hooks.movie_stop();
    display_release();
    platform_window_destroy();
    sound_shutdown();
    layers_shutdown();
    text_shutdown();
    graphics_shutdown();
    savedata_shutdown();
}

int engine_main(const ShellOptions& options) {
    platform_signals_install();
    // A window of this game folder exists: bring it forward and leave.
    std::string running_about;
    if (instance_signal_running(options.game_dir, running_about)) {
        tell_second_start(options, running_about);
        return 0;
    }
    InstanceLock lock;
    // Another instance is still starting: leave without a sign.
    if (!instance_acquire(lock, options.game_dir)) return 0;
    g_run = RunRecord{&options, &lock};
    platform_set_emergency_exit(emergency_exit);
    auto fail = [&](const std::string& what, int code) {
        const int s = engine_start_failed(options, what, code);
        instance_release(lock);
        return s;
    };

    int status = 0;
    const std::string start_dir = platform_current_dir();
    if (!platform_set_current_dir(options.game_dir)) return fail("cannot enter the game folder " + options.game_dir, 2);
    files_init(options.game_dir);
    if (!options.report_path.empty()) porting_report_start();
    if (!automation_init(start_dir)) {
        instance_release(lock);
        return 1;
    }
    load_config();
    if (g_settings.width <= 0 || g_settings.height <= 0)
        return fail("the configuration gives a screen size of " + std::to_string(g_settings.width) + " x " +
                        std::to_string(g_settings.height) + "; W: and H: must be whole numbers above 0",
                    2);
    const std::string no_script = startup_script_problems();
    if (!no_script.empty()) return fail("no start-up script in " + options.game_dir + ": " + no_script, 2);
    script_set_caption(g_settings.caption);
    script_register_control_opcodes();
    graphics_init();
    savedata_init();
    text_init();
    layers_init();
    std::string feed_error;
    if (!options.text_feed.empty() && !textfeed_open(options.text_feed, options.text_feed_drop_ruby, &feed_error))
        return fail(feed_error, 2);

    if (engine_open(options)) {
        instance_listen(lock, run_about(options));
        StartResult started = start_scripts();
        if (started == START_OK) {
            g_frame.instance = &lock;
            main_loop();
            g_frame.instance = nullptr;
            status = unusual_end_status();
            // The buffers go before the variables: a plug-in's uninitialise may still read and
            // write the variable banks it was handed at load time.
            context_end_all();
            for (BufferSlot& s : g_script.global) buffer_release(&s);
            variables_free();
        } else if (started == START_NO_MEMORY) {
            std::fprintf(stderr,
                         "engine: the configuration asks for %u global integers and %u global "
                         "texts; that storage cannot be allocated\n",
                         g_settings.g_count, g_settings.s_count);
            free_script_state();
            status = 1;
        } else {
            // The start-up script was there a moment ago (it is looked at before the window opens).
            std::fprintf(stderr, "engine: the start-up script could not be started\n");
            port_note("start", "the start-up script could not be started");
            status = 2;
        }
        engine_close();
    } else {
        std::fprintf(stderr, "engine: cannot open a game window of %d x %d: %s\n", g_settings.width,
                     g_settings.height, platform_error_text());
        port_note("start", "cannot open the game window");
        status = 1;
        textfeed_close();
    }
    platform_set_emergency_exit(nullptr);
    write_report(options, status);
    instance_release(lock);
    g_run = RunRecord{};
    return status;
}
