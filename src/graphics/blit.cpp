// The drawing opcodes: 21 fill_rect, 22 blit and 72 mix_alpha_images. They look their buffers up,
// give an empty destination a new image, and draw into an image or a layer's image; a layer is
// told what changed (without the layer subsystem a layer is no target and nothing is drawn).
#include "graphics/graphics.h"
#include "textfeed/textfeed.h"
#include "script/messages.h"
#include "script/opcodes.h"
#include "script/script.h"

namespace {

// The image of a BK_IMAGE or BK_LAYER slot without any report; *layer is the layer record for a
// layer and null otherwise. Null for any other kind or a layer without an image.
Image* slot_image(const BufferSlot* slot, void** layer) {
    *layer = nullptr;
    if (slot->kind == BK_IMAGE) return static_cast<Image*>(slot->data);
    if (slot->kind == BK_LAYER && slot->data && g_layer_hooks.image) {
        *layer = slot->data;
        return g_layer_hooks.image(slot->data);
    }
    return nullptr;
}

// An empty destination slot receives a new image of w x h without alpha; false when none can be
// made (the slot stays empty).
bool give_image(BufferSlot* slot, int32_t w, int32_t h) {
    if (slot->kind != BK_EMPTY) return true;
    Image* image = image_create(w, h, false);
    if (!image) return false;
    buffer_store(slot, BK_IMAGE, image, 0);
    return true;
}

void op_fill_rect() {
    int32_t number = eval_int(), x = eval_int(), y = eval_int(), w = eval_int(), h = eval_int();
    int32_t colour_number = eval_int(), opacity = eval_int(), mode = eval_int();
    // Both lookups happen (and may both report) before anything is decided.
    BufferSlot* slot = buffer_slot(number);
    auto* colour = static_cast<const ColourBuffer*>(buffer_get(colour_number, BK_COLOUR));
    if (!slot || !colour || !give_image(slot, w, h)) return;
    void* layer;
    Image* image = slot_image(slot, &layer);
    if (!image) return;
    Rect r = fill_rect(image, x, y, w, h, colour->r, colour->g, colour->b, opacity, mode);
    graphics_target_changed(layer, r);
    if (!layer) textfeed_image_painted(image, r);
}

void op_blit() {
    int32_t src_number = eval_int(), sx = eval_int(), sy = eval_int(), sw = eval_int(), sh = eval_int();
    int32_t dst_number = eval_int(), dx = eval_int(), dy = eval_int(), dw = eval_int(), dh = eval_int();
    int32_t opacity = eval_int(), mode = eval_int();
    BufferSlot* src_slot = buffer_slot(src_number);
    BufferSlot* dst_slot = buffer_slot(dst_number);
    if (!src_slot || !dst_slot) return;
    void* src_layer;
    const Image* src = slot_image(src_slot, &src_layer);
    if (!src) return;
    if (sw < 0) sw = src->width;
    if (sh < 0) sh = src->height;
    if (dw < 0) dw = sw;
    if (dh < 0) dh = sh;
    if (!give_image(dst_slot, dw, dh)) return;
    void* layer;
    Image* dst = slot_image(dst_slot, &layer);
    if (!dst) return;
    Rect r = blit(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, opacity, mode);
    graphics_target_changed(layer, r);
    // Text drawn into a picture reaches the screen with it.
    if (!layer) textfeed_image_painted(dst, r);
    else if (!src_layer)
        textfeed_image_copied(src, sx, sy, sw, sh, layer, dst_number, dx, dy, dw, dh);
}

void op_mix_alpha_images() {
    int32_t dst_number = eval_int(), first_number = eval_int(), second_number = eval_int(), t = eval_int();
    if (t <= 0) return;
    if (t > 255) t = 255;
    BufferSlot* dst_slot = buffer_slot(dst_number);
    if (!dst_slot) return;
    void* layer;
    Image* dst = slot_image(dst_slot, &layer);
    if (!dst) {
        report_error(MSG_DRAW_TARGET_KIND, dst_number);
        return;
    }
    auto* first = static_cast<const Image*>(buffer_get(first_number, BK_IMAGE));
    auto* second = static_cast<const Image*>(buffer_get(second_number, BK_IMAGE));
    if (!first || !second) return;
    if (first->width != second->width || first->height != second->height || dst->width != first->width ||
        dst->height != first->height) {
        report_error(MSG_IMAGE_SIZES_DIFFER);
        return;
    }
    if (!first->alpha || !second->alpha || !dst->alpha) {
        report_error(MSG_IMAGES_NEED_ALPHA);
        return;
    }
    mix_alpha_images(dst, first, second, t);
    graphics_target_changed(layer, Rect{0, 0, dst->width, dst->height});
}

}  // namespace

void graphics_register_drawing() {
    script_register(OP_fill_rect, op_fill_rect);
    script_register(OP_blit, op_blit);
    script_register(OP_mix_alpha_images, op_mix_alpha_images);
}
