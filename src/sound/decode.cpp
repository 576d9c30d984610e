// Sound decoding: WAV chunk walking, static sounds from whole file images (PCM and compressed
// WAV, Ogg Vorbis through libvorbisfile over a memory source), opening streams and refilling
// their halves.
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/byteorder.h"
#include "platform/encoding.h"
#include "platform/platform.h"
#include "sound/sound_internal.h"

namespace {

constexpr uint32_t STREAM_HEAD = 1024;          // the header search of a streamed WAV ...
constexpr uint32_t STREAM_HEAD_MAX = 1u << 20;  // ... and the larger one for chunks past it
// Size of the stack scratch buffer that refill_pcm reads skipped bytes into; a longer skip takes
// several passes.
constexpr uint32_t SKIP_PIECE = 16384;
constexpr uint32_t COMPRESSED_PIECE = 16384;
// Measured in decoded bytes: 16-bit stereo at 44100 Hz takes 176400 bytes a second, so 268435456
// bytes hold a little over 25 minutes. The bound also has to stay below 4 GiB, because static_ogg
// passes the size on as uint32_t.
constexpr uint64_t STATIC_OGG_MAX = 256u << 20;  // refuses claimed lengths beyond this

// Names of the WAV format tags games are found with, for the porting report.
const char* format_tag_name(uint16_t tag) {
    switch (tag) {
        case 0x0001: return "PCM";
        case 0x0002: return "MS ADPCM";
        case 0x0003: return "IEEE float";
        case 0x0006: return "A-law";
        case 0x0007: return "mu-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0050: return "MPEG audio";
        case 0x0055: return "MP3";
        case 0x00FF: return "AAC";
        case 0x0160: return "WMA 1";
        case 0x0161: return "WMA 2";
        case 0x0162: return "WMA Pro";
        case 0x0163: return "WMA Lossless";
        case 0x674F: case 0x6750: case 0x6751: case 0x676F: case 0x6770: case 0x6771: return "Ogg Vorbis in WAV";
        case 0xFFFE: return "extensible";
        default: return "unknown";
    }
}

// Tells the porting report that a sound could not be decoded; `name` is the game file (CP932) of a
// stream, null for a sound loaded into a buffer.
void note_undecodable(const char* what, const char* name) {
    std::string detail = what;
    if (name) detail += std::string(" in ") + cp932_to_utf8(name);
    port_note("codec", detail.c_str());
}

// Why a WAV of this format is refused: what the mixer cannot play, format fields a decoder
// refuses, or a codec nothing here decodes.
std::string refusal(const WavFormat& f) {
    char why[128];
    // This list only chooses the wording: a tag in it blames the format fields, any other tag
    // reports a missing decoder. It has no say in what gets converted.
    const bool decoded_here = f.tag == 2 || f.tag == 3 || f.tag == 6 || f.tag == 7 || f.tag == 0x11 ||
                              f.tag == 0x31 || f.tag == 0x50 || f.tag == 0x55;
    // The order of the tests matters. Once channel count and sample size have passed, a refused
    // PCM format can only have failed on its rate, which is what the third message relies on.
    if (f.channels != 1 && f.channels != 2)
        std::snprintf(why, sizeof why, "%u channels (the mixer plays 1 or 2)", unsigned(f.channels));
    else if (f.tag == 1 && f.bits != 8 && f.bits != 16)
        std::snprintf(why, sizeof why, "%u-bit samples (the mixer plays 8 or 16 bits)", unsigned(f.bits));
    else if (f.tag == 1)
        std::snprintf(why, sizeof why, "a rate of %u Hz (the mixer plays 1 to %d)", unsigned(f.rate), SOUND_MAX_RATE);
    else if (decoded_here)
        std::snprintf(why, sizeof why, "the decoder refuses its format fields (block align %u, %u extra bytes)",
                      unsigned(f.block_align), unsigned(f.extra_size));
    else std::snprintf(why, sizeof why, "no decoder for format tag 0x%04X", unsigned(f.tag));
    return why;
}

void note_wav_format(const WavFormat& f, const char* name) {
    char what[160];
    std::snprintf(what, sizeof what, "WAV format 0x%04X (%s), %u channels, %u Hz, %u bits", unsigned(f.tag),
                  format_tag_name(f.tag), unsigned(f.channels), unsigned(f.rate), unsigned(f.bits));
    note_undecodable((what + (": " + refusal(f))).c_str(), name);
}

// For a RIFF WAVE image whose chunks were not found: which part of its header is damaged. Files
// that are RIFF but not WAVE (an AVI loaded as data) are no sound and get no note.
void note_damaged_header(const uint8_t* image, uint32_t size, const char* name) {
    // The length test comes first because the comparison reads bytes 8 to 11.
    if (size < 12 || std::memcmp(image + 8, "WAVE", 4) != 0) return;
    // The same bound as in wav_find_chunks, so the note describes the walk that failed. In 64 bits
    // a RIFF size near 0xFFFFFFFF cannot wrap round to a small end.
    const uint64_t end = uint64_t(le32(image + 4)) + 4;
    const char* why = "no \"fmt \" chunk";
    uint64_t at = 12;
    // A step covers the 8-byte header, the body and a pad byte after an odd body: a 5-byte chunk
    // at 12 puts the next one at 12 + 8 + 5 + 1 = 26. The sum is 64-bit, so a huge claimed size
    // ends the walk instead of wrapping back.
    for (; at < end && at + 8 <= size; at += 8 + uint64_t(le32(image + at + 4)) + (le32(image + at + 4) & 1)) {
        if (std::memcmp(image + at, "fmt ", 4) == 0) {
            if (at + 8 + 16 > size) {
                why = "its \"fmt \" chunk is cut short";
                break;
            }
            why = "no \"data\" chunk";
        }
    }
    std::string what = std::string("WAV with a damaged header: ") + why;
    // Here `at < end` means the walk stopped at the end of the image and not at the RIFF size.
    // After the break for a short "fmt " chunk the second test fails, since that chunk's header
    // did fit, so the two reasons are not combined.
    if (at < end && at + 8 > size) what += " (the chunks run past the end of the file)";
    note_undecodable(what.c_str(), name);
}

// WAVE_FORMAT_EXTENSIBLE (valid bits, channel mask, sub-format GUID) holding 8- or 16-bit
// integer PCM: the same samples as plain PCM.
bool extensible_pcm(const WavFormat& f) {
    static const uint8_t PCM_GUID[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // The extra bytes are 2 of valid bits, 4 of channel mask and 16 of GUID: the GUID starts at 6
    // and needs 22 bytes in all, which is checked before the comparison reads them.
    return f.tag == 0xFFFE && (f.bits == 8 || f.bits == 16) && f.extra && f.extra_size >= 22 &&
           std::memcmp(f.extra + 6, PCM_GUID, 16) == 0;
}

// The one test for what goes into a mixer buffer without conversion, used for static and streamed
// WAVs. Its upper bound on the rate is also what makes the later casts of the rate to int
// lossless.
bool pcm_playable(const WavFormat& f) {
    return f.tag == 1 && (f.bits == 8 || f.bits == 16) && (f.channels == 1 || f.channels == 2) && f.rate > 0 &&
           f.rate <= uint32_t(SOUND_MAX_RATE);
}

// ---- Memory source for libvorbisfile ----

struct MemorySource {
    // Borrowed from the caller and not freed here, so the image must outlive the decoder reading
    // from it.
    const uint8_t* block;
    size_t size;
    // Stays within 0 to `size`. mem_read subtracts it from `size` unsigned, and a larger value
    // would wrap to a huge remainder.
    size_t position;
};

// Follows fread: the result counts whole items, although the bytes of a partial last item are
// copied and passed over too. The test for size 0 protects the division at the end.
size_t mem_read(void* dest, size_t size, size_t count, void* source) {
    auto* m = static_cast<MemorySource*>(source);
    if (size == 0) return 0;
    size_t n = size * count;
    if (n > m->size - m->position) n = m->size - m->position;
    std::memcpy(dest, m->block + m->position, n);
    m->position += n;
    return n / size;
}

// Like fseek, returns 0 on success and -1 on failure. A target outside the block leaves the
// position as it was; exactly `size` is allowed, since libvorbisfile seeks to the end to learn the
// length.
int mem_seek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<MemorySource*>(source);
    ogg_int64_t at = whence == SEEK_SET   ? offset
                     : whence == SEEK_CUR ? ogg_int64_t(m->position) + offset
                     : whence == SEEK_END ? ogg_int64_t(m->size) + offset
                                          : 0;
    if (at < 0 || at > ogg_int64_t(m->size)) return -1;
    m->position = size_t(at);
    return 0;
}

// Called by ov_clear. There is nothing to release, because the image belongs to the caller.
int mem_close(void*) { return 0; }
long mem_tell(void* source) { return long(static_cast<MemorySource*>(source)->position); }

// Decodes the whole file at once into a buffer sized from the total length the stream reports.
// Returns null on failure; after a successful open, each way out passes through ov_clear while
// `src`, which the callbacks use, is still in scope.
Sound* static_ogg(const uint8_t* image, uint32_t size) {
    MemorySource src{image, size, 0};
    OggVorbis_File vf;
    const ov_callbacks callbacks{mem_read, mem_seek, mem_close, mem_tell};
    if (ov_open_callbacks(&src, &vf, nullptr, 0, callbacks) != 0) {
        note_undecodable("Ogg stream whose Vorbis headers do not decode", nullptr);
        return nullptr;
    }
    vorbis_info* info = ov_info(&vf, -1);
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    // `total` counts frames, so the size is frames times channels times 2 bytes: 441000 stereo
    // frames, ten seconds at 44100 Hz, make 1764000 bytes. ov_pcm_total gives a negative value for
    // a source it cannot seek in.
    if (!info || total < 0 || info->channels < 1 || info->channels > 2 ||
        uint64_t(total) * uint64_t(info->channels) * 2 > STATIC_OGG_MAX) {
        // Only the channel count is a format the engine lacks; a too-long or unseekable file is not.
        if (info && (info->channels < 1 || info->channels > 2)) {
            char what[96];
            std::snprintf(what, sizeof what, "Ogg Vorbis with %d channels (the mixer plays 1 or 2)", info->channels);
            note_undecodable(what, nullptr);
        }
        ov_clear(&vf);
        return nullptr;
    }
    Sound* s = sound_alloc();
    if (!s || !sound_buffer_init(&s->buffer, int(info->rate), 16, info->channels,
                                 uint32_t(uint64_t(total) * uint64_t(info->channels) * 2))) {
        ov_clear(&vf);
        // Serves both failures, since free accepts the null of a failed sound_alloc.
        std::free(s);
        return nullptr;
    }
    char piece[4096];
    uint32_t filled = 0;
    while (filled < s->buffer.size) {
        int link = 0;
        // The arguments ask for little-endian, 2-byte, signed samples. ov_read returns a byte
        // count that is often less than a full piece, hence the loop; 0 is the end and a negative
        // value an error, and both stop the decoding with what has been filled so far.
        const long got = ov_read(&vf, piece, sizeof piece, 0, 2, 1, &link);
        if (got <= 0) break;
        uint32_t k = uint32_t(got);
        // Cuts the last piece to the room left, so data running past the reported total cannot
        // write behind the buffer.
        if (k > s->buffer.size - filled) k = s->buffer.size - filled;
        std::memcpy(s->buffer.data + filled, piece, k);
        filled += k;
    }
    ov_clear(&vf);
    return s;
}

// Takes plain PCM straight from the image and other formats through convert_whole, then copies the
// result into a buffer of the Sound's own. `f.extra` points into the image, which must therefore
// stay valid through the conversion.
Sound* static_wav(const uint8_t* image, uint32_t size) {
    WavFormat f;
    uint32_t offset = 0, data_size = 0;
    if (!wav_find_chunks(image, size, &f, &offset, &data_size)) {
        note_damaged_header(image, size, nullptr);
        return nullptr;
    }
    if (offset > size) return nullptr;
    // The data chunk is clipped to the file image.
    if (data_size > size - offset) data_size = size - offset;
    const uint8_t* data = image + offset;
    uint8_t* converted = nullptr;
    if (f.tag != 1) {
        // Asks for the output's rate and sample size but keeps the file's own channel count,
        // unlike stream_open, which asks for the output's channels as well.
        const ConvertTarget target{sound_output_rate(), sound_output_bits(), f.channels};
        ConvertTarget got{};
        uint32_t converted_size = 0;
        if (!convert_whole(f, data, data_size, target, &converted, &converted_size, &got)) {
            note_wav_format(f, nullptr);
            return nullptr;
        }
        // From here on the format describes the converted samples, using what the converter
        // reports in `got` rather than what was asked for, so the PCM path below serves both
        // cases.
        f.tag = 1;
        f.rate = uint32_t(got.rate);
        f.bits = uint16_t(got.bits);
        f.channels = uint16_t(got.channels);
        data = converted;
        data_size = converted_size;
    }
    Sound* s = nullptr;
    // Tested after the conversion too, so a plain PCM file with, say, 6 channels gets its note
    // here and returns null.
    if (!pcm_playable(f)) note_wav_format(f, nullptr);
    if (pcm_playable(f) && (s = sound_alloc()) != nullptr) {
        if (sound_buffer_init(&s->buffer, int(f.rate), f.bits, f.channels, data_size)) {
            std::memcpy(s->buffer.data, data, s->buffer.size);
        } else {
            std::free(s);
            s = nullptr;
        }
    }
    // Null for plain PCM, where free does nothing; otherwise the samples have already been copied.
    std::free(converted);
    return s;
}

// A streaming Sound with a two-second buffer of the given output format.
Sound* stream_sound(int rate, int bits, int channels) {
    // Zeroed allocation gives a stream in phase 0 with no file, decoder or converter; stream_open
    // fills those in. On failure null is returned and the source objects stay the caller's to
    // release.
    Sound* s = sound_alloc();
    if (!s) return nullptr;
    auto* st = static_cast<StreamState*>(std::calloc(1, sizeof(StreamState)));
    // Bytes in one second, which is also one half: 44100 Hz, 16 bits, stereo gives 44100 * 4 =
    // 176400, for a buffer of 352800.
    const uint32_t second = uint32_t(rate) * uint32_t(channels * bits / 8);
    if (!st || rate <= 0 || rate > SOUND_MAX_RATE ||
        !sound_buffer_init(&s->buffer, rate, bits, channels, 2 * second)) {
        std::free(st);
        std::free(s);
        return nullptr;
    }
    st->half_size = second;
    st->bits = bits;
    s->stream = st;
    return s;
}

// Back to the first data byte of a WAV stream.
void wav_rewind(StreamState* st) {
    // The header is passed over by reading it, in pieces of up to 4096 bytes: a data offset of
    // 10000 takes reads of 4096, 4096 and 1808.
    resource_rewind(st->file);
    uint8_t scratch[4096];
    for (uint32_t left = st->header_size; left > 0;) {
        const uint32_t n = left < sizeof scratch ? left : uint32_t(sizeof scratch);
        if (resource_read(st->file, scratch, n) != n) break;
        left -= n;
    }
    st->remaining = st->data_size;
}

// Back to the first byte of the source: the Ogg decoder reopened (phase 2 when that fails), a WAV
// file at its first data byte with its converter emptied.
void restart_source(StreamState* st) {
    // Stays true until a refill gets data from the source. ends_here uses it to tell a source that
    // yields nothing after a restart, which would otherwise loop forever.
    st->restarted_empty = true;
    st->flushed = false;
    if (st->ogg) {
        // Callers that loop must look at the phase afterwards, since a decoder that failed to
        // reopen cannot be read.
        if (!ogg_stream_open(st->ogg)) st->phase = 2;
    } else {
        wav_rewind(st);
        if (st->converter) converter_reset(st->converter);
    }
}

// A loop restart. A loop start the data never reached restarts from the very beginning with
// nothing to skip, so that such a loop replays the whole data.
void loop_restart(Sound* s) {
    // A skip still pending means the data ended before the loop start. With a loop start of 8000
    // bytes and 5000 bytes of data, 3000 are left over, so the skip becomes 0 and the 5000 bytes
    // play from the beginning.
    s->pending_skip = s->pending_skip > 0 ? 0 : s->loop_start;
    restart_source(s->stream);
}

// True when the end of the data should end the stream instead of looping.
bool ends_here(const Sound* s) {
    // The last case catches a restart that has produced nothing although no skip is left, as with
    // an empty data chunk. While a skip is pending, an empty result is no proof of that yet.
    return !s->loop || s->stream->phase == 2 || (s->stream->restarted_empty && s->pending_skip == 0);
}

// Fills `n` bytes at `d`, alternating between skipping to the loop start, decoding and restarting,
// so a short loop can pass several times within one half. What the source cannot fill becomes
// silence.
void refill_ogg(Sound* s, uint8_t* d, uint32_t n, uint8_t silence) {
    StreamState* st = s->stream;
    while (n > 0) {
        if (s->pending_skip > 0) {
            const uint32_t want = uint32_t(s->pending_skip);
            // A null destination decodes and drops the bytes. Getting fewer than wanted is taken
            // as the end of the data.
            const uint32_t got = ogg_stream_read(st->ogg, nullptr, want);
            s->pending_skip -= int32_t(got);
            if (got < want) loop_restart(s);
            if (st->phase == 2) break;
            continue;
        }
        const uint32_t got = ogg_stream_read(st->ogg, d, n);
        if (got) st->restarted_empty = false;
        d += got;
        n -= got;
        // Tested before the end of the data, so a source that ends exactly with this half is only
        // found to be finished, or looped, by the next refill.
        if (n == 0) break;
        if (ends_here(s)) break;
        loop_restart(s);
        if (st->phase == 2) break;
    }
    if (n > 0) {
        // This half may still begin with sound; phase 2 makes stream_refill write silence from the
        // next half on.
        st->phase = 2;
        std::memset(d, silence, n);
    }
}

// The same scheme as refill_ogg on raw file bytes, with `remaining` marking the end of the data
// chunk, so that chunks behind it are not played.
void refill_pcm(Sound* s, uint8_t* d, uint32_t n, uint8_t silence) {
    StreamState* st = s->stream;
    while (n > 0) {
        if (s->pending_skip > 0) {
            uint8_t scratch[SKIP_PIECE];
            while (s->pending_skip > 0 && st->remaining > 0) {
                // A skip of 40000 bytes with enough data left goes in pieces of 16384, 16384 and
                // 7232.
                uint32_t k = uint32_t(s->pending_skip) < SKIP_PIECE ? uint32_t(s->pending_skip) : SKIP_PIECE;
                if (k > st->remaining) k = st->remaining;
                const uint32_t got = resource_read(st->file, scratch, k);
                // A short read counts as the end of the data. Keeping the rest in `remaining`
                // would make this loop retry a file that has no more to give.
                st->remaining = got < k ? 0 : st->remaining - got;
                s->pending_skip -= int32_t(got);
            }
            // Still pending here means the data ran out first; loop_restart then clears the skip,
            // so the next pass goes on to reading.
            if (s->pending_skip > 0) {
                loop_restart(s);
                continue;
            }
        }
        const uint32_t k = n < st->remaining ? n : st->remaining;
        const uint32_t got = k ? resource_read(st->file, d, k) : 0;
        st->remaining = got < k ? 0 : st->remaining - got;
        if (got) st->restarted_empty = false;
        d += got;
        n -= got;
        if (n == 0) break;
        if (ends_here(s)) break;
        loop_restart(s);
    }
    if (n > 0) {
        st->phase = 2;
        std::memset(d, silence, n);
    }
}

// Each pass does the first of these that applies: hand out converted bytes, feed another piece of
// the file, wrap to the loop start, flush the converter, or give up. Taking queued output first
// means input is only read when the queue is empty.
void refill_compressed(Sound* s, uint8_t* d, uint32_t n, uint8_t silence) {
    StreamState* st = s->stream;
    CompressedConverter* c = st->converter;
    uint8_t piece[COMPRESSED_PIECE];
    while (n > 0) {
        if (converter_queued(c) > 0) {
            if (s->pending_skip > 0) {
                s->pending_skip -= int32_t(converter_take(c, nullptr, uint32_t(s->pending_skip)));
                continue;
            }
            const uint32_t got = converter_take(c, d, n);
            st->restarted_empty = false;
            d += got;
            n -= got;
            continue;
        }
        if (st->phase != 0) break;
        uint32_t k = st->remaining < COMPRESSED_PIECE ? st->remaining : COMPRESSED_PIECE;
        const uint32_t got = k ? resource_read(st->file, piece, k) : 0;
        st->remaining = got < k ? 0 : st->remaining - got;
        if (got) {
            converter_feed(c, piece, got);
            continue;
        }
        // Not after a flush, which has already told the converter that its input is over.
        if (s->loop && !st->flushed) {
            // The data starts again behind its end in the same resampler; the loop start is
            // skipped in decoded frames, so nothing of the resampler's tail comes between.
            const uint64_t out_frames = s->loop_start > 0 ? uint64_t(s->loop_start) / s->buffer.block : 0;
            // A false result means the converter goes on with the data from its beginning.
            // wav_rewind is used instead of restart_source because the latter would reset the
            // converter and lose its state. A true result falls through to the flush, ending the
            // stream.
            if (!converter_loop(c, converter_source_frames(c, out_frames))) {
                wav_rewind(st);
                continue;
            }
        }
        if (!st->flushed) {
            // An empty feed marks the end of the input. It can release further output, so the loop
            // goes round once more before giving up.
            converter_feed(c, nullptr, 0);
            st->flushed = true;
            continue;
        }
        // `n` is still above 0 here, so the block after the loop moves the phase on to 2 at once.
        st->phase = 1;  // the input is exhausted: the rest is silence
        break;
    }
    if (n > 0) {
        st->phase = 2;
        std::memset(d, silence, n);
    }
}

}  // namespace

