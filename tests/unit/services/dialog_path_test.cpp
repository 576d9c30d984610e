// The save-file prompt's path handling: the split of the proposed text at its last backslash
// walking CP932 characters, the folder it opens in, the default extension, and the chosen host
// path turned into a game path that the file layer maps back to the same file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "files/files.h"
#include "services/dialogs.h"
#include "test_support.h"

namespace {

const std::string HYO = "\x95\x5c";  // 表: lead 0x95, trail 0x5C (a backslash)

struct SplitCase {
    std::string text;
    bool has_folder;
    std::string folder, name;
};

TEST(DialogPath, SplitAtTheLastBackslashThatIsACharacter) {
    const SplitCase cases[] = {
        {"C:\\save\\shot.bmp", true, "C:\\save", "shot.bmp"},
        {"shot.bmp", false, "", "shot.bmp"},
        {HYO + ".bmp", false, "", HYO + ".bmp"},     // the trail byte is no separator
        {"save\\" + HYO, true, "save", HYO},
        {HYO + "\\a" + HYO, true, HYO, "a" + HYO},
        {"a\\b\\", true, "a\\b", ""},
        {"\\shot.bmp", true, "", "shot.bmp"},
        {"", false, "", ""},
    };
    for (const SplitCase& c : cases) {
        ProposedPath p = dialog_split_path(c.text.c_str());
        EXPECT_EQ(p.has_folder, c.has_folder) << c.text;
        EXPECT_EQ(p.folder, c.folder) << c.text;
        EXPECT_EQ(p.name, c.name) << c.text;
    }
}

TEST(DialogPath, OpensInTheMappedFolderOrElseTheGameFolder) {
    test_support::TempDir dir;
    ASSERT_EQ(mkdir((dir / "Save").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "表").c_str(), 0755), 0);
    FILE* f = std::fopen((dir / "file.bmp").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    files_init_with_overlay(dir.path, "");
    const std::string fallback = "/fallback";
    struct Case {
        std::string text, folder;
    } cases[] = {
        {"save\\shot.bmp", dir / "Save"},  // letter case as on the host
        {HYO + "\\shot.bmp", dir / "表"},
        {"C:\\save\\shot.bmp", fallback},   // a drive letter names no host folder
        {"missing\\shot.bmp", fallback},
        {"file.bmp\\shot.bmp", fallback},   // a file is no folder to open in
        {"shot.bmp", fallback},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialog_prompt_folder(dialog_split_path(c.text.c_str()), fallback), c.folder) << c.text;
}

TEST(DialogPath, DefaultExtensionOnlyForANameWithout) {
    const std::pair<std::string, std::string> cases[] = {
        {"/g/shot", "/g/shot.bmp"},
        {"/g/shot.png", "/g/shot.png"},
        {"/g.d/shot", "/g.d/shot.bmp"},  // a dot in a folder name does not count
        {"/g/", "/g/"},
    };
    for (const auto& c : cases) EXPECT_EQ(dialog_with_extension(c.first), c.second) << c.first;
}

TEST(DialogPath, ChosenHostPathsBecomeGamePathsOfTheSameFile) {
    test_support::TempDir dir;
    files_init_with_overlay(dir.path, "");
    std::string game;
    ASSERT_TRUE(dialog_game_path(dir / "表.bmp", game));
    std::string expected = dir.path + "/" + HYO + ".bmp";
    for (char& ch : expected)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(game, expected);
    // The file layer writes that game path to the chosen host file.
    ASSERT_TRUE(write_file(game.c_str(), "x", 1));
    struct stat st;
    EXPECT_EQ(stat((dir / "表.bmp").c_str(), &st), 0);

    const char* refused[] = {"relative.bmp", "/a\\b.bmp", "/tmp/\xf0\x9f\x98\x80.bmp", ""};
    for (const char* path : refused) EXPECT_FALSE(dialog_game_path(path, game)) << path;
}

}  // namespace
