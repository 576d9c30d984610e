// Layers: the on-screen layers and their composition into the screen image, items and hit maps,
// hover highlights and the layer opcodes. All of it is main-thread state kept in g_layers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/graphics.h"
#include "script/script.h"

// ---- Buffer slot references ------------------------------------------------------------------

// A reference to a buffer slot, not to its content: the content is looked up each time it is
// used. A local slot (200-255) belongs to the context that was running when the reference was
// made and is reachable only while that context is alive (running, or held by a global script
// buffer); afterwards the reference reads as empty, so it never points into freed memory. (A
// later context at the same address would be taken for the owner: its slot is still live memory
// and its content is checked by kind like any other.)
struct SlotRef {
    int32_t number;           // -1: no slot
    ScriptContext* context;   // the owner of a local slot; compared, never read, once it is gone
};

// The reference to buffer `number` as the running context sees it; none for a number outside
// 0-255 or a local number while no context runs. Reports nothing.
SlotRef slot_ref_make(int32_t number);
// The slot, or null when there is none or its context is gone.
BufferSlot* slot_ref_get(const SlotRef& ref);

// ---- Layers ----------------------------------------------------------------------------------

struct LayerItem {
    uint8_t enabled;  // disabled items are neither hit nor highlighted
    int32_t kind;     // item kind: 1 and 9/10 image strips, 2-8 colours; 0 or less never highlights
    SlotRef source;   // image strip or colour
    int32_t x, y;     // Layer coordinates; for hit testing negative values count from the far edge
    int32_t width, height;
    int32_t value;    // the hit value reported when the item is picked
};

struct ItemTable {
    int32_t capacity;    // records allocated
    int32_t count;       // records looked at by hit testing and hovering: 0..capacity
    LayerItem* records;  // zero-filled when allocated; null while the capacity is 0
};

// One heap record per layer, held by a BK_LAYER buffer (or by the cursor). The first member is
// the layer's Image, which drawing code in other subsystems reaches through g_layer_hooks.
struct Layer {
    Image* image;             // owned; never null while the record exists
    uint8_t visible;          // 1 exactly while the layer is in the layer list
    int32_t x, y;             // top-left corner on the game screen
    int32_t background_kind;  // 1 nine-slice frame, 2 tile, 3 colour; other values: none
    int32_t buffer_number;    // the buffer holding the layer; negative: never hit-tested
    int32_t z;                // larger is nearer the viewer
    uint8_t opacity;          // 0 takes no part in composition
    SlotRef background;       // background source
    ItemTable items;
    uint8_t* hit_map;         // owned, hit_map_width x hit_map_height bytes, or null
    int32_t hit_map_width, hit_map_height;  // the image size the map was loaded for
    uint8_t hit_map_enabled;
    Layer* previous;          // layer list links, meaningful only while visible
    Layer* next;
};

// The highlight drawn by the hover step.
struct HoverState {
    int32_t buffer = -1;    // highlighted buffer number, -1 when none
    int32_t item = -1;      // highlighted item index, -1 when none
    uint8_t left_held = 0;  // the left-button state the highlight was drawn with
    uint8_t drawn = 0;      // the saved background holds what the highlight covers
    Image* saved = nullptr; // owned; reused while its size fits
    int32_t saved_x = 0, saved_y = 0;
};

constexpr int CURSOR_SEQUENCE_MAX = 256;  // entries read per sequence line

// The object of a BK_CURSOR buffer: a strip of square cells and three cell sequences (no button,
// left held, right held). An entry of 0 or more is a cell; -k jumps back k entries.
struct CursorDef {
    int32_t cell_width, cell_height;  // both the strip's height
    int32_t hot_x, hot_y;             // the cell point that lies on the mouse position
    int32_t interval;                 // milliseconds between steps; 0: no animation
    Image* strip;                     // owned
    int32_t length[3];
    int32_t sequence[3][CURSOR_SEQUENCE_MAX];
};

// The animated cursor: a layer of its own (buffer number -1, z 99999) showing the active def.
struct CursorState {
    Layer* layer = nullptr;           // owned; null while the system arrow or nothing shows
    const CursorDef* def = nullptr;   // the active definition, forgotten when its buffer lets it go
    int32_t sequence = 0;             // 0-2
    int32_t step = 0;
    int32_t shown = 0;                // the cell in the layer's image
    uint32_t last_step = 0;           // milliseconds
};

// The layer subsystem's engine-wide state.
struct LayersState {
    Layer* head = nullptr;        // bottom-most visible layer
    Layer* tail = nullptr;        // top-most visible layer
    Rect screen_dirty{0, 0, 0, 0};  // game-screen area to recompose, union of the marks since the last update
    HoverState hover;
    CursorState cursor;
};
extern LayersState g_layers;

// Registers the layer kind, the layer-target hooks of the drawing code, the frame-loop hooks and
// the layer opcodes.
void layers_init();
// Frees the cursor layer and the hover state's saved image at engine close (the other layers
// live in buffers).
void layers_shutdown();
// The same, then a fresh state: empty layer list, screen dirty rectangle and hover state (tests
// call it after releasing their buffers).
void layers_reset();

