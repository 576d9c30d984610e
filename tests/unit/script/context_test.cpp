// Script images and execution contexts: validation, code start, copies, the chain, the close
// script and the release of buffers whose context is still in use.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "script/script.h"

namespace {

// A script image with the given body; `source` non-null turns line numbers on.
std::vector<uint8_t> make_image(const std::vector<uint8_t>& body, const char* source = nullptr) {
    std::vector<uint8_t> img = {'K', 'V', 'S', 'y', 's', 'S', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Room first: growing the 16-byte vector inside insert draws a false GCC 12 -Warray-bounds.
    img.reserve(img.size() + (source ? std::strlen(source) + 1 : 0) + body.size());
    if (source) {
        img[11] = 1;
        img.insert(img.end(), source, source + std::strlen(source) + 1);
    }
    img.insert(img.end(), body.begin(), body.end());
    uint32_t n = uint32_t(img.size());
    img[8] = uint8_t(n >> 16);
    img[9] = uint8_t(n >> 8);
    img[10] = uint8_t(n);
    return img;
}

ScriptContext* create(const std::vector<uint8_t>& img) {
    return context_create(img.data(), uint32_t(img.size()));
}

// Counts releases of BK_DATA-like blocks through a registered release function.
int g_released;
void count_release(void* p) {
    ++g_released;
    std::free(p);
}

class ContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        script_reset();
        ASSERT_TRUE(variables_alloc(256, 256));
        g_released = 0;
        buffer_kind_set_release(BK_DATA, count_release);
    }
    void TearDown() override {
        script_reset();
        buffer_kind_set_release(BK_DATA, nullptr);
    }
    // Puts a data block into a context's local slot.
    static void fill_local(ScriptContext* ctx, int slot) {
        buffer_store(&ctx->local[slot], BK_DATA, std::malloc(4), 4);
    }
};

TEST_F(ContextTest, ImageValidation) {
    std::vector<uint8_t> good = make_image({0xFF});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool valid;
    };
    std::vector<Case> cases;
    cases.push_back({"valid", good, true});
    auto bigger = good;
    bigger[10] += 1;  // size field one larger than the file
    cases.push_back({"size field too large", bigger, false});
    auto lower = good;
    lower[0] = 'k';  // magic is case-sensitive
    cases.push_back({"lower-case magic", lower, false});
    auto no_nul = good;
    no_nul[7] = 'X';
    cases.push_back({"byte 7 not zero", no_nul, false});
    cases.push_back({"shorter than a header", std::vector<uint8_t>(good.begin(), good.begin() + 15), false});
    auto unterminated = make_image({}, "abc");
    unterminated.pop_back();  // the source name's terminator is gone, size fixed below
    unterminated[10] -= 1;
    cases.push_back({"source name runs off the end", unterminated, false});
    for (const Case& c : cases) {
        ScriptContext* ctx = create(c.bytes);
        EXPECT_EQ(ctx != nullptr, c.valid) << c.what;
        std::free(ctx);
    }
}

TEST_F(ContextTest, CodeStart) {
    ScriptContext* plain = create(make_image({}));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->code_start, 16u);  // a bare header: the code starts behind the image
    EXPECT_EQ(plain->image_size, 16u);
    ScriptContext* named = create(make_image({0, 1, 0xFF}, "a.txt"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->code_start, 22u);
    EXPECT_TRUE(named->line_numbers);
    EXPECT_STREQ(context_source_name(named), "a.txt");
    EXPECT_STREQ(context_source_name(plain), "");
    std::free(plain);
    std::free(named);
}

TEST_F(ContextTest, CopyHasFreshWorkIntsAndLocals) {
    ScriptContext* ctx = create(make_image({0xFF, 0xFF}));
    ASSERT_NE(ctx, nullptr);
    ctx->iw[5] = 7;
    ctx->position = 17;
    fill_local(ctx, 3);
    ScriptContext* copy = context_copy(ctx, 17);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->code_start, 17u);
    EXPECT_EQ(copy->iw[5], 0);
    EXPECT_EQ(copy->local[3].kind, BK_EMPTY);
    EXPECT_FALSE(copy->owned);
    EXPECT_FALSE(copy->running);
    EXPECT_EQ(copy->image, reinterpret_cast<uint8_t*>(copy + 1));
    EXPECT_EQ(std::memcmp(copy->image, ctx->image, ctx->image_size), 0);
    EXPECT_EQ(ctx->iw[5], 7);  // the original is untouched
    std::free(copy);
    context_free(ctx);
    EXPECT_EQ(g_released, 1);
}

TEST_F(ContextTest, BufferHeldScriptKeepsStateBetweenRuns) {
    ScriptContext* held = create(make_image({0xFF}));
    buffer_store(&g_script.global[10], BK_SCRIPT, held, 0);
    context_start(held, false);
    EXPECT_EQ(g_script.current, held);
    held->iw[5] = 7;
    fill_local(held, 0);
    context_end();
    EXPECT_EQ(g_script.current, nullptr);  // ending the root leaves no context
    EXPECT_FALSE(held->running);
    context_start(held, false);
    EXPECT_EQ(held->iw[5], 7);
    EXPECT_EQ(held->local[0].kind, BK_DATA);
    EXPECT_EQ(g_released, 0);
    context_end();
    buffer_release(&g_script.global[10]);
    EXPECT_EQ(g_released, 1);  // the local buffer goes with its script
}

