// The text feed in the browser: every message becomes an `engine-text` CustomEvent on the page's
// window, its detail the message's UTF-8 text as a string, whatever target --text-feed named (a
// page has no files, standard output or sockets for a translation tool to read).
#include <emscripten/em_asm.h>

#include "platform/platform.h"
#include "platform/text_sink.h"

struct TextSink {
    int unused;
};

namespace {

TextSink g_page_sink;

}  // namespace

TextSink* platform_text_sink_open(const std::string&, std::string*) { return &g_page_sink; }

bool platform_text_sink_send(TextSink*, const std::string& utf8) {
    // Run on the page's thread, where its window and listeners are; the call waits for it, so the
    // text stays valid while it is read.
    MAIN_THREAD_EM_ASM(
        {
            const text = UTF8ToString($0, $1);
            if (typeof window !== 'undefined') window.dispatchEvent(new CustomEvent('engine-text', {detail: text}));
        },
        utf8.data(), int(utf8.size()));
    return true;
}

void platform_text_sink_close(TextSink*) {}

bool platform_text_sink_copy(const std::string& utf8) { return platform_clipboard_set_text(utf8.c_str()); }
