// The silent sink that stands in for a missing sound device: it consumes the mix at the output
// rate on the engine clock, so sounds end, streams stop and fades finish at the times a device
// gives them, and replacing the output (a device lost, another found) keeps every play position.
#include <chrono>
#include <thread>

#include "sound_test_util.h"

using namespace sound_test;

namespace {

class SinkTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        sound_device_close();
        ASSERT_TRUE(sound_device_open_sink(44100, 2, fake_clock, false));
        ASSERT_TRUE(sound_device_silent());
    }
    // A static 16-bit stereo sound of `frames` frames.
    Sound* tone(int frames) { return load(wav(2, 16, 44100, samples16(std::vector<int16_t>(2 * size_t(frames), 900)))); }
};

TEST_F(SinkTest, StaticSoundsEndAndLoopOnTheClock) {
    Sound* once = tone(22050);  // half a second
    Sound* loop = tone(22050);
    ASSERT_NE(once, nullptr);
    ASSERT_NE(loop, nullptr);
    ASSERT_TRUE(sound_play(0, once, false, 0));
    ASSERT_TRUE(sound_play(1, loop, true, 0));
    // Milliseconds after the start, and the cursors then: 44.1 frames of 4 bytes per ms.
    const struct { uint32_t ms; bool once_playing; uint32_t once_cursor, loop_cursor; } steps[] = {
        {0, true, 0, 0},
        {250, true, 44100, 44100},
        {500, true, 88200, 88200},   // the last frame has just been consumed
        {501, false, 88200, 176},    // the next one finds the end; the loop wrapped 44 frames ago
        {750, false, 88200, 44100},
    };
    for (const auto& st : steps) {
        g_now = st.ms;
        EXPECT_EQ(sound_channel_playing(0), st.once_playing) << st.ms << " ms";
        EXPECT_EQ(sound_info(once).cursor, st.once_cursor) << st.ms << " ms";
        EXPECT_EQ(sound_info(loop).cursor, st.loop_cursor) << st.ms << " ms";
        EXPECT_TRUE(sound_channel_playing(1)) << st.ms << " ms";
    }
    EXPECT_EQ(sound_on_channel(0), once);  // a sound that ran out keeps its slot
}

TEST_F(SinkTest, StreamsAreRefilledAndStoppedAtTheirPasses) {
    // 2.5 seconds of data, two one-second halves. Passes at every 100 ms: the one at 100 ms fills
    // the second half; at 1,000 ms the cursor stands at the start of the second half, and that
    // pass fills the first with the last half second (the data ends: phase 2); at 2,000 ms the
    // cursor is at the very end of the buffer, still in the second half, so the pass at 2,100 ms
    // writes a silent second half (phase 3); the one at 3,000 ms, with the cursor entering that
    // silent half, stops the buffer.
    write_file("music.wav", wav(2, 16, 44100, samples16(std::vector<int16_t>(2 * 110250, 700))));
    Sound* s = open_stream("music.wav");
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(sound_play(0, s, false, 0));
    const struct { uint32_t ms; int32_t phase; bool playing; } steps[] = {
        {999, 0, true}, {1000, 2, true}, {2099, 2, true}, {2100, 3, true}, {2999, 3, true}, {3000, 3, false},
    };
    for (const auto& st : steps) {
        g_now = st.ms;
        EXPECT_EQ(sound_channel_playing(0), st.playing) << st.ms << " ms";
        EXPECT_EQ(sound_info(s).phase, st.phase) << st.ms << " ms";
    }
}

TEST_F(SinkTest, FadesFinishOnTheClock) {
    Sound* s = tone(44100);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(sound_set_volume(s, 1000, 0));
    ASSERT_TRUE(sound_play(2, s, true, 0));
    g_now = 1000;  // the pass at 1,000 ms has run
    sound_stop(s, 500);
    // The passes step the fade: 1000 - 1000 x elapsed / 500 at 1,300 ms is 400.
    g_now = 1300;
    EXPECT_EQ(sound_info(s).volume, 400);
    g_now = 1499;
    EXPECT_EQ(sound_on_channel(2), s);
    EXPECT_TRUE(sound_channel_playing(2));
    g_now = 1500;
    EXPECT_EQ(sound_on_channel(2), nullptr);
    EXPECT_FALSE(sound_info(s).playing);
}

TEST_F(SinkTest, ALongStallIsNotMadeUp) {
    // A process that stood still for a minute plays on with at most ten seconds consumed at once,
    // as a device that was not fed plays silence meanwhile. A 0.7 s loop (30,870 frames) tells
    // the two apart: 100 ms + 10 s is 445,410 frames, 13,230 into the loop; the whole minute
    // would be 26,460 into it.
    Sound* s = tone(30870);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(sound_play(0, s, true, 0));
    g_now = 100;
    EXPECT_EQ(sound_info(s).cursor, 4410u * 4);
    g_now = 60100;
    EXPECT_EQ(sound_info(s).cursor, 13230u * 4);
    g_now = 60200;
    EXPECT_EQ(sound_info(s).cursor, 17640u * 4);  // and on from there in step with the clock
}

TEST_F(SinkTest, ReplacingTheOutputKeepsThePlayPositions) {
    Sound* s = tone(88200);  // two seconds, looped
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(sound_play(0, s, true, 0));
    const uint32_t size = sound_info(s).size;
    g_now = 300;
    ASSERT_EQ(sound_info(s).cursor, 13230u * 4);

    // No device to be had: the sink goes on where it was.
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    sound_device_replace();
    EXPECT_TRUE(sound_device_silent());
    EXPECT_NE(std::string(sound_device_silent_reason()), "");
    EXPECT_EQ(sound_info(s).cursor, 13230u * 4);
    g_now = 500;
    EXPECT_EQ(sound_info(s).cursor, 22050u * 4);

    // A device appears (SDL's dummy driver): it plays on from there in real time.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    sound_device_replace();
    if (sound_device_silent()) {
        GTEST_SKIP() << "SDL's dummy audio driver cannot be opened: " << sound_device_silent_reason();
    }
    EXPECT_EQ(sound_output_rate(), 44100);
    const uint32_t at_switch = sound_info(s).cursor;
    EXPECT_GE(at_switch, 22050u * 4);
    EXPECT_LT(at_switch, 22050u * 4 + 44100u * 4);  // not a second of consumption in the switch
    const auto start = std::chrono::steady_clock::now();
    while (sound_info(s).cursor == at_switch && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(sound_info(s).cursor, at_switch) << "the device does not consume";
    EXPECT_EQ(sound_on_channel(0), s);

    // The device is lost and nothing replaces it: the sink starts from the device's position.
    setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    sound_device_replace();
    EXPECT_TRUE(sound_device_silent());
    const uint32_t lost = sound_info(s).cursor;
    g_now += 100;
    EXPECT_EQ(sound_info(s).cursor, (lost + 4410u * 4) % size);
    EXPECT_TRUE(sound_channel_playing(0));
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

}  // namespace
