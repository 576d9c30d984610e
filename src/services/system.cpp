// The system-service opcodes: clipboard (8), local time (34), system facts (35), special folders
// (36), the millisecond timer (37), sleep (79), the window title (98) and window messages (99).
//
// Op 35 describes the host as a current Windows (NT 6.1): games compare the platform name and
// version code to choose what they do, and the Windows they were made for is the one whose
// behaviour this engine reproduces. The other facts are the host's own.
#include <cstdio>
#include <cstdlib>

#include "files/files.h"
#include "platform/encoding.h"
#include "platform/platform.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "services/services.h"
#include "services/system.h"
#include "shell/shell.h"
#include "sound/sound.h"

namespace {

struct SystemState {
    TicksFn clock;  // op 37's clock; null for platform_ticks_ms
};
SystemState g_system{nullptr};

int32_t* is() { return g_script.ints; }

const char* real_env(const char* name) { return std::getenv(name); }

int32_t clamp_kb(uint64_t kb) { return kb > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(kb); }

// Total and available physical memory in KB.
void host_memory_kb(int32_t& total, int32_t& available) {
    const MemoryStatus m = platform_memory_status();
    total = clamp_kb(m.total / 1024);
    available = clamp_kb(m.available / 1024);
}

// The processor clock in MHz: the cycle counter over a real 200 ms wait where programs can read
// one (the wait is real even with the virtual clock, which would otherwise make it zero), else the
// highest clock the kernel's frequency scaling knows, or 0. The process keeps its priority: an
// unprivileged process cannot take the real-time class, and the measurement is a ratio over
// 200 ms that a short preemption barely changes.
int32_t measure_processor_speed() {
    CycleSample s;
    if (platform_cycle_sample(200, s)) return processor_speed_mhz(s.cycles, s.a, s.b, s.c, 1000000000);
    return platform_processor_max_mhz();
}

void op_set_clipboard_text() {
    std::string utf8 = cp932_to_utf8(read_string());
    platform_clipboard_set_text(utf8.c_str());  // a clipboard that cannot be had: nothing happens
}

void op_get_local_time() {
    LocalTime t;
    platform_local_time(t);  // all zero when the time cannot be had
    const int32_t values[7] = {t.year, t.month, t.day, t.weekday, t.hour, t.minute, t.second};
    for (int i = 0; i < 7; ++i) is()[i] = values[i];
}

void op_get_system_info() {
    const bool measure = eval_int() == 0;
    const std::string name = platform_name(REPORTED_FAMILY, REPORTED_MAJOR, REPORTED_MINOR, "");
    const DisplayInfo display = platform_display_info();
    // The depth a Windows display context reports: 32 for every true-colour desktop (SDL counts
    // the 8 padding bits of a 32-bit mode out), or the depth ENGINE_DISPLAY_DEPTH simulates.
    int32_t bits = automation_display_depth();
    if (bits == 0) bits = display.bits >= 24 || display.bits <= 0 ? 32 : display.bits;
    int32_t total_kb, available_kb;
    host_memory_kb(total_kb, available_kb);

    store_string_var(1, 0, name.c_str());
    is()[0] = g_settings.width;
    is()[1] = g_settings.height;
    is()[2] = bits;
    is()[3] = 0;
    is()[4] = platform_version_code(REPORTED_FAMILY, REPORTED_MAJOR, REPORTED_MINOR);
    is()[5] = total_kb;
    is()[6] = available_kb;
    is()[7] = sound_device_exists() ? 1 : 0;
    is()[8] = is_full_screen() ? 1 : 0;
    is()[9] = 108;
    is()[10] = measure ? measure_processor_speed() : 0;
    is()[11] = display.width;
    is()[12] = display.height;
}

void op_get_special_folder() {
    const int32_t folder = eval_int();
    std::string host, path;
    if (special_folder_host(folder, real_env, platform_current_dir(), host) && special_folder_script_path(folder, host, path)) {
        // A folder the game was told it may write to (games save screenshots on the desktop).
        files_allow_folder(host, FILES_WRITE);
        store_string_var(1, 0, path.c_str());
        is()[0] = 1;
    } else {
        is()[0] = 0;
    }
}

void op_get_elapsed_time() {
    const int32_t base = eval_int();
    is()[0] = elapsed_since(g_system.clock ? g_system.clock() : platform_ticks_ms(), base);
}

void op_sleep() {
    const int32_t ms = eval_int();
    // A negative or zero duration does not block at all (the value taken unsigned would be a
    // wait of weeks).
    if (ms > 0) platform_sleep_ms(uint32_t(ms < 25 ? ms : 25));
}

void op_set_window_title() {
    std::string utf8 = cp932_to_utf8(read_string());
    platform_window_set_title(utf8.c_str());
}

void op_send_window_message() {
    const int32_t message = eval_int();
    const int32_t wparam = eval_int();
    eval_int();  // the second parameter: none of the messages the engine handles uses it
    const int32_t wait = eval_int();
    PlatformEvent ev{};
    if (!window_message_event(message, wparam, ev)) return;
    if (wait != 0)
        window_handle_event(ev);
    else
        platform_post_event(ev);
}

}  // namespace

