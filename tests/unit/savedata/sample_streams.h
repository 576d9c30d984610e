// Deterministic sample data shaped like what the codec meets in games: save record streams, text,
// 24-bit images, and random bytes. Shared by the codec tests and the benchmarks so both measure
// and check the same kinds of input.
#pragma once
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/byteorder.h"

namespace sample {

// Text of words, spaces, punctuation and line breaks, with some double-byte (CP932) words.
inline std::vector<uint8_t> text(size_t size, uint32_t seed) {
    static const char* const words[] = {
        "the", "of", "and", "to", "in", "is", "you", "that", "it", "he", "was", "for", "on", "are",
        "as", "with", "his", "they", "at", "be", "this", "have", "from", "or", "one", "had", "by",
        "word", "but", "not", "what", "all", "were", "we", "when", "your", "can", "said", "there",
        "door", "garden", "letter", "morning", "station", "window", "quietly", "remember", "summer",
        "\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4", "\x8d\xa1\x93\xfa", "\x8a\x77\x8d\x5a",
        "\x90\xe6\x90\xb6", "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd"};
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    v.reserve(size + 32);
    while (v.size() < size) {
        const char* w = words[rng() % (sizeof words / sizeof words[0])];
        v.insert(v.end(), w, w + std::strlen(w));
        const uint32_t r = rng() % 20;
        v.push_back(r == 0 ? '\n' : r == 1 ? ',' : r == 2 ? '.' : ' ');
    }
    v.resize(size);
    return v;
}

// A save record stream: integer records (tag 1) of game variables, mostly small or zero; string
// records (tag 2); byte blocks (tag 3) of 1024-byte text cells padded with zeros; flag arrays.
inline std::vector<uint8_t> save_stream(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    const std::vector<uint8_t> words = text(1 << 16, seed + 1);
    std::vector<uint8_t> v;
    v.reserve(size + 2048);
    auto put_int = [&](int32_t x) {
        v.push_back(1);
        append_le32(v, static_cast<uint32_t>(x));
    };
    while (v.size() < size) {
        switch (rng() % 4) {
        case 0:  // a block of variables
            for (int i = 0, count = 20 + rng() % 100; i < count; ++i) {
                const uint32_t r = rng() % 10;
                put_int(r < 4 ? 0 : r < 8 ? static_cast<int32_t>(rng() % 100) : static_cast<int32_t>(rng()));
            }
            break;
        case 1:  // flags
            for (int i = 0, count = 50 + rng() % 200; i < count; ++i) put_int(rng() % 8 == 0);
            break;
        case 2: {  // a string record
            v.push_back(2);
            const size_t at = rng() % (words.size() - 64);
            v.insert(v.end(), words.begin() + at, words.begin() + at + 4 + rng() % 60);
            v.push_back(0);
            break;
        }
        default: {  // a text cell
            v.push_back(3);
            append_le32(v, 1024);
            const size_t length = 16 + rng() % 400;
            const size_t at = rng() % (words.size() - length);
            v.insert(v.end(), words.begin() + at, words.begin() + at + length);
            v.insert(v.end(), 1024 - length, 0);
            break;
        }
        }
    }
    v.resize(size);
    return v;
}

// 24-bit pixel rows: flat areas, gradients and some noise, as in game backgrounds and sprites.
inline std::vector<uint8_t> image(size_t width, size_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(width * height * 3);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            uint8_t* px = &v[(y * width + x) * 3];
            const size_t band = (x / 64 + y / 48) % 4;
            if (band == 0) {  // flat colour
                px[0] = 40; px[1] = 90; px[2] = 160;
            } else if (band == 1) {  // gradient
                px[0] = static_cast<uint8_t>(x); px[1] = static_cast<uint8_t>(y); px[2] = 128;
            } else if (band == 2) {  // noisy texture
                const uint32_t r = rng();
                px[0] = static_cast<uint8_t>(100 + (r & 15));
                px[1] = static_cast<uint8_t>(120 + ((r >> 4) & 15));
                px[2] = static_cast<uint8_t>(80 + ((r >> 8) & 15));
            } else {  // transparent-key background
                px[0] = 255; px[1] = 0; px[2] = 255;
            }
        }
    }
    return v;
}

inline std::vector<uint8_t> random_bytes(size_t size, uint32_t seed, uint32_t alphabet = 256) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng() % alphabet);
    return v;
}

}  // namespace sample
