// Message boxes before the game window exists: the dialog line on stderr and, on a display, the
// desktop's message tool. Stand-in zenity and kdialog scripts on a private PATH record the argument
// vector they get (so a text with shell syntax must arrive as one untouched argument) and answer
// with a chosen exit status.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "test_support.h"

namespace {

using Argv = std::vector<std::string>;

class MessageTool : public ::testing::Test {
protected:
    void SetUp() override {
        saved_path = getenv("PATH") ? getenv("PATH") : "";
        saved_driver = getenv("SDL_VIDEODRIVER") ? getenv("SDL_VIDEODRIVER") : "";
        for (const char* name : {"zenity", "kdialog"}) {
            const std::string file = tmp / name;
            // The tool's name and each argument, each followed by a NUL byte, so that line breaks inside
            // one stay visible.
            std::ofstream(file) << "#!/bin/sh\nprintf '%s\\0' \"${0##*/}\" \"$@\" >\"" << (tmp / "args") << "\"\nexit \"$STATUS\"\n";
            chmod(file.c_str(), 0755);
        }
        setenv("PATH", tmp.path.c_str(), 1);
        setenv("DISPLAY", ":98", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("XDG_CURRENT_DESKTOP");
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("ENGINE_DIALOGS");
        platform_dialog_reset();
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        if (!saved_driver.empty()) setenv("SDL_VIDEODRIVER", saved_driver.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("STATUS");
        unsetenv("XDG_CURRENT_DESKTOP");
        platform_dialog_reset();
    }
    // Shows the box with the tool answering `status`; returns the result, keeps the arguments the
    // tool got (empty when it did not run) and the stderr text.
    int ask(int buttons, int default_result, int icon, int status) {
        unlink((tmp / "args").c_str());
        setenv("STATUS", std::to_string(status).c_str(), 1);
        testing::internal::CaptureStderr();
        int result = platform_message_box("タイトル", "a $(touch x) 'b'\nc", buttons, default_result, icon);
        err = testing::internal::GetCapturedStderr();
        args.clear();
        std::ifstream f(tmp / "args", std::ios::binary);
        std::string arg;
        while (std::getline(f, arg, '\0')) args.push_back(arg);
        return result;
    }
    test_support::TempDir tmp;
    std::string saved_path, saved_driver, err;
    Argv args;
};

const char LINE[] = "dialog: タイトル | a $(touch x) 'b'\\nc\n";
const char TEXT[] = "a $(touch x) 'b'\nc";

TEST_F(MessageTool, ZenityAsksWithTheBoxButtons) {
    struct Case {
        const char* what;
        int buttons, default_result, icon, status, expected;
        Argv args;
    };
    const Case cases[] = {
        {"Yes", DIALOG_YES_NO, DIALOG_RESULT_NO, DIALOG_ICON_ERROR, 0, DIALOG_RESULT_YES,
         {"--question", "--ok-label=はい", "--cancel-label=いいえ", "--default-cancel", "--no-markup",
          "--title=タイトル", std::string("--text=") + TEXT}},
        {"No", DIALOG_YES_NO, DIALOG_RESULT_YES, 0, 1, DIALOG_RESULT_NO,
         {"--question", "--ok-label=はい", "--cancel-label=いいえ", "--no-markup", "--title=タイトル",
          std::string("--text=") + TEXT}},
        {"Cancel", DIALOG_OK_CANCEL, DIALOG_RESULT_OK, 0, 1, DIALOG_RESULT_CANCEL,
         {"--question", "--ok-label=OK", "--cancel-label=キャンセル", "--no-markup", "--title=タイトル",
          std::string("--text=") + TEXT}},
        {"an error OK box", DIALOG_OK, DIALOG_RESULT_OK, DIALOG_ICON_ERROR, 1, DIALOG_RESULT_OK,
         {"--error", "--no-markup", "--title=タイトル", std::string("--text=") + TEXT}},
        {"a plain OK box", DIALOG_OK, DIALOG_RESULT_OK, 0, 0, DIALOG_RESULT_OK,
         {"--info", "--no-markup", "--title=タイトル", std::string("--text=") + TEXT}},
        // A tool that failed (no display it could open): the default button.
        {"failed", DIALOG_YES_NO, DIALOG_RESULT_NO, 0, 5, DIALOG_RESULT_NO,
         {"--question", "--ok-label=はい", "--cancel-label=いいえ", "--default-cancel", "--no-markup",
          "--title=タイトル", std::string("--text=") + TEXT}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ask(c.buttons, c.default_result, c.icon, c.status), c.expected) << c.what;
        EXPECT_EQ(err, LINE) << c.what;
        // A failed zenity leaves kdialog to try: the last vector is kdialog's then.
        if (c.status > 1) continue;
        Argv expected{"zenity"};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(args, expected) << c.what;
    }
    EXPECT_EQ(access((tmp / "x").c_str(), F_OK), -1) << "the text went through a shell";
}

TEST_F(MessageTool, KdialogFirstOnKde) {
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    EXPECT_EQ(ask(DIALOG_YES_NO, DIALOG_RESULT_YES, 0, 1), DIALOG_RESULT_NO);
    EXPECT_EQ(args, (Argv{"kdialog", "--title", "タイトル", "--yesno", TEXT, "--yes-label", "はい", "--no-label", "いいえ"}));
    EXPECT_EQ(ask(DIALOG_OK, DIALOG_RESULT_OK, DIALOG_ICON_WARNING, 0), DIALOG_RESULT_OK);
    EXPECT_EQ(args, (Argv{"kdialog", "--title", "タイトル", "--sorry", TEXT}));
}

TEST_F(MessageTool, NoToolOrNoDisplayTakesTheDefault) {
    unsetenv("DISPLAY");
    EXPECT_EQ(ask(DIALOG_YES_NO, DIALOG_RESULT_NO, 0, 0), DIALOG_RESULT_NO);
    EXPECT_TRUE(args.empty()) << "a tool ran without a display";
    EXPECT_EQ(err, LINE);

    setenv("DISPLAY", ":98", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);  // a headless run never asks anybody
    EXPECT_EQ(ask(DIALOG_YES_NO, DIALOG_RESULT_NO, 0, 0), DIALOG_RESULT_NO);
    EXPECT_TRUE(args.empty()) << "a tool ran under the dummy driver";
    unsetenv("SDL_VIDEODRIVER");

    setenv("PATH", (tmp / "nothing").c_str(), 1);
    EXPECT_EQ(ask(DIALOG_OK_CANCEL, DIALOG_RESULT_CANCEL, 0, 0), DIALOG_RESULT_CANCEL);
    EXPECT_EQ(err, LINE);

    // ENGINE_DIALOGS answers first, as always.
    setenv("PATH", tmp.path.c_str(), 1);
    setenv("ENGINE_DIALOGS", "yes", 1);
    platform_dialog_reset();
    EXPECT_EQ(ask(DIALOG_YES_NO, DIALOG_RESULT_NO, 0, 1), DIALOG_RESULT_YES);
    EXPECT_TRUE(args.empty());
}

}  // namespace
