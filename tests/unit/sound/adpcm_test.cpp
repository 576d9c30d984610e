// MS ADPCM and IMA ADPCM decoding of files made by sox, compared sample for sample with the
// decoding of sox and libsndfile: the block decoder alone, static sounds (at the device rate and
// resampled to it) and streams.
#include <fstream>
#include <iterator>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "sound_test_util.h"

using namespace sound_test;

namespace {

// The data chunk of a WAV image as 16-bit samples (the output of sndfile-convert -pcm16).
std::vector<int16_t> wav_samples(const std::vector<uint8_t>& image) {
    WavFormat f;
    uint32_t offset = 0, size = 0;
    if (!wav_find_chunks(image.data(), uint32_t(image.size()), &f, &offset, &size) || offset > image.size())
        return {};
    if (size > image.size() - offset) size = uint32_t(image.size() - offset);
    return as_samples(image.data() + offset, size);
}

// The whole data of an ADPCM WAV image through the block decoder alone; the data chunk is clipped
// to the image as the loaders clip it.
std::vector<int16_t> decode_direct(const std::vector<uint8_t>& image) {
    WavFormat f;
    uint32_t offset = 0, size = 0;
    AdpcmFormat a;
    if (!wav_find_chunks(image.data(), uint32_t(image.size()), &f, &offset, &size) || offset > image.size() ||
        !adpcm_format(f, f.tag, &a))
        return {};
    if (size > image.size() - offset) size = uint32_t(image.size() - offset);
    std::vector<int16_t> out, block(size_t(a.frames_per_block) * a.channels);
    for (uint32_t at = 0; at < size; at += a.block_align) {
        const uint32_t n = adpcm_decode_block(a, image.data() + offset + at, size - at, block.data());
        out.insert(out.end(), block.begin(), block.begin() + long(n) * a.channels);
    }
    return out;
}

// The first index where two sample sequences differ, or -1 when they are equal.
long first_difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    if (a.size() != b.size()) return long(std::min(a.size(), b.size()));
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return long(i);
    return -1;
}

// 16-bit PCM through libswresample with the set-up the converter uses for an ADPCM file.
std::vector<int16_t> resample(const std::vector<int16_t>& in, int channels, int from, int to) {
    SwrContext* swr = nullptr;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    if (swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, to, &layout, AV_SAMPLE_FMT_S16, from, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        return {};
    }
    const int frames = int(in.size()) / channels;
    std::vector<int16_t> out(size_t(swr_get_out_samples(swr, frames) + 4096) * size_t(channels));
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(in.data())};
    uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data())};
    int made = swr_convert(swr, dst, int(out.size()) / channels, src, frames);
    if (made >= 0) {
        dst[0] += size_t(made) * size_t(channels) * 2;
        const int tail = swr_convert(swr, dst, int(out.size()) / channels - made, nullptr, 0);
        if (tail > 0) made += tail;
    }
    swr_free(&swr);
    out.resize(size_t(made > 0 ? made : 0) * size_t(channels));
    return out;
}

class Adpcm : public SoundFixture {
protected:
    void SetUp() override {
        if (!have_program("sox")) GTEST_SKIP() << "sox is needed";
        SoundFixture::SetUp();
    }
    void run(const std::string& cmd) {
        const std::string full = "cd '" + dir_ + "' && " + cmd + " 2>/dev/null";
        ASSERT_EQ(std::system(full.c_str()), 0) << cmd;
    }
    std::vector<uint8_t> file(const std::string& name) { return read_file_bytes(dir_ + "/" + name); }
    std::vector<int16_t> raw(const std::string& name) {
        const std::vector<uint8_t> b = file(name);
        return as_samples(b.data(), b.size());
    }
    // t.wav: a rising sweep plus noise encoded as `encoding`; t.raw: sox's decoding of it.
    void make(const char* encoding, int rate, int channels, const char* seconds = "0.7") {
        const std::string fmt = " -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 ";
        run("sox -n" + fmt + "sweep.wav synth " + seconds + " sine 60-" + std::to_string(rate / 2 - 100) +
            " gain -2 && sox -n" + fmt + "noise.wav synth " + seconds + " whitenoise gain -18 && " +
            "sox -m sweep.wav noise.wav src.wav && sox src.wav -e " + encoding + " t.wav && " +
            "sox t.wav -e signed -b 16 -t raw t.raw");
    }
};

