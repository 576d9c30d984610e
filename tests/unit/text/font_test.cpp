// Font buffers and the glyph cache on the installed IPA faces: entry counts and pools, the box
// filter's coverage tables, advances and measurement, replacement and the growing surface.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/font_backend.h"
#include "text/font.h"
#include "text/text.h"

namespace {

// CP932 face names.
const char* const MS_GOTHIC = "\x82l\x82r \x83S\x83V\x83" "b\x83N";         // ＭＳ ゴシック
const char* const MS_PGOTHIC = "\x82l\x82r \x82o\x83S\x83V\x83" "b\x83N";   // ＭＳ Ｐゴシック
const char* const MS_MINCHO = "\x82l\x82r \x96\xbe\x92\xa9";                 // ＭＳ 明朝
const char* const MS_PMINCHO = "\x82l\x82r \x82o\x96\xbe\x92\xa9";           // ＭＳ Ｐ明朝

constexpr uint32_t HIRAGANA_A = 0x82A0;      // あ
constexpr uint32_t HEAVY_HORIZONTAL = 0x84AA;  // ━, ink across the whole em

// Frees the font backend after the last test, as the engine does at close, so that a leak
// checker sees fontconfig's caches released.
struct FontBackendTeardown : ::testing::Environment {
    void TearDown() override { fonts_shutdown(); }
};
const ::testing::Environment* const g_teardown = ::testing::AddGlobalTestEnvironment(new FontBackendTeardown);

struct FontHolder {
    FontBuffer* f;
    explicit FontHolder(FontBuffer* font) : f(font) {}
    ~FontHolder() { font_destroy(f); }
    FontBuffer* operator->() const { return f; }
};

const GlyphEntry* find_entry(const FontBuffer* f, uint32_t code) {
    for (int32_t i = 0; i < f->entry_count; ++i)
        if (f->entries[i].code == code) return &f->entries[i];
    return nullptr;
}

// The glyph cache budget for one test; the default afterwards.
struct CacheBytes {
    explicit CacheBytes(int64_t bytes) { g_glyph_cache.bytes = bytes; }
    ~CacheBytes() { g_glyph_cache = GlyphCacheSettings{}; }
};

// Every filled entry is found through the code index, and every index slot names its entry.
void expect_index_consistent(const FontBuffer* f) {
    int32_t filled = 0;
    for (int32_t i = 0; i < f->entry_count; ++i) {
        const uint16_t code = f->entries[i].code;
        if (code == 0) continue;
        ++filled;
        EXPECT_EQ(f->index[code], i + 1) << "code " << code;
    }
    int32_t slots = 0;
    for (uint32_t code = 0; code < 65536; ++code)
        if (f->index[code]) {
            ++slots;
            EXPECT_EQ(f->entries[f->index[code] - 1].code, code);
        }
    EXPECT_EQ(slots, filled);
}

std::vector<uint8_t> coverage_of(const FontBuffer* f) {
    const GlyphEntry* g = f->current;
    return std::vector<uint8_t>(g->storage, g->storage + size_t(g->width) * size_t(f->size));
}

TEST(FontCreate, EntryCountPoolAndSurfaceFollowTheSize) {
    // N = budget / size^2 (at least 1, at most 65535); pool = size^2 N + 1024; surface width is
    // the size rounded up to a multiple of 4. The default budget is 8 MiB.
    struct Case { int64_t budget; int32_t size, entries, pool, surface_width; };
    const Case cases[] = {
        {65536, 1, 65535, 65535 + 1024, 4},     {65536, 16, 256, 65536 + 1024, 16},
        {65536, 17, 226, 289 * 226 + 1024, 20}, {65536, 45, 32, 2025 * 32 + 1024, 48},
        {65536, 46, 30, 2116 * 30 + 1024, 48},  {65536, 257, 1, 66049 + 1024, 260},
        {0, 24, 14563, 576 * 14563 + 1024, 24}, {0, 181, 256, 32761 * 256 + 1024, 184},
    };
    for (const Case& c : cases) {
        CacheBytes budget(c.budget ? c.budget : GlyphCacheSettings{}.bytes);
        FontHolder f(font_create(MS_GOTHIC, c.size, 400, 0, 0, 2));
        ASSERT_NE(f.f, nullptr) << "size " << c.size;
        EXPECT_EQ(f->entry_count, c.entries) << "size " << c.size;
        EXPECT_EQ(f->pool_capacity, c.pool) << "size " << c.size;
        EXPECT_EQ(f->pool_used, 0);
        EXPECT_EQ(f->surface_width, c.surface_width) << "size " << c.size;
        EXPECT_EQ(f->factor, 4);
        // Linked in array order, all empty.
        EXPECT_EQ(f->head, &f->entries[0]);
        for (int32_t i = 0; i < f->entry_count; ++i) {
            EXPECT_EQ(f->entries[i].code, 0);
            EXPECT_EQ(f->entries[i].next, i + 1 < f->entry_count ? &f->entries[i + 1] : nullptr);
        }
    }
}

TEST(FontCreate, QualityGivesFactorAndBadSizesGiveNoFont) {
    const int32_t factors[][2] = {{-3, 1}, {0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 16}, {99, 16}};
    for (const auto& q : factors) {
        FontHolder f(font_create(MS_GOTHIC, 12, 400, 0, 0, q[0]));
        ASSERT_NE(f.f, nullptr);
        EXPECT_EQ(f->factor, q[1]) << "quality " << q[0];
    }
    for (int32_t size : {0, -1, -46, 100000, 1 << 30})
        EXPECT_EQ(font_create(MS_GOTHIC, size, 400, 0, 0, 4), nullptr) << "size " << size;
}

TEST(FontCreate, WindowsFaceNamesMapToIpaFaces) {
    struct Case { const char* name; const char* family; };
    const Case cases[] = {
        {MS_GOTHIC, "IPAGothic"},   {MS_PGOTHIC, "IPAPGothic"}, {MS_MINCHO, "IPAMincho"},
        {MS_PMINCHO, "IPAPMincho"}, {"MS Gothic", "IPAGothic"}, {"ms pgothic", "IPAPGothic"},
        {"MS UI Gothic", "IPAPGothic"}, {"MS Mincho", "IPAMincho"}, {"MS PMincho", "IPAPMincho"},
        {"IPAMincho", "IPAMincho"},
    };
    for (const Case& c : cases) {
        FontHolder f(font_create(c.name, 16, 400, 0, 0, 0));
        ASSERT_NE(f.f, nullptr);
        EXPECT_STREQ(platform_font_family(f->face), c.family) << c.name;
    }
    // A name nothing matches, and a face without Japanese, are replaced by a Japanese face.
    for (const char* name : {"No Such Face 123", "DejaVu Sans", ""}) {
        FontHolder f(font_create(name, 16, 400, 0, 0, 0));
        ASSERT_NE(f->face, nullptr);
        EXPECT_EQ(std::string(platform_font_family(f->face)).substr(0, 3), "IPA") << name;
    }
}

TEST(GlyphCoverage, BlockInkCountsGoThroughTheFactorTables) {
    struct Case { int32_t factor, ink, coverage; };
    const Case cases[] = {
        {1, 0, 0},   {1, 1, 255}, {2, 1, 63},   {2, 3, 191},   {2, 4, 255},
        {4, 1, 32},  {4, 8, 185}, {4, 15, 255}, {4, 16, 255},  {4, 14, 251},
        {8, 1, 3},   {8, 64, 255}, {16, 1, 0},  {16, 2, 1},    {16, 256, 255},
    };
    for (const Case& c : cases) {
        // A 2 x 2 output; the ink goes into the block of output pixel (1, 1) only.
        const int32_t f = c.factor, pitch = 2 * f;
        std::vector<uint8_t> surface(size_t(pitch) * size_t(2 * f), 0);
        for (int32_t k = 0; k < c.ink; ++k) surface[size_t(f + k / f) * size_t(pitch) + size_t(f + k % f)] = 1;
        uint8_t out[4] = {9, 9, 9, 9};
        font_box_filter(surface.data(), pitch, f, 2, 2, out);
        EXPECT_EQ(out[3], c.coverage) << "factor " << f << ", " << c.ink << " ink pixels";
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 0);
        EXPECT_EQ(out[2], 0);
    }
}

