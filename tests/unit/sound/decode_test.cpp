// Static and streamed decoding of files made by sox and oggenc, compared with sox's own decoding
// of the same files.
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "sound_test_util.h"

using namespace sound_test;

namespace {

class Decode : public SoundFixture {
protected:
    void SetUp() override {
        if (!have_program("sox") || !have_program("oggenc")) GTEST_SKIP() << "sox and oggenc are needed";
        SoundFixture::SetUp();
    }
    // Runs a shell command in the game folder.
    void run(const std::string& cmd) {
        const std::string full = "cd '" + dir_ + "' && " + cmd + " 2>/dev/null";
        ASSERT_EQ(std::system(full.c_str()), 0) << cmd;
    }
    std::vector<uint8_t> file(const std::string& name) { return read_file_bytes(dir_ + "/" + name); }
};

// The largest difference between two 16-bit little-endian sample sequences of equal length.
int max_difference(const uint8_t* a, const uint8_t* b, size_t bytes) {
    int worst = 0;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const int x = int16_t(uint16_t(a[i] | a[i + 1] << 8));
        const int y = int16_t(uint16_t(b[i] | b[i + 1] << 8));
        worst = std::max(worst, std::abs(x - y));
    }
    return worst;
}

TEST_F(Decode, PcmWavMatchesSox) {
    const struct {
        const char* format;  // sox output options
        int rate, bits, channels;
    } cases[] = {
        {"-r 22050 -b 8 -c 1", 22050, 8, 1},
        {"-r 22050 -b 16 -c 2", 22050, 16, 2},
        {"-r 44100 -b 16 -c 2", 44100, 16, 2},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.format);
        run(std::string("sox -n ") + c.format + " t.wav synth 0.3 sine 440 sine 660 && sox t.wav -t raw t.raw");
        const std::vector<uint8_t> raw = file("t.raw");
        ASSERT_FALSE(raw.empty());
        Sound* s = load(file("t.wav"));
        ASSERT_NE(s, nullptr);
        const SoundInfo i = sound_info(s);
        EXPECT_EQ(i.rate, c.rate);
        EXPECT_EQ(i.bits, c.bits);
        EXPECT_EQ(i.channels, c.channels);
        ASSERT_EQ(i.size, raw.size());
        EXPECT_EQ(std::memcmp(i.data, raw.data(), raw.size()), 0);
        // Streamed: the first half holds the whole 0.3 seconds.
        Sound* st = open_stream("t.wav");
        ASSERT_NE(st, nullptr);
        ASSERT_TRUE(sound_play(0, st, false, 0));
        EXPECT_EQ(std::memcmp(sound_info(st).data, raw.data(), raw.size()), 0);
        sound_stop(st, 0);
    }
}

TEST_F(Decode, OggVorbisMatchesSox) {
    const struct {
        const char* format;
        int rate, channels;
    } cases[] = {
        {"-r 22050 -b 16 -c 1", 22050, 1},
        {"-r 44100 -b 16 -c 2", 44100, 2},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.format);
        run(std::string("sox -n ") + c.format +
            " t.wav synth 0.7 sine 440 sine 660 gain -3 && oggenc -Q -o t.ogg t.wav && "
            "sox -D t.ogg -t raw -e signed -b 16 t.raw");
        const std::vector<uint8_t> raw = file("t.raw");
        ASSERT_FALSE(raw.empty());
        Sound* s = load(file("t.ogg"));
        ASSERT_NE(s, nullptr);
        const SoundInfo i = sound_info(s);
        EXPECT_EQ(i.rate, c.rate);
        EXPECT_EQ(i.bits, 16);
        EXPECT_EQ(i.channels, c.channels);
        ASSERT_EQ(i.size, raw.size());
        EXPECT_LE(max_difference(i.data, raw.data(), raw.size()), 2);

        Sound* st = open_stream("t.ogg");
        ASSERT_NE(st, nullptr);
        ASSERT_TRUE(sound_play(0, st, false, 0));
        const SoundInfo si = sound_info(st);
        EXPECT_EQ(si.size, uint32_t(2 * c.rate * c.channels * 2));
        EXPECT_LE(max_difference(si.data, raw.data(), raw.size()), 2);
        // The stream's data ends inside the first half; the rest is silence.
        EXPECT_EQ(si.phase, 2);
        EXPECT_EQ(max_difference(si.data + raw.size(), std::vector<uint8_t>(64, 0).data(), 64), 0);
        sound_stop(st, 0);
    }
}

