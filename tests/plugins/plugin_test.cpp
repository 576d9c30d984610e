// Plug-in loading against real shared libraries: the probe variants built by this folder's
// CMakeLists.txt (they log their calls to $PROBE_LOG) and the example plug-in textkit.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "files/files.h"
#include "platform/encoding.h"
#include "platform/platform.h"
#include "script/opcodes.h"
#include "script/script.h"
#include "services/plugin.h"
#include "services/services.h"

namespace {

std::vector<std::string> g_reports;  // the whole dialog texts, UTF-8
std::vector<std::string> g_notes;
int g_images_freed;

void on_report(const char* text) { g_reports.push_back(cp932_to_utf8(text)); }
void on_note(const char* category, const char* detail) {
    if (std::strcmp(category, "plugin") == 0) g_notes.push_back(detail);
}
void free_fake_image(void* p) {
    ++g_images_freed;
    std::free(p);
}

// A script image: load_plugin with constant operands, then the end.
std::vector<uint8_t> load_script(int32_t buffer, const char* name) {
    std::vector<uint8_t> b = {'K', 'V', 'S', 'y', 's', 'S', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t v = uint32_t(buffer);
    b.insert(b.end(), {uint8_t(OP_load_plugin), 0x0F, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8),
                       uint8_t(v), 0xFF});
    b.insert(b.end(), name, name + std::strlen(name) + 1);
    b.push_back(255);
    const uint32_t n = uint32_t(b.size());
    b[8] = uint8_t(n >> 16);
    b[9] = uint8_t(n >> 8);
    b[10] = uint8_t(n);
    return b;
}

bool library_loaded(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

class PluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plugin_register(); }
    void SetUp() override {
        setenv("ENGINE_DIALOGS", "", 1);
        script_reset();
        ASSERT_TRUE(variables_alloc(4, 4));
        game_ = tmp_ / "game";
        ASSERT_EQ(mkdir(game_.c_str(), 0755), 0);
        files_init_with_overlay(game_, "");
        log_ = tmp_ / "calls.log";
        setenv("PROBE_LOG", log_.c_str(), 1);
        g_reports.clear();
        g_notes.clear();
        g_images_freed = 0;
        script_set_error_observer(on_report);
        port_note_set_observer(on_note);
        buffer_kind_set_release(BK_IMAGE, free_fake_image);
    }
    void TearDown() override {
        script_reset();
        script_set_error_observer(nullptr);
        port_note_set_observer(nullptr);
        buffer_kind_set_release(BK_IMAGE, nullptr);
        unsetenv("PROBE_LOG");
    }
    // Copies a built library into the game folder under another name (subfolders are made).
    std::string install(const std::string& from, const std::string& as) {
        const size_t slash = as.rfind('/');
        if (slash != std::string::npos) mkdir((game_ + "/" + as.substr(0, slash)).c_str(), 0755);
        std::ifstream in(from, std::ios::binary);
        EXPECT_TRUE(in.good()) << from;
        std::ofstream out(game_ + "/" + as, std::ios::binary);
        out << in.rdbuf();
        files_cache_clear();
        return game_ + "/" + as;
    }
    std::string install_probe(const char* variant, const std::string& as) {
        return install(std::string(PROBE_DIR) + "/" + variant + ".so", as);
    }
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void store_fake_image(int number) { buffer_store(&g_script.global[number], BK_IMAGE, std::malloc(48), 0); }
    void run_load(int32_t buffer, const char* name) { test_support::run_script_image(load_script(buffer, name), 10); }

    test_support::TempDir tmp_;
    std::string game_, log_;
};

// The library sees the engine's own variables and buffer table through the block, the buffer's
// old image goes before the library initialises, and releasing the buffer uninitialises and
// closes the library.
TEST_F(PluginTest, LoadHandsOverTheEngineStateAndReleaseUnloads) {
    const std::string path = install_probe("probe", "probe.so");
    store_fake_image(5);
    // Occupied first and last slots: the plug-in counts them with its own slot stride.
    buffer_alloc_data(0, 4);
    buffer_alloc_data(GLOBAL_BUFFERS - 1, 4);

    run_load(5, "probe.dll");
    EXPECT_TRUE(g_reports.empty()) << g_reports[0];
    EXPECT_EQ(g_images_freed, 1);
    const BufferSlot& slot = g_script.global[5];
    EXPECT_EQ(slot.kind, BK_PLUGIN);
    EXPECT_NE(slot.data, nullptr);
    EXPECT_EQ(slot.size, 0);

    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "init count=6 version=108 is=%p ss=%p buffers=%p window=%p sg=%p used=2",
                  static_cast<void*>(g_script.ints), static_cast<void*>(g_script.ss),
                  static_cast<void*>(g_script.global), static_cast<void*>(nullptr),
                  static_cast<void*>(g_script.sg));
    EXPECT_EQ(calls(), std::vector<std::string>{expected});
    EXPECT_TRUE(library_loaded(path));

    buffer_release(&g_script.global[5]);
    EXPECT_EQ(calls(), (std::vector<std::string>{expected, "uninit"}));
    EXPECT_FALSE(library_loaded(path));
}