TEST(GlyphCache, AdvancesFromTheFaceOrTheFixedAdvance) {
    // IPAGothic: 2048 units per em, Windows ascent 1802 + descent 401. A cell of 24 pixels is an
    // em of round(24 * 2048 / 2203) = 22 pixels: half-width 11, full-width 22.
    FontHolder gdi(font_create(MS_GOTHIC, 24, 400, 0, 0, 0));
    EXPECT_EQ(font_glyph(gdi.f, 'A'), 11);
    EXPECT_EQ(font_glyph(gdi.f, HIRAGANA_A), 22);
    EXPECT_EQ(platform_font_ascent(gdi->face), 20);  // round(24 * 1802 / 2203)

    FontHolder fixed(font_create(MS_PGOTHIC, 24, 400, 20, 0, 4));
    EXPECT_EQ(font_glyph(fixed.f, 'A'), 10);
    EXPECT_EQ(font_glyph(fixed.f, HIRAGANA_A), 20);

    struct Case { const char* text; int32_t gdi_width, fixed_width; };
    const Case cases[] = {
        {"", 0, 0},
        {"A", 11, 10},
        {"A\x82\xa0" "B", 44, 40},
        {"\x82\xa0\x82\xa0", 44, 40},
        {"A\x82", 11, 30},  // a lone lead byte: dropped by the face's widths, a whole advance fixed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font_measure(gdi.f, c.text), c.gdi_width) << "\"" << c.text << "\"";
        EXPECT_EQ(font_measure(fixed.f, c.text), c.fixed_width) << "\"" << c.text << "\"";
    }
}

