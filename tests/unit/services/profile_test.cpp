// The profile-file reader and writer: lookups with the Windows rules, edits that keep the rest of
// the file byte for byte, and the files behind the opcodes (bare names in the settings folder,
// game paths, atomic replacement, refusal to overwrite what cannot be read).
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "../text/string_test_util.h"
#include "files/files.h"
#include "services/profile.h"
#include "services/services.h"
#include "test_support.h"

namespace {

using strings_test::Code;

// The length is passed along with the pointer, so a text holding a NUL byte, such as the seven
// bytes of "k=v\0w\r\n", is parsed to its end.
ProfileDoc doc_of(const std::string& text) { return profile_parse(text.data(), text.size()); }

// Gives an empty string for a missing file as well as for an empty one, so a test that must tell
// them apart also has to look at the folder with names_in.
std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A folder that cannot be opened gives an empty list. readdir promises no order, so a comparison
// with more than one name would need a sort first.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

// Parsing and writing back must be lossless before the edit tests below can mean anything. The
// texts mix CR, LF and CR LF ends, a last line with no end, a header without its bracket and a NUL
// byte.
TEST(ProfileDoc, ParseKeepsEveryByte) {
    for (std::string text : {std::string(""), std::string("a\r\nb\nc"), std::string("\r\r\n\n[x\r"), std::string("a\rb\r\r\n"),
                             std::string("k=v\0w\r\n", 7), std::string("\n\n")})
        EXPECT_EQ(profile_text(doc_of(text)), text);
}

TEST(ProfileDoc, Lookups) {
    // Names repeat on purpose: "name" occurs twice and [Game] returns as [game], to pin down that
    // the first match wins. The two-byte key ends in 0x41, the code of 'A', so folding case byte
    // by byte would wrongly let 0x83 0x61 find it.
    const ProfileDoc doc = doc_of(
        "; settings\r\n"
        "top = 1\r\n"
        "[Game]\r\n"
        "Name = Alice \t\r\n"
        "name=second\r\n"
        "quoted=\"  spaced  \"\r\n"
        "single='x'\r\n"
        "mismatch=\"x'\r\n"
        "lonely\r\n"
        "\x83\x41=katakana a\r\n"
        "  [ Second ]  \r\n"
        "k=in second\r\n"
        "[\x83\x5D\r\n"  // no closing bracket: the 0x5D is the second byte of a character
        "after=bracket\r\n"
        "[game]\r\n"
        "other=in the duplicate\r\n");
    // The found flag is needed beside the value: "lonely" exists and has an empty value, which the
    // value alone cannot tell from a missing key.
    struct Case {
        const char* section;
        const char* key;
        bool found;
        const char* value;
    } cases[] = {
        {"Game", "name", true, "Alice"},            // case-insensitive, first match, trimmed
        {" GAME ", " NAME ", true, "Alice"},        // requested names are trimmed too
        {"Game", "quoted", true, "  spaced  "},     // quotes protect blanks
        {"Game", "single", true, "x"},
        {"Game", "mismatch", true, "\"x'"},         // quotes that do not pair stay
        {"Game", "lonely", true, ""},               // a name without '='
        {"Game", "\x83\x61", false, ""},            // trail bytes are not case-folded
        {"Game", "\x83\x41", true, "katakana a"},
        {"Game", "other", false, ""},               // only the first section of a name counts
        {"second", "k", true, "in second"},         // blanks around the header and its name
        {"", "top", true, "1"},                     // lines before the first header
        {"", "k", false, ""},
        {"Second", "after", true, "bracket"},       // "[" + character is a key line of Second
        {"Missing", "k", false, ""},
    };
    for (const Case& c : cases) {
        // Starts out non-empty so that a miss is seen to clear the output: for a key that is not
        // found the expected value is "", not "unchanged".
        std::string value = "unchanged";
        EXPECT_EQ(profile_get(doc, c.section, c.key, value), c.found) << c.section << "/" << c.key;
        EXPECT_EQ(value, c.value) << c.section << "/" << c.key;
    }
}

// Each case compares the whole resulting text, so an edit that disturbs a neighbouring line, a
// line end or the byte order mark fails even when the key itself is right.
TEST(ProfileDoc, Edits) {
    // The deletions ignore the fields they have no use for: value for DELETE_KEY, and key and
    // value for DELETE_SECTION.
    enum Op { SET, DELETE_KEY, DELETE_SECTION };
    struct Case {
        const char* what;
        std::string before;
        Op op;
        const char* section;
        const char* key;
        const char* value;
        // The expected return value of the edit. It is false exactly in the cases whose text stays
        // the same, including a set to the value already there.
        bool changed;
        std::string after;
    } cases[] = {
        {"replace keeps the key's spelling", "[A]\r\nKey = 1\r\n", SET, "a", "KEY", "2", true, "[A]\r\nKey=2\r\n"},
        {"new key after the section's last key (a ';' line is one)", "[A]\r\nk=1\r\n\r\n; b\r\n\r\n[B]\r\nb=1\r\n",
         SET, "A", "n", "v", true, "[A]\r\nk=1\r\n\r\n; b\r\nn=v\r\n\r\n[B]\r\nb=1\r\n"},
        {"new key in a section without keys", "[A]\r\n[B]\r\n", SET, "A", "n", "v", true, "[A]\r\nn=v\r\n[B]\r\n"},
        {"new section in a LF file without a final newline", "[A]\nk=1", SET, "B", "x", "y", true,
         "[A]\nk=1\n[B]\nx=y"},
        {"new file in the Windows format", "", SET, "S", "k", "v", true, "[S]\r\nk=v\r\n"},
        {"empty section goes before the first header", "; c\r\n[A]\r\n", SET, "", "k", "v", true,
         "; c\r\nk=v\r\n[A]\r\n"},
        {"leading blanks of the value are dropped", "", SET, "S", " k ", "  v ", true, "[S]\r\nk=v \r\n"},
        {"a line break ends the value", "[A]\r\n", SET, "A", "k", "v\r\n[evil]\r\nx=1", true, "[A]\r\nk=v\r\n"},
        {"the same value changes nothing", "[A]\r\nk=v\r\n", SET, "A", "k", "v", false, "[A]\r\nk=v\r\n"},
        {"the byte order mark stays", "\xEF\xBB\xBFk=1\r\n", SET, "", "k", "2", true, "\xEF\xBB\xBFk=2\r\n"},
        {"the byte order mark stays first", "\xEF\xBB\xBF[A]\r\n", SET, "", "k", "2", true,
         "\xEF\xBB\xBFk=2\r\n[A]\r\n"},
        {"delete the first line of the key", "[A]\r\nk=1\r\nx=2\r\nK=3\r\n[B]\r\nk=4\r\n", DELETE_KEY, "A", "k", "",
         true, "[A]\r\nx=2\r\nK=3\r\n[B]\r\nk=4\r\n"},
        {"delete a missing key", "[A]\r\nx=2\r\n", DELETE_KEY, "A", "k", "", false, "[A]\r\nx=2\r\n"},
        {"delete a key of a missing file", "", DELETE_KEY, "A", "k", "", false, ""},
        {"delete the first section of the name", "; head\r\n[A]\r\nk=1\r\n; a\r\n[B]\r\nb=2\r\n[a]\r\nz=9\r\n",
         DELETE_SECTION, "A", "", "", true, "; head\r\n[B]\r\nb=2\r\n[a]\r\nz=9\r\n"},
        {"delete the empty section, ';' lines too", "; head\r\n\r\nk=1\r\n[B]\r\nb=2\r\n", DELETE_SECTION, "", "",
         "", true, "\r\n[B]\r\nb=2\r\n"},
        {"a CR-only file is read line by line", "[A]\rk=1\r[B]\rb=2\r", SET, "A", "k", "2", true,
         "[A]\rk=2\r[B]\rb=2\r"},
        {"a new key in a CR-only file takes its line ends", "[A]\rk=1\r", SET, "A", "n", "v", true,
         "[A]\rk=1\rn=v\r"},
        {"delete a missing section", "[B]\r\nb=2\r\n", DELETE_SECTION, "A", "", "", false, "[B]\r\nb=2\r\n"},
    };
    for (const Case& c : cases) {
        ProfileDoc doc = doc_of(c.before);
        bool changed = c.op == SET            ? profile_set(doc, c.section, c.key, c.value)
                       : c.op == DELETE_KEY ? profile_delete_key(doc, c.section, c.key)
                                            : profile_delete_section(doc, c.section);
        EXPECT_EQ(changed, c.changed) << c.what;
        // Line ends follow the document. Adding x=y in a new section B to "[A]\nk=1" first ends
        // the open line with LF and leaves the new last line open, giving "[A]\nk=1\n[B]\nx=y".
        // Deleting the empty section from "; head\r\n\r\nk=1\r\n[B]..." takes the ';' and key
        // lines but leaves the blank one.
        EXPECT_EQ(profile_text(doc), c.after) << c.what;
    }
}

// The files behind the opcodes, in a temporary game folder and settings folder.
class ProfileFiles : public ::testing::Test {
protected:
    test_support::TempDir tmp;
    std::string game, config;
    void SetUp() override {
        game = tmp / "game";
        // The settings folder is named but not created, unlike the game folder, so the first write
        // of a bare name has to make it and its engine subfolder.
        config = tmp / "config";
        mkdir(game.c_str(), 0755);
        files_init_with_overlay(game, "");
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        profile_reset();
    }
    // The environment and the file layer's root belong to the whole process, so they are put back
    // for tests that run later in the same binary.
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        files_init_with_overlay(".", "");
    }
};

