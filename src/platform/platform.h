// The platform layer: the only code that talks to SDL and the host system's windowing, clock and
// process services. The portable engine sees this small interface; every function is main-thread
// only unless it says otherwise.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// ---- Window ---------------------------------------------------------------------------------

struct WindowOptions {
    int width;            // game screen size in pixels
    int height;
    int scale;            // the window starts at the game size times this (1 or more)
    bool fullscreen;      // the window starts in desktop full screen
    std::string caption;  // CP932; converted for the title bar
};

// Creates the main window, hidden, with a renderer and a streaming texture of the game size for the
// screen picture. False when it cannot be created (including a zero or negative size); nothing is
// left open then. Only one main window exists at a time. Without a renderer (a driver that has
// none) the window still exists and presentation does nothing.
bool platform_window_create(const WindowOptions& options);
// Shows the window and brings it to the front with the keyboard focus.
void platform_window_show();
// Destroys the main window; posts the quit request that ends the message loop. Safe without one.
void platform_window_destroy();
bool platform_window_exists();
// The main window as an opaque handle for plug-ins (the SDL window); null without one.
void* platform_window_handle();
// Restores the window when minimised and brings it to the front.
void platform_window_raise();
void platform_window_minimise();
// The Close item of the window: while disabled a close request from the window manager is still
// delivered, and the engine decides what it means.
void platform_window_set_close_enabled(bool enabled);
// Sets the title bar text (UTF-8). Nothing without a window.
void platform_window_set_title(const char* utf8);
// True once platform_window_destroy ran (the quit message of the loop).
bool platform_quit_requested();
// The window system's text for the last failure (why a window could not be made); "" when none.
const char* platform_error_text();

// The desktop mode of the display the window is on (the first display before a window exists).
struct DisplayInfo {
    int width, height;  // pixels; 0 when unknown
    int bits;           // bits per pixel
    int refresh;        // vertical refresh in Hz; 0 when unknown
};
DisplayInfo platform_display_info();

// Desktop full screen: the window covers its display without a frame (a borderless window of the
// display's size where no window manager takes the request). Idempotent; false when the window
// system refuses.
bool platform_window_set_full_screen(bool on);
// Window mode with a client area of width x height pixels: a maximised window is restored first;
// with `place` the client area is set to that size and centred on its display, without it a size
// the player chose is kept.
void platform_window_set_windowed(int width, int height, bool place);

// ---- Presentation ------------------------------------------------------------------------------

// Where the game screen lies in the window's output: pixels of the drawable (which differ from
// window points on high-DPI displays), and whether the scale is a whole number.
struct ScreenView {
    int x, y, w, h;   // destination rectangle; w, h > 0 for a valid view
    bool whole;       // w and h are whole multiples of the game size
};
// The game screen (gw x gh) fitted into an output of ow x oh: the largest scale that keeps the
// aspect (with `integer` only whole scales, unless even scale 1 does not fit), centred, black
// borders around it. A zero view for empty sizes.
ScreenView view_fit(int ow, int oh, int gw, int gh, bool integer);
// An output pixel to the game pixel shown there (floor division: left of or above the view gives
// negative coordinates), and a game pixel to the output pixel nearest its centre, which maps back
// to it at any scale of 1 or more.
void view_to_game(const ScreenView& v, int gw, int gh, int ox, int oy, int& gx, int& gy);
void view_from_game(const ScreenView& v, int gw, int gh, int gx, int gy, int& ox, int& oy);

