// The records behind Sound and the device state shared by the device, the decoders and the
// opcodes of the sound subsystem. Not for use outside src/sound/.
#pragma once
#include <cstdint>
#include <mutex>

#include "files/files.h"
#include "sound/sound.h"

// The highest sample rate a buffer may have; files claiming more are refused (real ones stop at
// 192 kHz, and a stream's buffer grows with its rate).
constexpr int SOUND_MAX_RATE = 384000;

// A PCM buffer as the mixer plays it. The cursor advances in 32.32 fixed-point frames at the
// buffer's rate relative to the output rate. Control fields are changed under the mix lock;
// the sample bytes of a stream half are written without it while the cursor is in the other half.
struct SoundBuffer {
    uint8_t* data;
    uint32_t size;        // bytes, a whole number of frames
    uint32_t frames;
    uint32_t rate;
    uint16_t bits;        // 8 (unsigned) or 16 (signed little-endian)
    uint16_t channels;    // 1 or 2
    uint16_t block;       // bytes per frame
    uint64_t position;    // frames, 32.32 fixed point
    bool playing;
    bool looping;
    int32_t attenuation;  // hundredths of a decibel the buffer plays at
    int32_t gain;         // 10^(attenuation / 2000) in 1/65536
};

struct OggStreamDecoder;
struct CompressedConverter;

// Streaming state; phases as documented on `phase`.
struct StreamState {
    uint32_t data_size;    // bytes of the WAV data chunk (0 for Ogg Vorbis)
    uint32_t remaining;    // data bytes not yet read
    uint32_t header_size;  // file bytes before the first data byte (0 for Ogg Vorbis)
    ResourceFile* file;    // owned
    uint32_t half_size;    // one second of output in bytes
    int32_t bits;          // output bits: silence is 0 for 16 bits, 128 for 8
    CompressedConverter* converter;  // compressed WAV; null otherwise
    int32_t phase;         // 0 data flowing, 1 input exhausted (compressed), 2 data ended in the
                           // half just filled, 3 a whole half of silence has been written
    uint8_t half_flag;     // 0 when the first half was filled last, 1 the second
    OggStreamDecoder* ogg; // Ogg Vorbis; null otherwise
    bool restarted_empty;  // nothing was stored since the last restart: a loop of nothing ends
    bool flushed;          // compressed: the decoder's tail was taken at the end of the data
};

struct Sound {
    SoundBuffer buffer;
    int32_t channel;       // 0-7 while in that slot; SOUND_NO_CHANNEL otherwise
    StreamState* stream;   // null for static sounds
    int32_t attenuation;   // the volume last given to the buffer
    int32_t volume;        // 0-1000
    uint8_t loop;
    uint8_t fading;
    uint32_t fade_start;
    int32_t fade_duration;
    int32_t fade_from, fade_to;
    uint8_t stop_after_fade;
    int32_t loop_start;    // output bytes to skip after a restart (streams)
    int32_t pending_skip;  // output bytes still to skip
};

// The sound lock: guards the channel table, stream states and fades (main and streaming thread).
std::recursive_mutex& sound_lock();
// Installs the check sound_play makes to start a sound muted (application inactive or minimised).
void sound_set_muted_start_check(bool (*fn)());

// Buffer storage of the mixer (device.cpp): a buffer of `bytes` (rounded down to whole frames)
// filled with silence, not playing, at full volume. False for a format the mixer cannot play.
bool sound_buffer_init(SoundBuffer* b, int rate, int bits, int channels, uint32_t bytes);
void sound_buffer_release(SoundBuffer* b);
// A new Sound record holding nothing; null when memory runs out.
Sound* sound_alloc();

// Compressed WAV conversion (convert.cpp): adpcm.cpp or FFmpeg decodes the format tag's codec and
// libswresample converts to the target. Opening fails for a tag no decoder handles.
struct ConvertTarget {
    int rate, bits, channels;
};
// Converts the whole data at once (static sounds): decoded at its own rate, then resampled to the
// target as one period of a loop (the resampler sees each end of the data beside the other), so
// that a looping buffer wraps as its looped source would. False when it cannot. *out is malloc'd.
bool convert_whole(const WavFormat& f, const uint8_t* data, uint32_t size, ConvertTarget target,
                   uint8_t** out, uint32_t* out_size, ConvertTarget* got);
