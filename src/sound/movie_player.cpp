// The movie player on FFmpeg: our own I/O over a file or bytes, the video and audio decoders,
// conversion of pictures to YUV 4:2:0 and of sound to the mixer's format, and the decode thread
// that shows each picture at its presentation time against the master clock (dropping pictures
// that are late) and reports the end or a failure to the main loop.
#include "sound/media.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host_fs.h"
#include "platform/platform.h"
#include "sound/movie.h"
#include "sound/sound_internal.h"

namespace {

constexpr size_t IO_BUFFER = 32768;
constexpr size_t QUEUE_PICTURES = 3;   // converted pictures waiting for their time
constexpr size_t QUEUE_MAX_PICTURES = 48;  // more while the sound is low (about 2 s at 25 fps)
constexpr size_t QUEUE_MAX_BYTES = size_t(96) << 20;  // ... but no more than this much picture data
constexpr int AUDIO_QUEUE_MS = 2000;   // capacity of the sound queue
constexpr int AUDIO_AHEAD_MS = 700;    // the thread stops reading while this much sound waits
constexpr int AUDIO_LOW_MS = 300;      // below this the thread reads on for sound
constexpr int AUDIO_STALL_MS = 250;    // sound that stops moving this long no longer holds the pictures
constexpr int MAX_DECODE_ERRORS = 64;  // errors in a row without a frame end the movie as failed
constexpr int64_t DEFAULT_FRAME_MS = 40;

// The bytes the demuxer reads: an open file (its size taken at open) or a block in memory.
struct Source {
    int fd = -1;                 // file source; -1 for memory
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

int read_packet(void* opaque, uint8_t* buf, int n) {
    auto* s = static_cast<Source*>(opaque);
    if (s->fd >= 0) {
        const size_t got = host_read(s->fd, buf, size_t(n));
        s->pos += got;
        return got > 0 ? int(got) : AVERROR_EOF;
    }
    if (s->pos >= s->size) return AVERROR_EOF;
    const size_t k = std::min(size_t(n), s->size - s->pos);
    std::memcpy(buf, s->bytes + s->pos, k);
    s->pos += k;
    return int(k);
}

int64_t seek_packet(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<Source*>(opaque);
    const int how = whence & ~AVSEEK_FORCE;
    int64_t base = 0;
    if (how == AVSEEK_SIZE) return int64_t(s->size);
    if (how == SEEK_CUR) base = int64_t(s->pos);
    else if (how == SEEK_END) base = int64_t(s->size);
    else if (how != SEEK_SET) return -1;
    const int64_t to = base + offset;
    if (to < 0 || to > int64_t(s->size)) return -1;
    if (s->fd >= 0 && !host_seek(s->fd, uint64_t(to))) return -1;
    s->pos = size_t(to);
    return to;
}

// A demuxer must not open anything besides the movie itself (playlists, references, segments).
int refuse_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

struct QueuedPicture {
    AVFrame* frame;  // YUV420P
    int64_t pts;     // movie milliseconds
};

}  // namespace

struct MoviePlayer {
    MovieOpenOptions options{};
    Source source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* vdec = nullptr;
    AVCodecContext* adec = nullptr;
    int vstream = -1, astream = -1;
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    AVChannelLayout swr_layout{};
    int swr_rate = 0, swr_format = -1;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    std::vector<int16_t> converted;  // sound of one frame in the output format

    // Decode-thread state (also the synchronous decode's). eof and video_end are written by the
    // decoding thread under `m` and read under it by player_catch_up.
    bool eof = false;
    int errors_in_row = 0;
    bool have_t0 = false;
    int64_t t0 = 0;           // movie time 0 in AV_TIME_BASE units: the first picture's timestamp
    int64_t next_pts = 0;     // a picture without a timestamp follows the previous one
    int64_t frame_ms = DEFAULT_FRAME_MS;
    int64_t video_end = 0;    // end of the last picture in movie milliseconds
    bool synchronous = true;  // no thread: every picture is published at once
    size_t max_queue = QUEUE_PICTURES;  // pictures queued at most while the sound runs low

