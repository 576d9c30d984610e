// Items, hit maps and hover: the item table of a layer, picking the layer and item under the
// mouse, the hover highlight with its saved background, and opcodes 14, 24, 46 and 56.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "files/files.h"
#include "layers/layers.h"
#include "textfeed/textfeed.h"
#include "script/messages.h"
#include "script/opcodes.h"

namespace {

// Item indexes beyond this are refused: the table grows to index + 8 records.
constexpr int32_t ITEM_INDEX_MAX = 65535;
// Below this alpha a layer pixel lets the mouse through to the layer beneath.
constexpr uint8_t ALPHA_HIT_THRESHOLD = 32;

uint8_t alpha_of(const Image* image, int32_t x, int32_t y) {
    return image->alpha[size_t(y) * size_t(image_alpha_pitch(image->width)) + size_t(x)];
}

template <typename T>
const T* source_of(const SlotRef& ref, int32_t kind) {
    const BufferSlot* slot = slot_ref_get(ref);
    return slot && slot->kind == kind ? static_cast<const T*>(slot->data) : nullptr;
}

// Copies the part of src's w x h rectangle at (sx, sy) that lies inside src to the same offset
// of dst at (dx, dy), which must hold it; the rest of dst is left as it is.
void copy_clipped(Image* dst, int32_t dx, int32_t dy, const Image* src, int32_t sx, int32_t sy, int32_t w,
                  int32_t h, bool with_alpha) {
    const int64_t left = sx < 0 ? 0 : sx, top = sy < 0 ? 0 : sy;
    const int64_t right = std::min<int64_t>(int64_t(sx) + w, src->width);
    const int64_t bottom = std::min<int64_t>(int64_t(sy) + h, src->height);
    if (right <= left || bottom <= top) return;
    copy_rect(dst, int32_t(dx + (left - sx)), int32_t(dy + (top - sy)), src, int32_t(left), int32_t(top),
              int32_t(right - left), int32_t(bottom - top), with_alpha);
}

// The layer draw targets: draw into the layer's image, then pass the change on to the screen.
void layer_draw_face(Layer* layer, const Image* strip, int32_t x, int32_t y, int32_t w, int32_t h, int32_t face,
                     int32_t mode) {
    int64_t sy = int64_t(face) * h;
    if (sy > INT32_MAX) return;
    blit(layer->image, x, y, w, h, strip, 0, int32_t(sy), w, h, 255, mode);
    layer_mark_dirty(layer, false);
    textfeed_image_copied(strip, 0, int32_t(sy), w, h, layer, layer->buffer_number, x, y, w, h);
}

void layer_fill(Layer* layer, int32_t x, int32_t y, int32_t w, int32_t h, const ColourBuffer& c, int32_t mode) {
    fill_rect(layer->image, x, y, w, h, c.r, c.g, c.b, 255, mode);
    layer_mark_dirty(layer, false);
}

}  // namespace

bool layer_set_item(ItemTable& table, int32_t index, int32_t look, int32_t x, int32_t y, int32_t w, int32_t h,
                    int32_t value) {
    if (index < 0 || index > ITEM_INDEX_MAX) return false;
    if (index >= table.capacity) {
        const int32_t capacity = index + 8;
        auto* records = static_cast<LayerItem*>(std::calloc(size_t(capacity), sizeof(LayerItem)));
        if (!records) return false;
        if (table.records) std::memcpy(records, table.records, size_t(table.capacity) * sizeof(LayerItem));
        std::free(table.records);
        table.records = records;
        table.capacity = capacity;
    }
    if (table.count < index + 1) table.count = index + 1;
    table.records[index] = LayerItem{1, look >> 8, slot_ref_make(look & 255), x, y, w, h, value};
    return true;
}

int32_t layer_hit_item(const Layer* layer, int32_t px, int32_t py) {
    const ItemTable& t = layer->items;
    for (int32_t i = t.count - 1; i >= 0; --i) {
        const LayerItem& it = t.records[i];
        if (!it.enabled) continue;
        const int64_t x = it.x < 0 ? int64_t(it.x) + layer->image->width : it.x;
        const int64_t y = it.y < 0 ? int64_t(it.y) + layer->image->height : it.y;
        if (x <= px && px < x + it.width && y <= py && py < y + it.height) return i;
    }
    return -1;
}

