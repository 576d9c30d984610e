// The sound device: our mixer over the platform audio output (or, without one, a silent sink that
// consumes the mix at the output rate on the engine clock), the eight-slot channel table, the
// streaming thread with its 100 ms passes, fades and the volume curve.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "sound/sound_internal.h"

namespace {

// What consumes the mix: nothing but the caller of sound_mix (tests), the platform device, or the
// silent sink.
enum Output { OUTPUT_MANUAL, OUTPUT_DEVICE, OUTPUT_SINK };

// One opening of the device: device_reset starts each from nothing.
struct DeviceOpening {
    bool open;
    Output output;
    bool threaded;           // a streaming thread runs (and drives the sink)
    bool thread_running;
    AudioFormat out;
    uint32_t (*clock)();
    Sound* slots[SOUND_CHANNELS];
    // The movie's audio, mixed after the channels (see sound_set_movie_source).
    MixSourceFn movie_pull;
    void* movie_user;
    int32_t movie_gain;
    // The silent sink: output frames consumed since sink_base (engine milliseconds), and when the
    // next streaming pass is due, in milliseconds after sink_base. Whole seconds move into the
    // base as they pass, so the counts stay small.
    uint32_t sink_base;
    uint64_t sink_frames;
    uint32_t sink_next_pass;
    std::string silent_reason;  // why the platform device could not be had
};

// The sound device's engine-wide state: the current opening and what lasts across openings.
struct SoundDevice {
    DeviceOpening now;
    bool (*muted_start)();   // the application is inactive or minimised: start new sounds muted
    bool told_silent;        // the line about playing without sound was written
    std::atomic<bool> output_muted;  // the player's mute (read by the audio thread)
    std::recursive_mutex sound_lock;
    std::recursive_mutex mix_mutex;  // the sink's mixing, as the platform device lock is the device's
    // The streaming thread and how it is told to stop.
    std::thread thread;
    std::mutex stop_mutex;
    std::condition_variable stop_cv;
    bool stop;
};

SoundDevice g_dev;

constexpr int32_t SILENT = -10000;
constexpr uint32_t PASS_MS = 100;              // the streaming thread's pass interval
constexpr uint32_t SINK_WAKE_MS = 10;          // how often the sink's thread consumes
constexpr uint32_t SINK_MAX_BEHIND_MS = 10000; // a longer stall is not made up, as on a device

// The mix lock keeps the device's pull function and the sink out while buffer control fields
// change. Taken after the sound lock when both are needed.
struct MixLock {
    MixLock() {
        g_dev.mix_mutex.lock();
        platform_audio_lock();
    }
    ~MixLock() {
        platform_audio_unlock();
        g_dev.mix_mutex.unlock();
    }
};

uint32_t now_ms() { return g_dev.now.clock ? g_dev.now.clock() : platform_ticks_ms(); }

int32_t gain_of(int32_t attenuation) {
    if (attenuation <= SILENT) return 0;
    if (attenuation >= 0) return 65536;
    return int32_t(std::lround(65536.0 * std::pow(10.0, attenuation / 2000.0)));
}

void buffer_set_volume(SoundBuffer* b, int32_t attenuation) {
    if (attenuation < SILENT) attenuation = SILENT;
    if (attenuation > 0) attenuation = 0;
    MixLock lock;
    b->attenuation = attenuation;
    b->gain = gain_of(attenuation);
}

void buffer_stop(SoundBuffer* b) {
    MixLock lock;
    b->playing = false;
}

void slot_empty(Sound* s) {
    if (s->channel >= 0 && s->channel < SOUND_CHANNELS) {
        MixLock lock;
        if (g_dev.now.slots[s->channel] == s) g_dev.now.slots[s->channel] = nullptr;
    }
    s->channel = SOUND_NO_CHANNEL;
}

uint32_t buffer_cursor(const SoundBuffer* b) {
    MixLock lock;
    uint64_t frame = b->position >> 32;
    if (frame > b->frames) frame = b->frames;
    return uint32_t(frame) * b->block;
}

// One sample of frame `i`, channel `c`, as a signed 16-bit value.
inline int32_t sample_at(const SoundBuffer* b, uint32_t i, int c) {
    const uint8_t* p = b->data + size_t(i) * b->block;
    if (b->bits == 8) return (int32_t(p[c]) - 128) << 8;
    return int16_t(uint16_t(p[2 * c]) | uint16_t(p[2 * c + 1]) << 8);
}

// Adds b's output to the 32-bit left/right accumulators, moving its cursor on.
void mix_buffer(SoundBuffer* b, int32_t* acc, int frames, uint64_t step) {
    if (!b->playing || !b->frames || !b->data) {
        b->playing = false;
        return;
    }
    const uint64_t end = uint64_t(b->frames) << 32;
    const int32_t gain = b->gain;
    const int last = b->channels - 1;
    for (int i = 0; i < frames; ++i) {
        if (b->position >= end) {
            if (!b->looping) {
                b->playing = false;
                b->position = end;
                return;
            }
            b->position %= end;
        }
        const uint32_t f = uint32_t(b->position >> 32);
        uint32_t g = f + 1;
        if (g >= b->frames) g = b->looping ? 0 : f;
        const int32_t frac = int32_t((b->position >> 16) & 0xFFFF);
        const int32_t l0 = sample_at(b, f, 0), l1 = sample_at(b, g, 0);
        const int32_t r0 = sample_at(b, f, last), r1 = sample_at(b, g, last);
        const int32_t l = l0 + int32_t((int64_t(l1 - l0) * frac) >> 16);
        const int32_t r = r0 + int32_t((int64_t(r1 - r0) * frac) >> 16);
        acc[2 * i] += int32_t((int64_t(l) * gain) >> 16);
        acc[2 * i + 1] += int32_t((int64_t(r) * gain) >> 16);
        b->position += step;
    }
}

inline int16_t clip16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

void pull(void*, int16_t* out, int frames) { sound_mix(out, frames); }

void stream_pass_at(uint32_t t);

// Consumes the mix up to `frames` output frames after the sink's base, into nothing.
void sink_consume_to(uint64_t frames) {
    constexpr int PIECE = 1024;
    int16_t scratch[2 * PIECE];
    while (g_dev.now.sink_frames < frames) {
        const int n = int(std::min<uint64_t>(frames - g_dev.now.sink_frames, PIECE));
        MixLock lock;
        sound_mix(scratch, n);
        g_dev.now.sink_frames += uint64_t(n);
    }
}

uint64_t sink_frames_at(uint32_t ms) { return uint64_t(ms) * uint64_t(g_dev.now.out.rate) / 1000; }

// Brings the silent sink to the engine clock: the mix is consumed at the output rate, and the
// streaming passes run at every 100 ms of that time, so that with a virtual clock sounds end,
// loop and fade at the same engine time whichever thread looks first. Everything that reads or
// changes the channels calls it first.
void sink_catch_up() {
    if (g_dev.now.output != OUTPUT_SINK) return;
    std::lock_guard<std::recursive_mutex> l(g_dev.sound_lock);
    if (g_dev.now.output != OUTPUT_SINK) return;
    const uint32_t rate = uint32_t(g_dev.now.out.rate);
    uint32_t t = now_ms() - g_dev.now.sink_base;
    const uint32_t done = uint32_t(g_dev.now.sink_frames * 1000 / rate);
    if (t >= 0x80000000u || t < done) return;  // a clock behind what was consumed: wait for it
    if (t - done > SINK_MAX_BEHIND_MS) {
        // The process stood still (stopped, suspended): play on from where it was.
        const uint32_t skip = t - done - SINK_MAX_BEHIND_MS;
        g_dev.now.sink_base += skip;
        t -= skip;
    }
    for (;;) {
        sink_consume_to(sink_frames_at(std::min(t, g_dev.now.sink_next_pass)));
        if (g_dev.now.sink_next_pass > t) break;
        stream_pass_at(g_dev.now.sink_base + g_dev.now.sink_next_pass);
        g_dev.now.sink_next_pass += PASS_MS;
    }
    while (g_dev.now.sink_frames >= rate && g_dev.now.sink_next_pass >= 1000) {
        g_dev.now.sink_base += 1000;
        g_dev.now.sink_frames -= rate;
        g_dev.now.sink_next_pass -= 1000;
    }
}

void thread_main() {
    platform_thread_above_normal();
    const bool sink = g_dev.now.output == OUTPUT_SINK;  // fixed while the thread runs
    const auto wait = std::chrono::milliseconds(sink ? SINK_WAKE_MS : PASS_MS);
    std::unique_lock<std::mutex> wait_lock(g_dev.stop_mutex);
    for (;;) {
        if (g_dev.stop_cv.wait_for(wait_lock, wait, [] { return g_dev.stop; })) break;
        wait_lock.unlock();
        if (sink) sink_catch_up();
        else sound_stream_pass();
        wait_lock.lock();
    }
}

void thread_start() {
    if (!g_dev.now.threaded) return;
    g_dev.stop = false;
    g_dev.thread = std::thread(thread_main);
    g_dev.now.thread_running = true;
}

void thread_stop() {
    if (!g_dev.now.thread_running) return;
    {
        std::lock_guard<std::mutex> l(g_dev.stop_mutex);
        g_dev.stop = true;
    }
    g_dev.stop_cv.notify_all();
    g_dev.thread.join();  // a pass is bounded by one second of decoding per stream
    g_dev.now.thread_running = false;
}

// The silent sink takes over from now on, at the current output format.
void sink_begin(const std::string& reason) {
    MixLock lock;
    g_dev.now.output = OUTPUT_SINK;
    g_dev.now.sink_base = now_ms();
    g_dev.now.sink_frames = 0;
    g_dev.now.sink_next_pass = PASS_MS;
    g_dev.now.silent_reason = reason;
}

// The platform's default device, at the output format when `exact` (a replacement must keep the
// rate the sounds and the movie were converted for). False, with the reason, when none opens.
bool device_begin(bool exact, std::string* why) {
    AudioFormat got{};
    if (!platform_audio_open(g_dev.now.out.rate, g_dev.now.out.channels, exact, pull, nullptr, &got)) {
        *why = platform_audio_error();
        if (why->empty()) *why = "unknown reason";
        return false;
    }
    MixLock lock;
    g_dev.now.out = got;
    g_dev.now.output = OUTPUT_DEVICE;
    g_dev.now.silent_reason.clear();
    return true;
}

void device_reset(Output output, int rate, int channels, uint32_t (*clock)(), bool threaded) {
    g_dev.now = DeviceOpening{};
    g_dev.now.movie_gain = 65536;
    g_dev.now.clock = clock;
    g_dev.now.out = AudioFormat{rate, 16, channels};
    g_dev.now.output = output;
    g_dev.now.threaded = threaded;
    g_dev.now.open = true;  // before the device runs, so that its first pull mixes the table
}

// Says once per run, on stderr and in the porting report, that the game plays without sound.
void tell_silent(const std::string& reason) {
    if (g_dev.told_silent) return;
    g_dev.told_silent = true;
    std::fprintf(stderr, "engine: no sound device (%s); playing without sound\n", reason.c_str());
    port_note("sound", ("no sound device (" + reason + "); played without sound").c_str());
}

}  // namespace

