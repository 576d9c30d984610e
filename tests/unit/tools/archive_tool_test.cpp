// engine-archive's writer against the engine's reader: every entry of every kind of archive the
// tool writes must come back through resource_load, looked up the way games name it; and the
// entry names the tool derives from host paths follow the engine's normalisation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/byteorder.h"
#include "oracle_fixture.h"
#include "random_strings.h"

// The writer is part of the tool's executable; it is compiled into this test directly.
#include "../../../tools/engine-archive/create.cpp"
#include "../../../tools/engine-archive/inputs.cpp"

namespace {

using Bytes = std::vector<uint8_t>;

// A temporary folder that is also the current folder while the test runs, because entry names
// come from the relative paths given to the tool.
class ArchiveToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/archive_tool_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        char here[PATH_MAX];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        old_cwd_ = here;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        if (!old_cwd_.empty()) {
            EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
        }
        EXPECT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
    void write(const std::string& path, const Bytes& data) {
        const size_t slash = path.find_last_of('/');
        if (slash != std::string::npos) {
            ASSERT_EQ(std::system(("mkdir -p '" + path.substr(0, slash) + "'").c_str()), 0);
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        if (!data.empty()) {
            ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
        }
        std::fclose(f);
    }
    // The whole content the engine reads for a game file name and number; empty when it fails.
    static Bytes engine_load(const std::string& name, int number) {
        uint32_t size = 0;
        uint8_t* data = resource_load(name.c_str(), number, &size);
        if (!data) return {};
        Bytes v(data, data + size);
        std::free(data);
        return v;
    }
    std::string dir_, old_cwd_;
};

Bytes text_bytes(size_t size, uint32_t seed) {
    static const char* const words[] = {"letter ", "station ", "garden ", "morning ", "\n", "window ", "quietly "};
    std::mt19937 rng(seed);
    Bytes v;
    while (v.size() < size) {
        const char* w = words[rng() % 7];
        v.insert(v.end(), w, w + std::strlen(w));
    }
    v.resize(size);
    return v;
}

Bytes random_bytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes v(size);
    for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

struct SampleFile {
    std::string path;       // host path given to the tool (UTF-8)
    std::string game_name;  // how a game names the entry (CP932, any letter case)
    Bytes data;
};

std::vector<SampleFile> sample_files() {
    std::vector<SampleFile> files = {
        // Larger than three decoder blocks of 131,072 bytes, compressible.
        {"Data/Story.TXT", "DATA\\STORY.TXT", text_bytes(450000, 1)},
        {"noise.bin", "Noise.Bin", random_bytes(5000, 2)},
        // 表 is 0x95 0x5C in CP932: its trail byte is a backslash.
        {"\xe8\xa1\xa8/x.txt", "\x95\x5c\\X.TXT", text_bytes(300, 3)},
        // ア is 0x83 0x41 in CP932: its trail byte 'A' is not lower-cased.
        {"\xe3\x82\xa2.dat", "\x83\x41.DAT", text_bytes(40, 4)},
        {"tiny", "tiny", Bytes{'x'}},
    };
    for (int i = 0; i < 30; ++i) {
        files.push_back({"many/F" + std::to_string(i) + ".dat", "many\\f" + std::to_string(i) + ".dat",
                         text_bytes(100 + 37 * i, 10 + i)});
    }
    return files;
}

TEST_F(ArchiveToolTest, EngineReadsEveryEntryOfEveryArchiveKind) {
    const std::vector<SampleFile> files = sample_files();
    std::vector<std::string> paths;
    for (const SampleFile& f : files) {
        write(f.path, f.data);
        paths.push_back(f.path);
    }
    files_init(dir_);
    struct Kind {
        const char* label;
        bool named, compress;
        uint32_t buckets;
    } kinds[] = {
        {"numbered, stored", false, false, 0},  {"numbered, compressed", false, true, 0},
        {"named, stored", true, false, 0},      {"named, compressed", true, true, 0},
        {"named, 1 bucket", true, true, 1},     {"named, 512 buckets", true, false, 512},
    };
    for (const Kind& k : kinds) {
        CreateOptions options;
        options.archive = "data.kxp";
        options.named = k.named;
        options.compress = k.compress;
        options.buckets = k.buckets;
        std::string error;
        ASSERT_TRUE(create_archive(options, paths, error)) << k.label << ": " << error;
        files_cache_clear();
        for (size_t i = 0; i < files.size(); ++i) {
            const Bytes got = k.named ? engine_load("*" + files[i].game_name + "*DATA.KXP", 0)
                                      : engine_load("data.kxp", static_cast<int>(i + 1));
            EXPECT_TRUE(got == files[i].data) << k.label << ": " << files[i].path << " gave " << got.size()
                                              << " bytes, expected " << files[i].data.size();
        }
        // And nothing more: the number after the last and an absent name are not found.
        const Bytes none = k.named ? engine_load("*absent.txt*data.kxp", 0)
                                   : engine_load("data.kxp", static_cast<int>(files.size() + 1));
        EXPECT_TRUE(none.empty()) << k.label;
    }
}

TEST_F(ArchiveToolTest, CompressesOnlyWhatGetsShorter) {
    write("text.txt", text_bytes(200000, 5));
    write("noise.bin", random_bytes(200000, 6));
    files_init(dir_);
    struct Case {
        const char* file;
        bool compress;
        uint32_t flag;  // entry header flag the archive must hold
    } cases[] = {{"text.txt", true, 1}, {"text.txt", false, 0}, {"noise.bin", true, 0}};
    for (const Case& c : cases) {
        CreateOptions options;
        options.archive = "one.kxp";
        options.compress = c.compress;
        std::string error;
        ASSERT_TRUE(create_archive(options, {c.file}, error)) << error;
        FILE* f = std::fopen("one.kxp", "rb");
        ASSERT_NE(f, nullptr);
        uint8_t head[20];
        ASSERT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
        std::fclose(f);
        // KVS6, count 1, entry offset 12, then the entry header: flag, size 200,000.
        EXPECT_EQ(std::memcmp(head, "KVS6\x01\0\0\0\x0c\0\0\0", 12), 0) << c.file;
        EXPECT_EQ(head[12], c.flag) << c.file << (c.compress ? " with" : " without") << " --compress";
        EXPECT_EQ(head[16] | head[17] << 8 | head[18] << 16, 200000) << c.file;
    }
}

TEST(ArchiveToolNames, EntryNamesFromPaths) {
    const std::string long_name(249, 'a'), too_long(250, 'a');
    struct Case {
        std::string path;
        const char* want;  // null: refused
    } cases[] = {
        {"Data/Story.TXT", "data\\story.txt"},
        {"./a/B.c", "a\\b.c"},
        {"\xe8\xa1\xa8/X", "\x95\x5c\\x"},    // 表 keeps its backslash trail byte
        {"\xe3\x82\xa2Z", "\x83\x41z"},         // ア keeps its trail byte 'A'
        {long_name, long_name.c_str()},
        {too_long, nullptr},
        {"/abs/file", nullptr},
        {"a/../b", nullptr},
        {"a//b", nullptr},
        {"dir/", nullptr},
        {"a*b", nullptr},
        {"\xf0\x9f\x98\x80.txt", nullptr},     // an emoji has no CP932 form
    };
    for (const Case& c : cases) {
        std::string name, error;
        const bool ok = entry_name_for(c.path, name, error);
        if (c.want) {
            EXPECT_TRUE(ok) << c.path << ": " << error;
            EXPECT_EQ(name, c.want) << c.path;
        } else {
            EXPECT_FALSE(ok) << c.path << " gave " << name;
            EXPECT_FALSE(error.empty()) << c.path;
        }
    }
}

// Folders stand for the files below them in byte order, without following a link to a folder met
// on the way (here one back up, which would never end); list files name files and folders one a line. The result is compared with the order
// worked out by hand.
TEST_F(ArchiveToolTest, GathersFoldersAndListFiles) {
    write("data/b.txt", {'b'});
    write("data/A.txt", {'A'});
    write("data/sub/z.bin", {'z'});
    write("data/sub/a.bin", {'a'});
    write("other/x", {'x'});
    ASSERT_EQ(symlink("..", "data/sub/up"), 0);  // a loop: data/sub/up is data again
    const std::string list = "other/x\r\n\ndata/sub\nmissing.txt";
    write("files.lst", Bytes(list.begin(), list.end()));

    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> want;
    } cases[] = {
        {{"data"}, {"data/A.txt", "data/b.txt", "data/sub/a.bin", "data/sub/z.bin"}},
        {{"data/"}, {"data/A.txt", "data/b.txt", "data/sub/a.bin", "data/sub/z.bin"}},
        {{"@files.lst"}, {"other/x", "data/sub/a.bin", "data/sub/z.bin", "missing.txt"}},
        {{"other/x", "@files.lst", "data/b.txt"},
         {"other/x", "other/x", "data/sub/a.bin", "data/sub/z.bin", "missing.txt", "data/b.txt"}},
        {{"data/sub/up"}, {"data/sub/up/A.txt", "data/sub/up/b.txt", "data/sub/up/sub/a.bin",
                           "data/sub/up/sub/z.bin"}},  // named itself, a link is followed
    };
    for (const Case& c : cases) {
        std::vector<std::string> files;
        std::string error;
        EXPECT_TRUE(gather_create_inputs(c.args, files, error)) << error;
        EXPECT_EQ(files, c.want) << c.args[0];
    }
    std::vector<std::string> files;
    std::string error;
    EXPECT_FALSE(gather_create_inputs({"@absent.lst"}, files, error));
    EXPECT_NE(error.find("absent.lst"), std::string::npos) << error;
}