TEST(GlyphCache, MeasuringEqualsTheDrawnAdvances) {
    // A proportional face at factor 4, where the advance is rounded up from the supersampled one.
    const char* text = "Wil\x82\xa0\x8a\xbf\xb1 .,!\r\x81\xa1";
    for (int32_t quality : {0, 2, 4}) {
        FontHolder f(font_create(MS_PGOTHIC, 21, 700, 0, 0, quality));
        int32_t drawn = 0;
        for (size_t i = 0; text[i];) {
            uint32_t code = uint8_t(text[i]);
            if (cp932_is_lead(uint8_t(code))) code = code * 256 + uint8_t(text[i + 1]), i += 2;
            else ++i;
            drawn += font_glyph(f.f, code);
        }
        EXPECT_EQ(font_measure(f.f, text), drawn) << "quality " << quality;
        EXPECT_GT(drawn, 0);
    }
}

TEST(GlyphCache, SingleEntryFontRasterisesOnEveryChange) {
    CacheBytes budget(46 * 46);
    FontHolder f(font_create(MS_MINCHO, 46, 400, 0, 0, 2));
    ASSERT_EQ(f->entry_count, 1);
    font_glyph(f.f, 'A');
    const std::vector<uint8_t> a = coverage_of(f.f);
    font_glyph(f.f, 'B');
    EXPECT_EQ(f->entries[0].code, 'B');
    EXPECT_NE(coverage_of(f.f), a);
    font_glyph(f.f, 'A');
    EXPECT_EQ(f->entries[0].code, 'A');
    EXPECT_EQ(coverage_of(f.f), a);
    EXPECT_EQ(f->pool_used, 46 * 48);  // one slice, reused
}

TEST(GlyphCache, LeastRecentlyUsedEntryIsReplaced) {
    CacheBytes budget(65536);
    FontHolder f(font_create(MS_GOTHIC, 16, 400, 0, 0, 1));
    ASSERT_EQ(f->entry_count, 256);
    const uint32_t first = 0x889F;  // 256 consecutive kanji codes from 亜 on
    for (uint32_t i = 0; i < 256; ++i) font_glyph(f.f, first + i);
    EXPECT_EQ(f->pool_used, 256 * 16 * 16);
    font_glyph(f.f, first);  // a hit: the oldest becomes the newest, nothing rasterised
    EXPECT_EQ(f->head->code, first);
    font_glyph(f.f, 0x8A9F);  // a miss with every entry full
    EXPECT_NE(find_entry(f.f, first), nullptr);
    EXPECT_EQ(find_entry(f.f, first + 1), nullptr) << "the least recently used entry goes";
    EXPECT_NE(find_entry(f.f, first + 2), nullptr);
    EXPECT_EQ(f->head->code, 0x8A9F);
    EXPECT_EQ(f->pool_used, 256 * 16 * 16) << "the replaced entry keeps its storage";
    expect_index_consistent(f.f);
}

