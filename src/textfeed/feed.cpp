// The merging rules of the text feed: draws that continue a line grow one message, repeats at small offsets are shadows or
// redraws, small text just above the line is its ruby; a message ends at a click wait, when its
// layer is hidden, cleared or painted over, when drawing starts elsewhere, or after a pause.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/encoding.h"
#include "platform/text_sink.h"
#include "textfeed/textfeed.h"

TextFeedState g_textfeed;
TextFeedHooks g_textfeed_hooks;

namespace {

constexpr size_t REMEMBERED_MAX = 4096;  // places whose last text is kept
constexpr size_t PIECES_MAX = 4096;      // draws kept to recognise repeats
constexpr size_t PAGE_MAX = 256;         // messages kept as the page

// How far a repeat may lie from the first draw (a shadow or an outline), and how far a
// continuing draw may miss the pen.
int32_t slack(int32_t size) { return std::max<int32_t>(2, size / 8); }

bool near(int32_t a, int32_t b, int32_t d) { return std::abs(int64_t(a) - int64_t(b)) <= d; }

Rect unite(const Rect& a, const Rect& b) {
    if (rect_empty(a)) return b;
    if (rect_empty(b)) return a;
    return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

bool rect_meets(const Rect& a, const Rect& b) {
    return !rect_empty(a) && !rect_empty(b) && a.left < b.right && b.left < a.right && a.top < b.bottom &&
           b.top < a.bottom;
}

bool shown(const void* target) { return !g_textfeed_hooks.layer_shown || g_textfeed_hooks.layer_shown(target); }

int32_t item_at(const FeedDraw& d) {
    if (!g_textfeed_hooks.item_at || d.count == 0) return -1;
    return g_textfeed_hooks.item_at(d.target, d.glyphs[0].x, d.glyphs[0].y + d.size / 2);
}

std::string codes_of(const FeedDraw& d) {
    std::string s;
    for (size_t i = 0; i < d.count; ++i) {
        s += char(d.glyphs[i].code >> 8);
        s += char(d.glyphs[i].code & 255);
    }
    return s;
}

void append_chars(std::vector<FeedChar>& out, const FeedDraw& d) {
    for (size_t i = 0; i < d.count; ++i) {
        const FeedGlyph& g = d.glyphs[i];
        out.push_back(FeedChar{g.code, g.x, int32_t(int64_t(g.x) + g.advance), g.y});
    }
}

void forget_page(const void* layer, const Rect* under);
void shown_or_held(const FeedShown& text);
void image_text(const FeedDraw& d);

// Sends (or, at the place it was last sent from with the same text, only shows) an ended text.
void deliver(const FeedShown& text) {
    TextFeedState& f = g_textfeed;
    FeedPlace* place = nullptr;
    for (FeedPlace& p : f.remembered)
        if (p.buffer == text.buffer && p.x == text.x && p.y == text.y) place = &p;
    const bool repeat = place && place->text == text.text;
    if (!place) {
        if (f.remembered.size() >= REMEMBERED_MAX) f.remembered.clear();
        f.remembered.push_back(FeedPlace{text.buffer, text.x, text.y, text.text});
    } else {
        place->text = text.text;
    }
    if (!repeat && f.sink) {
        if (platform_text_sink_send(f.sink, text.text)) {
            ++f.sent;
        } else {
            // A reader that went away (a closed pipe, a full disk) ends the feed, not the game.
            std::fprintf(stderr, "engine: the text feed %s cannot be written; it stops\n", f.target.c_str());
            platform_text_sink_close(f.sink);
            f.sink = nullptr;
        }
    }
    // A text drawn where another one was replaces it on the page.
    forget_page(text.target, &text.box);
    if (f.page.size() >= PAGE_MAX) f.page.erase(f.page.begin());
    f.page.push_back(text);
}

// Ends the message being written: sent when its layer shows, held while the layer is hidden,
// dropped when it went into a plain image or holds no text.
void end_current() {
    TextFeedState& f = g_textfeed;
    FeedMessage m = std::move(f.current);
    f.current = FeedMessage{};
    if (!m.target) return;
    const std::string cp932 = textfeed_compose(m, f.drop_ruby);
    if (cp932.empty()) return;
    shown_or_held(FeedShown{m.target, m.box, cp932_to_utf8(cp932), m.buffer, m.key_x, m.key_y});
}

void start_message(const FeedDraw& d) {
    FeedMessage& m = g_textfeed.current;
    m = FeedMessage{};
    ++g_textfeed.serial;
    m.target = d.target;
    m.buffer = d.buffer;
    m.item = item_at(d);
    m.key_x = d.glyphs[0].x;
    m.key_y = d.glyphs[0].y;
    m.size = d.size;
    m.pitch = d.line_pitch;
    m.left = d.glyphs[0].x;
    m.line_top = d.glyphs[d.count - 1].y;
    const FeedGlyph& last = d.glyphs[d.count - 1];
    m.pen = int32_t(int64_t(last.x) + last.advance);
    append_chars(m.base, d);
}

// Small text just above the line being written (and within its reach): its reading.
bool is_ruby_of(const FeedMessage& m, const FeedDraw& d) {
    if (m.base.empty() || int64_t(d.size) * 10 > int64_t(m.size) * 7) return false;
    const int32_t bottom = d.glyphs[0].y + d.size;
    if (bottom > m.line_top + slack(m.size) || bottom < m.line_top - m.size / 2) return false;
    return d.glyphs[0].x >= m.left - m.size && d.glyphs[0].x <= m.pen + 2 * m.size;
}

// The line text comes after its ruby: everything so far is small text just above this draw.
bool is_base_of_ruby(const FeedMessage& m, const FeedDraw& d) {
    if (!m.ruby.empty() || m.base.empty() || int64_t(m.size) * 10 > int64_t(d.size) * 7) return false;
    const int32_t top = d.glyphs[0].y;
    for (const FeedChar& c : m.base) {
        const int32_t bottom = c.top + m.size;
        if (bottom > top + slack(d.size) || bottom < top - d.size / 2) return false;
    }
    return m.left >= d.glyphs[0].x - d.size && m.left <= d.glyphs[d.count - 1].x + 2 * d.size;
}

// The draw goes on with the line being written: the same baseline, from where the pen stands (or a
// little further, at most one character), within the same item. Another line is another place.
bool continues(const FeedMessage& m, const FeedDraw& d) {
    if (item_at(d) != m.item) return false;
    const FeedGlyph& g = d.glyphs[0];
    const int32_t s = slack(m.size);
    const bool same_baseline = near(int64_t(g.y) + d.size, int64_t(m.line_top) + m.size, s);
    return same_baseline && g.x >= m.pen - s && g.x <= m.pen + m.size;
}

bool is_repeat(const FeedDraw& d, const std::string& codes) {
    const int32_t s = slack(d.size);
    const TextFeedState& f = g_textfeed;
    for (const FeedPiece& p : f.pieces)
        if (p.target == d.target && p.codes == codes && near(p.x, d.glyphs[0].x, s) && near(p.y, d.glyphs[0].y, s) &&
            (p.tick == f.tick || (f.current.target == d.target && p.message == f.serial)))
            return true;
    return false;
}

constexpr size_t IMAGE_TEXTS_MAX = 4096;

// Keeps a draw into a plain image as one text of that image, unless it repeats one nearby.
void image_text(const FeedDraw& d) {
    FeedMessage m;
    m.size = d.size;
    append_chars(m.base, d);
    std::string cp932 = textfeed_compose(m, true);
    if (cp932.empty()) return;
    auto& texts = g_textfeed.image_texts;
    const int32_t s = slack(d.size);
    for (const FeedImageText& t : texts)
        if (t.image == d.target && t.cp932 == cp932 && near(t.x, d.glyphs[0].x, s) && near(t.y, d.glyphs[0].y, s))
            return;
    if (texts.size() >= IMAGE_TEXTS_MAX) texts.erase(texts.begin());
    texts.push_back(FeedImageText{d.target, d.drawn, d.glyphs[0].x, d.glyphs[0].y, std::move(cp932)});
}

// The point (x, y) of the area src, scaled into dst.
int32_t scale_x(int32_t x, const Rect& src, const Rect& dst) {
    const int64_t sw = int64_t(src.right) - src.left, dw = int64_t(dst.right) - dst.left;
    return int32_t(dst.left + (sw > 0 ? (int64_t(x) - src.left) * dw / sw : 0));
}
int32_t scale_y(int32_t y, const Rect& src, const Rect& dst) {
    const int64_t sh = int64_t(src.bottom) - src.top, dh = int64_t(dst.bottom) - dst.top;
    return int32_t(dst.top + (sh > 0 ? (int64_t(y) - src.top) * dh / sh : 0));
}

// Hands an ended text of a layer on: sent when the layer shows, else held until it does.
void shown_or_held(const FeedShown& text) {
    if (shown(text.target)) deliver(text);
    else g_textfeed.held.push_back(text);
}

void forget_held(const void* layer, const Rect* under) {
    auto& held = g_textfeed.held;
    held.erase(std::remove_if(held.begin(), held.end(),
                              [&](const FeedShown& h) { return h.target == layer && (!under || rect_meets(h.box, *under)); }),
               held.end());
}

void forget_page(const void* layer, const Rect* under) {
    auto& page = g_textfeed.page;
    page.erase(std::remove_if(page.begin(), page.end(),
                              [&](const FeedShown& h) { return h.target == layer && (!under || rect_meets(h.box, *under)); }),
               page.end());
}

}  // namespace

bool textfeed_open(const std::string& target, bool drop_ruby, std::string* error) {
    TextSink* sink = platform_text_sink_open(target, error);
    if (!sink) return false;
    g_textfeed.sink = sink;
    g_textfeed.drop_ruby = drop_ruby;
    g_textfeed.target = target;
    return true;
}

void textfeed_close() {
    end_current();
    platform_text_sink_close(g_textfeed.sink);
    const uint32_t sent = g_textfeed.sent;  // for the porting report
    g_textfeed = TextFeedState{};
    g_textfeed.sent = sent;
}

void textfeed_tick(uint32_t now_ms) {
    TextFeedState& f = g_textfeed;
    ++f.tick;
    f.now_ms = now_ms;
    if (f.current.target && now_ms - f.current.last_ms >= FEED_IDLE_MS) end_current();
    // Repeats are recognised against this frame's draws and the message being written.
    f.pieces.erase(std::remove_if(f.pieces.begin(), f.pieces.end(),
                                  [&](const FeedPiece& p) { return !f.current.target || p.message != f.serial; }),
                   f.pieces.end());
}

void textfeed_text(const FeedDraw& d) {
    TextFeedState& f = g_textfeed;
    f.text_target = d.target;
    f.text_rect = d.drawn;
    if (d.count == 0 || d.size <= 0) return;
    if (!d.on_layer) {
        image_text(d);
        return;
    }
    const std::string codes = codes_of(d);
    if (is_repeat(d, codes)) return;

    FeedMessage& m = f.current;
    if (m.target == d.target && is_ruby_of(m, d)) {
        if (m.ruby.empty()) m.ruby_size = d.size;
        append_chars(m.ruby, d);
    } else if (m.target == d.target && is_base_of_ruby(m, d)) {
        std::vector<FeedChar> ruby = std::move(m.base);
        const int32_t ruby_size = m.size;
        const Rect box = m.box;
        const uint32_t serial = f.serial;
        start_message(d);
        f.serial = serial;  // the same message: its draws stay known
        m.ruby = std::move(ruby);
        m.ruby_size = ruby_size;
        m.box = box;
    } else if (m.target == d.target && continues(m, d)) {
        append_chars(m.base, d);
        const FeedGlyph& last = d.glyphs[d.count - 1];
        m.line_top = last.y;
        m.pen = int32_t(int64_t(last.x) + last.advance);
    } else {
        end_current();
        start_message(d);
    }
    if (f.pieces.size() >= PIECES_MAX) f.pieces.erase(f.pieces.begin());
    f.pieces.push_back(FeedPiece{d.target, codes, d.glyphs[0].x, d.glyphs[0].y, f.tick, f.serial});
    m.box = unite(m.box, d.drawn);
    m.last_tick = f.tick;
    m.last_ms = f.now_ms;
}

void textfeed_page_end() { end_current(); }

void textfeed_layer_shown(const void* layer) {
    TextFeedState& f = g_textfeed;
    std::vector<FeedShown> now;
    for (auto it = f.held.begin(); it != f.held.end();) {
        if (it->target == layer) {
            now.push_back(*it);
            it = f.held.erase(it);
        } else {
            ++it;
        }
    }
    for (const FeedShown& h : now) deliver(h);
}

void textfeed_layer_hidden(const void* layer) {
    if (g_textfeed.current.target == layer) end_current();
    forget_page(layer, nullptr);
}

void textfeed_layer_cleared(const void* layer) {
    if (g_textfeed.current.target == layer) end_current();
    forget_held(layer, nullptr);
    forget_page(layer, nullptr);
    auto& pieces = g_textfeed.pieces;
    pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [&](const FeedPiece& p) { return p.target == layer; }),
                 pieces.end());
    if (g_textfeed.text_target == layer) g_textfeed.text_target = nullptr;
}

