// The engine shell: start-up configuration, opening and closing the engine, and the start-up
// script. The settings record is filled by load_config before anything else is created.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/host_fs.h"
#include "platform/platform.h"

constexpr size_t CAPTION_MAX = 255;  // caption bytes without the terminator

struct EngineSettings {
    char caption[CAPTION_MAX + 1];  // CP932
    int32_t width;
    int32_t height;
    uint32_t g_count;  // number of _ig variables (decimal value read unsigned)
    uint32_t s_count;  // number of _sg variables
};

struct ShellOptions {
    std::string game_dir;   // absolute host path; the current directory while the engine runs
    bool fullscreen = false;
    int scale = 1;
    std::string report_path;
    std::string text_feed;         // --text-feed target; empty: no feed
    bool text_feed_drop_ruby = false;
    ScaleFilter filter = FILTER_SHARP;  // --filter
    bool integer_scale = false;         // --integer-scale: whole scales in full screen as well
};

extern EngineSettings g_settings;

void settings_default(EngineSettings& s);
// Scans a configuration text (any bytes, not necessarily terminated) into the settings.
void config_parse(EngineSettings& s, const uint8_t* text, size_t size);
// Sets the defaults, then reads "config.txt", else entry 2 of "initial.kxp". Never fails.
void load_config();

// Opens the window, registers the window and input opcodes, resets input. False when the window
// cannot be created.
bool engine_open(const ShellOptions& options);

enum StartResult { START_OK, START_NO_SCRIPT, START_NO_MEMORY };
// Loads and starts the start-up script, then allocates the variable storage.
StartResult start_scripts();
// Ends all scripts and frees the variable storage.
void free_script_state();
// Releases everything engine_open and the scripts created; tolerates what was never created.
void engine_close();

// ---- Main window, display modes and input --------------------------------------------------------
// The portable side of the main window: the window procedure's event-to-action table, the screen
// picture and its presentation, display layout and depth conversion, and the raw input between
// frames. The platform layer underneath only moves pixels and events.

struct Image;

constexpr int KEY_QUEUE_SIZE = 1024;  // a ring: at most 1,023 codes are kept
constexpr int KEY_QUEUE_MASK = KEY_QUEUE_SIZE - 1;

// Windows virtual-key codes the engine itself looks at (the key state is indexed by them).
enum VirtualKey : int {
    VK_LBUTTON = 1,
    VK_RBUTTON = 2,
    VK_MBUTTON = 4,
    VK_RETURN = 13,
    VK_SHIFT = 16,
    VK_CONTROL = 17,
    VK_MENU = 18,  // Alt
    VK_SNAPSHOT = 44,  // Print Screen
    VK_LSHIFT = 160,
    VK_RSHIFT = 161,
    VK_LCONTROL = 162,
    VK_RCONTROL = 163,
    VK_LMENU = 164,
    VK_RMENU = 165,
};

// Raw input kept between frames. Written by the window procedure, read once per frame by
// input_poll and by the input opcodes.
struct InputState {
    uint8_t latch[3];        // left, right, middle: a button-down arrived since the last read
    int32_t wheel;           // whole notches since the last read, positive forward
    uint8_t keys[256];       // by virtual key: bit 7 down, bit 0 toggled (flips on every press)
    uint16_t queue[KEY_QUEUE_SIZE];  // character and control codes
    int32_t read, write;     // empty when equal; both wrap with KEY_QUEUE_MASK
    uint8_t pending_lead;    // a CP932 lead byte waiting for its trail byte; 0 when none
    bool ime_detached;       // the first input_reset took the input method away from the window
    int32_t ime_x, ime_y;    // composition position in client coordinates
    int32_t mouse_x, mouse_y;  // pointer position in game-screen coordinates
};

// The main window as the engine sees it: flags, the screen picture and the display layout.
struct WindowState {
    bool active;          // the application is active
    bool minimised;
    bool system_cursor;   // the system pointer shows; the cursor code clears it for an animated one
    Image* screen;        // the ScreenImage: game size, no alpha, black at creation
    Image* pause_copy;    // the screen under the pause image while inactive; null otherwise
    int32_t width, height;     // game screen size
    int32_t scale;             // window-mode scale (--scale); 1 without it
    int32_t scale_used;        // the scale the last window-mode layout could give; 0 before
    int32_t display_width, display_height;  // the display the last layout was made for
    int32_t offset_x, offset_y;  // game screen inside the client area (unscaled client pixels)
    bool popup;           // the last layout was full-screen mode
    bool full_screen;     // desktop full screen was requested and granted (is_full_screen)
    bool placed;          // the window has been sized and centred once
    int32_t depth;        // pixel hand-over: 0 before the first layout, then 8, 16 or 24
    uint8_t* conversion;  // the picture converted for a display under 24 bits; null otherwise
    int32_t conversion_pitch;
    uint8_t colour_table[256][4];  // blue, green, red, 0: the 8-bit display's palette
    int32_t refresh_rate; // Hz of the desktop mode at creation; 0 unknown
    uint32_t presents;    // pictures shown by screen_present_rect so far
};

