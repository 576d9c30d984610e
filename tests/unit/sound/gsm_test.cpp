// GSM 6.10 inside a WAV file, written by sox at test time, decoded by the engine at the file's own
// rate and compared with sox's decoding of the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/sound.h"
#include "sound_test_util.h"

using namespace sound_test;

namespace {

TEST(GsmWav, DecodesLikeSox) {
    if (!have_program("sox")) GTEST_SKIP() << "sox is needed";
    char tmpl[] = "/tmp/gsm_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    const std::string cmd = "cd '" + dir + "' && sox -r 8000 -c 1 -n -e gsm-full-rate g.wav synth 0.52 "
                            "sine 300-3000 gain -6 && sox g.wav -t raw -e signed -b 16 g.raw 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // A device at the file's own rate and channel count: no resampling between the decoders.
    ASSERT_TRUE(sound_device_open_manual(8000, 1, fake_clock));
    const std::vector<uint8_t> wav = read_file_bytes(dir + "/g.wav"), ref = read_file_bytes(dir + "/g.raw");
    Sound* s = sound_create_static(wav.data(), uint32_t(wav.size()));
    ASSERT_NE(s, nullptr);
    const SoundInfo i = sound_info(s);
    EXPECT_EQ(i.rate, 8000);
    EXPECT_EQ(i.channels, 1);
    ASSERT_EQ(i.size, ref.size());
    int worst = 0;
    for (size_t k = 0; k + 1 < ref.size(); k += 2) {
        int a = int16_t(uint16_t(i.data[k] | i.data[k + 1] << 8));
        int b = int16_t(uint16_t(ref[k] | ref[k + 1] << 8));
        worst = std::max(worst, std::abs(a - b));
    }
    EXPECT_EQ(worst, 0);
    sound_free(s);
    sound_device_close();
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
