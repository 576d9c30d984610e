// The modal loop of the in-window dialogs on the dummy video driver, fed with posted events: the
// dialog gets its keys and clicks (positions mapped through the reduced picture on a small
// screen), the screen picture and its dirty rectangle come back unchanged, and events meant for
// the game wait for the main loop.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <vector>

#include "graphics/graphics.h"
#include "platform/platform.h"
#include "services/dialogs.h"
#include "shell/shell.h"

namespace {

class DialogModal : public ::testing::Test {
protected:
    void open(int w, int h) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        WindowOptions o{w, h, 1, false, "test"};
        ASSERT_TRUE(platform_window_create(o));
        g_window = WindowState{};
        g_window.width = w;
        g_window.height = h;
        g_window.depth = 24;
        g_window.system_cursor = true;
        g_window.screen = image_create(w, h, false);
        ASSERT_NE(g_window.screen, nullptr);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x) g_window.screen->pixels[y * g_window.screen->pitch + x] = uint8_t(x * 7 + y);
        before.assign(g_window.screen->pixels, g_window.screen->pixels + size_t(g_window.screen->pitch) * h);
        g_window.screen->dirty = Rect{1, 2, 3, 4};
        // Whatever the window system queued at creation is not part of the test.
        PlatformEvent ev;
        while (platform_poll_event(ev)) {
        }
    }
    void TearDown() override {
        image_free(g_window.screen);
        g_window = WindowState{};
        platform_window_destroy();
    }
    static void post(PlatformEventType type, int vk = 0, int x = 0, int y = 0, const char* text = "") {
        PlatformEvent ev{};
        ev.type = type;
        ev.vk = vk;
        ev.x = x;
        ev.y = y;
        ev.text = text;
        platform_post_event(ev);
    }
    void expect_screen_restored() {
        const Image* s = g_window.screen;
        EXPECT_EQ(std::memcmp(s->pixels, before.data(), before.size()), 0);
        EXPECT_EQ(s->dirty.left, 1);
        EXPECT_EQ(s->dirty.top, 2);
        EXPECT_EQ(s->dirty.right, 3);
        EXPECT_EQ(s->dirty.bottom, 4);
    }
    std::vector<uint8_t> before;
};

TEST_F(DialogModal, KeysGoToTheDialogAndGameEventsWait) {
    open(640, 480);
    post(EV_DEACTIVATE);
    post(EV_TEXT, 0, 0, 0, "ab");
    post(EV_KEY_UP, 65);
    post(EV_KEY_DOWN, 13);
    post(EV_KEY_DOWN, 27);  // left in the queue once Enter has ended the dialog
    DialogState st = dialog_input_create("p", nullptr, DIALOG_INPUT_MAX_CHARS);
    const uint32_t presents = g_window.presents;
    EXPECT_EQ(dialog_run(st), 1);
    EXPECT_EQ(st.edit_text, "ab");
    EXPECT_GT(g_window.presents, presents);  // the dialog was shown
    expect_screen_restored();
    // The activation change and the key release come back to the main loop, in order.
    std::vector<PlatformEvent> back;
    PlatformEvent ev;
    while (platform_poll_event(ev)) back.push_back(ev);
    ASSERT_GE(back.size(), 3u);
    EXPECT_EQ(back[0].type, EV_KEY_DOWN);  // the unread Escape comes first: it was never taken
    EXPECT_EQ(back[1].type, EV_DEACTIVATE);
    EXPECT_EQ(back[2].type, EV_KEY_UP);
    EXPECT_EQ(back[2].vk, 65);
}

TEST_F(DialogModal, ClicksAreMappedThroughTheReducedDialog) {
    // 200 x 100 is smaller than the 285 x 94 dialog: it is shown 200 x 65 at (0, 17).
    open(200, 100);
    DialogState st = dialog_input_create("p", nullptr, DIALOG_INPUT_MAX_CHARS);
    const Rect ok = dialog_control_rect(st, size_t(dialog_control_index(st, DIALOG_ID_OK)));
    ASSERT_EQ(ok.left, 197);
    ASSERT_EQ(ok.top, 58);
    post(EV_BUTTON_DOWN, 0, 2, 2);  // above the dialog: nothing
    post(EV_BUTTON_UP, 0, 2, 2);
    post(EV_BUTTON_DOWN, 0, 164, 64);  // the middle of OK, (234, 68) in the dialog
    post(EV_BUTTON_UP, 0, 164, 64);
    post(EV_KEY_DOWN, 27);  // Escape ends the dialog with 0 if the click missed
    EXPECT_EQ(dialog_run(st), 1);
    expect_screen_restored();
}

TEST_F(DialogModal, ClosingTheWindowCancelsTheDialogOnly) {
    open(640, 480);
    post(EV_CLOSE);
    DialogState st = dialog_message_create("c", "m", nullptr);
    EXPECT_EQ(dialog_run(st), -1);
    EXPECT_TRUE(platform_window_exists());
    expect_screen_restored();
}

}  // namespace