TEST_F(ContextTest, RecursiveStartRunsAnOwnedCopy) {
    ScriptContext* held = create(make_image({0xFF}));
    buffer_store(&g_script.global[1], BK_SCRIPT, held, 0);
    context_start(held, false);
    held->iw[3] = 42;
    held->position = 99;  // where the caller will continue
    ScriptContext* copy = context_start(held, true);
    ASSERT_NE(copy, held);
    EXPECT_EQ(g_script.current, copy);
    EXPECT_TRUE(copy->owned);
    EXPECT_EQ(copy->parent, held);
    EXPECT_EQ(copy->iw[3], 0);
    fill_local(copy, 7);
    context_end();  // frees the copy with its local buffer
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(g_script.current, held);
    EXPECT_EQ(held->iw[3], 42);
    EXPECT_EQ(held->position, 99u);
}

TEST_F(ContextTest, StartAsRootEndsEveryRunningContext) {
    ScriptContext* a = create(make_image({0xFF}));
    a->owned = 1;
    context_start(a, false);
    fill_local(a, 0);
    ScriptContext* b = create(make_image({0xFF}));
    buffer_store(&g_script.global[2], BK_SCRIPT, b, 0);
    context_start(b, true);
    EXPECT_EQ(b->parent, a);
    ScriptContext* c = create(make_image({0xFF}));
    c->owned = 1;
    context_start(c, false);  // a (owned) is freed with its locals, b stops
    EXPECT_EQ(g_released, 1);
    EXPECT_FALSE(b->running);
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_EQ(g_script.current, c);
}

TEST_F(ContextTest, CloseScriptSwapsBanksAndSwallowsRepeats) {
    ScriptContext* root = create(make_image({0xFF}));
    root->owned = 1;
    context_start(root, false);
    ScriptContext* closer = create(make_image({0xFF}));
    buffer_store(&g_script.global[5], BK_SCRIPT, closer, 0);
    EXPECT_FALSE(close_script_start());  // none chosen: the window asks the user itself
    g_script.close_script = closer;
    std::strcpy(g_script.ss[0], "interrupted");
    g_script.ints[0] = 9;
    closer->iw[1] = 4;
    EXPECT_TRUE(close_script_start());
    EXPECT_EQ(g_script.current, closer);
    EXPECT_EQ(closer->parent, root);
    EXPECT_EQ(g_script.ints[0], 0);
    EXPECT_EQ(closer->iw[1], 4);  // not reset
    EXPECT_STREQ(g_script.ss[0], "");  // the spare bank
    std::strcpy(g_script.ss[0], "closing");
    closer->position = 30;
    EXPECT_TRUE(close_script_start());  // swallowed: nothing changes
    EXPECT_EQ(closer->position, 30u);
    EXPECT_STREQ(g_script.ss[0], "closing");
    context_end();
    EXPECT_EQ(g_script.current, root);
    EXPECT_STREQ(g_script.ss[0], "interrupted");
}

TEST_F(ContextTest, ReleasingARunningScriptDefersTheFree) {
    // The running script's own buffer is released (or refilled) while it runs, and the close
    // script is released while it runs: nothing may point at freed memory (checked under ASan).
    ScriptContext* held = create(make_image({0xFF}));
    buffer_store(&g_script.global[3], BK_SCRIPT, held, 0);
    g_script.close_script = held;
    context_start(held, false);
    fill_local(held, 1);
    buffer_store(&g_script.global[3], BK_DATA, std::malloc(8), 8);  // refill the slot
    EXPECT_EQ(g_script.close_script, nullptr);
    EXPECT_EQ(g_script.current, held);
    EXPECT_EQ(g_released, 0);        // still running: its local buffer lives
    held->iw[0] = 1;                 // still valid memory
    context_end();
    EXPECT_EQ(g_released, 1);        // freed with its local buffer when it left the chain
    EXPECT_EQ(g_script.current, nullptr);

    ScriptContext* closer = create(make_image({0xFF}));
    buffer_store(&g_script.global[4], BK_SCRIPT, closer, 0);
    g_script.close_script = closer;
    std::strcpy(g_script.ss[0], "game");
    ASSERT_TRUE(close_script_start());
    buffer_release(&g_script.global[4]);
    EXPECT_EQ(g_script.close_script, nullptr);
    context_end();  // the banks still swap back
    EXPECT_STREQ(g_script.ss[0], "game");
    EXPECT_EQ(g_script.current, nullptr);
}

TEST_F(ContextTest, LocalBuffersResolveAgainstTheCurrentContext) {
    ScriptContext* parent = create(make_image({0xFF}));
    parent->owned = 1;
    context_start(parent, false);
    BufferSlot* p210 = buffer_slot_quiet(210);
    ScriptContext* child = create(make_image({0xFF}));
    child->owned = 1;
    context_start(child, true);
    BufferSlot* c210 = buffer_slot_quiet(210);
    EXPECT_NE(p210, c210);
    EXPECT_EQ(c210, &child->local[10]);
    EXPECT_EQ(buffer_slot_quiet(256), nullptr);
    EXPECT_EQ(buffer_slot_quiet(-1), nullptr);
    EXPECT_EQ(buffer_slot_quiet(199), &g_script.global[199]);
}

}  // namespace
