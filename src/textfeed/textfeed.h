// The live text feed: every text the game shows goes out once, whole and in reading order, as one
// UTF-8 line per message (for translation and dictionary tools), and the page hotkey puts the
// text on screen on the clipboard. The drawing code reports each draw; the rules here merge them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/graphics.h"

struct TextSink;

// One drawn character: its CP932 code (lead x 256 + trail, or the byte), the top-left of its cell
// and the advance the pen moved by.
struct FeedGlyph {
    uint16_t code;
    int32_t x, y;
    int32_t advance;
};

// One call of the text-drawing opcode.
struct FeedDraw {
    const void* target;  // the layer (or image) record drawn into
    bool on_layer;       // false: a plain image, which is not on the screen
    int32_t buffer;      // the buffer number the script named
    int32_t size;        // the font's cell height
    int32_t line_pitch;  // the font's line pitch
    const FeedGlyph* glyphs;
    size_t count;
    Rect drawn;          // the area the draw changed, in target coordinates
};

// What the feed asks the layer subsystem (installed by it; null: every layer shows, no items).
struct TextFeedHooks {
    bool (*layer_shown)(const void* layer);  // visible with an opacity above 0
    // The enabled item of the layer under the layer point, -1 when none.
    int32_t (*item_at)(const void* layer, int32_t x, int32_t y);
};
extern TextFeedHooks g_textfeed_hooks;

struct FeedChar {
    uint16_t code;
    int32_t x0, x1;  // horizontal extent: x to x + advance
    int32_t top;     // top of the cell
};

// A message being written: the characters of its lines and of its ruby.
struct FeedMessage {
    const void* target = nullptr;
    int32_t buffer = -1;
    int32_t item = -1;        // the item the message began in
    int32_t key_x = 0, key_y = 0;  // where the message began: a repeat there is a redraw
    int32_t size = 0;         // the font size of the line text
    int32_t pitch = 0;
    int32_t left = 0;         // the left edge of its lines
    int32_t line_top = 0;     // the top of the line being written
    int32_t pen = 0;          // where the line's next character goes
    int32_t ruby_size = 0;
    uint32_t last_tick = 0;   // loop iteration of the last draw
    uint32_t last_ms = 0;
    Rect box{0, 0, 0, 0};     // everything drawn for it
    std::vector<FeedChar> base;
    std::vector<FeedChar> ruby;
};

// A draw remembered to recognise its repeats (shadows, outlines, redraws).
struct FeedPiece {
    const void* target;
    std::string codes;  // the drawn character codes, two bytes each
    int32_t x, y;
    uint32_t tick;      // the loop iteration it was drawn in
    uint32_t message;   // the serial number of the message it went into
};

// An ended message that is (or is waiting to be) on the screen.
struct FeedShown {
    const void* target;
    Rect box;
    std::string text;    // UTF-8
    int32_t buffer;      // where it began: the layer's buffer number and the point
    int32_t x, y;
};

// The text last sent from a place (a layer's buffer number and a point).
struct FeedPlace {
    int32_t buffer, x, y;
    std::string text;  // UTF-8
};

// A text drawn into a plain image: it reaches the screen when the image is copied onto a layer.
struct FeedImageText {
    const void* image;
    Rect box;            // what the draw changed, in image coordinates
    int32_t x, y;        // where it began
    std::string cp932;
};

// The feed's engine-wide state.
struct TextFeedState {
    TextSink* sink = nullptr;  // null: nothing is sent (the page hotkey still works)
    bool drop_ruby = false;
    uint32_t sent = 0;         // messages sent
    uint32_t tick = 0;         // loop iterations so far
    uint32_t now_ms = 0;
    FeedMessage current;       // target null while none is being written
    uint32_t serial = 0;       // numbers the messages begun, for their draws
    std::vector<FeedPiece> pieces;      // draws of the current message and of this iteration
    std::vector<FeedShown> held;        // ended on a hidden layer: sent once the layer shows
    std::vector<FeedShown> page;        // on the screen now, in order
    std::vector<FeedPlace> remembered;
    std::vector<FeedImageText> image_texts;  // in drawing order
    std::string target;        // the --text-feed target, for the message when it fails
    const void* text_target = nullptr;  // the change report of the draw being recorded
    Rect text_rect{0, 0, 0, 0};
};
extern TextFeedState g_textfeed;

constexpr uint32_t FEED_IDLE_MS = 2000;  // a message that does not grow for this long has ended

// Sends to the target of --text-feed (see platform/text_sink.h); false with *error when it cannot
// be opened. drop_ruby leaves ruby out of the messages.
bool textfeed_open(const std::string& target, bool drop_ruby, std::string* error);
// Ends the message being written and closes the sink. The state is fresh afterwards but for the
// count of messages sent.
void textfeed_close();
// The start of a loop iteration at `now_ms`: draws from now on are a new frame's; a message that
// has not grown for FEED_IDLE_MS ends.
void textfeed_tick(uint32_t now_ms);
// Records one draw of the text opcode (call before the target's change is reported). A draw into
// a plain image is kept with the image, one text per draw (its shadows and outlines once).
void textfeed_text(const FeedDraw& draw);
// The script waits for a click: the message being written ends.
void textfeed_page_end();
// A layer became visible: its messages that ended while it was hidden are sent.
void textfeed_layer_shown(const void* layer);
// A layer is about to be hidden (still visible): its message ends; its text leaves the page.
void textfeed_layer_hidden(const void* layer);
// A layer's image was repainted whole or replaced, or the layer is being freed: its message ends
// and its text that never showed is forgotten.
void textfeed_layer_cleared(const void* layer);
// Something other than text was drawn into the layer inside r (layer coordinates): a message
// under it ends, and text under it leaves the page.
void textfeed_layer_painted(const void* layer, const Rect& r);
// The area (sx, sy, sw, sh) of a plain image was copied into a layer (held in buffer `buffer`),
// scaled to (dx, dy, dw, dh): each text drawn into that area goes on as a message of the layer at its place there (sent
// when the layer shows, and not again where the same text was last sent from). Call after the
// layer's change report.
void textfeed_image_copied(const void* image, int32_t sx, int32_t sy, int32_t sw, int32_t sh, const void* layer,
                           int32_t buffer, int32_t dx, int32_t dy, int32_t dw, int32_t dh);
// Something other than text was drawn into a plain image inside r: the texts under it are gone.
void textfeed_image_painted(const void* image, const Rect& r);
// A plain image is freed: its texts are forgotten.
void textfeed_image_freed(const void* image);
// The text on the screen now, one message per line (UTF-8); "" when there is none.
std::string textfeed_page_text();
// Puts textfeed_page_text on the clipboard (the page hotkey). False when there is no text or the
// clipboard cannot be had.
bool textfeed_copy_page();
// A message's text in CP932: its lines joined (a space only between two ASCII characters), ruby
// after the characters it stands over in 《》 (or left out), control characters left out. Empty
// for a text of nothing but shapes and arrows (a click mark, a choice bullet).
std::string textfeed_compose(const FeedMessage& message, bool drop_ruby);
