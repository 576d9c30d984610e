// Single instance per game folder: the lock, the raise request, and independence of folders.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/encoding.h"
#include "platform/platform.h"

namespace {

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/engine-instance-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        runtime_ = tmpl;
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + runtime_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string runtime_;
};

TEST_F(InstanceTest, SecondStartIsTurnedAwayAndRaisesTheFirst) {
    InstanceLock first{-1, -1, {}, {}};
    ASSERT_FALSE(instance_signal_running("/games/a"));
    ASSERT_TRUE(instance_acquire(first, "/games/a"));

    // The first instance is still starting (no window, no socket): a second start gets no
    // answer and cannot take the lock.
    InstanceLock second{-1, -1, {}, {}};
    EXPECT_FALSE(instance_signal_running("/games/a"));
    EXPECT_FALSE(instance_acquire(second, "/games/a"));

    // Another game folder is independent.
    InstanceLock other{-1, -1, {}, {}};
    EXPECT_TRUE(instance_acquire(other, "/games/b"));
    instance_release(other);

    // Once listening, a raise request is answered. The request comes from a child process here;
    // in the engine the frame loop polls.
    ASSERT_TRUE(instance_listen(first));
    int served = 0;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(instance_signal_running("/games/a") ? 0 : 1);
    for (int i = 0; i < 200 && served == 0; ++i) {
        served += instance_poll(first);
        usleep(10000);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_EQ(served, 1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // After the first instance ends, the folder is free again, even with a stale socket file.
    instance_release(first);
    EXPECT_FALSE(instance_signal_running("/games/a"));
    EXPECT_TRUE(instance_acquire(second, "/games/a"));
    instance_release(second);
}

TEST(Encoding, RoundTripAndLeadBytes) {
    const std::string sjis = "\x83\x65\x83\x58\x83\x67";  // テスト
    EXPECT_EQ(cp932_to_utf8(sjis), "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");
    std::string back;
    EXPECT_TRUE(utf8_to_cp932("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", back));
    EXPECT_EQ(back, sjis);
    EXPECT_FALSE(utf8_to_cp932("\xF0\x9F\x98\x80", back));  // an emoji has no CP932 form
    EXPECT_EQ(cp932_to_utf8("a\x81"), "a\xEF\xBF\xBD");      // a cut-off pair is replaced
    EXPECT_TRUE(cp932_is_lead(0x81));
    EXPECT_TRUE(cp932_is_lead(0xFC));
    EXPECT_FALSE(cp932_is_lead(0xA0));  // half-width katakana are single bytes
    EXPECT_FALSE(cp932_is_lead('\\'));
}

// Plain ASCII is taken as it is, without the converter: every byte below 0x80 (iconv's CP932
// table maps each to itself, backslash and tilde included), alone and next to a double-byte pair.
TEST(Encoding, AsciiIsItselfAlsoBesidePairs) {
    std::string ascii;
    for (int b = 1; b < 0x80; ++b) ascii += char(b);
    EXPECT_EQ(cp932_to_utf8(ascii), ascii);
    EXPECT_EQ(cp932_to_utf8("C:\\x~y"), "C:\\x~y");
    EXPECT_EQ(cp932_to_utf8(ascii + "\x83\x65"), ascii + "\xE3\x83\x86");
    EXPECT_EQ(cp932_to_utf8(""), "");
}

}  // namespace
