// The engine's Alt hotkeys through the window procedure: what reaches the game (nothing of them),
// the screenshot's folder, name and pixels, the mute hook, the filter cycle, and the drawing
// steps each scaling filter takes at a given view.
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "platform/platform.h"
#include "window_test_util.h"

namespace {

std::map<std::string, std::string> g_env;

const char* fake_env(const char* name) {
    auto it = g_env.find(name);
    return it == g_env.end() ? nullptr : it->second.c_str();
}

std::string temp_dir() {
    char tmpl[] = "/tmp/hotkeys_test_XXXXXX";
    return mkdtemp(tmpl) ? tmpl : "";
}

class Hotkeys : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        hooks_ = g_window_hooks;
        dir_ = temp_dir();
        ASSERT_FALSE(dir_.empty());
        setenv("XDG_PICTURES_DIR", (dir_ + "/pics").c_str(), 1);
        hotkeys_init("/games/My Game/");
    }
    void TearDown() override {
        g_window_hooks = hooks_;
        unsetenv("XDG_PICTURES_DIR");
        platform_set_scale_filter(FILTER_SHARP);
        if (std::system(("rm -rf '" + dir_ + "'").c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
        WindowTest::TearDown();
    }
    // Presses `vk` with the modifier keys held, then lets everything go again.
    static void press_with(std::vector<int> held, int vk, const char* text = nullptr) {
        for (int m : held) window_handle_event(key(EV_KEY_DOWN, m));
        window_handle_event(key(EV_KEY_DOWN, vk));
        if (text) {
            PlatformEvent t = event(EV_TEXT);
            t.text = text;
            window_handle_event(t);
        }
        window_handle_event(key(EV_KEY_UP, vk));
        for (int m : held) window_handle_event(key(EV_KEY_UP, m));
    }
    WindowHooks hooks_{};
    std::string dir_;
};

std::vector<bool> g_mutes;

TEST_F(Hotkeys, AltKeysAndTheirCharactersNeverReachTheKeyQueue) {
    g_window_hooks.sound_output_mute = [](bool on) { g_mutes.push_back(on); };
    const struct {
        const char* what;
        std::vector<int> held;
        int vk;
        const char* text;
        std::vector<int32_t> queued;
    } cases[] = {
        {"Alt+M (hotkey)", {VK_LMENU}, 'M', "m", {}},
        {"Alt+F (hotkey)", {VK_LMENU}, 'F', "f", {}},
        {"Alt+Q (no hotkey)", {VK_LMENU}, 'Q', "q", {}},
        {"Alt+F1", {VK_LMENU}, 112, nullptr, {}},
        {"plain m", {}, 'M', "m", {'m'}},
        {"plain F1", {}, 112, nullptr, {13}},
        // The right Alt is AltGr on many layouts, and Ctrl with Alt stands for it too: their
        // characters are typed text, and no hotkey acts.
        {"AltGr+Q", {VK_RMENU}, 'Q', "@", {'@'}},
        {"AltGr+M", {VK_RMENU}, 'M', "|", {'|'}},
        {"Ctrl+Alt+M", {VK_LCONTROL, VK_LMENU}, 'M', "{", {12, '{'}},  // 12: Ctrl's own code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stderr_of([&] { press_with(c.held, c.vk, c.text); });
        EXPECT_EQ(drain_queue(), c.queued);
        // The keyboard state saw the key as on Windows: its toggle bit flipped.
        EXPECT_EQ(g_input.keys[c.vk] & 0x81, 0x01);
        g_input.keys[c.vk] = 0;
    }
    EXPECT_EQ(g_mutes, std::vector<bool>{true});
    g_mutes.clear();
}

TEST_F(Hotkeys, MuteTogglesAndFilterCyclesOncePerPress) {
    g_window_hooks.sound_output_mute = [](bool on) { g_mutes.push_back(on); };
    std::string err = stderr_of([] {
        press_with({VK_LMENU}, 'M');
        press_with({VK_LMENU}, 'M');
    });
    EXPECT_EQ(g_mutes, (std::vector<bool>{true, false}));
    EXPECT_EQ(err, "engine: sound off\nengine: sound on\n");
    g_mutes.clear();

    platform_set_scale_filter(FILTER_SHARP);
    err = stderr_of([] {
        window_handle_event(key(EV_KEY_DOWN, VK_LMENU));
        for (int i = 0; i < 3; ++i) {
            window_handle_event(key(EV_KEY_DOWN, 'F'));
            window_handle_event(key(EV_KEY_DOWN, 'F'));  // held: the auto-repeat does not count
            window_handle_event(key(EV_KEY_UP, 'F'));
            ASSERT_EQ(platform_scale_filter(), ScaleFilter((i + 1) % 3 == 0 ? FILTER_SHARP : i == 0 ? FILTER_NEAREST
                                                                                                      : FILTER_LINEAR));
        }
        window_handle_event(key(EV_KEY_UP, VK_LMENU));
    });
    EXPECT_EQ(err, "engine: scaling filter nearest\nengine: scaling filter linear\nengine: scaling filter sharp\n");
}

// The PNG's pixels read back with libpng, BGR as the screen keeps them.
std::vector<uint8_t> read_png(const std::string& path, int& w, int& h) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
    png.format = PNG_FORMAT_BGR;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return {};
    w = int(png.width);
    h = int(png.height);
    return pixels;
}

