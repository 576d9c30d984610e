// Images and drawing: the Image record with its exact pixel layout, the blend table, colour
// buffers, image decoding and writing, blits, filters and transitions, and the image opcodes.
// Everything here is main-thread state except the plain pixel operations, which touch only the
// images they are given.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Rectangles ------------------------------------------------------------------------------

struct Rect {
    int32_t left, top, right, bottom;  // right and bottom exclusive
};

inline bool rect_empty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }
// The union of two rectangles; an empty one adds nothing.
Rect rect_union(const Rect& a, const Rect& b);
Rect rect_intersect(const Rect& a, const Rect& b);

// ---- Images ----------------------------------------------------------------------------------

// One block holds this record followed by the pixel rows (starting at the first 8-byte aligned
// address behind the record); the alpha plane, when present, is a second block.
struct Image {
    uint8_t* pixels;  // row 0 (the top row); pixel (x, y) is blue, green, red at y * pitch + 3 * x
    uint8_t* alpha;   // one byte per pixel at y * alpha pitch + x; null: every pixel is opaque
    int32_t width;
    int32_t height;
    int32_t pitch;    // 3 * width rounded up to a multiple of 8
    Rect dirty;       // union of the areas drawn since the rectangle was last emptied
};

inline int32_t image_pitch(int32_t width) { return (3 * width + 7) & ~7; }
inline int32_t image_alpha_pitch(int32_t width) { return (width + 7) & ~7; }

// The widest image whose pitch (a signed 32-bit field of the record) can be stored. Any height
// and any width up to this are made when memory allows.
constexpr int32_t IMAGE_MAX_WIDTH = (INT32_MAX - 7) / 3;

// A zero-filled (black) image; with alpha also fully transparent. Null when the size is 0,
// negative or wider than IMAGE_MAX_WIDTH, or its memory cannot be had (more than the machine
// has counts as that, even where the allocator would promise it).
Image* image_create(int32_t width, int32_t height, bool with_alpha);
// Frees the alpha plane and the image; null is ignored.
void image_free(Image* image);
// The alpha byte of (x, y); an image without alpha gets a plane of 255 first (its look is kept).
// Null only when that plane cannot be allocated.
uint8_t* image_alpha_at(Image* image, int32_t x, int32_t y);
// dirty = dirty ∪ (x, y, x + w, y + h).
void image_add_dirty(Image* image, int32_t x, int32_t y, int32_t w, int32_t h);

// ---- Blend table -----------------------------------------------------------------------------

// [a][x] = floor((a * x + 128) / 255): every weight of 0..255 applied to a byte goes through it.
// Computed at compile time, so it is valid before any code runs (tests, fuzzers, start-up).
struct BlendTable {
    uint8_t v[256][256];
};
extern const BlendTable g_blend;

// ---- Colour buffers --------------------------------------------------------------------------

// The data of a BK_COLOUR buffer: red, green, blue.
struct ColourBuffer {
    uint8_t r, g, b;
};
// Stores a colour into a buffer (values cut to their low 8 bits); a bad number is reported.
void colour_create(int number, int32_t red, int32_t green, int32_t blue);

// ---- Layer targets -----------------------------------------------------------------------------

// Drawing opcodes accept a BK_LAYER buffer as target or source. The layer subsystem installs
// these hooks; without them a layer is no target and draws nothing.
struct LayerTargetHooks {
    Image* (*image)(void* layer);                // the layer's surface
    void (*changed)(void* layer, const Rect& r);  // the surface changed inside r
};
extern LayerTargetHooks g_layer_hooks;

// The image of a BK_IMAGE or BK_LAYER buffer, or null after the buffer lookup's report (a wrong
// kind reports the image kind as wanted). *layer gets the layer record for a layer, else null.
Image* graphics_image_of(int number, void** layer);
// After drawing into the image of `layer` (null for a plain image) inside r: tells the layer.
void graphics_target_changed(void* layer, const Rect& r);

// Registers the image kind's release function and file decoder with the buffer table, and the
// image opcodes with the dispatcher (g_blend is a constant table and needs no filling).
void graphics_init();
// The parts of graphics_init, one per topic file.
void graphics_register_files();    // decoder, writer opcodes 15 and 62
void graphics_register_drawing();  // opcodes 21, 22, 72
void graphics_register_effects();  // filters and transitions: opcodes 20, 58, 96, 91

// ---- Image files -----------------------------------------------------------------------------
// The decoders read only the `size` bytes they are given and return a new image, or null for a
// file they refuse: a header field they do not take, a side of 0 or beyond the image limits, or
// fewer bytes than the header and the pixel data need. They report nothing; the caller decides
// what the file is instead.

