// The font and text opcodes: 16 create_font, 23 draw_text, 26 list_fonts and 90 measure_text,
// and the release of BK_FONT buffers.
#include "script/messages.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "text/font.h"
#include "text/text.h"

namespace {

void release_font(void* data) { font_destroy(static_cast<FontBuffer*>(data)); }

// A size below 1 (or a font the engine cannot hold) leaves the buffer empty.
void op_create_font() {
    const int32_t number = eval_int();
    const char* face = read_string();
    const int32_t size = eval_int(), weight = eval_int(), fixed_advance = eval_int();
    const int32_t line_pitch = eval_int(), quality = eval_int();
    if (g_script.code_overrun) return;
    BufferSlot* slot = buffer_slot_cleared(number);
    if (!slot) return;
    FontBuffer* font = font_create(face, size, weight, fixed_advance, line_pitch, quality);
    if (font) buffer_store(slot, BK_FONT, font, 0);
}

void op_draw_text() {
    const int32_t target_number = eval_int(), x = eval_int(), y = eval_int();
    const char* text = read_string();
    const int32_t font_number = eval_int(), colour_number = eval_int();
    const int32_t opacity = eval_int(), mode = eval_int();
    if (g_script.code_overrun) return;
    // Every lookup runs (and may report) before the combined report.
    auto* font = static_cast<FontBuffer*>(buffer_get(font_number, BK_FONT));
    auto* colour = static_cast<const ColourBuffer*>(buffer_get(colour_number, BK_COLOUR));
    BufferSlot* slot = buffer_slot(target_number);
    if (!font || !colour || !slot) {
        report_error(MSG_FONT_OR_COLOUR, colour_number, font_number);
        return;
    }
    if (slot->kind != BK_IMAGE && slot->kind != BK_LAYER) {
        report_error(MSG_DRAW_TARGET_KIND, target_number);
        return;
    }
    void* layer = nullptr;
    Image* image = graphics_image_of(target_number, &layer);
    if (!image) return;  // a layer while no layer subsystem serves its image
    std::vector<FeedGlyph> places;
    const Rect r = text_draw(text, x, y, font, image, *colour, opacity, mode, &places);
    textfeed_text(FeedDraw{layer ? layer : static_cast<void*>(image), layer != nullptr, target_number, font->size, font->line_pitch,
                           places.data(), places.size(), r});
    graphics_target_changed(layer, r);
}

void op_list_fonts() {
    const int32_t mode = eval_int();
    if (g_script.code_overrun) return;
    std::vector<std::string> names;
    if (mode >= 0 && mode <= 2) names = font_list_select(platform_font_enumerate(), mode);
    const int32_t count = names.size() < size_t(FONT_LIST_MAX) ? int32_t(names.size()) : FONT_LIST_MAX;
    set_is(0, count);
    for (int32_t i = 0; i < count; ++i) store_string_var(1, i, names[size_t(i)].c_str());
}

void op_measure_text() {
    const int32_t number = eval_int();
    const char* text = read_string();
    if (g_script.code_overrun) return;
    auto* font = static_cast<FontBuffer*>(buffer_get(number, BK_FONT));
    set_is(0, font ? font_measure(font, text) : 0);
}

}  // namespace

void fonts_register_opcodes() {
    buffer_kind_set_release(BK_FONT, release_font);
    script_register(OP_create_font, op_create_font);
    script_register(OP_draw_text, op_draw_text);
    script_register(OP_list_fonts, op_list_fonts);
    script_register(OP_measure_text, op_measure_text);
}

void fonts_shutdown() { platform_fonts_shutdown(); }
