// Showing an in-window dialog modally: a nested event loop that draws the dialog over the game
// screen and presents it until the dialog ends. The game's frames do not run meanwhile; window
// events that belong to the game (activation, minimising, movie news, key releases, the last
// pointer position) wait and are handed back to the main loop when the dialog has closed.
#include <vector>

#include "platform/encoding.h"
#include "platform/platform.h"
#include "services/dialogs.h"
#include "shell/shell.h"

namespace {

constexpr uint32_t CARET_BLINK_MS = 530;

// Where the dialog lies on the game screen: centred, scaled down to fit a smaller screen.
struct Placement {
    int32_t x, y, w, h;  // shown rectangle in game pixels
    int32_t dw, dh;      // the dialog's own size
};

Placement place(const DialogState& st, const Image* screen) {
    Placement p{0, 0, dialog_width(st), dialog_height(st), dialog_width(st), dialog_height(st)};
    const int32_t sw = screen->width, sh = screen->height;
    if (p.dw > sw || p.dh > sh) {
        if (int64_t(sw) * p.dh <= int64_t(sh) * p.dw) {
            p.w = sw;
            p.h = int32_t(int64_t(p.dh) * sw / p.dw);
        } else {
            p.h = sh;
            p.w = int32_t(int64_t(p.dw) * sh / p.dh);
        }
        if (p.w < 1) p.w = 1;
        if (p.h < 1) p.h = 1;
    }
    p.x = (sw - p.w) / 2;
    p.y = (sh - p.h) / 2;
    return p;
}

// A game-screen pointer position in dialog pixels.
void to_dialog(const Placement& p, PlatformEvent& ev) {
    // Positions left of or above the dialog stay outside it (division would round them to 0).
    const int64_t rx = ev.x - p.x, ry = ev.y - p.y;
    ev.x = rx < 0 ? -1 : int32_t(rx * p.dw / p.w);
    ev.y = ry < 0 ? -1 : int32_t(ry * p.dh / p.h);
}

// The dialog picture reduced into the shown rectangle by averaging the source pixels each screen
// pixel covers, so that thin lines and small text stay legible (nearest-neighbour sampling would
// drop whole rows and columns of them).
void shrink_into(Image* screen, const Placement& p, const Image* picture) {
    for (int32_t y = 0; y < p.h; ++y) {
        const int32_t y0 = int32_t(int64_t(y) * p.dh / p.h), y1 = int32_t(int64_t(y + 1) * p.dh / p.h);
        uint8_t* out = screen->pixels + size_t(p.y + y) * size_t(screen->pitch) + size_t(p.x) * 3;
        for (int32_t x = 0; x < p.w; ++x, out += 3) {
            const int32_t x0 = int32_t(int64_t(x) * p.dw / p.w), x1 = int32_t(int64_t(x + 1) * p.dw / p.w);
            uint32_t sum[3] = {0, 0, 0}, n = 0;
            for (int32_t sy = y0; sy < (y1 > y0 ? y1 : y0 + 1); ++sy) {
                const uint8_t* in = picture->pixels + size_t(sy) * size_t(picture->pitch) + size_t(x0) * 3;
                for (int32_t sx = x0; sx < (x1 > x0 ? x1 : x0 + 1); ++sx, in += 3, ++n)
                    for (int c = 0; c < 3; ++c) sum[c] += in[c];
            }
            for (int c = 0; c < 3; ++c) out[c] = uint8_t((sum[c] + n / 2) / n);
        }
    }
}

void show(const DialogState& st, Image* picture, Image* screen, const Placement& p, bool caret_on) {
    dialog_draw(st, picture, 0, 0, caret_on);
    if (p.w == p.dw && p.h == p.dh) blit_unscaled(screen, p.x, p.y, picture, 0, 0, p.dw, p.dh, 255, DM_NORMAL);
    else shrink_into(screen, p, picture);
    screen->dirty = Rect{p.x, p.y, p.x + p.w, p.y + p.h};
    screen_present_rect();
}

}  // namespace

bool dialog_can_show() { return platform_window_exists() && g_window.screen && !platform_headless(); }