std::recursive_mutex& sound_lock() { return g_dev.sound_lock; }

void sound_set_muted_start_check(bool (*fn)()) { g_dev.muted_start = fn; }

bool sound_device_open() {
    if (g_dev.now.open) return true;
    device_reset(OUTPUT_DEVICE, 44100, 2, nullptr, true);
    std::string why;
    if (!device_begin(false, &why)) {
        sink_begin(why);
        tell_silent(why);
    }
    thread_start();
    return true;
}

bool sound_device_open_manual(int rate, int channels, uint32_t (*clock)()) {
    if (g_dev.now.open) return true;
    if (rate <= 0 || (channels != 1 && channels != 2)) return false;
    device_reset(OUTPUT_MANUAL, rate, channels, clock, false);
    return true;
}

bool sound_device_open_sink(int rate, int channels, uint32_t (*clock)(), bool threaded) {
    if (g_dev.now.open) return true;
    if (rate <= 0 || (channels != 1 && channels != 2)) return false;
    device_reset(OUTPUT_SINK, rate, channels, clock, threaded);
    sink_begin("opened as the silent output");
    thread_start();
    return true;
}

void sound_device_replace() {
    if (!g_dev.now.open || g_dev.now.output == OUTPUT_MANUAL) return;
    // The channels stay as they are: their buffers keep their play positions, and only what
    // consumes the mix changes. The sink first plays up to now, so that no time is lost.
    sink_catch_up();
    thread_stop();
    const bool had_device = g_dev.now.output == OUTPUT_DEVICE;
    if (had_device) platform_audio_close();
    std::string why;
    if (device_begin(true, &why)) {
        std::fprintf(stderr, "engine: sound output %s; playing on the default device\n",
                     had_device ? "lost" : "found");
    } else {
        // A sink that stays goes on with its own time, so that passes keep their times.
        if (had_device) sink_begin(why);
        else g_dev.now.output = OUTPUT_SINK;
        if (had_device) {
            std::fprintf(stderr, "engine: sound device lost (%s); playing without sound\n", why.c_str());
            port_note("sound", ("sound device lost during play (" + why + "); played on without sound").c_str());
        }
    }
    thread_start();
}

