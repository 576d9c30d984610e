// The window procedure: what each window event means to the engine. It runs between frames on
// the main thread, so it may change the latches, the key queue, the active flag, the display
// layout and the current context (close script).
#include <string>

#include "graphics/graphics.h"
#include "platform/encoding.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/shell.h"
#include "textfeed/textfeed.h"

WindowHooks g_window_hooks;

namespace {

// 終了します。よろしいですか？
const char CLOSE_QUESTION[] =
    "\x8fI\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81" "B\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81H";

void close_request() {
    // A chosen close script takes the request over (or swallows it while it runs).
    if (close_script_start()) return;
    if (window_confirm_close(g_settings.caption, CLOSE_QUESTION)) platform_window_destroy();
}

void sound_mute_all() {
    if (g_window_hooks.sound_mute_all) g_window_hooks.sound_mute_all();
}

void sound_restore_volumes() {
    if (g_window_hooks.sound_restore_volumes) g_window_hooks.sound_restore_volumes();
}

void movie_pause(bool on) {
    if (g_window_hooks.movie_pause) g_window_hooks.movie_pause(on);
}

void activate() {
    g_window.active = true;
    if (g_window.minimised || g_script.run_inactive) return;
    movie_pause(false);
    pause_overlay(false);
    screen_present_all();
    input_reset();
    if (!g_script.keep_sound_inactive) sound_restore_volumes();
}

void deactivate() {
    g_window.active = false;
    if (!g_script.run_inactive) {
        movie_pause(true);
        pause_overlay(true);
        if (!g_script.keep_sound_inactive) sound_mute_all();
    }
    // The desktop gets its own display back; the window returns to window mode.
    if (is_full_screen() && platform_window_set_full_screen(false)) {
        g_window.full_screen = false;
        display_relayout();
    }
}

void minimise() {
    g_window.minimised = true;
    if (!g_script.keep_sound_inactive && !g_script.run_inactive) sound_mute_all();
    if (g_window_hooks.movie_refresh && g_window_hooks.movie_refresh() && g_window_hooks.movie_stop)
        g_window_hooks.movie_stop();
}

void restore() {
    g_window.minimised = false;
    display_relayout();
    if (g_window.screen) g_window.screen->dirty = Rect{0, 0, g_window.width, g_window.height};
    if (!g_script.keep_sound_inactive && !g_script.run_inactive) sound_restore_volumes();
}

// The left Alt is held without Ctrl (Ctrl with Alt stands for AltGr, whose keys type characters).
bool left_alt_alone() { return (g_input.keys[VK_LMENU] & 0x80) && !(g_input.keys[VK_CONTROL] & 0x80); }

void key_down(const PlatformEvent& ev) {
    bool repeat = ev.vk > 0 && ev.vk < 256 && (g_input.keys[ev.vk] & 0x80);
    input_key(ev.vk, true);
    // With Alt held a key is the window system's or the engine's (Alt+Enter: full screen, the
    // hotkeys), never a control code.
    if (ev.vk == VK_MENU || ev.vk == VK_LMENU || ev.vk == VK_RMENU || (g_input.keys[VK_MENU] & 0x80)) {
        if (repeat) return;
        if (ev.vk == VK_RETURN)
            display_set_fullscreen(!is_full_screen());
        else if (ev.vk == 'C' && left_alt_alone())
            textfeed_copy_page();  // the text on the screen to the clipboard
        else if (left_alt_alone())
            hotkey_press(ev.vk);  // the right Alt is AltGr on many layouts: its keys type characters
        return;
    }
    int vk = ev.vk;
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) vk = VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) vk = VK_CONTROL;
    if (int code = key_control_code(vk)) key_queue_push(uint8_t(code));
}

void key_up(const PlatformEvent& ev) {
    input_key(ev.vk, false);
    if (ev.vk == VK_SNAPSHOT && !g_script.keep_print_screen) platform_clipboard_clear();
}

// Typed text as the CP932 bytes a character message brings, one character at a time so that a
// character without a CP932 form loses only itself. Control characters come as key codes instead.
void typed_text(const std::string& text) {
    // A key pressed with the left Alt is a menu or hotkey key whose character is the window
    // system's, not typed text.
    if (left_alt_alone()) return;
    for (char c : utf8_to_cp932_lossy(text))
        if (uint8_t(c) >= 32) key_queue_push(uint8_t(c));
}

void pointer_moved(const PlatformEvent& ev) {
    g_input.mouse_x = ev.x;
    g_input.mouse_y = ev.y;
    platform_pointer_visible(g_window.system_cursor);
}

const int BUTTON_VK[3] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};

}  // namespace

void window_handle_event(const PlatformEvent& ev) {
    switch (ev.type) {
        case EV_CLOSE: close_request(); break;
        case EV_TERMINATE: platform_window_destroy(); break;
        case EV_ACTIVATE: activate(); break;
        case EV_DEACTIVATE: deactivate(); break;
        case EV_MINIMISE: minimise(); break;
        case EV_RESTORE: restore(); break;
        case EV_MAXIMISE:
            g_window.minimised = false;
            display_set_fullscreen(true);
            break;
        case EV_EXPOSE: screen_paint(); break;
        case EV_DISPLAY_CHANGE: display_relayout(); break;
        case EV_MOVIE:
            if (g_window_hooks.movie_handle_events) g_window_hooks.movie_handle_events();
            break;
        case EV_SOUND_DEVICE_LOST:
            if (g_window_hooks.sound_device_lost) g_window_hooks.sound_device_lost();
            break;
        case EV_KEY_DOWN: key_down(ev); break;
        case EV_KEY_UP: key_up(ev); break;
        case EV_TEXT: typed_text(ev.text); break;
        // The pointer position comes from moves only: the window system reports a move before a
        // button at a new place, and scripted buttons carry no position.
        case EV_MOUSE_MOVE: pointer_moved(ev); break;
        case EV_BUTTON_DOWN:
            platform_pointer_visible(g_window.system_cursor);
            if (ev.button >= 0 && ev.button < 3) {
                input_key(BUTTON_VK[ev.button], true);
                g_input.latch[ev.button] = 1;
            }
            break;
        case EV_BUTTON_UP:
            platform_pointer_visible(g_window.system_cursor);
            if (ev.button >= 0 && ev.button < 3) input_key(BUTTON_VK[ev.button], false);
            break;
        case EV_WHEEL:
            // Whole notches per event, truncated toward zero: a high-resolution part step adds 0.
            g_input.wheel += ev.value / WHEEL_DELTA;
            break;
    }
}

bool window_confirm_close(const char* caption_cp932, const char* question_cp932) {
    std::string title = cp932_to_utf8(caption_cp932);
    std::string text = cp932_to_utf8(question_cp932);
    return platform_message_box(title.c_str(), text.c_str(), DIALOG_YES_NO, DIALOG_RESULT_NO,
                                DIALOG_ICON_NONE) == DIALOG_RESULT_YES;
}
