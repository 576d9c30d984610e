// The layer record and the layer list: creation and freeing, visibility and z order, marking
// areas dirty, moving, opacity, image replacement, resizing and background painting.
#include <cstdlib>

#include "layers/layers.h"
#include "textfeed/textfeed.h"

namespace {

constexpr Rect NOTHING{0, 0, 0, 0};

int32_t saturate(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

void mark_screen(const Rect& r) { g_layers.screen_dirty = rect_union(g_layers.screen_dirty, r); }

void unlink(Layer* layer) {
    if (layer->next) layer->next->previous = layer->previous;
    else g_layers.tail = layer->previous;
    if (layer->previous) layer->previous->next = layer->next;
    else g_layers.head = layer->next;
    layer->previous = layer->next = nullptr;
}

// After every layer of lower or equal z, so that of equal z values the one shown last is on top.
void link_by_z(Layer* layer) {
    Layer* after = nullptr;
    for (Layer* l = g_layers.head; l && l->z <= layer->z; l = l->next) after = l;
    layer->previous = after;
    layer->next = after ? after->next : g_layers.head;
    if (layer->next) layer->next->previous = layer;
    else g_layers.tail = layer;
    if (after) after->next = layer;
    else g_layers.head = layer;
}

// The cell of the nine-slice frame for column (or row) index i of n cells of size c over a side
// of length side: the source offset and the destination offset.
void nine_slice_cell(int32_t i, int32_t n, int32_t c, int32_t side, int32_t* src, int32_t* dst) {
    if (i == 0) {
        *src = 0, *dst = 0;
    } else if (i == n - 1) {
        *src = 2 * c, *dst = side - c;
    } else {
        *src = c, *dst = i * c;
    }
}

// Corners from the corner cells, edges repeating the edge middles, the inside repeating the
// centre; the last column and row are aligned to the far edges. A layer narrower or lower than
// one cell gets the part of the first cell that fits.
void paint_nine_slice(Image* d, const Image* s) {
    const int32_t cw = s->width / 3, ch = s->height / 3;
    if (cw <= 0 || ch <= 0) return;
    const int32_t cols = (d->width + cw - 1) / cw, rows = (d->height + ch - 1) / ch;
    for (int32_t r = 0; r < rows; ++r) {
        int32_t sy, dy;
        nine_slice_cell(r, rows, ch, d->height, &sy, &dy);
        const int32_t h = ch < d->height - dy ? ch : d->height - dy;
        for (int32_t c = 0; c < cols; ++c) {
            int32_t sx, dx;
            nine_slice_cell(c, cols, cw, d->width, &sx, &dx);
            const int32_t w = cw < d->width - dx ? cw : d->width - dx;
            copy_rect(d, dx, dy, s, sx, sy, w, h, true);
        }
    }
}

void paint_tiles(Image* d, const Image* s) {
    for (int32_t y = 0; y < d->height; y += s->height) {
        const int32_t h = s->height < d->height - y ? s->height : d->height - y;
        for (int32_t x = 0; x < d->width; x += s->width) {
            const int32_t w = s->width < d->width - x ? s->width : d->width - x;
            copy_rect(d, x, y, s, 0, 0, w, h, true);
        }
    }
}

}  // namespace

Rect layer_rect(const Layer* layer) {
    return Rect{layer->x, layer->y, saturate(int64_t(layer->x) + layer->image->width),
                saturate(int64_t(layer->y) + layer->image->height)};
}

void layer_mark_dirty(Layer* layer, bool whole) {
    if (!layer || !layer->visible) return;
    Image* image = layer->image;
    if (whole) {
        mark_screen(layer_rect(layer));
    } else if (!rect_empty(image->dirty)) {
        const Rect& d = image->dirty;
        mark_screen(Rect{saturate(int64_t(layer->x) + d.left), saturate(int64_t(layer->y) + d.top),
                         saturate(int64_t(layer->x) + d.right), saturate(int64_t(layer->y) + d.bottom)});
    }
    image->dirty = NOTHING;
}

bool layer_set_visible(Layer* layer, bool show) {
    if (bool(layer->visible) == show) return true;
    if (layer->visible) textfeed_layer_hidden(layer);
    if (layer->visible) {
        layer_mark_dirty(layer, true);
        unlink(layer);
    }
    layer->visible = show;
    if (show) {
        layer_mark_dirty(layer, true);
        link_by_z(layer);
        textfeed_layer_shown(layer);
    }
    return true;
}

bool layer_move(Layer* layer, int32_t x, int32_t y) {
    layer_mark_dirty(layer, true);
    layer->x = x;
    layer->y = y;
    layer_mark_dirty(layer, true);
    return true;
}

bool layer_set_opacity(Layer* layer, int32_t value) {
    layer->opacity = uint8_t(value > 255 ? 255 : value < 0 ? 0 : value);
    layer_mark_dirty(layer, true);
    if (layer->opacity > 0) textfeed_layer_shown(layer);
    return true;
}

bool layer_set_image(Layer* layer, const Image* image) {
    if (!layer || !image) return false;
    textfeed_layer_cleared(layer);
    layer_mark_dirty(layer, true);
    if (image->width != layer->image->width || image->height != layer->image->height) {
        Image* fresh = image_create(image->width, image->height, image->alpha != nullptr);
        if (!fresh) return false;
        image_free(layer->image);
        layer->image = fresh;
    }
    copy_rect(layer->image, 0, 0, image, 0, 0, image->width, image->height, true);
    layer_mark_dirty(layer, true);
    textfeed_image_copied(image, 0, 0, image->width, image->height, layer, layer->buffer_number, 0, 0, image->width,
                          image->height);
    return true;
}

bool layer_resize(Layer* layer, int32_t width, int32_t height) {
    const bool had_alpha = layer->image->alpha != nullptr;
    layer_mark_dirty(layer, true);
    if (width < 0) width = layer->image->width;
    if (height < 0) height = layer->image->height;
    if (width != layer->image->width || height != layer->image->height) {
        if (Image* fresh = image_create(width, height, had_alpha)) {
            image_free(layer->image);
            layer->image = fresh;
        }
    }
    layer_fill_background(layer);
    layer_mark_dirty(layer, true);
    return true;
}

void layer_fill_background(Layer* layer) {
    textfeed_layer_cleared(layer);
    const BufferSlot* slot = slot_ref_get(layer->background);
    Image* d = layer->image;
    if (slot && slot->data) {
        if ((layer->background_kind == 1 || layer->background_kind == 2) && slot->kind == BK_IMAGE) {
            const auto* s = static_cast<const Image*>(slot->data);
            if (layer->background_kind == 1) paint_nine_slice(d, s);
            else paint_tiles(d, s);
        } else if (layer->background_kind == 3 && slot->kind == BK_COLOUR) {
            const auto* c = static_cast<const ColourBuffer*>(slot->data);
            fill_rect(d, 0, 0, d->width, d->height, c->r, c->g, c->b, 255, DM_NORMAL);
        }
    }
    layer_mark_dirty(layer, true);
}

void layer_create(int32_t number, int32_t width, int32_t height, int32_t background_selector, int32_t z) {
    BufferSlot* slot = buffer_slot_cleared(number);
    if (!slot) return;
    auto* layer = static_cast<Layer*>(std::calloc(1, sizeof(Layer)));
    if (!layer) return;
    layer->image = image_create(width, height, false);
    if (!layer->image) {
        std::free(layer);
        return;
    }
    layer->buffer_number = number;
    layer->background_kind = background_selector >> 8;
    layer->background = slot_ref_make(background_selector & 255);
    layer->z = z;
    layer->opacity = 255;
    layer_fill_background(layer);
    buffer_store(slot, BK_LAYER, layer, 0);
}

void layer_free(Layer* layer) {
    if (!layer) return;
    layer_set_visible(layer, false);
    textfeed_layer_cleared(layer);
    image_free(layer->image);
    std::free(layer->items.records);
    std::free(layer->hit_map);
    std::free(layer);
}

SlotRef slot_ref_make(int32_t number) {
    if (number >= 0 && number < GLOBAL_BUFFERS) return SlotRef{number, nullptr};
    if (number >= GLOBAL_BUFFERS && number < BUFFER_COUNT && g_script.current)
        return SlotRef{number, g_script.current};
    return SlotRef{-1, nullptr};
}

BufferSlot* slot_ref_get(const SlotRef& ref) {
    if (ref.number < 0 || ref.number >= BUFFER_COUNT) return nullptr;
    if (ref.number < GLOBAL_BUFFERS) return &g_script.global[ref.number];
    // The owner must still exist before its block is read: a context is alive while it is in
    // the running chain or held by a global script buffer (a context freed elsewhere is in
    // neither, and its address is only compared).
    bool alive = false;
    for (ScriptContext* c = g_script.current; c && !alive; c = c->parent) alive = c == ref.context;
    for (int i = 0; i < GLOBAL_BUFFERS && !alive; ++i)
        alive = g_script.global[i].kind == BK_SCRIPT && g_script.global[i].data == ref.context;
    return alive ? &ref.context->local[ref.number - GLOBAL_BUFFERS] : nullptr;
}
