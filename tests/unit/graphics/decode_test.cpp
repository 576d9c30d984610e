// BMP and TGA decoding: hand-built files for the format rules, files written by ImageMagick and
// ffmpeg compared with ImageMagick's own reading, Debian's gdk-pixbuf and SDL sample files, and
// the content detection of buffer_load_file.
#include <gtest/gtest.h>
#include <dirent.h>
#include <stdlib.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/byteorder.h"
#include "files/files.h"
#include "graphics/graphics.h"
#include "image_files_test_util.h"
#include "platform/platform.h"
#include "script/script.h"

namespace {

using namespace image_files_test;

struct BmpFixture {
    int32_t width, height;
    uint16_t bits;
    uint32_t colours_used = 0;
    uint32_t compression = 0;
    uint32_t header_size = 40;
};

// A bitmap file: file header, info header, then `body` (colour table and stored rows) as given.
Bytes bmp_file(const BmpFixture& s, const Bytes& body) {
    Bytes b(54 + body.size(), 0);
    std::memcpy(b.data() + 54, body.data(), body.size());
    b[0] = 'B';
    b[1] = 'M';
    put_le32(b.data() + 2, uint32_t(54 + body.size()));
    put_le32(b.data() + 14, s.header_size);
    put_le32(b.data() + 18, uint32_t(s.width));
    put_le32(b.data() + 22, uint32_t(s.height));
    put_le16(b.data() + 26, 1);
    put_le16(b.data() + 28, s.bits);
    put_le32(b.data() + 30, s.compression);
    put_le32(b.data() + 46, s.colours_used);
    return b;
}

struct TgaFixture {
    uint16_t width, height;
    uint8_t type = 2;
    uint8_t bits = 24;
    uint8_t id_length = 0;
    uint8_t descriptor = 0;
    uint8_t colour_map_type = 0;
};

Bytes tga_file(const TgaFixture& s, const Bytes& data) {
    Bytes b(18 + data.size(), 0);
    std::memcpy(b.data() + 18, data.data(), data.size());
    b[0] = s.id_length;
    b[1] = s.colour_map_type;
    b[2] = s.type;
    put_le16(b.data() + 12, s.width);
    put_le16(b.data() + 14, s.height);
    b[16] = s.bits;
    b[17] = s.descriptor;
    return b;
}

// A picture from top-down red, green, blue triples (and alpha bytes when given).
Picture rgb_picture(int32_t w, int32_t h, const Bytes& rgb, const Bytes& alpha = {}) {
    Picture p;
    p.width = w;
    p.height = h;
    p.rgb = rgb;
    p.with_alpha = !alpha.empty();
    p.alpha = alpha;
    return p;
}

// Decodes a whole file; "" when it gives the wanted picture, else what went wrong.
std::string decode_difference(const Bytes& file, const Picture& want) {
    Image* image = decode_image_file(file.data(), file.size());
    if (!image) return "no image";
    std::string diff = picture_difference(picture_of(image), want);
    image_free(image);
    return diff;
}

// Every prefix shorter than the whole file gives no image, and reads only the prefix: each one is
// decoded from a block of exactly its length, so a sanitizer build sees any read past it.
void expect_prefixes_refused(const Bytes& file, const std::string& what) {
    for (size_t n = 0; n < file.size(); ++n) {
        Bytes prefix(file.begin(), file.begin() + n);
        Image* image = decode_image_file(prefix.empty() ? nullptr : prefix.data(), n);
        EXPECT_EQ(image, nullptr) << what << ": prefix of " << n << " of " << file.size()
                                  << " bytes";
        image_free(image);
    }
}

// ---- Hand-built bitmaps ------------------------------------------------------------------------

Bytes bmp_palette16() {
    Bytes table;
    for (int i = 0; i < 16; ++i)
        table.insert(table.end(), {uint8_t(16 * i), uint8_t(255 - i), uint8_t(i), 0x99});
    return table;
}

TEST(DecodeBmpTest, PixelFormats) {
    Bytes table16 = bmp_palette16();
    Bytes table256;
    for (int i = 0; i < 256; ++i)
        table256.insert(table256.end(), {uint8_t(i), uint8_t(i ^ 0x55), uint8_t(255 - i), 0});
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        Bytes file;
        Picture want;
    };
    const Case cases[] = {
        // 24 bits, 1 pixel wide: stored rows of 4 bytes, bottom row first; padding is not pixels.
        {"24-bit 1x2", bmp_file({1, 2, 24}, {10, 20, 30, 0xEE, 40, 50, 60, 0xEE}),
         rgb_picture(1, 2, {60, 50, 40, 30, 20, 10})},
        // 5 pixels wide: 15 bytes and one byte of padding.
        {"24-bit 5x1",
         bmp_file({5, 1, 24}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xEE}),
         rgb_picture(5, 1, {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13})},
        // The compression field is not consulted.
        {"24-bit compression 1", bmp_file({1, 2, 24, 0, 1}, {10, 20, 30, 0, 40, 50, 60, 0}),
         rgb_picture(1, 2, {60, 50, 40, 30, 20, 10})},
        {"24-bit compression 3", bmp_file({1, 2, 24, 0, 3}, {10, 20, 30, 0, 40, 50, 60, 0}),
         rgb_picture(1, 2, {60, 50, 40, 30, 20, 10})},
        // A negative height stores the top row first.
        {"24-bit height -2", bmp_file({1, -2, 24}, {10, 20, 30, 0, 40, 50, 60, 0}),
         rgb_picture(1, 2, {30, 20, 10, 60, 50, 40})},
        // 16 bits: 0x7FFF white-ish, 0x001F blue, 0x8000 black (bit 15 unused); then red 0x7C00,
        // green 0x03E0 and 0x5294 (20 in every channel: 160).
        {"16-bit 3x2",
         bmp_file({3, 2, 16}, {0x00, 0x7C, 0xE0, 0x03, 0x94, 0x52, 0xEE, 0xEE, 0xFF, 0x7F, 0x1F,
                               0x00, 0x00, 0x80, 0xEE, 0xEE}),
         rgb_picture(3, 2,
                     {248, 248, 248, 0, 0, 248, 0, 0, 0, 248, 0, 0, 0, 248, 0, 160, 160, 160})},
        // 8 bits with 16 table entries: the rows start at file offset 54 + 64 = 118. Indices 16 and
        // 255 lie beyond the table and give black.
        {"8-bit 16 colours",
         bmp_file({5, 1, 8, 16}, cat(table16, {0, 15, 16, 255, 7, 0xEE, 0xEE, 0xEE})),
         rgb_picture(5, 1, {0, 255, 0, 15, 240, 240, 0, 0, 0, 0, 0, 0, 7, 248, 112})},
        // Colours used 0 means 256 entries.
        {"8-bit 256 colours", bmp_file({2, 1, 8, 0}, cat(table256, {255, 1, 0xEE, 0xEE})),
         rgb_picture(2, 1, {0, 0xAA, 255, 254, 0x54, 1})},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(decode_difference(k.file, k.want), "") << k.what;
        expect_prefixes_refused(k.file, k.what);
    }
    // The 16-colour file is exactly 118 bytes of headers and table before its 8-byte row.
    EXPECT_EQ(cases[6].file.size(), 126u);
}

