// The error report: message formatting, the context line, the dialog text and title, and what
// the Yes and No answers do; plus the automatic answers of message boxes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oracle_fixture.h"
#include "platform/platform.h"
#include "script/script.h"

namespace {

std::string format(const char* fmt, ...) {
    char out[1024];
    va_list values;
    va_start(values, fmt);
    size_t n = error_format(out, sizeof out, fmt, values);
    va_end(values);
    EXPECT_EQ(n, std::strlen(out));
    return out;
}

// Formats into a buffer of `cap` bytes inside a larger one, so that a write past cap shows.
std::string format_capped(size_t cap, const char* fmt, const char* text) {
    std::vector<char> buf(cap + 16, '#');
    auto run = [&](const char* f, ...) {
        va_list values;
        va_start(values, f);
        error_format(buf.data(), cap, f, values);
        va_end(values);
    };
    run(fmt, text);
    for (size_t i = cap; i < buf.size(); ++i) EXPECT_EQ(buf[i], '#') << "written at " << i;
    return cap ? std::string(buf.data()) : std::string();
}

class ErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        script_reset();
        ASSERT_TRUE(variables_alloc(16, 16));
        answer("");
        script_set_caption("Game");
    }
    void TearDown() override {
        script_reset();
        unsetenv("ENGINE_DIALOGS");
        platform_dialog_reset();
    }
    // Sets the automatic answers of the following dialogs.
    static void answer(const char* list) {
        setenv("ENGINE_DIALOGS", list, 1);
        platform_dialog_reset();
    }
    // Starts a context without line numbers, or with them and the given source name.
    static ScriptContext* start(const char* source = nullptr) {
        std::vector<uint8_t> img = {'K', 'V', 'S', 'y', 's', 'S', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0};
        if (source) {
            img[11] = 1;
            img.insert(img.end(), source, source + std::strlen(source) + 1);
        }
        img.push_back(0xFF);
        img[10] = uint8_t(img.size());
        ScriptContext* ctx = context_create(img.data(), uint32_t(img.size()));
        EXPECT_NE(ctx, nullptr);
        if (!ctx) return nullptr;
        ctx->owned = 1;
        return context_start(ctx, false);
    }
    template <typename F>
    static std::string dialogs_of(F run) {
        testing::internal::CaptureStderr();
        run();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(ErrorTest, Conversions) {
    EXPECT_EQ(format("%d%%", -5), "-5%");
    EXPECT_EQ(format("%d%%", 0), "0%");
    EXPECT_EQ(format("%d", INT_MIN), "-2147483648");
    EXPECT_EQ(format("%d", INT_MAX), "2147483647");
    EXPECT_EQ(format("a%xb"), "ab");
    EXPECT_EQ(format("a%xb%d", 7), "ab7");  // the unknown conversion took no value
    EXPECT_EQ(format("[%s]", static_cast<const char*>(nullptr)), "[]");
    EXPECT_EQ(format("[%s|%s]", "x", "yz"), "[x|yz]");
    EXPECT_EQ(format("%c%c", 'A' + 256, 'b'), "Ab");  // the low byte only
    EXPECT_EQ(format("BufNo = %d\n", 200), "BufNo = 200\n");
    // A '%' that is the trail byte of a double-byte character is text, not a conversion.
    EXPECT_EQ(format("\x81%d=%d", 3), "\x81%d=3");
    EXPECT_EQ(format("a\x81"), "a\x81");  // a lead byte at the end stands alone
    EXPECT_EQ(format("a%"), "a");
    EXPECT_EQ(format("%s", "\x82\xa0%d"), "\x82\xa0%d");  // values are never formats
    EXPECT_EQ(format(nullptr), "");
}

TEST_F(ErrorTest, LongResultsAreCutAtWholeCharacters) {
    const std::string x2000(2000, 'x');
    const std::string x1022_pair = std::string(1022, 'x') + "\x82\xa0";
    struct Case {
        const char* what;
        size_t cap;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"long %s", 1024, x2000, std::string(1023, 'x')},
        {"pair across the end", 1024, x1022_pair, std::string(1022, 'x')},
        {"pair that fits", 1025, x1022_pair, x1022_pair},
        {"small buffer", 4, "abcdef", "abc"},
        {"one byte: terminator only", 1, "abc", ""},
        {"no room at all", 0, "abc", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(format_capped(c.cap, "%s", c.text.c_str()), c.expected) << c.what;
}

TEST_F(ErrorTest, ContextLines) {
    struct Case {
        const char* what;
        const char* source;  // null: no line numbers; "-": no context
        int line;
        uint8_t opcode;
        const char* expected;
    };
    const Case cases[] = {
        {"no context", "-", 0, 0, "スタートアップ処理"},
        {"line numbers", "main.txt", 120, 0, "処理中のソース : main.txt ( Line : 120 )"},
        {"opcode 0x2a", nullptr, 0, 0x2a, "処理中のコード : 0x2a"},
        {"opcode 5", nullptr, 0, 5, "処理中のコード : 0x05"},
        {"opcode 255", nullptr, 0, 255, "処理中のコード : 0xff"},
        {"opcode 0", nullptr, 0, 0, "処理中のコード : 0x00"},
    };
    for (const Case& c : cases) {
        script_reset();
        ASSERT_TRUE(variables_alloc(16, 16));
        if (!c.source || std::strcmp(c.source, "-") != 0) {
            ScriptContext* ctx = start(c.source);
            ASSERT_NE(ctx, nullptr);
            ctx->current_line = c.line;
        }
        g_script.current_opcode = c.opcode;
        std::string lines = dialogs_of([] { report_error("msg %d", 1); });
        EXPECT_EQ(lines, std::string("dialog: ERROR - Game | ") + c.expected +
                             "\\n\\n補足情報 :\\nmsg 1\\n\\nこのまま処理を続けますか？\n")
            << c.what;
    }
}

// The opcode in the context line as wsprintfA formats "%#02x", and the message's numbers as it
// formats "%d" (the Windows API oracle's output).
TEST_F(ErrorTest, FormatsAsWsprintf) {
    int checked = 0;
    for (const std::string& line : test_support::oracle_lines("wsprintf.txt")) {
        // wsprintf <TAB> format <TAB> value <TAB> result
        const size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
        const std::string format = line.substr(a + 1, b - a - 1), result = line.substr(c + 1);
        const int value = std::atoi(line.substr(b + 1, c - b - 1).c_str());
        if (format != "%d" && (format != "%#02x" || value < 0 || value > 255)) continue;
        script_reset();
        ASSERT_TRUE(variables_alloc(16, 16));
        ASSERT_NE(start(nullptr), nullptr);
        g_script.current_opcode = format == "%d" ? 0 : uint8_t(value);
        const std::string lines = dialogs_of([&] { report_error("<%d>", value); });
        if (format == "%d") EXPECT_NE(lines.find("<" + result + ">"), std::string::npos) << lines;
        else EXPECT_NE(lines.find("処理中のコード : " + result + "\\n"), std::string::npos) << lines;
        ++checked;
    }
    EXPECT_GE(checked, 8);
}

TEST_F(ErrorTest, DialogTextIsCutTo1023Bytes) {
    // Context line (18 bytes), "\n\n" and "補足情報 :\n" (11 bytes) leave 992 bytes of the detail.
    std::string detail(1500, 'x');
    std::string lines = dialogs_of([&] { report_error("%s", detail.c_str()); });
    EXPECT_EQ(lines, "dialog: ERROR - Game | スタートアップ処理\\n\\n補足情報 :\\n" + std::string(992, 'x') + "\n");
}

TEST_F(ErrorTest, TitleCarriesTheCaption) {
    script_set_caption("\x83Q\x81[\x83\x80");  // ゲーム in CP932
    std::string lines = dialogs_of([] { report_error("m"); });
    EXPECT_EQ(lines.rfind("dialog: ERROR - ゲーム | ", 0), 0u) << lines;
}

TEST_F(ErrorTest, AnswersSetAndClearTheQuitFlag) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    WindowOptions options{64, 48, 1, false, "Game"};
    ASSERT_TRUE(platform_window_create(options));
    answer("no,yes");
    dialogs_of([] { report_error("first"); });
    EXPECT_TRUE(g_script.quit);
    // The window outlives the No so that the instruction's further reports can be shown; the frame
    // loop closes it when the instruction ends with the flag set.
    EXPECT_TRUE(platform_window_exists());
    EXPECT_FALSE(platform_quit_requested());
    dialogs_of([] { report_error("second"); });
    EXPECT_FALSE(g_script.quit);
    dialogs_of([] { report_error("third"); });  // the list is used up: the default button, Yes
    EXPECT_FALSE(g_script.quit);
    platform_window_destroy();
}

TEST_F(ErrorTest, WithoutADisplayTheDefaultAnswers) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    unsetenv("ENGINE_DIALOGS");
    platform_dialog_reset();
    g_script.quit = true;
    std::string lines = dialogs_of([] { report_error("m"); });
    EXPECT_FALSE(g_script.quit);
    EXPECT_EQ(lines, "dialog: ERROR - Game | スタートアップ処理\\n\\n補足情報 :\\nm\\n\\nこのまま処理を続けますか？\n");
}

