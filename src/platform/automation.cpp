// Test automation: scripted input events per frame, a frame limit and a virtual clock, all from
// environment variables that change nothing when unset.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

// An input event with the frame at which it is due. parse_line appends these, automation_init
// sorts them by frame, and automation_frame_begin moves the due ones into the queue that
// platform_poll_event empties before it asks SDL.
struct ScriptedEvent {
    uint32_t frame;
    PlatformEvent ev;
};

struct AutomationState {
    std::vector<ScriptedEvent> events;  // in file order
    // Index of the first event not yet posted. It only moves forward, which relies on the events
    // being sorted by frame.
    size_t next = 0;
    uint32_t max_frames = 0;            // 0: no limit
    uint32_t frame_ms = 0;              // 0: real clock
    std::string dump_path;              // ENGINE_DUMP_SCREEN
    int display_depth = 0;              // ENGINE_DISPLAY_DEPTH (8 or 16), 0: the display's own
    bool mark_present = false;          // ENGINE_MARK_PRESENT: the first present is announced
};

AutomationState g_auto;

// The match is exact and case-sensitive; on failure button keeps its value.
bool parse_button(const char* s, int& button) {
    if (!std::strcmp(s, "left")) button = 0;
    else if (!std::strcmp(s, "right")) button = 1;
    else if (!std::strcmp(s, "middle")) button = 2;
    else return false;
    return true;
}

// Key names are SDL's; the scancode comes from the name itself, which needs no keyboard layout
// (this runs before the video subsystem is up).
bool parse_key(const std::string& name, PlatformEvent& ev) {
    SDL_Scancode scancode = SDL_GetScancodeFromName(name.c_str());
    SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    // Some names are known to SDL only as a key, so the scancode is then derived from the key. The
    // name is refused only when both lookups fail.
    if (scancode == SDL_SCANCODE_UNKNOWN && key != SDLK_UNKNOWN) scancode = SDL_GetScancodeFromKey(key);
    if (scancode == SDL_SCANCODE_UNKNOWN && key == SDLK_UNKNOWN) return false;
    ev.value = key;
    ev.scancode = scancode;
    ev.vk = platform_vk_from_scancode(scancode);
    return true;
}

// One line "FRAME ACTION ARGS"; false when malformed.
bool parse_line(const std::string& line, std::vector<ScriptedEvent>& out) {
    char* end = nullptr;
    unsigned long frame = std::strtoul(line.c_str(), &end, 10);
    // Frames count from 1, so 0 is refused just like a line that does not begin with a number.
    if (end == line.c_str() || frame == 0) return false;
    while (*end == ' ' || *end == '\t') ++end;
    std::string rest = end;
    size_t sp = rest.find_first_of(" \t");
    std::string action = rest.substr(0, sp);
    std::string args = sp == std::string::npos ? "" : rest.substr(rest.find_first_not_of(" \t", sp));
    PlatformEvent ev{};
    auto add = [&](PlatformEventType t) {
        ev.type = t;
        out.push_back({uint32_t(frame), ev});
    };
    if (action == "move") {
        // These are game-screen coordinates: scripted events skip the window_to_game step that
        // real mouse events go through.
        if (std::sscanf(args.c_str(), "%d %d", &ev.x, &ev.y) != 2) return false;
        add(EV_MOUSE_MOVE);
    } else if (action == "down" || action == "up") {
        if (!parse_button(args.c_str(), ev.button)) return false;
        add(action == "down" ? EV_BUTTON_DOWN : EV_BUTTON_UP);
    } else if (action == "wheel") {
        int notches = 0;
        if (std::sscanf(args.c_str(), "%d", &notches) != 1) return false;
        // Same scale as a real wheel event: "wheel -2" gives -2 * WHEEL_DELTA.
        ev.value = notches * WHEEL_DELTA;
        add(EV_WHEEL);
    } else if (action == "key" || action == "keydown" || action == "keyup") {
        if (!parse_key(args, ev)) return false;
        // Plain "key" passes both tests and yields a press and a release in the same frame;
        // "keydown" and "keyup" yield one event each.
        if (action != "keyup") add(EV_KEY_DOWN);
        if (action != "keydown") add(EV_KEY_UP);
    } else if (action == "text") {
        // The whole rest of the line, inner spaces included, becomes a single text event.
        ev.text = args;
        add(EV_TEXT);
    } else if (action == "close") add(EV_CLOSE);
    else if (action == "activate") add(EV_ACTIVATE);
    else if (action == "deactivate") add(EV_DEACTIVATE);
    else if (action == "minimise") add(EV_MINIMISE);
    else if (action == "restore") add(EV_RESTORE);
    else if (action == "maximise") add(EV_MAXIMISE);
    else if (action == "soundlost") add(EV_SOUND_DEVICE_LOST);
    else return false;
    return true;
}