// A converter for a stream; *got is the PCM format it produces. Null when it cannot convert.
CompressedConverter* converter_open(const WavFormat& f, ConvertTarget target, ConvertTarget* got);
// Feeds `size` bytes of source (0 flushes at the end of the data) and appends the PCM it gives.
void converter_feed(CompressedConverter* c, const uint8_t* data, uint32_t size);
// Takes up to n queued PCM bytes into dest (null discards); returns how many.
uint32_t converter_take(CompressedConverter* c, uint8_t* dest, uint32_t n);
uint32_t converter_queued(const CompressedConverter* c);
// Drops queued output, decoder and resampler state (a play from the start of the data).
void converter_reset(CompressedConverter* c);
// The end of the data of a looping stream: decodes what is left, then restarts the decoder for the
// data's start while the resampler runs on, so the loop joins the way the looped source would
// be resampled in one piece. The next pass leaves out its first `drop_frames` decoded frames,
// unless this pass never got past the previous drop (then nothing is dropped: the whole data
// replays). True when the pass gave the resampler nothing at all (a loop of nothing).
bool converter_loop(CompressedConverter* c, uint64_t drop_frames);
// Mono spread to stereo at full level on both sides (libswresample's default is 3 dB down), as
// the mixer plays a mono buffer; call on an allocated resampler before swr_init.
struct SwrContext;
void resampler_spread_mono(SwrContext* swr, int in_channels, int out_channels);
// Decoded frames that make `output_frames` frames of output, to the nearest frame.
uint64_t converter_source_frames(const CompressedConverter* c, uint64_t output_frames);
void converter_close(CompressedConverter* c);

// MS ADPCM (tag 2) and IMA ADPCM (tag 0x11) block decoding to 16-bit PCM (adpcm.cpp); the
// converter runs its output through the same resampling as other compressed WAV.
constexpr uint32_t ADPCM_MAX_CHANNELS = 8;
constexpr uint32_t ADPCM_MAX_COEFS = 256;
struct AdpcmFormat {
    uint16_t tag;
    uint16_t channels;
    uint32_t block_align;       // bytes of a whole block
    uint32_t frames_per_block;  // frames a whole block decodes to
    uint32_t coef_count;        // MS ADPCM predictor pairs
    int16_t coefs[ADPCM_MAX_COEFS][2];
};
// The block layout of a WAV format with the given (real) tag: false unless it is 4-bit MS or IMA
// ADPCM of 1-8 channels whose block holds at least its header.
bool adpcm_format(const WavFormat& f, uint16_t tag, AdpcmFormat* out);
// Decodes one block of `size` bytes (a short last block decodes the frames it holds) into `out`,
// which has room for frames_per_block * channels samples. Returns the frames decoded.
uint32_t adpcm_decode_block(const AdpcmFormat& f, const uint8_t* block, uint32_t size, int16_t* out);

// The page-by-page Ogg Vorbis decoder of streams (ogg_stream.cpp). It reads its file, which the
// stream owns.
OggStreamDecoder* ogg_stream_create(ResourceFile* file);
// (Re)opens at the start of the file: false when the headers cannot be read.
bool ogg_stream_open(OggStreamDecoder* d);
// Produces up to n bytes of 16-bit interleaved PCM into dest (null: decoded and dropped); fewer
// at the end of the stream.
uint32_t ogg_stream_read(OggStreamDecoder* d, uint8_t* dest, uint32_t n);
int ogg_stream_channels(const OggStreamDecoder* d);
int ogg_stream_rate(const OggStreamDecoder* d);
void ogg_stream_free(OggStreamDecoder* d);

// Puts a stream back at the start of its data (phase 0, first half next) for sound_play; under
// the sound lock.
void stream_rewind(Sound* s);

// Registers opcodes 9, 45, 49, 74, 75 and 80 (opcodes.cpp).
void sound_register_opcodes();