PickResult layer_pick(int32_t x, int32_t y) {
    PickResult p{-1, -1, 0, nullptr};
    int32_t px = 0, py = 0;
    for (Layer* l = g_layers.tail; l; l = l->previous) {
        if (l->buffer_number < 0) continue;
        const Rect r = layer_rect(l);
        if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) continue;
        px = x - l->x, py = y - l->y;
        const bool clear = l->image->alpha && alpha_of(l->image, px, py) < ALPHA_HIT_THRESHOLD;
        const int32_t i = layer_hit_item(l, px, py);
        if (i >= 0) {
            if (clear && l->items.records[i].kind != 10) continue;
            p = PickResult{l->buffer_number, i, l->items.records[i].value, l};
            break;
        }
        if (clear) continue;
        p = PickResult{l->buffer_number, -1, 0, l};
        break;
    }
    // The map only supplies a value, and only while it matches the image it was loaded for.
    const Layer* l = p.layer;
    if (l && p.value == 0 && l->hit_map && l->hit_map_enabled && l->hit_map_width == l->image->width &&
        l->hit_map_height == l->image->height)
        p.value = l->hit_map[size_t(py) * size_t(l->hit_map_width) + size_t(px)];
    return p;
}

void hover_clear() {
    HoverState& h = g_layers.hover;
    if (h.drawn && h.saved && h.buffer >= 0 && h.item >= 0) {
        const BufferSlot* slot = buffer_slot_quiet(h.buffer);
        if (slot && slot->kind == BK_LAYER && slot->data) {
            auto* layer = static_cast<Layer*>(slot->data);
            const int32_t mode = h.saved->alpha ? DM_ALPHA : DM_NORMAL;
            blit(layer->image, h.saved_x, h.saved_y, h.saved->width, h.saved->height, h.saved, 0, 0,
                 h.saved->width, h.saved->height, 255, mode);
            layer_mark_dirty(layer, false);
        }
    }
    h.buffer = -1;
    h.item = -1;
    h.drawn = 0;
}

void hover_draw(int32_t index, Layer* layer, bool left_held) {
    const ItemTable& t = layer->items;
    if (index < 0 || index >= t.count) return;
    const LayerItem it = t.records[index];
    if (it.kind <= 0 || !it.enabled) return;
    if ((it.kind == 1 || it.kind == 2) && !left_held) return;

    HoverState& h = g_layers.hover;
    if (h.saved && (h.saved->width != it.width || h.saved->height != it.height)) {
        image_free(h.saved);
        h.saved = nullptr;
    }
    if (!h.saved) h.saved = image_create(it.width, it.height, false);
    if (!h.saved) return;
    Image* image = layer->image;
    const bool with_alpha = it.kind == 10 && image->alpha;
    // A copy without alpha values must not restore alpha saved for an earlier item.
    if (!with_alpha && h.saved->alpha) {
        std::free(h.saved->alpha);
        h.saved->alpha = nullptr;
    }
    copy_clipped(h.saved, 0, 0, image, it.x, it.y, it.width, it.height, with_alpha);
    h.saved_x = it.x;
    h.saved_y = it.y;
    h.drawn = 1;

    const int32_t mode = with_alpha ? DM_ALPHA : DM_NORMAL;
    if (it.kind == 1 || it.kind == 9 || it.kind == 10) {
        if (const Image* strip = source_of<Image>(it.source, BK_IMAGE))
            layer_draw_face(layer, strip, it.x, it.y, it.width, it.height, it.kind != 1 && left_held ? 2 : 1, mode);
    } else if (it.kind >= 3 && it.kind <= 8) {
        if (const ColourBuffer* c = source_of<ColourBuffer>(it.source, BK_COLOUR))
            layer_fill(layer, it.x, it.y, it.width, it.height, *c, it.kind - 2);
    } else if (it.kind == 2) {
        const ColourBuffer* c = source_of<ColourBuffer>(it.source, BK_COLOUR);
        if (!c) return;
        // The pressed look: the content shifted 2 pixels right and down over the colour.
        Image* shifted = image_create(it.width - 2, it.height - 2, false);
        if (shifted) copy_clipped(shifted, 0, 0, image, it.x, it.y, it.width - 2, it.height - 2, false);
        layer_fill(layer, it.x, it.y, it.width, it.height, *c, DM_NORMAL);
        if (shifted) {
            blit(image, it.x + 2, it.y + 2, shifted->width, shifted->height, shifted, 0, 0, shifted->width,
                 shifted->height, 255, DM_NORMAL);
            layer_mark_dirty(layer, false);
            image_free(shifted);
        }
    }
}