TEST(GlyphCache, WideGlyphGrowsTheSurfaceForLaterEntries) {
    // At a cell of 4 pixels the em is 4 pixels; synthesised bold widens ━ beyond the 4-pixel surface.
    FontHolder f(font_create("IPAGothic", 4, 700, 0, 0, 0));
    font_glyph(f.f, 'A');
    ASSERT_EQ(f->surface_width, 4);
    EXPECT_EQ(f->current->storage_capacity, 4 * 4);
    font_glyph(f.f, HEAVY_HORIZONTAL);
    const int32_t width = f->current->width;
    ASSERT_GT(width, 4) << "the test needs a glyph wider than the surface";
    EXPECT_EQ(f->surface_width, (width + 3) / 4 * 4);
    EXPECT_EQ(f->current->storage_capacity, 4 * f->surface_width);
    font_glyph(f.f, 'B');
    EXPECT_EQ(f->current->storage_capacity, 4 * f->surface_width) << "every new entry gets the new size";
    EXPECT_EQ(find_entry(f.f, 'A')->storage_capacity, 16) << "old entries keep theirs";
}

TEST(GlyphCache, CompactionKeepsTheRecentEntriesThatFit) {
    // Size 45: 32 entries of need 45 x 48 = 2160 bytes; pool 2025 x 32 + 1024 = 65824 holds 30.
    CacheBytes budget(65536);
    FontHolder f(font_create(MS_GOTHIC, 45, 400, 0, 0, 0));
    ASSERT_EQ(f->entry_count, 32);
    const int32_t need = 45 * 48;
    for (uint32_t i = 0; i < 30; ++i) font_glyph(f.f, 0x889F + i);
    ASSERT_EQ(f->pool_used, 30 * need);
    // The 31st finds 65824 - 64800 = 1024 bytes free: the pool becomes 65824 + 2160 bytes and
    // the entries that fit in 65824 - 2160 = 63664 bytes are kept: 29 of them (62640).
    font_glyph(f.f, 0x889F + 30);
    EXPECT_EQ(f->pool_capacity, 65824 + need);
    EXPECT_EQ(f->pool_used, 30 * need);
    EXPECT_EQ(find_entry(f.f, 0x889F), nullptr) << "the oldest did not fit";
    for (uint32_t i = 1; i <= 30; ++i) EXPECT_NE(find_entry(f.f, 0x889F + i), nullptr) << i;
    // Every entry's storage lies inside the new pool, and filled entries lead the list.
    bool empty_seen = false;
    for (const GlyphEntry* e = f->head; e; e = e->next) {
        if (e->code == 0) empty_seen = true;
        else EXPECT_FALSE(empty_seen) << "a filled entry behind an empty one";
        if (e->storage) {
            EXPECT_GE(e->storage, f->pool);
            EXPECT_LE(e->storage + e->storage_capacity, f->pool + f->pool_capacity);
        }
    }
    expect_index_consistent(f.f);
    // The glyphs kept were copied along: a kept one redraws the same map as a fresh font.
    font_glyph(f.f, 0x889F + 5);
    const std::vector<uint8_t> kept = coverage_of(f.f);
    FontHolder fresh(font_create(MS_GOTHIC, 45, 400, 0, 0, 0));
    font_glyph(fresh.f, 0x889F + 5);
    EXPECT_EQ(kept, coverage_of(fresh.f));
}

TEST(GlyphCache, RandomUseOfASmallCacheGivesTheMapsOfALargeOne) {
    // 32 entries (with compaction) against a cache that holds every glyph: each request must give
    // the same map and advance, and the index must follow every replacement.
    std::vector<std::vector<uint8_t>> maps(80);
    std::vector<int32_t> advances(80);
    {
        FontHolder large(font_create(MS_GOTHIC, 45, 400, 0, 0, 2));
        for (uint32_t i = 0; i < 80; ++i) {
            advances[i] = font_glyph(large.f, 0x889F + i);
            maps[i] = coverage_of(large.f);
        }
    }
    CacheBytes budget(65536);
    FontHolder f(font_create(MS_GOTHIC, 45, 400, 0, 0, 2));
    std::mt19937 rng(5);
    for (int step = 0; step < 400; ++step) {
        // Mostly a recent few, sometimes any: hits, misses and compaction all happen.
        const uint32_t i = rng() % 4 ? rng() % 12 : rng() % 80;
        ASSERT_EQ(font_glyph(f.f, 0x889F + i), advances[i]) << "step " << step;
        ASSERT_EQ(coverage_of(f.f), maps[i]) << "step " << step << " glyph " << i;
        ASSERT_EQ(f->head->code, 0x889F + i);
        if (step % 50 == 0) expect_index_consistent(f.f);
    }
    expect_index_consistent(f.f);
}