TEST_F(ErrorTest, MessageBoxAnswers) {
    struct Case {
        const char* answer;
        int buttons;
        int default_button;
        int expected;
    };
    const Case cases[] = {
        {"yes", DIALOG_YES_NO, DIALOG_RESULT_NO, DIALOG_RESULT_YES},
        {"no", DIALOG_YES_NO, DIALOG_RESULT_YES, DIALOG_RESULT_NO},
        {"ok", DIALOG_OK_CANCEL, DIALOG_RESULT_CANCEL, DIALOG_RESULT_OK},
        {"cancel", DIALOG_OK_CANCEL, DIALOG_RESULT_OK, DIALOG_RESULT_CANCEL},
        {"cancel", DIALOG_OK, DIALOG_RESULT_OK, DIALOG_RESULT_OK},  // the only button
        {"", DIALOG_YES_NO, DIALOG_RESULT_NO, DIALOG_RESULT_NO},    // used up: the default
        {"", DIALOG_YES_NO, DIALOG_RESULT_OK, DIALOG_RESULT_YES},   // a default it lacks: the first
    };
    for (const Case& c : cases) {
        answer(c.answer);
        int result = 0;
        std::string lines = dialogs_of([&] { result = platform_message_box("T", "a\nb", c.buttons, c.default_button, 0); });
        EXPECT_EQ(result, c.expected) << "answer '" << c.answer << "'";
        EXPECT_EQ(lines, "dialog: T | a\\nb\n");
    }
    // Answers are taken in order across dialogs.
    answer("no,yes");
    std::string answer_text;
    EXPECT_TRUE(platform_dialog_next_answer(answer_text));
    EXPECT_EQ(answer_text, "no");
    dialogs_of([] { EXPECT_EQ(platform_message_box("T", "x", DIALOG_YES_NO, DIALOG_RESULT_NO, 0), DIALOG_RESULT_YES); });
    EXPECT_TRUE(platform_dialog_next_answer(answer_text));
    EXPECT_EQ(answer_text, "");
    unsetenv("ENGINE_DIALOGS");
    platform_dialog_reset();
    EXPECT_FALSE(platform_dialog_next_answer(answer_text));
}

}  // namespace
