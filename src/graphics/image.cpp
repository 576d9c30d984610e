// The Image record, rectangles, the blend table and colour buffers.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "graphics/graphics.h"
#include "platform/platform.h"
#include "textfeed/textfeed.h"
#include "script/script.h"

namespace {
constexpr BlendTable make_blend_table() {
    BlendTable t{};
    for (int a = 0; a < 256; ++a)
        for (int x = 0; x < 256; ++x) t.v[a][x] = uint8_t((a * x + 128) / 255);
    return t;
}
}  // namespace

constinit const BlendTable g_blend = make_blend_table();
LayerTargetHooks g_layer_hooks;

Rect rect_union(const Rect& a, const Rect& b) {
    if (rect_empty(a)) return b;
    if (rect_empty(b)) return a;
    return Rect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

Rect rect_intersect(const Rect& a, const Rect& b) {
    Rect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
           a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (rect_empty(r)) return Rect{0, 0, 0, 0};
    return r;
}

namespace {
constexpr size_t RECORD_BYTES = (sizeof(Image) + 7) & ~size_t(7);
}

Image* image_create(int32_t width, int32_t height, bool with_alpha) {
    if (width <= 0 || height <= 0 || width > IMAGE_MAX_WIDTH) return nullptr;
    // At most 2^31 rows of at most 2^31 bytes each: far from overflowing 64 bits.
    const uint64_t pixel_bytes = uint64_t(image_pitch(width)) * uint64_t(height);
    const uint64_t alpha_bytes = with_alpha ? uint64_t(image_alpha_pitch(width)) * uint64_t(height) : 0;
    const uint64_t physical = platform_physical_memory();
    if (pixel_bytes > SIZE_MAX - RECORD_BYTES || (physical && pixel_bytes + alpha_bytes > physical)) return nullptr;
    // calloc gives a 16-byte aligned record (the malloc alignment of every 64-bit glibc target), so
    // the rows behind it are aligned too. A large block comes zeroed from the system, untouched:
    // a new screen or picture costs no page until it is drawn.
    // Only the SSE2 row copies store aligned; a target without them (WebAssembly, 8-byte malloc
    // alignment) copies rows without that need.
#if defined(__SSE2__)
    static_assert(alignof(std::max_align_t) >= 16);
#endif
    void* block = std::calloc(1, RECORD_BYTES + size_t(pixel_bytes));
    if (!block) return nullptr;
    auto* image = static_cast<Image*>(block);
    image->pixels = static_cast<uint8_t*>(block) + RECORD_BYTES;
    image->alpha = nullptr;
    image->width = width;
    image->height = height;
    image->pitch = image_pitch(width);
    image->dirty = Rect{0, 0, 0, 0};
    if (with_alpha) {
        image->alpha = static_cast<uint8_t*>(std::calloc(size_t(image_alpha_pitch(width)) * size_t(height), 1));
        if (!image->alpha) {
            std::free(block);
            return nullptr;
        }
    }
    return image;
}

void image_free(Image* image) {
    if (!image) return;
    textfeed_image_freed(image);
    std::free(image->alpha);
    std::free(image);
}

uint8_t* image_alpha_at(Image* image, int32_t x, int32_t y) {
    int32_t apitch = image_alpha_pitch(image->width);
    if (!image->alpha) {
        size_t bytes = size_t(apitch) * size_t(image->height);
        image->alpha = static_cast<uint8_t*>(std::malloc(bytes));
        if (!image->alpha) return nullptr;
        std::memset(image->alpha, 255, bytes);
    }
    return image->alpha + size_t(y) * size_t(apitch) + size_t(x);
}

void image_add_dirty(Image* image, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (w <= 0 || h <= 0) return;
    image->dirty = rect_union(image->dirty, Rect{x, y, x + w, y + h});
}

void colour_create(int number, int32_t red, int32_t green, int32_t blue) {
    BufferSlot* slot = buffer_slot_cleared(number);
    if (!slot) return;
    auto* c = static_cast<ColourBuffer*>(std::malloc(sizeof(ColourBuffer)));
    if (!c) return;
    c->r = uint8_t(red);
    c->g = uint8_t(green);
    c->b = uint8_t(blue);
    buffer_store(slot, BK_COLOUR, c, 0);
}

Image* graphics_image_of(int number, void** layer) {
    *layer = nullptr;
    BufferSlot* slot = buffer_slot(number);
    if (!slot) return nullptr;
    if (slot->kind == BK_IMAGE && slot->data) return static_cast<Image*>(slot->data);
    if (slot->kind == BK_LAYER && slot->data) {
        if (!g_layer_hooks.image) return nullptr;
        *layer = slot->data;
        return g_layer_hooks.image(slot->data);
    }
    return static_cast<Image*>(buffer_get(number, BK_IMAGE));  // reports the wrong kind
}

void graphics_target_changed(void* layer, const Rect& r) {
    if (layer && g_layer_hooks.changed && !rect_empty(r)) g_layer_hooks.changed(layer, r);
}

namespace {
void release_image(void* data) { image_free(static_cast<Image*>(data)); }
}  // namespace

void graphics_init() {
    buffer_kind_set_release(BK_IMAGE, release_image);
    graphics_register_files();
    graphics_register_drawing();
    graphics_register_effects();
}
