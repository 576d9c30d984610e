// The animated cursor: cursor definitions (BK_CURSOR buffers), choosing the cursor, and the
// per-frame step that moves the cursor layer with the mouse and walks the cell sequences.
#include <cstdlib>
#include <cstring>

#include "files/files.h"
#include "layers/layers.h"
#include "platform/platform.h"
#include "script/opcodes.h"
#include "shell/shell.h"

namespace {

constexpr int32_t CURSOR_Z = 99999;

bool digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Decimal digits at p (none: 0), capped so that long digit runs cannot overflow.
int32_t read_number(const uint8_t* p, const uint8_t* end, const uint8_t** after) {
    int64_t v = 0;
    for (; p < end && digit(*p); ++p) v = v * 10 + (*p - '0') > INT32_MAX ? INT32_MAX : v * 10 + (*p - '0');
    *after = p;
    return int32_t(v);
}

// Entries up to the line's carriage return (or line feed, or the end of the text); a comma before
// an entry is skipped, and any character that is not part of an entry ends the line.
void read_sequence(const uint8_t* p, const uint8_t* end, int32_t* out, int32_t* length) {
    *length = 0;
    while (p < end && *p != '\r' && *p != '\n' && *length < CURSOR_SEQUENCE_MAX) {
        if (*p == ',') ++p;
        bool negative = p < end && *p == '-';
        if (negative) ++p;
        if (p < end && !digit(*p) && *p != ',' && *p != '\r' && *p != '\n') break;
        const int32_t v = read_number(p, end, &p);
        out[(*length)++] = negative ? -v : v;
        if (p < end && *p != ',' && *p != '\r' && *p != '\n') break;
    }
}

void release_cursor(void* data) {
    auto* def = static_cast<CursorDef*>(data);
    CursorState& c = g_layers.cursor;
    // The active cursor's buffer lets it go: no cursor is shown any more.
    if (c.def == def) {
        layer_free(c.layer);
        c.layer = nullptr;
        c.def = nullptr;
    }
    image_free(def->strip);
    std::free(def);
}

void show_cell(Layer* layer, const CursorDef& def, int32_t cell) {
    const int64_t sx = int64_t(cell) * def.cell_width;
    if (sx + def.cell_width > def.strip->width) return;
    copy_rect(layer->image, 0, 0, def.strip, int32_t(sx), 0, def.cell_width, def.cell_height, true);
}

void drop_layer() {
    CursorState& c = g_layers.cursor;
    layer_free(c.layer);
    c.layer = nullptr;
    c.def = nullptr;
}

// The entry at step of sequence s, -1 when the step lies outside it.
int32_t entry(const CursorDef& d, int32_t s, int32_t step) {
    return step >= 0 && step < d.length[s] ? d.sequence[s][step] : -1;
}

// One step on: the next entry, following negative jumps; a step that leaves the sequence starts
// it again, and the walk gives up after as many jumps as there are entries.
int32_t next_step(const CursorDef& d, int32_t s, int32_t step) {
    const int32_t n = d.length[s];
    if (n == 0) return 0;
    step = step + 1;
    for (int32_t guard = 0; guard <= n; ++guard) {
        if (step < 0 || step >= n) step = 0;
        const int32_t e = d.sequence[s][step];
        if (e >= 0) return step;
        step += e;
    }
    // Only jumps: the walk stays on an entry of the sequence, which shows nothing.
    return step < 0 || step >= n ? 0 : step;
}

}  // namespace

bool cursor_parse(const uint8_t* text, size_t size, CursorDef* def) {
    const uint8_t* lines[6];
    const uint8_t* p = text;
    const uint8_t* end = text + size;
    for (int i = 0; i < 6; ++i) {
        lines[i] = p;
        if (i == 5) break;
        const void* lf = std::memchr(p, '\n', size_t(end - p));
        if (!lf) return false;
        p = static_cast<const uint8_t*>(lf) + 1;
    }
    const uint8_t* after;
    def->hot_x = read_number(lines[0], end, &after);
    def->hot_y = read_number(lines[1], end, &after);
    def->interval = read_number(lines[2], end, &after);
    for (int s = 0; s < 3; ++s) read_sequence(lines[3 + s], end, def->sequence[s], &def->length[s]);
    return true;
}

