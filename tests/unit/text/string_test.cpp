// The string opcodes and the store into string variables, run as hand-assembled instructions.
// Texts with two-byte characters are written as CP932 bytes: あ = 82 A0, い = 82 A2, う = 82 A4.
#include "string_test_util.h"

namespace {

using namespace strings_test;

class StringTest : public StringScriptFixture {};

const char* const A = "\x82\xa0";  // あ

TEST_F(StringTest, StoreChecksTheBankAndCutsLongTexts) {
    // 1023 bytes are reported as too long but fit whole.
    const std::string fits(1023, 'x');
    std::string log = [&] {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(store_string_var(3, 2, fits.c_str()));
        return testing::internal::GetCapturedStderr();
    }();
    EXPECT_EQ(sg(2), fits);
    EXPECT_NE(log.find(report("書き込み文字列が長すぎる\\n_sg2")), std::string::npos) << log;

    // A two-byte character that would straddle byte 1023 is dropped whole.
    const std::string straddles = std::string(1022, 'y') + A + "zz";
    testing::internal::CaptureStderr();
    EXPECT_TRUE(store_string_var(1, 0, straddles.c_str()));
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ss(0), std::string(1022, 'y'));
    EXPECT_NE(log.find(report("書き込み文字列が長すぎる\\n_ss0")), std::string::npos) << log;

    // 1022 bytes are stored without a report.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(store_string_var(3, 0, std::string(1022, 'w').c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    struct Case {
        int bank;
        int32_t index;
        const char* message;
    };
    const Case refused[] = {
        {3, S_COUNT, "範囲外変数アクセス（書き込み）\\n_sg8"},
        {18, -1, "範囲外変数アクセス（書き込み）\\n_sg-1"},
        {1, 256, "範囲外変数アクセス（書き込み）\\n_ss256"},
        {19, -5, "範囲外変数アクセス（書き込み）\\n_ss-5"},
    };
    for (const Case& c : refused) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(store_string_var(c.bank, c.index, "v"));
        log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(report(c.message)), std::string::npos) << c.message << "\n" << log;
    }
}

TEST_F(StringTest, FillGlobalIntsUpToTheLastOne) {
    std::string log = run(Code().op(OP_fill_global_ints).e(G_COUNT - 3).e(3).e(-7));
    EXPECT_EQ(log, "");
    EXPECT_EQ(ig()[G_COUNT - 4], 0);
    for (int i = G_COUNT - 3; i < G_COUNT; ++i) EXPECT_EQ(ig()[i], -7) << i;

    struct Case {
        int32_t first, count;
        bool reported;
    };
    const Case refused[] = {{G_COUNT - 3, 4, true}, {-1, 2, true}, {0, 0, false}, {3, -2, false}};
    for (const Case& c : refused) {
        log = run(Code().op(OP_fill_global_ints).e(c.first).e(c.count).e(99));
        for (int i = 0; i < G_COUNT; ++i) EXPECT_NE(ig()[i], 99) << i;
        // The message has no variable part: the dialog text ends right after it.
        EXPECT_EQ(count(log, "\\n範囲外変数アクセス（書き込み）\\n\\n"), c.reported ? 1 : 0)
            << c.first << " " << c.count << "\n" << log;
    }
}

