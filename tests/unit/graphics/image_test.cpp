// The Image record, its limits, the on-demand alpha plane, colour buffers and the blend table.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <string>

#include "graphics/graphics.h"
#include "platform/platform.h"
#include "script/script.h"

namespace {

TEST(ImageBasicsTest, PitchesAndLayout) {
    struct Case {
        int32_t width, pitch, alpha_pitch;
    };
    const Case cases[] = {{1, 8, 8}, {8, 24, 8}, {11, 40, 16}, {3, 16, 8}};
    for (const Case& k : cases) {
        EXPECT_EQ(image_pitch(k.width), k.pitch) << "width " << k.width;
        EXPECT_EQ(image_alpha_pitch(k.width), k.alpha_pitch) << "width " << k.width;
        Image* image = image_create(k.width, 2, false);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pitch, k.pitch);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(image->pixels) % 8, 0u) << "width " << k.width;
        // The rows live in the record's own block, right behind it.
        EXPECT_GE(image->pixels, reinterpret_cast<uint8_t*>(image + 1));
        EXPECT_LT(image->pixels, reinterpret_cast<uint8_t*>(image + 1) + 8);
        image_free(image);
    }
}

TEST(ImageBasicsTest, FreshImagesAreBlackAndTransparent) {
    for (bool with_alpha : {false, true}) {
        Image* image = image_create(11, 5, with_alpha);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 11);
        EXPECT_EQ(image->height, 5);
        EXPECT_TRUE(rect_empty(image->dirty));
        size_t nonzero = 0;
        for (size_t i = 0; i < size_t(image->pitch) * 5; ++i) nonzero += image->pixels[i] != 0;
        EXPECT_EQ(nonzero, 0u) << "with alpha " << with_alpha;
        if (with_alpha) {
            ASSERT_NE(image->alpha, nullptr);
            for (size_t i = 0; i < 16 * 5; ++i) nonzero += image->alpha[i] != 0;
            EXPECT_EQ(nonzero, 0u);
        } else {
            EXPECT_EQ(image->alpha, nullptr);
        }
        image_free(image);
    }
}

TEST(ImageBasicsTest, SizeLimits) {
    struct Case {
        int32_t width, height;
        bool made;
    };
    const Case cases[] = {
        {0, 1, false},
        {1, 0, false},
        {-1, 5, false},
        {5, -1, false},
        // No side limit of its own: a long strip in either direction is made.
        {16385, 1, true},
        {1, 16385, true},
        {16500, 4, true},
        {100000, 3, true},
        {2, 300000, true},
        // 715,827,880 pixels make a pitch of 2,147,483,647 bytes, the largest the record holds.
        {715827881, 1, false},
        {INT32_MAX, 1, false},
        // 2 PiB of pixel rows: more than any machine has, refused before anything is allocated.
        {715827880, 1 << 20, false},
    };
    for (const Case& k : cases) {
        Image* image = image_create(k.width, k.height, true);
        EXPECT_EQ(image != nullptr, k.made) << k.width << " x " << k.height;
        if (image) {
            // Every row and the last alpha byte are there (a sanitizer sees a short block).
            const int32_t pitch = (3 * k.width + 7) & ~7;
            EXPECT_EQ(image->pitch, pitch);
            const size_t last = size_t(pitch) * size_t(k.height - 1);
            EXPECT_EQ(image->pixels[last + size_t(3 * k.width) - 1], 0);
            EXPECT_EQ(image->alpha[size_t((k.width + 7) & ~7) * size_t(k.height) - 1], 0);
        }
        image_free(image);
    }
    image_free(nullptr);
}

TEST(ImageBasicsTest, AlphaOnDemandIsOpaque) {
    Image* image = image_create(11, 3, false);
    ASSERT_NE(image, nullptr);
    image->pixels[0] = 77;
    uint8_t* a = image_alpha_at(image, 2, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(image->alpha, nullptr);
    EXPECT_EQ(a, image->alpha + 16 + 2);  // alpha pitch 16
    for (int i = 0; i < 16 * 3; ++i) ASSERT_EQ(image->alpha[i], 255) << "alpha byte " << i;
    EXPECT_EQ(image->pixels[0], 77);
    // The plane stays; a second call finds it.
    *a = 9;
    EXPECT_EQ(*image_alpha_at(image, 2, 1), 9);
    EXPECT_EQ(image_alpha_at(image, 0, 0), image->alpha);
    image_free(image);
}

TEST(ImageBasicsTest, BlendTableEntries) {
    struct Case {
        int a, x, v;
    };
    const Case cases[] = {{128, 255, 128}, {255, 200, 200}, {1, 126, 0}, {1, 127, 1},
                          {254, 1, 1},     {2, 63, 0},      {2, 64, 1},  {0, 255, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(g_blend.v[k.a][k.x], k.v) << "[" << k.a << "][" << k.x << "]";
}

class ImageBasicsColourTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ENGINE_DIALOGS", "", 1);  // every report answered with its default (Yes)
        platform_dialog_reset();
        script_reset();
        ASSERT_TRUE(variables_alloc(256, 256));
        graphics_init();
    }
    void TearDown() override {
        script_reset();
        unsetenv("ENGINE_DIALOGS");
        platform_dialog_reset();
    }
};

TEST_F(ImageBasicsColourTest, ValuesKeepTheirLowBits) {
    struct Case {
        int32_t r, g, b;
        uint8_t want_r, want_g, want_b;
    };
    const Case cases[] = {
        {300, 2, -1, 44, 2, 255}, {0, 255, 256, 0, 255, 0}, {-256, 511, 7, 0, 255, 7}};
    for (const Case& k : cases) {
        colour_create(199, k.r, k.g, k.b);
        const BufferSlot& slot = g_script.global[199];
        ASSERT_EQ(slot.kind, BK_COLOUR);
        EXPECT_EQ(slot.size, 0);
        const auto* c = static_cast<const ColourBuffer*>(slot.data);
        EXPECT_EQ(c->r, k.want_r) << k.r;
        EXPECT_EQ(c->g, k.want_g) << k.g;
        EXPECT_EQ(c->b, k.want_b) << k.b;
    }
}

TEST_F(ImageBasicsColourTest, ReplacesAnImageAndReportsBadNumbers) {
    Image* image = image_create(4, 4, true);
    ASSERT_NE(image, nullptr);
    buffer_store(&g_script.global[3], BK_IMAGE, image, 0);
    colour_create(3, 1, 2, 3);  // frees the image (a leak or double free shows in sanitizer builds)
    EXPECT_EQ(g_script.global[3].kind, BK_COLOUR);

    testing::internal::CaptureStderr();
    colour_create(256, 1, 2, 3);
    colour_create(-1, 1, 2, 3);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("BufNo = 256"), std::string::npos) << err;
    EXPECT_NE(err.find("BufNo = -1"), std::string::npos) << err;
}

}  // namespace