    // Shared with the main thread, under `m`.
    std::mutex m;
    std::condition_variable cv;
    std::thread thread;
    bool thread_running = false;
    bool quit = false;
    bool paused = false;
    PlayerStatus status = PLAYER_RUNNING;
    std::deque<QueuedPicture> queue;
    std::vector<AVFrame*> spare;  // pictures to reuse
    AVFrame* shown = nullptr;     // the newest published picture
    bool shown_new = false;
    AVFrame* taken = nullptr;     // the main thread's picture (player_take_picture)
    uint32_t pictures = 0, late = 0;
    uint32_t wall_start = 0, pause_start = 0, paused_total = 0;

    // The sound queue, shared with the mixer under `ring_m`.
    std::mutex ring_m;
    std::vector<int16_t> ring;
    size_t ring_read = 0, ring_fill = 0;  // samples
    int channels = 0, rate = 0;
    bool audio_paused = false;
    int64_t consumed = 0;                 // frames the mixer took
    int64_t audio_base = 0;               // movie ms of the first queued sound frame
    bool have_audio_base = false;
    uint32_t audio_frames = 0;
    // Clock bookkeeping of the decode thread.
    int64_t last_audio = INT64_MIN;
    int64_t last_audio_wall = 0;
    int64_t floor = INT64_MIN;
};

namespace {

uint32_t clock_now(const MoviePlayer* p) { return p->options.clock ? p->options.clock() : platform_ticks_ms(); }

// Milliseconds since the start, not counting paused time. Under p->m.
int64_t wall_ms(const MoviePlayer* p) {
    const uint32_t now = p->paused ? p->pause_start : clock_now(p);
    return int64_t(uint32_t(now - p->wall_start - p->paused_total));
}

bool audio_drives(const MoviePlayer* p) { return p->adec && p->options.audio_clock; }

// The master clock in movie milliseconds. Under p->m (decode thread or main thread).
int64_t master_ms(MoviePlayer* p) {
    const int64_t wall = wall_ms(p);
    if (!audio_drives(p)) return wall;
    int64_t a;
    {
        std::lock_guard<std::mutex> l(p->ring_m);
        if (!p->have_audio_base) return wall;
        a = p->audio_base + p->consumed * 1000 / p->rate;
    }
    if (a != p->last_audio) {
        p->last_audio = a;
        p->last_audio_wall = wall;
    }
    // Sound that ended or starves no longer holds the pictures back: the clock goes on by itself.
    const int64_t stalled = wall - p->last_audio_wall;
    if (stalled > AUDIO_STALL_MS || (p->eof && stalled > 0)) a = p->last_audio + stalled;
    if (a < p->floor) a = p->floor;
    p->floor = a;
    return a;
}

int64_t to_ms(int64_t ts, AVRational tb) { return g_media.av_rescale_q(ts, tb, AVRational{1, 1000}); }

AVCodecContext* open_decoder(AVStream* st, const MovieOpenOptions& o, std::string* why) {
    const AVCodec* codec = g_media.avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
        *why = std::string("no decoder for ") + g_media.avcodec_get_name(st->codecpar->codec_id);
        return nullptr;
    }
    AVCodecContext* c = g_media.avcodec_alloc_context3(codec);
    if (!c || g_media.avcodec_parameters_to_context(c, st->codecpar) < 0) {
        g_media.avcodec_free_context(&c);
        *why = "cannot set up the decoder";
        return nullptr;
    }
    c->pkt_timebase = st->time_base;
    c->thread_count = o.decoder_threads;
    if (o.max_pixels > 0) c->max_pixels = o.max_pixels;
    if (g_media.avcodec_open2(c, codec, nullptr) < 0) {
        g_media.avcodec_free_context(&c);
        *why = std::string("cannot open the ") + codec->name + " decoder";
        return nullptr;
    }
    return c;
}

AVFrame* picture_buffer(MoviePlayer* p, int w, int h) {
    AVFrame* f = nullptr;
    {
        std::lock_guard<std::mutex> l(p->m);
        if (!p->spare.empty()) {
            f = p->spare.back();
            p->spare.pop_back();
        }
    }
    if (f && (f->width != w || f->height != h)) g_media.av_frame_free(&f);
    if (!f) {
        f = g_media.av_frame_alloc();
        if (!f) return nullptr;
        f->format = AV_PIX_FMT_YUV420P;
        f->width = w;
        f->height = h;
        if (g_media.av_frame_get_buffer(f, 0) < 0) g_media.av_frame_free(&f);
    }
    return f;
}

// Converts a decoded picture into a YUV 4:2:0 picture of its own size; null when it cannot.
AVFrame* convert_picture(MoviePlayer* p, const AVFrame* in) {
    if (in->width <= 0 || in->height <= 0) return nullptr;
    AVFrame* out = picture_buffer(p, in->width, in->height);
    if (!out) return nullptr;
    if (g_media.av_frame_make_writable(out) < 0) {
        g_media.av_frame_free(&out);
        return nullptr;
    }
    if (in->format == AV_PIX_FMT_YUV420P || in->format == AV_PIX_FMT_YUVJ420P) {
        g_media.av_image_copy(out->data, out->linesize, const_cast<const uint8_t**>(in->data), in->linesize,
                      AV_PIX_FMT_YUV420P, in->width, in->height);
        return out;
    }
    p->sws = g_media.sws_getCachedContext(p->sws, in->width, in->height, AVPixelFormat(in->format), in->width, in->height,
                                  AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!p->sws || g_media.sws_scale(p->sws, in->data, in->linesize, 0, in->height, out->data, out->linesize) <= 0) {
        g_media.av_frame_free(&out);
        return nullptr;
    }
    return out;
}

// Makes `f` the newest shown picture. Under p->m.
void publish(MoviePlayer* p, AVFrame* f) {
    if (p->shown) {
        if (p->spare.size() < 4) p->spare.push_back(p->shown);
        else g_media.av_frame_free(&p->shown);
    }
    p->shown = f;
    p->shown_new = true;
    ++p->pictures;
}

void on_picture(MoviePlayer* p, const AVFrame* in) {
    const AVStream* st = p->format->streams[p->vstream];
    int64_t ts = in->best_effort_timestamp;
    int64_t pts;
    if (ts == AV_NOPTS_VALUE) {
        pts = p->next_pts;
    } else {
        const int64_t abs_ts = g_media.av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q);
        if (!p->have_t0) {
            p->t0 = abs_ts;
            p->have_t0 = true;
        }
        pts = (abs_ts - p->t0) / 1000;
    }
    if (!p->have_t0) p->have_t0 = true;  // a stream without timestamps starts at 0
    int64_t dur = in->pkt_duration > 0 ? to_ms(in->pkt_duration, st->time_base) : 0;
    if (dur <= 0) dur = p->frame_ms;
    p->next_pts = pts + dur;
    {
        std::lock_guard<std::mutex> l(p->m);
        p->video_end = std::max(p->video_end, pts + dur);
        // A picture whose successor is due already is not worth converting (but the first is).
        if (!p->synchronous && p->options.drop_late && p->pictures > 0 && master_ms(p) > pts + dur) {
            ++p->late;
            return;
        }
    }
    AVFrame* out = convert_picture(p, in);
    if (!out) return;
    std::lock_guard<std::mutex> l(p->m);
    if (p->synchronous) publish(p, out);
    else p->queue.push_back(QueuedPicture{out, pts});
}

