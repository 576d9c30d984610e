// The mixer, the channel table, fades and mutes on a manual device with a fake clock.
#include "sound/sound_internal.h"
#include "sound_test_util.h"

using namespace sound_test;

namespace {

TEST(VolumeCurve, HundredthsOfDecibel) {
    // 3000 x log10(v / 1000) truncated toward zero, worked out by hand.
    const struct { int32_t volume, attenuation; } cases[] = {
        {-5, -10000}, {0, -10000}, {1, -9000}, {250, -1806}, {500, -903}, {999, -1}, {1000, 0}, {4000, 0},
    };
    for (auto c : cases) EXPECT_EQ(volume_to_attenuation(c.volume), c.attenuation) << "volume " << c.volume;
}

TEST(NoDevice, OperationsReturnAtOnce) {
    ASSERT_FALSE(sound_device_exists());
    const std::vector<uint8_t> image = wav(1, 16, 44100, samples16({1, 2, 3}));
    EXPECT_EQ(sound_create_static(image.data(), uint32_t(image.size())), nullptr);
    EXPECT_EQ(stream_open("missing.wav", 0), nullptr);
    Sound* dummy = reinterpret_cast<Sound*>(uintptr_t(16));  // never touched without a device
    EXPECT_TRUE(sound_play(0, dummy, false, 0));
    EXPECT_TRUE(sound_set_volume(dummy, 500, 0));
    sound_stop(dummy, 0);
    sound_mute_all();
    EXPECT_FALSE(sound_channel_playing(0));
}

using Mixer = SoundFixture;

TEST_F(Mixer, MonoPlaysOnBothSidesAndStopsAtTheEnd) {
    Sound* s = load(wav(1, 16, 44100, samples16(std::vector<int16_t>(100, 1234))));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(sound_play(3, s, false, 0));
    std::vector<int16_t> out = mix(150);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(out[2 * i], 1234) << "frame " << i;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(out[2 * i + 1], 1234) << "frame " << i;
    for (int i = 100; i < 150; ++i) ASSERT_EQ(out[2 * i], 0) << "frame " << i;
    EXPECT_FALSE(sound_channel_playing(3));
    EXPECT_EQ(sound_on_channel(3), s);  // a sound that ran out keeps its slot
    EXPECT_EQ(sound_info(s).channel, 3);
}

TEST_F(Mixer, LoopingWrapsToTheStart) {
    Sound* s = load(wav(1, 16, 44100, samples16({100, 200, 300, 400})));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(sound_play(0, s, true, 0));
    std::vector<int16_t> out = mix(10);
    const int16_t want[] = {100, 200, 300, 400, 100, 200, 300, 400, 100, 200};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[2 * i], want[i]) << "frame " << i;
    EXPECT_TRUE(sound_channel_playing(0));
    EXPECT_EQ(sound_info(s).cursor, 2u * 2u);  // frame 10 mod 4, two bytes a frame
}

TEST_F(Mixer, FormatsAndRates) {
    // Stereo 8-bit at 22,050 Hz: each source frame covers two output frames, the second halfway
    // to the next source frame; 8-bit samples are centred on 128 and scaled by 256.
    std::vector<uint8_t> data = {128 + 10, 128 - 10, 128 + 30, 128 - 30, 128 + 50, 128 - 50};
    Sound* s = load(wav(2, 8, 22050, data));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(sound_play(1, s, false, 0));
    std::vector<int16_t> out = mix(6);
    const int16_t left[] = {2560, 5120, 7680, 10240, 12800, 12800};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[2 * i], left[i]) << "frame " << i;
        EXPECT_EQ(out[2 * i + 1], -left[i]) << "frame " << i;
    }
    EXPECT_EQ(sound_info(s).cursor, 6u);  // three source frames of two bytes
}