// The layer's screen rectangle (x, y, x + width, y + height), saturated to the 32-bit range.
Rect layer_rect(const Layer* layer);

// Frees the buffer's content and stores a new hidden layer of w x h at (0, 0) with opacity 255,
// painted from the background selector (kind x 256 + source buffer). A number outside 0-255 is
// reported; a size no image can have (0, negative, beyond the image limits) leaves the buffer
// empty.
void layer_create(int32_t number, int32_t width, int32_t height, int32_t background_selector, int32_t z);
// Hides the layer (marking its area), then frees its image, items, hit map and the record.
void layer_free(Layer* layer);
// Shows or hides; a newly shown layer goes above every layer of lower or equal z. True.
bool layer_set_visible(Layer* layer, bool show);
// For a visible layer: adds the whole rectangle (whole) or the image's dirty rectangle to the
// screen dirty rectangle and empties the image's dirty rectangle. A hidden layer keeps its own.
void layer_mark_dirty(Layer* layer, bool whole);
// Marks the old and the new area.
bool layer_move(Layer* layer, int32_t x, int32_t y);
// Clamps to 0-255 and marks the whole layer.
bool layer_set_opacity(Layer* layer, int32_t value);
// Copies the image (and its alpha) into the layer, which takes the image's size. False when
// either is missing or a new layer image cannot be had.
bool layer_set_image(Layer* layer, const Image* image);
// A negative side keeps the current one; repaints the background even at the same size. A size
// no image can have keeps the old image (the background is still repainted).
bool layer_resize(Layer* layer, int32_t width, int32_t height);
// Repaints the image from the background source (when it holds the kind the background needs),
// then marks the whole layer.
void layer_fill_background(Layer* layer);

// Recomposes the screen dirty rectangle (clipped to the configured screen) from every visible
// layer into the ScreenImage, presents it and empties the rectangle. Nothing without layers.
void screen_update();

// The layer in a buffer through the typed lookup (which reports a bad number or kind), or null.
Layer* layer_lookup(int32_t number);
// Opcodes 4, 18, 47, 59, 67, 78.
void layers_register_opcodes();

// ---- Items, hit maps and hover ----------------------------------------------------------------

// Sets record `index` (enabled, kind = look >> 8, source = buffer look & 255 of the running
// context, rectangle, value), growing the table to index + 8 records when needed and the count to
// index + 1. False for a negative index, one beyond 65535, or no memory (nothing changes).
bool layer_set_item(ItemTable& table, int32_t index, int32_t look, int32_t x, int32_t y, int32_t w, int32_t h,
                    int32_t value);
// The highest enabled item of the first `count` containing the layer point, or -1. A negative item
// x (y) counts from the layer's right (bottom) edge.
int32_t layer_hit_item(const Layer* layer, int32_t px, int32_t py);

struct PickResult {
    int32_t buffer;  // buffer number of the picked layer, -1 when none
    int32_t item;    // item index, -1 when none
    int32_t value;   // the item's value, else the enabled hit map's byte, else 0
    Layer* layer;    // the picked layer, null when none
};
// The top-most hit-testable layer under the screen point: a pixel with alpha below 32 lets the
// point through, except over an item of kind 10. A hit map loaded for another image size than the
// layer's present one is not used.
PickResult layer_pick(int32_t x, int32_t y);
// Puts the saved background back into the highlighted layer (if its buffer still holds a layer)
// and forgets the highlight.
void hover_clear();
// Saves what the item covers and draws its hover (left up) or pressed (left held) look.
void hover_draw(int32_t index, Layer* layer, bool left_held);
// When the pick or the left button changed since the highlight: clear it and draw the new one.
void hover_step(const PickResult& pick, bool left_held);
// The frame loop's hover step: layer_pick at the mouse into the snapshot, then hover_step.
void hover_frame_step(InputSnapshot& in);
// Opcodes 14, 24, 46, 56.
void layers_register_item_opcodes();

// ---- Animated cursor -------------------------------------------------------------------------

// Reads a cursor definition text (six lines: hot-spot x, hot-spot y, interval, three sequences).
// False when it has fewer than five line ends (the sixth line may end with the text).
bool cursor_parse(const uint8_t* text, size_t size, CursorDef* def);
// Frees the buffer's content and stores the cursor made from the two files; a file that cannot
// be read or decoded leaves the buffer empty without a message.
void cursor_load(int32_t number, const char* def_name, int32_t def_file, const char* image_name,
                 int32_t image_file);
// 0: the system arrow; negative: no cursor; positive: the cursor in that buffer (a wrong kind is
// reported and acts as negative). `now` in milliseconds.
void cursor_set(int32_t n, uint32_t now);
// Shows, hides and moves the cursor layer within the screen and steps the animation.
void cursor_animate(int32_t x, int32_t y, bool left_held, bool right_held, uint32_t now);
// The frame loop's cursor step: cursor_animate with the snapshot and the clock.
void cursor_frame_step(const InputSnapshot& in);
// The frame loop's cursor_due hook: milliseconds until the shown cursor's next animation step, -1
// when none shows or its definition does not animate.
int cursor_frame_due(uint32_t now);
// Opcodes 5 and 17.
void layers_register_cursor_opcodes();
