// Movies on a manual sound device with a clock the test sets: the letterbox, the state machine
// (start, pause, end with the last picture kept, stop, replace), the player's news through the
// window procedure, the sound in the mixer at the script's volume, the opcodes, and files that must
// not start. The movies are made by ffmpeg once per run.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "../graphics/effects_script.h"
#include "graphics/graphics.h"
#include "script/opcodes.h"
#include "shell/shell.h"
#include "sound/movie.h"
#include "sound_test_util.h"
#include "test_support.h"

using namespace sound_test;

namespace {

// Made once: a one-second 160x120 movie at 10 fps, solid green, with a 1 kHz tone (H.264 + AAC in
// MP4), and the same with its sound's format tag made unknown (MPEG-4 + PCM in AVI).
struct Movies {
    std::string dir;
    bool ok = false;
    Movies() {
        char tmpl[] = "/tmp/movie_test_XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        const std::string src = " -f lavfi -i color=c=0x00ff00:size=160x120:rate=10:duration=1"
                                " -f lavfi -i sine=frequency=1000:duration=1:sample_rate=44100 -shortest ";
        ok = std::system(("ffmpeg -v error -y" + src + "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac '" +
                          dir + "/green.mp4'").c_str()) == 0 &&
             std::system(("ffmpeg -v error -y" + src + "-c:v mpeg4 -c:a pcm_s16le '" + dir + "/pcm.avi'").c_str()) ==
                 0 &&
             std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=1000:duration=1 -c:a libvorbis '" + dir +
                          "/sound.ogg'").c_str()) == 0;
        if (!ok) return;
        // The AVI's sound format tag (the first field of the audio stream's "strf" chunk) -> 0x7777.
        FILE* f = std::fopen((dir + "/pcm.avi").c_str(), "rb");
        std::vector<uint8_t> d;
        if (f) {
            int c;
            while ((c = std::fgetc(f)) != EOF) d.push_back(uint8_t(c));
            std::fclose(f);
        }
        const std::string bytes(d.begin(), d.end());
        const size_t at = bytes.find("strf", bytes.find("auds"));
        ok = at != std::string::npos;
        if (!ok) return;
        d[at + 8] = 0x77;
        d[at + 9] = 0x77;
        f = std::fopen((dir + "/oddsound.avi").c_str(), "wb");
        ok = f && std::fwrite(d.data(), 1, d.size(), f) == d.size();
        if (f) std::fclose(f);
    }
    ~Movies() {
        if (!dir.empty() && std::system(("rm -rf '" + dir + "'").c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
    }
};

Movies& movies() {
    static Movies m;
    return m;
}

// Threads of this process now (the decode thread and FFmpeg's decoder threads among them).
int thread_count() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    int n = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Threads: %d", &n) == 1) break;
    std::fclose(f);
    return n;
}

std::atomic<uint32_t> g_movie_now{0};  // read by the decode thread
uint32_t movie_clock() { return g_movie_now; }

class MovieTest : public SoundFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(movies().ok) << "ffmpeg could not make the test movies";
        SoundFixture::SetUp();
        files_init(movies().dir);
        g_movie_now = 0;
        movie_set_clock(movie_clock);
        saved_ = g_window;
        g_window.width = 640;
        g_window.height = 480;
        g_window.screen = nullptr;  // nothing to present to
        g_window_hooks = WindowHooks{};
        setenv("ENGINE_DIALOGS", "", 1);
        script_reset();
        ASSERT_TRUE(variables_alloc(256, 256));
        movie_init();
    }
    void TearDown() override {
        movie_stop();
        movie_set_clock(nullptr);
        script_reset();
        g_window_hooks = WindowHooks{};
        g_window = saved_;
        SoundFixture::TearDown();
    }
    // Moves the movie clock to `ms` and checks the movie as opcode 10 does.
    static bool at(uint32_t ms) {
        g_movie_now = ms;
        return movie_refresh();
    }
    static int peak(const std::vector<int16_t>& v) {
        int p = 0;
        for (int16_t x : v) p = std::max(p, std::abs(int(x)));
        return p;
    }
    WindowState saved_{};
};

