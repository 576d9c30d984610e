// Start-up and shutdown of the sound subsystem: the device, the sound buffer kind with its
// decoder and streaming opener, the window's mute hooks, the sound opcodes and the movies.
#include "script/script.h"
#include "shell/shell.h"
#include "sound/movie.h"
#include "sound/sound_internal.h"

namespace {
void* decode_sound(const uint8_t* bytes, uint32_t size) { return sound_create_static(bytes, size); }
void* open_stream(const char* name, int file_number) { return stream_open(name, file_number); }
void release_sound(void* data) { sound_free(static_cast<Sound*>(data)); }
// New sounds start muted while the window cannot be heard from: inactive or minimised.
bool window_unheard() { return !g_window.active || g_window.minimised; }
}  // namespace

void sound_init() {
    buffer_kind_set_release(BK_SOUND, release_sound);
    buffer_kind_set_decoder(BK_SOUND, decode_sound);
    sound_register_opcodes();
    sound_set_muted_start_check(window_unheard);
    g_window_hooks.sound_mute_all = sound_mute_all;
    g_window_hooks.sound_restore_volumes = sound_restore_volumes;
    g_window_hooks.sound_device_lost = sound_device_replace;
    g_window_hooks.sound_output_mute = sound_set_output_muted;
    g_script.stream_open = sound_device_open() ? open_stream : nullptr;
    movie_init();
}

void sound_shutdown() {
    g_script.stream_open = nullptr;
    g_window_hooks.sound_device_lost = nullptr;
    g_window_hooks.sound_output_mute = nullptr;
    sound_set_muted_start_check(nullptr);
    sound_device_close();
}
