// Start-up and shutdown of the layer subsystem: the layer kind's release, the hooks through which
// drawing code and the frame loop reach layers, and the engine-wide layer state.
#include <cstdlib>

#include "layers/layers.h"
#include "text/text.h"
#include "textfeed/textfeed.h"
#include "shell/shell.h"

LayersState g_layers;

namespace {

void release_layer(void* data) { layer_free(static_cast<Layer*>(data)); }

Image* layer_image(void* layer) { return static_cast<Layer*>(layer)->image; }

// Drawing code reports the area it drew; the layer passes it on to the screen when visible.
void layer_changed(void* data, const Rect& r) {
    auto* layer = static_cast<Layer*>(data);
    image_add_dirty(layer->image, r.left, r.top, r.right - r.left, r.bottom - r.top);
    layer_mark_dirty(layer, false);
    textfeed_layer_painted(layer, r);
}

// What the text feed asks: whether a layer's text is seen, and which item a text starts in.
bool layer_seen(const void* data) {
    const Layer* l = static_cast<const Layer*>(data);
    return l->visible && l->opacity > 0;
}

int32_t layer_item_at(const void* data, int32_t x, int32_t y) {
    return layer_hit_item(static_cast<const Layer*>(data), x, y);
}

}  // namespace

// What the buffer-information opcode tells about a layer.
static void layer_facts(const void* data, LayerFacts* out) {
    const Layer* l = static_cast<const Layer*>(data);
    out->visible = l->visible ? 1 : 0;
    out->x = l->x;
    out->y = l->y;
    out->width = l->image ? l->image->width : 0;
    out->height = l->image ? l->image->height : 0;
    out->opacity = l->opacity;
    out->z = l->z;
}

void layers_init() {
    buffer_kind_set_release(BK_LAYER, release_layer);
    g_layer_facts = layer_facts;
    g_layer_hooks.image = layer_image;
    g_layer_hooks.changed = layer_changed;
    g_textfeed_hooks = TextFeedHooks{layer_seen, layer_item_at};
    g_window_hooks.screen_update = screen_update;
    g_frame_layer_hooks.hover = hover_frame_step;
    g_frame_layer_hooks.cursor = cursor_frame_step;
    g_frame_layer_hooks.cursor_due = cursor_frame_due;
    layers_register_opcodes();
    layers_register_item_opcodes();
    layers_register_cursor_opcodes();
}

void layers_reset() {
    layer_free(g_layers.cursor.layer);
    image_free(g_layers.hover.saved);
    g_layers = LayersState{};
}

void layers_shutdown() { layers_reset(); }