// A 40-byte info header with a bit depth and a compression field, after the 14-byte file header.
Bytes bmp_header(uint32_t info_size, uint16_t bits, uint32_t compression) {
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        b[14 + i] = uint8_t(info_size >> (8 * i));
        b[30 + i] = uint8_t(compression >> (8 * i));
    }
    b[28] = uint8_t(bits);
    b[29] = uint8_t(bits >> 8);
    return b;
}

TEST(ArchiveToolImages, WarnsAboutBitmapsTheEngineRefuses) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* warning;  // a part of the warning; null: none
    } cases[] = {
        {"24-bit BMP3", bmp_header(40, 24, 0), nullptr},
        {"8-bit BMP3", bmp_header(40, 8, 0), nullptr},
        {"16-bit BMP3", bmp_header(40, 16, 0), nullptr},
        {"V4 header", bmp_header(108, 24, 0), "V4 header (108 bytes)"},
        {"V5 header", bmp_header(124, 32, 3), "V5 header (124 bytes)"},
        {"OS/2 header", bmp_header(12, 24, 0), "OS/2 header"},
        {"32 bits per pixel", bmp_header(40, 32, 0), "32 bits per pixel"},
        {"1 bit per pixel", bmp_header(40, 1, 0), "1 bits per pixel"},
        {"run-length encoded", bmp_header(40, 8, 1), "compression field is 1"},
        {"bit fields", bmp_header(40, 16, 3), "compression field is 3"},
        {"cut short", Bytes{'B', 'M', 0, 0, 0}, "cut short"},
        {"not a BMP", Bytes{'T', 'G', 'A', 0}, nullptr},
        {"a text that starts with BM", Bytes{'B', 'M'}, "cut short"},
    };
    for (const Case& c : cases) {
        const std::string why = image_refusal(c.bytes.data(), c.bytes.size());
        if (!c.warning) {
            EXPECT_EQ(why, "") << c.what;
        } else {
            EXPECT_NE(why.find(c.warning), std::string::npos) << c.what << ": " << why;
        }
    }
}

