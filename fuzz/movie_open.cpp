// Fuzz target for movies: the input is a whole movie file, opened from memory through the
// player's own I/O and decoded without the thread for a bounded number of packets (pictures of at
// most a megapixel, one decoder thread), every picture converted and every sound frame resampled
// to the mixer's format. The picture handed out and the queued sound are read through, so that a
// sanitizer sees a short buffer.
#include <cstdint>
#include <string>
#include <vector>

#include "sound/movie.h"

namespace {
volatile unsigned g_sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    MovieOpenOptions o = movie_default_options();
    o.audio = true;
    o.out_rate = 22050;
    o.out_channels = 2;
    o.max_open_packets = 200;
    o.max_pixels = 1024 * 1024;
    o.decoder_threads = 1;
    std::string why;
    MoviePlayer* p = player_open_memory(data, size, o, &why);
    if (!p) return 0;
    player_decode(p, 300);
    unsigned sum = 0;
    MoviePicture pic;
    if (player_take_picture(p, &pic)) {
        const int cw = (pic.width + 1) / 2, ch = (pic.height + 1) / 2;
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x) sum += pic.planes[0][size_t(y) * size_t(pic.pitches[0]) + size_t(x)];
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                sum += pic.planes[1][size_t(y) * size_t(pic.pitches[1]) + size_t(x)] +
                       pic.planes[2][size_t(y) * size_t(pic.pitches[2]) + size_t(x)];
        const PlayerInfo info = player_info(p);
        const VideoRect r = movie_letterbox(640, 480, pic.width, pic.height, info.sar_num, info.sar_den);
        sum += unsigned(r.w + r.h);
    }
    std::vector<int16_t> out(2 * 4096);
    player_audio_pull(p, out.data(), 4096);
    for (int16_t s : out) sum += unsigned(s);
    g_sink = sum;
    player_close(p);
    return 0;
}
