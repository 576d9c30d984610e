// Compressed WAV conversion: 4-bit MS and IMA ADPCM are decoded by adpcm.cpp, other codecs by
// libavcodec (A-law, mu-law, other ADPCM variants, GSM 6.10, MPEG audio, IEEE float, ...), and
// libswresample turns the decoded PCM into PCM of the requested rate, bits and channels. Input
// arrives in pieces of any size; the converter cuts it into the codec's packets and queues the PCM
// it produces.
#include "common/byteorder.h"
#include "sound/media.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "sound/sound_internal.h"

struct CompressedConverter {
    const AVCodec* codec;
    AVCodecContext* ctx;
    AVCodecParserContext* parser;  // codecs whose packets are found in the byte stream (MPEG audio)
    SwrContext* swr;
    AVPacket* packet;
    AVFrame* frame;
    ConvertTarget target;
    uint32_t packet_size;          // bytes per packet when no parser cuts them
    std::vector<uint8_t> input;    // bytes not yet cut into a packet
    std::vector<uint8_t> queue;    // converted PCM not yet taken
    size_t queue_pos;
    bool overflow;                 // output beyond QUEUE_MAX was dropped: a whole conversion fails
    int in_rate, in_format, in_channels;  // what the resampler was set up for
    int source_rate;               // the rate the WAV header gives
    uint64_t drop;                 // decoded frames still to drop before the resampler
    uint64_t passed;               // decoded frames given to the resampler since the last restart
    // MS and IMA ADPCM: our own block decoder (adpcm.cpp) replaces libavcodec's.
    bool own_adpcm;
    AdpcmFormat adpcm;
    int adpcm_rate;
    std::vector<int16_t> pcm;      // one decoded block
};