TEST_F(Decode, OggLengthGivesTheStaticSize) {
    run("sox -r 44100 -c 2 -n -b 16 k.wav synth 1000s sine 440 && oggenc -Q -o k.ogg k.wav");
    Sound* s = load(file("k.ogg"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(sound_info(s).size, 4000u);  // 1,000 frames x 2 channels x 2 bytes
}

TEST_F(Decode, OggStreamLoopsFromTheLoopStart) {
    // 1.5 seconds of a rising tone: after the end the stream resumes one second in, so the
    // second half ends with the half second that followed the first second.
    run("sox -n -r 44100 -b 16 -c 2 l.wav synth 1.5 sine 200-2000 gain -3 && oggenc -Q -o l.ogg l.wav && "
        "sox -D l.ogg -t raw -e signed -b 16 l.raw");
    const std::vector<uint8_t> raw = file("l.raw");
    ASSERT_EQ(raw.size(), 66150u * 4);
    Sound* s = open_stream("l.ogg");
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(sound_set_loop_start(s, 44100));
    ASSERT_TRUE(sound_play(0, s, true, 0));
    sound_stream_pass();
    const uint8_t* second = sound_info(s).data + 176400;
    EXPECT_LE(max_difference(second, raw.data() + 176400, 22050 * 4), 2);
    EXPECT_LE(max_difference(second + 22050 * 4, raw.data() + 176400, 22050 * 4), 2);
}

}  // namespace

namespace {

TEST_F(Decode, CompressedWavMatchesSox) {
    const struct {
        const char* encoding;  // sox options of the compressed file, all at 44.1 kHz
        int channels;
        int tolerance;         // ADPCM decoders round their predictors differently; every block
                               // header resynchronises them, so the difference stays small
    } cases[] = {
        {"-e ms-adpcm -c 1", 1, 128},
        {"-e ima-adpcm -c 2", 2, 128},
        {"-e a-law -c 1", 1, 0},
        {"-e u-law -c 2", 2, 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.encoding);
        run(std::string("sox -r 44100 -c ") + std::to_string(c.channels) + " -n " + c.encoding +
            " t.wav synth 0.4 sine 440 sine 660 gain -3 && sox -D t.wav -t raw -e signed -b 16 t.raw");
        const std::vector<uint8_t> raw = file("t.raw");
        ASSERT_FALSE(raw.empty());
        // Static: PCM at the output rate and bits, the file's own channel count.
        Sound* s = load(file("t.wav"));
        ASSERT_NE(s, nullptr);
        const SoundInfo i = sound_info(s);
        EXPECT_EQ(i.rate, 44100);
        EXPECT_EQ(i.bits, 16);
        EXPECT_EQ(i.channels, c.channels);
        ASSERT_EQ(i.size, raw.size());
        EXPECT_LE(max_difference(i.data, raw.data(), raw.size()), c.tolerance);
        // Streamed: converted to the output's stereo; a mono file plays on both sides.
        Sound* st = open_stream("t.wav");
        ASSERT_NE(st, nullptr);
        ASSERT_TRUE(sound_play(0, st, false, 0));
        const SoundInfo si = sound_info(st);
        EXPECT_EQ(si.channels, 2);
        const size_t frames = raw.size() / 2 / size_t(c.channels);
        int worst = 0;
        for (size_t k = 0; k < frames; ++k) {
            for (int ch = 0; ch < 2; ++ch) {
                const uint8_t* want = raw.data() + 2 * (k * size_t(c.channels) + size_t(ch % c.channels));
                worst = std::max(worst, max_difference(si.data + 4 * k + 2 * size_t(ch), want, 2));
            }
        }
        EXPECT_LE(worst, c.tolerance);
        EXPECT_EQ(si.phase, 2);
        sound_stop(st, 0);
    }
}

TEST_F(Decode, CompressedWavIsResampledToTheOutputRate) {
    run("sox -r 8000 -c 1 -n -e gsm-full-rate g.wav synth 0.52 sine 440");
    Sound* s = load(file("g.wav"));
    ASSERT_NE(s, nullptr);
    const SoundInfo i = sound_info(s);
    EXPECT_EQ(i.rate, 44100);
    EXPECT_EQ(i.channels, 1);
    // GSM frames hold 160 samples: 0.52 s at 8 kHz is 26 frames, 4,160 samples, 22,932 at 44.1 kHz.
    EXPECT_NEAR(double(i.size) / 2, 22932.0, 64.0);
}

}  // namespace

namespace {

TEST_F(Decode, CompressedStreamLoopsFromTheLoopStart) {
    // A-law decodes exactly as sox does, so the loop point can be checked sample by sample.
    run("sox -r 44100 -c 1 -n -e a-law a.wav synth 1.5 sine 200-2000 gain -3 && "
        "sox -D a.wav -t raw -e signed -b 16 a.raw");
    const std::vector<uint8_t> raw = file("a.raw");
    ASSERT_EQ(raw.size(), 66150u * 2);
    Sound* s = open_stream("a.wav");
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(sound_set_loop_start(s, 44100));
    ASSERT_TRUE(sound_play(0, s, true, 0));
    sound_stream_pass();
    const uint8_t* second = sound_info(s).data + 176400;
    int worst = 0;
    for (size_t k = 0; k < 44100; ++k) {
        // The second half holds frames 44100-66149 and then, looped, 44100 onwards again.
        const size_t frame = 44100 + k % 22050;
        worst = std::max(worst, max_difference(second + 4 * k, raw.data() + 2 * frame, 2));
        worst = std::max(worst, max_difference(second + 4 * k + 2, raw.data() + 2 * frame, 2));
    }
    EXPECT_EQ(worst, 0);
}

}  // namespace
