// Opening and closing the engine, the start-up script, and the order of the whole run.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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

bool engine_open(const ShellOptions& options) {
    script_random_seed(platform_ticks_ms());

    if (!window_create(g_settings.width, g_settings.height, g_settings.caption, options.scale,
                       options.fullscreen))
        return false;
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
    // A window of this game folder exists: bring it forward and leave.
    if (instance_signal_running(options.game_dir)) return 0;
    InstanceLock lock{-1, -1, {}, {}};
    // Another instance is still starting: leave without a sign.
    if (!instance_acquire(lock, options.game_dir)) return 0;

    int status = 0;
    if (chdir(options.game_dir.c_str()) != 0) {
        std::fprintf(stderr, "engine: cannot enter the game folder %s\n", options.game_dir.c_str());
        instance_release(lock);
        return 1;
    }
    files_init(options.game_dir);
    if (!options.report_path.empty()) porting_report_start();
    if (!automation_init()) {
        instance_release(lock);
        return 1;
    }
    load_config();
    script_set_caption(g_settings.caption);
    script_register_control_opcodes();
    graphics_init();
    savedata_init();
    text_init();
    layers_init();

    if (engine_open(options)) {
        instance_listen(lock);
        StartResult started = start_scripts();
        if (started == START_OK) {
            for (BufferSlot& s : g_script.global) s = BufferSlot{BK_EMPTY, nullptr, 0};
            g_frame.instance = &lock;
            main_loop();
            g_frame.instance = nullptr;
            if (g_frame.limit_reached) status = 3;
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
        }
        engine_close();
    }
    if (!options.report_path.empty() && !porting_report_write(options.report_path, options, status))
        std::fprintf(stderr, "engine: cannot write the porting report %s\n", options.report_path.c_str());
    instance_release(lock);
    return status;
}
