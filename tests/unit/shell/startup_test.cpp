// Where the configuration and the start-up script come from: plain files first, else the
// numbered archive "initial.kxp" (entry 1 the script, entry 2 the configuration).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/byteorder.h"
#include "files/files.h"
#include "script/script.h"
#include "shell/shell.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A numbered archive with stored entries 1..n, written by hand.
Bytes numbered_archive(const std::vector<Bytes>& entries) {
    Bytes out = {'K', 'V', 'S', '6'};
    append_le32(out, uint32_t(entries.size()));
    uint32_t offset = 8 + 4 * uint32_t(entries.size());
    for (const Bytes& e : entries) {
        append_le32(out, offset);
        offset += 8 + uint32_t(e.size());
    }
    for (const Bytes& e : entries) {
        append_le32(out, 0);
        append_le32(out, uint32_t(e.size()));
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

Bytes script_image(uint8_t marker) {
    Bytes img = {'K', 'V', 'S', 'y', 's', 'S', 'C', 0, 0, 0, 18, 0, 0, 0, 0, 0, marker, 0xFF};
    return img;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/engine-startup-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(getcwd(old_cwd_, sizeof old_cwd_), old_cwd_);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        files_init(dir_);
        script_reset();
    }
    void TearDown() override {
        script_reset();
        ASSERT_EQ(chdir(old_cwd_), 0);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void write(const char* name, const Bytes& b) {
        FILE* f = std::fopen((dir_ + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!b.empty()) {
            ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
        }
        std::fclose(f);
        files_cache_clear();
    }
    std::string dir_;
    char old_cwd_[4096];
};

TEST_F(StartupTest, ConfigFromPlainFile) {
    write("config.txt", text("w:1024\nh:768\nt:Tales\n"));
    write("initial.kxp", numbered_archive({script_image(1), text("W:1\n")}));
    load_config();
    EXPECT_EQ(g_settings.width, 1024);
    EXPECT_EQ(g_settings.height, 768);
    EXPECT_STREQ(g_settings.caption, "Tales");
}

TEST_F(StartupTest, EmptyConfigFallsBackToArchiveEntryTwo) {
    write("config.txt", {});
    write("initial.kxp", numbered_archive({script_image(1), text("T:From archive\r\nH:300")}));
    load_config();
    EXPECT_STREQ(g_settings.caption, "From archive");
    EXPECT_EQ(g_settings.height, 300);
    EXPECT_EQ(g_settings.width, 640);
}

TEST_F(StartupTest, NulFirstConfigKeepsDefaults) {
    write("config.txt", Bytes{0, 'W', ':', '1'});
    write("initial.kxp", numbered_archive({script_image(1), text("W:2\n")}));
    load_config();
    EXPECT_EQ(g_settings.width, 640);
    EXPECT_STREQ(g_settings.caption, "VARadiru");
}

TEST_F(StartupTest, NoConfigAnywhereKeepsDefaults) {
    write("initial.kxp", numbered_archive({script_image(1)}));  // no entry 2
    load_config();
    EXPECT_EQ(g_settings.width, 640);
    EXPECT_EQ(g_settings.height, 480);
}

TEST_F(StartupTest, StartupScriptSources) {
    settings_default(g_settings);
    EXPECT_EQ(start_scripts(), START_NO_SCRIPT);  // neither file
    EXPECT_EQ(g_script.current, nullptr);

    write("initial.kxp", numbered_archive({script_image(2)}));
    ASSERT_EQ(start_scripts(), START_OK);
    ASSERT_NE(g_script.current, nullptr);
    EXPECT_EQ(g_script.current->image[16], 2);  // entry 1 of the archive
    EXPECT_EQ(g_script.current->parent, nullptr);
    EXPECT_TRUE(g_script.current->owned);
    ASSERT_NE(g_script.ints, nullptr);
    EXPECT_EQ(g_script.ints[256 + 255], 0);  // _ig is zero-filled behind _is
    free_script_state();
    EXPECT_EQ(g_script.current, nullptr);
    EXPECT_EQ(g_script.ints, nullptr);

    write("initial.ksb", script_image(1));
    ASSERT_EQ(start_scripts(), START_OK);
    EXPECT_EQ(g_script.current->image[16], 1);  // the plain file wins
    free_script_state();
}

TEST_F(StartupTest, StorageThatCannotBeHad) {
    settings_default(g_settings);
    write("initial.ksb", script_image(1));
    g_settings.s_count = 0x7FFFFFFF;  // two terabytes of texts
    EXPECT_EQ(start_scripts(), START_NO_MEMORY);
    EXPECT_EQ(g_script.ints, nullptr);
    free_script_state();
    g_settings.s_count = 256;
    g_settings.g_count = 0;  // no _ig at all is fine
    EXPECT_EQ(start_scripts(), START_OK);
    EXPECT_EQ(g_script.g_count, 0);
    free_script_state();
}

}  // namespace