TEST(ArchiveToolNames, DefaultBucketCount) {
    const std::pair<size_t, uint32_t> cases[] = {{0, 1}, {1, 1}, {8, 1}, {9, 2}, {40, 5}, {4096, 512}, {100000, 512}};
    for (const auto& [entries, buckets] : cases) EXPECT_EQ(default_bucket_count(entries), buckets) << entries;
}

// What the Windows engine's named lookup does: lower-case the wanted name, walk its bucket's
// record list and stop at the first record that sorts after it, in lstrcmpA order as the oracle
// ranked the names (`rank`). The entry name found, or "" when the walk gives up.
std::string windows_lookup(const Bytes& archive, const std::string& game_name, const std::map<std::string, int>& rank) {
    std::string name, file;
    split_archive_name(("*" + game_name + "*x").c_str(), name, file);
    const uint32_t buckets = le32(archive.data() + 4);
    const uint32_t bucket = name_hash(name.data(), name.size()) % buckets;
    const uint32_t size = le32(archive.data() + 8 + 8 * bucket), offset = le32(archive.data() + 12 + 8 * bucket);
    for (size_t at = offset; at < size_t(offset) + size && archive[at] != 0; at += archive[at]) {
        const std::string rec = reinterpret_cast<const char*>(&archive[at + 5]);
        const int want = rank.at(name), have = rank.at(rec);
        if (want == have) return rec;
        if (want < have) break;
    }
    return "";
}

