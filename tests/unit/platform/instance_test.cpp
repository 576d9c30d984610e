// Single instance per game folder: the lock, the raise request, and independence of folders.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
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
        root_ = tmpl;
        a_ = root_ + "/a";
        b_ = root_ + "/b";
        ASSERT_EQ(mkdir(a_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(b_.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + root_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string root_, a_, b_;
};

TEST_F(InstanceTest, SecondStartIsTurnedAwayAndRaisesTheFirst) {
    InstanceLock first;
    std::string about;
    ASSERT_FALSE(instance_signal_running(a_, about));
    ASSERT_TRUE(instance_acquire(first, a_));

    // The first instance is still starting (no window, not listening): a second start gets no
    // answer and cannot take the lock.
    InstanceLock second;
    EXPECT_FALSE(instance_signal_running(a_, about));
    EXPECT_FALSE(instance_acquire(second, a_));

    // Another game folder is independent.
    InstanceLock other;
    EXPECT_TRUE(instance_acquire(other, b_));
    instance_release(other);

    // Once listening, a raise request is answered with what the first run was started with. The
    // request comes from a child process here; in the engine the frame loop polls.
    ASSERT_TRUE(instance_listen(first, "/games/a\t--scale 2"));
    int served = 0;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string told;
        _exit(instance_signal_running(a_, told) && told == "/games/a\t--scale 2" ? 0 : 1);
    }
    for (int i = 0; i < 200 && served == 0; ++i) {
        served += instance_poll(first);
        usleep(10000);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_EQ(served, 1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the raise went unanswered or the text differs";

    // After the first instance ends, the folder is free again.
    instance_release(first);
    EXPECT_FALSE(instance_signal_running(a_, about));
    EXPECT_TRUE(instance_acquire(second, a_));
    instance_release(second);
}

// The lock belongs to the folder itself: another path to it (here a symbolic link; a bind mount
// gives the same device and inode) and another runtime folder still find it.
TEST_F(InstanceTest, SameFolderByAnotherPathOrRuntimeFolder) {
    const std::string link = root_ + "/link";
    ASSERT_EQ(symlink(a_.c_str(), link.c_str()), 0);
    InstanceLock first, second;
    ASSERT_TRUE(instance_acquire(first, a_));
    EXPECT_FALSE(instance_acquire(second, link));
    setenv("XDG_RUNTIME_DIR", b_.c_str(), 1);
    EXPECT_FALSE(instance_acquire(second, a_));
    instance_release(first);
    EXPECT_TRUE(instance_acquire(second, link));
    instance_release(second);
}

TEST(Encoding, RoundTripAndLeadBytes) {
    const std::string sjis = "\x83\x65\x83\x58\x83\x67";  // テスト
    EXPECT_EQ(cp932_to_utf8(sjis), "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");
    std::string back;
    EXPECT_TRUE(utf8_to_cp932("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", back));
    EXPECT_EQ(back, sjis);
    EXPECT_FALSE(utf8_to_cp932("\xF0\x9F\x98\x80", back));  // an emoji has no CP932 form
    EXPECT_EQ(cp932_to_utf8("a\x81"), "a\xE3\x83\xBB");      // a cut-off pair is U+30FB, as on Windows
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