bool audio_converter(MoviePlayer* p, const AVFrame* in) {
    if (p->swr && p->swr_rate == in->sample_rate && p->swr_format == in->format &&
        g_media.av_channel_layout_compare(&p->swr_layout, &in->ch_layout) == 0)
        return true;
    g_media.swr_free(&p->swr);
    g_media.av_channel_layout_uninit(&p->swr_layout);
    AVChannelLayout in_layout{};
    if (in->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || in->ch_layout.nb_channels <= 0) {
        if (in->ch_layout.nb_channels <= 0) return false;
        g_media.av_channel_layout_default(&in_layout, in->ch_layout.nb_channels);
    } else if (g_media.av_channel_layout_copy(&in_layout, &in->ch_layout) < 0) {
        return false;
    }
    AVChannelLayout out_layout{};
    g_media.av_channel_layout_default(&out_layout, p->channels);
    const int r = g_media.swr_alloc_set_opts2(&p->swr, &out_layout, AV_SAMPLE_FMT_S16, p->rate, &in_layout,
                                      AVSampleFormat(in->format), in->sample_rate, 0, nullptr);
    g_media.av_channel_layout_uninit(&out_layout);
    g_media.av_channel_layout_uninit(&in_layout);
    if (r >= 0 && p->swr) resampler_spread_mono(p->swr, in->ch_layout.nb_channels, p->channels);
    if (r < 0 || !p->swr || g_media.swr_init(p->swr) < 0) {
        g_media.swr_free(&p->swr);
        return false;
    }
    g_media.av_channel_layout_copy(&p->swr_layout, &in->ch_layout);
    p->swr_rate = in->sample_rate;
    p->swr_format = in->format;
    return true;
}

