// MP3 inside a WAV file (format tag 0x55), written by ffmpeg with LAME at test time, decoded by
// the engine and compared with ffmpeg's own decoding of the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound_test_util.h"

using namespace sound_test;

namespace {

class Mp3Wav : public SoundFixture {
protected:
    void SetUp() override {
        if (std::system("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libmp3lame") != 0)
            GTEST_SKIP() << "ffmpeg with libmp3lame is needed";
        SoundFixture::SetUp();
    }
    void run(const std::string& cmd) {
        const std::string full = "cd '" + dir_ + "' && " + cmd + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(full.c_str()), 0) << cmd;
    }
    std::vector<uint8_t> file(const std::string& name) {
        return read_file_bytes(dir_ + "/" + name);
    }
};

TEST_F(Mp3Wav, DecodesLikeFfmpeg) {
    run("ffmpeg -f lavfi -i 'sine=frequency=440:duration=1:sample_rate=44100' "
        "-f lavfi -i 'sine=frequency=660:duration=1:sample_rate=44100' -filter_complex amerge "
        "-c:a libmp3lame -b:a 192k -f wav m.wav && "
        "ffmpeg -i m.wav -f s16le -acodec pcm_s16le -ar 44100 -ac 2 ref.raw");
    const std::vector<uint8_t> wav = file("m.wav");
    ASSERT_GT(wav.size(), 44u);
    ASSERT_EQ(wav[20] | wav[21] << 8, 0x55) << "ffmpeg did not write an MP3 WAV";
    const std::vector<uint8_t> ref = file("ref.raw");
    Sound* s = load(wav);
    ASSERT_NE(s, nullptr);
    const SoundInfo i = sound_info(s);
    EXPECT_EQ(i.rate, 44100);
    EXPECT_EQ(i.channels, 2);
    EXPECT_EQ(i.bits, 16);
    // Both decode with libavcodec's MP3 decoder at the file's own rate: the same samples.
    ASSERT_EQ(i.size, ref.size());
    EXPECT_EQ(std::memcmp(i.data, ref.data(), ref.size()), 0);
}

}  // namespace