TEST(DecodeBmpTest, RefusedHeaders) {
    const Bytes row24 = Bytes(4, 0);
    struct Case {
        const char* what;
        BmpFixture look;
        size_t body_bytes;
    };
    const Case cases[] = {
        {"header size 12", {1, 1, 24, 0, 0, 12}, 4},
        {"header size 108", {1, 1, 24, 0, 0, 108}, 4},
        {"header size 124", {1, 1, 24, 0, 0, 124}, 4},
        {"1 bit", {1, 1, 1}, 12},
        {"4 bits", {1, 1, 4}, 68},
        {"32 bits", {1, 1, 32}, 4},
        {"0 bits", {1, 1, 0}, 4},
        {"width 0", {0, 1, 24}, 4},
        {"width -3", {-3, 1, 24}, 16},
        {"height 0", {1, 0, 24}, 4},
        {"height INT_MIN", {1, INT_MIN, 24}, 4},
        // The rows are bounded by the file's length before anything is allocated.
        {"16384 x 5462 in 4 KiB", {16384, 5462, 24}, 4096},
        {"16500 x 2 one byte short", {16500, 2, 24}, 2 * 49500 - 1},
        {"INT_MAX x INT_MAX", {INT_MAX, INT_MAX, 8}, 4096},
    };
    for (const Case& k : cases) {
        Bytes file = bmp_file(k.look, Bytes(k.body_bytes, 0x11));
        Image* image = decode_image_file(file.data(), file.size());
        EXPECT_EQ(image, nullptr) << k.what;
        image_free(image);
    }
    // Long pictures in either direction are made, as large as the file holds.
    const struct {
        int32_t width, height;
    } long_ones[] = {{16500, 2}, {1, 20000}, {70000, 1}};
    for (const auto& k : long_ones) {
        const size_t row = (size_t(3 * k.width) + 3) & ~size_t(3);
        Bytes file = bmp_file({k.width, k.height, 24}, Bytes(row * size_t(k.height), 0x11));
        Image* image = decode_image_file(file.data(), file.size());
        ASSERT_NE(image, nullptr) << k.width << " x " << k.height;
        EXPECT_EQ(image->width, k.width);
        EXPECT_EQ(image->height, k.height);
        EXPECT_EQ(image->pixels[size_t(image->pitch) * size_t(k.height - 1) + size_t(3 * k.width) - 1], 0x11);
        image_free(image);
    }
    // A file too short for its 14-byte file header is no bitmap, and not a TGA either.
    const uint8_t bm[] = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(decode_image_file(bm, sizeof bm), nullptr);
}