// Succeeds once both chunks have been seen, in either order. The data size is the chunk's own
// claim and can exceed the image, so callers clip it. The RIFF tag is left to the callers, and
// `format` may have been written even when the result is false.
bool wav_find_chunks(const uint8_t* image, uint32_t size, WavFormat* format, uint32_t* data_offset,
                     uint32_t* data_size) {
    if (!image || size < 12 || std::memcmp(image + 8, "WAVE", 4) != 0) return false;
    // Chunk headers are read while they start before RIFF size + 4 and lie inside the image.
    const uint64_t end = uint64_t(le32(image + 4)) + 4;
    bool have_format = false, have_data = false;
    for (uint64_t at = 12; at < end && at + 8 <= size;) {
        const uint8_t* chunk = image + at;
        const uint32_t chunk_size = le32(chunk + 4);
        const uint64_t body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (body + 16 > size) return false;
            const uint8_t* p = image + body;
            format->tag = le16(p);
            format->channels = le16(p + 2);
            format->rate = le32(p + 4);
            format->bytes_per_second = le32(p + 8);
            format->block_align = le16(p + 12);
            format->bits = le16(p + 14);
            format->extra = nullptr;
            format->extra_size = 0;
            // The count of extra bytes exists only in chunks of 18 bytes or more. It is cut first
            // to the chunk and then to the image, and `extra` points into the image without a
            // copy, so it is valid only as long as that is.
            if (chunk_size >= 18 && body + 18 <= size) {
                uint32_t extra = le16(p + 16);
                if (extra > chunk_size - 18) extra = chunk_size - 18;
                if (body + 18 + extra > size) extra = uint32_t(size - body - 18);
                format->extra = p + 18;
                format->extra_size = extra;
            }
            // Rewriting the tag here spares the callers a special case: such a file skips the
            // converter and passes pcm_playable like plain PCM.
            if (extensible_pcm(*format)) format->tag = 1;
            have_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            *data_offset = uint32_t(body);
            *data_size = chunk_size;
            have_data = true;
        }
        if (have_format && have_data) return true;
        // Skips the pad byte after an odd body. `at` is 64-bit and grows by at least 8, so no
        // claimed size can send the walk backwards or keep it in place.
        at = body + uint64_t(chunk_size) + (chunk_size & 1);
    }
    return false;
}