TEST(MovieLetterbox, FitsTheDisplayAspectCentred) {
    const struct {
        int aw, ah, w, h, sn, sd;
        VideoRect want;
    } cases[] = {
        {640, 480, 320, 240, 1, 1, {0, 0, 640, 480}},     // same aspect: the whole area
        {640, 480, 320, 180, 1, 1, {0, 60, 640, 360}},    // 16:9: bars above and below
        {640, 480, 100, 200, 1, 1, {200, 0, 240, 480}},   // portrait: bars left and right
        {640, 480, 720, 480, 8, 9, {0, 0, 640, 480}},     // anamorphic 4:3 from 720x480
        {640, 480, 720, 576, 64, 45, {0, 60, 640, 360}},  // anamorphic 16:9 PAL
        {640, 480, 320, 180, 0, 1, {0, 60, 640, 360}},    // unknown sample aspect: square
        {800, 600, 1, 1000, 1, 1, {399, 0, 1, 600}},      // thinner than a pixel: one pixel wide
        {640, 480, 0, 240, 1, 1, {0, 0, 0, 0}},           // empty picture
        {0, 480, 320, 240, 1, 1, {0, 0, 0, 0}},           // empty area
    };
    for (const auto& c : cases) {
        const VideoRect r = movie_letterbox(c.aw, c.ah, c.w, c.h, c.sn, c.sd);
        EXPECT_TRUE(r.x == c.want.x && r.y == c.want.y && r.w == c.want.w && r.h == c.want.h)
            << c.w << "x" << c.h << " sar " << c.sn << ":" << c.sd << " in " << c.aw << "x" << c.ah << ": got " << r.x
            << "," << r.y << " " << r.w << "x" << r.h;
    }
}

TEST_F(MovieTest, PlaysPausesEndsKeepsTheLastPictureAndStops) {
    // Counted after one movie has come and gone, so that helper threads a sanitizer starts with
    // the first thread of the process are in the count.
    ASSERT_TRUE(movie_play("green.mp4", 500));
    movie_stop();
    const int threads_before = thread_count();
    ASSERT_TRUE(movie_play("green.mp4", 500));
    EXPECT_GT(thread_count(), threads_before);
    MovieStatus s = movie_status();
    EXPECT_TRUE(s.loaded && s.playing && s.shown && s.has_audio);
    EXPECT_EQ(s.attenuation, -903);  // volume 500
    EXPECT_EQ(s.width, 160);
    EXPECT_EQ(s.place.w, 640);
    EXPECT_EQ(s.pictures, 1u);  // the first picture shows at once

    // A picture every 100 ms, each at its time and none before.
    for (uint32_t t = 50; t <= 450; t += 50) {
        EXPECT_TRUE(at(t));
        EXPECT_EQ(movie_status().pictures, 1 + t / 100) << "at " << t << " ms";
    }
    EXPECT_TRUE(movie_pause(true));
    s = movie_status();
    EXPECT_TRUE(s.paused && !s.shown && s.playing && movie_has_window());
    // While paused the clock does not move the movie: 5 s later it is still playing.
    g_movie_now = 5450;
    EXPECT_TRUE(movie_refresh());
    EXPECT_TRUE(movie_pause(false));
    EXPECT_TRUE(at(5500));

    // 1 s of movie after 5 s of pause: it ends, the picture stays until stop.
    EXPECT_FALSE(at(6100));
    s = movie_status();
    EXPECT_TRUE(s.loaded && !s.playing && s.shown);
    EXPECT_EQ(s.late, 0u);
    Image* screen = image_create(640, 480, false);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(movie_draw(screen));
    const uint8_t* p = screen->pixels + size_t(240) * size_t(screen->pitch) + 320 * 3;
    EXPECT_NEAR(p[0], 0, 24);    // blue
    EXPECT_NEAR(p[1], 255, 24);  // green
    EXPECT_NEAR(p[2], 0, 24);    // red

    // An ended movie is still loaded: deactivation and activation pause and show it.
    EXPECT_TRUE(movie_pause(true));
    EXPECT_FALSE(movie_draw(screen));  // hidden
    EXPECT_TRUE(movie_pause(false));

    movie_stop();
    s = movie_status();
    EXPECT_FALSE(s.loaded || s.playing || s.shown);
    EXPECT_FALSE(movie_has_window());
    EXPECT_FALSE(movie_pause(true));
    EXPECT_FALSE(movie_draw(screen));
    image_free(screen);
    EXPECT_EQ(thread_count(), threads_before);  // the decode thread and the decoder's are gone
}

