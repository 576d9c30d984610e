// The dispatcher and the control-flow and buffer opcodes, on hand-assembled byte code.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"
#include "files/files.h"
#include "script/opcodes.h"
#include "script/script.h"

namespace {

// Builds a script image; positions count from the image start (the header is 16 bytes).
struct Code {
    std::vector<uint8_t> b = {'K', 'V', 'S', 'y', 's', 'S', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::map<std::string, uint32_t> labels;
    std::vector<std::pair<size_t, std::string>> fixups;

    // Room from the start: GCC 12 otherwise warns falsely about the first insertions growing the
    // 16-byte header vector.
    Code() { b.reserve(1024); }
    Code& op(uint8_t o) { b.push_back(o); return *this; }
    Code& raw(std::initializer_list<uint8_t> bytes) { b.insert(b.end(), bytes); return *this; }
    // A constant expression (0..7 in one token, else a 32-bit push).
    Code& e(int32_t v) {
        if (v >= 0 && v <= 7) b.push_back(uint8_t(v));
        else raw({0x0F, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        b.push_back(0xFF);
        return *this;
    }
    // _is[index] = value
    Code& set_is(uint8_t index, int32_t value) {
        op(OP_eval).raw({0x1E, index});
        e(value);
        b.insert(b.end() - 1, 0x40);
        return *this;
    }
    Code& target(const std::string& label) {
        fixups.push_back({b.size(), label});
        raw({0, 0, 0});
        return *this;
    }
    Code& label(const std::string& name) { labels[name] = uint32_t(b.size()); return *this; }
    Code& text(const char* s) { b.insert(b.end(), s, s + std::strlen(s) + 1); return *this; }
    std::vector<uint8_t> image() {
        std::vector<uint8_t> out = b;
        for (auto& [at, name] : fixups) {
            uint32_t t = labels.at(name);
            out[at] = uint8_t(t >> 16); out[at + 1] = uint8_t(t >> 8); out[at + 2] = uint8_t(t);
        }
        uint32_t n = uint32_t(out.size());
        out[8] = uint8_t(n >> 16); out[9] = uint8_t(n >> 8); out[10] = uint8_t(n);
        return out;
    }
};

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ENGINE_DIALOGS", "", 1);  // every dialog answered with its default (Yes)
        script_reset();
        ASSERT_TRUE(variables_alloc(16, 16));
        script_register_control_opcodes();
        char tmpl[] = "/tmp/engine-dispatch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        files_init(dir_);
    }
    void TearDown() override {
        script_reset();
        ASSERT_EQ(chdir(cwd_), 0);
        ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
    // Starts the image as the only context and steps until no context is left.
    std::string run(Code& c, int max_steps = 1000) {
        return test_support::run_script_image(c.image(), max_steps);
    }
    void write(const char* name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen(name, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        files_cache_clear();
    }
    int32_t is(int i) { return g_script.ints[i]; }
    std::string dir_;
    char cwd_[4096];
};

TEST_F(DispatchTest, SwitchBounds) {
    struct Case { int32_t index; uint16_t count; int32_t expect; };
    const Case cases[] = {{0, 2, 10}, {1, 2, 11}, {-1, 2, 99}, {2, 2, 99}, {0, 0, 99}};
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "t" + std::to_string(i).
    auto name = [](int i) {
        std::string label = "t";
        label += std::to_string(i);
        return label;
    };
    for (const Case& k : cases) {
        Code c;
        c.op(OP_switch).e(k.index).raw({uint8_t(k.count >> 8), uint8_t(k.count)});
        for (int i = 0; i < k.count; ++i) c.target(name(i));
        c.set_is(1, 99).op(OPCODE_END);
        for (int i = 0; i < k.count; ++i) c.label(name(i)).set_is(1, 10 + i).op(OPCODE_END);
        run(c);
        EXPECT_EQ(is(1), k.expect) << "index " << k.index << " count " << k.count;
    }
}

TEST_F(DispatchTest, ConditionalJumps) {
    struct Case { uint8_t op; int32_t condition; int32_t expect; };
    const Case cases[] = {
        {OP_jump_if_true, 5, 1}, {OP_jump_if_true, 0, 2},
        {OP_jump_if_false, 0, 1}, {OP_jump_if_false, -3, 2},
        {OP_branch, 5, 1}, {OP_branch, 0, 3},
    };
    for (const Case& k : cases) {
        Code c;
        c.op(k.op).e(k.condition).target("yes");
        if (k.op == OP_branch) c.target("no");
        c.set_is(1, 2).op(OPCODE_END);
        c.label("yes").set_is(1, 1).op(OPCODE_END);
        c.label("no").set_is(1, 3).op(OPCODE_END);
        run(c);
        EXPECT_EQ(is(1), k.expect) << "opcode " << int(k.op) << " condition " << k.condition;
    }
}

TEST_F(DispatchTest, NineNestedCallsAndReturns) {
    // sub calls itself until _is[3] reaches 9, counting depth in _is[3]; each level returns.
    Code c;
    c.op(OP_call).raw({0}).target("sub");  // empty argument list
    c.op(OPCODE_END);
    c.label("sub");
    c.op(OP_eval).raw({0x13, 0x01, 0x41, 0xFF});  // _is[3] += 1
    c.op(OP_jump_if_false).raw({0x13, 0x0F, 0, 0, 0, 9, 0x52, 0xFF}).target("ret");  // _is[3] < 9
    c.op(OP_call).raw({0}).target("sub");
    c.label("ret").op(OP_return).e(7);
    std::string err = run(c);
    // The ninth call is refused and goes on behind itself; the eight stored return positions
    // then unwind back to the main line, which ends cleanly.
    EXPECT_EQ(is(3), 8);
    EXPECT_NE(err.find("コールのネストが深すぎます"), std::string::npos) << err;
    EXPECT_EQ(err.find("RETURN"), std::string::npos) << err;
    EXPECT_EQ(is(0), 7);
    EXPECT_EQ(g_script.current, nullptr);
}

TEST_F(DispatchTest, CallStoresArgumentsBeforeTheDepthTest) {
    Code c;
    // Fill the call stack: eight calls to a label that calls again without returning.
    c.label("again").op(OP_call).raw({2, 5, 0xFF, 2, 0x0F, 0, 0, 0, 42, 0xFF, 1, 'h', 'i', 0, 0}).target("again");
    run(c, 9 * 1);  // nine calls: the ninth is refused after storing its arguments
    EXPECT_EQ(is(0), 5);
    EXPECT_EQ(is(1), 42);
    EXPECT_EQ(is(254), 1);
    EXPECT_EQ(is(255), 2);
    EXPECT_STREQ(g_script.ss[0], "hi");
    ASSERT_NE(g_script.current, nullptr);
    EXPECT_EQ(g_script.current->call_depth, 8);
}

TEST_F(DispatchTest, ReturnWithEmptyStackStoresItsValueFirst) {
    Code c;
    c.op(OP_return).e(6).set_is(2, 1).op(OPCODE_END);
    std::string err = run(c);
    EXPECT_EQ(is(0), 6);
    EXPECT_EQ(is(2), 1);  // execution went on behind the return
    EXPECT_NE(err.find("RETURN"), std::string::npos);
}

TEST_F(DispatchTest, RecursionThroughABufferRunsAFreshCopy) {
    // The buffer-held script raises _iw[0]; at depth 1 it starts itself, whose copy sees _iw[0] 0.
    Code s;
    s.op(OP_eval).raw({0x20, 0x01, 0x41, 0xFF});         // _iw[0] += 1
    s.op(OP_eval).raw({0x11, 0x20, 0x40, 0xFF});         // _is[1] = _iw[0]
    s.op(OP_eval).raw({0x12, 0x12, 0x01, 0x60, 0x40, 0xFF});  // _is[2] = _is[2] + 1
    s.op(OP_jump_if_false).raw({0x12, 0x01, 0x50, 0xFF}).target("done");  // _is[2] == 1
    s.op(OP_call_buffer).e(3).raw({0});
    s.label("done").op(OP_eval).raw({0x14, 0x20, 0x40, 0xFF});  // _is[4] = _iw[0]
    s.op(OPCODE_END);
    std::vector<uint8_t> img = s.image();
    ScriptContext* held = context_create(img.data(), uint32_t(img.size()));
    buffer_store(&g_script.global[3], BK_SCRIPT, held, 0);
    held->iw[0] = 10;
    context_start(held, false);
    for (int i = 0; i < 100 && g_script.current; ++i) script_step();
    EXPECT_EQ(is(2), 2);   // ran twice
    EXPECT_EQ(is(1), 1);   // the copy started from a zero _iw[0]
    EXPECT_EQ(is(4), 11);  // the original continued with its own _iw[0]
    EXPECT_EQ(held->iw[0], 11);
}

TEST_F(DispatchTest, RunFileModes) {
    // child.ksb stores 8 in _is[0] through the end opcode.
    Code child;
    child.op(OP_end).e(-8);
    write("child.ksb", child.image());
    Code c;
    c.op(OP_run_file).text("child.ksb").e(0).e(1).raw({0});  // as a child: comes back
    c.op(OP_eval).raw({0x15, 0x10, 0x40, 0xFF});                // _is[5] = _is[0]
    c.op(OP_run_file).text("CHILD.KSB").e(0).e(0).raw({0});  // as the root: never comes back
    c.set_is(6, 1).op(OPCODE_END);
    std::string err = run(c);
    EXPECT_EQ(is(5), -8);
    EXPECT_EQ(is(6), 0);
    EXPECT_TRUE(err.empty()) << err;

    Code missing;
    missing.op(OP_run_file).text("nothing.ksb").e(3).e(1).raw({0}).set_is(6, 2).op(OPCODE_END);
    err = run(missing);
    EXPECT_NE(err.find("Filename = nothing.ksb"), std::string::npos) << err;
    EXPECT_NE(err.find("FileNo = 3"), std::string::npos) << err;
    EXPECT_EQ(is(6), 2);
}

TEST_F(DispatchTest, LoadFileResultModes) {
    write("data.bin", {1, 2, 3});
    struct Case { const char* file; int32_t mode; bool reports; int32_t is0; };
    const Case cases[] = {
        {"data.bin", 1, false, 4}, {"missing", 0, true, 77}, {"missing", -1, false, -1},
        {"missing", -2, true, -1}, {"missing", 5, false, -1},
    };
    for (const Case& k : cases) {
        Code c;
        c.set_is(0, 77).op(OP_load_file).e(7).text(k.file).e(0).e(k.mode).op(OPCODE_END);
        std::string err = run(c);
        EXPECT_EQ(!err.empty(), k.reports) << k.file << " mode " << k.mode << ": " << err;
        EXPECT_EQ(is(0), k.is0) << k.file << " mode " << k.mode;
    }
    EXPECT_EQ(g_script.global[7].kind, BK_EMPTY);  // the failed load emptied the buffer
}

TEST_F(DispatchTest, CloseScriptOptionWithWrongKind) {
    buffer_store(&g_script.global[4], BK_DATA, std::calloc(1, 4), 4);
    std::vector<uint8_t> img = Code().op(OPCODE_END).image();
    ScriptContext* closer = context_create(img.data(), uint32_t(img.size()));
    buffer_store(&g_script.global[5], BK_SCRIPT, closer, 0);
    Code c;
    c.op(OP_set_option).e(3).e(5).op(OPCODE_END);
    run(c);
    EXPECT_EQ(g_script.close_script, closer);
    Code wrong;
    wrong.op(OP_set_option).e(3).e(4).op(OPCODE_END);
    std::string err = run(wrong);
    EXPECT_EQ(g_script.close_script, nullptr);
    EXPECT_NE(err.find("要求タイプ = 1"), std::string::npos) << err;
    EXPECT_NE(err.find("バッファタイプ = 4"), std::string::npos) << err;
}

TEST_F(DispatchTest, FaultsEndTheContextWithoutReadingOutside) {
    struct Case { const char* what; std::vector<uint8_t> body; };
    const std::vector<Case> cases = {
        {"byte without a handler", {65}},
        {"byte above the table", {200}},
        {"expression runs off the end", {OP_eval, 0x0F, 0x00}},
        {"jump target cut off", {OP_jump, 0x00}},
        {"jump outside the image", {OP_jump, 0x7F, 0xFF, 0xFF}},
        {"no end byte", {OP_nop}},
        {"switch table cut off", {OP_switch, 0x00, 0xFF, 0x00, 0x05, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        Code c;
        c.b.insert(c.b.end(), k.body.begin(), k.body.end());
        std::string err = run(c, 10);
        EXPECT_EQ(g_script.current, nullptr) << k.what;
        EXPECT_NE(err.find("dialog: "), std::string::npos) << k.what;
    }
}

}  // namespace
