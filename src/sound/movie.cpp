// The movie state of the main thread: starting and stopping the one movie, pausing it with the
// window's activation, showing its pictures over the game screen, the end and failure news from
// the player, the window hooks and the movie opcodes 10, 50 and 81.
#include "sound/media.h"

#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/host_fs.h"
#include "graphics/graphics.h"
#include "platform/encoding.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "shell/shell.h"
#include "sound/movie.h"
#include "sound/sound.h"

namespace {

struct MovieState {
    MoviePlayer* player;   // null when no movie is loaded
    std::string name;      // the game file name (CP932), for notes
    bool playing;          // from a successful start until the end, a failure or movie_stop
    bool shown;            // the video is drawn over the game screen (a loaded movie, not paused)
    bool paused;
    bool has_audio;
    bool overlay;          // the platform overlay exists for the picture size below
    int width, height;     // size of the picture last shown
    int sar_num, sar_den;
    VideoRect place;
    int32_t attenuation;
    uint32_t pictures;
    MoviePicture picture;  // the last picture shown; valid while the player lives
    bool have_picture;
    bool failure_noted;
    bool virtual_clock;    // the engine clock drives the movie without waiting for the decoder
    uint32_t (*clock)();   // tests
};

MovieState g_movie;

void note(const std::string& name, const std::string& why) {
    port_note("movie", (cp932_to_utf8(name) + ": " + why).c_str());
}

// Shows the player's newest picture, if any: into the overlay (made anew when the size changed)
// and onto the window at once. True when a new picture arrived.
bool show_new_picture() {
    MoviePicture pic;
    if (!g_movie.player || !player_take_picture(g_movie.player, &pic)) return false;
    if (!g_movie.overlay || pic.width != g_movie.width || pic.height != g_movie.height) {
        g_movie.width = pic.width;
        g_movie.height = pic.height;
        g_movie.overlay = platform_video_open(pic.width, pic.height);
        g_movie.place = movie_letterbox(g_window.width, g_window.height, pic.width, pic.height, g_movie.sar_num,
                                        g_movie.sar_den);
        platform_video_place(g_movie.place);
        platform_video_show(g_movie.shown);
    }
    g_movie.picture = pic;
    g_movie.have_picture = true;
    platform_video_upload(pic.planes, pic.pitches);
    ++g_movie.pictures;
    if (g_movie.shown) {
        platform_screen_present();
        ++g_window.presents;  // a per-frame screen dump then shows the new picture too
    }
    return true;
}

void hook_pause(bool on) { movie_pause(on); }
bool hook_refresh() { return movie_refresh(); }
void hook_stop() { movie_stop(); }
bool hook_has_window() { return movie_has_window(); }
void hook_handle_events() { movie_handle_events(); }
bool hook_draw(Image* onto) { return movie_draw(onto); }

void op_movie_is_playing() {
    const bool playing = movie_refresh();
    set_is(0, playing ? 1 : 0);
}

void op_play_movie() {
    const std::string name = read_string();
    for (int i = 0; i < 4; ++i) eval_int();  // read and not used
    const int32_t volume = eval_int();
    if (g_script.code_overrun) return;
    const bool started = movie_play(name.c_str(), volume);
    set_is(0, started ? 1 : 0);
}

void op_stop_movie() { movie_stop(); }

}  // namespace

void movie_init() {
    script_register(OP_movie_is_playing, op_movie_is_playing);
    script_register(OP_play_movie, op_play_movie);
    script_register(OP_stop_movie, op_stop_movie);
    g_window_hooks.movie_pause = hook_pause;
    g_window_hooks.movie_refresh = hook_refresh;
    g_window_hooks.movie_stop = hook_stop;
    g_window_hooks.movie_has_window = hook_has_window;
    g_window_hooks.movie_handle_events = hook_handle_events;
    g_window_hooks.movie_draw = hook_draw;
}

void movie_set_clock(uint32_t (*clock)()) { g_movie.clock = clock; }

VideoRect movie_letterbox(int aw, int ah, int width, int height, int sar_num, int sar_den) {
    if (aw <= 0 || ah <= 0 || width <= 0 || height <= 0) return VideoRect{0, 0, 0, 0};
    if (sar_num <= 0 || sar_den <= 0) sar_num = sar_den = 1;
    // Display aspect dw : dh, compared with the area's by cross multiplication.
    const int64_t dw = int64_t(width) * sar_num, dh = int64_t(height) * sar_den;
    int64_t w, h;
    if (int64_t(aw) * dh >= int64_t(ah) * dw) {  // the area is wider: bars left and right
        h = ah;
        w = (int64_t(ah) * dw * 2 + dh) / (2 * dh);
    } else {                                     // bars above and below
        w = aw;
        h = (int64_t(aw) * dh * 2 + dw) / (2 * dw);
    }
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (w > aw) w = aw;
    if (h > ah) h = ah;
    return VideoRect{int((aw - w) / 2), int((ah - h) / 2), int(w), int(h)};
}

