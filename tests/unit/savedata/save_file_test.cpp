// Save files: the exact bytes of a small save, raw against compressed payloads, the load results
// and what a refused load leaves, the file time, and writes that fail without harming the old save.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <random>

#include "save_test_util.h"
#include "savedata/codec.h"

namespace {

using namespace save_test;

class SaveFileTest : public SaveFixture {
protected:
    // Loads through the opcode; returns the dialogs it showed.
    std::string load(const char* name) {
        Code c;
        c.op_text(OP_load_save_file, name);
        return run(c);
    }
    std::string save(const char* name) {
        Code c;
        c.op_text(OP_write_save_file, name);
        return run(c);
    }
    // Names in the game folder.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        DIR* d = opendir(dir_.c_str());
        while (dirent* e = d ? readdir(d) : nullptr) {
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        }
        if (d) closedir(d);
        return names;
    }
};

Bytes random_bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& x : b) x = uint8_t(rng());
    return b;
}

TEST_F(SaveFileTest, OneIntegerIs13Bytes) {
    Code c;
    c.op(OP_write_save_ints, {1, 0});
    c.op_text(OP_write_save_file, "s.dat");
    run(c);
    EXPECT_EQ(g_script.ints[0], 1);
    EXPECT_EQ(read_host("s.dat"), Bytes({89, 0, 0, 0, 5, 0, 0, 0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(g_save.cursor, 0u);

    // Nothing written since: no file, result 0.
    save("t.dat");
    EXPECT_EQ(g_script.ints[0], 0);
    EXPECT_FALSE(host_file_exists("t.dat"));
}

TEST_F(SaveFileTest, RawOrCompressed) {
    struct Case {
        const char* what;
        Bytes stream;
        bool compressed;
    };
    Bytes zeros;
    for (int i = 0; i < 2000; ++i) zeros.insert(zeros.end(), {1, 0, 0, 0, 0});
    Bytes noise = {3};
    append_le32(noise, 3000);
    const Bytes r = random_bytes(3000, 7);
    noise.insert(noise.end(), r.begin(), r.end());
    const Case cases[] = {
        {"10000 bytes of zero integers", zeros, true},
        {"3000 random bytes", noise, false},
        {"15 bytes, too short to compress", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        savedata_shutdown();
        const uint32_t n = uint32_t(c.stream.size());
        load_stream(c.stream);
        g_save.cursor = n;  // as if written
        ASSERT_EQ(save_write_file("s.dat"), 1) << c.what;
        const Bytes f = read_host("s.dat");
        ASSERT_GE(f.size(), 8u) << c.what;
        EXPECT_EQ(f[4] | f[5] << 8 | f[6] << 16 | uint32_t(f[7]) << 24, n) << c.what;
        const uint32_t sum = f[0] | f[1] << 8 | f[2] << 16 | uint32_t(f[3]) << 24;
        EXPECT_EQ(sum, plain_checksum(f.data() + 4, f.size() - 4)) << c.what;
        const Bytes payload(f.begin() + 8, f.end());
        if (c.compressed) {
            EXPECT_LT(f.size(), n + 8) << c.what;
            uint8_t* back = save_decompress(n, payload.data(), uint32_t(payload.size()));
            ASSERT_NE(back, nullptr) << c.what;
            EXPECT_EQ(Bytes(back, back + n), c.stream) << c.what;
            std::free(back);
        } else {
            EXPECT_EQ(payload, c.stream) << c.what;
        }
        // Loading gives the stream back, cursor at its start.
        savedata_shutdown();
        ASSERT_EQ(save_read_file("s.dat", nullptr), SAVE_LOADED) << c.what;
        EXPECT_EQ(content(), c.stream) << c.what;
        EXPECT_EQ(g_save.cursor, 0u);
    }
}

TEST_F(SaveFileTest, LoadResults) {
    const Bytes good = file_of(5, {1, 1, 0, 0, 0});
    auto changed = [&](size_t at) {
        Bytes b = good;
        b[at] ^= 0x10;
        return b;
    };
    Bytes extended = good;
    extended.push_back(0);
    struct Case {
        const char* what;
        Bytes file;  // written as "f.dat"
        const char* load_name;
        int result;
    };
    const Case cases[] = {
        {"good", good, "f.dat", 0},
        {"other letter case", good, "F.DAT", 0},
        {"missing", good, "missing.dat", 1},
        {"a folder", {}, "folder", 1},
        {"a payload byte changed", changed(9), "f.dat", 2},
        {"a checksum byte changed", changed(0), "f.dat", 2},
        {"the length changed", changed(4), "f.dat", 2},
        {"cut to 10 bytes", Bytes(good.begin(), good.begin() + 10), "f.dat", 2},
        {"one byte more", extended, "f.dat", 2},
        {"7 bytes", Bytes(good.begin(), good.begin() + 7), "f.dat", 2},
        {"empty", {}, "f.dat", 2},
        {"only a header of 0", file_of(0, {}), "f.dat", 0},
        {"length beyond 256 MiB", file_of(SAVE_STREAM_MAX + 1, {1, 1, 0, 0, 0}), "f.dat", 2},
        // Token 0x00 is one literal byte, 0x20 a copy of 3 bytes from distance 1.
        {"payload ends before n bytes", file_of(2, {0x00, 'A', 0x00}), "f.dat", 2},
        {"payload gives too many bytes", file_of(2, {0x00, 'A', 0x20}), "f.dat", 2},
        {"payload gives exactly n", file_of(4, {0x00, 'A', 0x20}), "f.dat", 0},
    };
    ASSERT_EQ(mkdir(path("folder").c_str(), 0777), 0);
    for (const Case& c : cases) {
        savedata_shutdown();
        write_host("f.dat", c.file);
        ASSERT_TRUE(save_put_int(42));
        Code code;
        code.op_text(OP_load_save_file, c.load_name);
        const std::string err = run(code);
        EXPECT_EQ(count(err, "dialog:"), 0) << c.what << ": " << err;
        EXPECT_EQ(g_script.ints[0], c.result == 0 ? 1 : 0) << c.what;
        if (c.result != 0) {
            EXPECT_EQ(g_script.ints[1], c.result) << c.what;
            // A refused load leaves the stream as it was.
            EXPECT_EQ(content(), Bytes({1, 42, 0, 0, 0})) << c.what;
            EXPECT_EQ(g_save.cursor, 5u) << c.what;
        } else {
            EXPECT_EQ(g_save.cursor, 0u) << c.what;
        }
    }
    // The compressed payload that gives exactly n bytes: 'A' then three copies of it.
    EXPECT_EQ(content(), Bytes({'A', 'A', 'A', 'A'}));
}

TEST_F(SaveFileTest, LoadGivesLocalWriteTime) {
    const char* old_tz = std::getenv("TZ");
    const std::string saved_tz = old_tz ? old_tz : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    write_host("f.dat", file_of(5, {1, 1, 0, 0, 0}));
    // 2021-03-04 05:06:07 UTC, as `date -u -d '2021-03-04 05:06:07' +%s` gives it.
    const utimbuf when{1614834367, 1614834367};
    ASSERT_EQ(utime(path("f.dat").c_str(), &when), 0);
    load("f.dat");
    const int32_t want[7] = {1, 2021, 3, 4, 5, 6, 7};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(g_script.ints[i], want[i]) << "_is[" << i << "]";
    if (old_tz) setenv("TZ", saved_tz.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST_F(SaveFileTest, WriteFailuresKeepTheStream) {
    ASSERT_EQ(mkdir(path("dir.dat").c_str(), 0777), 0);
    write_host("plain.txt", {'x'});
    const char* targets[] = {"dir.dat", "plain.txt\\s.dat", ""};
    for (const char* target : targets) {
        savedata_shutdown();
        ASSERT_TRUE(save_put_int(5));
        ASSERT_TRUE(save_put_string("kept"));
        const Bytes before = content();
        EXPECT_EQ(save_write_file(target), 0) << target;
        EXPECT_EQ(content(), before) << target;
        EXPECT_EQ(g_save.cursor, before.size()) << target;
    }
    struct stat st;
    ASSERT_EQ(stat(path("dir.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(read_host("plain.txt"), Bytes({'x'}));
}

// A full disk, made with a file size limit, which holds for root too.
TEST_F(SaveFileTest, FullDiskKeepsTheOldSave) {
    ASSERT_TRUE(save_put_int(1));
    ASSERT_EQ(save_write_file("s.dat"), 1);
    const Bytes old_save = read_host("s.dat");

    const Bytes big = random_bytes(20000, 3);
    ASSERT_TRUE(save_put_block(big.data(), uint32_t(big.size())));
    const uint32_t cursor = g_save.cursor;
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int result = save_write_file("s.dat");
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(read_host("s.dat"), old_save);
    EXPECT_EQ(g_save.cursor, cursor);
    EXPECT_EQ(listing(), std::vector<std::string>({"s.dat"}));  // no temporary file left
    // With room again the same stream is saved.
    const Bytes stream = content();
    EXPECT_EQ(save_write_file("s.dat"), 1);
    savedata_shutdown();
    ASSERT_EQ(save_read_file("s.dat", nullptr), SAVE_LOADED);
    EXPECT_EQ(content(), stream);
}

TEST_F(SaveFileTest, OverlayTakesWritesAndIsReadFirst) {
    const std::string overlay = dir_ + "/overlay";
    files_init_with_overlay(dir_ + "/game", overlay);
    ASSERT_EQ(mkdir(path("game").c_str(), 0777), 0);
    write_host("game/s.dat", file_of(5, {1, 9, 0, 0, 0}));  // an old save in the game folder
    files_cache_clear();
    ASSERT_TRUE(save_put_int(77));
    ASSERT_EQ(save_write_file("s.dat"), 1);
    EXPECT_EQ(read_host("overlay/s.dat"), file_of(5, {1, 77, 0, 0, 0}));
    EXPECT_EQ(read_host("game/s.dat"), file_of(5, {1, 9, 0, 0, 0}));
    savedata_shutdown();
    ASSERT_EQ(save_read_file("S.dat", nullptr), SAVE_LOADED);
    EXPECT_EQ(content(), Bytes({1, 77, 0, 0, 0}));
}

}  // namespace
