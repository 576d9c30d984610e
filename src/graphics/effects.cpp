// The opcodes of the filters and transitions: 20 outline, 58 shrink, 91 transition, 96 adjust.
// They read all their operands first, look their buffers up and hand the images to the
// operations of filters.cpp and transitions.cpp.
#include "graphics/graphics.h"
#include "textfeed/textfeed.h"
#include "script/opcodes.h"
#include "script/script.h"

namespace {

// The image of a BK_IMAGE or BK_LAYER slot without any kind report; *layer gets the layer.
Image* image_of_slot(const BufferSlot* slot, void** layer) {
    *layer = nullptr;
    if (!slot || !slot->data) return nullptr;
    if (slot->kind == BK_IMAGE) return static_cast<Image*>(slot->data);
    if (slot->kind == BK_LAYER && g_layer_hooks.image) {
        *layer = slot->data;
        return g_layer_hooks.image(slot->data);
    }
    return nullptr;
}

inline Rect whole(const Image* image) { return Rect{0, 0, image->width, image->height}; }

// E image buffer, E colour buffer, E size: size > 1 draws the wide outline. Image buffers only.
void op_outline() {
    const int32_t image_number = eval_int();
    const int32_t colour_number = eval_int();
    const int32_t size = eval_int();
    const auto* colour = static_cast<const ColourBuffer*>(buffer_get(colour_number, BK_COLOUR));
    if (!colour) return;
    auto* image = static_cast<Image*>(buffer_get(image_number, BK_IMAGE));
    if (!image) return;
    outline_image(image, *colour, size > 1);
}

// E image buffer, E new width, E new height: the slot's image is replaced by its reduction.
void op_shrink_image() {
    const int32_t number = eval_int();
    const int32_t width = eval_int();
    const int32_t height = eval_int();
    const auto* image = static_cast<const Image*>(buffer_get(number, BK_IMAGE));
    if (!image) return;
    Image* reduced = shrink_image(image, width, height);
    if (!reduced) return;
    buffer_store(buffer_slot_quiet(number), BK_IMAGE, reduced, 0);  // frees the source
}

// E output, E NEW, E THIRD, E effect, E position, E length.
void op_transition() {
    const int32_t out_number = eval_int();
    const int32_t next_number = eval_int();
    const int32_t third_number = eval_int();
    const int32_t effect = eval_int();
    const int32_t position = eval_int();
    const int32_t length = eval_int();
    // Sources of another kind are refused without a message.
    void* ignored;
    const BufferSlot* next_slot = buffer_slot(next_number);
    if (!next_slot) return;
    const Image* next = image_of_slot(next_slot, &ignored);
    const BufferSlot* third_slot = buffer_slot(third_number);
    if (!third_slot) return;
    const Image* third = image_of_slot(third_slot, &ignored);
    if (!next || !third || next->width != third->width || next->height != third->height) return;

    BufferSlot* out_slot = buffer_slot(out_number);
    if (!out_slot) return;
    if (out_slot->kind == BK_EMPTY) {
        Image* created = image_create(next->width, next->height, false);
        if (!created) return;
        buffer_store(out_slot, BK_IMAGE, created, 0);
    }
    void* layer;
    Image* out = image_of_slot(out_slot, &layer);
    if (!out) return;
    if (transition_draw(out, next, third, effect, position, length)) {
        graphics_target_changed(layer, whole(out));
        // At its last step the new picture is on the layer, with the text drawn into it.
        if (layer && position >= length && next_slot->kind == BK_IMAGE)
            textfeed_image_copied(next, 0, 0, next->width, next->height, layer, out_number, 0, 0, next->width,
                                  next->height);
    }
}

// E image or layer buffer, E mode, E a, E b, E c: mode 0 shifts hue, saturation and value by a,
// b, c thousandths; mode 1 smooths (a, b, c unused). A changed layer is redrawn whole.
void op_adjust_image() {
    const int32_t number = eval_int();
    const int32_t mode = eval_int();
    const int32_t a = eval_int();
    const int32_t b = eval_int();
    const int32_t c = eval_int();
    const BufferSlot* slot = buffer_slot(number);
    void* layer;
    Image* image = image_of_slot(slot, &layer);
    if (!image) return;
    if (mode == 0) adjust_hsv(image, a, b, c);
    else if (mode == 1) smooth_image(image);
    else return;
    graphics_target_changed(layer, whole(image));
}

}  // namespace

void graphics_register_effects() {
    script_register(OP_outline, op_outline);
    script_register(OP_shrink_image, op_shrink_image);
    script_register(OP_transition, op_transition);
    script_register(OP_adjust_image, op_adjust_image);
}
