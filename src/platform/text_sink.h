// Where the live text feed goes: standard output, a file, the clipboard or a WebSocket server on
// the loopback address. The feed hands each message over as one UTF-8 line; a build for another
// host (a web page) provides its own sink behind these four functions.
#pragma once
#include <string>

struct TextSink;

// Opens the sink a --text-feed target names: "-" standard output, "clipboard", "ws://127.0.0.1:PORT"
// (also "ws://localhost:PORT"; PORT 1 to 65535) or a file path (opened for appending, created when
// missing). Null with *error set when the target cannot be opened: a file that cannot be written,
// a port that is taken, a WebSocket address that is not the loopback address, a named pipe no
// program reads. From then on a closed pipe makes a write fail instead of ending the process.
TextSink* platform_text_sink_open(const std::string& target, std::string* error);
// Sends one message (UTF-8 without a line end): a line on standard output or in the file, written
// and flushed at once; the clipboard's whole text; a text frame to every connected client (a
// client that connects later first gets the messages sent before, at most the last 1000). False
// when a write to standard output or the file failed (the clipboard may refuse one message).
bool platform_text_sink_send(TextSink* sink, const std::string& utf8);
// Delivers what is still queued for WebSocket clients (at most half a second), then closes the
// sink. Null is ignored.
void platform_text_sink_close(TextSink* sink);
// Puts text on the clipboard for the page hotkey (whatever the sink). False when it cannot.
bool platform_text_sink_copy(const std::string& utf8);