TEST_F(ProfileFiles, BareNameLivesInTheSettingsFolder) {
    // Nothing has been written yet: reading from a missing file gives an empty string.
    EXPECT_EQ(profile_read_string("test.ini", "S", "k"), "");
    ASSERT_TRUE(profile_write_string("test.ini", "S", "k", "v"));
    EXPECT_EQ(read_all(config + "/engine/test.ini"), "[S]\r\nk=v\r\n");
    // File name, section and key are all spelled in another case than when written, and still
    // reach the same entry on a case-sensitive host.
    EXPECT_EQ(profile_read_string("TEST.INI", "s", "K"), "v");
    ASSERT_TRUE(profile_write_string("test.ini", "S", "k2", "w"));
    // An empty value deletes the key instead of storing "k=", which leaves [S] with k2 alone.
    ASSERT_TRUE(profile_write_string("test.ini", "S", "k", ""));
    EXPECT_EQ(read_all(config + "/engine/test.ini"), "[S]\r\nk2=w\r\n");
    // An empty key deletes the whole section, header included. The file itself stays behind with
    // no content.
    ASSERT_TRUE(profile_write_string("test.ini", "S", "", ""));
    EXPECT_EQ(read_all(config + "/engine/test.ini"), "");
    // The replacement went through a temporary file that is gone.
    EXPECT_EQ(names_in(config + "/engine"), std::vector<std::string>{"test.ini"});
}

