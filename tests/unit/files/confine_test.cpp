// Names Windows refuses or trims, the places a confined game may read and write, the overlay's
// name, and the clean-up of temporary files that interrupted writes left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/files.h"
#include "files_test_util.h"

namespace {

void make_dir(const std::string& path) { mkdir(path.c_str(), 0755); }

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The game path of a host path: backslashes for slashes.
std::string windows(const std::string& host) {
    std::string s = host;
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

// Confinement on for one test.
struct Confined {
    Confined() { files_set_confined(true); }
    ~Confined() { files_set_confined(false); }
};

TEST(WindowsNames, DevicesControlBytesTrailingDotsAndBlanks) {
    GameDir game;
    make_dir(game / "bg");
    put_file(game / "bg/title.bmp", std::string("title"));
    struct Case {
        const char* game_path;
        std::string host;  // "" : refused
    };
    const Case cases[] = {
        {"bg\\title.bmp ", game / "bg/title.bmp"},
        {"bg\\title.bmp. . ", game / "bg/title.bmp"},
        {"bg.\\title.bmp", game / "bg/title.bmp"},
        {"x\\...", game / "x"},
        {"save\\", game / "save"},
        {"CON", ""},
        {"nul.txt", ""},
        {"Com3.log", ""},
        {"lpt9", ""},
        {"save\\aux\\x.sav", ""},
        {"PRN .txt", ""},
        {"con2", game / "con2"},
        {"comx", game / "comx"},
        {"lpt0.txt", game / "lpt0.txt"},
        {"console.sav", game / "console.sav"},
        {"a\x01" "b.sav", ""},
        {"tab\there", ""},
        {"\x1f", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game_path);
        EXPECT_EQ(files_write_path(c.game_path), c.host);
    }
    // Reads drop the same dots and blanks.
    std::string host;
    ASSERT_TRUE(files_find("BG\\Title.bmp . ", host));
    EXPECT_EQ(host, game / "bg/title.bmp");
    EXPECT_FALSE(files_find("bg\\nul", host));
    EXPECT_TRUE(write_file("dots.sav. ", "d", 1));
    EXPECT_EQ(file_text(game / "dots.sav"), "d");
}

// parent/game is the game; parent/sibling is readable; other/ is not, and game/out links to it.
struct Places {
    TempDir parent, other, granted;
    std::string game;
    Places() : game(parent / "game") {
        make_dir(game);
        make_dir(game + "/save");
        make_dir(parent / "sibling");
        put_file(parent / "sibling/bonus.dat", std::string("bonus"));
        put_file(parent / "top.dat", std::string("top"));
        put_file(other / "secret.dat", std::string("secret"));
        put_file(game + "/in.dat", std::string("in"));
        symlink(other.path.c_str(), (game + "/out").c_str());
        symlink((other / "secret.dat").c_str(), (game + "/secret.lnk").c_str());
        symlink((other / "nowhere").c_str(), (game + "/dangling").c_str());
        files_init(game);
    }
};

TEST(Confinement, WritesStayInTheGamesPlaces) {
    Places p;
    Confined on;
    files_allow_folder(p.granted / "Pictures", FILES_WRITE);
    const std::string outside = windows(p.other.path);
    struct Case {
        std::string game_path;
        std::string host;  // "" : refused
    };
    const Case cases[] = {
        {"save\\slot1.sav", p.game + "/save/slot1.sav"},
        {"save\\..\\x.sav", p.game + "/save/../x.sav"},
        {"..\\game\\x.sav", p.game + "/../game/x.sav"},
        {"new\\..\\..\\game\\x.sav", p.game + "/new/../../game/x.sav"},
        {"..\\x.sav", ""},                // the folder that holds the game is read, not written
        {"..\\..\\x.sav", ""},
        {"save\\..\\..\\x.sav", ""},
        {"new\\..\\..\\x.sav", ""},       // missing folders count as the folders they will be
        {outside + "\\x.sav", ""},
        {"\\" + outside + "\\x.sav", ""},  // \\server\share\... is a host path too
        {"out\\x.sav", ""},               // a folder link out of the game
        {"secret.lnk", ""},               // a file link out of the game
        {"dangling", ""},
        {"in.dat", p.game + "/in.dat"},
        {windows(p.granted.path) + "\\Pictures\\shot.bmp", p.granted.path + "/Pictures/shot.bmp"},
        {windows(p.granted.path) + "\\shot.bmp", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game_path);
        EXPECT_EQ(files_write_path(c.game_path.c_str()), c.host);
    }
    // A refused write creates nothing on its way; folders on the way to a granted one are made.
    EXPECT_FALSE(write_file((outside + "\\new\\x.sav").c_str(), "x", 1));
    EXPECT_FALSE(write_file("out\\x.sav", "x", 1));
    EXPECT_FALSE(exists(p.other / "new"));
    EXPECT_FALSE(exists(p.other / "x.sav"));
    EXPECT_TRUE(write_file((windows(p.granted.path) + "\\Pictures\\shot.bmp").c_str(), "s", 1));
    EXPECT_EQ(file_text(p.granted / "Pictures/shot.bmp"), "s");
    // A file the player chose may be written, and read back; its neighbours may not.
    files_allow_file(p.other / "chosen/pick.sav");
    EXPECT_TRUE(write_file((outside + "\\chosen\\pick.sav").c_str(), "c", 1));
    EXPECT_EQ(file_text(p.other / "chosen/pick.sav"), "c");
    EXPECT_FALSE(write_file((outside + "\\chosen\\other.sav").c_str(), "c", 1));
    std::string host;
    EXPECT_TRUE(files_find((outside + "\\chosen\\pick.sav").c_str(), host));
}

TEST(Confinement, ReadsStayNearTheGame) {
    Places p;
    Confined on;
    const std::string outside = windows(p.other.path);
    struct Case {
        std::string game_path;
        bool found;
    };
    const Case cases[] = {
        {"in.dat", true},
        {"..\\sibling\\bonus.dat", true},
        {"..\\top.dat", true},
        {windows(p.parent.path) + "\\sibling\\bonus.dat", true},
        {"..\\..\\" + p.other.path.substr(p.other.path.rfind('/') + 1) + "\\secret.dat", false},
        {outside + "\\secret.dat", false},
        {"out\\secret.dat", false},
        {"secret.lnk", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game_path);
        std::string host;
        EXPECT_EQ(files_find(c.game_path.c_str(), host), c.found);
        uint8_t* data = resource_load(c.game_path.c_str(), 0, nullptr);
        EXPECT_EQ(data != nullptr, c.found);
        std::free(data);
    }
    // files_locate is the engine's own look, before it asks the player.
    std::string host;
    EXPECT_TRUE(files_locate("out\\secret.dat", host));
    EXPECT_TRUE(files_inside_game(p.game + "/in.dat"));
    EXPECT_FALSE(files_inside_game(host));
    EXPECT_FALSE(files_inside_game(p.parent / "top.dat"));
    // Unconfined, everything is found as before.
    files_set_confined(false);
    EXPECT_TRUE(files_find((outside + "\\secret.dat").c_str(), host));
    EXPECT_TRUE(files_find("out\\secret.dat", host));
}

TEST(Confinement, FifosAndFoldersAreNotFiles) {
    GameDir game;
    ASSERT_EQ(mkfifo((game / "config.txt").c_str(), 0644), 0);
    make_dir(game / "pic.bmp");
    uint32_t size = 7;
    EXPECT_EQ(resource_load("config.txt", 0, &size), nullptr);  // returns at once
    EXPECT_EQ(resource_load("pic.bmp", 0, &size), nullptr);
}

TEST(OverlayName, KeyedByTheFolderNameAndItsPath) {
    TempDir one, two;
    make_dir(one / "MyGame");
    make_dir(two / "MyGame");
    symlink((one / "MyGame").c_str(), (two / "Link").c_str());
    const std::string a = files_overlay_name(one / "MyGame"), b = files_overlay_name(two / "MyGame");
    EXPECT_EQ(a.substr(0, 7), "MyGame-");
    EXPECT_EQ(a.size(), 15u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef", 7), std::string::npos) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(files_overlay_name(two / "Link"), a);  // the folder itself, however it is reached
}

// Two read-only games of one folder name keep their saves apart; a save under the overlay's older
// name (the folder name alone) is still found. Needs an ordinary user: root writes anyway.
TEST(WriteOverlay, ReadOnlyGamesOfOneNameKeepApart) {
    TempDir one, two, data_home;
    make_dir(one / "MyGame");
    make_dir(two / "MyGame");
    chmod((one / "MyGame").c_str(), 0555);
    chmod((two / "MyGame").c_str(), 0555);
    if (access((one / "MyGame").c_str(), W_OK) == 0) GTEST_SKIP() << "running as root: a 0555 folder is writable";
    std::string saved = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", data_home.path.c_str(), 1);
    make_dir(data_home / "engine");
    make_dir(data_home / "engine/MyGame");
    put_file(data_home / "engine/MyGame/old.sav", std::string("old"));

    files_init(one / "MyGame");
    EXPECT_TRUE(write_file("slot.sav", "one", 3));
    uint32_t size = 0;
    uint8_t* old = resource_load("old.sav", 0, &size);
    EXPECT_NE(old, nullptr);
    std::free(old);
    files_init(two / "MyGame");
    std::string host;
    EXPECT_FALSE(files_find("slot.sav", host));
    EXPECT_TRUE(write_file("slot.sav", "two", 3));
    files_init(one / "MyGame");
    ASSERT_TRUE(files_find("slot.sav", host));
    EXPECT_EQ(file_text(host), "one");
    EXPECT_EQ(file_text(data_home / ("engine/" + files_overlay_name(two / "MyGame") + "/slot.sav")), "two");

    if (saved.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", saved.c_str(), 1);
    chmod((one / "MyGame").c_str(), 0755);
    chmod((two / "MyGame").c_str(), 0755);
}

TEST(WriteFile, TemporariesOfEndedProcessesGoAtTheNextStart) {
    TempDir game;
    pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);  // a process identifier that no longer runs
    const std::string dead = std::to_string(child), alive = std::to_string(getpid());
    make_dir(game / "save");
    const std::string gone[] = {".engine-write-" + dead + "-0.tmp", "save/.engine-write-" + dead + "-17.tmp"};
    const std::string kept[] = {".engine-write-" + alive + "-0.tmp", ".engine-write-" + dead + ".tmp",
                                ".engine-write-" + dead + "-0.tmpx", "engine-write-" + dead + "-0.tmp"};
    for (const std::string& n : gone) put_file(game / n, std::string("t"));
    for (const std::string& n : kept) put_file(game / n, std::string("t"));
    files_init(game.path);
    for (const std::string& n : gone) EXPECT_FALSE(exists(game / n)) << n;
    for (const std::string& n : kept) EXPECT_TRUE(exists(game / n)) << n;
}

}  // namespace