// Formats of the screen picture the engine hands over: its own 24-bit blue-green-red rows, 16-bit
// 5-6-5 little-endian values, or 8-bit palette indices into a colour table of 256 blue, green, red,
// unused quadruples (copied).
enum PresentFormat { SCREEN_BGR24 = 24, SCREEN_RGB565 = 16, SCREEN_INDEX8 = 8 };
void platform_screen_format(int format, const uint8_t* colour_table);
// Copies the rectangle (x, y, w, h) of the picture whose row 0 starts at `pixels` with `pitch`
// bytes per row into the window's texture. The caller keeps the rectangle inside the game size.
// The texture is made by the first upload after the window opens, which copies the whole picture.
void platform_screen_upload(const uint8_t* pixels, int pitch, int x, int y, int w, int h);
// Draws the texture into the window (scaled to the view, black borders) and shows it; a renderer
// with vsync waits for the display refresh here. Before the first upload the window shows black.
void platform_screen_present();
// The same after only the rectangle (x, y, w, h) of game pixels changed since the last present:
// where the renderer keeps its picture between presents (SDL's software renderer), at a whole
// scale, with the view of the last present and no movie shown, only that rectangle is drawn
// again; otherwise the whole screen, as platform_screen_present.
void platform_screen_present_changed(int x, int y, int w, int h);
// Whole scales only (--scale above 1, --integer-scale), for window mode and full screen alike.
void platform_set_integer_scale(bool on);
// How the game screen is enlarged into the window: repeated pixels, smoothed, or sharp (pixels
// repeated by the largest whole factor that fits, then smoothed to the final size, so that edges
// stay crisp at scales such as 2.25 without uneven pixel widths).
enum ScaleFilter { FILTER_NEAREST, FILTER_LINEAR, FILTER_SHARP };
constexpr int SCALE_FILTERS = 3;
// The filter's name as the command line and the hotkey note give it ("nearest", "linear",
// "sharp"), and back: false for an unknown name.
const char* scale_filter_name(ScaleFilter f);
bool scale_filter_parse(const char* name, ScaleFilter& f);
// The steps that draw a view with a filter: `prescale` above 1 means an enlargement by that whole
// factor with repeated pixels into an intermediate picture first; `linear` whether the (last)
// step to the view's size smooths. A whole-scale view is drawn by repeating pixels unless the
// linear filter is chosen.
struct FilterPlan {
    int prescale;
    bool linear;
};
FilterPlan view_filter_plan(ScaleFilter f, const ScreenView& v, int gw, int gh);
// The filter the presentation uses (sharp until set).
void platform_set_scale_filter(ScaleFilter f);
ScaleFilter platform_scale_filter();
// A short note (upper-case letters, digits, spaces and a few signs) drawn by the presentation in a
// corner of the window over the game screen, never into the screen picture, until `ms`
// milliseconds of the engine clock have passed. An empty text takes the note away.
void platform_note_show(const char* text, uint32_t ms);
// True once when a shown note has expired: the window must then be painted again without it.
bool platform_note_expired();
// The current view of the game screen in the window's drawable.
ScreenView platform_screen_view();
// Frame pacing: waits until one display refresh has passed since the previous call returned, and
// at least rest_ms (0: no rest beyond the refresh), or until an event arrives, whichever is first.
// Returns at once with the virtual clock.
void platform_frame_pace(int refresh_hz, int rest_ms);

// ---- Video overlay (movies) --------------------------------------------------------------------

// One movie picture drawn over the game screen by platform_screen_present: a planar YUV 4:2:0
// (IYUV) picture of the movie's size, scaled into a rectangle given in game-screen pixels (which
// the view scales with the game screen). Without a renderer these keep nothing and do nothing.
// Main thread only.
struct VideoRect {
    int x, y, w, h;  // game-screen pixels; may be empty
};
// Makes the overlay for pictures of width x height (hidden, black). False without a renderer or
// for an empty size; an existing overlay is replaced.
bool platform_video_open(int width, int height);
// Copies one picture into the overlay: the Y, U and V planes with their pitches (U and V of
// (width + 1) / 2 x (height + 1) / 2 samples).
void platform_video_upload(const uint8_t* const planes[3], const int pitches[3]);
// Where the overlay goes and whether it is drawn.
void platform_video_place(const VideoRect& r);
void platform_video_show(bool visible);
// Releases the overlay; safe without one.
void platform_video_close();

// ---- Pointer, keyboard, text input, clipboard --------------------------------------------------

// Moves the pointer over the game pixel (gx, gy) of the window (through the view).
void platform_pointer_warp(int gx, int gy);
// Shows or hides the system pointer over the window.
void platform_pointer_visible(bool visible);
// The Windows virtual-key code of an SDL scancode (layout independent, US positions); 0 for keys
// that have none. Left and right modifiers give their sided codes (160-165).
int platform_vk_from_scancode(int scancode);
// Typed text through the system input method. on: text input runs (the input method may
// compose). Off: plain typed characters still arrive, and an unfinished composition is dropped.
void platform_text_input(bool on);
// Places the input method's composition window at the game pixel (gx, gy).
void platform_text_input_at(int gx, int gy);
// Empties the clipboard; nothing when it cannot be opened.
void platform_clipboard_clear();
// The clipboard's text as UTF-8 ("" when empty or unavailable), and putting text on it (false when
// the clipboard cannot be had). Both need the video subsystem (a window exists or existed).
std::string platform_clipboard_text();
bool platform_clipboard_set_text(const char* utf8);

