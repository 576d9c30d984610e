// Helpers for the sound tests: WAV images built by hand, a temporary game folder, and a manual
// sound device whose clock the test sets.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/byteorder.h"
#include "files/files.h"
#include "sound/sound_internal.h"
#include "test_support.h"

namespace sound_test {

inline void chunk(std::vector<uint8_t>& v, const char* id, const std::vector<uint8_t>& body) {
    v.insert(v.end(), id, id + 4);
    append_le32(v, uint32_t(body.size()));
    v.insert(v.end(), body.begin(), body.end());
    if (body.size() & 1) v.push_back(0);
}
// A RIFF WAVE image: `before` chunks (id, size) of filler first, then "fmt " and "data".
inline std::vector<uint8_t> wav(int channels, int bits, int rate, const std::vector<uint8_t>& data,
                                std::vector<std::pair<const char*, size_t>> before = {}, int tag = 1) {
    std::vector<uint8_t> body;
    for (auto& [id, size] : before) chunk(body, id, std::vector<uint8_t>(size, 0x55));
    std::vector<uint8_t> fmt;
    append_le16(fmt, uint32_t(tag));
    append_le16(fmt, uint32_t(channels));
    append_le32(fmt, uint32_t(rate));
    append_le32(fmt, uint32_t(rate * channels * bits / 8));
    append_le16(fmt, uint32_t(channels * bits / 8));
    append_le16(fmt, uint32_t(bits));
    chunk(body, "fmt ", fmt);
    chunk(body, "data", data);
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    append_le32(out, uint32_t(body.size() + 4));
    out.insert(out.end(), {'W', 'A', 'V', 'E'});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
// 16-bit samples, little-endian.
using test_support::have_program;
using test_support::read_file_bytes;

// Little-endian 16-bit samples from bytes.
inline std::vector<int16_t> as_samples(const uint8_t* p, size_t bytes) {
    std::vector<int16_t> out(bytes / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = int16_t(uint16_t(p[2 * i] | p[2 * i + 1] << 8));
    return out;
}

// A compressed WAV loaded whole at another rate is resampled as one period of a loop, so its
// first and last frames (within the resampler's reach of the data's other end) differ from a
// one-piece conversion; the samples between `edge_ms` milliseconds from either end do not.
inline std::vector<int16_t> inner(const std::vector<int16_t>& v, int channels, int edge_ms = 3) {
    const size_t edge = size_t(44100 * edge_ms / 1000) * size_t(channels);
    if (v.size() <= 2 * edge) return {};
    return std::vector<int16_t>(v.begin() + long(edge), v.end() - long(edge));
}

inline std::vector<uint8_t> samples16(const std::vector<int16_t>& s) {
    std::vector<uint8_t> out;
    for (int16_t x : s) append_le16(out, uint16_t(x));
    return out;
}

inline uint32_t g_now = 0;
inline uint32_t fake_clock() { return g_now; }

// A temporary game folder and a manual 44.1 kHz stereo device timed by g_now.
class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sound_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        files_init(dir_);
        g_now = 0;
        sound_set_muted_start_check(nullptr);  // sounds start audible unless a test says otherwise
        sound_set_output_muted(false);         // and the player's mute is off
        ASSERT_TRUE(sound_device_open_manual(44100, 2, fake_clock));
    }
    void TearDown() override {
        for (Sound* s : sounds_) sound_free(s);
        sound_device_close();
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
    }
    // A static sound owned by the fixture.
    Sound* load(const std::vector<uint8_t>& image) {
        Sound* s = sound_create_static(image.data(), uint32_t(image.size()));
        if (s) sounds_.push_back(s);
        return s;
    }
    void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((dir_ + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    Sound* open_stream(const std::string& name) {
        Sound* s = stream_open(name.c_str(), 0);
        if (s) sounds_.push_back(s);
        return s;
    }
    // Mixes `frames` output frames and returns them.
    static std::vector<int16_t> mix(int frames) {
        std::vector<int16_t> out(size_t(frames) * 2);
        sound_mix(out.data(), frames);
        return out;
    }
    // Runs sound_mix in 441-frame steps (10 ms) for `ms` milliseconds, advancing the clock.
    static void play_ms(int ms) {
        std::vector<int16_t> out(441 * 2);
        for (int i = 0; i < ms / 10; ++i) {
            sound_mix(out.data(), 441);
            g_now += 10;
        }
    }
    std::string dir_;
    std::vector<Sound*> sounds_;
};

}  // namespace sound_test