namespace {

constexpr size_t QUEUE_MAX = size_t(256) << 20;  // as for a whole Ogg file held in memory

uint16_t tag_of(const WavFormat& f) {
    // WAVE_FORMAT_EXTENSIBLE names the real tag in the first two bytes of its sub-format GUID.
    if (f.tag == 0xFFFE && f.extra && f.extra_size >= 8) return uint16_t(le16(f.extra + 6));
    return f.tag;
}

AVCodecID codec_of(const WavFormat& f, bool* block_packets) {
    *block_packets = true;
    switch (tag_of(f)) {
        case 0x0002: return AV_CODEC_ID_ADPCM_MS;
        case 0x0011: return AV_CODEC_ID_ADPCM_IMA_WAV;
        case 0x0031: return AV_CODEC_ID_GSM_MS;
        case 0x0055: *block_packets = false; return AV_CODEC_ID_MP3;
        case 0x0050: *block_packets = false; return AV_CODEC_ID_MP2;
        case 0x0006: *block_packets = false; return AV_CODEC_ID_PCM_ALAW;
        case 0x0007: *block_packets = false; return AV_CODEC_ID_PCM_MULAW;
        case 0x0003:
            *block_packets = false;
            return f.bits == 64 ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_PCM_F32LE;
        case 0x0001:
            *block_packets = false;
            return f.bits == 24 ? AV_CODEC_ID_PCM_S24LE : f.bits == 32 ? AV_CODEC_ID_PCM_S32LE : AV_CODEC_ID_NONE;
        default: return AV_CODEC_ID_NONE;
    }
}

// Converts the frame just decoded (null: the resampler's tail) and appends it to the queue. The
// first `drop` frames decoded are left out, so a loop resumes at its loop start.
void queue_frame(CompressedConverter* c, const AVFrame* frame) {
    const uint8_t* in[ADPCM_MAX_CHANNELS] = {};
    int count = 0;
    if (frame) {
        const int channels = frame->ch_layout.nb_channels;
        if (channels < 1 || channels > int(ADPCM_MAX_CHANNELS)) return;
        const uint64_t skip = c->drop < uint64_t(frame->nb_samples) ? c->drop : uint64_t(frame->nb_samples);
        c->drop -= skip;
        count = frame->nb_samples - int(skip);
        if (count <= 0) return;
        const bool planar = g_media.av_sample_fmt_is_planar(AVSampleFormat(frame->format));
        const size_t step = size_t(g_media.av_get_bytes_per_sample(AVSampleFormat(frame->format))) * (planar ? 1 : channels);
        for (int p = 0; p < (planar ? channels : 1); ++p) in[p] = frame->extended_data[p] + skip * step;
        c->passed += uint64_t(count);
    }
    const int bytes_per_frame = c->target.channels * c->target.bits / 8;
    const int room = g_media.swr_get_out_samples(c->swr, count);
    if (room <= 0) return;
    const size_t at = c->queue.size();
    // A few bytes of a compressed format can stand for much sound: the queue is bounded, so that
    // a file claiming hours of it is refused rather than exhausting memory.
    if (at + size_t(room) * size_t(bytes_per_frame) > QUEUE_MAX) {
        c->overflow = true;
        return;
    }
    c->queue.resize(at + size_t(room) * size_t(bytes_per_frame));
    uint8_t* out[1] = {c->queue.data() + at};
    const int made = g_media.swr_convert(c->swr, out, room, frame ? in : nullptr, count);
    c->queue.resize(at + size_t(made > 0 ? made : 0) * size_t(bytes_per_frame));
}

// A resampler from the format of `frame` to the target.
bool swr_setup(CompressedConverter* c, const AVFrame* frame) {
    g_media.swr_free(&c->swr);
    AVChannelLayout out_layout;
    g_media.av_channel_layout_default(&out_layout, c->target.channels);
    const AVSampleFormat out_format = c->target.bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    const int r = g_media.swr_alloc_set_opts2(&c->swr, &out_layout, out_format, c->target.rate,
                                      const_cast<AVChannelLayout*>(&frame->ch_layout),
                                      AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    g_media.av_channel_layout_uninit(&out_layout);
    if (r >= 0) resampler_spread_mono(c->swr, frame->ch_layout.nb_channels, c->target.channels);
    if (r < 0 || g_media.swr_init(c->swr) < 0) {
        g_media.swr_free(&c->swr);
        return false;
    }
    c->in_rate = frame->sample_rate;
    c->in_format = frame->format;
    c->in_channels = frame->ch_layout.nb_channels;
    return true;
}

void drain(CompressedConverter* c) {
    while (g_media.avcodec_receive_frame(c->ctx, c->frame) == 0) {
        // The data may change the format the header announced (MPEG audio): follow it.
        const AVFrame* f = c->frame;
        const bool same = c->swr && f->sample_rate == c->in_rate && f->format == c->in_format &&
                          f->ch_layout.nb_channels == c->in_channels;
        if (same || (f->sample_rate > 0 && swr_setup(c, f))) queue_frame(c, f);
        g_media.av_frame_unref(c->frame);
    }
}

// ADPCM: one block decoded by our decoder, then resampled as a decoded frame would be.
void decode_adpcm_block(CompressedConverter* c, const uint8_t* data, int size) {
    const uint32_t frames = adpcm_decode_block(c->adpcm, data, uint32_t(size), c->pcm.data());
    if (frames == 0) return;
    AVFrame* f = c->frame;
    f->format = AV_SAMPLE_FMT_S16;
    f->sample_rate = c->adpcm_rate;
    f->nb_samples = int(frames);
    g_media.av_channel_layout_uninit(&f->ch_layout);
    g_media.av_channel_layout_default(&f->ch_layout, c->adpcm.channels);
    f->data[0] = reinterpret_cast<uint8_t*>(c->pcm.data());
    f->extended_data = f->data;
    const bool same = c->swr && f->sample_rate == c->in_rate && f->format == c->in_format &&
                      f->ch_layout.nb_channels == c->in_channels;
    if (same || swr_setup(c, f)) queue_frame(c, f);
    f->data[0] = nullptr;
}

void decode_packet(CompressedConverter* c, const uint8_t* data, int size) {
    if (c->own_adpcm) {
        decode_adpcm_block(c, data, size);
        return;
    }
    if (g_media.av_new_packet(c->packet, size) < 0) return;
    std::memcpy(c->packet->data, data, size_t(size));
    if (g_media.avcodec_send_packet(c->ctx, c->packet) == 0) drain(c);
    g_media.av_packet_unref(c->packet);
}

}  // namespace

void resampler_spread_mono(SwrContext* swr, int in_channels, int out_channels) {
    if (in_channels != 1 || out_channels != 2) return;
    const double spread[2] = {1.0, 1.0};
    g_media.swr_set_matrix(swr, spread, 1);
}

CompressedConverter* converter_open(const WavFormat& f, ConvertTarget target, ConvertTarget* got) {
    bool block_packets = true;
    const AVCodecID id = codec_of(f, &block_packets);
    if (id == AV_CODEC_ID_NONE || f.channels < 1 || f.channels > 8 || f.rate == 0 ||
        f.rate > uint32_t(SOUND_MAX_RATE))
        return nullptr;
    if (target.channels < 1 || target.channels > 2 || (target.bits != 8 && target.bits != 16) || target.rate <= 0)
        return nullptr;
    // Our own ADPCM decoder needs only the resampler; other codecs need libavcodec as well. Without
    // those libraries no codec is found.
    AdpcmFormat adpcm;
    const bool own_adpcm = adpcm_format(f, tag_of(f), &adpcm);
    if (!(own_adpcm ? media_load_audio() : media_load())) return nullptr;
    // Damaged data is played as well as it decodes; the decoders' complaints would only fill stderr.
    g_media.av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = own_adpcm ? nullptr : g_media.avcodec_find_decoder(id);
    if (!own_adpcm && !codec) return nullptr;
    auto* c = new (std::nothrow) CompressedConverter{};
    if (!c) return nullptr;
    c->source_rate = int(f.rate);
    if (own_adpcm) {
        c->adpcm = adpcm;
        c->own_adpcm = true;
        c->adpcm_rate = int(f.rate);
        c->target = target;
        c->frame = g_media.av_frame_alloc();
        c->pcm.resize(size_t(c->adpcm.frames_per_block) * c->adpcm.channels);
        c->packet_size = c->adpcm.block_align;
        if (!c->frame) {
            converter_close(c);
            return nullptr;
        }
        if (got) *got = target;
        return c;
    }
    c->codec = codec;
    c->target = target;
    c->ctx = g_media.avcodec_alloc_context3(codec);
    c->packet = g_media.av_packet_alloc();
    c->frame = g_media.av_frame_alloc();
    bool ok = c->ctx && c->packet && c->frame;
    if (ok) {
        c->ctx->sample_rate = int(f.rate);
        g_media.av_channel_layout_default(&c->ctx->ch_layout, f.channels);
        c->ctx->block_align = f.block_align;
        c->ctx->bits_per_coded_sample = f.bits;
        c->ctx->bit_rate = int64_t(f.bytes_per_second) * 8;
        if (f.extra_size > 0) {
            c->ctx->extradata = static_cast<uint8_t*>(g_media.av_mallocz(f.extra_size + AV_INPUT_BUFFER_PADDING_SIZE));
            ok = c->ctx->extradata != nullptr;
            if (ok) {
                std::memcpy(c->ctx->extradata, f.extra, f.extra_size);
                c->ctx->extradata_size = int(f.extra_size);
            }
        }
    }
    if (ok) ok = g_media.avcodec_open2(c->ctx, codec, nullptr) == 0;
    if (ok && !block_packets && (id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_MP2)) {
        c->parser = g_media.av_parser_init(id);
        ok = c->parser != nullptr;
    }
    if (ok) {
        // Block codecs decode one block per packet; sample codecs take runs of about 4 KiB.
        const uint32_t block = f.block_align ? f.block_align : uint32_t(f.channels) * ((f.bits + 7) / 8);
        if (block == 0) ok = false;
        else c->packet_size = block_packets ? block : block * (4096 / block > 0 ? 4096 / block : 1);
    }
    if (!ok) {
        converter_close(c);
        return nullptr;
    }
    if (got) *got = target;
    return c;
}

namespace {

// Cuts the input into packets and decodes them; at the end of the data (flush) also the short
// last packet and what the decoder still holds.
void decode_input(CompressedConverter* c, const uint8_t* data, uint32_t size, bool flush) {
    if (data && size) c->input.insert(c->input.end(), data, data + size);
    size_t used = 0;
    if (c->parser) {
        while (used < c->input.size() || flush) {
            uint8_t* out = nullptr;
            int out_size = 0;
            const int left = int(c->input.size() - used);
            const int n = g_media.av_parser_parse2(c->parser, c->ctx, &out, &out_size, left ? c->input.data() + used : nullptr,
                                           left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (n < 0) break;
            used += size_t(n);
            if (out_size > 0) decode_packet(c, out, out_size);
            if (left == 0) break;  // the parser's own tail came out
            if (n == 0 && out_size == 0) break;
        }
    } else {
        while (c->input.size() - used >= c->packet_size) {
            decode_packet(c, c->input.data() + used, int(c->packet_size));
            used += c->packet_size;
        }
        if (flush && used < c->input.size()) {
            decode_packet(c, c->input.data() + used, int(c->input.size() - used));
            used = c->input.size();
        }
    }
    c->input.erase(c->input.begin(), c->input.begin() + long(used));
    if (flush && c->ctx && g_media.avcodec_send_packet(c->ctx, nullptr) == 0) drain(c);
}

// The decoder (and parser) back at the start of a byte stream; the resampler is kept.
void decoder_restart(CompressedConverter* c) {
    if (c->ctx) g_media.avcodec_flush_buffers(c->ctx);
    if (c->parser) {
        g_media.av_parser_close(c->parser);
        c->parser = g_media.av_parser_init(c->codec->id);
    }
    c->input.clear();
    c->passed = 0;
}

}  // namespace

void converter_feed(CompressedConverter* c, const uint8_t* data, uint32_t size) {
    if (!c) return;
    decode_input(c, data, size, size == 0);
    if (size == 0 && c->swr) queue_frame(c, nullptr);
}

bool converter_loop(CompressedConverter* c, uint64_t drop_frames) {
    if (!c) return false;
    decode_input(c, nullptr, 0, true);
    const bool reached = c->drop == 0;
    const bool empty = c->passed == 0;
    decoder_restart(c);
    // A loop start the data never reached replays the whole data.
    c->drop = reached ? drop_frames : 0;
    return reached && empty;
}

uint64_t converter_source_frames(const CompressedConverter* c, uint64_t output_frames) {
    if (!c || c->target.rate <= 0) return 0;
    const uint64_t rate = uint64_t(c->in_rate > 0 ? c->in_rate : c->source_rate);
    return (output_frames * rate + uint64_t(c->target.rate) / 2) / uint64_t(c->target.rate);
}

uint32_t converter_queued(const CompressedConverter* c) { return c ? uint32_t(c->queue.size() - c->queue_pos) : 0; }

uint32_t converter_take(CompressedConverter* c, uint8_t* dest, uint32_t n) {
    const uint32_t k = n < converter_queued(c) ? n : converter_queued(c);
    if (dest && k) std::memcpy(dest, c->queue.data() + c->queue_pos, k);
    c->queue_pos += k;
    if (c->queue_pos == c->queue.size()) {
        c->queue.clear();
        c->queue_pos = 0;
    } else if (c->queue_pos > (1u << 20)) {
        c->queue.erase(c->queue.begin(), c->queue.begin() + long(c->queue_pos));
        c->queue_pos = 0;
    }
    return k;
}

void converter_reset(CompressedConverter* c) {
    if (!c) return;
    decoder_restart(c);
    // A flushed resampler would start the next data without its delay compensation, shifted by
    // its filter delay: the next decoded frame sets up a fresh one.
    g_media.swr_free(&c->swr);
    c->drop = 0;
    c->queue.clear();
    c->queue_pos = 0;
}

void converter_close(CompressedConverter* c) {
    if (!c) return;
    if (c->parser) g_media.av_parser_close(c->parser);
    g_media.swr_free(&c->swr);
    g_media.av_frame_free(&c->frame);
    if (c->packet) g_media.av_packet_free(&c->packet);  // none, and maybe no libavcodec, for ADPCM
    if (c->ctx) g_media.avcodec_free_context(&c->ctx);
    delete c;
}

namespace {

// Frames of the data's other end put before and after it for the resampler (at least its filter's
// reach), a whole number of frames at both rates so that the cut after resampling is exact; 0 when
// no such count fits the data.
uint32_t wrap_frames(uint32_t frames, int from, int to) {
    int a = from, b = to;
    while (b) {
        const int t = a % b;
        a = b;
        b = t;
    }
    const uint32_t unit = uint32_t(from / a);  // source frames of a whole number of output frames
    const uint32_t wrap = (64 + unit - 1) / unit * unit;
    return wrap <= frames && wrap <= 4096 ? wrap : 0;
}

// Resamples decoded 16-bit PCM as one period of a loop: the resampler sees the end of the data
// before its start and the start after its end, so a buffer that wraps from its last frame to its
// first joins as the looped source would. The result has the length of the data at the target rate
// (rounded up, as a one-piece conversion gives it).
bool resample_period(const std::vector<uint8_t>& pcm, int channels, int from, ConvertTarget target, uint8_t** out,
                     uint32_t* out_size) {
    const size_t in_block = size_t(channels) * 2;
    const uint32_t frames = uint32_t(pcm.size() / in_block);
    const uint32_t wrap = wrap_frames(frames, from, target.rate);
    std::vector<uint8_t> looped;
    looped.reserve((size_t(frames) + 2 * wrap) * in_block);
    looped.insert(looped.end(), pcm.end() - long(wrap * in_block), pcm.end());
    looped.insert(looped.end(), pcm.begin(), pcm.end());
    looped.insert(looped.end(), pcm.begin(), pcm.begin() + long(wrap * in_block));

    SwrContext* swr = nullptr;
    AVChannelLayout layout;
    g_media.av_channel_layout_default(&layout, channels);
    const AVSampleFormat out_format = target.bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    const int r = g_media.swr_alloc_set_opts2(&swr, &layout, out_format, target.rate, &layout, AV_SAMPLE_FMT_S16, from, 0,
                                      nullptr);
    g_media.av_channel_layout_uninit(&layout);
    if (r < 0 || g_media.swr_init(swr) < 0) {
        g_media.swr_free(&swr);
        return false;
    }
    const uint64_t lead = uint64_t(wrap) * uint64_t(target.rate) / uint64_t(from);
    const uint64_t length = (uint64_t(frames) * uint64_t(target.rate) + uint64_t(from) - 1) / uint64_t(from);
    const size_t out_block = size_t(channels) * size_t(target.bits / 8);
    const int in_frames = int(looped.size() / in_block);
    const int room = g_media.swr_get_out_samples(swr, in_frames) + 64;
    std::vector<uint8_t> all(size_t(room) * out_block);
    const uint8_t* in[1] = {looped.data()};
    uint8_t* dst[1] = {all.data()};
    int made = g_media.swr_convert(swr, dst, room, in, in_frames);
    if (made >= 0) {
        dst[0] += size_t(made) * out_block;
        const int tail = g_media.swr_convert(swr, dst, room - made, nullptr, 0);
        if (tail > 0) made += tail;
    }
    g_media.swr_free(&swr);
    const uint64_t have = made > 0 ? uint64_t(made) : 0;
    if (have <= lead) return false;
    const uint64_t take = have - lead < length ? have - lead : length;
    *out = static_cast<uint8_t*>(std::malloc(size_t(take) * out_block));
    if (!*out) return false;
    std::memcpy(*out, all.data() + size_t(lead) * out_block, size_t(take) * out_block);
    *out_size = uint32_t(take * out_block);
    return true;
}

}  // namespace

bool convert_whole(const WavFormat& f, const uint8_t* data, uint32_t size, ConvertTarget target, uint8_t** out,
                   uint32_t* out_size, ConvertTarget* got) {
    if (target.channels > 2) target.channels = 2;  // the mixer plays mono and stereo
    // Decoded first at the data's own rate, then resampled as one period of a loop.
    const ConvertTarget decoded{int(f.rate), 16, target.channels};
    CompressedConverter* c = converter_open(f, decoded, nullptr);
    if (!c) return false;
    converter_feed(c, data, size);
    converter_feed(c, nullptr, 0);
    // A conversion whose output outgrew the queue's bound fails as a whole.
    std::vector<uint8_t> pcm(c->overflow ? 0 : converter_queued(c));
    converter_take(c, pcm.data(), uint32_t(pcm.size()));
    converter_close(c);
    if (pcm.empty()) return false;  // nothing decoded
    if (got) *got = target;
    if (decoded.rate == target.rate && target.bits == 16) {
        *out = static_cast<uint8_t*>(std::malloc(pcm.size()));
        if (!*out) return false;
        std::memcpy(*out, pcm.data(), pcm.size());
        *out_size = uint32_t(pcm.size());
        return true;
    }
    return resample_period(pcm, target.channels, decoded.rate, target, out, out_size);
}