const struct Case {
    const char* encoding;
    int rate, channels;
} CASES[] = {
    {"ima-adpcm", 44100, 1}, {"ima-adpcm", 44100, 2}, {"ima-adpcm", 22050, 2}, {"ima-adpcm", 11025, 1},
    {"ms-adpcm", 44100, 1},  {"ms-adpcm", 44100, 2},  {"ms-adpcm", 22050, 1},  {"ms-adpcm", 8000, 2},
};

TEST_F(Adpcm, BlockDecoderMatchesSox) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.rate) + " " + std::to_string(c.channels));
        make(c.encoding, c.rate, c.channels);
        const std::vector<int16_t> want = raw("t.raw");
        ASSERT_GT(want.size(), 1000u);
        const std::vector<int16_t> got = decode_direct(file("t.wav"));
        EXPECT_EQ(got.size(), want.size());
        EXPECT_EQ(first_difference(got, want), -1);
    }
}

TEST_F(Adpcm, StaticSoundsMatchSoxAndResampleLikePcm) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.rate) + " " + std::to_string(c.channels));
        make(c.encoding, c.rate, c.channels);
        const std::vector<int16_t> exact = raw("t.raw");
        Sound* s = load(file("t.wav"));
        ASSERT_NE(s, nullptr);
        const SoundInfo i = sound_info(s);
        EXPECT_EQ(i.rate, 44100);
        EXPECT_EQ(i.bits, 16);
        EXPECT_EQ(i.channels, c.channels);
        // At the device rate the decoded samples are kept as they are; other rates are resampled
        // from the exact PCM as a one-piece conversion would be, but for the ends.
        const std::vector<int16_t> got = as_samples(i.data, i.size);
        if (c.rate == 44100) {
            EXPECT_EQ(first_difference(got, exact), -1);
        } else {
            const std::vector<int16_t> want = resample(exact, c.channels, c.rate, 44100);
            ASSERT_FALSE(want.empty());
            EXPECT_EQ(got.size(), want.size());
            EXPECT_EQ(first_difference(inner(got, c.channels), inner(want, c.channels)), -1);
        }
    }
}

TEST_F(Adpcm, StreamsMatchSox) {
    const Case cases[] = {{"ima-adpcm", 44100, 2}, {"ms-adpcm", 44100, 2}, {"ima-adpcm", 44100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.channels));
        // 1.5 seconds: the first half and part of the second come from the data.
        make(c.encoding, c.rate, c.channels, "1.5");
        const std::vector<int16_t> exact = raw("t.raw");
        Sound* st = open_stream("t.wav");
        ASSERT_NE(st, nullptr);
        ASSERT_TRUE(sound_play(0, st, false, 0));
        std::lock_guard<std::recursive_mutex> l(sound_lock());
        stream_refill(st, 44100 * 4);  // the second half, as the streaming pass would fill it
        const SoundInfo si = sound_info(st);
        ASSERT_EQ(si.channels, 2);
        const size_t frames = exact.size() / size_t(c.channels);
        ASSERT_LE(frames * 4, si.size);
        const std::vector<int16_t> got = as_samples(si.data, frames * 4);
        std::vector<int16_t> want(frames * 2);
        for (size_t k = 0; k < frames; ++k)
            for (size_t ch = 0; ch < 2; ++ch) want[2 * k + ch] = exact[k * size_t(c.channels) + ch % size_t(c.channels)];
        EXPECT_EQ(first_difference(got, want), -1);
        // After the data, silence.
        const std::vector<int16_t> rest = as_samples(si.data + frames * 4, si.size - frames * 4);
        EXPECT_EQ(std::count(rest.begin(), rest.end(), int16_t(0)), long(rest.size()));
        sound_stop(st, 0);
    }
}

TEST_F(Adpcm, LibsndfileAgrees) {
    if (!have_program("sndfile-convert")) GTEST_SKIP() << "sndfile-convert is needed";
    for (const char* encoding : {"ima-adpcm", "ms-adpcm"}) {
        SCOPED_TRACE(encoding);
        make(encoding, 22050, 2);
        run("sndfile-convert -pcm16 t.wav s.wav");
        const std::vector<int16_t> want = wav_samples(file("s.wav"));
        ASSERT_GT(want.size(), 1000u);
        EXPECT_EQ(first_difference(decode_direct(file("t.wav")), want), -1);
    }
}

