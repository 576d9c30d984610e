// Compressed WAV conversion: 4-bit MS and IMA ADPCM are decoded by adpcm.cpp, other codecs by
// libavcodec (A-law, mu-law, other ADPCM variants, GSM 6.10, MPEG audio, IEEE float, ...), and
// libswresample turns the decoded PCM into PCM of the requested rate, bits and channels. Input
// arrives in pieces of any size; the converter cuts it into the codec's packets and queues the PCM
// it produces.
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
    int in_rate, in_format, in_channels;  // what the resampler was set up for
    // MS and IMA ADPCM: our own block decoder (adpcm.cpp) replaces libavcodec's.
    bool own_adpcm;
    AdpcmFormat adpcm;
    int adpcm_rate;
    std::vector<int16_t> pcm;      // one decoded block
};

namespace {

uint16_t tag_of(const WavFormat& f) {
    // WAVE_FORMAT_EXTENSIBLE names the real tag in the first two bytes of its sub-format GUID.
    if (f.tag == 0xFFFE && f.extra && f.extra_size >= 8) return uint16_t(f.extra[6] | f.extra[7] << 8);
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

// Converts the frame just decoded and appends it to the queue.
void queue_frame(CompressedConverter* c, const AVFrame* frame) {
    const int bytes_per_frame = c->target.channels * c->target.bits / 8;
    const int room = g_media.swr_get_out_samples(c->swr, frame ? frame->nb_samples : 0);
    if (room <= 0) return;
    const size_t at = c->queue.size();
    c->queue.resize(at + size_t(room) * size_t(bytes_per_frame));
    uint8_t* out[1] = {c->queue.data() + at};
    const int made = g_media.swr_convert(c->swr, out, room, frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                 frame ? frame->nb_samples : 0);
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
    // Mono spread to stereo plays at full level on both sides, not 3 dB down.
    if (r >= 0 && frame->ch_layout.nb_channels == 1 && c->target.channels == 2) {
        const double spread[2] = {1.0, 1.0};
        g_media.swr_set_matrix(c->swr, spread, 1);
    }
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

void converter_feed(CompressedConverter* c, const uint8_t* data, uint32_t size) {
    if (!c) return;
    const bool flush = size == 0;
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
    if (flush) {
        if (c->ctx && g_media.avcodec_send_packet(c->ctx, nullptr) == 0) drain(c);
        if (c->swr) queue_frame(c, nullptr);
    }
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
    if (c->ctx) g_media.avcodec_flush_buffers(c->ctx);
    if (c->parser) {
        g_media.av_parser_close(c->parser);
        c->parser = g_media.av_parser_init(c->codec->id);
    }
    // The resampler stays: its set-up is costly, and the end of the data flushed it already.
    c->input.clear();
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

bool convert_whole(const WavFormat& f, const uint8_t* data, uint32_t size, ConvertTarget target, uint8_t** out,
                   uint32_t* out_size, ConvertTarget* got) {
    if (target.channels > 2) target.channels = 2;  // the mixer plays mono and stereo
    CompressedConverter* c = converter_open(f, target, got);
    if (!c) return false;
    converter_feed(c, data, size);
    converter_feed(c, nullptr, 0);
    const uint32_t n = converter_queued(c);
    *out = n ? static_cast<uint8_t*>(std::malloc(n)) : nullptr;
    if (!*out) {  // nothing decoded, or no memory for it
        converter_close(c);
        return false;
    }
    *out_size = converter_take(c, *out, n);
    converter_close(c);
    return true;
}