TEST_F(Mixer, VolumeGainAndClipping) {
    Sound* quiet = load(wav(1, 16, 44100, samples16(std::vector<int16_t>(8, 10000))));
    Sound* loud = load(wav(1, 16, 44100, samples16(std::vector<int16_t>(8, 30000))));
    Sound* loud2 = load(wav(1, 16, 44100, samples16(std::vector<int16_t>(8, 30000))));
    ASSERT_TRUE(quiet && loud && loud2);
    ASSERT_TRUE(sound_play(0, quiet, false, 0));
    EXPECT_TRUE(sound_set_volume(quiet, 500, 0));  // -903: 10^(-0.4515) = 0.35358
    EXPECT_EQ(sound_info(quiet).attenuation, -903);
    EXPECT_NEAR(mix(1)[0], 3536, 1);
    sound_stop(quiet, 0);
    ASSERT_TRUE(sound_play(1, loud, false, 0));
    ASSERT_TRUE(sound_play(2, loud2, false, 0));
    EXPECT_EQ(mix(1)[0], 32767);
}

TEST_F(Mixer, ChannelTable) {
    Sound* a = load(wav(1, 16, 44100, samples16(std::vector<int16_t>(1000, 1))));
    Sound* b = load(wav(1, 16, 44100, samples16(std::vector<int16_t>(1000, 2))));
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(sound_play(8, a, false, 0));
    EXPECT_FALSE(sound_play(-1, a, false, 0));
    ASSERT_TRUE(sound_play(2, a, false, 0));
    mix(100);
    // Moving a playing sound to another channel empties its old slot and restarts it.
    ASSERT_TRUE(sound_play(5, a, false, 0));
    EXPECT_EQ(sound_on_channel(2), nullptr);
    EXPECT_EQ(sound_on_channel(5), a);
    EXPECT_EQ(sound_info(a).cursor, 0u);
    // Another sound on an occupied channel stops the first at once.
    ASSERT_TRUE(sound_play(5, b, false, 0));
    EXPECT_EQ(sound_info(a).channel, SOUND_NO_CHANNEL);
    EXPECT_FALSE(sound_info(a).playing);
    EXPECT_EQ(mix(1)[0], 2);
    // sound_channel_stop counts from 0 like the other channel functions; numbers outside 0-7 do
    // nothing, and a neighbouring channel is left alone.
    sound_channel_stop(-1, 0);
    sound_channel_stop(8, 0);
    sound_channel_stop(4, 0);
    sound_channel_stop(6, 0);
    EXPECT_TRUE(sound_channel_playing(5));
    sound_channel_stop(5, 0);
    EXPECT_FALSE(sound_channel_playing(5));
    EXPECT_EQ(sound_on_channel(5), nullptr);
}

TEST_F(Mixer, FadeOutStopsAndEmptiesTheSlot) {
    Sound* s = load(wav(1, 16, 44100, samples16(std::vector<int16_t>(44100, 100))));
    ASSERT_NE(s, nullptr);
    sound_set_volume(s, 1000, 0);
    ASSERT_TRUE(sound_play(4, s, true, 0));
    g_now = 5000;
    sound_stop(s, 1000);
    const struct { uint32_t at; int32_t attenuation; bool playing; } steps[] = {
        {5100, volume_to_attenuation(900), true},
        {5500, -903, true},   // volume 500
        {5900, -3000, true},  // volume 100
        {6000, -10000, false},
    };
    for (auto step : steps) {
        g_now = step.at;
        sound_stream_pass();
        EXPECT_EQ(sound_info(s).buffer_attenuation, step.attenuation) << "at " << step.at;
        EXPECT_EQ(sound_channel_playing(4), step.playing) << "at " << step.at;
    }
    EXPECT_EQ(sound_on_channel(4), nullptr);
    EXPECT_EQ(sound_info(s).channel, SOUND_NO_CHANNEL);
}