std::string saved_path(const std::string& err) {
    const std::string lead = "engine: screenshot saved as ";
    if (err.compare(0, lead.size(), lead) != 0 || err.back() != '\n') return "";
    return err.substr(lead.size(), err.find('\n') - lead.size());
}

TEST_F(Hotkeys, ScreenshotIsThePngOfTheScreenInTheGamesPictureFolder) {
    Image* s = g_window.screen;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 3 * W; ++x) s->pixels[y * s->pitch + x] = uint8_t(7 * x + 31 * y + 1);
    const std::string folder = dir_ + "/pics/engine/My Game/";
    std::string first = saved_path(stderr_of([] { press_with({VK_LMENU}, 'P'); }));
    std::string second = saved_path(stderr_of([] { press_with({VK_LMENU}, 'P'); }));
    for (const std::string& path : {first, second}) {
        ASSERT_EQ(path.compare(0, folder.size(), folder), 0) << path;
        const std::string name = path.substr(folder.size());
        // 2026-12-19_00-31-05.png, a second one in the same second with _2.
        ASSERT_GE(name.size(), 23u) << name;
        EXPECT_EQ(name.substr(4, 1) + name.substr(7, 1) + name.substr(10, 1) + name.substr(13, 1) + name.substr(16, 1),
                  "--_--")
            << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".png");
        int w = 0, h = 0;
        std::vector<uint8_t> got = read_png(path, w, h);
        ASSERT_EQ(w, W);
        ASSERT_EQ(h, H);
        for (int y = 0; y < H; ++y)
            ASSERT_EQ(std::vector<uint8_t>(got.begin() + 3 * W * y, got.begin() + 3 * W * (y + 1)),
                      std::vector<uint8_t>(s->pixels + y * s->pitch, s->pixels + y * s->pitch + 3 * W))
                << "row " << y;
    }
    EXPECT_NE(first, second);
    EXPECT_EQ(drain_queue(), std::vector<int32_t>{});
}

TEST_F(Hotkeys, ScreenshotFailureIsToldAndWritesNothing) {
    const std::string blocker = dir_ + "/file";
    std::ofstream(blocker) << "x";
    setenv("XDG_PICTURES_DIR", blocker.c_str(), 1);
    std::string err = stderr_of([] { press_with({VK_LMENU}, 'P'); });
    EXPECT_EQ(err, "engine: the screenshot could not be saved: cannot create the folder " + blocker +
                       "/engine/My Game\n");
}