int32_t dialog_run(DialogState& st) {
    Image* screen = g_window.screen;
    Image* saved = screen ? image_create(screen->width, screen->height, false) : nullptr;
    Image* picture = image_create(dialog_width(st), dialog_height(st), false);
    if (!saved || !picture) {
        // Without the memory to show it the dialog is cancelled, as a dialog that cannot be
        // created is.
        image_free(saved);
        image_free(picture);
        PlatformEvent close{};
        close.type = EV_CLOSE;
        dialog_handle_event(st, close);
        return st.result;
    }
    copy_rect(saved, 0, 0, screen, 0, 0, screen->width, screen->height, false);
    const Rect saved_dirty = screen->dirty;
    const Placement p = place(st, screen);
    // The dialog needs a pointer even when the game draws its own cursor.
    platform_pointer_visible(true);

    std::vector<PlatformEvent> deferred;
    bool have_move = false;
    PlatformEvent last_move{};
    bool text_on = false;
    uint32_t blink_start = platform_ticks_ms();
    size_t shown_caret = st.caret;
    int32_t shown_focus = st.focus;
    bool changed = true, shown_caret_on = true;

    // A stop request (signal, lost display) ends the dialog as cancelled; the frame loop then ends.
    while (!st.ended && platform_window_exists() && !platform_stop_requested()) {
        const bool want_text = dialog_edit_focused(st);
        if (want_text != text_on) {
            platform_text_input(want_text);
            text_on = want_text;
        }
        if (st.caret != shown_caret || st.focus != shown_focus) {
            // The caret shows at once after it moved or the focus changed, then blinks.
            blink_start = platform_ticks_ms();
            shown_caret = st.caret;
            shown_focus = st.focus;
        }
        if (want_text) {
            const Rect area = dialog_edit_text_rect(st);
            platform_text_input_at(p.x + int32_t(int64_t(dialog_caret_x(st)) * p.w / p.dw),
                                   p.y + int32_t(int64_t(area.top) * p.h / p.dh));
        }
        const uint32_t elapsed = platform_ticks_ms() - blink_start;
        const bool caret_on = !want_text || (elapsed / CARET_BLINK_MS) % 2 == 0;
        // Drawn when an event may have changed it or the caret blinks, not on every wake-up.
        if (changed || caret_on != shown_caret_on) show(st, picture, screen, p, caret_on);
        changed = false;
        shown_caret_on = caret_on;

        platform_wait_event(int(CARET_BLINK_MS - elapsed % CARET_BLINK_MS));
        // A virtual clock makes the wait return at once; a short real pause keeps the loop from
        // spinning.
        if (automation_virtual_clock()) platform_sleep_real_ms(10);
        PlatformEvent ev;
        while (!st.ended && platform_poll_event(ev)) {
            changed = true;
            switch (ev.type) {
                case EV_MOUSE_MOVE:
                    last_move = ev;
                    have_move = true;
                    to_dialog(p, ev);
                    dialog_handle_event(st, ev);
                    break;
                case EV_BUTTON_DOWN:
                case EV_BUTTON_UP:
                    to_dialog(p, ev);
                    dialog_handle_event(st, ev);
                    break;
                case EV_KEY_DOWN:
                    // Ctrl+V pastes the clipboard into the edit field (line breaks dropped).
                    if (st.ctrl && ev.vk == 0x56 && dialog_edit_focused(st))
                        dialog_insert_text(st, utf8_to_cp932_lossy(platform_clipboard_text()));
                    else if (st.alt && ev.vk == 13)  // Alt+Enter still switches full screen
                        display_set_fullscreen(!is_full_screen());
                    else dialog_handle_event(st, ev);
                    break;
                case EV_KEY_UP:
                    dialog_handle_event(st, ev);
                    deferred.push_back(ev);  // the game's key state sees the key come up
                    break;
                case EV_TEXT:
                case EV_CLOSE:
                    dialog_handle_event(st, ev);
                    break;
                case EV_EXPOSE: screen_paint(); break;
                case EV_DISPLAY_CHANGE: window_handle_event(ev); break;
                case EV_TERMINATE: {
                    deferred.push_back(ev);
                    PlatformEvent close{};
                    close.type = EV_CLOSE;
                    dialog_handle_event(st, close);
                    break;
                }
                case EV_WHEEL: break;
                default: deferred.push_back(ev); break;
            }
        }
    }

    if (text_on) platform_text_input(false);
    copy_rect(screen, 0, 0, saved, 0, 0, screen->width, screen->height, false);
    if (!platform_display_lost()) screen_present_all();
    screen->dirty = saved_dirty;
    platform_pointer_visible(g_window.system_cursor);
    image_free(saved);
    image_free(picture);
    if (have_move) platform_post_event(last_move);
    for (const PlatformEvent& ev : deferred) platform_post_event(ev);
    if (!st.ended) {
        // The window went away under the dialog: it counts as cancelled.
        PlatformEvent close{};
        close.type = EV_CLOSE;
        dialog_handle_event(st, close);
    }
    return st.result;
}