// ---- Events ------------------------------------------------------------------------------------

// What the window system tells the engine, already in game terms. The portable window procedure
// turns these into actions; tests inject them through ENGINE_EVENTS.
enum PlatformEventType {
    EV_CLOSE,           // the user asked to close the window
    EV_TERMINATE,       // the session or a signal ends the program: shut down without asking
    EV_ACTIVATE,        // the application became active
    EV_DEACTIVATE,
    EV_MINIMISE,
    EV_RESTORE,
    EV_MAXIMISE,
    EV_MOUSE_MOVE,      // x, y in game-screen coordinates
    EV_BUTTON_DOWN,     // button 0 left, 1 right, 2 middle; x, y as for a move
    EV_BUTTON_UP,
    EV_WHEEL,           // value: wheel delta in 120ths of a notch, positive forward
    EV_KEY_DOWN,        // vk: Windows virtual-key code; value: SDL keycode, scancode: SDL scancode
    EV_KEY_UP,
    EV_TEXT,            // text: UTF-8 typed text
    EV_EXPOSE,          // the window needs repainting
    EV_DISPLAY_CHANGE,  // the window moved to another display or the display mode changed
    EV_MOVIE,           // the movie player has news (ended, failed): the main loop asks it
    EV_SOUND_DEVICE_LOST,  // the sound output device went away
};

struct PlatformEvent {
    PlatformEventType type;
    int x, y;
    int button;
    int value;
    int scancode;
    int vk;
    std::string text;
};

constexpr int WHEEL_DELTA = 120;  // one notch of the wheel in EV_WHEEL units

// Takes the next pending event (scripted ones of the current frame first). False when none.
bool platform_poll_event(PlatformEvent& ev);
// Queues an event behind those already posted and ahead of the window system's own, for the main
// loop to handle (a posted window message, a scripted input event). Main thread only.
void platform_post_event(const PlatformEvent& ev);
// Waits until an event arrives or the timeout passes (returns at once with a virtual clock).
void platform_wait_event(int timeout_ms);
// Tells the main loop that the movie player has news: platform_poll_event then delivers one
// EV_MOVIE (several calls before it is taken give one event), and a platform_wait_event in
// progress returns. Safe on any thread.
void platform_post_movie_event();

// ---- Test automation -----------------------------------------------------------------------------

// Reads ENGINE_EVENTS, ENGINE_MAX_FRAMES, ENGINE_FRAME_MS, ENGINE_DUMP_SCREEN and
// ENGINE_DISPLAY_DEPTH. Relative file names in them (and in SDL_DISKAUDIOFILE) are taken from
// `start_dir`, the folder the engine was started in, not the game folder it works in. False (with
// a message on stderr) when the events file cannot be read or has a malformed line.
bool automation_init(const std::string& start_dir);
// Called at the start of frame `frame` (numbered from 1): queues that frame's scripted events and
// advances the virtual clock. Returns false when the frame limit is passed.
bool automation_frame_begin(uint32_t frame);
// True when ENGINE_FRAME_MS makes the clock virtual.
bool automation_virtual_clock();
// ENGINE_DUMP_SCREEN: the file the screen picture is written to, "" when unset.
const char* automation_dump_path();
// ENGINE_DISPLAY_DEPTH: 8 or 16 to force that display depth, 0 otherwise.
int automation_display_depth();
// True while the run is measured in frames: a frame limit is set, or scripted events wait for
// later frames. The frame loop then keeps its pace instead of resting longer on a still screen.
bool automation_counts_frames();
// Called after every present of the window: with ENGINE_MARK_PRESENT set, the first one writes
// `engine: first present` to stderr (start-up measurements wait for that line).
void automation_presented();

// ---- Dialogs -----------------------------------------------------------------------------------

// Buttons, results and icons of message boxes, numbered like their Win32 counterparts.
enum DialogButtons { DIALOG_OK = 0, DIALOG_OK_CANCEL = 1, DIALOG_YES_NO = 4 };
enum DialogResult { DIALOG_RESULT_OK = 1, DIALOG_RESULT_CANCEL = 2, DIALOG_RESULT_YES = 6, DIALOG_RESULT_NO = 7 };
enum DialogIcon { DIALOG_ICON_NONE = 0, DIALOG_ICON_ERROR = 0x10, DIALOG_ICON_WARNING = 0x30, DIALOG_ICON_INFO = 0x40 };

