// Children of a test: ended with their whole process group at their limit or when the test lets go of them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/child_process.h"

namespace {

using namespace std::chrono_literals;

// Gone, or a zombie waiting for whoever adopted it.
bool ended(pid_t pid) {
    for (int tries = 0; tries < 400; ++tries) {
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pid_text, name, state;
        if (stat >> pid_text >> name >> state && state == "Z") return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// A child that hangs after starting a grandchild that hangs too; the grandchild's number comes back through a pipe.
struct Hanging {
    explicit Hanging(std::chrono::milliseconds limit) {
        EXPECT_EQ(pipe(fds), 0);
        child.emplace([this] {
            const pid_t started = fork();
            if (started == 0) {
                for (;;) pause();
            }
            if (write(fds[1], &started, sizeof started) != sizeof started) _exit(1);
            for (;;) pause();
        }, limit);
        close(fds[1]);
        EXPECT_EQ(read(fds[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
        close(fds[0]);
    }
    int fds[2] = {-1, -1};
    pid_t grandchild = -1;
    std::optional<testsupport::ChildProcess> child;
};

TEST(ChildProcess, AHungChildAndWhatItStartedAreEndedAtTheLimit) {
    Hanging hanging(300ms);
    const pid_t pid = hanging.child->pid();
    const int status = hanging.child->wait();
    EXPECT_TRUE(hanging.child->timed_out());
    EXPECT_EQ(testsupport::exit_status(status), -1);
    EXPECT_TRUE(ended(pid));
    EXPECT_TRUE(ended(hanging.grandchild));
}

TEST(ChildProcess, ATestThatLetsGoEndsItsChildrenWithoutWaitingForTheLimit) {
    pid_t pid = -1, grandchild = -1;
    {
        Hanging hanging(std::chrono::hours(1));
        pid = hanging.child->pid();
        grandchild = hanging.grandchild;
    }
    EXPECT_TRUE(ended(pid));
    EXPECT_TRUE(ended(grandchild));
}

TEST(ChildProcess, AChildThatEndsGivesItsStatusAndItsOutput) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    testsupport::ChildProcess child([&] {
        if (write(fds[1], "done", 4) != 4) _exit(1);
        _exit(7);
    }, 10s);
    close(fds[1]);
    EXPECT_EQ(child.read_until_end(fds[0]), "done");
    close(fds[0]);
    EXPECT_EQ(testsupport::exit_status(child.wait()), 7);
    EXPECT_FALSE(child.timed_out());
}

}  // namespace
