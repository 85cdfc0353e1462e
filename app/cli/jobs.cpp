// Running the loads of several inputs at once in child processes, their output passed on in input order.
#include "app/cli/jobs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/cli/exit_status.h"
#include "app/cli/interrupt.h"

namespace app {

namespace {

// A child's standard output or error: a file in memory, read once it has ended.
class Capture {
public:
    Capture() : fd_(memfd_create("veskar-job", MFD_CLOEXEC)) {}
    ~Capture() {
        if (fd_ >= 0) close(fd_);
    }
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    int fd() const { return fd_; }
    std::string text() const {
        std::string bytes;
        char buffer[8192];
        ssize_t got;
        for (off_t at = 0; (got = pread(fd_, buffer, sizeof buffer, at)) > 0; at += got)
            bytes.append(buffer, static_cast<std::size_t>(got));
        return bytes;
    }

private:
    int fd_;
};

struct Job {
    pid_t pid = -1;
    bool done = false;
    JobResult result;
    Capture out, err;
};

int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGINT) return exit_status::kInterrupted;
    return exit_status::kFatal;
}

pid_t start(const std::string &self, std::vector<std::string> arguments, Job &job,
            const std::optional<std::string> &uid) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child != 0) return child;
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || job.out.fd() < 0 || job.err.fd() < 0) _exit(exit_status::kFatal);
    dup2(in, STDIN_FILENO);
    dup2(job.out.fd(), STDOUT_FILENO);
    dup2(job.err.fd(), STDERR_FILENO);
    if (uid) setenv("VESKAR_UID", uid->c_str(), 1);
    std::vector<char *> argv{const_cast<char *>(self.c_str())};
    for (std::string &argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(self.c_str(), argv.data());
    _exit(exit_status::kFatal);
}

void pass_on(const JobResult &result) {
    std::fputs(result.out.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(result.err.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::vector<JobResult> run_jobs(const std::vector<std::string> &options, const std::vector<std::string> &inputs,
                                int jobs, const std::optional<std::string> &uid) {
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    std::vector<Job> all(inputs.size());
    std::size_t next = 0, printed = 0;
    int running = 0;
    // A Ctrl-C reaches the children too; here it only stops starting more.
    set_transfer_running(true);
    while (printed < all.size()) {
        while (running < jobs && next < all.size() && *interrupt_requested() == 0) {
            std::vector<std::string> arguments = options;
            arguments.push_back("--");
            arguments.push_back(inputs[next]);
            all[next].pid = start(self, arguments, all[next], uid);
            if (all[next].pid < 0) {
                all[next].done = true;
                all[next].result = {exit_status::kFatal, "", "veskar-cli: " + inputs[next] + ": cannot start a load\n"};
            } else {
                ++running;
            }
            ++next;
        }
        if (next < all.size() && running == 0) {
            // Stopped by Ctrl-C before these were started.
            for (; next < all.size(); ++next) {
                all[next].done = true;
                all[next].result = {exit_status::kInterrupted, "", "veskar-cli: " + inputs[next] + ": not loaded: interrupted\n"};
            }
        }
        while (printed < all.size() && all[printed].done) pass_on(all[printed++].result);
        if (running == 0) continue;
        int wait_status = 0;
        const pid_t ended = waitpid(-1, &wait_status, 0);
        if (ended < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (Job &job : all) {
            if (job.pid != ended || job.done) continue;
            job.done = true;
            job.result = {status_of(wait_status), job.out.text(), job.err.text()};
            --running;
        }
    }
    set_transfer_running(false);
    std::vector<JobResult> results;
    for (Job &job : all) results.push_back(std::move(job.result));
    return results;
}

}  // namespace app