void cursor_load(int32_t number, const char* def_name, int32_t def_file, const char* image_name,
                 int32_t image_file) {
    BufferSlot* slot = buffer_slot_cleared(number);
    if (!slot) return;
    uint32_t image_size = 0, def_size = 0;
    uint8_t* image_bytes = resource_load(image_name, image_file, &image_size);
    uint8_t* def_bytes = image_bytes ? resource_load(def_name, def_file, &def_size) : nullptr;
    auto* def = static_cast<CursorDef*>(std::calloc(1, sizeof(CursorDef)));
    bool ok = def_bytes && def && cursor_parse(def_bytes, def_size, def);
    if (ok) {
        def->strip = decode_image_file(image_bytes, image_size);
        ok = def->strip != nullptr;
    }
    std::free(image_bytes);
    std::free(def_bytes);
    if (!ok) {
        std::free(def);
        return;
    }
    def->cell_width = def->cell_height = def->strip->height;
    buffer_store(slot, BK_CURSOR, def, 0);
}

void cursor_set(int32_t n, uint32_t now) {
    CursorState& c = g_layers.cursor;
    g_window.system_cursor = n == 0;
    platform_pointer_visible(n == 0);
    if (n <= 0) {
        drop_layer();
        return;
    }
    const auto* def = static_cast<const CursorDef*>(buffer_get(n, BK_CURSOR));
    if (!def) {
        drop_layer();
        return;
    }
    if (c.layer && (c.layer->image->width != def->cell_width || c.layer->image->height != def->cell_height))
        drop_layer();
    if (!c.layer) {
        auto* layer = static_cast<Layer*>(std::calloc(1, sizeof(Layer)));
        if (layer) layer->image = image_create(def->cell_width, def->cell_height, false);
        if (!layer || !layer->image) {
            std::free(layer);
            c.def = nullptr;
            return;
        }
        c.layer = layer;
    }
    Layer* l = c.layer;
    l->buffer_number = -1;
    l->background_kind = 0;
    l->background = SlotRef{-1, nullptr};
    l->z = CURSOR_Z;
    l->opacity = 255;
    // A strip without alpha shows its cells opaque, whatever an earlier strip left in the layer.
    if (!def->strip->alpha && l->image->alpha) {
        std::free(l->image->alpha);
        l->image->alpha = nullptr;
    }
    show_cell(l, *def, 0);
    layer_set_visible(l, true);
    layer_mark_dirty(l, true);
    c.def = def;
    c.sequence = 0;
    c.step = 0;
    c.shown = 0;
    c.last_step = now;
}

void cursor_animate(int32_t x, int32_t y, bool left_held, bool right_held, uint32_t now) {
    CursorState& c = g_layers.cursor;
    Layer* l = c.layer;
    if (!l || !c.def) return;
    const CursorDef& d = *c.def;
    if (x >= 0 && x < g_settings.width && y >= 0 && y < g_settings.height) {
        if (!l->visible) layer_set_visible(l, true);
        const int64_t lx = int64_t(x) - d.hot_x, ly = int64_t(y) - d.hot_y;
        if (l->x != lx || l->y != ly) layer_move(l, int32_t(lx), int32_t(ly));
    } else if (l->visible) {
        layer_set_visible(l, false);
    }
    const int32_t s = left_held ? 1 : right_held ? 2 : 0;
    if (s != c.sequence) {
        c.sequence = s;
        c.step = 0;
    } else {
        if (d.interval == 0 || uint32_t(now - c.last_step) <= uint32_t(d.interval)) return;
        c.last_step = now;
        c.step = next_step(d, s, c.step);
    }
    const int32_t cell = entry(d, s, c.step);
    if (l->visible && cell >= 0 && cell != c.shown) {
        c.shown = cell;
        show_cell(l, d, cell);
        layer_mark_dirty(l, true);
    }
}

int cursor_frame_due(uint32_t now) {
    const CursorState& c = g_layers.cursor;
    if (!c.layer || !c.def || !c.layer->visible || c.def->interval <= 0) return -1;
    // cursor_animate steps once more than the interval has passed.
    const uint32_t since = now - c.last_step;
    return since > uint32_t(c.def->interval) ? 0 : int(uint32_t(c.def->interval) - since) + 1;
}

void cursor_frame_step(const InputSnapshot& in) {
    cursor_animate(in.mouse_x, in.mouse_y, in.held[0] != 0, in.held[1] != 0, platform_ticks_ms());
}

namespace {

// E n.
void op_set_cursor() { cursor_set(eval_int(), platform_ticks_ms()); }

// E buffer, S definition file, E its number, S image file, E its number.
void op_load_cursor() {
    const int32_t number = eval_int();
    // The texts live in the script image, which stays put while the opcode runs.
    const char* def_name = read_string();
    const int32_t def_file = eval_int();
    const char* image_name = read_string();
    const int32_t image_file = eval_int();
    cursor_load(number, def_name, def_file, image_name, image_file);
}

}  // namespace

void layers_register_cursor_opcodes() {
    buffer_kind_set_release(BK_CURSOR, release_cursor);
    script_register(OP_set_cursor, op_set_cursor);
    script_register(OP_load_cursor, op_load_cursor);
}
