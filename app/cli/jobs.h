// veskar-cli --jobs: several inputs loaded at once, each by a veskar-cli of its own on its own connection.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli/run_summary.h"

namespace app {

// What one input's load gave: its exit status, what it printed, and its
// tables' results as the child handed them over (none when it could not).
struct JobResult {
    int status = 0;
    std::string out, err;
    std::vector<TableResult> tables;
};

// True in a load that --jobs started, whose run has already said what it says once.
bool started_by_a_run();

// In a load that --jobs started: hands the run's results to the parent; nothing otherwise.
void hand_over_results(const std::vector<TableResult> &tables);

// Loads each of `inputs` with a veskar-cli of its own (this program again,
// with `options` and that one input), at most `jobs` at a time, each in a
// session of its own: without a terminal it answers the replace question as
// --yes says, and the run passes the first signal on to the loads running. `uid`
// (UTF-8), when given, reaches the children through their environment, so
// the operator is asked for it once. Each child's output is passed on to
// standard output and error, whole and in input order, as soon as every
// input before it has ended. After a signal no further input is started.
// Gives the results in input order.
std::vector<JobResult> run_jobs(const std::vector<std::string> &options, const std::vector<std::string> &inputs,
                                int jobs, const std::optional<std::string> &uid);

}  // namespace app