// Appends sound to the queue. When the sound drives the clock the thread keeps the queue from
// filling (it stops reading); otherwise the oldest sound gives way, so that the sound stays near
// the pictures.
void queue_sound(MoviePlayer* p, const int16_t* s, size_t n) {
    std::lock_guard<std::mutex> l(p->ring_m);
    const size_t cap = p->ring.size();
    if (n > cap) {
        s += n - cap;
        n = cap;
    }
    if (p->ring_fill + n > cap) {
        const size_t drop = p->ring_fill + n - cap;
        p->ring_read = (p->ring_read + drop) % cap;
        p->ring_fill -= drop;
        p->consumed += int64_t(drop / size_t(p->channels));  // dropped sound counts as passed
    }
    size_t w = (p->ring_read + p->ring_fill) % cap;
    for (size_t done = 0; done < n;) {
        const size_t k = std::min(n - done, cap - w);
        std::memcpy(p->ring.data() + w, s + done, k * sizeof(int16_t));
        done += k;
        w = (w + k) % cap;
    }
    p->ring_fill += n;
    p->audio_frames += uint32_t(n / size_t(p->channels));
}

void on_sound(MoviePlayer* p, const AVFrame* in) {
    if (in->nb_samples <= 0 || in->sample_rate <= 0 || !audio_converter(p, in)) return;
    const int room = g_media.swr_get_out_samples(p->swr, in->nb_samples);
    if (room <= 0) return;
    p->converted.resize(size_t(room) * size_t(p->channels));
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(p->converted.data())};
    const int got = g_media.swr_convert(p->swr, out, room, const_cast<const uint8_t**>(in->extended_data), in->nb_samples);
    if (got <= 0) return;
    bool first;
    int64_t base = 0;
    {
        std::lock_guard<std::mutex> l(p->ring_m);
        first = !p->have_audio_base;
    }
    if (first) {
        const AVStream* st = p->format->streams[p->astream];
        if (in->best_effort_timestamp != AV_NOPTS_VALUE && p->have_t0)
            base = (g_media.av_rescale_q(in->best_effort_timestamp, st->time_base, AV_TIME_BASE_Q) - p->t0) / 1000;
        // Sound that begins after the first picture is preceded by silence (up to a second), so
        // that the clock starts with the pictures.
        const int64_t lead = std::clamp<int64_t>(base, 0, 1000);
        const std::vector<int16_t> silence(size_t(lead) * size_t(p->rate) / 1000 * size_t(p->channels), 0);
        {
            std::lock_guard<std::mutex> l(p->ring_m);
            p->audio_base = base - lead;
            p->have_audio_base = true;
        }
        if (!silence.empty()) queue_sound(p, silence.data(), silence.size());
    }
    queue_sound(p, p->converted.data(), size_t(got) * size_t(p->channels));
}