TEST_F(ProfileFiles, GamePathsGoThroughTheFileLayer) {
    mkdir((game + "/Save").c_str(), 0755);
    {
        // The inner block closes the stream at its end, so the bytes are on disk before the first
        // read below.
        std::ofstream f(game + "/Save/Conf.ini", std::ios::binary);
        f << "; kept\r\n[Game]\r\nvolume=5\r\n";
    }
    EXPECT_EQ(profile_read_string("save\\CONF.INI", "game", "volume"), "5");
    EXPECT_EQ(profile_read_string("save/conf.ini", "game", "volume"), "5");
    // The path differs in case from the file on disk. The write must replace Conf.ini under its
    // existing name, and the folder listing below shows that no second spelling appears beside it.
    ASSERT_TRUE(profile_write_string("save\\conf.ini", "Game", "volume", "7"));
    EXPECT_EQ(read_all(game + "/Save/Conf.ini"), "; kept\r\n[Game]\r\nvolume=7\r\n");
    EXPECT_EQ(names_in(game + "/Save"), std::vector<std::string>{"Conf.ini"});
    // A drive-letter path names no host file.
    EXPECT_FALSE(profile_write_string("C:\\x.ini", "S", "k", "v"));
}

TEST_F(ProfileFiles, AFileThatCannotBeReadIsNotReplaced) {
    mkdir((game + "/sub").c_str(), 0755);
    // A directory under the file's name makes reading fail in a way other than "not there".
    // Treating that as an empty document would let the write go on to replace it.
    mkdir((game + "/sub/odd.ini").c_str(), 0755);  // exists, but is no file
    EXPECT_FALSE(profile_write_string("sub\\odd.ini", "S", "k", "v"));
    EXPECT_EQ(profile_read_string("sub\\odd.ini", "S", "k"), "");
    struct stat st;
    ASSERT_EQ(stat((game + "/sub/odd.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// What is read back holds at most 1022 bytes, and a two-byte character is never split at that
// limit.
TEST_F(ProfileFiles, ValuesAreCutToWholeCharacters) {
    const std::string ascii(1100, 'a');
    ASSERT_TRUE(profile_write_string("long.ini", "S", "k", ascii.c_str()));
    EXPECT_EQ(profile_read_string("long.ini", "S", "k"), std::string(1022, 'a'));
    // 1021 + 2 = 1023 bytes, one too many. A plain cut at 1022 would keep the lead byte 0x82
    // alone, so the whole character goes and 1021 bytes remain.
    const std::string pair = std::string(1021, 'a') + "\x82\xA0";  // あ straddles the limit
    ASSERT_TRUE(profile_write_string("long.ini", "S", "k", pair.c_str()));
    EXPECT_EQ(profile_read_string("long.ini", "S", "k"), std::string(1021, 'a'));
}

// Drives the same files through script opcodes, adding script state and the opcode table to the
// folders of the base fixture.
class ProfileOpcodes : public ProfileFiles {
protected:
    void SetUp() override {
        // GoogleTest calls just the most derived SetUp, so the base one must be called by hand,
        // and first, for the folders and environment to exist before a script runs.
        ProfileFiles::SetUp();
        script_reset();
        ASSERT_TRUE(variables_alloc(4, 4));
        profile_register_opcodes();
    }
    void TearDown() override {
        script_reset();
        ProfileFiles::TearDown();
    }
    // Each call runs an image of its own, but the script state is not reset in between. A file and
    // section chosen in one run therefore still hold in the next, which the test below depends on.
    void run(const Code& c) { test_support::run_script_image(c.image(), 100); }
};

TEST_F(ProfileOpcodes, DefaultFileAndLongNames) {
    // The default: vestrel.ini, empty section (keys before any header).
    run(Code().op(OP_write_profile_string).s("key").s("value"));
    EXPECT_EQ(read_all(config + "/engine/vestrel.ini"), "key=value\r\n");
    run(Code().op(OP_read_profile_string).s("KEY"));
    // The read opcode leaves its result in ss[0]. The "value" left here also makes the later check
    // for "" meaningful, since that read has to overwrite it.
    EXPECT_STREQ(g_script.ss[0], "value");

    // A name of 256 bytes is refused: reads give nothing and writes go nowhere until the next op 66.
    const std::string long_name(256, 'n');
    run(Code().op(OP_set_profile_file).s(long_name).s("S"));
    run(Code().op(OP_write_profile_string).s("key").s("other"));
    run(Code().op(OP_read_profile_string).s("key"));
    EXPECT_STREQ(g_script.ss[0], "");
    EXPECT_EQ(read_all(config + "/engine/vestrel.ini"), "key=value\r\n");
    EXPECT_EQ(names_in(config + "/engine"), std::vector<std::string>{"vestrel.ini"});

    // 255 bytes is the longest section name still taken, one less than the refused length above.
    // Naming the file again also ends the refusal, and the new section is appended after the key
    // that has no header.
    const std::string long_section(255, 's');
    run(Code().op(OP_set_profile_file).s("vestrel.ini").s(long_section));
    run(Code().op(OP_write_profile_string).s("k").s("1"));
    EXPECT_EQ(read_all(config + "/engine/vestrel.ini"), "key=value\r\n[" + long_section + "]\r\nk=1\r\n");
}

}  // namespace
