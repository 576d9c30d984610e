// files_nearest: the existing name the porting report offers for a game path that names nothing.
#include <sys/stat.h>

#include "files_test_util.h"
#include "platform/encoding.h"

namespace {

TEST(Nearest, OffersTheNameAGameMostLikelyMeant) {
    GameDir game;
    mkdir((game / "bgm").c_str(), 0755);
    mkdir((game / "Voice").c_str(), 0755);
    put_file(game / "bgm/track01.ogg", "x");
    put_file(game / "bgm/track02.ogg", "x");
    put_file(game / "Voice/a001.wav", "x");
    put_file(game / "title.bmp", "x");
    put_file(game / "ab.txt", "x");
    // 音楽 is CP932 89 B9 8A 79: read as CP1252 "‰¹Šy", as CP437 "ë╣èy"; 効果 in EUC-JP is B8 FA B2 CC.
    put_file(game / "\xE2\x80\xB0\xC2\xB9\xC5\xA0y.ogg", "x");
    put_file(game / "\xC3\xAB\xE2\x95\xA3\xC3\xA8y.wav", "x");
    put_file(game / "\xB8\xFA\xB2\xCC.wav", "x");

    struct Case {
        const char* game_path;  // CP932
        const char* host_name;  // relative to the game folder; null: no suggestion
        bool encoding;
        unsigned edits;
        const char* page = nullptr;  // the code page the name was found in
    };
    const Case cases[] = {
        {"title.bmq", "title.bmp", false, 1},
        {"TITLE.PNG", "title.bmp", false, 3},                 // letter case is free, the extension is not
        {"bgm\\track3.ogg", "bgm/track01.ogg", false, 2},     // ties go to the first name in order
        {"voise\\a001.wav", "Voice/a001.wav", false, 1},      // a misspelt folder
        {"voice\\b001.wav", "Voice/a001.wav", false, 1},
        {"\x89\xB9\x8A\x79.ogg", "\xE2\x80\xB0\xC2\xB9\xC5\xA0y.ogg", true, 0, "CP1252"},
        {"\x89\xB9\x8A\x79.wav", "\xC3\xAB\xE2\x95\xA3\xC3\xA8y.wav", true, 0, "CP437"},
        {"\x8C\xF8\x89\xCA.wav", "\xB8\xFA\xB2\xCC.wav", true, 0, "EUC-JP"},
        {"xy.txt", "ab.txt", false, 2},                       // a third of the name differs: still offered
        {"xyz.txt", nullptr, false, 0},                       // 3 of 7: more than a third
        {"unrelated.dat", nullptr, false, 0},
        {"nofolder\\title.bmp", nullptr, false, 0},
        {"title.bmp", nullptr, false, 0},                     // exists: nothing to suggest
        {"C:\\title.bmq", nullptr, false, 0},
    };
    // Read afresh, and through a cache that keeps each folder's converted listing between calls.
    FilesNearestCache* cache = files_nearest_cache_create();
    ASSERT_NE(cache, nullptr);
    for (int pass = 0; pass < 3; ++pass)
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.game_path) + (pass ? " (cached)" : ""));
        FilesNearest got{};
        const bool found = files_nearest(c.game_path, got, pass ? cache : nullptr);
        ASSERT_EQ(found, c.host_name != nullptr) << got.host_path;
        if (!found) continue;
        EXPECT_EQ(got.host_path, game / c.host_name);
        EXPECT_EQ(got.encoding, c.encoding);
        EXPECT_EQ(got.edits, c.edits);
        ASSERT_EQ(got.misread.size(), c.page ? 1u : 0u);
        if (!c.page) continue;
        // What to rename: the host name in the game folder, to the wanted name in UTF-8.
        EXPECT_STREQ(got.misread[0].code_page, c.page);
        EXPECT_EQ(got.misread[0].folder, game.path);
        EXPECT_EQ(game / got.misread[0].host_name, got.host_path);
        EXPECT_EQ(got.misread[0].wanted, cp932_to_utf8(std::string(c.game_path)));
    }
    files_nearest_cache_free(cache);
}

