// Real sample files shipped by Debian packages, decoded through the static and the streamed paths
// and compared with other programs' decoding: SDL's MS ADPCM sample.wav (sox decodes, ffmpeg
// resamples to the device rate), ALSA's PCM speaker-test voices (sox) and the freedesktop sound
// theme's Ogg Vorbis files (oggdec). A package that is not installed skips its test.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "sound_test_util.h"

using namespace sound_test;

namespace {

// The files of `dir` whose names end in `suffix`, sorted.
std::vector<std::string> files_in(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(dir + "/" + name);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

// The largest difference between two sample sequences over their common length.
int max_difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// A mono sequence spread to both sides of a stereo one.
std::vector<int16_t> to_stereo(const std::vector<int16_t>& mono) {
    std::vector<int16_t> out;
    out.reserve(mono.size() * 2);
    for (int16_t x : mono) out.insert(out.end(), {x, x});
    return out;
}

class Samples : public SoundFixture {
protected:
    // Runs a shell command in the game folder.
    void run(const std::string& cmd) {
        const std::string full = "cd '" + dir_ + "' && " + cmd + " 2>/dev/null";
        ASSERT_EQ(std::system(full.c_str()), 0) << cmd;
    }
    std::vector<int16_t> raw(const std::string& name) {
        const std::vector<uint8_t> bytes = read_file_bytes(dir_ + "/" + name);
        return as_samples(bytes.data(), bytes.size());
    }
    // The decimal number a file of the game folder starts with.
    int number(const std::string& name) {
        const std::vector<uint8_t> text = read_file_bytes(dir_ + "/" + name);
        return std::atoi(std::string(text.begin(), text.end()).c_str());
    }
    // Copies `path` into the game folder as `name`.
    void copy_in(const std::string& path, const std::string& name) {
        const std::vector<uint8_t> bytes = read_file_bytes(path);
        ASSERT_FALSE(bytes.empty()) << path;
        write_file(name, bytes);
    }
    // Streams `name` on channel 0 and refills its halves in turn until the data has ended: the
    // whole streamed output, padded with the silence of the half where the data ended.
    std::vector<int16_t> stream_all(const std::string& name, SoundInfo* info) {
        Sound* s = open_stream(name);
        if (!s || !sound_play(0, s, false, 0)) return {};
        *info = sound_info(s);
        const uint32_t half = info->size / 2;
        std::vector<int16_t> out;
        for (int k = 0; k < 600; ++k) {  // ten minutes at most
            const uint32_t offset = (k % 2) * half;
            if (k > 0) {
                std::lock_guard<std::recursive_mutex> l(sound_lock());
                stream_refill(s, offset);
            }
            const std::vector<int16_t> piece = as_samples(sound_info(s).data + offset, half);
            out.insert(out.end(), piece.begin(), piece.end());
            if (sound_info(s).phase >= 2) break;
        }
        *info = sound_info(s);
        sound_stop(s, 0);
        return out;
    }
    // Checks that the streamed output starts with `want` within `tolerance` and is silent after it.
    void expect_stream(const std::vector<int16_t>& got, const std::vector<int16_t>& want, int tolerance) {
        ASSERT_GE(got.size(), want.size());
        EXPECT_LE(max_difference(got, want), tolerance);
        EXPECT_EQ(std::count(got.begin() + long(want.size()), got.end(), int16_t(0)), long(got.size() - want.size()))
            << "the stream is not silent after its data";
    }
};

TEST_F(Samples, SdlMsAdpcmSample) {
    const std::string path = "/usr/libexec/installed-tests/SDL2/sample.wav";
    const std::vector<uint8_t> image = read_file_bytes(path);
    if (image.empty()) GTEST_SKIP() << "libsdl2-tests' sample.wav is needed";
    if (!have_program("sox") || !have_program("ffmpeg")) GTEST_SKIP() << "sox and ffmpeg are needed";
    // sox decodes the 22,050 Hz mono ADPCM; ffmpeg's resampler (libswresample at its default
    // settings, as the engine uses it) brings it to the device's 44,100 Hz.
    run("sox '" + path + "' -e signed -b 16 -t raw sdl22.raw && "
        "ffmpeg -v quiet -y -f s16le -ar 22050 -ac 1 -i sdl22.raw -ar 44100 -f s16le sdl44.raw");
    const std::vector<int16_t> want = raw("sdl44.raw");
    ASSERT_GT(want.size(), 400000u);
    // The engine's ADPCM decoder agrees with sox sample for sample, and resampling the same
    // samples with the same library agrees too.
    constexpr int TOLERANCE = 0;

    Sound* s = load(image);
    ASSERT_NE(s, nullptr);
    const SoundInfo i = sound_info(s);
    EXPECT_EQ(i.rate, 44100);
    EXPECT_EQ(i.bits, 16);
    EXPECT_EQ(i.channels, 1);
    const std::vector<int16_t> got = as_samples(i.data, i.size);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_LE(max_difference(inner(got, 1), inner(want, 1)), TOLERANCE);

    copy_in(path, "sample.wav");
    SoundInfo si{};
    const std::vector<int16_t> streamed = stream_all("sample.wav", &si);
    EXPECT_EQ(si.channels, 2);  // streams convert to the output's channels
    EXPECT_EQ(si.rate, 44100);
    expect_stream(streamed, to_stereo(want), TOLERANCE);
}

TEST_F(Samples, AlsaPcmVoices) {
    const std::vector<std::string> paths = files_in("/usr/share/sounds/alsa", ".wav");
    if (paths.empty()) GTEST_SKIP() << "alsa-utils' sounds are needed";
    if (!have_program("sox")) GTEST_SKIP() << "sox is needed";
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        run("sox '" + path + "' -t raw want.raw");  // the file's own format, its samples as stored
        const std::vector<int16_t> want = raw("want.raw");
        ASSERT_FALSE(want.empty());
        const std::vector<uint8_t> image = read_file_bytes(path);
        Sound* s = load(image);
        ASSERT_NE(s, nullptr);
        const SoundInfo i = sound_info(s);
        EXPECT_EQ(i.rate, 48000);
        EXPECT_EQ(i.bits, 16);
        EXPECT_EQ(i.channels, 1);
        EXPECT_EQ(as_samples(i.data, i.size), want);

        copy_in(path, "voice.wav");
        SoundInfo si{};
        const std::vector<int16_t> streamed = stream_all("voice.wav", &si);
        EXPECT_EQ(si.rate, 48000);
        EXPECT_EQ(si.channels, 1);
        expect_stream(streamed, want, 0);
    }
}

TEST_F(Samples, FreedesktopOggVorbis) {
    const std::vector<std::string> paths = files_in("/usr/share/sounds/freedesktop/stereo", ".oga");
    if (paths.empty()) GTEST_SKIP() << "sound-theme-freedesktop's sounds are needed";
    if (!have_program("oggdec") || !have_program("soxi")) GTEST_SKIP() << "oggdec and soxi are needed";
    // Both decode with libvorbis, whose float output may round differently from oggdec's.
    constexpr int TOLERANCE = 2;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::string quoted = "'" + path + "'";
        run("oggdec -Q -R -b 16 -e 0 -s 1 -o want.raw " + quoted + " && soxi -r " + quoted + " > rate.txt && soxi -c " +
            quoted + " > channels.txt");
        const std::vector<int16_t> want = raw("want.raw");
        ASSERT_FALSE(want.empty());
        const int rate = number("rate.txt");
        const int channels = number("channels.txt");

        Sound* s = load(read_file_bytes(path));
        ASSERT_NE(s, nullptr);
        const SoundInfo i = sound_info(s);
        EXPECT_EQ(i.rate, rate);
        EXPECT_EQ(i.bits, 16);
        EXPECT_EQ(i.channels, channels);
        const std::vector<int16_t> got = as_samples(i.data, i.size);
        EXPECT_EQ(got.size(), want.size());
        EXPECT_LE(max_difference(got, want), TOLERANCE);

        copy_in(path, "theme.oga");
        SoundInfo si{};
        const std::vector<int16_t> streamed = stream_all("theme.oga", &si);
        EXPECT_EQ(si.rate, rate);
        EXPECT_EQ(si.channels, channels);
        expect_stream(streamed, want, TOLERANCE);
    }
}

}  // namespace