// Packs a surface of 0/1 bytes into bits, pixel x at bit 7 - x % 8 of byte x / 8.
std::vector<uint8_t> pack_bits(const std::vector<uint8_t>& bytes, int32_t pitch, int32_t rows, int32_t row_bytes) {
    std::vector<uint8_t> bits(size_t(row_bytes) * size_t(rows), 0);
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < pitch; ++x)
            if (bytes[size_t(y) * pitch + x]) bits[size_t(y) * row_bytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    return bits;
}

TEST(GlyphCoverage, BitSurfaceFilterMatchesTheByteFilter) {
    // Random ink, sparse and dense, for every factor and widths that leave partial bytes.
    std::mt19937 rng(17);
    for (int32_t factor : {1, 2, 4, 8, 16})
        for (int32_t width : {1, 3, 4, 7, 12, 25}) {
            const int32_t pitch = factor * ((width + 3) & ~3), height = 5, rows = factor * height;
            const int32_t row_bytes = (pitch + 7) / 8;
            for (int density : {2, 5, 50}) {
                std::vector<uint8_t> surface(size_t(pitch) * size_t(rows));
                for (uint8_t& b : surface) b = rng() % 100 < uint32_t(density) * 2 ? 1 : 0;
                std::vector<uint8_t> from_bytes(size_t(width) * height, 7), from_bits(size_t(width) * height, 9);
                font_box_filter(surface.data(), pitch, factor, width, height, from_bytes.data());
                font_box_filter_bits(pack_bits(surface, pitch, rows, row_bytes).data(), row_bytes, factor, width,
                                     height, from_bits.data());
                ASSERT_EQ(from_bits, from_bytes) << "factor " << factor << " width " << width << " density " << density;
            }
        }
}

TEST(GlyphCoverage, BitDrawingSetsTheInkOfByteDrawing) {
    // Real glyphs, whole and clipped by a small surface on the right and at the bottom; bold ones
    // reach left of the pen. The bit surface starts with noise that must be kept.
    struct Case { const char* face; int32_t height, weight, width, rows; };
    const Case cases[] = {
        {MS_GOTHIC, 192, 400, 192, 192}, {MS_PGOTHIC, 96, 700, 100, 96}, {MS_MINCHO, 37, 400, 13, 20},
        {MS_PMINCHO, 24, 700, 24, 24},   {"IPAGothic", 4, 700, 4, 4},     {MS_GOTHIC, 64, 400, 33, 64},
    };
    const uint32_t codes[] = {'A', 'W', 'j', HIRAGANA_A, HEAVY_HORIZONTAL, 0x889F, 0x8A9F, 0x81A1, ' '};
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        PlatformFont* font = platform_font_open(c.face, c.height, c.weight);
        ASSERT_NE(font, nullptr);
        const int32_t row_bytes = (c.width + 7) / 8 + 1;
        for (uint32_t code : codes) {
            std::vector<uint8_t> bytes(size_t(c.width) * c.rows);
            for (uint8_t& b : bytes) b = rng() % 16 == 0;
            std::vector<uint8_t> bits = pack_bits(bytes, c.width, c.rows, row_bytes);
            platform_font_draw(font, code, bytes.data(), c.width, c.width, c.rows);
            platform_font_draw_bits(font, code, bits.data(), row_bytes, c.width, c.rows);
            ASSERT_EQ(bits, pack_bits(bytes, c.width, c.rows, row_bytes))
                << "height " << c.height << " surface " << c.width << "x" << c.rows << " code " << code;
        }
        platform_font_close(font);
    }
}

}  // namespace
