// The sound opcodes: opening streams into buffers, playing on the eight channels, volumes, loop
// points and stopping channels. Channel operands are clamped to 0-7.
#include <cstdio>

#include "script/messages.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "sound/sound_internal.h"

namespace {
int clamp_channel(int32_t c) { return c < 0 ? 0 : c > SOUND_CHANNELS - 1 ? SOUND_CHANNELS - 1 : int(c); }

void op_sound_is_playing() {
    const int channel = clamp_channel(eval_int());
    int_var_write(16, 0, sound_channel_playing(channel) ? 1 : 0);
}

void op_load_sound_stream() {
    const int32_t number = eval_int();
    const char* name = read_string();
    const int32_t file_number = eval_int();
    if (!buffer_load_sound(number, name, file_number)) report_error(MSG_SOUND_FILE_READ, number, name, file_number);
}

void op_play_sound() {
    const int32_t number = eval_int();
    const int channel = clamp_channel(eval_int());
    const bool loop = eval_int() != 0;
    const int32_t fade_in = eval_int();
    if (auto* s = static_cast<Sound*>(buffer_get(number, BK_SOUND))) sound_play(channel, s, loop, fade_in);
}

void op_set_sound_loop_start() {
    const int32_t number = eval_int();
    const int32_t frames = eval_int();
    if (auto* s = static_cast<Sound*>(buffer_get(number, BK_SOUND))) sound_set_loop_start(s, frames);
}

void op_set_sound_volume() {
    const int32_t number = eval_int();
    const int32_t volume = eval_int();
    const int32_t fade = eval_int();
    if (auto* s = static_cast<Sound*>(buffer_get(number, BK_SOUND))) sound_set_volume(s, volume, fade);
}

void op_stop_channel() {
    const int channel = clamp_channel(eval_int());
    const int32_t fade = eval_int();
    sound_stop(sound_on_channel(channel), fade);
}

}  // namespace

void sound_register_opcodes() {
    script_register(OP_sound_is_playing, op_sound_is_playing);
    script_register(OP_load_sound_stream, op_load_sound_stream);
    script_register(OP_play_sound, op_play_sound);
    script_register(OP_set_sound_loop_start, op_set_sound_loop_start);
    script_register(OP_set_sound_volume, op_set_sound_volume);
    script_register(OP_stop_channel, op_stop_channel);
}