// Chooses by the first four bytes, not by a file name. Both loaders copy or decode into the
// Sound's own buffer, so the image may be released after the call.
Sound* sound_create_static(const uint8_t* image, uint32_t size) {
    if (!sound_device_exists() || !image || size < 4) return nullptr;
    if (std::memcmp(image, "OggS", 4) == 0) return static_ogg(image, size);
    if (std::memcmp(image, "RIFF", 4) == 0) return static_wav(image, size);
    return nullptr;
}

// On success the Sound's stream state holds the file and its decoder or converter; on failure they
// are released here and null is returned. The buffer is not filled yet: that is left to
// stream_refill, one half at a time.
Sound* stream_open(const char* name, int file_number) {
    if (!sound_device_exists()) return nullptr;
    ResourceFile* file = resource_open(name, file_number);
    if (!file) return nullptr;
    // Must live until converter_open has run, because the format's extra bytes point into it.
    std::vector<uint8_t> head(STREAM_HEAD);
    const uint32_t got = resource_read(file, head.data(), STREAM_HEAD);
    if (got < 4) {
        resource_close(file);
        return nullptr;
    }
    Sound* s = nullptr;
    if (std::memcmp(head.data(), "RIFF", 4) == 0) {
        WavFormat f;
        uint32_t offset = 0, data_size = 0;
        bool found = wav_find_chunks(head.data(), got, &f, &offset, &data_size);
        // A larger search makes sense only if the first read was full and the file goes on;
        // otherwise the whole file has been seen already.
        if (!found && got == STREAM_HEAD && file->size > STREAM_HEAD) {
            // Chunks past the first kilobyte: search a larger head of the file.
            const uint32_t more = file->size < STREAM_HEAD_MAX ? file->size : STREAM_HEAD_MAX;
            head.resize(more);
            // Reading again from the start keeps the offsets found relative to the file, as
            // `header_size` needs.
            resource_rewind(file);
            const uint32_t n = resource_read(file, head.data(), more);
            found = wav_find_chunks(head.data(), n, &f, &offset, &data_size);
            if (!found) note_damaged_header(head.data(), n, name);
        } else if (!found) {
            note_damaged_header(head.data(), got, name);
        }
        if (found && offset <= file->size) {
            // With a file of 10044 bytes and data at 44, a claimed size of 20000 becomes 10000.
            if (data_size > file->size - offset) data_size = file->size - offset;
            CompressedConverter* converter = nullptr;
            // Starts as the file's own format, which plain PCM plays in; converter_open replaces
            // it with the format it delivers.
            ConvertTarget out{int(f.rate), f.bits, f.channels};
            bool ok = pcm_playable(f);
            if (f.tag != 1) {
                const ConvertTarget target{sound_output_rate(), sound_output_bits(), sound_output_channels()};
                converter = converter_open(f, target, &out);
                ok = converter != nullptr;
            }
            if (!ok) note_wav_format(f, name);
            if (ok) s = stream_sound(out.rate, out.bits, out.channels);
            if (s) {
                StreamState* st = s->stream;
                st->file = file;
                st->data_size = data_size;
                st->header_size = offset;
                st->converter = converter;
                // The header search has moved the file position, so it is set to the first data
                // byte, and `remaining` is given its first value.
                wav_rewind(st);
                return s;
            }
            if (converter) converter_close(converter);
        }
    } else if (std::memcmp(head.data(), "OggS", 4) == 0) {
        OggStreamDecoder* d = ogg_stream_create(file);
        bool ok = false;
        {
            // Held only while the decoder opens, and released before the notes and the buffer
            // allocation.
            std::lock_guard<std::recursive_mutex> l(sound_lock());
            ok = d && ogg_stream_open(d);
        }
        // The channel count is looked at even after a failed open, to tell an unsupported layout
        // from broken headers.
        if (!ok && d && ogg_stream_channels(d) > 2) {
            char what[96];
            std::snprintf(what, sizeof what, "Ogg Vorbis with %d channels (the mixer plays 1 or 2)", ogg_stream_channels(d));
            note_undecodable(what, name);
        } else if (!ok) {
            note_undecodable("Ogg stream whose Vorbis headers do not decode", name);
        }
        if (ok) s = stream_sound(ogg_stream_rate(d), 16, ogg_stream_channels(d));
        if (s) {
            s->stream->file = file;
            s->stream->ogg = d;
            return s;
        }
        // The decoder was created on this file, so it goes before the file is closed below.
        ogg_stream_free(d);
    }
    resource_close(file);
    return nullptr;
}

