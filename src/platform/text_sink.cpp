// The live text feed's sinks: lines on standard output or appended to a file, the clipboard, and
// a WebSocket server on the loopback address (libwebsockets) that sends each message as a text
// frame to every client; its service loop runs on a thread of its own.
#include "platform/text_sink.h"

#include <fcntl.h>
#include <libwebsockets.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

// libwebsockets is loaded when a WebSocket feed is first opened, so that games without one (nearly
// all) do not load it and the TLS libraries it depends on at start-up.
#define LWS_FUNCTIONS(F)                                                                       \
    F(lws_get_context) F(lws_context_user) F(lws_callback_on_writable) F(lws_write)            \
    F(lws_callback_on_writable_all_protocol) F(lws_get_protocol) F(lws_callback_http_dummy)    \
    F(lws_set_log_level) F(lws_create_context) F(lws_service) F(lws_cancel_service)            \
    F(lws_context_destroy)

struct LwsApi {
#define LWS_POINTER(name) decltype(&::name) name = nullptr;
    LWS_FUNCTIONS(LWS_POINTER)
#undef LWS_POINTER
};
LwsApi g_lws;

// Loads the library and every function of the table once; false (with the reason) when the
// library or one of its functions is missing. Kept loaded for the life of the process.
bool lws_load(std::string* error) {
    static std::once_flag once;
    static bool ready = false;
    static std::string missing;
    std::call_once(once, [] {
        std::string why;
        PlatformLibrary* lib = platform_library_open(ENGINE_LWS_SONAME, why);
        if (!lib) {
            missing = std::string(ENGINE_LWS_SONAME) + " cannot be loaded: " + why;
            return;
        }
#define LWS_RESOLVE(name)                                                                         \
    g_lws.name = reinterpret_cast<decltype(g_lws.name)>(platform_library_symbol(lib, #name));    \
    if (!g_lws.name) {                                                                            \
        missing = std::string(ENGINE_LWS_SONAME) + " lacks " #name;                             \
        return;                                                                                   \
    }
        LWS_FUNCTIONS(LWS_RESOLVE)
#undef LWS_RESOLVE
        ready = true;
    });
    if (!ready) *error = missing;
    return ready;
}

}  // namespace

namespace {

enum SinkKind { SINK_STDOUT, SINK_FILE, SINK_CLIPBOARD, SINK_WEBSOCKET };

constexpr size_t HISTORY_MAX = 1000;  // messages a late WebSocket client still gets

struct Session {
    uint64_t next;  // absolute number of the next message this client gets
};

}  // namespace

struct TextSink {
    SinkKind kind = SINK_STDOUT;
    int fd = -1;  // file
    // WebSocket server: the history and the sessions are shared with the service thread.
    lws_context* context = nullptr;
    std::thread service;
    std::mutex lock;
    std::deque<std::string> history;  // the last HISTORY_MAX messages
    uint64_t first = 0;               // absolute number of history.front()
    std::vector<Session*> sessions;
    bool ending = false;
};

namespace {

// Writes all of it, resuming after interruptions and short writes.
bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

int ws_callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t len) {
    lws_context* context = g_lws.lws_get_context(wsi);
    auto* sink = context ? static_cast<TextSink*>(g_lws.lws_context_user(context)) : nullptr;
    auto* session = static_cast<Session*>(user);
    switch (reason) {
        case LWS_CALLBACK_ESTABLISHED: {
            if (!sink || !session) return -1;
            std::lock_guard<std::mutex> guard(sink->lock);
            session->next = sink->first;  // a late client catches up with what was sent
            sink->sessions.push_back(session);
            if (!sink->history.empty()) g_lws.lws_callback_on_writable(wsi);
            return 0;
        }
        case LWS_CALLBACK_CLOSED: {
            if (!sink || !session) return 0;
            std::lock_guard<std::mutex> guard(sink->lock);
            for (size_t i = 0; i < sink->sessions.size(); ++i)
                if (sink->sessions[i] == session) sink->sessions.erase(sink->sessions.begin() + long(i));
            return 0;
        }
        case LWS_CALLBACK_SERVER_WRITEABLE: {
            if (!sink || !session) return -1;
            std::vector<unsigned char> frame;
            bool more = false;
            {
                std::lock_guard<std::mutex> guard(sink->lock);
                if (session->next < sink->first) session->next = sink->first;
                const uint64_t end = sink->first + sink->history.size();
                if (session->next >= end) return 0;
                const std::string& text = sink->history[size_t(session->next - sink->first)];
                frame.assign(LWS_PRE, 0);
                frame.insert(frame.end(), text.begin(), text.end());
                ++session->next;
                more = session->next < end;
            }
            const size_t size = frame.size() - LWS_PRE;
            if (g_lws.lws_write(wsi, frame.data() + LWS_PRE, size, LWS_WRITE_TEXT) < int(size)) return -1;
            if (more) g_lws.lws_callback_on_writable(wsi);
            return 0;
        }
        case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
            // The main thread queued a message: every client gets a chance to write.
            if (context) g_lws.lws_callback_on_writable_all_protocol(context, g_lws.lws_get_protocol(wsi));
            return 0;
        case LWS_CALLBACK_RECEIVE:
            return 0;  // clients have nothing to say; what they send is ignored
        case LWS_CALLBACK_HTTP:
            return -1;  // only WebSocket connections are served
        default:
            return g_lws.lws_callback_http_dummy(wsi, reason, user, in, len);
    }
}

const lws_protocols WS_PROTOCOLS[] = {
    {"engine-text", ws_callback, sizeof(Session), 256, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// The port of "ws://127.0.0.1:PORT" or "ws://localhost:PORT" (an optional "/" after it), else 0.
int loopback_port(const std::string& target) {
    std::string rest;
    for (const char* prefix : {"ws://127.0.0.1:", "ws://localhost:"})
        if (target.rfind(prefix, 0) == 0) rest = target.substr(std::strlen(prefix));
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    if (rest.empty() || rest.size() > 5) return 0;
    for (char c : rest)
        if (c < '0' || c > '9') return 0;
    const int port = std::atoi(rest.c_str());
    return port >= 1 && port <= 65535 ? port : 0;
}

TextSink* open_websocket(const std::string& target, std::string* error) {
    const int port = loopback_port(target);
    if (port == 0) {
        *error = "a WebSocket feed listens on the loopback address only: ws://127.0.0.1:PORT (PORT 1 to 65535)";
        return nullptr;
    }
    if (!lws_load(error)) return nullptr;
    g_lws.lws_set_log_level(0, nullptr);
    auto* sink = new TextSink{};
    sink->kind = SINK_WEBSOCKET;
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = port;
    info.iface = "127.0.0.1";
    info.protocols = WS_PROTOCOLS;
    info.user = sink;
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    sink->context = g_lws.lws_create_context(&info);
    if (!sink->context) {
        *error = "cannot listen on 127.0.0.1 port " + std::to_string(port) + " (is it taken?)";
        delete sink;
        return nullptr;
    }
    sink->service = std::thread([sink] {
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(sink->lock);
                if (sink->ending) break;
            }
            if (g_lws.lws_service(sink->context, 0) < 0) break;
        }
    });
    return sink;
}

}  // namespace