// Sends one packet (null: flush) to a decoder and handles every frame it gives.
void decode_packet(MoviePlayer* p, AVCodecContext* c, const AVPacket* pkt, bool video) {
    int r = g_media.avcodec_send_packet(c, pkt);
    if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
        ++p->errors_in_row;
        return;
    }
    for (;;) {
        r = g_media.avcodec_receive_frame(c, p->decoded);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
        if (r < 0) {
            ++p->errors_in_row;
            break;
        }
        p->errors_in_row = 0;
        if (video) on_picture(p, p->decoded);
        else on_sound(p, p->decoded);
        g_media.av_frame_unref(p->decoded);
    }
}

// Reads and decodes one packet; at the end of the file flushes the decoders. False once ended.
bool step(MoviePlayer* p) {
    if (p->eof) return false;
    const int r = g_media.av_read_frame(p->format, p->packet);
    if (r < 0) {
        // The end of the file, or a read error, which ends the movie the same way.
        decode_packet(p, p->vdec, nullptr, true);
        if (p->adec) decode_packet(p, p->adec, nullptr, false);
        std::lock_guard<std::mutex> l(p->m);
        p->eof = true;
        return false;
    }
    if (p->packet->stream_index == p->vstream) decode_packet(p, p->vdec, p->packet, true);
    else if (p->adec && p->packet->stream_index == p->astream) decode_packet(p, p->adec, p->packet, false);
    g_media.av_packet_unref(p->packet);
    return true;
}

size_t audio_queued_ms(MoviePlayer* p) {
    if (!p->adec) return 0;
    std::lock_guard<std::mutex> l(p->ring_m);
    return p->ring_fill / size_t(p->channels) * 1000 / size_t(p->rate);
}

bool audio_empty(MoviePlayer* p) {
    if (!p->adec) return true;
    std::lock_guard<std::mutex> l(p->ring_m);
    return p->ring_fill == 0;
}

void set_status(MoviePlayer* p, PlayerStatus s) {
    {
        std::lock_guard<std::mutex> l(p->m);
        p->status = s;
    }
    p->cv.notify_all();
    platform_post_movie_event();
}

void thread_main(MoviePlayer* p) {
    for (;;) {
        std::unique_lock<std::mutex> l(p->m);
        if (p->quit) return;
        if (p->paused) {
            p->cv.wait(l);
            continue;
        }
        // Shows the pictures that are due; of several due at once only the newest.
        const int64_t now = master_ms(p);
        bool news = false;
        while (!p->queue.empty() && p->queue.front().pts <= now) {
            QueuedPicture q = p->queue.front();
            p->queue.pop_front();
            if (p->options.drop_late && !p->queue.empty() && p->queue.front().pts <= now) {
                ++p->late;
                if (p->spare.size() < 4) p->spare.push_back(q.frame);
                else g_media.av_frame_free(&q.frame);
                continue;
            }
            publish(p, q.frame);
            news = true;
        }
        if (news) {
            platform_post_movie_event();
            p->cv.notify_all();  // a player_catch_up in progress looks again
        }
        if (p->errors_in_row > MAX_DECODE_ERRORS) {
            l.unlock();
            set_status(p, PLAYER_FAILED);
            return;
        }
        const size_t queued = p->queue.size();
        l.unlock();
        // Reads on while pictures are wanted, and while the sound that drives the clock runs low
        // (files interleave sound well behind the pictures), up to a hard limit of pictures.
        const size_t ahead = audio_queued_ms(p);
        const bool sound_full = audio_drives(p) && ahead >= size_t(AUDIO_AHEAD_MS);
        const bool sound_low = audio_drives(p) && ahead < size_t(AUDIO_LOW_MS);
        const bool want = queued < QUEUE_PICTURES || (sound_low && queued < p->max_queue);
        if (!p->eof && want && !sound_full) {
            step(p);
            continue;
        }
        l.lock();
        if (p->eof && p->queue.empty() && master_ms(p) >= p->video_end) {
            l.unlock();
            // The sound plays out before the movie counts as ended.
            if (!audio_drives(p) || audio_empty(p)) {
                set_status(p, PLAYER_ENDED);
                return;
            }
            l.lock();
        }
        int64_t wait = 5;
        if (!p->queue.empty()) wait = std::clamp<int64_t>(p->queue.front().pts - master_ms(p), 1, 5);
        p->cv.wait_for(l, std::chrono::milliseconds(wait));
    }
}