void stream_rewind(Sound* s) {
    // Cleared before the restart, because a decoder that fails to reopen sets phase 2; clearing
    // afterwards would hide that and have refills read from it.
    s->stream->phase = 0;
    s->stream->half_flag = 0;
    restart_source(s->stream);
}

// Writes one half of the buffer, starting at byte `offset`. Phase 0 takes data from the source;
// phase 2 writes one silent half and moves on to 3, which keeps writing silence until
// stream_rewind sets the phase back to 0.
void stream_refill(Sound* s, uint32_t offset) {
    StreamState* st = s ? s->stream : nullptr;
    // Checking `offset` against the size first keeps the unsigned subtraction from wrapping.
    if (!st || !s->buffer.data || offset > s->buffer.size || st->half_size > s->buffer.size - offset) return;
    uint8_t* d = s->buffer.data + offset;
    const uint32_t n = st->half_size;
    // 8-bit samples are unsigned, with their middle at 128; 16-bit samples are signed, with
    // silence at 0.
    const uint8_t silence = st->bits == 16 ? 0 : 128;
    if (st->phase == 2) {
        std::memset(d, silence, n);
        st->phase = 3;
        return;
    }
    if (st->phase == 3) {
        std::memset(d, silence, n);
        return;
    }
    if (st->ogg) {
        refill_ogg(s, d, n, silence);
    } else if (st->converter) {
        refill_compressed(s, d, n, silence);
    } else {
        refill_pcm(s, d, n, silence);
    }
}
