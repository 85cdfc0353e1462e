// What the ODBC benchmarks share: running programs, reading files, the generated personnel table.
#include "bench/odbc/bench_support.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tests/support/dbf_writer.h"

namespace bench {
namespace {

// In a child: standard input or output from a file, then the program; never returns.
[[noreturn]] void exec_with(const std::vector<std::string> &args, const std::string &input, const std::string &output) {
    // An empty name keeps the inherited descriptor, which is how run_pipeline's pipe ends reach
    // the program.
    if (!input.empty()) {
        const int fd = open(input.c_str(), O_RDONLY);
        // _exit rather than exit: the child inherits the atexit list, and running
        // ServerSandbox::stop from here would shut down the server still in use.
        if (fd < 0 || dup2(fd, 0) < 0) _exit(126);
        close(fd);
    }
    if (!output.empty()) {
        const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
        close(fd);
    }
    std::vector<char *> argv;
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    // Returns only on failure, so the line after it is reached just when the program could not be
    // started.
    execvp(argv[0], argv.data());
    _exit(127);
}

// The sandbox of the run, for stop() at exit.
std::string sandbox_script;
// Empty until a ServerSandbox is constructed, and stop() does nothing as long as it is. These are
// globals because atexit takes a function without arguments.
std::string sandbox_dir;

// Gives the program's own status, 128 if it did not exit normally (a signal, for example), and -1
// if waiting failed.
int exit_status_of(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

int run_program(const std::vector<std::string> &args, const std::string &input, const std::string &output) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) exec_with(args, input, output);
    return exit_status_of(child);
}

int run_pipeline(const std::vector<std::string> &first, const std::vector<std::string> &second,
                 const std::string &output) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1;
    const pid_t writer = fork();
    if (writer == 0) {
        // Once the end is duplicated to descriptor 1, both originals are closed: a write end left
        // open anywhere keeps the reader from seeing the end of its input.
        dup2(pipe_ends[1], 1);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        exec_with(first, {}, {});
    }
    const pid_t reader = writer < 0 ? -1 : fork();
    if (reader == 0) {
        dup2(pipe_ends[0], 0);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        exec_with(second, {}, output);
    }
    // The parent must drop its copies before waiting. With its write end open, a second program
    // that reads to the end of input would never finish.
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    const int first_status = writer < 0 ? -1 : exit_status_of(writer);
    const int second_status = reader < 0 ? -1 : exit_status_of(reader);
    // A first program ending with 2 gives 1 whatever the second did; if the first gives 0 and the
    // second 3, the result is 3.
    return first_status != 0 ? 1 : second_status;
}

ServerSandbox::ServerSandbox(const std::string &script, const std::string &dir, const std::string &server) {
    sandbox_script = script;
    sandbox_dir = dir;
    // read_text gives an empty string for a file that is not there, so a missing UNAVAILABLE
    // counts as a started server.
    if (run_program({script, "start", dir, "--durable"}) != 0 || !read_text(dir + "/UNAVAILABLE").empty())
        throw std::runtime_error("the " + server + " sandbox did not start");
    std::atexit(stop);
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
    // password() reads from the sandbox directory, so this comes after the start. Programs run
    // later inherit all three variables.
    setenv("VESKAR_UID", ("veskar/" + password()).c_str(), 1);
}

ServerSandbox::~ServerSandbox() { stop(); }

std::string ServerSandbox::password() { return read_text(sandbox_dir + "/password"); }

void ServerSandbox::stop() {
    // Both the destructor and the exit handler call this; the flag lets the stop script run only
    // once.
    static bool stopped = false;
    if (stopped || sandbox_dir.empty()) return;
    stopped = true;
    run_program({sandbox_script, "stop", sandbox_dir});
}

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_personnel_table(const std::string &path, int records, int post_length) {
    const std::vector<testsupport::DbfField> fields = {
        {"TABN", 'N', 6, 0},   {"FAM", 'C', 20, 0},   {"IMA", 'C', 15, 0},   {"OTCH", 'C', 20, 0},
        {"DOLG", 'C', post_length, 0}, {"OKLAD", 'N', 12, 2}, {"STAJ", 'N', 3, 0},   {"DATR", 'D', 8, 0},
        {"DATP", 'D', 8, 0},
    };
    const std::vector<std::string> surnames = {"Иванов", "Петренко", "Сидорова", "О'Коннор", "Щукин", "Ёлкина"};
    const std::vector<std::string> names = {"Пётр", "Мария", "Олег", "Анна", "Юрий"};
    const std::vector<std::string> posts = {"инженер-технолог 1 категории; цех 3",
                                            "бухгалтер", "старший научный сотрудник отдела C:\\ДОК"};
    std::vector<testsupport::DbfRecord> rows;
    rows.reserve(static_cast<std::size_t>(records));
    for (int i = 0; i < records; ++i) {
        testsupport::DbfRecord row;
        // Records 7, 27, 47 and so on: 5000 of 100000.
        row.deleted = i % 20 == 7;
        // The first date stays valid because the day runs from 1 to 28 and the month from 1 to 12:
        // i = 59 gives 19991204. The second is a 1 January from 1990 to 2019, empty for every
        // ninth record.
        row.values = {
            std::to_string(i + 1),
            testsupport::cp866(surnames[static_cast<std::size_t>(i) % surnames.size()]),
            testsupport::cp866(names[static_cast<std::size_t>(i) % names.size()]),
            testsupport::cp866("Иванович"),
            testsupport::cp866(posts[static_cast<std::size_t>(i) % posts.size()]),
            std::to_string(1000 + i % 90000) + "." + std::to_string(10 + i % 90),
            std::to_string(i % 40),
            std::to_string(19400101 + (i % 60) * 10000 + (i % 12) * 100 + i % 28),
            i % 9 == 0 ? std::string() : std::to_string(19900101 + (i % 30) * 10000),
        };
        rows.push_back(std::move(row));
    }
    testsupport::write_dbf(path, fields, rows);
}

}  // namespace bench