// ---- Hand-built TGA files ----------------------------------------------------------------------

TEST(DecodeTgaTest, RawRowsFromTheBottomWhateverTheDescriptor) {
    // Stored: bottom row (1 2 3)(4 5 6)(7 8 9), then top row (10 11 12)(13 14 15)(16 17 18).
    Bytes data;
    for (int i = 1; i <= 18; ++i) data.push_back(uint8_t(i));
    const Picture want =
        rgb_picture(3, 2, {12, 11, 10, 15, 14, 13, 18, 17, 16, 3, 2, 1, 6, 5, 4, 9, 8, 7});
    for (uint8_t descriptor : {0x00, 0x20, 0x10, 0x30}) {
        for (uint8_t id_length : {0, 5}) {
            TgaFixture s{3, 2};
            s.descriptor = descriptor;
            s.id_length = id_length;
            Bytes file = tga_file(s, data);
            file[3] = 0x44;  // colour map description and origin are not consulted either
            file[9] = 0x33;
            std::string what =
                "descriptor " + std::to_string(descriptor) + " id " + std::to_string(id_length);
            EXPECT_EQ(decode_difference(file, want), "") << what;
            expect_prefixes_refused(file, what);
        }
    }
}

TEST(DecodeTgaTest, AlphaFromTheFourthByte) {
    TgaFixture s{2, 2};
    s.bits = 32;
    Bytes file = tga_file(s, {1, 2, 3, 0, 4, 5, 6, 128, 7, 8, 9, 255, 10, 11, 12, 7});
    EXPECT_EQ(decode_difference(file, rgb_picture(2, 2, {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4},
                                                  {255, 7, 0, 128})),
              "");
    expect_prefixes_refused(file, "32-bit raw");
}