// A whole image file: "BM" goes to decode_bmp with the bytes behind the 14-byte file header,
// anything else to decode_tga. A "BM" file that decode_bmp refuses is not offered to decode_tga.
Image* decode_image_file(const uint8_t* bytes, size_t size);
// A bitmap from its 40-byte info header on: 8 (colour table), 16 (5-5-5) or 24 bits per pixel,
// read as uncompressed whatever the compression field says, without alpha. A positive height
// stores the bottom row first, a negative one the top row first. An 8-bit index beyond the
// colour table gives black.
Image* decode_bmp(const uint8_t* bytes, size_t size);
// A true-colour TGA, type 2 (raw) or 10 (run-length), 24 or 32 bits; 32 bits gives an alpha plane
// holding each pixel's fourth byte. The pixels start at byte 18 and fill rows left to right from
// the bottom row up, whatever the ID length and the image descriptor say; a run-length packet
// may cross rows and is cut at the last pixel.
Image* decode_tga(const uint8_t* bytes, size_t size);

// The files the engine writes, each a new zero-filled malloc'd block (*size its byte count) that
// the caller frees, or null when memory cannot be had. encode_bmp: a 24-bit bitmap, bottom row
// first, alpha ignored. encode_tga: an uncompressed 32-bit TGA, bottom row first, descriptor 0;
// an image without alpha plane is written with alpha 255.
uint8_t* encode_bmp(const Image* image, uint32_t* size);
uint8_t* encode_tga(const Image* image, uint32_t* size);
// A PNG of the image's colours (8-bit RGB, alpha ignored), as a malloc'd block of *size bytes
// that the caller frees; null when it cannot be encoded or memory cannot be had.
uint8_t* encode_png(const Image* image, size_t* size);
// Writes the image to a game path with write_file (folders created, old file replaced
// atomically): a TGA when it has an alpha plane, otherwise a BMP. True when it was written.
bool image_save(const Image* image, const char* path);

// ---- Blits and composition -------------------------------------------------------------------
// Every operation moves or paints 24-bit pixels (blue, green, red) and treats the three channels
// alike. T[a][x] below is g_blend. Opacities count only their low 8 bits (256 acts as 0, 511 as
// 255). Operations that clip add the clipped destination rectangle to the destination's dirty
// rectangle and return it (empty when nothing was drawn); copy_rect, composite_over, double_image,
// scaled_copy, scaled_general and crossfade_images do not clip and do not touch dirty: they draw
// nothing when a rectangle does not lie inside its image. Sources are read only; a source alpha
// plane is never created by reading it.

// How a source or fill colour s combines with the destination d, per channel.
enum DrawMode : int32_t {
    DM_ALPHA = -1,     // any negative mode: the destination's alpha plane is written too
    DM_NORMAL = 0,     // s
    DM_AND = 1,        // s & d
    DM_OR = 2,         // s | d
    DM_XOR = 3,        // s ^ d
    DM_ADD = 4,        // min(s + d, 255)
    DM_SUBTRACT = 5,   // max(d - s, 0)
    DM_MULTIPLY = 6,   // (s * d) >> 8
    DM_OVERLAY = 7,    // d < 128: d * s / 127, else 255 - (255 - d) * (255 - s) / 127
};                     // 8 and above: s

// The drawing state shared by all image operations.
struct DrawState {
    // The whole-image crossfade takes the fast formula ((a + 1) P + (255 - a) Q) >> 8 when set, and
    // the table formula T[a][P] + T[255 - a][Q] when clear. Every host we build for sets it; tests
    // clear it to reach the table formula.
    bool mmx = true;
    // Wide row loops (SSE2, and AVX2 where the processor has it); clear: the scalar table loops
    // that define the results. All give identical bytes; tests compare them.
    bool simd = true;
    // With simd: the 256-bit loops may be used when the processor has AVX2; clear: SSE2 only.
    bool avx2 = true;
};
extern DrawState g_draw;

// One-pixel blend of 3 bytes: a = 0 leaves d, a = 255 copies s, else d = T[a][s] + T[255 - a][d].
void blend_pixel(uint8_t* d, const uint8_t* s, int32_t weight);
// One-pixel mode operation and weighted write: a = 0 does nothing; else r = mode result and
// d = r (a = 255) or T[255 - a][d] + T[a][r]. `colour` is 3 bytes blue, green, red.
void raster_pixel(uint8_t* d, const uint8_t* colour, int32_t mode, int32_t weight);

