// Shared by the unit tests of every subsystem: a temporary folder, and running a script image
// through the real dispatcher.
#pragma once
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "script/script.h"

namespace test_support {

// A fresh folder under /tmp, removed with everything in it at the end of the test (its own
// permissions are restored first, for tests that take them away).
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/engine-test-XXXXXX";
        const char* p = mkdtemp(tmpl);
        path = p ? p : "";
    }
    ~TempDir() {
        if (path.empty()) return;
        chmod(path.c_str(), 0755);
        nftw(path.c_str(),
             [](const char* f, const struct stat*, int, struct FTW*) { return ::remove(f); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// True when the program is on the PATH: tests that compare with a third-party tool skip without it.
inline bool have_program(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The whole file; empty when it cannot be read.
inline std::vector<uint8_t> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts the image as the only context and runs at most max_steps instructions, or until no
// context is left; returns what the run wrote to stderr (the dialog lines).
inline std::string run_script_image(const std::vector<uint8_t>& image, int max_steps) {
    ScriptContext* ctx = context_create(image.data(), uint32_t(image.size()));
    EXPECT_NE(ctx, nullptr);
    if (!ctx) return "";
    ctx->owned = 1;
    context_start(ctx, false);
    testing::internal::CaptureStderr();
    for (int i = 0; i < max_steps && g_script.current; ++i) script_step();
    return testing::internal::GetCapturedStderr();
}

}  // namespace test_support
