// Shell execute: the Windows command-line splitting rules, starting programs without a shell or a
// zombie, documents through xdg-open, and the result codes.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "files/files.h"
#include "services/shell_execute.h"
#include "test_support.h"

namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, WindowsSplittingRules) {
    struct Case {
        const char* params;
        Args args;
    } cases[] = {
        {"readme.txt", {"readme.txt"}},
        {"  a \t b  ", {"a", "b"}},
        {"\"b c\" d", {"b c", "d"}},
        {"a\"b c\"d", {"ab cd"}},           // quotes inside an argument
        {"a\\b c\\\\d", {"a\\b", "c\\\\d"}},  // backslashes without a quote are literal
        {"a\\\"b", {"a\"b"}},               // 2n+1 backslashes: n and a literal quote
        {"a\\\\\"b c\"", {"a\\b c"}},       // 2n backslashes: n, and the quote opens
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"\"\"", {""}},                     // an empty argument
        {"\"\" x", {"", "x"}},
        {"\"a\"\"b\"", {"a\"b"}},           // a quote pair after a closing quote: literal quote
        {"\"a\"\"b\" c", {"a\"b c"}},       // ... and quoting goes on after it
        {"\"\"\"a\"\"\" b", {"\"a\"", "b"}},
        {"\"unterminated arg", {"unterminated arg"}},
        {"\x95\\\"\" x", {"\x95\\", "x"}},  // 表 ends in 0x5C, which is no backslash
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_command_arguments(c.params), c.args) << c.params;
}

std::string read_all(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void write_script(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
}

// The started programs run on their own: wait until their output is complete.
std::string wait_for(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        std::string text = read_all(path);
        if (!text.empty() && text.back() == '\n' && text.find("END") != std::string::npos) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return read_all(path);
}

class ShellExecute : public ::testing::Test {
protected:
    test_support::TempDir tmp;
    std::string game, bin, saved_path, saved_cwd;
    void SetUp() override {
        char cwd[4096];
        saved_cwd = getcwd(cwd, sizeof cwd) ? cwd : ".";
        game = tmp / "game";
        bin = tmp / "bin";
        mkdir(game.c_str(), 0755);
        mkdir(bin.c_str(), 0755);
        mkdir((game + "/Work").c_str(), 0755);
        files_init_with_overlay(game, "");
        ASSERT_EQ(chdir(game.c_str()), 0);  // the engine runs in its game folder
        const char* p = getenv("PATH");
        saved_path = p ? p : "";
        setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);
        // Each program writes its working directory and arguments, one per line.
        const std::string body = "{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; echo END; } > \"" + tmp.path +
                                 "/$(basename \"$0\").out\"\n";
        write_script(game + "/Run.sh", body);
        write_script(bin + "/tool", body);
        write_script(bin + "/xdg-open", body);
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
        files_init_with_overlay(".", "");
    }
};

TEST_F(ShellExecute, SpawnLeavesNoChild) {
    ASSERT_EQ(shell_spawn(bin + "/tool", {"a b", "c"}, game + "/Work"), SHELL_OK);
    EXPECT_EQ(wait_for(tmp / "tool.out"), game + "/Work\n[a b]\n[c]\nEND\n");
    // The intermediate process was reaped and the program is not our child: nothing to wait for.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(ShellExecute, ProgramsAndDocuments) {
    std::ofstream(game + "/Readme.txt") << "hello";
    std::ofstream(game + "/Work/notes.txt") << "notes";
    std::ofstream(game + "/plain") << "not a program";
    chmod((game + "/plain").c_str(), 0755);  // executable, but no format the host runs
    struct Case {
        const char* verb;
        std::string command;
        const char* directory;
        int result;
        const char* output;    // file the started program writes; null when none starts
        std::string expected;  // its content
    } cases[] = {
        {"", "run.sh x \"y z\" w\\\"q", "", SHELL_OK, "Run.sh.out", game + "\n[x]\n[y z]\n[w\"q]\nEND\n"},
        {"open", "RUN.SH", "work", SHELL_OK, "Run.sh.out", game + "/Work\nEND\n"},
        {"", "tool --flag", "", SHELL_OK, "tool.out", game + "\n[--flag]\nEND\n"},  // found on PATH
        {"", "readme.txt ignored", "", SHELL_OK, "xdg-open.out", game + "\n[" + game + "/Readme.txt]\nEND\n"},
        {"", "notes.txt", "Work", SHELL_OK, "xdg-open.out", game + "/Work\n[" + game + "/Work/notes.txt]\nEND\n"},
        {"", "https://example.org/a?b=c", "", SHELL_OK, "xdg-open.out", game + "\n[https://example.org/a?b=c]\nEND\n"},
        {"", "missing.sh a", "", SE_ERR_FNF, nullptr, ""},
        {"", "sub\\missing", "", SE_ERR_FNF, nullptr, ""},
        {"", "", "", SE_ERR_FNF, nullptr, ""},
        {"", "run.sh", "nowhere", SE_ERR_PNF, nullptr, ""},
        {"print", "readme.txt", "", SE_ERR_NOASSOC, nullptr, ""},
        {"", "plain", "", SE_ERR_ACCESSDENIED, nullptr, ""},
        {"", "run.sh " + std::string(2041, 'a'), "", SE_ERR_OOM, nullptr, ""},  // 2048 bytes
    };
    for (const Case& c : cases) {
        if (c.output) unlink((tmp / c.output).c_str());
        EXPECT_EQ(shell_execute(c.verb, c.command.c_str(), c.directory), c.result) << c.command.substr(0, 40);
        if (c.output) {
            EXPECT_EQ(wait_for(tmp / c.output), c.expected) << c.command;
        }
    }
    // At the limit the command line is taken.
    unlink((tmp / "Run.sh.out").c_str());
    EXPECT_EQ(shell_execute("", ("run.sh " + std::string(2040, 'a')).c_str(), ""), SHELL_OK);
    EXPECT_EQ(wait_for(tmp / "Run.sh.out"), game + "\n[" + std::string(2040, 'a') + "]\nEND\n");

    // Without xdg-open nothing can open a document.
    setenv("PATH", (tmp / "empty").c_str(), 1);
    EXPECT_EQ(shell_execute("", "readme.txt", ""), SE_ERR_NOASSOC);
}

}  // namespace
