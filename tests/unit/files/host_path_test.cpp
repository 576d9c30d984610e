// Mapping game paths (Windows, CP932, any letter case) to host files, and the folder cache.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "files/files.h"
#include "files_test_util.h"

namespace {

void make_dir(const std::string& path) { mkdir(path.c_str(), 0755); }

void set_mtime(const std::string& path, timespec t) {
    timespec times[2] = {t, t};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(HostPath, MatchesNamesLikeWindows) {
    GameDir game;
    make_dir(game / "bg");
    put_file(game / "bg/title.bmp", std::string("title"));
    make_dir(game / "Data");
    make_dir(game / "Data/Sub");
    put_file(game / "Data/Sub/File.txt", std::string("deep"));
    put_file(game / "\xEF\xBC\xA2\xEF\xBC\xA7.txt", std::string("full-width"));  // "ＢＧ.txt"
    put_file(game / "\xE3\x81\x8B\xE3\x82\x99.txt", std::string("nfd kana"));     // "か" + U+3099
    put_file(game / "\xE3\x83\x8F\xE3\x82\x9A.txt", std::string("nfd katakana"));  // "ハ" + U+309A
    put_file(game / "Cafe\xCC\x81.txt", std::string("nfd latin"));              // "Cafe" + U+0301
    put_file(game / "\xE1\xBA\xAD.txt", std::string("composed a"));             // U+1EAD
    put_file(game / "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96.dat", std::string("utf-8 name"));  // "セーブ"
    put_file(game / "\x83\x5A\x81\x5B\x83\x75.raw", std::string("raw cp932 name"));
    make_dir(game / "\xD0\x94\xD0\x90\xD0\x9D\xD0\x9D\xD0\xAB\xD0\x95");  // "ДАННЫЕ"
    put_file(game / "\xD0\x94\xD0\x90\xD0\x9D\xD0\x9D\xD0\xAB\xD0\x95/x", std::string("cyrillic"));
    make_dir(game / "\xE8\xA1\xA8");  // "表": CP932 0x95 0x5C, trail byte a backslash
    put_file(game / "\xE8\xA1\xA8/a.txt", std::string("trail 5c"));
    put_file(game / "a*b", std::string("star"));

    struct Case {
        const char* game_path;
        const char* content;  // null: not found
    };
    const Case cases[] = {
        {"BG\\Title.BMP", "title"},
        {"bg/title.bmp", "title"},
        {"DATA\\SUB\\file.TXT", "deep"},
        {"data\\\\sub\\.\\file.txt", "deep"},
        {"\x82\x82\x82\x87.txt", "full-width"},           // "ｂｇ.txt" in CP932
        {"\x82\xAA.TXT", "nfd kana"},                      // "が" (composed)
        {"\x83\x70.txt", "nfd katakana"},                   // "パ"
        {"CAF\xC3\x89.TXT", "nfd latin"},                   // "CAFÉ" as UTF-8 bytes, composed
        {"A\xCC\x82\xCC\xA3.TXT", "composed a"},         // A + U+0302 + U+0323: marks reordered
        {"\x83\x5A\x81\x5B\x83\x75.DAT", "utf-8 name"},     // "セーブ.DAT" in CP932
        {"\x83\x5A\x81\x5B\x83\x75.raw", "raw cp932 name"},
        {"\x84\x74\x84\x70\x84\x7E\x84\x7E\x84\x8D\x84\x75\\X", "cyrillic"},  // "данные\X"
        {"\x95\x5C\\A.TXT", "trail 5c"},
        {"bg\\missing.bmp", nullptr},
        {"nothere\\title.bmp", nullptr},
        {"a*b", nullptr},             // no Windows name holds '*'
        {"C:\\bg\\title.bmp", nullptr},  // drive letters name no host file
        {"bg\\title.bmp:stream", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game_path);
        std::string host;
        bool found = files_find(c.game_path, host);
        EXPECT_EQ(found, c.content != nullptr);
        if (found && c.content) {
            EXPECT_EQ(file_text(host), c.content);
        }
    }
    // The same through the file layer's reads.
    ResourceFile* f = resource_open("Bg\\TITLE.bmp", 0);
    ASSERT_NE(f, nullptr);
    resource_close(f);
}

// Scripts beyond Latin, Greek, Cyrillic and kana, given as UTF-8 game paths: every script's case
// pairs and canonical decompositions match, while characters that only full case folding or
// compatibility mappings would join stay apart, as on Windows.
TEST(HostPath, MatchesCaseAndDecompositionInEveryScript) {
    struct Case {
        const char* what;
        const char* host_name;
        const char* game_path;
        bool found = true;
    };
    const Case cases[] = {
        {"Hangul syllable, jamo on the host", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB.txt",
         "\xED\x95\x9C.txt"},  // U+1112 U+1161 U+11AB = U+D55C
        {"Hangul jamo, syllable on the host", "\xEA\xB8\x80.txt",
         "\xE1\x84\x80\xE1\x85\xB3\xE1\x86\xAF.txt"},  // U+AE00 = U+1100 U+1173 U+11AF
        {"Vietnamese, marks in the other order", "vi\xE1\xBB\x87t.txt",
         "VIE\xCC\x82\xCC\xA3T.TXT"},  // U+1EC7 = e + U+0323 + U+0302
        {"Armenian capitals", "\xD5\xA2\xD5\xA1\xD6\x80.txt", "\xD4\xB2\xD4\xB1\xD5\x90.txt"},
        {"Georgian Mtavruli", "\xE1\x83\x90.txt", "\xE1\xB2\x90.txt"},  // U+10D0, U+1C90
        {"Deseret, outside the BMP", "\xF0\x90\x90\xA8.txt", "\xF0\x90\x90\x80.txt"},
        {"Adlam", "\xF0\x9E\xA4\xA2.txt", "\xF0\x9E\xA4\x80.txt"},  // U+1E922, U+1E900
        {"Cherokee small letter", "\xE1\x8E\xA0.txt", "\xEA\xAD\xB0.txt"},  // U+13A0, U+AB70
        {"Greek with oxia", "\xCE\xAC.txt", "\xE1\xBE\xBB.txt"},  // U+03AC, U+1FBB (Ά)
        {"Devanagari nukta", "\xE0\xA4\x95\xE0\xA4\xBC.txt", "\xE0\xA5\x98.txt"},  // U+0915 U+093C
        {"Hebrew with dagesh", "\xD7\xA9\xD7\x81\xD6\xBC.txt",
         "\xEF\xAC\xAC.txt"},  // shin + U+05C1 + U+05BC, U+FB2C
        {"not equal sign", "=\xCC\xB8.txt", "\xE2\x89\xA0.txt"},  // = + U+0338, U+2260
        {"sharp s is not ss", "stra\xC3\x9F" "e.txt", "STRASSE.txt", false},
        {"capital sharp s is sharp s", "stra\xC3\x9F" "e.txt", "STRA\xE1\xBA\x9E" "E.txt", true},
        {"ligature ff is not ff", "\xEF\xAC\x80.txt", "FF.txt", false},
        {"Armenian ligature is not its letters", "\xEF\xAC\x93.txt", "\xD5\xB4\xD5\xB6.txt", false},
        {"dotted capital I is not i", "i.txt", "\xC4\xB0.txt", false},
        {"dotless i is not I", "I.txt", "\xC4\xB1.txt", false},
        {"full-width is not ASCII", "A.txt", "\xEF\xBC\xA1.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameDir game;
        put_file(game / c.host_name, std::string("x"));
        std::string host;
        const bool found = files_find(c.game_path, host);
        EXPECT_EQ(found, c.found);
        if (found) {
            EXPECT_EQ(host, game / c.host_name);
        }
    }
}

TEST(HostPath, AbsoluteAndWritePaths) {
    GameDir game;
    make_dir(game / "Save");
    std::string host;
    std::string absolute = game.path;
    for (char& c : absolute)
        if (c == '/') c = '\\';
    EXPECT_TRUE(files_find((absolute + "\\SAVE").c_str(), host));
    EXPECT_EQ(host, game / "Save");

    // Existing components keep their host spelling, missing ones become UTF-8.
    EXPECT_EQ(files_write_path("save\\\x83\x5A\x81\x5B\x83\x75.dat"),
              game / "Save/\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96.dat");
    EXPECT_EQ(files_write_path("new\\Sub\\x.bin"), game / "new/Sub/x.bin");
    EXPECT_EQ(files_write_path("C:\\x.bmp"), "");
    EXPECT_EQ(files_write_path(""), "");
}

TEST(HostPath, ExactSpellingNeedsNoListing) {
    GameDir game;
    make_dir(game / "bg");
    put_file(game / "bg/title.bmp", std::string("t"));
    std::string host;
    ASSERT_TRUE(files_find("bg\\title.bmp", host));
    EXPECT_EQ(files_listing_reads(), 0u);
    ASSERT_TRUE(files_find("BG\\TITLE.BMP", host));
    EXPECT_EQ(files_listing_reads(), 2u);  // the game folder and bg
    ASSERT_TRUE(files_find("Bg\\Title.bmp", host));
    EXPECT_EQ(files_listing_reads(), 2u);  // both listings came from the cache
}

TEST(HostPath, CacheSeesFilesCreatedBehindItsBack) {
    GameDir game;
    make_dir(game / "se");
    put_file(game / "se/a.wav", std::string("a"));
    std::string host;
    ASSERT_TRUE(files_find("SE\\A.WAV", host));
    put_file(game / "se/B.wav", std::string("b"));  // the folder changes after it was listed
    ASSERT_TRUE(files_find("se\\b.WAV", host));
    EXPECT_EQ(file_text(host), "b");
    remove((game / "se/B.wav").c_str());
    EXPECT_FALSE(files_find("se\\b.WAV", host));
}

// A change that the folder's time does not show (a coarse clock, or a restored time stamp): a
// listing read long after the folder's last change is trusted until the cache is cleared; one read
// within a clock tick or two of it is read again on a miss.
TEST(HostPath, ChangeHiddenByAnUnchangedFolderTime) {
    struct Case {
        const char* what;
        bool recent;  // the folder's time is now, else long ago
    };
    const Case cases[] = {{"folder changed long ago", false}, {"folder changed just now", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameDir game;
        make_dir(game / "voice");
        put_file(game / "voice/one.ogg", std::string("1"));
        timespec stamp = {1000000000, 0};
        if (c.recent) clock_gettime(CLOCK_REALTIME, &stamp);
        set_mtime(game / "voice", stamp);
        std::string host;
        ASSERT_TRUE(files_find("VOICE\\ONE.OGG", host));
        put_file(game / "voice/Two.ogg", std::string("2"));
        set_mtime(game / "voice", stamp);
        EXPECT_EQ(files_find("voice\\two.ogg", host), c.recent);
        files_cache_clear();
        EXPECT_TRUE(files_find("voice\\two.ogg", host));
    }
}

TEST(HostPath, EngineWritesUpdateTheCache) {
    GameDir game;
    make_dir(game / "Save");
    put_file(game / "Save/old.dat", std::string("old"));
    std::string host;
    ASSERT_TRUE(files_find("save\\OLD.dat", host));
    ASSERT_TRUE(write_file("save\\New.dat", "new", 3));
    uint64_t reads = files_listing_reads();
    ASSERT_TRUE(files_find("SAVE\\NEW.DAT", host));
    EXPECT_EQ(file_text(host), "new");
    EXPECT_EQ(files_listing_reads(), reads);  // found in the updated listing
}

TEST(WriteOverlay, WritesGoToTheOverlayAndReadsLookThereFirst) {
    TempDir game, overlay;
    make_dir(game / "save");
    put_file(game / "save/slot1.dat", std::string("game folder"));
    put_file(game / "config.txt", std::string("config"));
    files_init_with_overlay(game.path, overlay.path + "/engine/mygame");

    ASSERT_TRUE(write_file("SAVE\\slot1.dat", "overlay", 7));
    EXPECT_EQ(file_text(overlay / "engine/mygame/SAVE/slot1.dat"), "overlay");
    EXPECT_EQ(file_text(game / "save/slot1.dat"), "game folder");

    uint32_t size = 0;
    uint8_t* data = resource_load("save\\SLOT1.DAT", 0, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "overlay");
    std::free(data);
    data = resource_load("CONFIG.TXT", 0, &size);  // only in the game folder
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "config");
    std::free(data);
    ASSERT_TRUE(create_directories("a\\b"));
    struct stat st;
    EXPECT_EQ(stat((overlay / "engine/mygame/a/b").c_str(), &st), 0);
    EXPECT_NE(stat((game / "a").c_str(), &st), 0);
}

// The overlay chosen by files_init itself: only reachable when a read-only folder is really not
// writable, which it is not for root.
TEST(WriteOverlay, ChosenForAReadOnlyGameFolder) {
    TempDir parent, data_home;
    std::string game = parent / "MyGame";
    make_dir(game);
    chmod(game.c_str(), 0555);
    if (access(game.c_str(), W_OK) == 0) GTEST_SKIP() << "running as root: a 0555 folder is writable";
    std::string saved = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", data_home.path.c_str(), 1);
    files_init(game);
    EXPECT_TRUE(write_file("save\\x.dat", "x", 1));
    // The overlay is named after the folder and a hash of its path: 32-bit FNV-1a, worked out here
    // byte by byte from the definition (offset basis 2166136261, prime 16777619).
    char real[4096];
    ASSERT_NE(realpath(game.c_str(), real), nullptr);
    uint32_t h = 2166136261u;
    for (const char* c = real; *c; ++c) h = (h ^ uint8_t(*c)) * 16777619u;
    char name[32];
    std::snprintf(name, sizeof name, "MyGame-%08x", h);
    EXPECT_EQ(file_text(data_home / (std::string("engine/") + name + "/save/x.dat")), "x");
    if (saved.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", saved.c_str(), 1);
    chmod(game.c_str(), 0755);
}

}  // namespace