void textfeed_layer_painted(const void* layer, const Rect& r) {
    TextFeedState& f = g_textfeed;
    if (f.text_target == layer && f.text_rect.left == r.left && f.text_rect.top == r.top &&
        f.text_rect.right == r.right && f.text_rect.bottom == r.bottom) {
        f.text_target = nullptr;  // the change report of the text just recorded
        return;
    }
    if (f.current.target == layer && rect_meets(f.current.box, r)) end_current();
    forget_held(layer, &r);
    forget_page(layer, &r);
}

void textfeed_image_copied(const void* image, int32_t sx, int32_t sy, int32_t sw, int32_t sh, const void* layer,
                           int32_t buffer, int32_t dx, int32_t dy, int32_t dw, int32_t dh) {
    TextFeedState& f = g_textfeed;
    if (f.image_texts.empty()) return;
    auto area = [](int32_t x, int32_t y, int32_t w, int32_t h) {
        auto clamp = [](int64_t v) { return int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v))); };
        return Rect{x, y, clamp(int64_t(x) + w), clamp(int64_t(y) + h)};
    };
    const Rect src = area(sx, sy, sw, sh), dst = area(dx, dy, dw, dh);
    if (rect_empty(src) || rect_empty(dst)) return;
    if (f.current.target == layer && rect_meets(f.current.box, dst)) end_current();
    const std::vector<FeedImageText> texts = f.image_texts;  // delivering may not change them, but be sure
    for (const FeedImageText& t : texts) {
        const int32_t cx = int32_t((int64_t(t.box.left) + t.box.right) / 2);
        const int32_t cy = int32_t((int64_t(t.box.top) + t.box.bottom) / 2);
        if (t.image != image || cx < src.left || cx >= src.right || cy < src.top || cy >= src.bottom) continue;
        const Rect box{scale_x(t.box.left, src, dst), scale_y(t.box.top, src, dst), scale_x(t.box.right, src, dst),
                       scale_y(t.box.bottom, src, dst)};
        shown_or_held(FeedShown{layer, box, cp932_to_utf8(t.cp932), buffer, scale_x(t.x, src, dst),
                                scale_y(t.y, src, dst)});
    }
}

