// The layer opcodes: each reads its operands in order, looks the layer buffer up as BK_LAYER
// (which reports a wrong kind) and performs the layer operation.
#include "layers/layers.h"
#include "script/opcodes.h"

Layer* layer_lookup(int32_t number) { return static_cast<Layer*>(buffer_get(number, BK_LAYER)); }

namespace {

// E layer buffer, E image buffer.
void op_set_layer_image() {
    const int32_t layer_number = eval_int(), image_number = eval_int();
    Layer* layer = layer_lookup(layer_number);
    const auto* image = static_cast<const Image*>(buffer_get(image_number, BK_IMAGE));
    layer_set_image(layer, image);
}

// E buffer, E width, E height, E background selector, E z.
void op_create_layer() {
    const int32_t number = eval_int(), w = eval_int(), h = eval_int(), look = eval_int(), z = eval_int();
    layer_create(number, w, h, look, z);
}

// E layer buffer, E x, E y.
void op_move_layer() {
    const int32_t number = eval_int(), x = eval_int(), y = eval_int();
    if (Layer* layer = layer_lookup(number)) layer_move(layer, x, y);
}

// E layer buffer, E width, E height.
void op_resize_layer() {
    const int32_t number = eval_int(), w = eval_int(), h = eval_int();
    if (Layer* layer = layer_lookup(number)) layer_resize(layer, w, h);
}

// E layer buffer, E opacity.
void op_set_layer_opacity() {
    const int32_t number = eval_int(), value = eval_int();
    if (Layer* layer = layer_lookup(number)) layer_set_opacity(layer, value);
}

// E layer buffer, E show: _is[0] = the visibility before the call (0 for no layer).
void op_show_layer() {
    const int32_t number = eval_int(), show = eval_int();
    Layer* layer = layer_lookup(number);
    set_is(0, layer ? layer->visible : 0);
    if (layer) layer_set_visible(layer, show != 0);
}

}  // namespace

void layers_register_opcodes() {
    script_register(OP_set_layer_image, op_set_layer_image);
    script_register(OP_create_layer, op_create_layer);
    script_register(OP_move_layer, op_move_layer);
    script_register(OP_resize_layer, op_resize_layer);
    script_register(OP_set_layer_opacity, op_set_layer_opacity);
    script_register(OP_show_layer, op_show_layer);
}
