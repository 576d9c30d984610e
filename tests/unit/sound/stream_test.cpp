// WAV chunk walking and PCM streams: the refills of the two halves as the play cursor moves, the
// end-of-data phases, loops with a loop start, and silence padding.
#include "common/byteorder.h"
#include "sound_test_util.h"

using namespace sound_test;

namespace {

TEST(WavChunks, Walk) {
    const std::vector<uint8_t> data = samples16({1, 2});
    // Chunks after a LIST of odd size (padded): RIFF header 12, LIST 8 + 3 + pad, fmt 8 + 16,
    // data header 8.
    std::vector<uint8_t> image = wav(1, 16, 8000, data, {{"LIST", 3}});
    WavFormat f{};
    uint32_t offset = 0, size = 0;
    ASSERT_TRUE(wav_find_chunks(image.data(), uint32_t(image.size()), &f, &offset, &size));
    EXPECT_EQ(offset, 12u + 12u + 24u + 8u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(f.tag, 1);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.rate, 8000u);
    EXPECT_EQ(f.bits, 16);

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    };
    std::vector<Case> refused = {
        {"not WAVE", image}, {"RIFF size ends before data", image}, {"cut inside fmt", image}, {"no data", {}}};
    refused[0].image[8] = 'X';
    refused[1].image[4] = uint8_t(12 + 12 + 24 - 4);  // the data chunk starts at RIFF size + 4
    refused[2].image.resize(12 + 12 + 12);
    refused[3].image = wav(1, 16, 8000, data);  // only the RIFF header and "fmt "
    refused[3].image.resize(12 + 24);
    refused[3].image[4] = 12 + 24 - 8;
    for (const Case& c : refused)
        EXPECT_FALSE(wav_find_chunks(c.image.data(), uint32_t(c.image.size()), &f, &offset, &size)) << c.what;
}

// 16-bit stereo frames that name their index: left i mod 30000, right its negation.
std::vector<uint8_t> counting_frames(int frames) {
    std::vector<int16_t> s;
    for (int i = 0; i < frames; ++i) {
        s.push_back(int16_t(i % 30000));
        s.push_back(int16_t(-(i % 30000)));
    }
    return samples16(s);
}
int16_t left_at(const Sound* s, uint32_t frame) {
    const uint8_t* p = sound_info(s).data + size_t(frame) * 4;
    return le16_signed(p);
}
constexpr uint32_t SECOND = 44100;  // frames in one half of a 44.1 kHz stream

using Streams = SoundFixture;

TEST_F(Streams, HalvesRefillAsTheCursorLeavesThem) {
    write_file("music.wav", wav(2, 16, 44100, counting_frames(110250)));  // 2.5 seconds
    Sound* s = open_stream("music.wav");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(sound_info(s).size, 4u * 2 * SECOND);
    ASSERT_TRUE(sound_play(0, s, false, 0));
    EXPECT_EQ(left_at(s, 0), 0);
    EXPECT_EQ(left_at(s, SECOND - 1), 44099 % 30000);
    EXPECT_EQ(left_at(s, SECOND + 5), 0);  // the second half waits for the first pass
    const std::vector<int16_t> out = mix(3);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], -1);

    sound_stream_pass();  // the cursor is in the first half: the second is filled
    EXPECT_EQ(left_at(s, SECOND), 44100 % 30000);
    EXPECT_EQ(left_at(s, 2 * SECOND - 1), 88199 % 30000);
    sound_stream_pass();  // not due again while the cursor stays in the first half
    EXPECT_EQ(left_at(s, 0), 0);

    play_ms(1100);
    sound_stream_pass();  // in the second half now: the first gets the last half second
    EXPECT_EQ(left_at(s, 0), 88200 % 30000);
    EXPECT_EQ(left_at(s, 22049), 110249 % 30000);
    EXPECT_EQ(left_at(s, 22050), 0);
    EXPECT_EQ(left_at(s, SECOND - 1), 0);
    EXPECT_EQ(sound_info(s).phase, 2);

    play_ms(1000);
    sound_stream_pass();  // a whole half of silence
    EXPECT_EQ(sound_info(s).phase, 3);
    EXPECT_EQ(left_at(s, SECOND + 100), 0);
    EXPECT_TRUE(sound_channel_playing(0));

    play_ms(1000);
    sound_stream_pass();  // the cursor entered the silent half: stopped, slot kept
    EXPECT_FALSE(sound_channel_playing(0));
    EXPECT_EQ(sound_on_channel(0), s);
}