void hover_step(const PickResult& p, bool left_held) {
    HoverState& h = g_layers.hover;
    if (p.buffer == h.buffer && p.item == h.item && uint8_t(left_held) == h.left_held) return;
    hover_clear();
    if (p.buffer >= 0 && p.item >= 0 && p.layer) hover_draw(p.item, p.layer, left_held);
    h.buffer = p.buffer;
    h.item = p.item;
    h.left_held = uint8_t(left_held);
}

void hover_frame_step(InputSnapshot& in) {
    const PickResult p = layer_pick(in.mouse_x, in.mouse_y);
    in.hover_layer = p.buffer;
    in.hover_item = p.item;
    in.hit_value = p.value;
    hover_step(p, in.held[0] != 0);
}

namespace {

// E layer, E index, E look, E x, E y, E width, E height, E value.
void op_set_layer_item() {
    int32_t v[8];
    for (int32_t& e : v) e = eval_int();
    if (Layer* layer = layer_lookup(v[0])) layer_set_item(layer->items, v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
}

// E layer, E index, E on: a negative index switches the hit map.
void op_enable_layer_item() {
    const int32_t number = eval_int(), index = eval_int(), on = eval_int();
    Layer* layer = layer_lookup(number);
    if (!layer) return;
    if (index < 0) {
        layer->hit_map_enabled = on != 0;
        return;
    }
    if (index >= layer->items.capacity) return;
    LayerItem& it = layer->items.records[index];
    it.enabled = on != 0;
    if (it.kind != 1 && it.kind != 9) return;
    // The next hover step sees a change and draws the highlight over the new face.
    hover_clear();
    if (const Image* strip = source_of<Image>(it.source, BK_IMAGE)) {
        const int32_t face = on ? 0 : it.kind == 1 ? 2 : 3;
        layer_draw_face(layer, strip, it.x, it.y, it.width, it.height, face, DM_NORMAL);
    }
}

// E layer, S file name, E file number: a file of exactly width x height bytes becomes the map.
void op_load_hit_map() {
    const int32_t number = eval_int();
    const char* name = read_string();
    const int32_t file_number = eval_int();
    const BufferSlot* slot = buffer_slot(number);
    if (!slot) return;
    uint32_t size = 0;
    uint8_t* bytes = slot->kind == BK_LAYER ? resource_load(name, file_number, &size) : nullptr;
    if (!bytes) {
        report_error(MSG_FILE_READ, name, file_number);
        return;
    }
    auto* layer = static_cast<Layer*>(slot->data);
    const int32_t w = layer->image->width, h = layer->image->height;
    if (uint64_t(size) != uint64_t(w) * uint64_t(h)) {
        std::free(bytes);
        return;
    }
    std::free(layer->hit_map);
    layer->hit_map = bytes;
    layer->hit_map_width = w;
    layer->hit_map_height = h;
}

// E layer, E n: the count, kept within the table's records.
void op_set_layer_item_count() {
    const int32_t number = eval_int(), n = eval_int();
    if (Layer* layer = layer_lookup(number))
        layer->items.count = n < 0 ? 0 : n > layer->items.capacity ? layer->items.capacity : n;
}

}  // namespace

void layers_register_item_opcodes() {
    script_register(OP_set_layer_item, op_set_layer_item);
    script_register(OP_enable_layer_item, op_enable_layer_item);
    script_register(OP_load_hit_map, op_load_hit_map);
    script_register(OP_set_layer_item_count, op_set_layer_item_count);
}
