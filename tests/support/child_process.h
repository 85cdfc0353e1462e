// Child processes of a test: each in a process group of its own, with a time limit, ended with its group.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

// Forks a child that runs `in_child` (which execs or calls _exit) as the
// leader of a new session and process group. The child dies with the test
// process, and the whole group is killed when the time limit passes or when
// this object goes, so neither a hung child nor its own children outlive
// the test, whether it ended or failed.
class ChildProcess {
public:
    ChildProcess(const std::function<void()> &in_child, std::chrono::milliseconds limit);
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return pid_; }

    // Reads `fd` until its end or the time limit; gives what was read.
    std::string read_until_end(int fd);

    // Waits until the child ends or the time limit passes (then kills the
    // group); gives the wait status (-1 when the test reaped the child itself
    // with waitpid). Whatever the child left in its group is ended too.
    int wait();

    // The limit passed and the group was killed.
    bool timed_out() const { return timed_out_; }

    // Kills the group now and reaps the child.
    void kill_group();

private:
    std::chrono::steady_clock::time_point deadline_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    bool timed_out_ = false;
    int status_ = -1;
};

// The child's exit status, or -1 when it did not exit (killed, timed out).
int exit_status(int wait_status);

}  // namespace testsupport