TEST_F(Adpcm, SdlSampleMatchesSox) {
    std::string path;
    FILE* p = popen("dpkg -L libsdl2-tests 2>/dev/null | grep '/sample.wav$' | head -1", "r");
    if (p) {
        char line[512] = {};
        if (std::fgets(line, sizeof line, p)) path = line;
        pclose(p);
    }
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    const std::vector<uint8_t> image = path.empty() ? std::vector<uint8_t>{} : read_file_bytes(path);
    if (image.empty()) GTEST_SKIP() << "libsdl2-tests' sample.wav is needed";
    WavFormat f;
    uint32_t offset = 0, size = 0;
    ASSERT_TRUE(wav_find_chunks(image.data(), uint32_t(image.size()), &f, &offset, &size));
    ASSERT_EQ(f.tag, 2);
    run("sox '" + path + "' -e signed -b 16 -t raw sdl.raw");
    const std::vector<int16_t> want = raw("sdl.raw");
    ASSERT_GT(want.size(), 1000u);
    EXPECT_EQ(first_difference(decode_direct(image), want), -1);
}

// A file cut inside its last block: the whole blocks and the frames the cut block holds decode as
// the full file's do, and nothing is read past the cut although the data chunk claims more.
TEST_F(Adpcm, TruncatedLastBlockDecodesWhatItHolds) {
    const struct {
        const char* encoding;
        int channels;
        uint32_t cut;           // bytes of the last block kept
        uint32_t header, unit;  // block header bytes; bytes per unit of frames after it
        uint32_t per_unit;      // frames per unit
        uint32_t first;         // frames in the header
    } cases[] = {
        {"ima-adpcm", 1, 37, 4, 4, 8, 1},  {"ima-adpcm", 2, 70, 8, 8, 8, 1},  {"ima-adpcm", 2, 5, 8, 8, 8, 1},
        {"ms-adpcm", 1, 29, 7, 1, 2, 2},   {"ms-adpcm", 2, 51, 14, 1, 1, 2},  {"ms-adpcm", 2, 9, 14, 1, 1, 2},
    };
    for (auto c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.channels) + " " + std::to_string(c.cut));
        make(c.encoding, 22050, c.channels);
        const std::vector<uint8_t> image = file("t.wav");
        const std::vector<int16_t> full = raw("t.raw");
        WavFormat f;
        uint32_t offset = 0, size = 0;
        AdpcmFormat a;
        ASSERT_TRUE(wav_find_chunks(image.data(), uint32_t(image.size()), &f, &offset, &size));
        ASSERT_TRUE(adpcm_format(f, f.tag, &a));
        const uint32_t blocks = size / a.block_align / 2;
        ASSERT_GT(blocks, 1u);
        const size_t kept = size_t(offset) + size_t(blocks) * a.block_align + c.cut;
        std::vector<uint8_t> cut(image.begin(), image.begin() + long(kept));
        cut.shrink_to_fit();  // a sanitizer sees any read past the cut
        const uint32_t tail = c.cut < c.header ? 0 : c.first + (c.cut - c.header) / c.unit * c.per_unit;
        const size_t frames = size_t(blocks) * a.frames_per_block + tail;
        const std::vector<int16_t> want(full.begin(), full.begin() + long(frames * size_t(c.channels)));
        EXPECT_EQ(first_difference(decode_direct(cut), want), -1);
        Sound* s = load(cut);
        ASSERT_NE(s, nullptr);
        const SoundInfo i = sound_info(s);
        const std::vector<int16_t> resampled = resample(want, c.channels, 22050, 44100);
        EXPECT_EQ(i.size, resampled.size() * 2);
        EXPECT_EQ(first_difference(inner(as_samples(i.data, i.size), c.channels), inner(resampled, c.channels)), -1);
    }
}

// A block header with a predictor or step index past its table, and a coefficient count past the
// fmt chunk, decode without reading outside the block or the chunk.
TEST_F(Adpcm, DamagedHeadersStayInBounds) {
    make("ms-adpcm", 22050, 1);
    std::vector<uint8_t> image = file("t.wav");
    WavFormat f;
    uint32_t offset = 0, size = 0;
    ASSERT_TRUE(wav_find_chunks(image.data(), uint32_t(image.size()), &f, &offset, &size));
    const size_t extra = size_t(f.extra - image.data());
    image[extra + 2] = 0xFF;  // claims 255 coefficient pairs
    image[offset] = 200;      // predictor past the table
    image[offset + 1] = 0xFF;  // and a huge negative step
    image[offset + 2] = 0x7F;
    EXPECT_FALSE(decode_direct(image).empty());
    EXPECT_NE(load(image), nullptr);
}

}  // namespace