TEST_F(MovieTest, TheEndArrivesAsTheMovieEvent) {
    ASSERT_TRUE(movie_play("green.mp4", 1000));
    g_movie_now = 1500;
    // The window procedure takes the player's news (EV_MOVIE) as it arrives from the thread.
    PlatformEvent ev{};
    ev.type = EV_MOVIE;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (movie_is_playing() && std::chrono::steady_clock::now() < deadline) {
        window_handle_event(ev);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(movie_is_playing());
    EXPECT_TRUE(movie_has_window());
}

TEST_F(MovieTest, SoundGoesThroughTheMixerAtItsVolume) {
    // A second start replaces the first movie (its sound source included).
    ASSERT_TRUE(movie_play("green.mp4", 0));
    ASSERT_TRUE(movie_play("green.mp4", 1000));
    EXPECT_TRUE(at(300));
    const int loud = peak(mix(4410));
    EXPECT_GT(loud, 2000);  // lavfi's sine peaks at an eighth of full scale (4096)

    ASSERT_TRUE(movie_play("green.mp4", 500));
    EXPECT_TRUE(at(300));
    const int half = peak(mix(4410));
    // -903 hundredths of a decibel: gain 10^(-903/2000) = 0.354.
    EXPECT_NEAR(double(half) / loud, 0.354, 0.05) << "loud " << loud << ", volume 500 " << half;

    ASSERT_TRUE(movie_play("green.mp4", 0));
    EXPECT_TRUE(at(300));
    EXPECT_EQ(peak(mix(4410)), 0);
    movie_stop();
    EXPECT_EQ(peak(mix(4410)), 0);  // nothing left in the mixer
}

TEST_F(MovieTest, SoundThatCannotBeDecodedFailsOnlyWithADevice) {
    EXPECT_FALSE(movie_play("oddsound.avi", 1000));
    EXPECT_FALSE(movie_status().loaded);
    sound_device_close();
    ASSERT_FALSE(sound_device_exists());
    EXPECT_TRUE(movie_play("oddsound.avi", 1000));
    EXPECT_FALSE(movie_status().has_audio);
    movie_stop();
    ASSERT_TRUE(sound_device_open_manual(44100, 2, fake_clock));
}

TEST_F(MovieTest, FilesThatMustNotStart) {
    const std::string dir = movies().dir;
    auto put = [&](const char* name, const std::string& bytes) {
        FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) noise.push_back(char((x = x * 214013 + 2531011) >> 16));
    put("noise.avi", noise);
    put("empty.mp4", "");
    put("riff.avi", std::string("RIFF\x10\0\0\0AVI LIST", 16));
    mkdir((dir + "/folder.mpg").c_str(), 0755);
    const char* names[] = {"noise.avi", "empty.mp4", "riff.avi", "sound.ogg", "missing.mpg", "folder.mpg",
                           "*green.mp4*data.kxp", ""};
    const int threads_before = thread_count();
    for (const char* n : names) {
        EXPECT_FALSE(movie_play(n, 1000)) << n;
        EXPECT_FALSE(movie_status().loaded) << n;
        EXPECT_FALSE(movie_is_playing()) << n;
        EXPECT_EQ(thread_count(), threads_before) << n;
    }
}

// play_movie: S name, E x 4 unused, E volume.
struct MovieScript : effects_test::Code {
    MovieScript& play(const char* name, int32_t volume) {
        b.push_back(OP_play_movie);
        b.insert(b.end(), name, name + std::strlen(name) + 1);
        for (int32_t v : {7, 8, 9, 10, volume}) {
            b.insert(b.end(), {0x0F, uint8_t(uint32_t(v) >> 24), uint8_t(uint32_t(v) >> 16), uint8_t(uint32_t(v) >> 8),
                               uint8_t(v), 0xFF});
        }
        return *this;
    }
};

TEST_F(MovieTest, Opcodes) {
    const struct {
        MovieScript code;
        int32_t is0;
        bool playing;
    } cases[] = {
        {MovieScript().play("green.mp4", 500), 1, true},
        {{MovieScript().play("GREEN.MP4", 500).op(OP_movie_is_playing, {})}, 1, true},
        {{MovieScript().play("green.mp4", 500).op(OP_stop_movie, {}).op(OP_movie_is_playing, {})}, 0, false},
        {MovieScript().play("nothing.mp4", 500), 0, false},
    };
    for (const auto& c : cases) {
        g_script.ints[0] = -1;
        test_support::run_script_image(c.code.image(), 10);
        EXPECT_EQ(g_script.ints[0], c.is0);
        EXPECT_EQ(movie_is_playing(), c.playing);
        if (c.playing) {
            EXPECT_EQ(movie_status().attenuation, -903);
        }
        movie_stop();
    }
}

}  // namespace
