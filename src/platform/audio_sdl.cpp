// The audio output device over SDL2: one device that pulls mixed 16-bit frames from the sound
// mixer on SDL's audio thread, and the news that it was removed.
#include <SDL.h>

#include <string>
#include <type_traits>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

// SDL's record of an audio format (rate, sample format, channels, buffer, callback), named through
// the third parameter of the call that opens a device with it.
template <class F>
struct OpenRequest;
template <class R, class A, class B, class C, class... Rest>
struct OpenRequest<R (*)(A, B, C, Rest...)> {
    using type = std::remove_const_t<std::remove_pointer_t<C>>;
};
using AudioRequest = OpenRequest<decltype(&SDL_OpenAudioDevice)>::type;

struct AudioState {
    SDL_AudioDeviceID id;
    AudioPullFn pull;
    void* user;
    int channels;
};
AudioState g_audio;
std::string g_audio_error;  // why the last open failed

void audio_callback(void* user, Uint8* stream, int len) {
    const int frames = len / int(sizeof(int16_t)) / g_audio.channels;
    g_audio.pull(g_audio.user, reinterpret_cast<int16_t*>(stream), frames);
}

bool open_failed(const char* what) {
    const char* sdl = SDL_GetError();
    g_audio_error = sdl && *sdl ? std::string(what) + ": " + sdl : std::string(what);
    return false;
}
}  // namespace

bool platform_audio_open(int rate, int channels, bool exact_rate, AudioPullFn pull, void* user,
                         AudioFormat* got) {
    g_audio_error.clear();
    if (g_audio.id || !pull) return open_failed("a device is already open");
    SDL_ClearError();
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return open_failed("no audio driver");
    AudioRequest want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(channels);
    want.samples = 1024;  // about 23 ms at 44.1 kHz: short enough for prompt stops
    want.callback = audio_callback;
    AudioRequest have{};
    g_audio.pull = pull;
    g_audio.user = user;
    g_audio.channels = channels;
    SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, exact_rate ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!id) {
        open_failed("the default device cannot be opened");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_audio = {};
        return false;
    }
    g_audio.id = id;
    if (got) *got = AudioFormat{have.freq, 16, channels};
    SDL_PauseAudioDevice(id, 0);
    return true;
}

const char* platform_audio_error() { return g_audio_error.c_str(); }

void platform_audio_close() {
    if (!g_audio.id) return;
    SDL_CloseAudioDevice(g_audio.id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_audio = {};
}

bool audio_is_open_device(uint32_t which) { return g_audio.id != 0 && which == g_audio.id; }

void platform_audio_lock() {
    if (g_audio.id) SDL_LockAudioDevice(g_audio.id);
}

void platform_audio_unlock() {
    if (g_audio.id) SDL_UnlockAudioDevice(g_audio.id);
}

void platform_thread_above_normal() { (void)SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH); }