MoviePlayer* open_common(MoviePlayer* p, std::string* why) {
    if (!media_load()) {  // as for a missing decoder; nothing of FFmpeg to release
        *why = "no decoder: " + media_missing() + " cannot be loaded";
        if (p->source.fd >= 0) host_close(p->source.fd);
        delete p;
        return nullptr;
    }
    // FFmpeg's own messages would go to stderr between the engine's; failures are our notes.
    g_media.av_log_set_level(AV_LOG_QUIET);
    auto fail = [&](const char* reason) -> MoviePlayer* {
        if (why->empty()) *why = reason;
        player_close(p);
        return nullptr;
    };
    auto* buffer = static_cast<uint8_t*>(g_media.av_malloc(IO_BUFFER));
    if (!buffer) return fail("out of memory");
    p->io = g_media.avio_alloc_context(buffer, int(IO_BUFFER), 0, &p->source, read_packet, nullptr, seek_packet);
    if (!p->io) {
        g_media.av_free(buffer);
        return fail("out of memory");
    }
    p->format = g_media.avformat_alloc_context();
    if (!p->format) return fail("out of memory");
    p->format->pb = p->io;
    p->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    p->format->io_open = refuse_open;
    if (g_media.avformat_open_input(&p->format, "", nullptr, nullptr) < 0) {
        p->format = nullptr;  // freed by the failed open
        return fail("not a movie file this engine can read");
    }
    if (g_media.avformat_find_stream_info(p->format, nullptr) < 0) return fail("cannot read the streams");
    p->vstream = g_media.av_find_best_stream(p->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (p->vstream < 0) return fail("no video stream");
    AVStream* vs = p->format->streams[p->vstream];
    if (!(p->vdec = open_decoder(vs, p->options, why))) return fail("");
    const size_t picture_bytes =
        size_t(std::max(1, vs->codecpar->width)) * size_t(std::max(1, vs->codecpar->height)) * 3 / 2;
    p->max_queue = std::clamp(QUEUE_MAX_BYTES / picture_bytes, QUEUE_PICTURES, QUEUE_MAX_PICTURES);
    const AVRational rate = g_media.av_guess_frame_rate(p->format, vs, nullptr);
    if (rate.num > 0 && rate.den > 0) p->frame_ms = std::clamp<int64_t>(int64_t(1000) * rate.den / rate.num, 1, 1000);
    if (p->options.audio) {
        p->astream = g_media.av_find_best_stream(p->format, AVMEDIA_TYPE_AUDIO, -1, p->vstream, nullptr, 0);
        if (p->astream >= 0) {
            std::string reason;
            p->adec = open_decoder(p->format->streams[p->astream], p->options, &reason);
            if (!p->adec) {
                *why = "sound: " + reason;
                return fail("");
            }
            p->channels = p->options.out_channels == 1 ? 1 : 2;
            p->rate = p->options.out_rate > 0 ? p->options.out_rate : 44100;
            p->ring.assign(size_t(p->rate) * size_t(p->channels) * AUDIO_QUEUE_MS / 1000, 0);
        }
    }
    for (unsigned i = 0; i < p->format->nb_streams; ++i)
        if (int(i) != p->vstream && int(i) != p->astream) p->format->streams[i]->discard = AVDISCARD_ALL;
    p->packet = g_media.av_packet_alloc();
    p->decoded = g_media.av_frame_alloc();
    if (!p->packet || !p->decoded) return fail("out of memory");
    // The first picture, decoded now: a file that gives none does not start.
    for (int n = 0; n < p->options.max_open_packets && !p->shown && !p->eof; ++n) step(p);
    if (!p->shown) {
        const std::string codec = g_media.avcodec_get_name(vs->codecpar->codec_id);
        return fail(("no picture could be decoded (" + codec + ")").c_str());
    }
    return p;
}

}  // namespace

