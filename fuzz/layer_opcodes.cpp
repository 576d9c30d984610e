// Fuzz target for the layers: the input is a list of instructions, each an opcode chosen from the
// layer, item, cursor and drawing opcodes by one byte, with its integer operands taken from the
// following bytes (small signed values, so buffer numbers, sizes and positions meet often). After
// every instruction the frame's hover, cursor and composition steps run on a 64 x 48 screen.
#include <stdlib.h>

#include <cstdint>
#include <vector>

#include "graphics/graphics.h"
#include "layers/layers.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "shell/shell.h"

namespace {

// Opcode and its number of integer operands (all E).
struct Choice {
    uint8_t opcode;
    int operands;
};
constexpr Choice CHOICES[] = {
    {OP_create_layer, 5}, {OP_show_layer, 2},        {OP_move_layer, 3},          {OP_resize_layer, 3},
    {OP_set_layer_opacity, 2}, {OP_set_layer_image, 2}, {OP_set_layer_item, 8}, {OP_enable_layer_item, 3},
    {OP_set_layer_item_count, 2}, {OP_create_colour, 4}, {OP_fill_rect, 8},      {OP_blit, 12},
    {OP_set_cursor, 1},
};

void setup_once() {
    static bool done = [] {
        setenv("ENGINE_DIALOGS", "", 1);
        script_register_control_opcodes();
        graphics_init();
        layers_init();
        settings_default(g_settings);
        g_settings.width = 64;
        g_settings.height = 48;
        g_window.screen = image_create(64, 48, false);
        g_window.width = 64;
        g_window.height = 48;
        g_window.depth = 24;
        return true;
    }();
    (void)done;
}

// Operand values: mostly -2..29 so that buffers 0-15 and small rectangles recur; a byte with the
// top bit set scales the value for the far coordinates and the background selectors.
int32_t value(uint8_t b) {
    const int32_t v = int32_t(b & 31) - 2;
    return b & 0x80 ? (b & 0x40 ? v * 256 + 10 : v * 70000000) : v;
}

void push_int(std::vector<uint8_t>& img, int32_t v) {
    img.insert(img.end(), {0x0F, uint8_t(uint32_t(v) >> 24), uint8_t(uint32_t(v) >> 16), uint8_t(uint32_t(v) >> 8),
                           uint8_t(v), 0xFF});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size > 4096) return 0;
    std::vector<uint8_t> img = {'K', 'V', 'S', 'y', 's', 'S', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    size_t at = 0;
    while (at < size) {
        const Choice& c = CHOICES[data[at++] % (sizeof CHOICES / sizeof CHOICES[0])];
        img.push_back(c.opcode);
        for (int i = 0; i < c.operands; ++i) push_int(img, value(at < size ? data[at++] : 0));
    }
    img.push_back(255);
    const uint32_t n = uint32_t(img.size());
    img[8] = uint8_t(n >> 16);
    img[9] = uint8_t(n >> 8);
    img[10] = uint8_t(n);

    script_reset();
    layers_reset();
    if (!variables_alloc(16, 16)) return 0;
    ScriptContext* ctx = context_create(img.data(), n);
    if (!ctx) return 0;
    ctx->owned = 1;
    context_start(ctx, false);
    for (int i = 0; i < 2000 && g_script.current; ++i) {
        script_step();
        InputSnapshot in{};
        in.mouse_x = i % 70 - 3;
        in.mouse_y = (i * 7) % 52 - 2;
        in.held[0] = (i / 3) & 1;
        in.held[1] = (i / 5) & 1;
        hover_frame_step(in);
        cursor_frame_step(in);
        screen_update();
    }
    script_reset();
    layers_reset();
    return 0;
}