TEST(DecodeTgaTest, RunLengthPackets) {
    struct Case {
        const char* what;
        TgaFixture look;
        Bytes data;
        Picture want;
    };
    // 100 x 2: one run of 128 (header 0xFF) fills the bottom row and 28 pixels of the top row, a
    // run of 72 (0xC7) the rest of the top row.
    Bytes wide_rgb;
    for (int x = 0; x < 100; ++x) {
        const uint8_t v = x < 28 ? 0 : 3;
        wide_rgb.insert(wide_rgb.end(), {uint8_t(3 + v), uint8_t(2 + v), uint8_t(1 + v)});
    }
    for (int x = 0; x < 100; ++x) wide_rgb.insert(wide_rgb.end(), {3, 2, 1});
    TgaFixture rle24{3, 2, 10};
    TgaFixture rle32{3, 2, 10, 32};
    const Case cases[] = {
        {"runs across a row",
         {100, 2, 10},
         {0xFF, 1, 2, 3, 0xC7, 4, 5, 6},
         rgb_picture(100, 2, wide_rgb)},
        // A raw packet of 4 crosses into the top row, a run of 2 ends it.
        {"raw across a row",
         rle24,
         {0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x81, 13, 14, 15},
         rgb_picture(3, 2, {12, 11, 10, 15, 14, 13, 15, 14, 13, 3, 2, 1, 6, 5, 4, 9, 8, 7})},
        // A raw packet of 8 over the last 2 pixels is cut: the file may end behind them.
        {"raw cut at the last pixel",
         rle24,
         {0x83, 1, 2, 3, 0x07, 4, 5, 6, 7, 8, 9},
         rgb_picture(3, 2, {3, 2, 1, 6, 5, 4, 9, 8, 7, 3, 2, 1, 3, 2, 1, 3, 2, 1})},
        {"run cut at the last pixel",
         rle24,
         {0x84, 1, 2, 3, 0xFF, 4, 5, 6},
         rgb_picture(3, 2, {3, 2, 1, 3, 2, 1, 6, 5, 4, 3, 2, 1, 3, 2, 1, 3, 2, 1})},
        {"32 bits",
         rle32,
         {0x84, 1, 2, 3, 40, 0x00, 4, 5, 6, 50},
         rgb_picture(3, 2, {3, 2, 1, 3, 2, 1, 6, 5, 4, 3, 2, 1, 3, 2, 1, 3, 2, 1},
                     {40, 40, 50, 40, 40, 40})},
    };
    for (const Case& k : cases) {
        Bytes file = tga_file(k.look, k.data);
        EXPECT_EQ(decode_difference(file, k.want), "") << k.what;
        expect_prefixes_refused(file, k.what);
    }
}

TEST(DecodeTgaTest, RefusedHeaders) {
    struct Case {
        const char* what;
        TgaFixture look;
        size_t data_bytes;
    };
    const Case cases[] = {
        {"colour map type 1", {1, 1, 2, 24, 0, 0, 1}, 3},
        {"type 0", {1, 1, 0}, 3},
        {"type 1", {1, 1, 1}, 3},
        {"type 3", {1, 1, 3}, 3},
        {"type 9", {1, 1, 9}, 4},
        {"type 11", {1, 1, 11}, 4},
        {"depth 8", {1, 1, 2, 8}, 3},
        {"depth 16", {1, 1, 2, 16}, 3},
        {"depth 15", {1, 1, 2, 15}, 3},
        {"width 0", {0, 1}, 3},
        {"height 0", {1, 0}, 3},
        {"65535 x 65535 in 3 bytes", {65535, 65535}, 3},
        {"width 16385 one byte short", {16385, 1}, 3 * 16385 - 1},
    };
    for (const Case& k : cases) {
        Bytes file = tga_file(k.look, Bytes(k.data_bytes, 0x11));
        Image* image = decode_image_file(file.data(), file.size());
        EXPECT_EQ(image, nullptr) << k.what;
        image_free(image);
    }
    // The full 16-bit sides are taken when the file holds the pixels.
    for (const TgaFixture& wide : {TgaFixture{16385, 1}, TgaFixture{1, 65535}}) {
        Bytes file = tga_file(wide, Bytes(size_t(3) * wide.width * wide.height, 0x11));
        Image* image = decode_image_file(file.data(), file.size());
        ASSERT_NE(image, nullptr) << wide.width << " x " << wide.height;
        EXPECT_EQ(image->width * image->height, int32_t(wide.width) * wide.height);
        image_free(image);
    }
    // Bytes 1, 2 and 16 are all that make a TGA: anything else may stand in the header.
    Bytes any(18 + 3, 0xA5);
    any[1] = 0;
    any[2] = 2;
    any[12] = 1, any[13] = 0, any[14] = 1, any[15] = 0;
    any[16] = 24;
    EXPECT_EQ(decode_difference(any, rgb_picture(1, 1, {0xA5, 0xA5, 0xA5})), "");
}

// ---- Files written by other programs -----------------------------------------------------------

class DecodeMagickTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_program("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    ScratchDir dir;
};

struct Size {
    int32_t w, h;
};
const Size PICTURE_SIZES[] = {{1, 1}, {3, 5}, {13, 7}, {17, 4}, {64, 33}};