TEST(ScreenshotPlace, FolderAndName) {
    const std::string config = temp_dir();
    ASSERT_FALSE(config.empty());
    std::ofstream(config + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    const struct {
        const char* what;
        std::map<std::string, std::string> env;
        const char* game;
        std::string folder;
    } cases[] = {
        {"environment", {{"XDG_PICTURES_DIR", "/p/pics/"}, {"HOME", "/home/a"}}, "/g/Demo", "/p/pics/engine/Demo"},
        {"user dirs", {{"HOME", "/home/a"}, {"XDG_CONFIG_HOME", config}}, "/g/Demo/", "/home/a/Bilder/engine/Demo"},
        {"relative variable ignored",
         {{"XDG_PICTURES_DIR", "pics"}, {"HOME", "/home/a"}, {"XDG_CONFIG_HOME", "/nonexistent"}},
         "/g/Demo",
         "/home/a/Pictures/engine/Demo"},
        {"root folder game", {{"XDG_PICTURES_DIR", "/p"}}, "/", "/p/engine/game"},
        {"no home", {}, "/g/Demo", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_env = c.env;
        EXPECT_EQ(screenshot_folder(fake_env, c.game), c.folder);
    }
    g_env.clear();
    std::remove((config + "/user-dirs.dirs").c_str());
    rmdir(config.c_str());

    const HostDateTime t{2026, 12, 9, 0, 31, 5};
    EXPECT_EQ(screenshot_file_name(t, 1), "2026-12-09_00-31-05.png");
    EXPECT_EQ(screenshot_file_name(t, 2), "2026-12-09_00-31-05_2.png");
}

TEST(ScalingFilter, StepsForEachView) {
    // Views of a 640 x 480 game screen as view_fit makes them.
    const ScreenView one{0, 0, 640, 480, true}, two{0, 0, 1280, 960, true};
    const ScreenView full_hd{240, 0, 1440, 1080, false};  // 2.25 x
    const ScreenView one_half{0, 0, 960, 720, false}, small{0, 0, 320, 240, false};
    const ScreenView narrow{0, 0, 1300, 1500, false};       // wider scale across than down
    const struct {
        ScaleFilter filter;
        ScreenView view;
        int prescale;
        bool linear;
    } cases[] = {
        {FILTER_SHARP, full_hd, 2, true},   {FILTER_SHARP, two, 1, false},     {FILTER_SHARP, one, 1, false},
        {FILTER_SHARP, one_half, 1, true},  {FILTER_SHARP, small, 1, true},    {FILTER_SHARP, narrow, 2, true},
        {FILTER_NEAREST, full_hd, 1, false}, {FILTER_NEAREST, two, 1, false}, {FILTER_LINEAR, full_hd, 1, true},
        {FILTER_LINEAR, two, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(scale_filter_name(c.filter)) + " at " + std::to_string(c.view.w) + " x " +
                     std::to_string(c.view.h));
        const FilterPlan p = view_filter_plan(c.filter, c.view, 640, 480);
        EXPECT_EQ(p.prescale, c.prescale);
        EXPECT_EQ(p.linear, c.linear);
    }
    const struct {
        const char* name;
        bool ok;
        ScaleFilter f;
    } names[] = {{"nearest", true, FILTER_NEAREST}, {"linear", true, FILTER_LINEAR}, {"sharp", true, FILTER_SHARP},
                 {"Sharp", false, FILTER_SHARP},    {"", false, FILTER_SHARP},       {nullptr, false, FILTER_SHARP}};
    for (const auto& n : names) {
        ScaleFilter f = FILTER_SHARP;
        EXPECT_EQ(scale_filter_parse(n.name, f), n.ok) << (n.name ? n.name : "null");
        EXPECT_EQ(f, n.f);
        if (n.ok) EXPECT_STREQ(scale_filter_name(f), n.name);
    }
}

}  // namespace