TEST_F(Streams, LoopResumesAtTheLoopStart) {
    write_file("loop.wav", wav(2, 16, 44100, counting_frames(66150)));  // 1.5 seconds
    const struct {
        int32_t loop_start;
        uint32_t resumes_at;  // the frame played right after the last one
    } cases[] = {
        {44100, 44100},  // one second in
        {0, 0},
        {100000, 0},     // beyond the data: the loop restarts at the beginning
    };
    for (auto c : cases) {
        Sound* s = open_stream("loop.wav");
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(sound_set_loop_start(s, c.loop_start));
        ASSERT_TRUE(sound_play(0, s, true, 0));
        sound_stream_pass();
        EXPECT_EQ(left_at(s, SECOND + 22049), 66149 % 30000) << "loop start " << c.loop_start;
        EXPECT_EQ(left_at(s, SECOND + 22050), int16_t(c.resumes_at % 30000)) << "loop start " << c.loop_start;
        EXPECT_EQ(left_at(s, SECOND + 22051), int16_t((c.resumes_at + 1) % 30000)) << "loop start " << c.loop_start;
        EXPECT_EQ(sound_info(s).phase, 0);
        sound_stop(s, 0);
    }
}

TEST_F(Streams, SilencePadding) {
    // An 8-bit stream pads with 128, a 16-bit one with 0; an empty looping stream simply ends.
    write_file("eight.wav", wav(1, 8, 8000, std::vector<uint8_t>(4000, 7)));
    Sound* s = open_stream("eight.wav");
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(sound_play(1, s, false, 0));
    const SoundInfo i = sound_info(s);
    EXPECT_EQ(i.size, 16000u);
    EXPECT_EQ(i.data[3999], 7);
    EXPECT_EQ(i.data[4000], 128);
    EXPECT_EQ(i.data[7999], 128);
    EXPECT_EQ(i.phase, 2);

    write_file("empty.wav", wav(2, 16, 44100, {}));
    Sound* e = open_stream("empty.wav");
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(sound_play(2, e, true, 0));
    EXPECT_EQ(sound_info(e).phase, 2);
    EXPECT_EQ(left_at(e, 0), 0);
}

TEST_F(Streams, HeaderPastTheFirstKilobyte) {
    write_file("long_header.wav", wav(2, 16, 44100, counting_frames(1000), {{"LIST", 2001}}));
    Sound* s = open_stream("long_header.wav");
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(sound_play(0, s, false, 0));
    EXPECT_EQ(left_at(s, 0), 0);
    EXPECT_EQ(left_at(s, 999), 999);
    EXPECT_EQ(left_at(s, 1000), 0);
}

TEST_F(Streams, RefusedFiles) {
    write_file("text.wav", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
    write_file("bad.ogg", std::vector<uint8_t>{'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0});
    std::vector<uint8_t> odd = wav(2, 24, 44100, std::vector<uint8_t>(60, 0));  // 24-bit PCM
    write_file("odd.wav", odd);
    const std::vector<uint8_t> unknown = wav(2, 16, 44100, std::vector<uint8_t>(64, 0), {}, 0x1234);
    write_file("unknown.wav", unknown);  // a format tag no decoder knows
    for (const char* name : {"missing.wav", "text.wav", "bad.ogg", "odd.wav", "unknown.wav"})
        EXPECT_EQ(open_stream(name), nullptr) << name;
    EXPECT_EQ(load(odd), nullptr);
    EXPECT_EQ(load(unknown), nullptr);
}

}  // namespace