// Writes the picture with convert into `name`, with an output format prefix such as "BMP3:";
// empty bytes on failure.
Bytes magick_write(const ScratchDir& dir, const Picture& p, const std::string& options,
                   const std::string& prefix, const std::string& name) {
    const std::string src = dir / (p.with_alpha ? "src.pam" : "src.ppm");
    Bytes out;
    if (!write_netpbm(src, p) ||
        !run("convert '" + src + "' " + options + " '" + prefix + dir / name + "'"))
        return out;
    read_bytes(dir / name, out);
    return out;
}

Picture flipped(const Picture& p, bool vertical, bool horizontal) {
    Picture out = p;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            const size_t from = size_t(vertical ? p.height - 1 - y : y) * p.width +
                                (horizontal ? p.width - 1 - x : x);
            const size_t to = size_t(y) * p.width + x;
            std::memcpy(&out.rgb[3 * to], &p.rgb[3 * from], 3);
            if (p.with_alpha) out.alpha[to] = p.alpha[from];
        }
    return out;
}

TEST_F(DecodeMagickTest, LosslessFilesMatchTheirSource) {
    // ImageMagick 6 stores TGA rows in memory order and only labels the origin, so a file whose
    // rows really run from the bottom up is written from the flipped picture. A top-left file
    // comes out upside down for the engine, which reads every TGA from the bottom row up.
    const char* const BOTTOM_UP = "-flip -orient BottomLeft ";
    const char* const TOP_DOWN = "-orient TopLeft ";
    struct Format {
        const char* what;
        bool alpha;
        std::string options;
        const char* prefix;
        const char* name;
        size_t at;  // byte `at` of the file is `value`: the file is the format it claims
        uint8_t value;
        bool upside_down;
    };
    const Format formats[] = {
        {"BMP 24-bit", false, "-compress none", "BMP3:", "out.bmp", 28, 24, false},
        {"TGA raw 24-bit", false, BOTTOM_UP + std::string("-compress none"), "", "out.tga", 2, 2,
         false},
        {"TGA RLE 24-bit", false, BOTTOM_UP + std::string("-compress RLE"), "", "out.tga", 2, 10,
         false},
        {"TGA raw 32-bit", true, BOTTOM_UP + std::string("-compress none"), "", "out.tga", 16, 32,
         false},
        {"TGA RLE 32-bit", true, BOTTOM_UP + std::string("-compress RLE"), "", "out.tga", 2, 10,
         false},
        {"TGA top-left RLE 24-bit", false, TOP_DOWN + std::string("-compress RLE"), "", "out.tga",
         17, 0x20, true},
        {"TGA top-left raw 32-bit", true, TOP_DOWN + std::string("-compress none"), "", "out.tga",
         17, 0x28, true},
    };
    uint32_t seed = 1;
    for (const Format& f : formats) {
        for (const Size& s : PICTURE_SIZES) {
            const Picture p = make_picture(s.w, s.h, f.alpha, seed++);
            const Bytes file = magick_write(dir, p, f.options, f.prefix, f.name);
            const std::string what =
                std::string(f.what) + " " + std::to_string(s.w) + "x" + std::to_string(s.h);
            ASSERT_GT(file.size(), f.at) << what;
            ASSERT_EQ(file[f.at], f.value) << what << ": not the format wanted";
            Picture read;
            ASSERT_TRUE(magick_read(dir / f.name, s.w, s.h, f.alpha, read)) << what;
            ASSERT_EQ(picture_difference(read, p), "") << what << ": ImageMagick's own reading";
            EXPECT_EQ(decode_difference(file, flipped(p, f.upside_down, false)), "") << what;
        }
    }
}

TEST_F(DecodeMagickTest, PaletteBitmapsMatchMagicksReading) {
    // Pictures with more than 16 colours, so that the bitmap gets 8 bits per pixel.
    const Size sizes[] = {{13, 7}, {17, 4}, {64, 33}, {255, 3}};
    uint32_t seed = 100;
    for (const Size& s : sizes) {
        const Picture p = make_picture(s.w, s.h, false, seed++);
        const Bytes file = magick_write(dir, p, "-type palette -compress none", "BMP3:", "out.bmp");
        const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h);
        ASSERT_GT(file.size(), 54u) << what;
        ASSERT_EQ(file[28], 8) << what << ": not an 8-bit bitmap";
        Picture want;
        ASSERT_TRUE(magick_read(dir / "out.bmp", s.w, s.h, false, want)) << what;
        EXPECT_EQ(decode_difference(file, want), "") << what;
    }
}

