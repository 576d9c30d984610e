// Text drawing against its baseline: a 40-character line of cached glyphs, and the 40 masked
// fills of the same glyph maps at the same places alone. Both report items_per_second =
// characters per second, so text_line_cached / masked_fills_alone >= 0.5 is the budget of at
// most twice the time. Also the first drawing of 400 distinct kanji (every glyph rasterised, at
// factors 4, 8 and 16), the same page redrawn from the cache, and measuring the line,
// proportional and fixed advance.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "text/font.h"

namespace {

const char* const MS_PGOTHIC = "\x82l\x82r \x82o\x83S\x83V\x83" "b\x83N";  // ＭＳ Ｐゴシック
constexpr ColourBuffer COLOUR{250, 240, 230};
constexpr int32_t SIZE = 24;

// 40 characters: kanji, kana and Latin letters mixed as in dialogue text.
std::string line_40() {
    std::string s;
    const char* pieces[] = {"\x8a\xbf", "\x8e\x9a", "\x82\xa0", "\x82\xa2", "A", "b", "\x83" "A", "\x81" "B"};
    for (int i = 0; i < 40; ++i) s += pieces[i % 8];
    return s;
}

// The next 400 distinct kanji codes from 亜 on (valid trail bytes 0x40-0x7E, 0x80-0xFC).
std::vector<std::string> kanji_400() {
    std::vector<std::string> out;
    for (uint32_t lead = 0x88; out.size() < 400; ++lead)
        for (uint32_t t = lead == 0x88 ? 0x9F : 0x40; t <= 0xFC && out.size() < 400; ++t)
            if (t != 0x7F) out.push_back(std::string{char(lead), char(t)});
    return out;
}

struct Target {
    Image* image;
    explicit Target(int32_t w = 1280, int32_t h = 64) : image(image_create(w, h, false)) {}
    ~Target() { image_free(image); }
};

// The 400 kanji as a page of 20 lines of 20, each line ended by a carriage return.
std::string page_400() {
    std::string text;
    const std::vector<std::string> kanji = kanji_400();
    for (size_t i = 0; i < kanji.size(); ++i) {
        text += kanji[i];
        if (i % 20 == 19) text += '\r';
    }
    return text;
}

void text_line_cached(benchmark::State& state) {
    FontBuffer* font = font_create(MS_PGOTHIC, SIZE, 400, 0, SIZE, 4);
    Target t;
    const std::string line = line_40();
    text_draw(line.c_str(), 4, 4, font, t.image, COLOUR, 200, 0);  // every glyph cached
    for (auto _ : state) {
        text_draw(line.c_str(), 4, 4, font, t.image, COLOUR, 200, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 40);
    font_destroy(font);
}

// The same fills with the glyph maps collected beforehand: what drawing costs without the cache.
void masked_fills_alone(benchmark::State& state) {
    FontBuffer* font = font_create(MS_PGOTHIC, SIZE, 400, 0, SIZE, 4);
    Target t;
    struct Fill { int32_t x, width; std::vector<uint8_t> mask; };
    std::vector<Fill> fills;
    const std::string line = line_40();
    int32_t x = 4;
    for (size_t i = 0; i < line.size();) {
        uint32_t code = uint8_t(line[i]);
        if (cp932_is_lead(uint8_t(code))) code = code * 256 + uint8_t(line[i + 1]), i += 2;
        else ++i;
        const int32_t advance = font_glyph(font, code);
        const GlyphEntry* g = font->current;
        fills.push_back(Fill{x, g->width, std::vector<uint8_t>(g->storage, g->storage + g->width * SIZE)});
        x += advance;
    }
    for (auto _ : state) {
        for (const Fill& f : fills)
            fill_rect(t.image, f.x, 4, f.width, SIZE, COLOUR.r, COLOUR.g, COLOUR.b, f.mask.data(), f.width, 200, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 40);
    font_destroy(font);
}

// A new font each time: 400 misses, every glyph rasterised.
// Arguments: quality (2: factor 4, 3: factor 8, 4: factor 16).
void first_draw_400_kanji(benchmark::State& state) {
    const std::string text = page_400();
    Target t(640, 480);
    for (auto _ : state) {
        state.PauseTiming();
        FontBuffer* font = font_create(MS_PGOTHIC, SIZE, 400, 0, SIZE, int32_t(state.range(0)));
        state.ResumeTiming();
        text_draw(text.c_str(), 0, 4, font, t.image, COLOUR, 255, 0);
        state.PauseTiming();
        font_destroy(font);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 400);
}

// The same page again with every glyph cached: what a redrawn page of text costs.
void page_400_kanji_warm(benchmark::State& state) {
    const std::string text = page_400();
    Target t(640, 480);
    FontBuffer* font = font_create(MS_PGOTHIC, SIZE, 400, 0, SIZE, 3);
    text_draw(text.c_str(), 0, 4, font, t.image, COLOUR, 255, 0);
    for (auto _ : state) {
        text_draw(text.c_str(), 0, 4, font, t.image, COLOUR, 255, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 400);
    font_destroy(font);
}

// Arguments: fixed advance (0 = the face's widths).
void measure_line(benchmark::State& state) {
    FontBuffer* font = font_create(MS_PGOTHIC, SIZE, 400, int32_t(state.range(0)), SIZE, 4);
    const std::string line = line_40();
    for (auto _ : state) benchmark::DoNotOptimize(font_measure(font, line.c_str()));
    state.SetItemsProcessed(state.iterations() * 40);
    font_destroy(font);
}

}  // namespace

BENCHMARK(text_line_cached);
BENCHMARK(masked_fills_alone);
BENCHMARK(first_draw_400_kanji)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(page_400_kanji_warm)->Unit(benchmark::kMillisecond);
BENCHMARK(measure_line)->Arg(0)->Arg(24);
BENCHMARK_MAIN();
