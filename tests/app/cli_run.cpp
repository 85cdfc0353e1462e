// Running veskar-cli as a child process for the tests.
#include "tests/app/cli_run.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

namespace apptest {

void CliTest::SetUp() {
    dir_ = testsupport::make_temp_dir("veskar-cli");
    std::filesystem::copy_file(std::string(VESKAR_SOURCE_DIR) + "/samples/KADR.dbf", dir_ + "/KADR.dbf");
    env_ = {{"VESKAR_UID", "scott/tiger"}, {"XDG_CONFIG_HOME", dir_ + "/config"}, {"HOME", dir_}};
}

// Far above what a load of the test tables takes, even in the sanitizer build on a
// busy machine, where a loader may also wait for two others' loads of its table.
constexpr std::chrono::seconds kChildLimit{180};

void CliTest::TearDown() {
    children_.clear();  // a child still running is ended with its group
    std::filesystem::remove_all(dir_);
}

pid_t CliTest::spawn(const std::vector<std::string> &arguments, int out, int err) {
    return spawn_prepared(arguments, [&] {
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
    });
}

pid_t CliTest::spawn_prepared(const std::vector<std::string> &arguments, const std::function<void()> &prepare) {
    std::vector<std::string> environment;
    for (const auto &[name, value] : env_) environment.push_back(name + "=" + value);
    std::vector<char *> envp, argv{const_cast<char *>(VESKAR_CLI)};
    for (auto &entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> copies = arguments;
    for (auto &argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // A session of its own: no controlling terminal, so nobody can be asked.
    children_.push_back(std::make_unique<testsupport::ChildProcess>([&] {
        if (chdir(dir_.c_str()) != 0) _exit(125);
        prepare();
        execve(VESKAR_CLI, argv.data(), envp.data());
        _exit(126);
    }, kChildLimit));
    return children_.back()->pid();
}

pid_t CliTest::script_into_full_pipe(const std::string &table, const std::string &err_path, int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
    fcntl(ends[0], F_SETPIPE_SZ, 4096);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t child = spawn({"--sql", "-", table}, ends[1], err);
    close(ends[1]);
    close(err);
    // Full: the writer then waits for the reader.
    const int capacity = fcntl(ends[0], F_GETPIPE_SZ);
    int available = 0;
    while (ioctl(ends[0], FIONREAD, &available) == 0 && available < capacity)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return child;
}

testsupport::ChildProcess *CliTest::child_of(pid_t pid) {
    for (const auto &child : children_)
        if (child->pid() == pid) return child.get();
    return nullptr;
}

int CliTest::wait_for(pid_t pid) {
    testsupport::ChildProcess *child = child_of(pid);
    if (child == nullptr) return -1;
    const int status = child->wait();
    EXPECT_FALSE(child->timed_out()) << "veskar-cli did not end within its limit";
    return testsupport::exit_status(status);
}

CliRun CliTest::run(const std::vector<std::string> &arguments, bool error_on_terminal) {
    const std::string out_path = dir_ + "/.out", err_path = dir_ + "/.err";
    int terminal = -1, terminal_side = -1;
    if (error_on_terminal && openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = error_on_terminal ? terminal_side
                                      : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t child = spawn(arguments, out, err);
    close(out);
    close(err);
    CliRun result;
    if (error_on_terminal) {
        result.err = child_of(child)->read_until_end(terminal);
        close(terminal);
    }
    result.status = wait_for(child);
    result.out = testsupport::read_file(out_path);
    if (!error_on_terminal) result.err = testsupport::read_file(err_path);
    return result;
}

CliRun CliTest::run_meanwhile(const std::vector<std::string> &arguments,
                              const std::function<void(pid_t)> &meanwhile) {
    const std::string out_path = dir_ + "/.out", err_path = dir_ + "/.err";
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t child = spawn(arguments, out, err);
    close(out);
    close(err);
    meanwhile(child);
    CliRun result;
    result.status = wait_for(child);
    result.out = testsupport::read_file(out_path);
    result.err = testsupport::read_file(err_path);
    return result;
}

long interrupted_after(const std::string &err, const std::string &table) {
    std::smatch match;
    const std::regex line(table + ": interrupted after ([0-9]+) records(, up to record [0-9]+ of the file)?; the "
                                  "table is incomplete\n");
    if (!std::regex_search(err, match, line)) return -1;
    return std::stol(match[1].str());
}

}  // namespace apptest
