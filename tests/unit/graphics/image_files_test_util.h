// Helpers for the image file tests: temporary folders, files as bytes, test pictures with varied
// content, and other programs' readings of image files (ImageMagick's convert, ffmpeg) to compare
// the engine's decoders and writers with.
#pragma once
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "test_support.h"

namespace image_files_test {

using Bytes = std::vector<uint8_t>;

using ScratchDir = test_support::TempDir;

inline bool read_bytes(const std::string& path, Bytes& out) {
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

inline bool write_bytes(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Runs a shell command line; true when it exits with status 0. Its stderr is kept for failures.
inline bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

using test_support::have_program;

// A picture in top-down rows of red, green, blue (and alpha) bytes.
struct Picture {
    int32_t width = 0, height = 0;
    bool with_alpha = false;
    Bytes rgb;    // 3 bytes per pixel
    Bytes alpha;  // 1 byte per pixel when with_alpha
};

// Gradients in red and green, noise in blue and alpha, from a small generator of our own.
inline Picture make_picture(int32_t width, int32_t height, bool with_alpha, uint32_t seed) {
    Picture p;
    p.width = width;
    p.height = height;
    p.with_alpha = with_alpha;
    uint32_t s = seed * 2654435761u + 1;
    auto next = [&s] {
        s = s * 1103515245u + 12345u;
        return uint8_t(s >> 16);
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            p.rgb.push_back(uint8_t(x * 255 / width + (next() & 31)));
            p.rgb.push_back(uint8_t(y * 255 / height + (next() & 31)));
            p.rgb.push_back(next());
            if (with_alpha) p.alpha.push_back(next());
        }
    return p;
}

// Writes the picture as a binary PPM (no alpha) or PAM (with alpha), for other programs to read.
inline bool write_netpbm(const std::string& path, const Picture& p) {
    std::string header =
        p.with_alpha
            ? "P7\nWIDTH " + std::to_string(p.width) + "\nHEIGHT " + std::to_string(p.height) +
                  "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
            : "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    Bytes out(header.begin(), header.end());
    for (size_t i = 0; i < size_t(p.width) * size_t(p.height); ++i) {
        out.insert(out.end(), p.rgb.begin() + 3 * i, p.rgb.begin() + 3 * i + 3);
        if (p.with_alpha) out.push_back(p.alpha[i]);
    }
    return write_bytes(path, out);
}

// ImageMagick's reading of an image file (its first frame) as a picture of the given size. Its
// TGA reader keeps the rows in file order and only notes the origin the file declares, so the
// picture is turned upright by that origin.
inline bool magick_read(const std::string& path, int32_t width, int32_t height, bool with_alpha,
                        Picture& out) {
    const std::string raw = path + (with_alpha ? ".rgba" : ".rgb");
    if (!run("convert '" + path + "[0]' -auto-orient -depth 8 " +
             (with_alpha ? "rgba:'" : "rgb:'") + raw + "'"))
        return false;
    Bytes bytes;
    if (!read_bytes(raw, bytes)) return false;
    const size_t n = size_t(width) * size_t(height);
    if (bytes.size() != n * (with_alpha ? 4 : 3)) return false;
    out = Picture{};
    out.width = width;
    out.height = height;
    out.with_alpha = with_alpha;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* px = bytes.data() + i * (with_alpha ? 4 : 3);
        out.rgb.insert(out.rgb.end(), px, px + 3);
        if (with_alpha) out.alpha.push_back(px[3]);
    }
    return true;
}

// The image's pixels as a picture (red, green, blue order); alpha only when it has a plane.
inline Picture picture_of(const Image* image) {
    Picture p;
    p.width = image->width;
    p.height = image->height;
    p.with_alpha = image->alpha != nullptr;
    for (int32_t y = 0; y < image->height; ++y)
        for (int32_t x = 0; x < image->width; ++x) {
            const uint8_t* px = image->pixels + size_t(y) * image->pitch + 3 * size_t(x);
            p.rgb.push_back(px[2]);
            p.rgb.push_back(px[1]);
            p.rgb.push_back(px[0]);
            if (p.with_alpha)
                p.alpha.push_back(image->alpha[size_t(y) * image_alpha_pitch(image->width) + x]);
        }
    return p;
}

// Copies a picture into a new image (with an alpha plane when the picture has alpha).
inline Image* image_of(const Picture& p) {
    Image* image = image_create(p.width, p.height, p.with_alpha);
    if (!image) return nullptr;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            const size_t i = size_t(y) * p.width + x;
            uint8_t* px = image->pixels + size_t(y) * image->pitch + 3 * size_t(x);
            px[0] = p.rgb[3 * i + 2];
            px[1] = p.rgb[3 * i + 1];
            px[2] = p.rgb[3 * i];
            if (p.with_alpha) image->alpha[size_t(y) * image_alpha_pitch(p.width) + x] = p.alpha[i];
        }
    return image;
}

// "" when the pictures are equal, else where they first differ, with both values.
inline std::string picture_difference(const Picture& got, const Picture& want) {
    if (got.width != want.width || got.height != want.height)
        return "size " + std::to_string(got.width) + "x" + std::to_string(got.height) + ", want " +
               std::to_string(want.width) + "x" + std::to_string(want.height);
    if (got.with_alpha != want.with_alpha)
        return std::string("alpha plane ") + (got.with_alpha ? "present" : "absent") + ", want " +
               (want.with_alpha ? "present" : "absent");
    for (size_t i = 0; i < size_t(got.width) * size_t(got.height); ++i) {
        const std::string at =
            "pixel (" + std::to_string(i % got.width) + ", " + std::to_string(i / got.width) + ")";
        for (int c = 0; c < 3; ++c)
            if (got.rgb[3 * i + c] != want.rgb[3 * i + c])
                return at + " channel " + "RGB"[c] + " is " + std::to_string(got.rgb[3 * i + c]) +
                       ", want " + std::to_string(want.rgb[3 * i + c]);
        if (got.with_alpha && got.alpha[i] != want.alpha[i])
            return at + " alpha is " + std::to_string(got.alpha[i]) + ", want " +
                   std::to_string(want.alpha[i]);
    }
    return "";
}

}  // namespace image_files_test
