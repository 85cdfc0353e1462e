// Child processes of a test, bounded in time and ended with their process group.
#include "tests/support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

namespace testsupport {

ChildProcess::ChildProcess(const std::function<void()> &in_child, std::chrono::milliseconds limit)
    : deadline_(std::chrono::steady_clock::now() + limit) {
    const pid_t parent = getpid();
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        setsid();
        // Ended with the test process, even when the test process is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        in_child();
        _exit(126);
    }
}

ChildProcess::~ChildProcess() { kill_group(); }

std::string ChildProcess::read_until_end(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill_group();
            timed_out_ = true;
            break;
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) continue;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the end, or EIO once a terminal's other side is closed
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

int ChildProcess::wait() {
    while (!reaped_ && pid_ > 0) {
        int status = 0;
        // Seen ended but not yet reaped, so its number still names its group: what
        // the child left running there is ended before the number is given back.
        siginfo_t info{};
        const int seen = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        if (seen < 0 && errno == ECHILD) {
            reaped_ = true;  // by the test itself, with waitpid
            break;
        }
        if (seen == 0 && info.si_pid == pid_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            reaped_ = true;
            status_ = status;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline_) {
            timed_out_ = true;
            kill_group();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

void ChildProcess::kill_group() {
    // Once reaped (here, or by the test with waitpid), the number may belong to another process.
    if (pid_ <= 0 || reaped_) return;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD) {
        reaped_ = true;
        return;
    }
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    status_ = status;
}

int exit_status(int wait_status) {
    return wait_status >= 0 && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

}  // namespace testsupport
