// The engine's own hotkeys, all held with Alt, a modifier whose keys never reach the game's key
// queue (as Alt+Enter for full screen): Alt+P saves a screenshot, Alt+M mutes all sound, Alt+F
// moves on to the next scaling filter. Each shows a short note over the window's picture.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics/graphics.h"
#include "platform/host_fs.h"
#include "platform/platform.h"
#include "services/system.h"
#include "shell/shell.h"

namespace {

struct HotkeyState {
    std::string game_dir;  // names the screenshots' folder
    bool muted = false;
};

HotkeyState g_hotkeys;

constexpr uint32_t NOTE_MS = 1000;

void note(const std::string& text) {
    platform_note_show(text.c_str(), NOTE_MS);
    screen_paint();
}

// Creates the folder and its missing parents.
bool make_folders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (host_mkdir(part.c_str()) == HOST_MKDIR_FAILED) return false;
    }
    HostStat st;
    return host_stat(path.c_str(), st) && st.is_dir;
}

// Writes the block as a new file: a temporary file in the same folder, flushed, then renamed.
bool write_new_file(const std::string& folder, const std::string& path, const uint8_t* data, size_t size) {
    const std::string temp = folder + "/.engine-shot-" + std::to_string(host_process_id()) + ".tmp";
    host_remove(temp.c_str());
    const int fd = host_create_new(temp.c_str());
    if (fd < 0) return false;
    bool ok = host_write(fd, data, size) && host_sync(fd);
    ok = host_close(fd) && ok;
    ok = ok && host_rename(temp.c_str(), path.c_str());
    if (!ok) host_remove(temp.c_str());
    if (ok) host_sync_dir(folder.c_str());
    return ok;
}

void take_screenshot() {
    std::string path, why;
    if (screenshot_save(path, why)) {
        std::fprintf(stderr, "engine: screenshot saved as %s\n", path.c_str());
        note("SCREENSHOT SAVED");
    } else {
        std::fprintf(stderr, "engine: the screenshot could not be saved: %s\n", why.c_str());
        note("SCREENSHOT FAILED");
    }
}

void toggle_mute() {
    g_hotkeys.muted = !g_hotkeys.muted;
    if (g_window_hooks.sound_output_mute) g_window_hooks.sound_output_mute(g_hotkeys.muted);
    std::fprintf(stderr, "engine: sound %s\n", g_hotkeys.muted ? "off" : "on");
    note(g_hotkeys.muted ? "SOUND OFF" : "SOUND ON");
}

void next_filter() {
    const ScaleFilter f = ScaleFilter((platform_scale_filter() + 1) % SCALE_FILTERS);
    platform_set_scale_filter(f);
    std::fprintf(stderr, "engine: scaling filter %s\n", scale_filter_name(f));
    std::string name = scale_filter_name(f);
    for (char& c : name) c = char(c - 'a' + 'A');
    note("FILTER " + name);
}

}  // namespace

void hotkeys_init(const std::string& game_dir) {
    g_hotkeys = HotkeyState{};
    g_hotkeys.game_dir = game_dir;
}

bool hotkey_press(int vk) {
    switch (vk) {
        case 'P': take_screenshot(); return true;
        case 'M': toggle_mute(); return true;
        case 'F': next_filter(); return true;
        default: return false;
    }
}

void hotkeys_tick() {
    if (platform_note_expired()) screen_paint();
}

std::string screenshot_folder(const char* (*env)(const char* name), const std::string& game_dir) {
    std::string pictures;
    const char* given = env("XDG_PICTURES_DIR");
    if (given && given[0] == '/') {
        pictures = given;
    } else if (!special_folder_host(FOLDER_PICTURES, env, game_dir, pictures)) {
        return "";
    }
    while (pictures.size() > 1 && pictures.back() == '/') pictures.pop_back();
    std::string game = game_dir;
    while (game.size() > 1 && game.back() == '/') game.pop_back();
    game = game.substr(game.find_last_of('/') + 1);
    if (game.empty() || game == "." || game == "..") game = "game";
    return pictures + "/engine/" + game;
}

std::string screenshot_file_name(const HostDateTime& t, int n) {
    char name[64];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d_%02d-%02d-%02d", int(t.year), int(t.month), int(t.day),
                  int(t.hour), int(t.minute), int(t.second));
    return std::string(name) + (n > 1 ? "_" + std::to_string(n) : "") + ".png";
}

bool screenshot_save(std::string& path, std::string& why) {
    Image* owned = nullptr;
    const Image* seen = screen_seen(&owned);
    if (!seen) {
        why = "no game screen";
        return false;
    }
    size_t size = 0;
    uint8_t* png = encode_png(seen, &size);
    image_free(owned);
    if (!png) {
        why = "the picture could not be encoded";
        return false;
    }
    const std::string folder = screenshot_folder([](const char* name) -> const char* { return std::getenv(name); },
                                                 g_hotkeys.game_dir);
    bool ok = !folder.empty() && make_folders(folder);
    if (!ok) why = folder.empty() ? "no pictures folder (HOME is not set)" : "cannot create the folder " + folder;
    if (ok) {
        HostDateTime t;
        if (!host_local_time(host_now_ns(), t)) t = HostDateTime{};
        // A second shot within the same second gets a number.
        for (int n = 1; n < 1000; ++n) {
            path = folder + "/" + screenshot_file_name(t, n);
            if (!host_exists(path.c_str())) break;
        }
        ok = write_new_file(folder, path, png, size);
        if (!ok) why = "cannot write " + path;
    }
    std::free(png);
    return ok;
}