void sound_device_close() {
    if (!g_dev.now.open) return;
    thread_stop();
    if (g_dev.now.output == OUTPUT_DEVICE) platform_audio_close();
    std::lock_guard<std::recursive_mutex> l(g_dev.sound_lock);
    MixLock lock;
    for (Sound*& s : g_dev.now.slots) {
        if (s) s->channel = SOUND_NO_CHANNEL;
        s = nullptr;
    }
    g_dev.now.movie_pull = nullptr;
    g_dev.now.open = false;
    g_dev.now.output = OUTPUT_MANUAL;
}

bool sound_device_exists() { return g_dev.now.open; }

bool sound_device_silent() { return g_dev.now.open && g_dev.now.output == OUTPUT_SINK; }

const char* sound_device_silent_reason() { return sound_device_silent() ? g_dev.now.silent_reason.c_str() : ""; }

void sound_set_movie_source(MixSourceFn pull, void* user) {
    MixLock lock;
    g_dev.now.movie_pull = g_dev.now.open ? pull : nullptr;
    g_dev.now.movie_user = user;
}

void sound_set_movie_attenuation(int32_t attenuation) {
    if (attenuation < SILENT) attenuation = SILENT;
    MixLock lock;
    g_dev.now.movie_gain = gain_of(attenuation);
}
int sound_output_rate() { return g_dev.now.out.rate; }
int sound_output_bits() { return g_dev.now.out.bits; }
int sound_output_channels() { return g_dev.now.out.channels; }