// Shows a modal message box and returns the DialogResult of the button chosen; default_button is
// the result of the button that Return picks (a result the box does not have means its first
// button). Closing the box without a button counts as No, Cancel or OK. Answered from
// ENGINE_DIALOGS when that is set. Otherwise the presenter shows it inside the game window; before
// the window exists (or without one) the dialog line goes to stderr and, on a display, the desktop's
// message tool (zenity or kdialog, when one is installed) asks; without either the default button
// is the answer.
int platform_message_box(const char* title_utf8, const char* text_utf8, int buttons, int default_button,
                         int icon);
// Shows a message box inside the game window and sets `result`; false when it cannot be shown
// there. `default_result` is always one of the box's buttons.
using MessageBoxPresenterFn = bool (*)(const char* title_utf8, const char* text_utf8, int buttons,
                                       int default_result, int icon, int& result);
// Sets the presenter platform_message_box uses (null: none). Set once the in-window dialogs exist.
void platform_set_message_box_presenter(MessageBoxPresenterFn fn);
// The answer list of ENGINE_DIALOGS, shared by every modal dialog. False when the variable is not
// set (dialogs are shown to the user). True otherwise, with the next answer ("yes", "no", "ok",
// "cancel", "checked", "text=...", "path=...") or, once the list is used up, an empty answer that
// means the dialog's default button. Answers are separated by commas and cannot contain one.
bool platform_dialog_next_answer(std::string& answer);
// Writes "dialog: TITLE | TEXT" to stderr, line feeds as the two characters \n.
void platform_dialog_log(const char* title_utf8, const char* text_utf8);
// True when the video driver has no display to show a dialog on (the dummy and offscreen
// drivers): dialogs then take their default answer and write the dialog line instead.
bool platform_headless();
// True when a desktop display is named (DISPLAY or WAYLAND_DISPLAY set and not empty) and the
// video driver is not headless: the desktop's own programs (file chooser, message tool) can be
// shown there.
bool platform_desktop_display();
// Reads ENGINE_DIALOGS again and starts over at its first answer (for tests).
void platform_dialog_reset();

// ---- Porting notes ----------------------------------------------------------------------------

// Something a game expected that this engine could not give it, for the porting report: an opcode
// without a handler, a codec or movie format that could not be decoded, a substituted font face, a
// plug-in library that could not be loaded, an image refused, the sound output, a damaged archive
// entry, a path or program outside the game that was refused. `category` is one of "opcode",
// "codec", "movie", "font", "plugin", "image", "sound", "start", "end", "damaged", "outside";
// `detail` is UTF-8. Safe on any thread; does nothing until an observer is set.
using PortNoteFn = void (*)(const char* category, const char* detail_utf8);
void port_note_set_observer(PortNoteFn fn);
void port_note(const char* category, const char* detail_utf8);

// ---- Stop requests -----------------------------------------------------------------------------

// Installs the handlers of SIGTERM, SIGINT and SIGHUP (before SDL starts, which then keeps its
// own away). A signal only records itself; every wait of the platform layer returns within about
// 100 ms afterwards, and the engine's loops end in order. A second stop signal ends the process
// at once with status 128 + the signal's number.
void platform_signals_install();
// The first stop signal received (SIGTERM, SIGINT, SIGHUP); 0 while none. Safe on any thread.
int platform_stop_signal();
// True once the connection to the window system's display (X server, Wayland compositor) was
// lost; the window and its renderer are then abandoned, not released. Safe on any thread.
bool platform_display_lost();
// A stop signal arrived or the display was lost: the engine must end now. Cheap (two loads), safe
// on any thread.
bool platform_stop_requested();
// "SIGTERM", "SIGINT", "SIGHUP".
const char* platform_signal_name(int sig);
// Whether a close request from the window manager waits in the window system's queue; nothing is
// taken from it. Pumps the window system's events, so only for the main thread, a few times a
// second at most. False without a window.
bool platform_close_pending();
// Real milliseconds since the engine last asked for window events (platform_poll_event or
// platform_wait_event); 0 before the first time. What the desktop measures to call a window "not
// responding".
uint32_t platform_events_idle_ms();
// What must still happen when the process has to end inside the window system's call (a display
// lost where the call cannot return): write what the run owes (message, report, lock) and return
// the exit status. The platform layer then ends the process with _exit.
using PlatformEmergencyFn = int (*)();
void platform_set_emergency_exit(PlatformEmergencyFn fn);

// ---- Clock -------------------------------------------------------------------------------------