// What the window calls in subsystems that build on it; each stays null until its subsystem
// installs it, and a null hook does nothing.
struct WindowHooks {
    void (*screen_update)();            // recompose the screen's dirty area from the layers
    void (*sound_mute_all)();
    void (*sound_restore_volumes)();
    void (*sound_device_lost)();        // move the channels to another output (EV_SOUND_DEVICE_LOST)
    void (*sound_output_mute)(bool on); // silence the mixer's output, or let it be heard again
    void (*movie_pause)(bool on);       // pause and hide, or resume and show, a loaded movie
    bool (*movie_refresh)();            // repaint a movie; true while one plays
    void (*movie_stop)();
    bool (*movie_has_window)();         // a movie's video window exists
    void (*movie_handle_events)();      // take the player's news (EV_MOVIE, message 0x401)
    // Draws what the player sees of a shown movie (its last picture letterboxed in black) over a
    // copy of the ScreenImage, for screen dumps; false, drawing nothing, when no video is shown.
    bool (*movie_draw)(Image* screen_copy);
};

struct FrameLoopState {
    uint32_t frame;          // frames so far; frame 1 is the first
    bool limit_reached;      // the test automation's frame limit ended the run
    bool stop;               // a stop request or a close of the unresponsive window ends the run
    bool not_responding;     // the window was closed while the game had not answered for long
    uint32_t last_check_ms;  // real clock of the last frame_poll_stop that looked at the window
    InstanceLock* instance;  // serves raise requests from second starts between frames
    int rest_ms;             // the least the loop waits after this frame (the click wait's rest)
};

// ---- Layer steps of the frame (installed by the layer subsystem) ----
struct InputSnapshot;
struct FrameLayerHooks {
    // After input sampling: sets the snapshot's hover layer, hover item and hit value from what
    // lies under the mouse and updates the hover highlight. Null: nothing lies under the mouse.
    void (*hover)(InputSnapshot& in);
    // After the scripts of the frame, before screen_update: moves and animates the cursor.
    void (*cursor)(const InputSnapshot& in);
    // Milliseconds from `now` until the animated cursor's next step; -1 when no cursor animates.
    // Null: none animates.
    int (*cursor_due)(uint32_t now);
};
extern FrameLayerHooks g_frame_layer_hooks;
// ---- end of layer steps ----

extern FrameLoopState g_frame;
extern InputState g_input;
extern WindowState g_window;
extern WindowHooks g_window_hooks;

// ---- The engine's hotkeys (Alt+P, Alt+M, Alt+F) ----
// Forgets the mute and names the game folder whose name the screenshots' folder takes.
void hotkeys_init(const std::string& game_dir);
// Performs the hotkey of virtual key `vk` pressed with Alt: true when it is one.
bool hotkey_press(int vk);
// Between frames: paints the window again once a hotkey's note has expired.
void hotkeys_tick();
// The screenshots' folder: $XDG_PICTURES_DIR (when absolute), else the pictures folder of the
// XDG user directories (else ~/Pictures), then engine/<name of the game folder>. Empty without
// a home folder.
std::string screenshot_folder(const char* (*env)(const char* name), const std::string& game_dir);
// A screenshot's file name from the local date and time ("2026-12-19_00-31-05.png"); n above 1
// numbers further shots of the same second ("..._2.png").
std::string screenshot_file_name(const HostDateTime& t, int n);
// Writes what the player sees of the game screen as a PNG into the screenshots' folder (created
// as needed) under a new name. False with the reason in `why`.
bool screenshot_save(std::string& path, std::string& why);
// What the player sees of the game screen: the ScreenImage, or a copy of it with a shown movie's
// picture drawn over it, in *owned then (for the caller to free; null otherwise). Null without a
// screen.
const Image* screen_seen(Image** owned);