bool movie_play(const char* name, int32_t volume) {
    movie_stop();
    const std::string game_name = name ? name : "";
    std::string entry, file, host;
    if (split_archive_name(game_name.c_str(), entry, file)) {
        note(game_name, "movies play from plain files, not archive entries");
        return false;
    }
    HostStat st;
    if (game_name.empty() || !files_find(game_name.c_str(), host)) {
        note(game_name, "file not found");
        return false;
    }
    // The decoder opens the path itself: a FIFO or a device there would hold it up.
    if (!host_stat(host.c_str(), st) || !st.is_file) {
        note(game_name, "not a regular file");
        return false;
    }
    MovieOpenOptions o = movie_default_options();
    o.audio = sound_device_exists();
    o.out_rate = sound_output_rate();
    o.out_channels = sound_output_channels();
    const bool virtual_clock = automation_virtual_clock();
    o.clock = g_movie.clock;
    o.audio_clock = !virtual_clock && !g_movie.clock;
    o.drop_late = !virtual_clock && !g_movie.clock;
    std::string why;
    MoviePlayer* p = player_open_file(host, o, &why);
    if (!p) {
        note(game_name, why);
        return false;
    }
    const PlayerInfo info = player_info(p);
    uint32_t (*keep_clock)() = g_movie.clock;
    g_movie = MovieState{};
    g_movie.clock = keep_clock;
    g_movie.player = p;
    g_movie.name = game_name;
    g_movie.sar_num = info.sar_num;
    g_movie.sar_den = info.sar_den;
    g_movie.has_audio = info.has_audio;
    g_movie.virtual_clock = virtual_clock || g_movie.clock;
    g_movie.attenuation = volume_to_attenuation(volume);
    if (info.has_audio) {
        sound_set_movie_attenuation(g_movie.attenuation);
        sound_set_movie_source(player_audio_pull, p);
    }
    if (!player_start(p)) {
        note(game_name, "cannot start the decode thread");
        movie_stop();
        return false;
    }
    g_movie.shown = true;
    g_movie.playing = true;
    platform_video_show(true);
    if (!show_new_picture()) platform_screen_present();  // the first picture, decoded by the open
    return true;
}

void movie_stop() {
    const bool had_movie = g_movie.player != nullptr;
    if (had_movie) {
        // The mixer lets go of the player's sound before the player goes.
        if (g_movie.has_audio) sound_set_movie_source(nullptr, nullptr);
        player_close(g_movie.player);
        platform_video_show(false);
        platform_video_close();
    }
    uint32_t (*clock)() = g_movie.clock;
    g_movie = MovieState{};
    g_movie.clock = clock;
    // The game screen comes back where the video was. The video is drawn inside the main window,
    // so the keyboard focus never left it.
    screen_present_all();
    if (had_movie) ++g_window.presents;
}

bool movie_pause(bool pause) {
    if (!g_movie.player) return false;
    player_pause(g_movie.player, pause);
    g_movie.paused = pause;
    g_movie.shown = !pause;
    platform_video_show(!pause);
    if (!pause) show_new_picture();
    return true;
}

void movie_handle_events() {
    if (!g_movie.player) return;
    show_new_picture();
    const PlayerInfo info = player_info(g_movie.player);
    if (info.status == PLAYER_RUNNING) return;
    g_movie.playing = false;
    if (info.status == PLAYER_FAILED && !g_movie.failure_noted) {
        g_movie.failure_noted = true;
        note(g_movie.name, "decoding failed during playback");
    }
}

bool movie_refresh() {
    // The virtual clock does not wait for the decoder: the check waits for it instead (a decoder
    // far behind, over two seconds of real time, is not waited for any longer).
    if (g_movie.playing && g_movie.virtual_clock) player_catch_up(g_movie.player, 2000);
    if (g_movie.playing) movie_handle_events();
    return g_movie.playing;
}

bool movie_has_window() { return g_movie.player != nullptr; }
bool movie_is_playing() { return g_movie.playing; }

bool movie_draw(Image* onto) {
    if (!onto || !g_movie.player || !g_movie.shown || !g_movie.have_picture) return false;
    const int gw = onto->width < g_window.width ? onto->width : g_window.width;
    const int gh = onto->height < g_window.height ? onto->height : g_window.height;
    for (int y = 0; y < gh; ++y) std::memset(onto->pixels + size_t(y) * size_t(onto->pitch), 0, size_t(gw) * 3);
    const VideoRect r = g_movie.place;
    if (r.w <= 0 || r.h <= 0 || r.x + r.w > onto->width || r.y + r.h > onto->height) return true;
    const MoviePicture& pic = g_movie.picture;
    SwsContext* sws = g_media.sws_getContext(pic.width, pic.height, AV_PIX_FMT_YUV420P, r.w, r.h, AV_PIX_FMT_BGR24,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return true;
    // Scaled into a buffer of its own (the scaler may write past a row's end), then copied in.
    const int row = r.w * 3, pitch = (row + 63) & ~63;
    std::vector<uint8_t> bgr(size_t(pitch) * size_t(r.h) + 64);
    uint8_t* dst[4] = {bgr.data(), nullptr, nullptr, nullptr};
    int dst_pitch[4] = {pitch, 0, 0, 0};
    if (g_media.sws_scale(sws, pic.planes, pic.pitches, 0, pic.height, dst, dst_pitch) > 0) {
        for (int y = 0; y < r.h; ++y)
            std::memcpy(onto->pixels + size_t(r.y + y) * size_t(onto->pitch) + size_t(r.x) * 3,
                        bgr.data() + size_t(y) * size_t(pitch), size_t(row));
    }
    g_media.sws_freeContext(sws);
    return true;
}

MovieStatus movie_status() {
    MovieStatus s{};
    s.loaded = g_movie.player != nullptr;
    s.playing = g_movie.playing;
    s.shown = g_movie.shown;
    s.paused = g_movie.paused;
    s.has_audio = g_movie.has_audio;
    s.width = g_movie.width;
    s.height = g_movie.height;
    s.place = g_movie.place;
    s.attenuation = g_movie.attenuation;
    s.pictures = g_movie.pictures;
    if (g_movie.player) s.late = player_info(g_movie.player).late;
    return s;
}
