// files_nearest: the existing name the porting report offers for a game path that names nothing.
#include <sys/stat.h>

#include "files_test_util.h"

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
    };
    const Case cases[] = {
        {"title.bmq", "title.bmp", false, 1},
        {"TITLE.PNG", "title.bmp", false, 3},                 // letter case is free, the extension is not
        {"bgm\\track3.ogg", "bgm/track01.ogg", false, 2},     // ties go to the first name in order
        {"voise\\a001.wav", "Voice/a001.wav", false, 1},      // a misspelt folder
        {"voice\\b001.wav", "Voice/a001.wav", false, 1},
        {"\x89\xB9\x8A\x79.ogg", "\xE2\x80\xB0\xC2\xB9\xC5\xA0y.ogg", true, 0},
        {"\x89\xB9\x8A\x79.wav", "\xC3\xAB\xE2\x95\xA3\xC3\xA8y.wav", true, 0},
        {"\x8C\xF8\x89\xCA.wav", "\xB8\xFA\xB2\xCC.wav", true, 0},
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
    }
    files_nearest_cache_free(cache);
}

}  // namespace
