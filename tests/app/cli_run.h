// veskar-cli as a child process, in a fresh working folder with the sample KADR.dbf.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/load_fixture.h"
#include "tests/support/child_process.h"

namespace apptest {

struct CliRun {
    int status = -1;
    std::string out, err;
};

class CliTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts veskar-cli in the working folder, without a controlling terminal
    // and with no input, its standard output and error on the given descriptors.
    // The child has a time limit and is ended with its group at the test's end.
    pid_t spawn(const std::vector<std::string> &arguments, int out, int err);
    // The same with `prepare` run in the child (its descriptors, its user) instead of the redirections.
    pid_t spawn_prepared(const std::vector<std::string> &arguments, const std::function<void()> &prepare);

    // Runs veskar-cli to its end; standard error goes to a terminal of its own when asked.
    CliRun run(const std::vector<std::string> &arguments, bool error_on_terminal = false);

    // Runs veskar-cli to its end as run() does, `meanwhile` called with its process id once it started.
    CliRun run_meanwhile(const std::vector<std::string> &arguments, const std::function<void(pid_t)> &meanwhile);

    // Starts `--sql - TABLE` writing to a small pipe nobody reads yet (ends[0]
    // stays open for the test), its messages to `err_path`, and waits until
    // the pipe is full: the load then waits inside its transfer.
    pid_t script_into_full_pipe(const std::string &table, const std::string &err_path, int ends[2]);

    // Waits for the child, at most to its limit; its exit status, -1 when it did not exit.
    int wait_for(pid_t child);

    std::string db() const { return dir_ + "/veskar.db"; }

    std::string dir_;
    std::map<std::string, std::string> env_;

    testsupport::ChildProcess *child_of(pid_t pid);

private:

    std::vector<std::unique_ptr<testsupport::ChildProcess>> children_;
};

// The N of "TABLE: interrupted after N records[, up to record R of the file]; the table is incomplete"; -1
// without that line.
long interrupted_after(const std::string &err, const std::string &table);

}  // namespace apptest