// Every failed load: the old image is freed anyway, the buffer stays empty, the library is not
// left open, the player sees the one report and the porting note says why.
TEST_F(PluginTest, FailedLoadsReportAndLeaveTheBufferEmpty) {
    struct Case {
        const char* variant;  // library copied in as name.so; null: none
        const char* host_file;
        const char* name;     // as the script gives it
        bool initialised;     // KEDll_Initialize ran (and refused)
        const char* note;
    } cases[] = {
        {"probe_refuse", "refuse.so", "refuse.dll", true, "refuse.dll: KEDll_Initialize refused the load (result 1)"},
        {"probe_no_init", "noinit.so", "noinit.dll", false, "noinit.dll: exports no KEDll_Initialize"},
        {"probe_no_entry", "noentry.so", "noentry.dll", false, "noentry.dll: exports no KEDll_Entry"},
        {nullptr, nullptr, "absent.dll", false,
         "absent.dll: not found in the game folder (looked for absent.so or libabsent.so)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(log_.c_str());
        g_reports.clear();
        g_notes.clear();
        g_images_freed = 0;
        std::string path = c.variant ? install_probe(c.variant, c.host_file) : "";
        store_fake_image(7);

        run_load(7, c.name);
        EXPECT_EQ(g_images_freed, 1);
        EXPECT_EQ(g_script.global[7].kind, BK_EMPTY);
        EXPECT_EQ(g_script.global[7].data, nullptr);
        ASSERT_EQ(g_reports.size(), 1u);
        EXPECT_NE(g_reports[0].find("\nＤＬＬの読み込み失敗\nBufNo = 7\nDllName = " + std::string(c.name) + "\n"),
                  std::string::npos)
            << g_reports[0];
        EXPECT_EQ(g_notes, std::vector<std::string>{c.note});
        const std::vector<std::string> log = calls();
        if (c.initialised) {
            ASSERT_EQ(log.size(), 1u);  // no uninit after a refusal
            EXPECT_EQ(log[0].rfind("init ", 0), 0u) << log[0];
        } else {
            EXPECT_TRUE(log.empty()) << log[0];
        }
        if (!path.empty()) {
            EXPECT_FALSE(library_loaded(path));
        }
    }
}

TEST_F(PluginTest, LibraryWithoutUninitialiseIsReleased) {
    const std::string path = install_probe("probe_no_uninit", "plain.so");
    Plugin* plugin = plugin_load("plain.dll");
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(library_loaded(path));
    plugin_unload(plugin);
    EXPECT_FALSE(library_loaded(path));
    ASSERT_EQ(calls().size(), 1u);
}

// A buffer number past the table reports the range and loads nothing.
TEST_F(PluginTest, BufferOutOfRange) {
    install_probe("probe", "probe.so");
    run_load(256, "probe.dll");
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_NE(g_reports[0].find("\n範囲外バッファアクセス\nBufNo = 256\n"), std::string::npos) << g_reports[0];
    EXPECT_TRUE(calls().empty());
}

// A plug-in in a local buffer goes with the script that owns it.
TEST_F(PluginTest, LocalBufferIsReleasedWithItsScript) {
    const std::string path = install_probe("probe", "probe.so");
    run_load(GLOBAL_BUFFERS, "probe.dll");
    EXPECT_EQ(g_script.current, nullptr);
    const std::vector<std::string> log = calls();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "uninit");
    EXPECT_FALSE(library_loaded(path));
}

TEST_F(PluginTest, WindowsNamesFindNativeLibraries) {
    const std::string probe = std::string(PROBE_DIR) + "/probe.so";
    struct Case {
        std::vector<const char*> files;  // installed in the game folder
        const char* name;
        const char* found;  // the file expected, null: none
    } cases[] = {
        {{"probe.so"}, "PROBE.DLL", "probe.so"},
        {{"libProbe.so"}, "probe.Dll", "libProbe.so"},
        {{"Probe.so", "libprobe.so"}, "probe.dll", "Probe.so"},  // name.so before libname.so
        {{"Plugins/probe.so"}, "plugins\\Probe.dll", "Plugins/probe.so"},
        {{"tool"}, "TOOL", "tool"},        // without .dll: as given,
        {{"tool.so"}, "tool", "tool.so"},  // then with .so
        {{"sub"}, "sub", nullptr},         // a folder is no library
        {{}, "libc.so.6", nullptr},        // the system's libraries are never searched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TempDir game;
        game_ = game.path;
        files_init_with_overlay(game_, "");
        for (const char* f : c.files) {
            if (std::strcmp(f, "sub") == 0)
                mkdir((game_ + "/sub").c_str(), 0755);
            else
                install(probe, f);
        }
        std::string host, why;
        const bool found = plugin_library_path(c.name, host, why);
        EXPECT_EQ(found, c.found != nullptr) << why;
        if (c.found) {
            char expected[PATH_MAX];
            ASSERT_NE(realpath((game_ + "/" + c.found).c_str(), expected), nullptr);
            EXPECT_EQ(host, expected);
        }
    }
}

