// Running veskar-cli as a child process for the tests.
#include "tests/app/cli_run.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace apptest {

void CliTest::SetUp() {
    dir_ = testsupport::make_temp_dir("veskar-cli");
    std::filesystem::copy_file(std::string(VESKAR_SOURCE_DIR) + "/samples/KADR.dbf", dir_ + "/KADR.dbf");
    env_ = {{"VESKAR_UID", "scott/tiger"}, {"XDG_CONFIG_HOME", dir_ + "/config"}, {"HOME", dir_}};
}

void CliTest::TearDown() { std::filesystem::remove_all(dir_); }

pid_t CliTest::spawn(const std::vector<std::string> &arguments, int out, int err) {
    std::vector<std::string> environment;
    for (const auto &[name, value] : env_) environment.push_back(name + "=" + value);
    std::vector<char *> envp, argv{const_cast<char *>(VESKAR_CLI)};
    for (auto &entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> copies = arguments;
    for (auto &argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        setsid();  // no controlling terminal: nobody can be asked
        if (chdir(dir_.c_str()) != 0) _exit(125);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(VESKAR_CLI, argv.data(), envp.data());
        _exit(126);
    }
    return child;
}

int CliTest::wait_for(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
        char buffer[4096];
        ssize_t got;
        while ((got = read(terminal, buffer, sizeof buffer)) > 0) result.err.append(buffer, static_cast<std::size_t>(got));
        close(terminal);
    }
    result.status = wait_for(child);
    result.out = testsupport::read_file(out_path);
    if (!error_on_terminal) result.err = testsupport::read_file(err_path);
    return result;
}

}  // namespace apptest