// 10,000 file names of the characters games use in names (tools/oracle/random_strings.h: both
// letter cases, digits, blanks, _ - . ' ( ) [ ] # & ~, kana with the prolonged and iteration marks,
// kanji), led by bg.bmp, bg_01.bmp ... bg_40.bmp: the Windows lookup finds every one.
TEST_F(ArchiveToolTest, WindowsLookupFindsEveryEntryOfALargeNamedArchive) {
    std::vector<int> ranks;
    for (const std::string& line : test_support::oracle_lines("names.txt.gz")) {
        size_t at = 0;
        while (at < line.size()) {
            size_t used = 0;
            ranks.push_back(std::stoi(line.substr(at), &used));
            at += used;
        }
    }
    ASSERT_EQ(ranks.size(), 14000u);
    OracleRng rng{20261219};
    std::map<std::string, int> rank;   // lower-cased entry name -> lstrcmpA rank
    std::vector<std::string> game_names, files;
    for (size_t i = 0; i < ranks.size() && files.size() < 10000; ++i) {
        char name[ORACLE_NAME_MAX];
        oracle_random_name(&rng, int(i), name);
        std::string lowered = name;
        oracle_lower_name(lowered.data());
        if (!rank.emplace(lowered, ranks[i]).second) continue;  // the same name again
        game_names.push_back(name);
        files.push_back(cp932_to_utf8(name));
    }
    ASSERT_EQ(files.size(), 10000u);
    for (const std::string& f : files) write(f, Bytes{'x'});
    CreateOptions options;
    options.archive = dir_ + "/big.kxp";
    options.named = true;
    std::string error;
    ASSERT_TRUE(create_archive(options, files, error)) << error;
    std::ifstream in(options.archive, std::ios::binary);
    const Bytes archive{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    size_t missed = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string name;
        ASSERT_TRUE(entry_name_for(files[i], name, error)) << files[i] << ": " << error;
        // Games name the entry in any letter case.
        if (windows_lookup(archive, game_names[i], rank) != name && ++missed <= 10)
            ADD_FAILURE() << "not found: " << files[i];
    }
    EXPECT_EQ(missed, 0u) << "of " << files.size();
}

}  // namespace