MovieOpenOptions movie_default_options() {
    MovieOpenOptions o{};
    o.out_rate = 44100;
    o.out_channels = 2;
    o.audio_clock = true;
    o.drop_late = true;
    o.max_open_packets = 2000;
    o.max_pixels = int64_t(8192) * 8192;
    o.decoder_threads = 4;  // enough for 1080p; the machine is shared with the game's own work
    return o;
}

MoviePlayer* player_open_file(const std::string& host_path, const MovieOpenOptions& o, std::string* why) {
    why->clear();
    const int fd = host_open_read(host_path.c_str());
    const int64_t size = fd < 0 ? -1 : host_file_size(fd);
    if (size < 0) {
        if (fd >= 0) host_close(fd);
        *why = "cannot open the file";
        return nullptr;
    }
    auto* p = new MoviePlayer;
    p->options = o;
    p->source.fd = fd;
    p->source.size = size_t(size);
    return open_common(p, why);
}

MoviePlayer* player_open_memory(const uint8_t* bytes, size_t size, const MovieOpenOptions& o, std::string* why) {
    why->clear();
    auto* p = new MoviePlayer;
    p->options = o;
    p->source.bytes = bytes;
    p->source.size = size;
    return open_common(p, why);
}

bool player_start(MoviePlayer* p) {
    if (!p || p->thread_running) return false;
    {
        std::lock_guard<std::mutex> l(p->m);
        p->synchronous = false;
        p->wall_start = clock_now(p);
    }
    p->thread = std::thread(thread_main, p);
    p->thread_running = true;
    return true;
}

void player_pause(MoviePlayer* p, bool pause) {
    if (!p) return;
    {
        std::lock_guard<std::mutex> l(p->m);
        if (pause == p->paused) return;
        if (pause) {
            p->pause_start = clock_now(p);
        } else {
            const uint32_t now = clock_now(p);
            p->paused_total += now - p->pause_start;
        }
        p->paused = pause;
    }
    {
        std::lock_guard<std::mutex> l(p->ring_m);
        p->audio_paused = pause;
    }
    p->cv.notify_all();
}

void player_close(MoviePlayer* p) {
    if (!p) return;
    if (p->thread_running) {
        {
            std::lock_guard<std::mutex> l(p->m);
            p->quit = true;
        }
        p->cv.notify_all();
        p->thread.join();
        p->thread_running = false;
    }
    for (QueuedPicture& q : p->queue) g_media.av_frame_free(&q.frame);
    for (AVFrame*& f : p->spare) g_media.av_frame_free(&f);
    g_media.av_frame_free(&p->shown);
    g_media.av_frame_free(&p->taken);
    g_media.av_frame_free(&p->decoded);
    g_media.av_packet_free(&p->packet);
    g_media.avcodec_free_context(&p->vdec);
    g_media.avcodec_free_context(&p->adec);
    g_media.sws_freeContext(p->sws);
    g_media.swr_free(&p->swr);
    g_media.av_channel_layout_uninit(&p->swr_layout);
    if (p->format) g_media.avformat_close_input(&p->format);
    if (p->io) {
        g_media.av_freep(&p->io->buffer);
        g_media.avio_context_free(&p->io);
    }
    if (p->source.fd >= 0) host_close(p->source.fd);
    delete p;
}

