// System facts, the clock, special folders and window messages of the service opcodes (8, 34,
// 35, 36, 37, 79, 98, 99): the pure rules the opcodes apply, for tests and tools.
#pragma once
#include <cstdint>
#include <string>

#include "platform/platform.h"

// Platform families as Windows numbers them.
constexpr int PLATFORM_WIN32_WINDOWS = 1;
constexpr int PLATFORM_WIN32_NT = 2;
// What op 35 reports for this engine: a current Windows (NT 6.1), so that games that check the
// platform take their modern path.
constexpr int REPORTED_FAMILY = PLATFORM_WIN32_NT;
constexpr int REPORTED_MAJOR = 6;
constexpr int REPORTED_MINOR = 1;

// The platform name of a Windows version: "Windows 98SE", "Windows XP", "Windows NT 6.1", ...
// `service_pack` is the service-pack text (its second character tells OSR2 and SE apart).
std::string platform_name(int family, int major, int minor, const char* service_pack);
// (family x 1000 + major) x 1000 + minor.
int32_t platform_version_code(int family, int major, int minor);

// The processor clock in MHz from a cycle count (low 32 bits of the counter, difference taken
// unsigned) and three readings a, b, c of a counter of `frequency` ticks per second: a and b
// back to back before the wait, c after it. The cost of one reading, b - a, is taken off.
// 0 when the elapsed time is not positive.
int32_t processor_speed_mhz(uint32_t cycles, int64_t a, int64_t b, int64_t c, int64_t frequency);

// The millisecond clock of op 37 (top bit cleared) relative to base: t when base < 0, t - base
// when t >= base, else t - base + 2^31 (the counter wrapped).
int32_t elapsed_since(uint32_t ticks, int32_t base);
// The clock op 37 reads; null restores platform_ticks_ms (tests inject their own).
using TicksFn = uint32_t (*)();
void system_set_clock(TicksFn fn);

// ---- Special folders ---------------------------------------------------------------------------

enum SpecialFolder {
    FOLDER_WINDOWS = 0,    // the engine's settings folder, where bare-named profile files live
    FOLDER_SYSTEM = 1,     // the game folder, where libraries ("name.dll" as "name.so") are found
    FOLDER_DESKTOP = 2,
    FOLDER_DOCUMENTS = 3,
    FOLDER_PICTURES = 4,
    FOLDER_TEMP = 5,       // ends with a separator
};
constexpr size_t FOLDER_PATH_MAX = 260;  // bytes of the path with its terminator

using EnvFn = const char* (*)(const char* name);
// The host path (UTF-8, '/'-separated) of a special folder in an environment: desktop, documents
// and pictures from $XDG_CONFIG_HOME/user-dirs.dirs as xdg-user-dir reads it, else $HOME/Desktop,
// $HOME/Documents, $HOME/Pictures; the temporary folder from $TMPDIR, else /tmp. False for an
// unknown folder or when the environment names none ($HOME unset).
bool special_folder_host(int folder, EnvFn env, const std::string& game_dir, std::string& host);
// The path a script sees: the host path in CP932 with backslashes (the file layer reads a path
// starting with a backslash as a host path, so appending "\\name" names a file in it), the temporary
// folder with a trailing backslash. False when it has no CP932 form, holds a backslash of its own,
// or is longer than FOLDER_PATH_MAX - 1 bytes.
bool special_folder_script_path(int folder, const std::string& host, std::string& cp932);
// Reads the value of XDG_<NAME>_DIR from the text of a user-dirs.dirs file ($HOME expanded, shell
// quoting undone; the last assignment counts). False when absent or not an absolute path.
bool xdg_user_dir_parse(const std::string& text, const char* name, const char* home, std::string& path);

// ---- Window messages ---------------------------------------------------------------------------

// The engine event a Windows window message means, for op 99; false for a message the engine
// ignores. The messages: WM_CLOSE (0x10), WM_DESTROY (0x2), WM_SYSCOMMAND (0x112) with SC_MINIMIZE
// (0xF020), SC_MAXIMIZE (0xF030), SC_RESTORE (0xF120) or SC_CLOSE (0xF060), and WM_USER + 1
// (0x401), the movie player's event.
bool window_message_event(int32_t message, int32_t wparam, PlatformEvent& ev);