TEST_F(StringTest, SetAppendAndCompare) {
    run(Code().op(OP_set_string).e(1).s("ab").op(OP_append_string).e(1).s("cd"));
    EXPECT_EQ(sg(1), "abcd");
    run(Code().op(OP_append_string).e(1).var(3, 1));  // the text is the cell itself
    EXPECT_EQ(sg(1), "abcdabcd");

    // A bad index is reported as a read and then as a write.
    const std::string log = run(Code().op(OP_append_string).e(S_COUNT).s("x"));
    const size_t read = log.find(report("範囲外変数アクセス（読み取り）\\n_sg8"));
    const size_t write = log.find(report("範囲外変数アクセス（書き込み）\\n_sg8"));
    ASSERT_NE(read, std::string::npos) << log;
    ASSERT_NE(write, std::string::npos) << log;
    EXPECT_LT(read, write);

    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"abc", "abc", 0}, {"abc", "abd", -1}, {"b", "a", 1},    {"a", "A", -1},
        {"ab", "a", 1},    {"", "a", -1},      {"1", "a", -1},   {"co-op", "coop", 1},
        // lstrcmpA under the Japanese locale (Windows API oracle): ' before -, Ａ before B,
        // bg.bmp before bg_01.bmp, カア before カー.
        {"'", "-", -1},    {"\x82\x60", "B", -1}, {"bg.bmp", "bg_01.bmp", -1},
        {"\x83\x4A\x81\x5B", "\x83\x4A\x83\x41", 1},
    };
    for (const Case& c : cases) {
        is()[0] = 12345;
        run(Code().op(OP_compare_strings).s(c.a).s(c.b));
        const int sign = is()[0] < 0 ? -1 : is()[0] > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.sign) << c.a << " vs " << c.b << ": " << is()[0];
    }
}

TEST_F(StringTest, LengthInCharactersAndBytes) {
    struct Case {
        std::string text;
        int32_t chars, bytes;
    };
    const Case cases[] = {
        {"\x82\xa0\x82\xa2\x82\xa4" "ab", 5, 8},
        {"", 0, 0},
        {"a\x82", 2, 2},  // a lead byte at the end counts as one character
        {"\xb1\xb2", 2, 2},  // half-width kana are one byte each
    };
    for (const Case& c : cases) {
        run(Code().op(OP_string_length).s(c.text));
        EXPECT_EQ(is()[0], c.chars) << c.text;
        EXPECT_EQ(is()[1], c.bytes) << c.text;
    }
}

TEST_F(StringTest, FindChar) {
    const std::string kana = "x\xb1y";                                  // 0xB1 is one byte
    const std::string mixed = std::string("a") + A + "b" + A;           // a あ b あ
    struct Case {
        const char* what;
        std::string text;
        int32_t code, start, direction, expected;
    };
    const Case cases[] = {
        {"forward", "abcab", 'b', 0, 0, 1},
        {"forward from 2", "abcab", 'b', 2, 0, 4},
        {"forward from the length", "abc", 'a', 3, 0, -1},
        {"forward beyond the length", "abc", 'a', 4, 0, -1},
        {"forward from -1", "abc", 'a', -1, 0, -1},
        {"backward from 0", "abcde", 'a', 0, 1, -1},
        {"backward from 3 skips index 3", "abcde", 'd', 3, 1, -1},
        {"backward from 3 finds index 2", "abcde", 'c', 3, -1, 2},
        {"backward from 3 finds index 0", "abcde", 'a', 3, 7, 0},
        {"backward nearest first", "abcab", 'a', 5, 1, 3},
        {"backward beyond the length", "abc", 'a', 4, 1, -1},
        {"0xB1 by -79", kana, -79, 0, 0, 1},
        {"0xB1 not by 177", kana, 177, 0, 0, -1},
        {"0xB1 by -79 backward", kana, -79, 3, 1, 1},
        {"0xB1 not by 177 backward", kana, 177, 3, 1, -1},
        {"two-byte forward", mixed, 0x82A0, 0, 0, 1},
        {"two-byte forward from 2", mixed, 0x82A0, 2, 0, 3},
        {"two-byte backward from 4", mixed, 0x82A0, 4, 1, 3},
        {"two-byte backward from 3", mixed, 0x82A0, 3, 1, 1},
        {"a lead byte value does not find a pair", mixed, -126, 0, 0, -1},
        {"a two-byte code ignores one-byte text", "ab", 0x82A0, 0, 0, -1},
        // Backward, a code above 255 meets a one-byte character with the byte after it.
        {"backward two-byte code over two one-byte characters", "xAB", 0x4142, 3, 1, 1},
        {"forward two-byte code over two one-byte characters", "xAB", 0x4142, 0, 0, -1},
    };
    for (const Case& c : cases) {
        is()[0] = 12345;
        run(Code().op(OP_find_char).s(c.text).e(c.code).e(c.start).e(c.direction));
        EXPECT_EQ(is()[0], c.expected) << c.what;
    }
}