// Names that would leave the game folder are refused even where the file exists, and a Windows
// DLL is named as such in the porting note.
TEST_F(PluginTest, RefusedNamesAndWindowsLibraries) {
    const std::string probe = std::string(PROBE_DIR) + "/probe.so";
    install(probe, "../outside.so");
    {
        std::ofstream dll(game_ + "/Win.DLL", std::ios::binary);
        dll << "MZ\x90";
        std::ofstream bare(game_ + "/win32", std::ios::binary);
        bare << "MZ\x90";
    }
    files_cache_clear();
    const std::string outside = tmp_ / "outside.so";
    struct Case {
        std::string name;
        const char* note_tail;
    } cases[] = {
        {"..\\outside.dll", "a path that leaves the game folder is not searched"},
        {"sub/../../outside.dll", "a path that leaves the game folder is not searched"},
        {outside, "a path from the root of the file system is not searched; plug-ins load from the game folder"},
        {"win.dll", "a Windows DLL, which cannot be loaded; no native win.so or libwin.so beside it"},
        {"win32", "a Windows DLL, which cannot be loaded; a native build is needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_notes.clear();
        EXPECT_EQ(plugin_load(c.name.c_str()), nullptr);
        EXPECT_EQ(g_notes, std::vector<std::string>{c.name + ": " + c.note_tail});
    }
    EXPECT_TRUE(calls().empty());
}

// The example plug-in through the call hook, with the variables set as the call opcode sets them.
class ExamplePluginTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        install(EXAMPLE_PLUGIN, "libtextkit.so");
        plugin_ = plugin_load("TextKit.dll");
        ASSERT_NE(plugin_, nullptr);
        buffer_store(&g_script.global[9], BK_PLUGIN, plugin_, 0);
    }
    // Stores the arguments like the call opcode and calls the buffer.
    void call(std::vector<std::string> texts, std::vector<int32_t> ints) {
        for (size_t i = 0; i < texts.size(); ++i) store_string_var(1, int32_t(i), texts[i].c_str());
        for (size_t i = 0; i < ints.size(); ++i) g_script.ints[i] = ints[i];
        g_script.ints[254] = int32_t(texts.size());
        g_script.ints[255] = int32_t(ints.size());
        g_script.plugin_call(g_script.global[9].data);
    }
    std::string ss0() const { return g_script.ss[0]; }
    int32_t is(int i) const { return g_script.ints[i]; }
    Plugin* plugin_ = nullptr;
};

TEST_F(ExamplePluginTest, TextCommandsKeepDoubleByteCharacters) {
    // ア is 0x83 0x41: its second byte is an 'A' that "lower" must leave alone.
    const std::string a = "\x83\x41";
    struct Case {
        const char* command;
        std::string text, result;
        int32_t chars;
    } cases[] = {
        {"upper", "ab" + a + "z", "AB" + a + "Z", -1},
        {"lower", "AB" + a + "Z", "ab" + a + "z", -1},
        {"chars", "ab" + a + "z", "chars", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        call({c.command, c.text}, {});
        EXPECT_EQ(is(0), 0);
        EXPECT_EQ(ss0(), c.result);
        if (c.chars >= 0) {
            EXPECT_EQ(is(1), c.chars);
        }
    }
}

TEST_F(ExamplePluginTest, DataBlockChecksumAndXor) {
    uint8_t* block = buffer_alloc_data(20, 12);
    std::memcpy(block, "x123456789yz", 12);
    // Check values of the CRC-32 used by zlib and PNG: "123456789" gives 0xCBF43926.
    call({"crc32"}, {20, 1, 9});
    EXPECT_EQ(is(0), 0);
    EXPECT_EQ(uint32_t(is(1)), 0xCBF43926u);
    call({"crc32"}, {20});
    EXPECT_EQ(uint32_t(is(1)), 0xA13B0833u);  // the whole block, from Python's zlib.crc32

    call({"xor"}, {20, 0x20, 10});  // offset 10 to the end: "yz" becomes "YZ"
    EXPECT_EQ(is(0), 0);
    EXPECT_EQ(is(1), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 12), "x123456789YZ");

    const struct { std::vector<int32_t> ints; } bad[] = {
        {{21}},           // an empty buffer
        {{9}},            // a plug-in, not a data block
        {{20, 5, 8}},     // past the end
        {{20, -1}},       // negative offset
        {{300}},          // not a global buffer
    };
    for (const auto& b : bad) {
        g_script.ints[1] = 77;
        call({"crc32"}, b.ints);
        EXPECT_EQ(is(0), -1) << b.ints[0];
    }
    call({"nonsense"}, {});
    EXPECT_EQ(is(0), -1);
}

}  // namespace