TextSink* platform_text_sink_open(const std::string& target, std::string* error) {
    if (target.empty()) {
        *error = "the text feed needs a target: -, clipboard, ws://127.0.0.1:PORT or a file";
        return nullptr;
    }
    // A reader that closes its end of a pipe makes a write fail instead of ending the engine.
    std::signal(SIGPIPE, SIG_IGN);
    auto* sink = new TextSink{};
    if (target == "-" || target == "clipboard") {
        sink->kind = target == "-" ? SINK_STDOUT : SINK_CLIPBOARD;
        return sink;
    }
    delete sink;
    if (target.rfind("ws://", 0) == 0 || target.rfind("wss://", 0) == 0) return open_websocket(target, error);
    // Not blocking in the open: a named pipe without a reader is refused rather than waited for.
    const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        *error = "cannot open " + target + " for the text feed: " + std::strerror(errno);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    sink = new TextSink{};
    sink->kind = SINK_FILE;
    sink->fd = fd;
    return sink;
}

bool platform_text_sink_send(TextSink* sink, const std::string& utf8) {
    if (!sink) return false;
    switch (sink->kind) {
        case SINK_STDOUT: {
            const std::string line = utf8 + "\n";
            const bool ok = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
            return std::fflush(stdout) == 0 && ok;
        }
        case SINK_FILE: {
            // One write per line: with O_APPEND a reader never sees half a line of ours.
            const std::string line = utf8 + "\n";
            return write_all(sink->fd, line.data(), line.size());
        }
        case SINK_CLIPBOARD:
            // A clipboard another program holds just now is no reason to stop: the next message
            // tries again.
            platform_clipboard_set_text(utf8.c_str());
            return true;
        case SINK_WEBSOCKET: {
            {
                std::lock_guard<std::mutex> guard(sink->lock);
                sink->history.push_back(utf8);
                if (sink->history.size() > HISTORY_MAX) {
                    sink->history.pop_front();
                    ++sink->first;
                }
            }
            g_lws.lws_cancel_service(sink->context);
            return true;
        }
    }
    return false;
}

void platform_text_sink_close(TextSink* sink) {
    if (!sink) return;
    if (sink->kind == SINK_FILE) ::close(sink->fd);
    if (sink->kind == SINK_WEBSOCKET) {
        // Clients still being served get what is queued for them, within a bound.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        for (;;) {
            bool behind = false;
            {
                std::lock_guard<std::mutex> guard(sink->lock);
                const uint64_t end = sink->first + sink->history.size();
                for (const Session* s : sink->sessions) behind = behind || s->next < end;
            }
            if (!behind || std::chrono::steady_clock::now() >= deadline) break;
            g_lws.lws_cancel_service(sink->context);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        {
            std::lock_guard<std::mutex> guard(sink->lock);
            sink->ending = true;
        }
        g_lws.lws_cancel_service(sink->context);
        sink->service.join();
        g_lws.lws_context_destroy(sink->context);
    }
    delete sink;
}

bool platform_text_sink_copy(const std::string& utf8) { return platform_clipboard_set_text(utf8.c_str()); }