bool sound_buffer_init(SoundBuffer* b, int rate, int bits, int channels, uint32_t bytes) {
    *b = SoundBuffer{};
    if (rate <= 0 || rate > SOUND_MAX_RATE || (bits != 8 && bits != 16) || (channels != 1 && channels != 2))
        return false;
    b->rate = uint32_t(rate);
    b->bits = uint16_t(bits);
    b->channels = uint16_t(channels);
    b->block = uint16_t(channels * bits / 8);
    b->frames = bytes / b->block;
    b->size = b->frames * b->block;
    b->data = static_cast<uint8_t*>(std::malloc(b->size ? b->size : 1));
    if (!b->data) return false;
    std::memset(b->data, bits == 8 ? 128 : 0, b->size);
    b->gain = 65536;
    return true;
}

void sound_buffer_release(SoundBuffer* b) {
    std::free(b->data);
    *b = SoundBuffer{};
}

Sound* sound_alloc() {
    auto* s = static_cast<Sound*>(std::calloc(1, sizeof(Sound)));
    if (s) s->channel = SOUND_NO_CHANNEL;
    return s;
}

int32_t volume_to_attenuation(int32_t v) {
    if (v <= 0) return SILENT;
    if (v >= 1000) return 0;
    return int32_t(3000.0 * std::log10(double(v) / 1000.0));
}

void sound_mix(int16_t* out, int frames) {
    const int channels = g_dev.now.out.channels;
    if (frames <= 0) return;
    if (!g_dev.now.open) {
        std::memset(out, 0, size_t(frames) * size_t(channels) * sizeof(int16_t));
        return;
    }
    constexpr int CHUNK = 512;
    int32_t acc[2 * CHUNK];
    for (int done = 0; done < frames;) {
        const int n = frames - done < CHUNK ? frames - done : CHUNK;
        std::memset(acc, 0, sizeof(int32_t) * 2 * size_t(n));
        for (Sound* s : g_dev.now.slots) {
            if (!s) continue;
            const uint64_t step = (uint64_t(s->buffer.rate) << 32) / uint64_t(g_dev.now.out.rate);
            mix_buffer(&s->buffer, acc, n, step);
        }
        if (g_dev.now.movie_pull) {
            int16_t movie[2 * CHUNK];
            g_dev.now.movie_pull(g_dev.now.movie_user, movie, n);
            const int32_t gain = g_dev.now.movie_gain;
            for (int i = 0; i < n; ++i) {
                const int16_t l = movie[i * channels], r = movie[i * channels + channels - 1];
                acc[2 * i] += int32_t((int64_t(l) * gain) >> 16);
                acc[2 * i + 1] += int32_t((int64_t(r) * gain) >> 16);
            }
        }
        int16_t* o = out + size_t(done) * size_t(channels);
        if (g_dev.output_muted.load(std::memory_order_relaxed)) {
            std::memset(o, 0, sizeof(int16_t) * size_t(channels) * size_t(n));
        } else if (channels == 2) {
            for (int i = 0; i < 2 * n; ++i) o[i] = clip16(acc[i]);
        } else {
            for (int i = 0; i < n; ++i) o[i] = clip16((acc[2 * i] + acc[2 * i + 1]) / 2);
        }
        done += n;
    }
}