TEST_F(StringTest, SplitAtEverySeparator) {
    struct Case {
        const char* what;
        std::string text;
        int32_t separator;
        std::vector<std::string> pieces;
    };
    const std::string two_byte = std::string("a") + A + "b" + A;
    const Case cases[] = {
        {"commas", "a,b,,c", ',', {"a", "b", "", "c"}},
        {"empty text", "", ',', {""}},
        {"no separator", "abc", ',', {"abc"}},
        {"trailing separator", "a,", ',', {"a", ""}},
        {"low 8 bits of the code", "a,b", -212, {"a", "b"}},  // -212 = 0x...FF2C
        {"two-byte separator", two_byte, 0x82A0, {"a", "b", ""}},
        // A trail byte equal to the separator does not split: 表 is 95 5C.
        {"trail byte", "x\x95\x5cy\\z", '\\', {"x\x95\x5cy", "z"}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 6; ++i) set_ss(i, "old");
        run(Code().op(OP_split_string).s(c.text).e(c.separator));
        ASSERT_EQ(is()[0], int32_t(c.pieces.size())) << c.what;
        for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_EQ(ss(int(i)), c.pieces[i]) << c.what << " " << i;
        EXPECT_EQ(ss(int(c.pieces.size())), "old") << c.what;
    }

    // The text may be a cell that receives a piece.
    set_ss(1, "p,q,r");
    run(Code().op(OP_split_string).var(1, 1).e(','));
    EXPECT_EQ(is()[0], 3);
    EXPECT_EQ(ss(0) + ss(1) + ss(2), "pqr");

    // Pieces beyond _ss[255] are reported and dropped but counted.
    const std::string log = run(Code().op(OP_split_string).s(std::string(256, ',')).e(','));
    EXPECT_EQ(is()[0], 257);
    EXPECT_NE(log.find(report("範囲外変数アクセス（書き込み）\\n_ss256")), std::string::npos) << log;
}

TEST_F(StringTest, SubstringAndTheCodeOfItsFirstCharacter) {
    const std::string text = std::string("ab") + A + "cd";  // a b あ c d
    struct Case {
        const char* what;
        std::string text;
        int32_t start, count;
        std::string piece;
        int32_t code;
    };
    const Case cases[] = {
        {"third character two-byte", text, 2, 3, std::string(A) + "cd", 0x82A0},
        {"from the start", text, 0, 2, "ab", 'a'},
        {"negative start", text, -3, 1, "a", 'a'},
        {"count beyond the end", text, 3, 10, "cd", 'c'},
        {"start beyond the end", text, 9, 2, "", 0},
        {"count 0", text, 1, 0, "", 0},
        {"negative count", text, 1, -1, "", 0},
        {"one-byte code is unsigned", "\xb1z", 0, 1, "\xb1", 0xB1},
    };
    for (const Case& c : cases) {
        set_sg(4, "old");
        run(Code().op(OP_substring).e(4).s(c.text).e(c.start).e(c.count));
        EXPECT_EQ(sg(4), c.piece) << c.what;
        EXPECT_EQ(is()[0], c.code) << c.what;
    }

    // A refused index still sets the code.
    const std::string log = run(Code().op(OP_substring).e(-1).s(text).e(2).e(1));
    EXPECT_EQ(is()[0], 0x82A0);
    EXPECT_NE(log.find(report("範囲外変数アクセス（書き込み）\\n_sg-1")), std::string::npos) << log;

    // A piece longer than the area is cut to whole characters within it: 511 of 600.
    std::string longer;
    for (int i = 0; i < 600; ++i) longer += A;
    run(Code().op(OP_substring).e(5).s(longer).e(0).e(2000));
    EXPECT_EQ(sg(5), longer.substr(0, 1022));
}

}  // namespace