std::string platform_name(int family, int major, int minor, const char* service_pack) {
    std::string name = "Windows";
    const char second = service_pack && service_pack[0] ? service_pack[1] : '\0';
    if (family == PLATFORM_WIN32_WINDOWS && major == 4) {
        if (minor == 0) {
            name += " 95";
            if (second == 'C') name += " OSR2";
        } else if (minor == 10) {
            name += " 98";
            if (second == 'A') name += "SE";
        } else if (minor == 90) {
            name += " Me";
        }
    } else if (family == PLATFORM_WIN32_NT) {
        if (major == 5 && minor == 0) {
            name += " 2000";
        } else if (major == 5 && minor == 1) {
            name += " XP";
        } else {
            char text[64];
            std::snprintf(text, sizeof text, "Windows NT %d.%d", major, minor);
            name = text;
        }
    }
    return name;
}

int32_t platform_version_code(int family, int major, int minor) {
    return int32_t((int64_t(family) * 1000 + major) * 1000 + minor);
}

int32_t processor_speed_mhz(uint32_t cycles, int64_t a, int64_t b, int64_t c, int64_t frequency) {
    const int64_t elapsed = (c - b) - (b - a);
    if (elapsed <= 0 || frequency <= 0) return 0;
    const double speed = double(cycles) / (double(elapsed) / double(frequency) * 1000000.0);
    return speed >= 2147483647.0 ? 0x7FFFFFFF : int32_t(speed);
}

int32_t elapsed_since(uint32_t ticks, int32_t base) {
    const int64_t t = ticks & 0x7FFFFFFFu;
    if (base < 0) return int32_t(t);
    if (t >= base) return int32_t(t - base);
    return int32_t(t - base + (int64_t(1) << 31));
}

void system_set_clock(TicksFn fn) { g_system.clock = fn; }

bool window_message_event(int32_t message, int32_t wparam, PlatformEvent& ev) {
    constexpr int32_t WM_DESTROY = 0x2, WM_CLOSE = 0x10, WM_SYSCOMMAND = 0x112, WM_USER = 0x400;
    constexpr int32_t SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120;
    ev = PlatformEvent{};
    switch (message) {
        case WM_CLOSE: ev.type = EV_CLOSE; return true;
        case WM_DESTROY: ev.type = EV_TERMINATE; return true;
        case WM_USER + 1: ev.type = EV_MOVIE; return true;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are the window system's own.
            switch (wparam & 0xFFF0) {
                case SC_MINIMIZE: ev.type = EV_MINIMISE; return true;
                case SC_MAXIMIZE: ev.type = EV_MAXIMISE; return true;
                case SC_RESTORE: ev.type = EV_RESTORE; return true;
                case SC_CLOSE: ev.type = EV_CLOSE; return true;
                default: return false;
            }
        default:
            return false;
    }
}

void system_register_opcodes() {
    script_register(OP_set_clipboard_text, op_set_clipboard_text);
    script_register(OP_get_local_time, op_get_local_time);
    script_register(OP_get_system_info, op_get_system_info);
    script_register(OP_get_special_folder, op_get_special_folder);
    script_register(OP_get_elapsed_time, op_get_elapsed_time);
    script_register(OP_sleep, op_sleep);
    script_register(OP_set_window_title, op_set_window_title);
    script_register(OP_send_window_message, op_send_window_message);
}