TEST_F(DecodeMagickTest, FfmpegRgb555Bitmaps) {
    if (!have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    uint32_t seed = 200;
    for (const Size& s : PICTURE_SIZES) {
        const Picture p = make_picture(s.w, s.h, false, seed++);
        const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h);
        ASSERT_TRUE(write_netpbm(dir / "src.ppm", p));
        ASSERT_TRUE(run("ffmpeg -v error -y -i '" + dir / "src.ppm" + "' -pix_fmt rgb555le '" +
                        dir / "out.bmp" + "'"));
        Bytes file;
        ASSERT_TRUE(read_bytes(dir / "out.bmp", file));
        ASSERT_GT(file.size(), 54u);
        ASSERT_EQ(file[14], 40) << what;
        ASSERT_EQ(file[28], 16) << what;
        // ImageMagick widens 5 bits to 8 by repeating the top bits; the engine leaves them 0.
        Picture want;
        ASSERT_TRUE(magick_read(dir / "out.bmp", s.w, s.h, false, want)) << what;
        for (uint8_t& c : want.rgb) c &= 0xF8;
        EXPECT_EQ(decode_difference(file, want), "") << what;
    }
}

// ---- Sample files of Debian packages -----------------------------------------------------------

const char* const GDK_IMAGES = "/usr/libexec/installed-tests/gdk-pixbuf/test-images";

TEST_F(DecodeMagickTest, GdkPixbufReferenceTgas) {
    const std::string folder = std::string(GDK_IMAGES) + "/reftests/tga/";
    Bytes probe;
    if (!read_bytes(folder + "gtk-logo-24bpp-bottom-left.tga", probe))
        GTEST_SKIP() << "gdk-pixbuf-tests is not installed";
    struct Kind {
        const char* name;
        bool alpha;
    };
    const Kind kinds[] = {{"24bpp", false},    {"32bpp", true},      {"rle-24bpp", false},
                          {"rle-32bpp", true}, {"gray-8bpp", false}, {"gray-rle-8bpp", false}};
    // The files store the same picture from each corner; the engine always reads from the bottom
    // left, so the others come out mirrored.
    struct Origin {
        const char* name;
        bool vertical, horizontal;
    };
    const Origin origins[] = {{"bottom-left", false, false},
                              {"bottom-right", false, true},
                              {"top-left", true, false},
                              {"top-right", true, true}};
    for (const Kind& k : kinds) {
        for (const Origin& o : origins) {
            const std::string name = "gtk-logo-" + std::string(k.name) + "-" + o.name + ".tga";
            Bytes file;
            ASSERT_TRUE(read_bytes(folder + name, file)) << name;
            Picture ref;
            ASSERT_TRUE(magick_read(folder + name + ".ref.png", 48, 48, k.alpha, ref)) << name;
            // The reference pictures are written straight from the pixels, transparent ones
            // included, so colour and alpha compare everywhere.
            EXPECT_EQ(decode_difference(file, flipped(ref, o.vertical, o.horizontal)), "") << name;
        }
    }
}

// Decodes every file of a folder with the given name ending; each image made has the size its
// header states (negative BMP heights counted positive).
void decode_folder_files(const std::string& folder, const char* suffix, int& decoded, int& files) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, suffix) != 0) continue;
        Bytes file;
        if (!read_bytes(folder + "/" + name, file)) continue;
        ++files;
        Image* image = decode_image_file(file.empty() ? nullptr : file.data(), file.size());
        if (!image) continue;
        ++decoded;
        int64_t w, h;
        if (file[0] == 'B') {
            w = int32_t(file[18] | file[19] << 8 | file[20] << 16 | uint32_t(file[21]) << 24);
            h = int32_t(file[22] | file[23] << 8 | file[24] << 16 | uint32_t(file[25]) << 24);
            if (h < 0) h = -h;
        } else {
            w = file[12] | file[13] << 8;
            h = file[14] | file[15] << 8;
        }
        EXPECT_EQ(image->width, w) << name;
        EXPECT_EQ(image->height, h) << name;
        image_free(image);
    }
    closedir(d);
}