void textfeed_image_painted(const void* image, const Rect& r) {
    auto& texts = g_textfeed.image_texts;
    texts.erase(std::remove_if(texts.begin(), texts.end(),
                               [&](const FeedImageText& t) { return t.image == image && rect_meets(t.box, r); }),
                texts.end());
}

void textfeed_image_freed(const void* image) {
    auto& texts = g_textfeed.image_texts;
    if (texts.empty()) return;
    texts.erase(std::remove_if(texts.begin(), texts.end(), [&](const FeedImageText& t) { return t.image == image; }),
                texts.end());
}

std::string textfeed_page_text() {
    std::string text;
    auto add = [&](const std::string& line) {
        if (line.empty()) return;
        if (!text.empty()) text += '\n';
        text += line;
    };
    for (const FeedShown& p : g_textfeed.page)
        if (shown(p.target)) add(p.text);
    const FeedMessage& m = g_textfeed.current;
    if (m.target && shown(m.target)) add(cp932_to_utf8(textfeed_compose(m, g_textfeed.drop_ruby)));
    return text;
}

bool textfeed_copy_page() {
    const std::string text = textfeed_page_text();
    return !text.empty() && platform_text_sink_copy(text);
}

std::string textfeed_compose(const FeedMessage& m, bool drop_ruby) {
    // Each ruby group (characters side by side on one row) goes after the last character of the
    // nearest line below it that it stands over.
    std::vector<std::string> after(m.base.size() + 1);
    const int32_t rs = slack(m.ruby_size > 0 ? m.ruby_size : m.size);
    auto put = [](std::string& out, uint16_t code) {
        if (code > 255) {
            out += char(code >> 8);
            out += char(code & 255);
        } else if (code >= 32 && code != 127) {
            out += char(code);
        }
    };
    for (size_t i = 0; !drop_ruby && i < m.ruby.size();) {
        size_t j = i + 1;
        while (j < m.ruby.size() && near(m.ruby[j].top, m.ruby[i].top, rs) && m.ruby[j].x0 >= m.ruby[j - 1].x1 - rs &&
               m.ruby[j].x0 <= m.ruby[j - 1].x1 + m.ruby_size)
            ++j;
        const int32_t x0 = m.ruby[i].x0, x1 = m.ruby[j - 1].x1, top = m.ruby[i].top;
        std::string group;
        for (size_t k = i; k < j; ++k) put(group, m.ruby[k].code);
        // The line below: the smallest character top under the ruby's top.
        bool found = false;
        int32_t line = 0;
        for (const FeedChar& c : m.base)
            if (c.top >= top && (!found || c.top < line)) {
                line = c.top;
                found = true;
            }
        size_t at = m.base.size();  // after everything when no line lies below
        int64_t best = -1;
        for (size_t k = 0; found && k < m.base.size(); ++k) {
            const FeedChar& c = m.base[k];
            if (c.top != line) continue;
            const int64_t centre = (int64_t(c.x0) + c.x1) / 2;
            const int64_t overlap = int64_t(std::min(c.x1, x1)) - std::max(c.x0, x0);
            const int64_t distance = std::abs(int64_t(c.x0) + c.x1 - x0 - x1);
            // The last character whose middle the ruby covers; else the one it overlaps most; else
            // the nearest.
            int64_t score = -distance;
            if (overlap > 0) score = INT64_MAX / 4 + overlap;
            if (centre >= x0 && centre < x1) score = INT64_MAX / 2 + int64_t(k);
            if (score > best) {
                best = score;
                at = k + 1;
            }
        }
        if (!group.empty()) after[at] += "\x81\x73" + group + "\x81\x74";  // 《 》
        i = j;
    }
    bool words = false;  // anything but shapes, arrows and spaces
    for (const FeedChar& c : m.base) {
        const bool shape = (c.code >= 0x819B && c.code <= 0x81AC) || (c.code >= 0x849F && c.code <= 0x84BE);
        words = words || (!shape && c.code > ' ' && c.code != 127 && c.code != 0x8140);
    }
    if (!words) return "";
    std::string out = after[0];
    for (size_t k = 0; k < m.base.size(); ++k) {
        const FeedChar& c = m.base[k];
        // Lines of one text (carriage returns) join; ASCII words keep a space between them.
        if (k > 0 && c.top != m.base[k - 1].top && c.code > ' ' && c.code < 127 && m.base[k - 1].code > ' ' &&
            m.base[k - 1].code < 127)
            out += ' ';
        put(out, c.code);
        out += after[k + 1];
    }
    return out;
}
