// Running the loads of several inputs at once in child processes, their output passed on in input order.
#include "app/cli/jobs.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/cli/exit_status.h"
#include "app/cli/interrupt.h"

namespace app {

namespace {

// How often the run looks at its loads and at a signal to pass on to them.
constexpr useconds_t kPollMicroseconds = 20000;

// The descriptor on which a child of run_jobs hands over its results.
constexpr const char *kResultsVariable = "VESKAR_JOB_RESULTS_FD";

// One result per line, its fields separated by tabs; "\\", "\t" and "\n" inside a field.
std::string escaped(const std::string &field) {
    std::string out;
    for (char c : field) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::vector<std::string> unescaped_fields(const std::string &line) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\t') {
            fields.emplace_back();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            const char next = line[++i];
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

std::string encoded(const TableResult &result) {
    const std::vector<std::string> fields = {
        result.file, result.table, std::to_string(static_cast<int>(result.outcome)), std::to_string(result.status),
        result.reason, std::to_string(result.loaded), std::to_string(result.deleted), std::to_string(result.filtered),
        result.filtered_counted ? "1" : "0", std::to_string(result.last_record), std::to_string(result.size),
        result.sha256, std::to_string(result.seconds), result.renamed, result.indexes, result.index_counts,
        std::to_string(result.index_seconds), std::to_string(result.stars_null), std::to_string(result.bad_values_null)};
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += '\t';
        line += escaped(fields[i]);
    }
    return line + "\n";
}

std::vector<TableResult> decoded(const std::string &text) {
    std::vector<TableResult> results;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::vector<std::string> f = unescaped_fields(text.substr(start, end - start));
        if (f.size() != 19) continue;
        TableResult result;
        result.file = f[0];
        result.table = f[1];
        result.outcome = static_cast<TableOutcome>(std::atoi(f[2].c_str()));
        result.status = std::atoi(f[3].c_str());
        result.reason = f[4];
        result.loaded = std::atoll(f[5].c_str());
        result.deleted = std::atoll(f[6].c_str());
        result.filtered = std::atoll(f[7].c_str());
        result.filtered_counted = f[8] == "1";
        result.last_record = std::atoll(f[9].c_str());
        result.size = std::atoll(f[10].c_str());
        result.sha256 = f[11];
        result.seconds = std::atof(f[12].c_str());
        result.renamed = f[13];
        result.indexes = f[14];
        result.index_counts = f[15];
        result.index_seconds = std::atof(f[16].c_str());
        result.stars_null = std::atoll(f[17].c_str());
        result.bad_values_null = std::atoll(f[18].c_str());
        results.push_back(std::move(result));
    }
    return results;
}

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
    Capture out, err, results;
};

int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    const int signal_number = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    if (signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP) return 128 + signal_number;
    return exit_status::kFatal;
}

pid_t start(const std::string &self, std::vector<std::string> arguments, Job &job,
            const std::optional<std::string> &uid) {
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child != 0) return child;
    // The load ends with its run however the run ends (kill -9 included), as a
    // stop would end it; a run already gone by now leaves nothing to load for.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(exit_status::kFatal);
    // A session of its own: no terminal to ask the replace question on, where
    // several loads would ask at once; the run passes its signals on instead.
    setsid();
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || job.out.fd() < 0 || job.err.fd() < 0 || job.results.fd() < 0) _exit(exit_status::kFatal);
    dup2(in, STDIN_FILENO);
    dup2(job.out.fd(), STDOUT_FILENO);
    dup2(job.err.fd(), STDERR_FILENO);
    const int results = dup(job.results.fd());  // without close-on-exec
    setenv(kResultsVariable, std::to_string(results).c_str(), 1);
    if (uid) setenv("VESKAR_UID", uid->c_str(), 1);
    std::vector<char *> argv{const_cast<char *>(self.c_str())};
    for (std::string &argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(self.c_str(), argv.data());
    _exit(exit_status::kFatal);
}

// An input whose load was never started, said as veskar-cli says it.
JobResult not_tried(const std::string &input, const std::string &why, int status) {
    TableResult table;
    table.file = input;
    table.reason = "not tried: " + why;
    table.status = status;
    return {status, "", "veskar-cli: " + input + ": not loaded: " + why + "\n", {table}};
}

void pass_on(const JobResult &result) {
    std::fputs(result.out.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(result.err.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

bool started_by_a_run() { return std::getenv(kResultsVariable) != nullptr; }

void hand_over_results(const std::vector<TableResult> &tables) {
    const char *fd = std::getenv(kResultsVariable);
    if (fd == nullptr) return;
    std::string text;
    for (const TableResult &table : tables) text += encoded(table);
    const int out = std::atoi(fd);
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = write(out, text.data() + done, text.size() - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
}

std::vector<JobResult> run_jobs(const std::vector<std::string> &options, const std::vector<std::string> &inputs,
                                int jobs, const std::optional<std::string> &uid) {
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    std::vector<Job> all(inputs.size());
    std::size_t next = 0, printed = 0;
    int running = 0;
    bool passed_signal = false;
    // A signal reaches the children too, which stop after the statement in
    // flight; here the first one only stops starting more, a second ends at once.
    interrupt_load_changing();
    while (printed < all.size()) {
        while (running < jobs && next < all.size() && *interrupt_requested() == 0) {
            std::vector<std::string> arguments = options;
            arguments.push_back("--");
            arguments.push_back(inputs[next]);
            all[next].pid = start(self, arguments, all[next], uid);
            if (all[next].pid < 0) {
                all[next].done = true;
                all[next].result = not_tried(inputs[next], "cannot start its load", exit_status::kFatal);
            } else {
                ++running;
            }
            ++next;
        }
        if (next < all.size() && running == 0) {
            // Stopped by Ctrl-C before these were started.
            for (; next < all.size(); ++next) {
                all[next].done = true;
                all[next].result = not_tried(inputs[next], "the run was interrupted", interrupted_status());
            }
        }
        while (printed < all.size() && all[printed].done) pass_on(all[printed++].result);
        if (running == 0) continue;
        int wait_status = 0;
        const pid_t ended = waitpid(-1, &wait_status, WNOHANG);
        if (ended < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ended == 0) {
            if (*interrupt_requested() != 0 && !passed_signal) {
                for (const Job &job : all)
                    if (job.pid > 0 && !job.done) kill(job.pid, interrupted_status() - 128);
                passed_signal = true;
            }
            usleep(kPollMicroseconds);
            continue;
        }
        for (Job &job : all) {
            if (job.pid != ended || job.done) continue;
            job.done = true;
            job.result = {status_of(wait_status), job.out.text(), job.err.text(), decoded(job.results.text())};
            --running;
        }
    }
    interrupt_end_load();
    std::vector<JobResult> results;
    for (Job &job : all) results.push_back(std::move(job.result));
    return results;
}

}  // namespace app
