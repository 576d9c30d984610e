// The text feed's merging rules, run through a file sink: each case is a short sequence of draws
// and screen events, and the lines the feed must have sent for it, written out by hand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "textfeed/textfeed.h"

namespace {

// Two layers and a plain image to draw into; layer B has two side-by-side items.
int layer_a, layer_b, image_c;
std::set<const void*> hidden;
bool seen(const void* layer) { return !hidden.count(layer); }
int32_t item_at(const void* layer, int32_t x, int32_t y) {
    if (layer != &layer_b) return -1;
    return x < 100 ? 0 : 1;
}

// COPY puts the area (0, 0, 200, 100) of the image onto layer A at (100, 200), twice as large.
enum OpKind { DRAW, TICK, WAIT, HIDE, SHOW, CLEAR, PAINT, IDLE, COPY, IMAGE_PAINT, IMAGE_FREE };

struct Op {
    OpKind kind;
    const void* target = &layer_a;
    int32_t x = 0, y = 0;
    const char* text = "";  // UTF-8; "\r" is the carriage return
    int32_t size = 20;
};

Op draw(int32_t x, int32_t y, const char* text, int32_t size = 20, const void* target = &layer_a) {
    return Op{DRAW, target, x, y, text, size};
}
Op ev(OpKind kind, const void* target = &layer_a) { return Op{kind, target}; }

// Lays the text out as the text opcode does: a two-byte character advances by the size, a
// one-byte one by half of it, a carriage return goes back to x and down by the size plus 4.
void run_draw(const Op& op) {
    std::string cp932;
    ASSERT_TRUE(utf8_to_cp932(op.text, cp932)) << op.text;
    std::vector<FeedGlyph> glyphs;
    int32_t pen_x = op.x, pen_y = op.y;
    for (size_t i = 0; i < cp932.size();) {
        const uint8_t b = uint8_t(cp932[i]);
        if (b == 13) {
            pen_x = op.x;
            pen_y += op.size + 4;
            ++i;
            continue;
        }
        const bool two = cp932_is_lead(b);
        const uint16_t code = two ? uint16_t(b * 256 + uint8_t(cp932[i + 1])) : b;
        const int32_t advance = two ? op.size : op.size / 2;
        glyphs.push_back(FeedGlyph{code, pen_x, pen_y, advance});
        pen_x += advance;
        i += two ? 2 : 1;
    }
    const Rect drawn{op.x, op.y, pen_x, pen_y + op.size};
    textfeed_text(FeedDraw{op.target, op.target != &image_c, op.target == &layer_b ? 2 : op.target == &layer_a ? 1 : 3,
                           op.size, op.size + 4, glyphs.data(), glyphs.size(), drawn});
    // The change report of the draw itself, as the layer passes it on.
    if (op.target != &image_c) textfeed_layer_painted(op.target, drawn);
}

class TextFeedMerge : public ::testing::Test {
protected:
    std::string path;
    uint32_t now = 0;
    void SetUp() override {
        char name[] = "/tmp/textfeed-test-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path = name;
        hidden.clear();
        g_textfeed_hooks = TextFeedHooks{seen, item_at};
        std::string error;
        ASSERT_TRUE(textfeed_open(path, false, &error)) << error;
    }
    void TearDown() override {
        textfeed_close();
        g_textfeed_hooks = TextFeedHooks{};
        std::remove(path.c_str());
    }
    void run(const std::vector<Op>& ops) {
        textfeed_tick(now);
        for (const Op& op : ops) {
            switch (op.kind) {
                case DRAW: run_draw(op); break;
                case TICK: textfeed_tick(now += 16); break;
                case IDLE: textfeed_tick(now += FEED_IDLE_MS); break;
                case WAIT: textfeed_page_end(); break;
                case HIDE:
                    textfeed_layer_hidden(op.target);
                    hidden.insert(op.target);
                    break;
                case SHOW:
                    hidden.erase(op.target);
                    textfeed_layer_shown(op.target);
                    break;
                case CLEAR: textfeed_layer_cleared(op.target); break;
                case PAINT: textfeed_layer_painted(op.target, Rect{0, 0, 1000, 1000}); break;
                case COPY: textfeed_image_copied(&image_c, 0, 0, 200, 100, &layer_a, 1, 100, 200, 400, 200); break;
                case IMAGE_PAINT: textfeed_image_painted(&image_c, Rect{0, 0, 50, 50}); break;
                case IMAGE_FREE: textfeed_image_freed(&image_c); break;
            }
        }
    }
    std::vector<std::string> sent() {
        textfeed_page_end();
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

struct Case {
    const char* name;
    std::vector<Op> ops;
    std::vector<std::string> lines;
};

// One character per frame, with a shadow one pixel down and right drawn first.
std::vector<Op> typed(int32_t x, int32_t y, const std::vector<const char*>& chars, int32_t advance, bool shadow) {
    std::vector<Op> ops;
    for (const char* c : chars) {
        if (shadow) ops.push_back(draw(x + 1, y + 1, c));
        ops.push_back(draw(x, y, c));
        ops.push_back(ev(TICK));
        x += advance;
    }
    return ops;
}

std::vector<Op> join(std::vector<std::vector<Op>> parts) {
    std::vector<Op> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// An outline: the text at the eight neighbouring offsets, then in the middle.
std::vector<Op> outlined(int32_t x, int32_t y, const char* text) {
    std::vector<Op> ops;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) ops.push_back(draw(x + dx, y + dy, text));
    ops.push_back(draw(x, y, text));
    return ops;
}

TEST_F(TextFeedMerge, Cases) {
    const std::vector<Case> cases = {
        {"one character per frame", typed(10, 10, {"こ", "ん", "に", "ち", "は"}, 20, false), {"こんにちは"}},
        {"with shadows", typed(10, 10, {"雨", "が", "降", "る"}, 20, true), {"雨が降る"}},
        {"half-width and full-width mixed", typed(10, 10, {"O", "K", "だ"}, 10, false), {"OKだ"}},
        {"outlines, piece by piece", join({outlined(10, 10, "春は"), {ev(TICK)}, outlined(50, 10, "曙")}), {"春は曙"}},
        {"a whole line after its shadow", {draw(12, 12, "夜が明ける"), draw(10, 10, "夜が明ける")}, {"夜が明ける"}},
        {"a click wait ends a message",
         join({typed(10, 10, {"あ", "い"}, 20, false), {ev(WAIT)}, typed(50, 10, {"う"}, 20, false)}),
         {"あい", "う"}},
        {"the next line is another place", {draw(10, 10, "一行目"), draw(10, 34, "二行目")}, {"一行目", "二行目"}},
        {"a jump along the line is another place", {draw(10, 10, "左"), draw(200, 10, "右")}, {"左", "右"}},
        {"another layer", {draw(10, 10, "名前"), draw(30, 10, "台詞", 20, &layer_b)}, {"名前", "台詞"}},
        {"ruby after its characters",
         {draw(10, 30, "漢字を読む", 24), draw(12, 16, "かんじ", 12)},
         {"漢字《かんじ》を読む"}},
        {"ruby before its characters, typed",
         join({{draw(64, 16, "よ", 12), ev(TICK), draw(10, 30, "今日", 24), ev(TICK), draw(58, 30, "読", 24),
                ev(TICK), draw(82, 30, "む", 24)}}),
         {"今日読《よ》む"}},
        {"ruby over the first of two words",
         {draw(10, 30, "東京", 24), draw(10, 16, "とう", 12), draw(34, 16, "きょう", 12), draw(58, 30, "へ行く", 24)},
         {"東京《とうきょう》へ行く"}},
        {"a hidden layer's text goes out when it shows",
         {ev(HIDE), draw(10, 10, "待つ"), ev(WAIT), ev(SHOW)}, {"待つ"}},
        {"a hidden layer cleared before it showed", {ev(HIDE), draw(10, 10, "消える"), ev(WAIT), ev(CLEAR), ev(SHOW)}, {}},
        {"hiding the layer ends its message", {draw(10, 10, "見える"), ev(HIDE), draw(10, 10, "隠れた")}, {"見える"}},
        {"a redraw of the same text at the same place",
         {draw(10, 10, "セーブ"), ev(WAIT), ev(CLEAR), draw(10, 10, "セーブ"), ev(WAIT)},
         {"セーブ"}},
        {"the same place with another text", {draw(10, 10, "一"), ev(CLEAR), draw(10, 10, "二")}, {"一", "二"}},
        {"a text repeated at its place in later frames", {draw(10, 10, "点滅"), ev(TICK), draw(10, 10, "点滅")},
         {"点滅"}},
        {"a plain image never reaches the screen", {draw(10, 10, "裏", 20, &image_c), ev(WAIT)}, {}},
        {"an image's texts come with it onto a layer, once",
         {draw(12, 12, "題名", 20, &image_c), draw(10, 10, "題名", 20, &image_c), draw(10, 60, "副題", 20, &image_c),
          draw(10, 150, "外", 20, &image_c), draw(100, 10, "前", 20, &layer_a), ev(COPY), ev(WAIT), ev(COPY)},
         {"題名", "副題", "前"}},
        {"an image's text painted over or freed before the copy",
         {draw(10, 10, "消", 20, &image_c), ev(IMAGE_PAINT), draw(100, 60, "残", 20, &image_c), ev(IMAGE_FREE), ev(COPY)},
         {}},
        {"an image copied onto a hidden layer",
         {draw(10, 10, "隠", 20, &image_c), ev(HIDE), ev(COPY), ev(SHOW)}, {"隠"}},
        {"painting over the text ends it",
         {draw(10, 10, "前"), ev(PAINT), ev(TICK), draw(30, 10, "後")},
         {"前", "後"}},
        {"control characters and marks", {draw(10, 10, "行\t末"), ev(WAIT), draw(300, 100, "▼")}, {"行末"}},
        {"a carriage return inside one draw", {draw(10, 10, "first\rline")}, {"first line"}},
        {"a pause ends the message", {draw(10, 10, "間"), ev(IDLE), draw(30, 10, "後")}, {"間", "後"}},
        {"choices in items side by side", {draw(40, 10, "はい", 20, &layer_b), draw(100, 10, "いいえ", 20, &layer_b)},
         {"はい", "いいえ"}},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        const uint32_t before = g_textfeed.sent;
        run(c.ops);
        EXPECT_EQ(sent(), c.lines) << c.name;
        EXPECT_EQ(g_textfeed.sent - before, c.lines.size()) << c.name;
    }
}

TEST_F(TextFeedMerge, RubyCanBeDropped) {
    textfeed_close();
    std::string error;
    ASSERT_TRUE(textfeed_open(path, true, &error)) << error;
    run({draw(10, 30, "漢字を読む", 24), draw(12, 16, "かんじ", 12)});
    EXPECT_EQ(sent(), std::vector<std::string>{"漢字を読む"});
}

TEST_F(TextFeedMerge, PageTextIsWhatShows) {
    run({draw(10, 10, "一行目"), ev(WAIT), draw(10, 34, "二行目"), ev(WAIT), draw(10, 10, "名前", 20, &layer_b),
         ev(TICK), draw(10, 58, "三行")});
    EXPECT_EQ(textfeed_page_text(), "一行目\n二行目\n名前\n三行");
    // Text redrawn over the same place stands once on the page.
    run({ev(TICK), draw(10, 10, "名前", 20, &layer_b), ev(WAIT), ev(TICK), draw(10, 10, "名前", 20, &layer_b), ev(WAIT)});
    EXPECT_EQ(textfeed_page_text(), "一行目\n二行目\n三行\n名前");
    run({ev(HIDE, &layer_b)});
    EXPECT_EQ(textfeed_page_text(), "一行目\n二行目\n三行");
    run({ev(CLEAR)});
    EXPECT_EQ(textfeed_page_text(), "");
}

TEST(TextFeedSink, TargetsThatCannotBeOpened) {
    std::string error;
    for (const char* target : {"", "/nonexistent-folder/feed.txt", "ws://0.0.0.0:4000", "ws://192.168.1.2:80",
                               "ws://127.0.0.1:0", "ws://127.0.0.1:70000", "ws://127.0.0.1:x"}) {
        error.clear();
        EXPECT_FALSE(textfeed_open(target, false, &error)) << target;
        EXPECT_FALSE(error.empty()) << target;
    }
}

}  // namespace
