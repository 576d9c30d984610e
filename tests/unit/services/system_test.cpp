// System facts, the clock, sleep, special folders and window messages of the service opcodes.
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <fstream>
#include <map>

#include "../text/string_test_util.h"
#include "services/services.h"
#include "services/system.h"
#include "test_support.h"

namespace {

using strings_test::Code;

TEST(PlatformName, WindowsVersions) {
    struct Case {
        int family, major, minor;
        const char* service_pack;
        const char* name;
        int32_t code;
    } cases[] = {
        {1, 4, 0, "", "Windows 95", 1004000},
        {1, 4, 0, " C", "Windows 95 OSR2", 1004000},
        {1, 4, 0, " B", "Windows 95", 1004000},
        {1, 4, 10, " A ", "Windows 98SE", 1004010},
        {1, 4, 10, "A", "Windows 98", 1004010},  // the second character decides, not the first
        {1, 4, 90, " ", "Windows Me", 1004090},
        {1, 5, 0, "", "Windows", 1005000},
        {2, 5, 0, "Service Pack 4", "Windows 2000", 2005000},
        {2, 5, 1, "Service Pack 3", "Windows XP", 2005001},
        {2, 5, 2, "", "Windows NT 5.2", 2005002},
        {2, 6, 1, "Service Pack 1", "Windows NT 6.1", 2006001},
        {2, 10, 0, "", "Windows NT 10.0", 2010000},
        {0, 3, 10, "", "Windows", 3010},
        {1, 4, 0, nullptr, "Windows 95", 1004000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform_name(c.family, c.major, c.minor, c.service_pack), c.name)
            << c.family << " " << c.major << "." << c.minor;
        EXPECT_EQ(platform_version_code(c.family, c.major, c.minor), c.code);
    }
}

TEST(ProcessorSpeed, Formula) {
    struct Case {
        uint32_t cycles;
        int64_t a, b, c, frequency;
        int32_t mhz;
    } cases[] = {
        // 600,000,000 cycles in 200 ms less the 10 ticks of one reading: 3000.00015 MHz.
        {600000000u, 0, 10, 200000010, 1000000000, 3000},
        // A 3,579,545 Hz counter: 715,000 ticks are 0.19974 s, 2002.5 MHz truncated.
        {400000000u, 100, 101, 715102, 3579545, 2002},
        {1000u, 0, 0, 0, 1000000000, 0},  // no time passed
    };
    for (const Case& c : cases)
        EXPECT_EQ(processor_speed_mhz(c.cycles, c.a, c.b, c.c, c.frequency), c.mhz) << c.cycles;
}

TEST(WindowMessages, Table) {
    struct Case {
        int32_t message, wparam;
        bool handled;
        PlatformEventType type;
    } cases[] = {
        {0x10, 0, true, EV_CLOSE},          {0x2, 0, true, EV_TERMINATE},
        {0x112, 0xF020, true, EV_MINIMISE}, {0x112, 0xF032, true, EV_MAXIMISE},  // low bits ignored
        {0x112, 0xF120, true, EV_RESTORE},  {0x112, 0xF060, true, EV_CLOSE},
        {0x401, 0, true, EV_MOVIE},         {0x112, 0xF100, false, EV_CLOSE},  // SC_KEYMENU
        {0x400, 0, false, EV_CLOSE},        {0x100, 0x41, false, EV_CLOSE},  // WM_KEYDOWN
    };
    for (const Case& c : cases) {
        PlatformEvent ev{};
        ASSERT_EQ(window_message_event(c.message, c.wparam, ev), c.handled) << std::hex << c.message;
        if (c.handled) {
            EXPECT_EQ(ev.type, c.type) << std::hex << c.message << " " << c.wparam;
        }
    }
}

class SystemOpcodes : public ::testing::Test {
protected:
    static uint32_t fake_ticks;
    static uint32_t fake_clock() { return fake_ticks; }
    static void SetUpTestSuite() { system_register_opcodes(); }
    void SetUp() override {
        script_reset();
        ASSERT_TRUE(variables_alloc(4, 4));
    }
    void TearDown() override {
        system_set_clock(nullptr);
        script_reset();
    }
    void run(const Code& c) { test_support::run_script_image(c.image(), 100); }
    static int32_t* is() { return g_script.ints; }
};
uint32_t SystemOpcodes::fake_ticks = 0;

TEST_F(SystemOpcodes, ElapsedTime) {
    system_set_clock(fake_clock);
    struct Case {
        uint32_t ticks;
        int32_t base, result;
    } cases[] = {
        {50, 100, 2147483598},             // the counter wrapped past the base
        {150, 100, 50},
        {100, 100, 0},
        {0x80000005u, -1, 5},              // the top bit is cleared first
        {0xFFFFFFFFu, 0, 0x7FFFFFFF},
        {0x80000000u, 0x7FFFFFFF, 1},      // t = 0 with the largest base
    };
    for (const Case& c : cases) {
        fake_ticks = c.ticks;
        run(Code().op(OP_get_elapsed_time).e(c.base));
        EXPECT_EQ(is()[0], c.result) << c.ticks << " - " << c.base;
    }
}

TEST_F(SystemOpcodes, SleepIsCapped) {
    struct Case {
        int32_t ms;
        double min_s, max_s;
    } cases[] = {{1000, 0.024, 0.5}, {10, 0.009, 0.5}, {-1, 0, 0.02}, {INT32_MIN, 0, 0.02}};
    for (const Case& c : cases) {
        timespec t0, t1;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        run(Code().op(OP_sleep).e(c.ms));
        clock_gettime(CLOCK_MONOTONIC, &t1);
        const double s = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
        EXPECT_GE(s, c.min_s) << c.ms;
        EXPECT_LT(s, c.max_s) << c.ms;
    }
}

TEST_F(SystemOpcodes, SystemInfo) {
    std::strcpy(g_script.ss[0], "old");
    run(Code().op(OP_get_system_info).e(1));
    EXPECT_STREQ(g_script.ss[0], "Windows NT 6.1");
    EXPECT_EQ(is()[3], 0);
    EXPECT_EQ(is()[4], 2006001);
    EXPECT_GT(is()[5], 0);
    EXPECT_GT(is()[6], 0);
    EXPECT_LE(is()[6], is()[5]);
    EXPECT_EQ(is()[9], 108);
    EXPECT_EQ(is()[10], 0);  // no measurement asked for
    EXPECT_TRUE(is()[2] == 8 || is()[2] == 16 || is()[2] == 32) << is()[2];
#if defined(__x86_64__) || defined(__i386__)
    run(Code().op(OP_get_system_info).e(0));
    EXPECT_GT(is()[10], 100);  // any processor that runs this test is faster than 100 MHz
    EXPECT_LT(is()[10], 20000);
#endif
}

TEST_F(SystemOpcodes, LocalTime) {
    run(Code().op(OP_get_local_time));
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    EXPECT_EQ(is()[0], t.tm_year + 1900);
    EXPECT_GE(is()[1], 1);
    EXPECT_LE(is()[1], 12);
    EXPECT_GE(is()[3], 0);
    EXPECT_LE(is()[3], 6);
}

// ---- Special folders ---------------------------------------------------------------------------

std::map<std::string, std::string> g_env;
const char* fake_env(const char* name) {
    auto it = g_env.find(name);
    return it == g_env.end() ? nullptr : it->second.c_str();
}

TEST(SpecialFolders, XdgUserDirsParse) {
    const std::string text =
        "# written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"
        "  XDG_PICTURES_DIR=\"/data/My \\\"Pics\\\"/\"  # trailing comment\n"
        "XDG_MUSIC_DIR=\"relative/music\"\n"
        "XDG_VIDEOS_DIR=\"${HOME}/Videos\"\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desk top\"\n";
    struct Case {
        const char* name;
        bool found;
        const char* path;
    } cases[] = {
        {"DESKTOP", true, "/home/ann/Desk top"},  // the last assignment counts
        {"PICTURES", true, "/data/My \"Pics\""},
        {"DOWNLOAD", true, "/home/ann"},
        {"VIDEOS", true, "/home/ann/Videos"},
        {"MUSIC", false, ""},                     // not absolute
        {"DOCUMENTS", false, ""},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(xdg_user_dir_parse(text, c.name, "/home/ann", path), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(path, c.path) << c.name;
        }
    }
}

std::string backslashed(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

TEST(SpecialFolders, Choices) {
    test_support::TempDir tmp;
    const std::string config = tmp / "cfg";
    mkdir(config.c_str(), 0755);
    std::ofstream(config + "/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_PICTURES_DIR=\"$HOME/画像\"\n";
    struct Case {
        std::map<std::string, std::string> env;
        int folder;
        bool ok;
        std::string script_path;  // CP932
    } cases[] = {
        {{{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", config}}, 0, true, backslashed(config) + "\\engine"},
        {{{"HOME", "/home/ann"}}, 0, true, "\\home\\ann\\.config\\engine"},
        {{{"HOME", "/home/ann"}}, 1, true, "\\games\\one"},
        {{{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", config}}, 2, true, "\\home\\ann\\Bureau"},
        {{{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", config}}, 3, true, "\\home\\ann\\Documents"},
        {{{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", config}}, 4, true, "\\home\\ann\\\x89\xe6\x91\x9c"},
        {{{"HOME", "/home/ann/"}}, 2, true, "\\home\\ann\\Desktop"},  // no user-dirs.dirs there
        {{}, 2, false, ""},                                            // no home
        {{{"HOME", "/home/ann"}}, 5, true, "\\tmp\\"},
        {{{"TMPDIR", "/var/tmp//"}}, 5, true, "\\var\\tmp\\"},
        {{{"TMPDIR", "relative"}}, 5, true, "\\tmp\\"},
        {{{"TMPDIR", "/"}}, 5, true, "\\"},
        {{{"HOME", "/home/ann"}}, 6, false, ""},
        {{{"HOME", "/home/ann"}}, -1, false, ""},
    };
    for (const Case& c : cases) {
        g_env = c.env;
        std::string host, path;
        bool ok = special_folder_host(c.folder, fake_env, "/games/one", host) &&
                  special_folder_script_path(c.folder, host, path);
        EXPECT_EQ(ok, c.ok) << "folder " << c.folder << " " << host;
        if (ok) {
            EXPECT_EQ(path, c.script_path) << "folder " << c.folder;
        }
    }
    g_env.clear();
}

TEST(SpecialFolders, ScriptPathLimits) {
    std::string out = "kept";
    const std::string fits = "/" + std::string(258, 'a');  // 259 bytes and the terminator
    EXPECT_TRUE(special_folder_script_path(2, fits, out));
    EXPECT_EQ(out.size(), 259u);
    out = "kept";
    EXPECT_FALSE(special_folder_script_path(2, fits + "a", out));
    EXPECT_FALSE(special_folder_script_path(5, fits, out));       // the trailing separator does not fit
    EXPECT_FALSE(special_folder_script_path(2, "/home/\xF0\x9F\x98\x80", out));  // no CP932 form
    EXPECT_FALSE(special_folder_script_path(2, "/home/a\\b", out));  // a backslash of its own
    EXPECT_EQ(out, "kept");
}

TEST_F(SystemOpcodes, SpecialFolderFailureKeepsTheString) {
    std::strcpy(g_script.ss[0], "before");
    is()[0] = 7;
    run(Code().op(OP_get_special_folder).e(9));
    EXPECT_EQ(is()[0], 0);
    EXPECT_STREQ(g_script.ss[0], "before");
    run(Code().op(OP_get_special_folder).e(5));
    EXPECT_EQ(is()[0], 1);
    EXPECT_EQ(g_script.ss[0][std::strlen(g_script.ss[0]) - 1], '\\');
}

}  // namespace
