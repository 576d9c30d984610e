// Sound: the device with its eight channels and streaming thread, sound decoding, sound opcodes.
#pragma once
#include <cstdint>
#include <string>

// Opens the sound device (a failure leaves the engine without sound) and registers the sound
// kind and opcodes. Called once at start-up, after the window exists.
void sound_init();
// Stops the streaming thread and releases the device at engine close.
void sound_shutdown();
// The FFmpeg libraries the decoders were built against: "libavcodec 59.37.100, libavformat ...".
std::string sound_ffmpeg_versions();

// ---- Device, channels and streaming thread (device.cpp) --------------------------------------

constexpr int SOUND_CHANNELS = 8;
// The channel number of a sound that is on no channel.
constexpr int SOUND_NO_CHANNEL = -1;

// A loaded sound: its own PCM buffer plus the channel, volume, fade and loop bookkeeping. Static
// sounds hold the whole decoded sound; streaming sounds hold two one-second halves refilled from
// their file. Owned by its BK_SOUND buffer slot; freed with sound_free.
struct Sound;

// Opens the output device at 44,100 Hz, 16 bits, stereo (or the rate the device offers) and starts
// the streaming thread. When no device can be opened the mix goes into a silent sink instead,
// which consumes it at the output rate as the engine clock advances (virtual under
// ENGINE_FRAME_MS), so that sounds play, loop, fade and end on time without being heard; that is
// said once on stderr and in the porting report. True when a device exists afterwards (the sink
// counts as one). Without a device (before opening, after closing) every operation below returns
// at once.
bool sound_device_open();
// A device without hardware or thread, for tests: the mixer advances only through sound_mix, the
// streaming passes run only through sound_stream_pass, and `clock` gives the milliseconds fades
// are timed with.
bool sound_device_open_manual(int rate, int channels, uint32_t (*clock)());
// The silent sink on `clock`, for tests. Without `threaded` it consumes only when the channels
// are looked at or changed (every operation below first brings it to the clock), so that a test
// decides the times; the streaming passes then run at every 100 ms of its time.
bool sound_device_open_sink(int rate, int channels, uint32_t (*clock)(), bool threaded);
// The output went away (a device unplugged, the sound server ended): the default device takes
// over at the same format, else the silent sink. The channels go on from their play positions.
// Main thread; nothing for a manual device.
void sound_device_replace();
// True while the silent sink consumes the mix, and why no device could be had ("" otherwise).
bool sound_device_silent();
const char* sound_device_silent_reason();
// Stops the streaming thread and closes the device. Sounds still loaded keep working as records
// and can be freed afterwards.
void sound_device_close();
bool sound_device_exists();
// The output format: rate in Hz, bits (16) and channels.
int sound_output_rate();
int sound_output_bits();
int sound_output_channels();

// Mixes the eight channels into `frames` interleaved 16-bit frames of the output format and moves
// their play cursors on. Called by the device; tests call it to play time forward.
void sound_mix(int16_t* out, int frames);
// The movie's audio: one extra source the mixer adds after the eight channels. `pull` fills
// `frames` interleaved 16-bit frames in the output format (silence when it has nothing); it runs
// on the audio thread (or inside sound_mix) with the mix lock held, so it must not block, and it
// is not running once sound_set_movie_source(nullptr, nullptr) has returned. Its gain comes from
// its own attenuation (hundredths of a decibel, as the channels'). Nothing without a device; the
// source is dropped when the device closes.
using MixSourceFn = void (*)(void* user, int16_t* out, int frames);
void sound_set_movie_source(MixSourceFn pull, void* user);
void sound_set_movie_attenuation(int32_t attenuation);
// One pass of the streaming thread: refills the halves the play cursors have left and steps fades.
void sound_stream_pass();

// Plays s on channel 0-7 from its start, looped or once, fading in from 0 to its volume over
// fade_in milliseconds (0: at once). True when it started (also without a device).
bool sound_play(int channel, Sound* s, bool loop, int32_t fade_in);
// Stops s at once (fade 0) or fades it out and then stops it; its channel slot empties.
void sound_stop(Sound* s, int32_t fade);
// sound_stop on the sound in channel 0-7; other numbers do nothing.
void sound_channel_stop(int channel, int32_t fade);
// Sets the volume (0-1000) at once or moves it there over `fade` milliseconds.
bool sound_set_volume(Sound* s, int32_t volume, int32_t fade);
// Where a stream resumes when it loops, in sample frames.
bool sound_set_loop_start(Sound* s, int32_t frames);
// Silences every sound on a channel without changing its volume, and gives them their volume back.
void sound_mute_all();
void sound_restore_volumes();
// The player's mute: the mixer's output becomes silence while everything plays on (cursors,
// playing flags, volumes and fades advance as when heard). Kept across device changes.
void sound_set_output_muted(bool muted);
bool sound_output_muted();
// Stops s, empties its slot and frees it with its file and decoders. Null does nothing.
void sound_free(Sound* s);
// Hundredths of a decibel for an engine volume: -10000 at 0 or less, 0 at 1000 or more, otherwise
// 3000 x log10(v / 1000) truncated toward zero.
int32_t volume_to_attenuation(int32_t volume);
// True when the sound in channel 0-7 is playing (a sound that ran to its end is not).
bool sound_channel_playing(int channel);
// The sound in channel 0-7, or null.
Sound* sound_on_channel(int channel);

// ---- Decoding (decode.cpp) -------------------------------------------------------------------

// The "fmt " chunk of a WAV file.
struct WavFormat {
    uint16_t tag;            // 1 PCM; anything else is compressed
    uint16_t channels;
    uint32_t rate;
    uint32_t bytes_per_second;
    uint16_t block_align;
    uint16_t bits;
    const uint8_t* extra;    // codec bytes after the 18-byte WAVEFORMATEX, inside the image
    uint32_t extra_size;
};
// Walks the chunks of a RIFF WAVE image of `size` bytes (stopping at the RIFF size or the image's
// end, whichever is first): true when both "fmt " and "data" were found. The data offset is where
// the data chunk's first byte lies; its size is the chunk's stated size (it may reach past the
// image). An extensible format whose sub-format is 8- or 16-bit PCM is given as tag 1.
bool wav_find_chunks(const uint8_t* image, uint32_t size, WavFormat* format, uint32_t* data_offset,
                     uint32_t* data_size);
// Decodes a whole WAV or Ogg Vorbis file image into a static sound; null for anything else or
// without a device.
Sound* sound_create_static(const uint8_t* image, uint32_t size);
// Opens a WAV or Ogg Vorbis file for streaming; null when it cannot (or without a device).
Sound* stream_open(const char* name, int file_number);
// Fills the half of a streaming sound's buffer at byte `offset` (0 or the half size) with the next
// second of output. The caller holds the sound lock.
void stream_refill(Sound* s, uint32_t offset);

// ---- Read-outs for tests and tools ---------------------------------------------------------------

struct SoundInfo {
    int rate, bits, channels;  // the buffer's PCM format
    uint32_t size;             // buffer bytes
    const uint8_t* data;
    uint32_t cursor;           // play cursor in bytes
    bool playing;
    int32_t channel;           // 0-7 on a channel, SOUND_NO_CHANNEL otherwise
    int32_t volume, attenuation;
    int32_t buffer_attenuation;  // what the buffer plays at now (a mute shows here)
    bool streaming, fading;
    int32_t phase;             // stream phase; 0 for static sounds
};
SoundInfo sound_info(const Sound* s);