// Resets the frame count and the window flags (start of the scripts, tests). The screen picture
// and the display layout stay.
void frame_reset();
// Asks whether to close (Yes/No, No the default); true for Yes.
bool window_confirm_close(const char* caption_cp932, const char* question_cp932);
// The window procedure: performs what one window event means to the engine.
void window_handle_event(const PlatformEvent& ev);
// Runs one frame; false when no context is left, the quit flag is set or the run must stop.
bool run_frame();
// Called between instructions of a frame (every few of them) and by the loops between frames:
// true, and g_frame.stop set, once the run must end now: a stop signal, a lost display, or a close
// request from the window manager while the engine has not taken window events for over three
// seconds (the desktop calls the window "not responding"; the close script does not run then,
// and a line on stderr says so). Looks at the window system's queue at most ten times a second.
bool frame_poll_stop();
// Runs frames and handles window events until the main window is gone.
void main_loop();

// Creates the main window of the game size and caption, the ScreenImage, lays the window out for
// the desktop (full screen when asked or when the desktop is not larger than the game screen) and
// shows it. scale is the window-mode scale (integer scaling everywhere when above 1). False when
// the window or the picture cannot be made; nothing is left then.
bool window_create(int32_t width, int32_t height, const char* caption_cp932, int scale, bool full_screen);
// Presents the ScreenImage's dirty rectangle (clipped to the screen) and empties it. False, with
// the rectangle left as it is, when it is empty.
bool screen_present_rect();
// Converts (for a display under 24 bits) and presents the whole ScreenImage.
void screen_present_all();
// Repaints the window from the picture as it was last converted (window exposed or resized).
void screen_paint();
// Shows the pause image over the screen (saving what was there) or puts the saved screen back;
// nothing unless a pause image is chosen.
void pause_overlay(bool on);
// Writes the ScreenImage as a 24-bit BMP file (host path). False when it cannot be written.
bool screen_dump(const char* path);
// ENGINE_DUMP_SCREEN after a frame that presented (a name with %d) and at shutdown (without).
void screen_dump_frame(uint32_t frame);
void screen_dump_exit();

// Display layout for a display of dw x dh: window mode (client area of the game size, centred)
// when the display is larger in both directions, else full-screen mode (client area the whole
// display, game screen centred with truncating division).
struct DisplayLayout {
    bool popup;
    int32_t client_width, client_height;
    int32_t offset_x, offset_y;
    int32_t window_x, window_y;  // client area's top-left on the display
};
DisplayLayout display_layout_compute(int32_t dw, int32_t dh, int32_t game_width, int32_t game_height);
// Applies the layout to the window and sets up the pixel hand-over for bits per pixel b.
void display_layout(int32_t dw, int32_t dh, int32_t bits);
// display_layout for the desktop as it is now (the game size while full screen is granted), with
// ENGINE_DISPLAY_DEPTH standing in for the desktop's depth when it is set.
void display_relayout();
// Desktop full screen on or off; true when the window system granted it.
bool display_set_fullscreen(bool on);
bool is_full_screen();
// Converts that rectangle of the ScreenImage into the conversion buffer (displays under 24 bits).
void screen_convert(int32_t first_row, int32_t row_count, int32_t first_column, int32_t column_count);
// The 256-entry palette of an 8-bit display: static colours, the 6 x 6 x 6 cube at 10..225.
void palette_build(uint8_t table[256][4]);
// Leaves full screen and frees the ScreenImage, the saved pause copy and the conversion buffer.
void display_release();

// Clears latches, wheel, key queue and key state; the first call also detaches the input method.
void input_reset();
// Samples the input: the key state (slots 5, 6, 7 replaced by 128 or 0 from the click latches) and
// the pointer position; clears the latches; returns the wheel count and sets it to 0.
int32_t input_poll(uint8_t keys[256], int32_t* x, int32_t* y);
// A key went down or up: the key state, with Shift, Ctrl and Alt following either side.
void input_key(int vk, bool down);
// The control code of a virtual key (Insert 1 ... Down 31), 0 for other keys.
int key_control_code(int vk);
// Pushes one byte: a CP932 lead byte waits for its trail byte and the pair is one code.
void key_queue_push(uint8_t byte);
// Takes the oldest code; 0 when the queue is empty.
int32_t key_queue_pop();
// Empties the key queue, switches the input method on or off (off drops a composition), places it
// at the composition position and clears the click latches.
void ime_enable(bool on);
// Registers opcodes 11, 32, 63, 64, 71 and 73.
void window_register_opcodes();

// The porting report of --report: starts collecting lookups and error reports, and writes them.
void porting_report_start();
bool porting_report_write(const std::string& path, const ShellOptions& options, int status);

// A start that cannot go on: "engine: WHAT" on stderr and, when a report was asked for, the
// report with WHAT among its start-up failures. Returns `status` for the caller to exit with.
int engine_start_failed(const ShellOptions& options, const std::string& what, int status = 2);

// The whole program: the order of steps from the single-instance check to the final release.
// Returns the process exit status.
int engine_main(const ShellOptions& options);
