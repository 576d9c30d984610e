// Integer expressions, string operands, argument lists and the range reports of variable access,
// run on hand-built script images.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "script/script.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The expected report texts spell this limit out: the first index past _ig prints as "_ig16", so a
// new size needs those strings changed too. The same holds for S_COUNT and "_sg8".
constexpr int G_COUNT = 16;  // _ig size of the fixture
constexpr int S_COUNT = 8;   // _sg size of the fixture

// Token bytes of a 32-bit constant.
Bytes k(int32_t v) {
    // The bytes go out most significant first. Working on the unsigned value keeps the shifts well
    // defined for negative input: k(-2) gives 0F FF FF FF FE. Operand bytes can therefore equal
    // the terminator 0xFF, which the evaluator has to tell apart by position.
    uint32_t u = uint32_t(v);
    return {0x0F, uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The stderr lines that the automated error dialogs wrote while `run` ran.
template <typename F>
std::string dialogs_of(F run) {
    // googletest allows one stderr capture at a time, so calls of this helper must not be nested.
    testing::internal::CaptureStderr();
    run();
    return testing::internal::GetCapturedStderr();
}

// The dialog line of a range report made while a context without line numbers runs opcode 0x2a.
std::string report_line(const std::string& message_utf8) {
    return "dialog: ERROR - Game | 処理中のコード : 0x2a\\n\\n補足情報 :\\n" + message_utf8 +
           "\\n\\nこのまま処理を続けますか？\n";
}

class ExprTest : public ::testing::Test {
protected:
    void SetUp() override {
        script_reset();
        // A fatal failure in SetUp keeps the test body from running, so the tests can index the
        // banks without checking the allocation again.
        ASSERT_TRUE(variables_alloc(G_COUNT, S_COUNT));
        // Every report is answered with the default button (Yes) and logged to stderr.
        setenv("ENGINE_DIALOGS", "", 1);
        // The dialog state is reset after each change of ENGINE_DIALOGS, here and in TearDown, so
        // the two steps belong together in this order.
        platform_dialog_reset();
        script_set_caption("Game");
    }
    void TearDown() override {
        script_reset();
        // The environment belongs to the whole process, so the variable is removed again before
        // other tests run.
        unsetenv("ENGINE_DIALOGS");
        platform_dialog_reset();
    }

    // Starts a context whose code is `body`, positioned at its first byte.
    ScriptContext* start(const Bytes& body) {
        // The image is a 16-byte header followed by the code. Bytes 8 to 10 hold the total size,
        // header included, high byte first: a body of 2 bytes gives 18, stored as 0, 0, 18. Three
        // bytes limit an image to 16777215 bytes.
        Bytes img = {'K', 'V', 'S', 'y', 's', 'S', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0};
        img.insert(img.end(), body.begin(), body.end());
        uint32_t n = uint32_t(img.size());
        img[8] = uint8_t(n >> 16);
        img[9] = uint8_t(n >> 8);
        img[10] = uint8_t(n);
        ScriptContext* ctx = context_create(img.data(), n);
        // The fatal googletest assertions need a function returning void, so the failure is
        // recorded here and null is returned. Callers have to test the result before using it.
        EXPECT_NE(ctx, nullptr);
        if (!ctx) return nullptr;
        ctx->owned = 1;
        context_start(ctx, false);
        // Range reports print the current opcode, and report_line expects this value.
        g_script.current_opcode = 0x2a;
        // A test may start several contexts in turn. Clearing the flag here makes a later check of
        // it speak for the newest image alone.
        g_script.code_overrun = false;
        return ctx;
    }
    // Evaluates one expression; `consumed` is how many bytes it read.
    int32_t eval(const Bytes& expr, uint32_t* consumed = nullptr) {
        // Each call runs in a new context, so _iw contents do not carry over from one call to the
        // next. _is and _ig live in g_script and keep what the test or an earlier call put there.
        ScriptContext* ctx = start(expr);
        if (!ctx) return INT32_MIN;
        int32_t v = eval_int();
        // Positions count from the start of the image, so the header is taken off to get the
        // number of code bytes read.
        if (consumed) *consumed = ctx->position - SCRIPT_HEADER_SIZE;
        return v;
    }
    int32_t* is() { return g_script.ints; }
    // _ig lies directly behind the SYSTEM_INTS entries of _is in one array. That is why the tests
    // can snapshot both banks with a single range of SYSTEM_INTS + G_COUNT integers.
    int32_t* ig() { return g_script.ints + SYSTEM_INTS; }
};

// A token with high digit 0 pushes a constant. Low digits 0 to 7 stand for themselves and 8 to 12
// for 7 minus the digit, so 0x0C is 7 - 12 = -5. 0x0D, 0x0E and 0x0F take one, two or four operand
// bytes with the sign kept. An expression that pushes nothing has the value 0.
TEST_F(ExprTest, ConstantsAndTheirLengths) {
    struct Case {
        Bytes expr;
        int32_t value;
    };
    const Case cases[] = {
        {{0xFF}, 0},
        {{0x00, 0xFF}, 0},
        {{0x07, 0xFF}, 7},
        {{0x08, 0xFF}, -1},
        {{0x0C, 0xFF}, -5},
        {{0x0D, 0xFF, 0xFF}, -1},
        {{0x0D, 0x7F, 0xFF}, 127},
        {{0x0E, 0xFF, 0xFE, 0xFF}, -2},
        {{0x0F, 0x00, 0x01, 0x00, 0x00, 0xFF}, 65536},
        {{0x0F, 0x80, 0x00, 0x00, 0x00, 0xFF}, INT32_MIN},
        {{0x03, 0x05, 0xFF}, 5},  // the value is the top entry
    };
    for (const Case& c : cases) {
        Bytes code = c.expr;
        code.push_back(0x42);  // the next operand: must not be read
        uint32_t used = 0;
        EXPECT_EQ(eval(code, &used), c.value) << "expression of " << c.expr.size() << " bytes";
        // The terminator counts as part of the expression. A reader that stopped in front of it,
        // or took an operand byte 0xFF for it, would leave the next operand at the wrong place.
        EXPECT_EQ(used, c.expr.size());
    }
}

TEST_F(ExprTest, Operators) {
    struct Case {
        const char* what;
        // Tokens are in postfix order: the left operand is pushed first, then the right one, then
        // the operator takes both and leaves its result.
        Bytes expr;
        // Angles are hundredths of a degree, and sines, cosines and roots are scaled by 10000.
        // Results are truncated, not rounded: with the evaluator's 15-digit pi, the sine of 30
        // degrees falls just below 0.5 and gives 4999, and the angle of (0, 1) falls just below
        // 270 degrees and gives 26999.
        int32_t value;
    };
    // Division truncates toward zero and the remainder takes the sign of the left operand, so 7 /
    // -2 is -3 and -7 % 2 is -1. Sums, differences, products and negation wrap at 32 bits.
    // Division by 0 and INT32_MIN / -1, which C++ leaves undefined, are fixed at 0.
    const Case cases[] = {
        {"7 / -2", cat({k(7), k(-2), {0x69, 0xFF}}), -3},
        {"-7 % 2", cat({k(-7), k(2), {0x6A, 0xFF}}), -1},
        {"7 % -2", cat({k(7), k(-2), {0x6A, 0xFF}}), 1},
        {"10 - 3", cat({k(10), k(3), {0x61, 0xFF}}), 7},
        {"max + 1 wraps", cat({k(INT32_MAX), k(1), {0x60, 0xFF}}), INT32_MIN},
        {"min - 1 wraps", cat({k(INT32_MIN), k(1), {0x61, 0xFF}}), INT32_MAX},
        {"min * -1 wraps", cat({k(INT32_MIN), k(-1), {0x68, 0xFF}}), INT32_MIN},
        {"65536 * 65536 wraps", cat({k(65536), k(65536), {0x68, 0xFF}}), 0},
        {"-min wraps", cat({k(INT32_MIN), {0x70, 0xFF}}), INT32_MIN},
        {"x / 0", cat({k(5), k(0), {0x69, 0xFF}}), 0},
        {"x % 0", cat({k(5), k(0), {0x6A, 0xFF}}), 0},
        {"min / -1", cat({k(INT32_MIN), k(-1), {0x69, 0xFF}}), 0},
        {"min % -1", cat({k(INT32_MIN), k(-1), {0x6A, 0xFF}}), 0},
        {"12 & 10", cat({k(12), k(10), {0x6B, 0xFF}}), 8},
        {"12 | 10", cat({k(12), k(10), {0x6C, 0xFF}}), 14},
        {"2 && 3", {0x02, 0x03, 0x6D, 0xFF}, 1},
        {"2 && 0", {0x02, 0x00, 0x6D, 0xFF}, 0},
        {"0 || 3", {0x00, 0x03, 0x6E, 0xFF}, 1},
        {"0 || 0", {0x00, 0x00, 0x6E, 0xFF}, 0},
        {"!0", {0x00, 0x71, 0xFF}, 1},
        {"!-5", {0x0C, 0x71, 0xFF}, 0},
        {"-1 == -1", {0x08, 0x08, 0x50, 0xFF}, 1},
        {"1 != 2", {0x01, 0x02, 0x51, 0xFF}, 1},
        {"-1 < 1 (signed)", {0x08, 0x01, 0x52, 0xFF}, 1},
        {"2 <= 2", {0x02, 0x02, 0x53, 0xFF}, 1},
        {"1 > 2", {0x01, 0x02, 0x54, 0xFF}, 0},
        {"2 >= 3", {0x02, 0x03, 0x55, 0xFF}, 0},
        {"sin 9000", cat({k(9000), {0x73, 0xFF}}), 10000},
        {"cos 18000", cat({k(18000), {0x74, 0xFF}}), -10000},
        {"sin 45000", cat({k(45000), {0x73, 0xFF}}), 10000},
        {"sin -9000", cat({k(-9000), {0x73, 0xFF}}), -10000},
        {"sin 3000", cat({k(3000), {0x73, 0xFF}}), 4999},
        {"cos 1", cat({k(1), {0x74, 0xFF}}), 9999},
        {"angle (1, -1)", {0x01, 0x08, 0x75, 0xFF}, 4500},
        {"angle (-1, 0)", {0x08, 0x00, 0x75, 0xFF}, 18000},
        {"angle (0, 1)", {0x00, 0x01, 0x75, 0xFF}, 26999},
        {"angle (1, 1)", {0x01, 0x01, 0x75, 0xFF}, 31499},
        {"angle (0, 0)", {0x00, 0x00, 0x75, 0xFF}, 0},
        {"sqrt 2", {0x02, 0x76, 0xFF}, 14142},
        {"sqrt 100", cat({k(100), {0x76, 0xFF}}), 100000},
        {"sqrt max", cat({k(INT32_MAX), {0x76, 0xFF}}), 463409500},
        {"sqrt -1", {0x08, 0x76, 0xFF}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.value) << c.what;
}

// The value stored for an index differs from bank to bank, so a token that picks the wrong bank
// shows up as a wrong number. Indexes 200 and 255 also show that the index byte is unsigned: read
// as signed, 200 would become -56.
TEST_F(ExprTest, VariableReads) {
    is()[3] = 30;
    is()[200] = 2000;
    is()[255] = 2550;
    ig()[13] = 1300;
    ig()[15] = 1500;
    struct Case {
        const char* what;
        Bytes expr;
        int32_t value;
    };
    const Case cases[] = {
        {"_is[3] short form", {0x13, 0xFF}, 30},
        {"_is[200] byte form", {0x1E, 200, 0xFF}, 2000},
        {"_is[255] word form", {0x1F, 0x00, 0xFF, 0xFF}, 2550},
        {"_iw[13] short form", {0x2D, 0xFF}, 1313},
        {"_iw[200] byte form", {0x2E, 200, 0xFF}, 2020},
        {"_ig[13] short form", {0x3D, 0xFF}, 1300},
        {"_ig[15] word form", {0x3F, 0x00, 0x0F, 0xFF}, 1500},
        {"_is[top]", {0x03, 0x78, 0xFF}, 30},
        {"_iw[top]", cat({k(200), {0x79, 0xFF}}), 2020},
        {"_ig[top]", cat({k(15), {0x7A, 0xFF}}), 1500},
    };
    for (const Case& c : cases) {
        // _iw belongs to the context, so it can be filled only between start() and the evaluation.
        // That rules out the eval() helper here.
        ScriptContext* ctx = start(c.expr);
        ASSERT_NE(ctx, nullptr);
        ctx->iw[13] = 1313;
        ctx->iw[200] = 2020;
        EXPECT_EQ(eval_int(), c.value) << c.what;
    }
}

TEST_F(ExprTest, AssignmentsWriteBackToEachClass) {
    struct Op {
        uint8_t token;
        // `left` is what variable 3 holds beforehand. `result` must come out twice, as the value
        // of the expression and as the new content of the variable.
        int32_t left, right, result;
    };
    const Op ops[] = {
        {0x40, 9, 5, 5},   {0x41, 9, 5, 14},  {0x42, 9, 5, 4},   {0x43, 9, 5, 45},
        {0x44, 9, -5, -1}, {0x45, -9, 5, -4}, {0x46, 12, 10, 8}, {0x47, 12, 10, 14},
        {0x41, INT32_MAX, 1, INT32_MIN},  // wraps
        {0x44, 9, 0, 0},                  // undefined result: 0 is stored
    };
    struct Class {
        const char* name;
        // The token also tells the loop which storage to prepare and check: 0x13, 0x23 and 0x33
        // push entry 3 of _is, _iw and _ig.
        uint8_t push;  // token pushing variable 3 of the class
    };
    const Class classes[] = {{"_is", 0x13}, {"_iw", 0x23}, {"_ig", 0x33}};
    for (const Class& c : classes) {
        for (const Op& op : ops) {
            // var3 op= right, then the value of the expression is the new value.
            ScriptContext* ctx = start(cat({{c.push}, k(op.right), {op.token, 0xFF}}));
            ASSERT_NE(ctx, nullptr);
            // The address is taken after start() because each round has a new context with its own
            // _iw.
            int32_t* var = c.push == 0x13 ? &is()[3] : c.push == 0x23 ? &ctx->iw[3] : &ig()[3];
            *var = op.left;
            EXPECT_EQ(eval_int(), op.result) << c.name << " token " << int(op.token);
            EXPECT_EQ(*var, op.result) << c.name << " token " << int(op.token);
        }
    }
}

TEST_F(ExprTest, AssignmentChainsAndIndexedTargets) {
    // a = b = 5: the inner assignment leaves b designated, so the outer one writes a.
    is()[1] = 1;
    is()[2] = 2;
    // Both variables start with values other than 5, so the two checks below fail if either write
    // is left out.
    EXPECT_EQ(eval({0x11, 0x12, 0x05, 0x40, 0x40, 0xFF}), 5);
    EXPECT_EQ(is()[1], 5);
    EXPECT_EQ(is()[2], 5);

    // _is[7] = 9 through the indexed form, then += 1 on the same entry.
    EXPECT_EQ(eval({0x07, 0x78, 0x0D, 9, 0x40, 0x01, 0x41, 0xFF}), 10);
    EXPECT_EQ(is()[7], 10);

    // An operator result is no variable: (_is[1] + 0) = 3 writes nothing.
    std::vector<int32_t> before(g_script.ints, g_script.ints + SYSTEM_INTS + G_COUNT);
    // The addition yields a plain value with no variable behind it. The assignment then replaces
    // that value with 3 and stores it nowhere.
    EXPECT_EQ(eval({0x11, 0x00, 0x60, 0x03, 0x40, 0xFF}), 3);
    // The whole range of _is and _ig is compared, so a stray write to some other entry is noticed
    // as well.
    EXPECT_EQ(std::vector<int32_t>(g_script.ints, g_script.ints + SYSTEM_INTS + G_COUNT), before);
}

TEST_F(ExprTest, RangeReports) {
    struct Case {
        const char* what;
        Bytes expr;
        // An out-of-range read counts as 0. An out-of-range assignment still has its right-hand
        // side as value: _is[300] = 5 reports once when the entry is pushed and again when it is
        // stored, and yields 5.
        int32_t value;
        std::string dialogs;
    };
    const std::string read = "範囲外変数アクセス（読み取り）\\n";
    const std::string write = "範囲外変数アクセス（書き込み）\\n";
    const Case cases[] = {
        {"_ig[G]", {0x3E, G_COUNT, 0xFF}, 0, report_line(read + "_ig16")},
        {"_is[-1]", {0x08, 0x78, 0xFF}, 0, report_line(read + "_is-1")},
        {"_iw[256]", {0x2F, 0x01, 0x00, 0xFF}, 0, report_line(read + "_iw256")},
        {"_ig[min]", cat({k(INT32_MIN), {0x7A, 0xFF}}), 0, report_line(read + "_ig-2147483648")},
        {"_is[300] = 5: read and write reported", cat({k(300), {0x78, 0x05, 0x40, 0xFF}}), 5,
         report_line(read + "_is300") + report_line(write + "_is300")},
        {"_ig[G - 1] is in range", {0x3E, G_COUNT - 1, 0xFF}, 0, ""},
    };
    for (const Case& c : cases) {
        // This start value matches none of the expected results, so it cannot pass for an
        // evaluation.
        int32_t v = INT32_MIN;
        std::string lines = dialogs_of([&] { v = eval(c.expr); });
        EXPECT_EQ(v, c.value) << c.what;
        EXPECT_EQ(lines, c.dialogs) << c.what;
    }
    // With the default answer Yes, a report lets the script go on and must not ask the program to
    // end.
    EXPECT_FALSE(g_script.quit);
}

TEST_F(ExprTest, MalformedExpressionsAreSkippedToTheirEnd) {
    // This prefix is still valid by itself; the fault comes with the push after it. The first case
    // below reaches exactly 256 entries with 255 ones and a 2, and its addition proves that the
    // last slot is usable.
    Bytes full(256, 0x01);  // 256 entries fill the stack
    struct Case {
        const char* what;
        Bytes expr;  // followed by the sentinel 0x42 in the image
        // A malformed expression has the value 0, whatever was on the stack when the fault was
        // found.
        int32_t value;
    };
    const Case cases[] = {
        {"256 entries", cat({Bytes(255, 0x01), {0x02, 0x60, 0xFF}}), 3},
        {"257th push", cat({full, {0x01, 0xFF}}), 0},
        // The rest is stepped over token by token: the 0xFF operands do not end it early.
        {"257th push, then constants holding 0xFF", cat({full, {0x0D, 0xFF, 0x0E, 0xFF, 0xFF, 0x1F, 0xFF, 0xFF, 0xFF}}), 0},
        {"257th variable push", cat({full, {0x3E, 0xFF, 0xFF}}), 0},
        {"undefined token", {0x01, 0x48, 0x0D, 0xFF, 0xFF}, 0},
        {"undefined tokens of every row", {0x01, 0x56, 0x62, 0x6F, 0x77, 0x7B, 0x80, 0xFE, 0xFF}, 0},
        {"binary operator on one entry", {0x01, 0x60, 0xFF}, 0},
        {"assignment on an empty stack", {0x40, 0xFF}, 0},
        {"angle on one entry", {0x01, 0x75, 0xFF}, 0},
        {"unary operator on an empty stack", {0x73, 0xFF}, 0},
    };
    for (const Case& c : cases) {
        Bytes code = c.expr;
        // The sentinel shows a skip that goes wrong in either direction. Stopping early leaves
        // `used` too small; running past the terminator takes in 0x42 as a token and then hits the
        // image end, which sets code_overrun.
        code.push_back(0x42);
        uint32_t used = 0;
        EXPECT_EQ(eval(code, &used), c.value) << c.what;
        EXPECT_EQ(used, c.expr.size()) << c.what;
        EXPECT_FALSE(g_script.code_overrun) << c.what;
    }
}

TEST_F(ExprTest, ReadsPastTheImageEndStopAtTheEnd) {
    const Bytes cases[] = {
        {},                  // nothing at all
        {0x01},              // no terminator
        {0x0F, 0x00, 0x01},  // a constant cut short
        {0x1F, 0x00},        // a variable index cut short
        cat({Bytes(300, 0x01)}),  // an overflowing expression that never ends
    };
    for (const Bytes& expr : cases) {
        ScriptContext* ctx = start(expr);
        ASSERT_NE(ctx, nullptr);
        // The result is dropped, since this loop checks just the flag and the final position.
        // Capturing keeps possible dialog lines out of the test output.
        dialogs_of([] { eval_int(); });
        EXPECT_TRUE(g_script.code_overrun) << expr.size() << " bytes";
        // The position stops exactly at the image size even when an operand is cut short. With
        // {0x0F, 0x00, 0x01} the image has 19 bytes and the position ends at 19, not at the 21
        // that the constant would need.
        EXPECT_EQ(ctx->position, ctx->image_size) << expr.size() << " bytes";
    }
    // No context at all: nothing to read, the value is 0.
    script_reset();
    // The reset above leaves no current context, so eval_int has to notice that before it looks at
    // any code.
    EXPECT_EQ(eval_int(), 0);
    EXPECT_TRUE(g_script.code_overrun);
}

TEST_F(ExprTest, RandomNumbers) {
    // x = x * 214013 + 2531011, value (x >> 16) & 32767, from seed 1, computed by hand.
    script_random_seed(1);
    // The first value by hand: 1 * 214013 + 2531011 = 2745024, and shifted right by 16 bits that
    // is 41.
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724};
    for (int32_t e : expected) EXPECT_EQ(script_random(), e);

    // The operator takes the next value of the same generator: r % top, negated for negative top.
    struct Case {
        int32_t top, value;
    };
    // The rows depend on their order, as each one consumes the next number of the sequence. A top
    // of 0 still uses up 19169. If it did not, the last row would give -19169 in place of -15724.
    const Case cases[] = {
        {100, 41},      // 41 % 100
        {-100, -67},    // -(18467 % -100)
        {100000, 6334}, // never above 32767
        {1, 0},
        {0, 0},         // undefined: 0 (the generator still advances)
        {INT32_MIN, -15724},
    };
    // The loop above has advanced the generator six steps, so it is seeded again. Starting a new
    // context for each case leaves the sequence alone.
    script_random_seed(1);
    for (const Case& c : cases) EXPECT_EQ(eval(cat({k(c.top), {0x72, 0xFF}})), c.value) << c.top;
}

TEST_F(ExprTest, StringOperandForms) {
    // Each cell holds its own name, so a wrong bank or index is visible in the text that comes
    // back.
    std::strcpy(g_script.ss[0], "ss0");
    std::strcpy(g_script.ss[2], "ss2");
    std::strcpy(g_script.ss[5], "ss5");
    std::strcpy(g_script.ss[255], "ss255");
    std::strcpy(g_script.sg[1], "sg1");
    std::strcpy(g_script.sg[2], "sg2");
    struct Case {
        const char* what;
        Bytes operand;
        // Comparing addresses proves that read_string hands out the cell itself and not a copy.
        // The argument test further down relies on that.
        const char* cell;  // the live cell expected, or null for a text compared by value
        const char* text;
    };
    // The first byte selects the form. Banks 1 (_ss) and 3 (_sg) stand as they are before a byte
    // index, plus 6 before a word index (7, 9) and plus 12 before an expression (13, 15). Codes 19
    // and 18 are further names of the two banks, so their computed forms are 31 and 30. Bytes such
    // as 'a' or 0x82 already belong to an inline text.
    const Case cases[] = {
        {"inline", {'a', 'b', 'c', 0}, nullptr, "abc"},
        {"inline CP932", {0x82, 0xa0, ' ', 0}, nullptr, "\x82\xa0 "},
        {"empty", {0}, nullptr, ""},
        {"_ss by byte", {1, 0}, g_script.ss[0], "ss0"},
        {"_ss[255] by byte", {1, 255}, g_script.ss[255], "ss255"},
        {"_sg by byte", {3, 2}, g_script.sg[2], "sg2"},
        {"unknown bank 2", {2, 0}, nullptr, ""},
        {"unknown bank 5", {5, 0}, nullptr, ""},
        {"_ss by word", {7, 0x00, 0x05}, g_script.ss[5], "ss5"},
        {"_sg by word", {9, 0x00, 0x01}, g_script.sg[1], "sg1"},
        {"unknown bank 0 by word", {6, 0x00, 0x00}, nullptr, ""},
        {"_ss computed", {13, 0x05, 0xFF}, g_script.ss[5], "ss5"},
        {"_sg computed", {15, 0x01, 0xFF}, g_script.sg[1], "sg1"},
        {"_sg computed, code 18", {30, 0x02, 0xFF}, g_script.sg[2], "sg2"},
        {"_ss computed, code 19", {31, 0x02, 0xFF}, g_script.ss[2], "ss2"},
        {"unknown computed bank", {12, 0x02, 0xFF}, nullptr, ""},
    };
    for (const Case& c : cases) {
        Bytes code = c.operand;
        code.push_back(0x42);
        ScriptContext* ctx = start(code);
        ASSERT_NE(ctx, nullptr);
        const char* s = nullptr;
        std::string lines = dialogs_of([&] { s = read_string(); });
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_STREQ(s, c.text) << c.what;
        if (c.cell) {
            EXPECT_EQ(s, c.cell) << c.what;
        }
        // An unknown bank gives an empty text without any report, unlike an index outside a known
        // bank.
        EXPECT_EQ(lines, "") << c.what;
        // The index of an unknown bank is consumed too, so the operand that follows is still read
        // from the right place.
        EXPECT_EQ(ctx->position - SCRIPT_HEADER_SIZE, c.operand.size()) << c.what;
    }
}

// Every fault below ends in a valid empty string, not in null. A cut inline text is dropped as a
// whole: 'a', 'b' without a terminator gives "" and not "ab".
TEST_F(ExprTest, StringOperandFaults) {
    const std::string read = "範囲外変数アクセス（読み取り）\\n";
    struct Case {
        const char* what;
        Bytes operand;
        std::string dialogs;
        bool overrun;
    };
    const Case cases[] = {
        {"_sg[S]", {3, S_COUNT}, report_line(read + "_sg8"), false},
        {"_ss[256] by word", {7, 0x01, 0x00}, report_line(read + "_ss256"), false},
        {"_ss[-1] computed", {13, 0x08, 0xFF}, report_line(read + "_ss-1"), false},
        {"inline text without terminator", {'a', 'b'}, "", true},
        {"index byte missing", {1}, "", true},
        {"index word cut short", {7, 0x00}, "", true},
        {"nothing left", {}, "", true},
    };
    for (const Case& c : cases) {
        ScriptContext* ctx = start(c.operand);
        ASSERT_NE(ctx, nullptr);
        const char* s = nullptr;
        std::string lines = dialogs_of([&] { s = read_string(); });
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_STREQ(s, "") << c.what;
        EXPECT_EQ(lines, c.dialogs) << c.what;
        EXPECT_EQ(g_script.code_overrun, c.overrun) << c.what;
        // A bad index leaves code_overrun clear. A missing byte sets it, and reading then stops
        // exactly at the image end.
        if (c.overrun) {
            EXPECT_EQ(ctx->position, ctx->image_size) << c.what;
        }
    }
}

// A list is a row of items, each a type byte (1 string, 2 integer) and an operand, closed by type
// byte 0. Strings go to _ss[0], _ss[1] and so on, integers to _is[0], _is[1] and so on, and the
// two counts are stored in _is[254] and _is[255].
TEST_F(ExprTest, ArgumentsAreCopiedInOrderAfterAllAreRead) {
    std::strcpy(g_script.ss[0], "zero");
    std::strcpy(g_script.ss[1], "one");
    // The counts start from a value that neither list below produces, so a count that is not
    // written is noticed.
    is()[254] = is()[255] = 99;
    // ARGS: _ss[1], _ss[0], "lit", 5, _is[0] + 1 (read before _is[0] is written), end.
    ScriptContext* ctx = start(cat({{1, 1, 1}, {1, 1, 0}, {1, 'l', 'i', 't', 0}, {2, 0x05, 0xFF},
                                    {2, 0x10, 0x01, 0x60, 0xFF}, {0, 0x42}}));
    ASSERT_NE(ctx, nullptr);
    is()[0] = 40;
    EXPECT_EQ(dialogs_of([] { pass_arguments(); }), "");
    // String operands are kept as pointers to live cells. The first copy turns _ss[0] from "zero"
    // into "one", and the second argument, which points at _ss[0], then copies "one" into _ss[1].
    EXPECT_STREQ(g_script.ss[0], "one");
    EXPECT_STREQ(g_script.ss[1], "one");  // the second argument saw the first copy
    EXPECT_STREQ(g_script.ss[2], "lit");
    EXPECT_EQ(is()[0], 5);
    // Integers are kept by value: 40 + 1 was worked out before _is[0] received 5. Had the writes
    // been mixed with the reads, this would be 6.
    EXPECT_EQ(is()[1], 41);
    EXPECT_EQ(is()[254], 3);
    EXPECT_EQ(is()[255], 2);
    // The closing type byte is consumed, so the position is on the byte after the list.
    EXPECT_EQ(ctx->image[ctx->position], 0x42);

    // An empty list still sets both counts.
    start({0, 0x42});
    // Both counts are nonzero from the list above, so the zeros below must come from this call.
    pass_arguments();
    EXPECT_EQ(is()[254], 0);
    EXPECT_EQ(is()[255], 0);
}

// A cell has room for 1023 bytes and the terminator. The report starts one byte before the cut
// does: a text of 1023 bytes is reported and still stored whole.
TEST_F(ExprTest, LongTextsAreReportedAndCut) {
    const std::string too_long = "書き込み文字列が長すぎる\\n_ss0";
    struct Case {
        const char* what;
        std::string text;
        std::string stored;
        bool reported;
    };
    // With this prefix the next byte lands at offset 1022, the last one before the terminator. A
    // double-byte character there would leave its first byte alone in the cell, so the text ends
    // at 1022 bytes.
    const std::string a1022(1022, 'a');
    const Case cases[] = {
        {"1022 bytes", a1022, a1022, false},
        {"1023 bytes: 1024 with the terminator", a1022 + "b", a1022 + "b", true},
        {"1100 bytes", std::string(1100, 'c'), std::string(1023, 'c'), true},
        // The cut keeps whole characters: the pair at 1022..1023 would end past the cell's room.
        {"double-byte character across the cut", a1022 + "\x82\xa0" + "dd", a1022, true},
    };
    for (const Case& c : cases) {
        // The first of the two closing zeros ends the text, the second ends the argument list.
        ASSERT_NE(start(cat({{1}, Bytes(c.text.begin(), c.text.end()), {0, 0}})), nullptr);
        std::string lines = dialogs_of([] { pass_arguments(); });
        EXPECT_EQ(lines, c.reported ? report_line(too_long) : "") << c.what;
        EXPECT_EQ(std::string(g_script.ss[0]), c.stored) << c.what;
        // A text that was cut still counts as one string argument.
        EXPECT_EQ(is()[254], 1) << c.what;
    }
}

TEST_F(ExprTest, ArgumentsBeyondTheBanksAreReportedAndSkipped) {
    // 257 integers: _is[256] does not exist; the counts come last and overwrite _is[254..255].
    Bytes code;
    // Argument j has the value 1000 + j, so _is[253] must hold 1253. The values 1254 and 1255
    // reach _is[254] and _is[255] first and are then replaced by the counts.
    for (int j = 0; j < 257; ++j) {
        Bytes item = cat({{2}, k(1000 + j), {0xFF}});
        code.insert(code.end(), item.begin(), item.end());
    }
    code.push_back(0);
    ASSERT_NE(start(code), nullptr);
    std::string lines = dialogs_of([] { pass_arguments(); });
    EXPECT_EQ(lines, report_line("範囲外変数アクセス（書き込み）\\n_is256"));
    EXPECT_EQ(is()[0], 1000);
    EXPECT_EQ(is()[253], 1253);
    EXPECT_EQ(is()[254], 0);
    // The count includes the skipped argument, so it can be larger than the number of values
    // stored.
    EXPECT_EQ(is()[255], 257);

    // 257 strings: _ss[256] is reported the same way.
    code.clear();
    for (int i = 0; i < 257; ++i) {
        code.push_back(1);
        // The differing letter marks the last cell that exists, which shows that the 257th string
        // did not land in it.
        code.push_back(i == 255 ? 'z' : 'y');
        code.push_back(0);
    }
    code.push_back(0);
    ASSERT_NE(start(code), nullptr);
    lines = dialogs_of([] { pass_arguments(); });
    EXPECT_EQ(lines, report_line("範囲外変数アクセス（書き込み）\\n_ss256"));
    EXPECT_STREQ(g_script.ss[255], "z");
    EXPECT_EQ(is()[254], 257);
    EXPECT_EQ(is()[255], 0);
}

TEST_F(ExprTest, ArgumentListRunningOffTheImageEnds) {
    ScriptContext* ctx = start({1, 'a', 0, 2, 0x03});  // no terminating type byte 0
    ASSERT_NE(ctx, nullptr);
    // The expression has no 0xFF and the list no closing 0, so the image end is all that can stop
    // the reading. A loop that waited for type byte 0 would not return.
    dialogs_of([] { pass_arguments(); });
    EXPECT_TRUE(g_script.code_overrun);
    EXPECT_EQ(ctx->position, ctx->image_size);
}

TEST_F(ExprTest, VariableAccessOperations) {
    // The aliases 8, 9, 10 name the same banks as 16, 32, 48.
    ScriptContext* ctx = start({0xFF});
    ASSERT_NE(ctx, nullptr);
    // The write uses one name of the bank and the read further down the other. The values 44, 45
    // and 46 differ, so two names mixed up would be seen.
    int_var_write(8, 4, 44);
    int_var_write(9, 4, 45);
    int_var_write(10, 4, 46);
    EXPECT_EQ(is()[4], 44);
    EXPECT_EQ(ctx->iw[4], 45);
    EXPECT_EQ(ig()[4], 46);
    EXPECT_EQ(int_var_read(16, 4), 44);
    EXPECT_EQ(int_var_read(32, 4), 45);
    EXPECT_EQ(int_var_read(48, 4), 46);
    // These are the codes that the computed string forms 31 and 30 stand for: 19 is _ss and 18 is
    // _sg.
    EXPECT_EQ(string_var(19, 3), g_script.ss[3]);
    EXPECT_EQ(string_var(18, 3), g_script.sg[3]);

    // Out of range: reported, nothing written; an unknown class or bank is silent.
    std::vector<int32_t> before(g_script.ints, g_script.ints + SYSTEM_INTS + G_COUNT);
    std::string lines = dialogs_of([] {
        int_var_write(48, G_COUNT, 1);
        int_var_write(16, -1, 1);
        int_var_write(7, 0, 1);
        EXPECT_EQ(int_var_read(7, 0), 0);
        EXPECT_EQ(string_var(2, 0), nullptr);
        // string_var returns null for a bad index, whereas read_string turns the same fault into
        // an empty text. Callers of string_var have to test the result.
        EXPECT_EQ(string_var(3, S_COUNT), nullptr);  // reported with the reading message
    });
    EXPECT_EQ(std::vector<int32_t>(g_script.ints, g_script.ints + SYSTEM_INTS + G_COUNT), before);
    EXPECT_EQ(lines, report_line("範囲外変数アクセス（書き込み）\\n_ig16") +
                         report_line("範囲外変数アクセス（書き込み）\\n_is-1") +
                         report_line("範囲外変数アクセス（読み取り）\\n_sg8"));
}

// A plain evaluator for the comparison below: one bounds-checked read per byte (0xFF and the
// overrun flag past the end), a switch per token, its own copy of the variable banks.
struct PlainEvaluator {
    // Just the code bytes without the image header, so `pos` corresponds to the engine position
    // minus SCRIPT_HEADER_SIZE.
    Bytes code;
    size_t pos = 0;
    bool overrun = false;
    // A running total over all expressions of a round; the test compares the increase per
    // expression.
    int reports = 0;
    // The banks have no initial values, so they must be filled before the first eval().
    int32_t is[256], iw[256], ig[G_COUNT];
    uint32_t random_state = 1;

    uint8_t u8() {
        if (pos >= code.size()) {
            // The position stays at the end, as the engine's does. Returning 0xFF here also ends
            // the loops of eval() and skip(), since both take it as the terminator.
            overrun = true;
            return 0xFF;
        }
        return code[pos++];
    }
    // Returns the entry, or null after counting one report. A failed read and a failed write of
    // the same variable are two calls and thus two reports, as in the engine.
    int32_t* cell(int cls, int32_t index) {
        int32_t* bank = cls == 0x10 ? is : cls == 0x20 ? iw : ig;
        int32_t count = cls == 0x30 ? G_COUNT : 256;
        if (index < 0 || index >= count) {
            ++reports;
            return nullptr;
        }
        return bank + index;
    }
    // How many bytes follow a token. eval's skipping and the random generator below share this
    // table, so both agree on the layout of the code.
    static int operand_bytes(uint8_t t) {
        if (t == 0x0D || t == 0x1E || t == 0x2E || t == 0x3E) return 1;
        if (t == 0x0E || t == 0x1F || t == 0x2F || t == 0x3F) return 2;
        return t == 0x0F ? 4 : 0;
    }
    // `t` is a token already read whose operand bytes are still ahead. They are stepped over
    // first, so an 0xFF among them does not end the skip: for 0x48 0x0D 0xFF 0xFF the first 0xFF
    // belongs to 0x0D and the second is the terminator.
    int32_t skip(uint8_t t) {
        for (;;) {
            for (int i = operand_bytes(t); i > 0; --i) u8();
            if (t == 0xFF) return 0;
            t = u8();
        }
    }
    static int32_t binary(uint8_t t, int32_t a, int32_t b) {
        uint32_t ua = uint32_t(a), ub = uint32_t(b);
        // The two divisions that C++ leaves undefined. They are caught before the hardware sees
        // them, since either can stop the process.
        bool undefined = b == 0 || (a == INT32_MIN && b == -1);
        switch (t) {
            case 0x40: return b;
            // Unsigned arithmetic wraps by definition, whereas signed overflow would be undefined.
            // An assignment such as 0x41 computes the same as its plain operator 0x60; storing the
            // result is left to eval().
            case 0x41: case 0x60: return int32_t(ua + ub);
            case 0x42: case 0x61: return int32_t(ua - ub);
            case 0x43: case 0x68: return int32_t(ua * ub);
            case 0x44: case 0x69: return undefined ? 0 : a / b;
            case 0x45: case 0x6A: return undefined ? 0 : a % b;
            case 0x46: case 0x6B: return a & b;
            case 0x47: case 0x6C: return a | b;
            case 0x50: return a == b;
            case 0x51: return a != b;
            case 0x52: return a < b;
            case 0x53: return a <= b;
            case 0x54: return a > b;
            case 0x55: return a >= b;
            case 0x6D: return a != 0 && b != 0;
            default: return a != 0 || b != 0;  // 0x6E
        }
    }
    int32_t unary(uint8_t t, int32_t a) {
        // The number of digits matters because the results are truncated: a more exact pi could
        // turn the expected 4999 for 30 degrees into another value.
        const double pi = 3.14159265358979;
        switch (t) {
            case 0x70: return int32_t(0u - uint32_t(a));
            case 0x71: return a == 0;
            case 0x72: {
                // The state advances before the test for 0, so a top of 0 uses up a number too.
                random_state = random_state * 214013u + 2531011u;
                int32_t r = int32_t((random_state >> 16) & 0x7FFF);
                if (a == 0) return 0;
                // In C++ the remainder takes the sign of r, which is not negative, so r % a is at
                // least 0 for negative tops as well and has to be negated: 18467 % -100 is 67,
                // giving -67.
                return a < 0 ? -(r % a) : r % a;
            }
            // The angle is reduced to one turn before it is doubled, so the doubling cannot
            // overflow.
            case 0x73: return int32_t(std::sin(double(2 * (a % 36000)) * pi / 36000.0) * 10000.0);
            case 0x74: return int32_t(std::cos(double(2 * (a % 36000)) * pi / 36000.0) * 10000.0);
            default: return a < 0 ? 0 : int32_t(std::sqrt(double(a)) * 10000.0);  // 0x76
        }
    }
    int32_t eval() {
        // `cls` and `index` name the variable an entry came from, which makes it a possible
        // assignment target. A `cls` of 0 marks a plain value.
        struct E { int32_t value, index; int cls; };
        std::vector<E> st;
        for (;;) {
            uint8_t t = u8();
            uint8_t row = t >> 4, low = t & 0x0F;
            size_t n = st.size();
            if (row == 0) {
                // Digits 8 to 12 map to -1 to -5; the three longer forms replace this 0 below.
                int32_t v = low < 8 ? low : low < 0x0D ? 7 - low : 0;
                if (low == 0x0D) v = int8_t(u8());
                if (low == 0x0E) v = int16_t(uint16_t((u8() << 8) | u8()));
                if (low == 0x0F) {
                    uint32_t u = 0;
                    for (int i = 0; i < 4; ++i) u = (u << 8) | u8();
                    v = int32_t(u);
                }
                // The operand bytes are already read at this point, so skip() gets 0, a token
                // without operands. Passing `t` would step over them twice.
                if (n == 256) return skip(0);
                st.push_back({v, 0, 0});
            } else if (row >= 1 && row <= 3) {
                int32_t index = low < 0x0E ? low : low == 0x0E ? u8() : (u8() << 8) | u8();
                // The stack is tested before cell() is called, so a variable that no longer fits
                // is not reported even when its index is out of range.
                if (n == 256) return skip(0);
                int32_t* c = cell(t & 0xF0, index);
                // An out-of-range variable keeps its class and index with the value 0. A later
                // assignment to it then fails in cell() again and makes the second report.
                st.push_back({c ? *c : 0, index, t & 0xF0});
            } else if ((row == 4 && low <= 7) || (row == 5 && low <= 5) || t == 0x60 || t == 0x61 ||
                       (t >= 0x68 && t <= 0x6E) || t == 0x75) {
                if (n < 2) return skip(t);
                // Popping the last entry does not move the ones below it, so this reference stays
                // valid through the pop at the end of the branch.
                E& left = st[n - 2];
                int32_t b = st[n - 1].value;
                if (t == 0x75) {
                    double theta = std::atan2(double(int32_t(0u - uint32_t(b))), double(left.value));
                    // atan2 gives -180 to 180 degrees. Adding 360 makes the value positive before
                    // it is truncated, and the remainder folds it back into one turn: (1, -1) is
                    // 45 degrees, 405 after the addition, 40500 % 36000 = 4500.
                    left = {int32_t(((theta / 3.14159265358979) * 180.0 + 360.0) * 100.0) % 36000, 0, 0};
                } else if (row == 4) {
                    // Only the value changes here. The entry stays tied to its variable, which is
                    // what allows _is[7] = 9 to be followed by += 1 on the same entry.
                    left.value = binary(t, left.value, b);
                    if (left.cls) {
                        if (int32_t* c = cell(left.cls, left.index)) *c = left.value;
                    }
                } else {
                    // A computed result loses its tie to a variable, so assigning to it stores
                    // nothing.
                    left = {binary(t, left.value, b), 0, 0};
                }
                st.pop_back();
            } else if ((t >= 0x70 && t <= 0x76) || (t >= 0x78 && t <= 0x7A)) {
                if (n < 1) return skip(t);
                E& top = st[n - 1];
                if (t >= 0x78) {
                    // Maps 0x78, 0x79 and 0x7A to the classes 0x10, 0x20 and 0x30.
                    int cls = (t - 0x77) << 4;
                    int32_t* c = cell(cls, top.value);
                    // The value on top was the index. The entry that replaces it can be assigned
                    // to, just like one pushed by a direct variable token.
                    top = {c ? *c : 0, top.value, cls};
                } else {
                    top = {unary(t, top.value), 0, 0};
                }
            } else if (t == 0xFF) {
                // The top entry is the result and entries left below it are ignored.
                return n ? st[n - 1].value : 0;
            } else {
                return skip(t);
            }
        }
    }
};

// Random expressions as the compiler lays them out, some with a stray token and some cut off at
// the image end: every value, position, variable, overrun and report of the evaluator is what the
// plain evaluator gives.
TEST_F(ExprTest, RandomExpressionsMatchAPlainEvaluator) {
    static const uint8_t kLeaves[] = {0x00, 0x03, 0x07, 0x08, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x1D, 0x1E,
                                      0x1F, 0x20, 0x25, 0x2E, 0x2F, 0x30, 0x34, 0x3E, 0x3F};
    static const uint8_t kBinary[] = {0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x60, 0x61, 0x68,
                                      0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x75};
    static const uint8_t kUnary[] = {0x70, 0x71, 0x72, 0x73, 0x74, 0x76, 0x78, 0x79, 0x7A};
    // Some of these are undefined tokens. 0x40, 0x60 and 0x71 are valid ones that may find too few
    // entries, or may just change the result.
    static const uint8_t kStray[] = {0x48, 0x56, 0x62, 0x6F, 0x77, 0x7B, 0x80, 0xC3, 0xFE, 0x40, 0x60, 0x71};
    // The start value is fixed, so running the test again produces the same expressions.
    uint32_t seed = 20261218;
    // The low bits of such a generator repeat after a few steps, so the lowest 8 are dropped.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    // One operand in postfix order; variables as assignment targets when `target` is set.
    auto gen = [&next](auto& self, Bytes& out, int depth, bool target) -> void {
        uint32_t pick = next() % 8;
        if (target || depth == 0 || pick < 3) {
            uint8_t t = target ? uint8_t(0x10 * (1 + next() % 3) + (next() % 3 == 0 ? 0x0E : next() % 0x0E))
                               : kLeaves[next() % sizeof kLeaves];
            out.push_back(t);
            // Operand bytes: mostly small, so that most indexes lie inside their banks.
            for (int i = PlainEvaluator::operand_bytes(t); i > 0; --i)
                out.push_back(uint8_t(next() % 4 == 0 ? next() : next() % 20));
        } else if (pick < 5) {
            self(self, out, depth - 1, false);
            self(self, out, depth - 1, false);
            out.push_back(kBinary[next() % sizeof kBinary]);
        } else if (pick < 6) {
            self(self, out, depth - 1, false);
            out.push_back(kUnary[next() % sizeof kUnary]);
        } else {
            // The target comes first because an assignment writes to the left entry, and it has to
            // be a single variable token for the write to have somewhere to go.
            self(self, out, depth - 1, true);
            self(self, out, depth - 1, false);
            out.push_back(uint8_t(0x40 + next() % 8));
        }
    };
    for (int round = 0; round < 400; ++round) {
        PlainEvaluator plain;
        for (int e = 0; e < 8; ++e) {
            gen(gen, plain.code, 1 + int(next() % 5), false);
            // The stray byte goes in front of the last byte, which can be an operator or part of
            // an operand. In the second case it shifts the operand, and the remaining bytes are
            // read as other tokens.
            if (next() % 8 == 0) plain.code.insert(plain.code.end() - 1, kStray[next() % sizeof kStray]);
            plain.code.push_back(0xFF);
        }
        // Every third round is cut to a random length below the full one, so at least one byte is
        // lost. A cut to 0 bytes leaves nothing to evaluate.
        if (round % 3 == 0) plain.code.resize(next() % plain.code.size());
        ScriptContext* ctx = start(plain.code);
        ASSERT_NE(ctx, nullptr);
        for (int i = 0; i < 256; ++i) {
            // Values run from -8 to 31. Used as indexes they mostly fit the banks of 256, while
            // _ig with its 16 entries also yields many out-of-range reports.
            plain.is[i] = is()[i] = int32_t(next() % 40) - 8;
            plain.iw[i] = ctx->iw[i] = int32_t(next() % 40) - 8;
            if (i < G_COUNT) plain.ig[i] = ig()[i] = int32_t(next() % 40) - 8;
        }
        script_random_seed(round);
        plain.random_state = uint32_t(round);
        // The expressions of a round run one after another in the same context, so variables and
        // random state carry over from each to the next. An overrun ends the round.
        while (!plain.overrun && plain.pos < plain.code.size()) {
            size_t at = plain.pos;
            int reports_before = plain.reports;
            int32_t expected = plain.eval();
            int32_t got = 0;
            std::string log = dialogs_of([&got] { got = eval_int(); });
            int reports = 0;
            // Each report line begins with this word, so counting it gives the number of reports.
            for (size_t f = log.find("dialog:"); f != std::string::npos; f = log.find("dialog:", f + 1)) ++reports;
            SCOPED_TRACE("round " + std::to_string(round) + ", expression at " + std::to_string(at));
            // The checks from here on are fatal: after a first difference the two sides would no
            // longer start the next expression from the same state, and later failures would mean
            // nothing.
            ASSERT_EQ(got, expected);
            ASSERT_EQ(ctx->position - SCRIPT_HEADER_SIZE, plain.pos);
            ASSERT_EQ(g_script.code_overrun, plain.overrun);
            ASSERT_EQ(reports, plain.reports - reports_before) << log;
            ASSERT_EQ(std::memcmp(is(), plain.is, sizeof plain.is), 0);
            ASSERT_EQ(std::memcmp(ctx->iw, plain.iw, sizeof plain.iw), 0);
            ASSERT_EQ(std::memcmp(ig(), plain.ig, sizeof plain.ig), 0);
        }
    }
}

}  // namespace
