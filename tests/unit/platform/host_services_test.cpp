// The host services below the system opcodes, shell execute, the save prompt's chooser and the
// plug-in loader: finding and starting programs, capturing a program's output, the loader's error
// text, memory, the cycle counter and the local date; and the per-character UTF-8 to CP932
// conversion of typed text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/encoding.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "test_support.h"

namespace {

using Argv = std::vector<std::string>;

void write_file(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(Programs, FindOnAFolderList) {
    test_support::TempDir tmp;
    for (const char* d : {"a", "b", "c"}) mkdir((tmp / d).c_str(), 0755);
    write_file(tmp / "a/tool", "#!/bin/sh\n", 0644);  // not executable
    write_file(tmp / "b/tool", "#!/bin/sh\n", 0755);
    mkdir((tmp / "c/tool").c_str(), 0755);           // a folder is no program
    const std::string a = tmp / "a", b = tmp / "b", c = tmp / "c";
    struct Case {
        std::string folders;
        std::string found;
    } cases[] = {
        {a + ":" + b, b + "/tool"},
        {c + ":" + b, b + "/tool"},
        {"::" + b + "/:", b + "/tool"},  // empty entries skipped, no doubled separator
        {a + ":" + c, ""},
        {"", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(platform_find_program("tool", k.folders), k.found) << k.folders;
    EXPECT_TRUE(platform_program_file((b + "/tool").c_str()));
    EXPECT_FALSE(platform_program_file((a + "/tool").c_str()));
    EXPECT_FALSE(platform_program_file((c + "/tool").c_str()));
}

TEST(Programs, StartSaysWhyAProgramDidNotStart) {
    test_support::TempDir tmp;
    write_file(tmp / "plain", "no program", 0644);
    write_file(tmp / "garbage", "no format the host runs", 0755);
    struct Case {
        std::string program;
        std::string workdir;
        ProcessStart result;
    } cases[] = {
        {tmp / "missing", "", PROCESS_NOT_FOUND},
        {tmp / "plain/x", "", PROCESS_NOT_A_FOLDER},
        {tmp / "plain", "", PROCESS_REFUSED},
        {tmp / "garbage", "", PROCESS_REFUSED},
        {"/bin/true", tmp / "nowhere", PROCESS_NOT_FOUND},
        {"/bin/true", tmp / "plain", PROCESS_NOT_A_FOLDER},
        {"/bin/true", tmp.path, PROCESS_STARTED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform_process_start(c.program, {c.program}, c.workdir), c.result) << c.program << " in "
                                                                                        << c.workdir;
}

// The started program runs in the working folder with its arguments untouched, in a session of its
// own, and none of the engine's descriptors beyond the standard three reach it.
TEST(Programs, StartedProgramRunsOnItsOwn) {
    test_support::TempDir tmp;
    // Without close-on-exec, and above the descriptors the shell opens for itself.
    const int opened = open("/dev/null", O_RDONLY);
    ASSERT_GE(opened, 3);
    const int inherited = dup2(opened, 47);
    close(opened);
    ASSERT_EQ(inherited, 47);
    const std::string out = tmp / "out";
    const std::string script =
        "fd=$([ -e /proc/$$/fd/" + std::to_string(inherited) +
        " ] && echo leaked || echo closed); sid=$(cut -d' ' -f6 /proc/$$/stat); "
        "if [ \"$sid\" = $$ ]; then own=own; else own=shared; fi; "
        "printf '%s|%s|%s|%s|%s\\n' \"$(pwd)\" \"$1\" \"$fd\" \"$own\" END > \"$0\"";
    ASSERT_EQ(platform_process_start("/bin/sh", {"sh", "-c", script, out, "a \"b\" $c"}, tmp.path), PROCESS_STARTED);
    close(inherited);
    std::string text;
    for (int i = 0; i < 500 && text.find("END") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = read_all(out);
    }
    EXPECT_EQ(text, tmp.path + "|a \"b\" $c|closed|own|END\n");
}

struct WaitCount {
    int calls = 0;
};
void count_wait(void* user) { ++static_cast<WaitCount*>(user)->calls; }

TEST(Programs, CaptureKeepsOutputAndExitStatus) {
    struct Case {
        const char* script;
        std::string output;
        int status;
    } cases[] = {
        {"echo /home/ann/shot.bmp", "/home/ann/shot.bmp\n", 0},
        {"printf x; exit 1", "x", 1},
        {"echo warning >&2; exit 7", "", 7},        // standard error is not captured
        {"read line; echo \"[$line]\"", "[]\n", 0},  // standard input is empty
        {"kill -9 $$", "", -1},
    };
    for (const Case& c : cases) {
        WaitCount w;
        std::string output = "stale";
        int status = 99;
        ASSERT_TRUE(platform_process_capture("/bin/sh", {"sh", "-c", c.script}, count_wait, &w, output, status))
            << c.script;
        EXPECT_EQ(output, c.output) << c.script;
        EXPECT_EQ(status, c.status) << c.script;
    }
}

TEST(Programs, CaptureWaitsWithCallsAndReadsToTheEnd) {
    // A program that takes a while: the caller is called back while it runs.
    WaitCount w;
    std::string output;
    int status = -1;
    ASSERT_TRUE(platform_process_capture("/bin/sh", {"sh", "-c", "sleep 0.35; echo done"}, count_wait, &w, output,
                                         status));
    EXPECT_EQ(output, "done\n");
    EXPECT_GE(w.calls, 3);

    // Far more output than is kept: the program still writes all of it and ends normally.
    ASSERT_TRUE(platform_process_capture("/bin/sh", {"sh", "-c", "head -c 300000 /dev/zero; exit 4"}, nullptr,
                                         nullptr, output, status));
    EXPECT_EQ(status, 4);
    EXPECT_GE(output.size(), 65536u);
    EXPECT_LT(output.size(), 65536u + 4096u);

    // A program that cannot start: false, and no call back.
    WaitCount none;
    EXPECT_FALSE(platform_process_capture("/nonexistent/zenity", {"zenity"}, count_wait, &none, output, status));
    EXPECT_EQ(none.calls, 0);
}

TEST(Libraries, OpenFailureSaysWhy) {
    test_support::TempDir tmp;
    write_file(tmp / "text.so", "not a library", 0644);
    for (const std::string& path : {tmp / "missing.so", tmp / "text.so"}) {
        std::string error;
        EXPECT_EQ(platform_library_open(path.c_str(), error), nullptr) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

TEST(HostFacts, MemoryAgreesWithThePageCount) {
    const MemoryStatus m = platform_memory_status();
    EXPECT_EQ(m.total, platform_physical_memory());
    EXPECT_GT(m.available, 0u);
    EXPECT_LE(m.available, m.total);
}

#if defined(__x86_64__) || defined(__i386__)
TEST(HostFacts, CycleSampleWaitsForRealUnderTheVirtualClock) {
    clock_set_virtual(true);
    CycleSample s{};
    const bool ok = platform_cycle_sample(60, s);
    clock_set_virtual(false);
    ASSERT_TRUE(ok);
    EXPECT_LE(s.a, s.b);
    EXPECT_GE(s.c - s.b, 60 * 1000000);
    EXPECT_GT(s.cycles, 0u);
}
#endif

// Sakamoto's weekday of a Gregorian date, 0 for Sunday.
int weekday_of(int y, int m, int d) {
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

TEST(HostFacts, LocalTimeIsACalendarDate) {
    LocalTime t{};
    ASSERT_TRUE(platform_local_time(t));
    EXPECT_GE(t.year, 2024);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12) << t.month;
    EXPECT_TRUE(t.day >= 1 && t.day <= 31) << t.day;
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 &&
                t.second <= 60);
    EXPECT_EQ(t.weekday, weekday_of(t.year, t.month, t.day)) << t.year << "-" << t.month << "-" << t.day;
}

TEST(Encoding, TypedTextConvertsCharacterByCharacter) {
    struct Case {
        const char* utf8;
        const char* cp932;
    } cases[] = {
        {"abc", "abc"},
        {"表", "\x95\x5c"},
        {"ｱ～", "\xb1\x81\x60"},
        {"aé表", "a\x95\x5c"},           // é has no CP932 form: only it is lost
        {"\xF0\x9F\x98\x80x", "x"},      // nor has an emoji
        {"\x80x", "x"},                  // a stray continuation byte
        {"\xC3" "Ab", "b"},              // a lead byte takes the bytes it announces with it
        {"表\xE8\xA1", "\x95\x5c"},      // a character cut off at the end
        {"\n\t", "\n\t"},                // control characters are the caller's to filter
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_to_cp932_lossy(c.utf8), c.cp932) << c.utf8;
}

}  // namespace