TEST_F(Mixer, FadeInGoesFromZeroToTheVolume) {
    Sound* s = load(wav(1, 16, 44100, samples16(std::vector<int16_t>(44100, 100))));
    ASSERT_NE(s, nullptr);
    // Never given a volume: the fade runs from 0 to 0 and stays silent.
    ASSERT_TRUE(sound_play(0, s, true, 1000));
    g_now = 500;
    sound_stream_pass();
    EXPECT_EQ(sound_info(s).buffer_attenuation, -10000);
    sound_set_volume(s, 800, 0);
    g_now = 1000;
    ASSERT_TRUE(sound_play(0, s, true, 1000));
    g_now = 1500;
    sound_stream_pass();
    EXPECT_EQ(sound_info(s).buffer_attenuation, volume_to_attenuation(400));
    g_now = 2500;
    sound_stream_pass();
    EXPECT_EQ(sound_info(s).buffer_attenuation, volume_to_attenuation(800));
    EXPECT_FALSE(sound_info(s).fading);
    EXPECT_TRUE(sound_channel_playing(0));  // a fade that ends above 0 does not stop
}

TEST_F(Mixer, VolumeFadeStartsFromTheLastStep) {
    Sound* s = load(wav(1, 16, 44100, samples16(std::vector<int16_t>(44100, 100))));
    ASSERT_NE(s, nullptr);
    sound_set_volume(s, 1000, 0);
    ASSERT_TRUE(sound_play(0, s, true, 0));
    sound_set_volume(s, 0, 1000);
    g_now = 300;
    sound_stream_pass();  // volume 700
    sound_set_volume(s, 1000, 1000);
    g_now = 800;
    sound_stream_pass();  // 700 + 300 x 500 / 1000
    EXPECT_EQ(sound_info(s).volume, 850);
    EXPECT_EQ(sound_info(s).buffer_attenuation, volume_to_attenuation(850));
    // Without a pass in between, the second fade starts from the first one's target.
    sound_set_volume(s, 0, 1000);
    sound_set_volume(s, 600, 1000);
    g_now = 1300;
    sound_stream_pass();
    EXPECT_EQ(sound_info(s).volume, 300);
}

bool g_unheard = false;
bool unheard() { return g_unheard; }

TEST_F(Mixer, MutedWhileInactive) {
    Sound* s = load(wav(1, 16, 44100, samples16(std::vector<int16_t>(4410, 1000))));
    ASSERT_NE(s, nullptr);
    sound_set_muted_start_check(unheard);
    g_unheard = true;
    ASSERT_TRUE(sound_play(0, s, true, 0));
    EXPECT_EQ(sound_info(s).buffer_attenuation, -10000);
    EXPECT_EQ(sound_info(s).attenuation, 0);
    EXPECT_EQ(mix(1)[0], 0);
    sound_restore_volumes();
    EXPECT_EQ(mix(1)[0], 1000);
    sound_mute_all();
    EXPECT_EQ(mix(1)[0], 0);
    sound_set_volume(s, 1000, 0);  // a direct volume change lifts the mute
    EXPECT_EQ(mix(1)[0], 1000);
    g_unheard = false;
    sound_set_muted_start_check(nullptr);
}

}  // namespace

namespace {

// The player's mute silences the output only: the looping sound runs on from where it was, and
// after the mute the output continues exactly where the unmuted mix would be.
TEST_F(Mixer, OutputMuteSilencesWithoutStoppingOrHoldingTheSounds) {
    Sound* s = load(wav(1, 16, 44100, samples16({100, 200, 300, 400})));
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(sound_play(2, s, true, 0));
    std::vector<int16_t> out = mix(3);
    EXPECT_EQ(out[4], 300);
    sound_set_output_muted(true);
    EXPECT_TRUE(sound_output_muted());
    out = mix(7);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "sample " << i;
    EXPECT_TRUE(sound_channel_playing(2));
    EXPECT_EQ(sound_info(s).cursor, 2u * 2u);  // frame 10 mod 4, two bytes a frame
    sound_set_output_muted(false);
    out = mix(2);
    EXPECT_EQ(out[0], 300);
    EXPECT_EQ(out[3], 400);
}

}  // namespace