void sound_set_output_muted(bool muted) { g_dev.output_muted.store(muted); }

bool sound_output_muted() { return g_dev.output_muted.load(); }

void sound_stream_pass() {
    if (!g_dev.now.open) return;
    stream_pass_at(now_ms());
}

namespace {
// One streaming pass timed `t` (engine milliseconds).
void stream_pass_at(uint32_t t) {
    std::lock_guard<std::recursive_mutex> l(g_dev.sound_lock);
    for (Sound* s : g_dev.now.slots) {
        if (!s || !s->buffer.data) continue;
        if (StreamState* st = s->stream) {
            const uint32_t cursor = buffer_cursor(&s->buffer);
            const bool in_second = cursor >= st->half_size;
            if (in_second == (st->half_flag == 1)) {
                if (st->phase == 3) {
                    buffer_stop(&s->buffer);
                } else {
                    st->half_flag ^= 1;
                    stream_refill(s, st->half_flag ? st->half_size : 0);
                }
            }
        }
        if (s->fading) {
            uint32_t elapsed = t - s->fade_start;
            if (elapsed > uint32_t(s->fade_duration)) elapsed = uint32_t(s->fade_duration);
            // The stepped volume is the sound's own, so a fade begun later starts from here.
            s->volume = s->fade_from +
                        int32_t(int64_t(s->fade_to - s->fade_from) * int64_t(elapsed) / s->fade_duration);
            s->attenuation = volume_to_attenuation(s->volume);
            buffer_set_volume(&s->buffer, s->attenuation);
            if (elapsed >= uint32_t(s->fade_duration)) {
                s->fading = 0;
                if (s->fade_to == 0 && s->stop_after_fade) {
                    buffer_stop(&s->buffer);
                    slot_empty(s);
                }
            }
        }
    }
}
}  // namespace

void sound_stop(Sound* s, int32_t fade) {
    if (!s || !g_dev.now.open) return;
    std::lock_guard<std::recursive_mutex> l(g_dev.sound_lock);
    sink_catch_up();
    if (fade == 0) {
        buffer_stop(&s->buffer);
        slot_empty(s);
        return;
    }
    s->fading = 1;
    s->fade_start = now_ms();
    s->fade_duration = fade;
    s->fade_from = s->volume;
    s->fade_to = 0;
    s->stop_after_fade = 1;
}

void sound_channel_stop(int channel, int32_t fade) {
    if (!g_dev.now.open || channel < 0 || channel >= SOUND_CHANNELS) return;
    sound_stop(g_dev.now.slots[channel], fade);
}

bool sound_play(int channel, Sound* s, bool loop, int32_t fade_in) {
    if (!s) return false;
    if (!g_dev.now.open) return true;
    if (channel < 0 || channel >= SOUND_CHANNELS) return false;
    std::lock_guard<std::recursive_mutex> l(g_dev.sound_lock);
    sink_catch_up();
    sound_stop(s, 0);
    sound_channel_stop(channel, 0);
    {
        MixLock lock;
        g_dev.now.slots[channel] = s;
        s->buffer.playing = false;
        s->buffer.position = 0;
    }
    s->loop = loop ? 1 : 0;
    s->channel = channel;
    if (g_dev.muted_start && g_dev.muted_start()) buffer_set_volume(&s->buffer, SILENT);
    s->pending_skip = 0;
    if (s->stream) {
        stream_rewind(s);
        stream_refill(s, 0);  // the first half; the streaming thread fills the second
    }
    if (fade_in != 0) {
        s->fade_to = s->volume;
        sound_set_volume(s, 0, 0);
        s->fading = 1;
        s->fade_start = now_ms();
        s->fade_duration = fade_in;
        s->fade_from = 0;
        s->stop_after_fade = 0;
    } else {
        s->fading = 0;
    }
    MixLock lock;
    s->buffer.looping = loop || s->stream;
    s->buffer.playing = s->buffer.frames > 0;
    return s->buffer.playing;
}

