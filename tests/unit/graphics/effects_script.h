// Helpers for the filter and transition tests: a fresh script machine with the image opcodes,
// images with known pixels, and hand-assembled instructions of integer operands.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "test_support.h"
#include "graphics/graphics.h"
#include "script/script.h"

namespace effects_test {

// A script image of one instruction per op() call, every operand a constant expression.
struct Code {
    std::vector<uint8_t> b = {'K', 'V', 'S', 'y', 's', 'S', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Code& op(uint8_t opcode, std::initializer_list<int32_t> operands) {
        b.push_back(opcode);
        for (int32_t v : operands) {
            // Byte by byte: inserting an initializer list draws a false GCC 12 -Wstringop-overflow.
            for (uint8_t byte : {uint8_t(0x0F), uint8_t(uint32_t(v) >> 24), uint8_t(uint32_t(v) >> 16),
                                 uint8_t(uint32_t(v) >> 8), uint8_t(v), uint8_t(0xFF)})
                b.push_back(byte);
        }
        return *this;
    }
    std::vector<uint8_t> image() const {
        std::vector<uint8_t> out = b;
        out.push_back(255);  // end
        uint32_t n = uint32_t(out.size());
        out[8] = uint8_t(n >> 16); out[9] = uint8_t(n >> 8); out[10] = uint8_t(n);
        return out;
    }
};

class ScriptFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { graphics_init(); }
    void SetUp() override {
        setenv("ENGINE_DIALOGS", "", 1);  // dialogs take their default answer, logged to stderr
        script_reset();
        ASSERT_TRUE(variables_alloc(256, 256));
    }
    void TearDown() override { script_reset(); }
    // Runs the code as the only context to its end; returns what it wrote to stderr.
    std::string run(const Code& c) {
        return test_support::run_script_image(c.image(), 100);
    }
    // Stores a new image into a global buffer.
    Image* store_image(int number, int32_t w, int32_t h, bool alpha = false) {
        Image* image = image_create(w, h, alpha);
        EXPECT_NE(image, nullptr);
        buffer_store(&g_script.global[number], BK_IMAGE, image, 0);
        return image;
    }
    static int dialogs(const std::string& err) {
        int n = 0;
        for (size_t at = err.find("dialog:"); at != std::string::npos; at = err.find("dialog:", at + 1)) ++n;
        return n;
    }
};

inline uint8_t* px(Image* image, int32_t x, int32_t y) {
    return image->pixels + size_t(y) * size_t(image->pitch) + size_t(x) * 3;
}
inline uint8_t alpha(const Image* image, int32_t x, int32_t y) {
    return image->alpha[size_t(y) * size_t(image_alpha_pitch(image->width)) + size_t(x)];
}
// Sets a pixel given as red, green, blue.
inline void set_rgb(Image* image, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = px(image, x, y);
    p[0] = b; p[1] = g; p[2] = r;
}
inline void fill_rgb(Image* image, uint8_t r, uint8_t g, uint8_t b) {
    for (int32_t y = 0; y < image->height; ++y)
        for (int32_t x = 0; x < image->width; ++x) set_rgb(image, x, y, r, g, b);
}
// Every byte of the pixel block, padding included, from a fixed-seed generator.
inline void fill_random(Image* image, uint32_t seed) {
    uint32_t x = seed;
    size_t n = size_t(image->pitch) * size_t(image->height);
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        image->pixels[i] = uint8_t(x >> 24);
    }
}

}  // namespace effects_test