TEST(Nearest, TheNearestEntryOfANamedArchive) {
    GameDir game;
    put_file(game / "data.kxp", named_archive({{{"bg\\title.bmp", stored("t")}, {"se\\click.wav", stored("c")}}}));
    put_file(game / "n.kxp", numbered_archive({stored("one")}));
    const struct {
        const char* name;
        const char* entry;  // null: nothing offered
        unsigned edits;
    } cases[] = {
        {"*bg\\titel.bmp*data.kxp", "bg\\title.bmp", 2},
        {"*SE\\CLIK.WAV*DATA.KXP", "se\\click.wav", 1},  // names are compared as the lookup normalises them
        {"*zzzzzzzzzzzz*data.kxp", nullptr, 0},
        {"*bg\\title.bmp*n.kxp", nullptr, 0},           // a numbered archive has no names
        {"*bg\\title.bmp*absent.kxp", nullptr, 0},
        {"bg\\titel.bmp", nullptr, 0},                  // not an entry name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilesNearest got{};
        ASSERT_EQ(files_nearest_entry(c.name, got), c.entry != nullptr) << got.entry;
        if (!c.entry) continue;
        EXPECT_EQ(got.entry, c.entry);
        EXPECT_EQ(got.edits, c.edits);
        EXPECT_EQ(got.host_path, game / "data.kxp");
    }
}

std::vector<std::string> g_missing_entries;
void note_missing_entry(const char* name) { g_missing_entries.push_back(name); }

TEST(Nearest, MissingEntriesOfAnExistingArchiveAreTold) {
    GameDir game;
    put_file(game / "data.kxp", named_archive({{{"bg\\title.bmp", stored("t")}}}));
    put_file(game / "n.kxp", numbered_archive({stored("one")}));
    g_missing_entries.clear();
    files_set_missing_entry_observer(note_missing_entry);
    for (const char* name : {"*bg\\title.bmp*data.kxp", "*bg\\titel.bmp*data.kxp", "*x*absent.kxp"}) {
        ResourceFile* f = resource_open(name, 0);
        if (f) resource_close(f);
    }
    EXPECT_EQ(resource_open("n.kxp", 5), nullptr);  // a numbered entry has no name to tell
    files_set_missing_entry_observer(nullptr);
    EXPECT_EQ(g_missing_entries, std::vector<std::string>{"*bg\\titel.bmp*data.kxp"});
}

TEST(Nearest, TwinsThatDifferOnlyInCaseOrNormalisation) {
    GameDir game;
    for (const char* d : {"se", "Bg", "bg"}) mkdir((game / d).c_str(), 0755);
    for (const char* f : {"se/Voice.ogg", "se/voice.ogg", "se/other.ogg", "bg/a.bmp", "caf\xC3\xA9.txt",
                          "cafe\xCC\x81.txt", "title.bmp"})
        put_file(game / f, "x");
    const struct {
        const char* used;
        std::vector<const char*> twins;
    } cases[] = {
        {"se/Voice.ogg", {"se/voice.ogg"}},
        {"bg/a.bmp", {"Bg"}},                         // a folder's twin
        {"caf\xC3\xA9.txt", {"cafe\xCC\x81.txt"}},  // composed and decomposed
        {"title.bmp", {}},
    };
    FilesNearestCache* cache = files_nearest_cache_create();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.used);
        std::vector<std::string> want;
        for (const char* t : c.twins) want.push_back(game / t);
        EXPECT_EQ(files_twins(game / c.used, cache), want);
        EXPECT_EQ(files_twins(game / c.used), want);
    }
    files_nearest_cache_free(cache);
    EXPECT_TRUE(files_twins("/etc/passwd").empty());  // outside the game folder: not looked at
}

TEST(Nearest, RenamesThatGiveFilesTheGamesSpelling) {
    GameDir game;
    struct Rename {
        const char* folder;  // relative to the game folder ("" for the game folder itself)
        const char* host, *wanted, *page;
    };
    const struct {
        const char* game_path;  // CP932
        const char* host_path;  // relative
        std::vector<Rename> renames;
    } cases[] = {
        {"SE\\VOICE.OGG", "se/Voice.ogg", {{"", "se", "SE", nullptr}, {"se", "Voice.ogg", "VOICE.OGG", nullptr}}},
        // 画像 kept as its raw CP932 bytes, with the extension in another case.
        {"\x89\xE6\x91\x9C.dat", "\x89\xE6\x91\x9C.DAT", {{"", "\x89\xE6\x91\x9C.DAT", "\xE7\x94\xBB\xE5\x83\x8F.dat", "CP932"}}},
        {"a\\b.txt", "a/b.txt", {}},
        {"a\\b.txt", "b.txt", {}},  // the components do not pair up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game_path);
        const std::vector<FilesRename> got = files_respelt_renames(c.game_path, game / c.host_path);
        ASSERT_EQ(got.size(), c.renames.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const Rename& r = c.renames[i];
            EXPECT_EQ(got[i].folder, *r.folder ? game / r.folder : game.path);
            EXPECT_EQ(got[i].host_name, r.host);
            EXPECT_EQ(got[i].wanted, r.wanted);
            EXPECT_EQ(got[i].code_page ? std::string(got[i].code_page) : "", r.page ? r.page : "");
        }
    }
}

}  // namespace
