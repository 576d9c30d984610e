// Fuzz target for the image filters and transitions: any sizes, shifts, effects and progress
// values on images of any content must stay inside the images.
//
//   bytes 0-1    width and height, each 1 + byte % 40
//   byte  2      bit 0: the picture has alpha; bit 1: the transition output has another size
//   bytes 3-30   seven little-endian 32-bit values: shrink width, shrink height, hue, saturation,
//                value shifts, transition position, length
//   byte  31     transition effect, as a signed byte (-128 .. 127)
//   then         pixel and alpha bytes, repeated to fill the images
#include <cstdint>
#include <cstring>

#include "common/byteorder.h"
#include "graphics/graphics.h"

namespace {

void fill(Image* image, const uint8_t* bytes, size_t count, size_t salt) {
    const size_t n = size_t(image->pitch) * size_t(image->height);
    for (size_t i = 0; i < n; ++i) image->pixels[i] = count ? bytes[(i + salt) % count] : uint8_t(i);
    if (image->alpha) {
        const size_t a = size_t(image_alpha_pitch(image->width)) * size_t(image->height);
        for (size_t i = 0; i < a; ++i) image->alpha[i] = count ? bytes[(i * 7 + salt) % count] : 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 32) return 0;
    const int32_t w = 1 + data[0] % 40, h = 1 + data[1] % 40;
    const bool with_alpha = data[2] & 1;
    int32_t v[7];
    for (int i = 0; i < 7; ++i) v[i] = int32_t(le32(data + 3 + 4 * i));
    const int32_t effect = int8_t(data[31]);
    const uint8_t* bytes = data + 32;
    const size_t count = size - 32;

    Image* image = image_create(w, h, with_alpha);
    fill(image, bytes, count, 0);
    outline_image(image, ColourBuffer{data[0], data[1], data[2]}, false);
    outline_image(image, ColourBuffer{3, 4, 5}, true);
    smooth_image(image);
    adjust_hsv(image, v[2], v[3], v[4]);
    Image* reduced = shrink_image(image, v[0] % 64, v[1] % 64);
    image_free(reduced);

    Image* next = image_create(w, h, false);
    Image* third = image_create(w, h, false);
    Image* out = (data[2] & 2) ? image_create(w + 1, h, false) : image_create(w, h, false);
    fill(next, bytes, count, 1);
    fill(third, bytes, count, 2);
    fill(out, bytes, count, 3);
    transition_draw(out, next, third, effect & 15, v[5], v[6]);
    transition_draw(out, next, third, effect, v[5], v[6]);
    transition_draw(next, next, next, effect & 15, v[5], v[6]);  // every image the same one
    image_free(next);
    image_free(third);
    image_free(out);
    image_free(image);
    return 0;
}