// Milliseconds from a monotonic source (or the virtual clock of ENGINE_FRAME_MS), wrapping at
// 2^32 like the system timer. Safe on any thread.
uint32_t platform_ticks_ms();
// Sleeps; returns at once with a virtual clock, and early once a stop is requested.
void platform_sleep_ms(uint32_t ms);
// Milliseconds of the monotonic host clock, real also under the virtual clock (measuring how long
// the game has not answered). Safe on any thread.
uint32_t platform_real_ms();
// Sleeps for real, also with a virtual clock: a pause that keeps a polling loop from spinning, or
// the wait of a measurement. Safe on any thread.
void platform_sleep_real_ms(uint32_t ms);

// Ends the engine's run with `status`: main returns what this returns (the desktop), or the host's
// program ends here with it (the browser, where main resumes from timers and returns to no one).
int platform_exit_status(int status);

// ---- Host facts --------------------------------------------------------------------------------

// Bytes of physical memory of the host; 0 when unknown. Storage larger than this cannot be had.
uint64_t platform_physical_memory();
// Makes platform_physical_memory report at most `bytes` (0: the host's own figure again), for a
// harness that runs the engine under a memory limit of its own.
void platform_limit_memory(uint64_t bytes);
// Physical memory in bytes: the total, and what is available without swapping (free memory plus
// the page cache the kernel would give back). 0 for what is unknown.
struct MemoryStatus {
    uint64_t total;
    uint64_t available;
};
MemoryStatus platform_memory_status();

// The processor's cycle counter over a real wait of `wait_ms` (real also with a virtual clock):
// the low 32 bits of how far it advanced, and three readings of a monotonic clock in nanoseconds,
// a and b back to back before the wait and c after it (b - a is the cost of one reading). The
// process keeps its priority. False where programs cannot read a cycle counter (hosts other than
// x86); nothing waits then.
struct CycleSample {
    uint32_t cycles;
    int64_t a, b, c;
};
bool platform_cycle_sample(uint32_t wait_ms, CycleSample& out);
// The highest clock in MHz that the kernel's frequency scaling knows for processor 0; 0 when
// unknown.
int32_t platform_processor_max_mhz();
// The size in bytes of the processor's largest cache (level 3, else level 2); 0 when unknown.
size_t platform_cache_bytes();

// The local date and time now: month 1 to 12, day 1 to 31, weekday 0 (Sunday) to 6, hour 0 to 23.
// False, every field 0, when it cannot be had.
struct LocalTime {
    int32_t year, month, day, weekday, hour, minute, second;
};
bool platform_local_time(LocalTime& out);

// The process's current folder as an absolute host path; "" when it cannot be had.
std::string platform_current_dir();
// Makes `path` the process's current folder. False when it cannot be entered.
bool platform_set_current_dir(const std::string& path);

// The versions of the SDL and FreeType libraries the engine runs with ("2.26.5"), as the loaded
// libraries report them.
std::string platform_sdl_version();
std::string platform_freetype_version();

// ---- Programs ----------------------------------------------------------------------------------

// Other programs are started without a shell: nothing in an argument is interpreted. `argv` is the
// complete argument vector, argv[0] (the name the program sees) included; `program` is the host
// path that is executed.

// True for a regular file (symbolic links followed) that this process may execute.
bool platform_program_file(const char* path);
// The first executable `name` in a colon-separated folder list as $PATH has it (empty entries
// skipped), as "folder/name"; "" when none has it.
std::string platform_find_program(const std::string& name, const std::string& folders);

enum ProcessStart {
    PROCESS_STARTED,
    PROCESS_NOT_FOUND,     // the program or the working folder does not exist
    PROCESS_NOT_A_FOLDER,  // a component of the program's path or the working folder is no folder
    PROCESS_NO_RESOURCES,  // no process, pipe, descriptor or memory could be had
    PROCESS_REFUSED,       // it cannot be run: no permission, not a format the host runs, ...
};
// Starts the program in `workdir` (empty: the current folder) and does not wait for it: it runs
// in its own session with default signal handling, an empty signal mask, the engine's environment
// and no descriptor of the engine's but the standard three. Returns once exec has succeeded or
// failed; a failure to change to the working folder or to exec comes back as its ProcessStart.
// No zombie remains: an intermediate process that exits at once is reaped here and the program is
// adopted by init. Main thread only (the call blocks until exec).
ProcessStart platform_process_start(const std::string& program, const std::vector<std::string>& argv,
                                    const std::string& workdir);