TEST(DecodeSampleTest, BrokenGdkPixbufFiles) {
    int decoded = 0, files = 0;
    for (const char* sub : {"/fail", "/randomly-modified", "/reftests"})
        for (const char* suffix : {".bmp", ".tga"})
            decode_folder_files(std::string(GDK_IMAGES) + sub, suffix, decoded, files);
    if (files == 0) GTEST_SKIP() << "gdk-pixbuf-tests is not installed";
    EXPECT_GE(files, 15);
    // A header promising 875 x 842 pixels and no pixel data behind it.
    Bytes file;
    ASSERT_TRUE(read_bytes(std::string(GDK_IMAGES) + "/fail/androstanRezeptor.tga", file));
    ASSERT_EQ(file.size(), 18u);
    EXPECT_EQ(decode_image_file(file.data(), file.size()), nullptr);
}

TEST_F(DecodeMagickTest, SdlSamples) {
    struct Sample {
        const char* path;
        int32_t w, h;
        bool decoded;
    };
    const Sample samples[] = {
        {"/usr/libexec/installed-tests/SDL2/sample.bmp", 408, 167, true},  // 8 bits, 253 colours
        {"/usr/libexec/installed-tests/SDL2_image/sample.tga", 23, 42,
         true},  // run-length, 24 bits
        // Newer info headers (108 and 124 bytes) and 4 bits per pixel are not read.
        {"/usr/libexec/installed-tests/SDL2/button.bmp", 0, 0, false},
        {"/usr/libexec/installed-tests/SDL2/axis.bmp", 0, 0, false},
        {"/usr/libexec/installed-tests/SDL2/icon.bmp", 0, 0, false},
        {"/usr/libexec/installed-tests/SDL2_image/sample.bmp", 0, 0, false},
        {"/usr/libexec/installed-tests/SDL2_image/palette.bmp", 0, 0, false},
    };
    for (const Sample& s : samples) {
        Bytes file;
        if (!read_bytes(s.path, file))
            GTEST_SKIP() << s.path << " is missing (libsdl2-tests, libsdl2-image-tests)";
        Image* image = decode_image_file(file.data(), file.size());
        EXPECT_EQ(image != nullptr, s.decoded) << s.path;
        if (image && s.decoded) {
            Picture want;
            ASSERT_TRUE(magick_read(s.path, s.w, s.h, false, want)) << s.path;
            EXPECT_EQ(picture_difference(picture_of(image), want), "") << s.path;
        }
        image_free(image);
    }
}

// ---- Content detection of loaded files ----------------------------------------------------------

class DecodeLoadFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ENGINE_DIALOGS", "", 1);
        platform_dialog_reset();
        script_reset();
        ASSERT_TRUE(variables_alloc(16, 16));
        graphics_init();
        files_init(dir.path);
    }
    void TearDown() override {
        script_reset();
        unsetenv("ENGINE_DIALOGS");
        platform_dialog_reset();
    }
    ScratchDir dir;
};

TEST_F(DecodeLoadFileTest, ImagesAndBytesThatAreNone) {
    struct Case {
        const char* what;
        Bytes file;
        int result;
    };
    Bytes not_a_bitmap = bmp_file({1, 1, 24}, {1, 2, 3});  // one byte short of its row
    TgaFixture alpha_tga{1, 1, 2, 32};
    const Case cases[] = {
        {"24-bit bitmap", bmp_file({1, 1, 24}, {1, 2, 3, 0}), BK_IMAGE},
        {"32-bit TGA", tga_file(alpha_tga, {1, 2, 3, 4}), BK_IMAGE},
        {"short bitmap", not_a_bitmap, BK_DATA},
        {"BM and text", {'B', 'M', 'x', 'y', 'z'}, BK_DATA},
    };
    for (const Case& k : cases) {
        ASSERT_TRUE(write_bytes(dir / "file.bin", k.file));
        files_cache_clear();
        EXPECT_EQ(buffer_load_file(10, "file.bin", 0), k.result) << k.what;
        const BufferSlot& slot = g_script.global[10];
        EXPECT_EQ(slot.kind, k.result) << k.what;
        if (k.result == BK_DATA) {
            EXPECT_EQ(slot.size, int32_t(k.file.size())) << k.what;
            EXPECT_EQ(std::memcmp(slot.data, k.file.data(), k.file.size()), 0) << k.what;
        } else {
            EXPECT_EQ(slot.size, 0) << k.what;
        }
    }
}

}  // namespace