bool player_catch_up(MoviePlayer* p, int max_wait_ms) {
    if (!p || !p->thread_running) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_wait_ms);
    std::unique_lock<std::mutex> l(p->m);
    for (;;) {
        if (p->paused || p->status != PLAYER_RUNNING) return true;
        if (platform_stop_requested()) return false;  // the engine is ending: wait no longer
        const int64_t now = master_ms(p);
        // Caught up: the next picture is not due yet, or the file has ended before its last
        // picture's end (the end comes at a later clock).
        const bool next_later = !p->queue.empty() && p->queue.front().pts > now;
        const bool end_later = p->eof && p->queue.empty() && now < p->video_end;
        if (next_later || end_later) return true;
        p->cv.notify_all();
        if (p->cv.wait_until(l, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(1))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

bool player_decode(MoviePlayer* p, int max_packets) {
    if (!p) return false;
    for (int n = 0; n < max_packets; ++n)
        if (!step(p)) return false;
    return !p->eof;
}

bool player_take_picture(MoviePlayer* p, MoviePicture* out) {
    if (!p) return false;
    {
        std::lock_guard<std::mutex> l(p->m);
        if (!p->shown_new || !p->shown) return false;
        std::swap(p->taken, p->shown);
        p->shown_new = false;
        // The picture handed back goes to the spares rather than staying as `shown`.
        if (p->shown) {
            if (p->spare.size() < 4) p->spare.push_back(p->shown);
            else g_media.av_frame_free(&p->shown);
            p->shown = nullptr;
        }
    }
    AVFrame* f = p->taken;
    out->width = f->width;
    out->height = f->height;
    for (int i = 0; i < 3; ++i) {
        out->planes[i] = f->data[i];
        out->pitches[i] = f->linesize[i];
    }
    return true;
}

PlayerInfo player_info(MoviePlayer* p) {
    PlayerInfo i{};
    if (!p) return i;
    const AVCodecParameters* par = p->format->streams[p->vstream]->codecpar;
    const AVRational sar = g_media.av_guess_sample_aspect_ratio(p->format, p->format->streams[p->vstream], nullptr);
    i.width = par->width;
    i.height = par->height;
    i.sar_num = sar.num;
    i.sar_den = sar.den;
    i.has_audio = p->adec != nullptr;
    std::lock_guard<std::mutex> l(p->m);
    i.status = p->status;
    i.pictures = p->pictures;
    i.late = p->late;
    {
        std::lock_guard<std::mutex> r(p->ring_m);
        i.audio_frames = p->audio_frames;
    }
    return i;
}

void player_audio_pull(void* user, int16_t* out, int frames) {
    auto* p = static_cast<MoviePlayer*>(user);
    const size_t n = size_t(frames) * size_t(p->channels ? p->channels : 1);
    std::lock_guard<std::mutex> l(p->ring_m);
    size_t taken = 0;
    if (!p->audio_paused && !p->ring.empty()) {
        const size_t cap = p->ring.size();
        const size_t want = std::min(n, p->ring_fill);
        while (taken < want) {
            const size_t k = std::min(want - taken, cap - p->ring_read);
            std::memcpy(out + taken, p->ring.data() + p->ring_read, k * sizeof(int16_t));
            taken += k;
            p->ring_read = (p->ring_read + k) % cap;
        }
        p->ring_fill -= taken;
        p->consumed += int64_t(taken / size_t(p->channels));
    }
    std::memset(out + taken, 0, (n - taken) * sizeof(int16_t));
}