bool sound_set_volume(Sound* s, int32_t volume, int32_t fade) {
    if (!g_dev.now.open) return true;
    if (!s) return false;
    std::lock_guard<std::recursive_mutex> l(g_dev.sound_lock);
    sink_catch_up();
    if (fade != 0) {
        s->fade_to = volume;
        s->fade_start = now_ms();
        s->fade_from = s->volume;
        s->fade_duration = fade;
        s->volume = volume;
        s->fading = 1;
        s->stop_after_fade = 0;
        return true;
    }
    s->fading = 0;
    s->volume = volume;
    s->attenuation = volume_to_attenuation(volume);
    buffer_set_volume(&s->buffer, s->attenuation);
    return true;
}

bool sound_set_loop_start(Sound* s, int32_t frames) {
    if (!s) return false;
    const int32_t block = s->buffer.channels * s->buffer.bits / 8;
    if (block == 0) return false;
    const int64_t bytes = int64_t(frames) * block;
    std::lock_guard<std::recursive_mutex> l(g_dev.sound_lock);  // read by refills on the streaming thread
    s->loop_start = bytes > INT32_MAX ? INT32_MAX : int32_t(bytes);  // negative: no skip
    return true;
}

void sound_mute_all() {
    if (!g_dev.now.open) return;
    std::lock_guard<std::recursive_mutex> l(g_dev.sound_lock);
    sink_catch_up();
    for (Sound* s : g_dev.now.slots)
        if (s) buffer_set_volume(&s->buffer, SILENT);
}

void sound_restore_volumes() {
    if (!g_dev.now.open) return;
    std::lock_guard<std::recursive_mutex> l(g_dev.sound_lock);
    sink_catch_up();
    for (Sound* s : g_dev.now.slots)
        if (s) buffer_set_volume(&s->buffer, s->attenuation);
}

void sound_free(Sound* s) {
    if (!s) return;
    if (g_dev.now.open) {
        std::lock_guard<std::recursive_mutex> l(g_dev.sound_lock);
        sink_catch_up();
        buffer_stop(&s->buffer);
        slot_empty(s);
    }
    if (StreamState* st = s->stream) {
        if (st->ogg) ogg_stream_free(st->ogg);
        resource_close(st->file);
        if (st->converter) converter_close(st->converter);
        std::free(st);
    }
    sound_buffer_release(&s->buffer);
    std::free(s);
}

bool sound_channel_playing(int channel) {
    if (!g_dev.now.open || channel < 0 || channel >= SOUND_CHANNELS) return false;
    sink_catch_up();
    MixLock lock;
    Sound* s = g_dev.now.slots[channel];
    return s && s->buffer.playing;
}

Sound* sound_on_channel(int channel) {
    if (!g_dev.now.open || channel < 0 || channel >= SOUND_CHANNELS) return nullptr;
    std::lock_guard<std::recursive_mutex> l(g_dev.sound_lock);  // a fade's end may empty the slot
    sink_catch_up();
    return g_dev.now.slots[channel];
}

SoundInfo sound_info(const Sound* s) {
    SoundInfo i{};
    if (!s) return i;
    if (g_dev.now.open) sink_catch_up();
    MixLock lock;
    i.rate = int(s->buffer.rate);
    i.bits = s->buffer.bits;
    i.channels = s->buffer.channels;
    i.size = s->buffer.size;
    i.data = s->buffer.data;
    uint64_t frame = s->buffer.position >> 32;
    if (frame > s->buffer.frames) frame = s->buffer.frames;
    i.cursor = uint32_t(frame) * s->buffer.block;
    i.playing = s->buffer.playing;
    i.channel = s->channel;
    i.volume = s->volume;
    i.attenuation = s->attenuation;
    i.buffer_attenuation = s->buffer.attenuation;
    i.streaming = s->stream != nullptr;
    i.fading = s->fading;
    i.phase = s->stream ? s->stream->phase : 0;
    return i;
}