// A looping ADPCM stream at a rate other than the output's: after its data it goes on with the
// data from the loop start as if the looped source (sox's decoding, cut and joined) had been
// resampled in one piece by ffmpeg, whose resampler at its default settings is the engine's; no
// frame is inserted or lost at any join.
TEST_F(Adpcm, LoopingStreamsJoinLikeTheLoopedSourceResampledInOnePiece) {
    if (!have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    const struct {
        const char* encoding;
        int rate, channels;
        int loop_start;  // output frames: a whole number of source frames
    } cases[] = {
        {"ima-adpcm", 22050, 1, 0}, {"ima-adpcm", 22050, 2, 44100}, {"ms-adpcm", 8000, 1, 44100},
        {"ms-adpcm", 8000, 2, 0},   {"ima-adpcm", 11025, 1, 4416},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.rate) + " " + std::to_string(c.channels) +
                     " from " + std::to_string(c.loop_start));
        make(c.encoding, c.rate, c.channels, "1.3");
        const std::vector<int16_t> once = raw("t.raw");
        const size_t skip = size_t(c.loop_start) * size_t(c.rate) / 44100 * size_t(c.channels);
        ASSERT_LT(skip, once.size());
        std::vector<int16_t> looped = once;
        while (looped.size() < size_t(6 * c.rate * c.channels))  // more than the five seconds taken
            looped.insert(looped.end(), once.begin() + long(skip), once.end());
        {
            std::ofstream out(dir_ + "/looped.raw", std::ios::binary);
            out.write(reinterpret_cast<const char*>(looped.data()), std::streamsize(looped.size() * 2));
        }
        const std::string in = " -f s16le -ar " + std::to_string(c.rate) + " -ac " + std::to_string(c.channels);
        run("ffmpeg -v quiet -y" + in + " -i looped.raw -ar 44100 -f s16le looped44.raw");
        std::vector<int16_t> want = raw("looped44.raw");
        if (c.channels == 1) {  // streams play on both sides at full level
            std::vector<int16_t> both;
            for (int16_t x : want) both.insert(both.end(), {x, x});
            want = both;
        }

        Sound* st = open_stream("t.wav");
        ASSERT_NE(st, nullptr);
        ASSERT_TRUE(sound_set_loop_start(st, c.loop_start));
        ASSERT_TRUE(sound_play(0, st, true, 0));
        const uint32_t half = sound_info(st).size / 2;
        std::vector<int16_t> got;
        for (int k = 0; k < 5; ++k) {  // five seconds: three joins at least
            if (k > 0) {
                std::lock_guard<std::recursive_mutex> l(sound_lock());
                stream_refill(st, (k % 2) * half);
            }
            const std::vector<int16_t> piece = as_samples(sound_info(st).data + (k % 2) * half, half);
            got.insert(got.end(), piece.begin(), piece.end());
        }
        ASSERT_GE(want.size(), got.size());
        want.resize(got.size());
        const long at = first_difference(got, want);
        EXPECT_EQ(at, -1) << "output frame " << at / 2 << ": " << (at >= 0 ? got[size_t(at)] : 0) << ", expected "
                          << (at >= 0 ? want[size_t(at)] : 0);
        sound_stop(st, 0);
    }
}

// Loaded whole at a rate the output rate is a multiple of, an ADPCM sound is one period of the
// looped source resampled: the middle copy of three, resampled in one piece by ffmpeg, sample for
// sample, so a looping static sound wraps without a click.
TEST_F(Adpcm, StaticSoundsAreOnePeriodOfTheLoopedSource) {
    if (!have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    const Case cases[] = {{"ima-adpcm", 22050, 1}, {"ms-adpcm", 22050, 2}, {"ima-adpcm", 11025, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.rate) + " " + std::to_string(c.channels));
        make(c.encoding, c.rate, c.channels, "0.4");
        const std::string in = " -f s16le -ar " + std::to_string(c.rate) + " -ac " + std::to_string(c.channels);
        run("cat t.raw t.raw t.raw > three.raw && ffmpeg -v quiet -y" + in + " -i three.raw -ar 44100 -f s16le three44.raw");
        const std::vector<int16_t> once = raw("t.raw");
        const std::vector<int16_t> three = raw("three44.raw");
        const size_t period = once.size() * size_t(44100 / c.rate);
        ASSERT_GE(three.size(), 2 * period);
        const std::vector<int16_t> want(three.begin() + long(period), three.begin() + long(2 * period));
        Sound* s = load(file("t.wav"));
        ASSERT_NE(s, nullptr);
        const SoundInfo i = sound_info(s);
        const std::vector<int16_t> got = as_samples(i.data, i.size);
        EXPECT_EQ(got.size(), want.size());
        const long at = first_difference(got, want);
        EXPECT_EQ(at, -1) << "sample " << at << " of " << got.size();
    }
}