// The entry for all rectangle blits: nothing when opacity & 255 is 0 and mode >= 0; the same
// size on both sides goes to blit_unscaled, any other to blit_scaled.
Rect blit(Image* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Image* src, int32_t sx,
          int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
// Same-size blit, clipped to the source, then to the destination. Negative modes copy pixels and
// alpha (opacity 255) or composite over (any other opacity, which is not used otherwise).
Rect blit_unscaled(Image* dst, int32_t dx, int32_t dy, const Image* src, int32_t sx, int32_t sy,
                   int32_t w, int32_t h, int32_t opacity, int32_t mode);
// Nearest-neighbour scaled blit with 16.16 scales dw * 65536 / sw and dh * 65536 / sh, clipped on
// the destination, then the source. Never writes alpha.
Rect blit_scaled(Image* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Image* src,
                 int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
// Plain scaled copy of in-bounds rectangles with steps sw * 65536 / dw and sh * 65536 / dh.
void scaled_copy(Image* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Image* src,
                 int32_t sx, int32_t sy, int32_t sw, int32_t sh);
// Scaled blend of in-bounds rectangles with steps one less than scaled_copy's, by opacity, source
// alpha and mode (raster_pixel for every mode other than 0, negative modes included).
void scaled_general(Image* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const Image* src,
                    int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t opacity, int32_t mode);
// dst (exactly twice src in both sides) gets every source pixel as a 2 x 2 block.
void double_image(Image* dst, const Image* src);
// Copies w x h pixels, and their alpha when copy_alpha is set and src has an alpha plane (dst
// gets one of 255 first if it has none). No clipping: the caller keeps both rectangles inside.
void copy_rect(Image* dst, int32_t dx, int32_t dy, const Image* src, int32_t sx, int32_t sy,
               int32_t w, int32_t h, bool copy_alpha);
// Alpha-over compositing of src's w x h pixels into dst, writing dst's alpha (created as 255 if
// missing); nothing when src has no alpha plane. No clipping.
void composite_over(Image* dst, int32_t dx, int32_t dy, const Image* src, int32_t sx, int32_t sy,
                    int32_t w, int32_t h);
// Fills the clipped rectangle with the colour, or draws the colour through an 8-bit coverage mask
// (mask byte of pixel (x + i, y + j) at mask + j * mask_pitch + i, before clipping).
Rect fill_rect(Image* image, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t red, uint8_t green,
               uint8_t blue, const uint8_t* mask, int32_t mask_pitch, int32_t opacity, int32_t mode);
// The plain colour fill without a mask.
inline Rect fill_rect(Image* image, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t red,
                      uint8_t green, uint8_t blue, int32_t opacity, int32_t mode) {
    return fill_rect(image, x, y, w, h, red, green, blue, nullptr, 0, opacity, mode);
}
// Whole-image crossfade over pitch * height bytes (padding included) of three images of one
// size: out = ((a + 1) * first + (255 - a) * second) >> 8 per byte. out may be second.
void crossfade_images(Image* out, const Image* first, const Image* second, int32_t weight);
// The table formula of the same crossfade: out = T[a][first] + T[255 - a][second] per pixel byte
// (padding untouched). out may be first or second.
void crossfade_images_table(Image* out, const Image* first, const Image* second, int32_t weight);
// The crossfade a transition or whole-image blit takes: crossfade_images when g_draw.mmx is set,
// else crossfade_images_table.
void crossfade_whole(Image* out, const Image* first, const Image* second, int32_t weight);
// Mixes two images with alpha of one size into a third by weight t (1..255), colour and alpha.
// The caller has checked sizes and alpha planes.
void mix_alpha_images(Image* dst, const Image* first, const Image* second, int32_t t);

// ---- Filters and transitions -----------------------------------------------------------------

// State of the filters: the outline's coverage scratch, one byte per pixel, which only grows so
// that repeated outlines of same-size images do not allocate. Empty at start-up; freed by
// graphics_shutdown().
struct FilterState {
    uint8_t* scratch;
    size_t scratch_capacity;
};
extern FilterState g_filters;

// Draws an outline of the colour beneath the visible part of an image with alpha: a 3 x 3 stamp
// (or 5 x 5 when wide) around every non-transparent pixel away from the edges. An image without
// alpha gets a plane of 255 and keeps its pixels. Images under 3 x 3 (5 x 5 wide) are left alone.
void outline_image(Image* image, const ColourBuffer& colour, bool wide);
// A new width x height image, without alpha, reducing the source by 2, 3 or 8 in both directions
// with box averaging; black for any other ratio. Null when the new size is 0 or less (or cannot
// be allocated): the caller then keeps the source.
Image* shrink_image(const Image* image, int32_t width, int32_t height);
// Shifts hue, saturation and value of every pixel by thousandths of their range, in 12-bit fixed
// point.
void adjust_hsv(Image* image, int32_t hue_shift, int32_t saturation_shift, int32_t value_shift);
// 3 x 3 smoothing of the pixels (alpha untouched); images under 2 pixels wide or high are left.
void smooth_image(Image* image);

// Draws one step of transition effect 0..15 into out at progress position / length (clamped to
// 0..10000 parts; length <= 0 is the end). next is the picture brought in, third the old picture
// or the rule image, by effect. All three must have one size, else nothing happens and false is
// returned; otherwise out's dirty rectangle becomes the whole image (also for an unknown effect).
bool transition_draw(Image* out, const Image* next, const Image* third, int32_t effect,
                     int32_t position, int32_t length);

// Frees what the graphics subsystem holds beyond the buffer table (the filters' scratch); called
// once at engine close.
void graphics_shutdown();