// Called while platform_process_capture waits, on the calling thread.
using ProcessWaitFn = void (*)(void* user);
// Runs the program and waits for it to end: its standard input is /dev/null, its standard error
// is discarded and its standard output is kept in `output` (reading stops keeping once 64 KiB are
// there, but goes on to the end). While it runs `wait(user)` is called after every piece of output
// and at least every 100 ms, so that the caller can keep its window painted. False when the
// program cannot be started (exec failures included; `wait` is not called then). Otherwise
// `status` is its exit status (0 to 255), or -1 when a signal ended it. Once a stop is requested
// (platform_stop_requested) the program is ended (SIGTERM, SIGKILL half a second later) and waited
// for; `status` is then -1.
bool platform_process_capture(const std::string& program, const std::vector<std::string>& argv,
                              ProcessWaitFn wait, void* user, std::string& output, int& status);

// ---- Shared libraries ---------------------------------------------------------------------------

// A loaded shared library; owned by whoever opened it until platform_library_close.
struct PlatformLibrary;
// Loads the library at an absolute host path (or a bare soname, found on the loader's search
// path), binding every symbol now (a library with unresolved symbols fails here rather than in a
// later call) and keeping its symbols to itself. None, with the loader's message in `error`, when
// it cannot be loaded.
PlatformLibrary* platform_library_open(const char* host_path, std::string& error);
// The address of an exported symbol; null when the library has none of that name. The address
// of a function may be converted to its function pointer type.
void* platform_library_symbol(PlatformLibrary* library, const char* name);
// Unloads the library (its code goes when no other load holds it). Null is ignored.
void platform_library_close(PlatformLibrary* library);

// ---- Single instance ---------------------------------------------------------------------------

// One engine per user and game folder: a local socket in the abstract namespace named after the
// user and the folder's device and inode (so the same folder through a bind mount or another path
// is the same game, whatever $XDG_RUNTIME_DIR says). Binding it is the lock; nothing stays behind
// when the process ends. Only processes of the same user are answered or believed.
struct InstanceLock {
    int fd = -1;             // the bound socket, held for the whole run; -1 when not held
    bool listening = false;  // accepts raise requests (once the window exists)
    std::string about;       // what a second start is told about this run (one text, no NUL)
};

// Asks a running instance for this game folder to restore and raise its window, telling it
// nothing. True when one answered (the caller then exits 0); `running_about` gets the text that
// instance listens with (see instance_listen).
bool instance_signal_running(const std::string& game_dir, std::string& running_about);
// Takes the lock; false when another instance holds it (still starting: exit 0 silently). A lock
// that cannot be had for another reason lets the engine run unguarded (true, fd -1).
bool instance_acquire(InstanceLock& lock, const std::string& game_dir);
// Starts accepting raise requests (called once the window exists); `about` is handed to every
// second start.
bool instance_listen(InstanceLock& lock, const std::string& about);
// Serves pending raise requests without blocking; returns how many arrived.
int instance_poll(InstanceLock& lock);
// Stops listening and releases the lock; safe on a lock that was never taken.
void instance_release(InstanceLock& lock);

// ---- Audio device (sound) ------------------------------------------------------------------------

// The output format the device runs at: always signed 16-bit samples, interleaved channels.
struct AudioFormat {
    int rate;      // frames per second
    int bits;      // 16
    int channels;  // 1 or 2
};
// Called on the audio thread to produce `frames` frames of interleaved 16-bit samples. It must not
// block for long: the device plays silence when it is late.
using AudioPullFn = void (*)(void* user, int16_t* out, int frames);
// Opens the default output at 16 bits, `channels` channels and `rate` Hz (the device may choose
// another rate unless `exact_rate`; SDL converts what the device cannot play). The pull function
// starts running at once. False without a device, with the reason in platform_audio_error;
// nothing is left open then. One device at a time. When the open device goes away (unplugged,
// sound server ended) the pull function stops being called and EV_SOUND_DEVICE_LOST arrives.
bool platform_audio_open(int rate, int channels, bool exact_rate, AudioPullFn pull, void* user,
                         AudioFormat* got);
// Why the last platform_audio_open failed, for the player ("" after a success).
const char* platform_audio_error();
// Raises the calling thread above normal priority, as far as the host allows an unprivileged
// process (a refusal is ignored: the refills have about a second of slack).
void platform_thread_above_normal();
// Stops the pull function (it is not running when this returns) and closes the device. Safe
// without one.
void platform_audio_close();
// Keeps the pull function from running between lock and unlock. Safe without a device.
void platform_audio_lock();
void platform_audio_unlock();