// A file name from a test variable: relative ones start in the folder the engine was started in.
std::string from_start_dir(const char* name, const std::string& start_dir) {
    // With start folder /work, "out/a.bmp" becomes "/work/out/a.bmp"; an absolute name stays as it
    // is, and null or empty gives an empty string.
    if (!name || !*name || name[0] == '/' || start_dir.empty()) return name ? name : "";
    return start_dir + "/" + name;
}

}  // namespace

bool automation_init(const std::string& start_dir) {
    g_auto = AutomationState{};
    // SDL opens the disk audio driver's file only when the device opens, inside the game folder.
    if (const char* v = std::getenv("SDL_DISKAUDIOFILE"); v && *v && v[0] != '/')
        setenv("SDL_DISKAUDIOFILE", from_start_dir(v, start_dir).c_str(), 1);
    if (const char* v = std::getenv("ENGINE_MAX_FRAMES")) g_auto.max_frames = uint32_t(std::strtoul(v, nullptr, 10));
    if (const char* v = std::getenv("ENGINE_FRAME_MS")) {
        g_auto.frame_ms = uint32_t(std::strtoul(v, nullptr, 10));
        // From here on platform_ticks_ms returns the virtual count and platform_sleep_ms returns
        // at once.
        clock_set_virtual(true);
    }
    if (const char* v = std::getenv("ENGINE_DUMP_SCREEN")) g_auto.dump_path = from_start_dir(v, start_dir);
    // Any non-empty value switches this on, even "0".
    if (const char* v = std::getenv("ENGINE_MARK_PRESENT")) g_auto.mark_present = *v != 0;
    if (const char* v = std::getenv("ENGINE_DISPLAY_DEPTH")) {
        int depth = std::atoi(v);
        // Other depths are ignored and leave 0, the display's own.
        if (depth == 8 || depth == 16) g_auto.display_depth = depth;
    }
    const char* given = std::getenv("ENGINE_EVENTS");
    if (!given || !*given) return true;
    const std::string events_path = from_start_dir(given, start_dir);
    const char* path = events_path.c_str();
    FILE* f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr, "engine: cannot read ENGINE_EVENTS file %s\n", path);
        return false;
    }
    char buf[4096];
    int number = 0;
    bool ok = true;
    while (std::fgets(buf, sizeof buf, f)) {
        // Blank and comment lines count too, so that the reported number matches the file.
        ++number;
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        // Reading goes on after a malformed line so that one run reports them all; the good events
        // are kept, but the result is false.
        if (!parse_line(line.substr(first), g_auto.events)) {
            std::fprintf(stderr, "engine: %s:%d: malformed event line: %s\n", path, number, line.c_str());
            ok = false;
        }
    }
    std::fclose(f);
    // The sort must be stable: events of one frame keep their file order, so a key's press stays
    // ahead of its release.
    std::stable_sort(g_auto.events.begin(), g_auto.events.end(),
                     [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.frame < b.frame; });
    return ok;
}

bool automation_frame_begin(uint32_t frame) {
    clock_frame_yield();
    // With a limit of 3, frames 1 to 3 run and frame 4 returns false before the clock moves or any
    // event is posted.
    if (g_auto.max_frames && frame > g_auto.max_frames) return false;
    // Frame 1 runs at the starting time. With a 16 ms step and one call per frame, frame 3 begins
    // 32 ms later.
    if (g_auto.frame_ms && frame > 1) clock_advance_virtual(g_auto.frame_ms);
    // The test is <= rather than ==, so events of a skipped frame number are posted late instead
    // of blocking those behind them.
    while (g_auto.next < g_auto.events.size() && g_auto.events[g_auto.next].frame <= frame)
        platform_post_event(g_auto.events[g_auto.next++].ev);
    return true;
}

bool automation_virtual_clock() { return g_auto.frame_ms != 0; }

// The pointer belongs to g_auto and must not be kept across another automation_init; the string is
// empty when no dump was asked for.
const char* automation_dump_path() { return g_auto.dump_path.c_str(); }

int automation_display_depth() { return g_auto.display_depth; }

void automation_presented() {
    if (!g_auto.mark_present) return;
    // Cleared before printing, so later presents stay silent.
    g_auto.mark_present = false;
    std::fputs("engine: first present\n", stderr);
}

// Without a frame limit this turns false once the last scripted event has been posted.
bool automation_counts_frames() { return g_auto.max_frames != 0 || g_auto.next < g_auto.events.size(); }
