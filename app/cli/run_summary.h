// What a run of veskar-cli did to each of its tables: the results its summary
// at the end and its report (--report) are made of.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace app {

enum class TableOutcome {
    Loaded,       // created or appended to, and filled
    Written,      // --sql: its statements were written to the script
    Interrupted,  // stopped on request; the table holds what was sent
    Refused,      // an input, the filter or the table library refused it
    NotReplaced,  // the table exists and was not confirmed for replacing
    Failed,       // a database error
    Skipped,      // not tried (no connection, or the run was stopped)
};

// The word for the outcome in the summary and the report: "loaded", "not replaced", ...
const char *outcome_name(TableOutcome outcome);

struct TableResult {
    std::string file;   // the file as the user named it, UTF-8
    std::string table;  // the table it goes into, UTF-8
    TableOutcome outcome = TableOutcome::Skipped;
    int status = 0;      // the exit status this table gives the run
    std::string reason;  // why it was not loaded, UTF-8; empty when it was
    std::int64_t loaded = 0;    // records sent (or written)
    std::int64_t deleted = 0;   // records marked deleted, skipped
    std::int64_t filtered = 0;  // live records the filter passed over
    bool filtered_counted = false;  // a filter was given, so `filtered` means something
    std::int64_t last_record = 0;   // the file's record number of the last record sent; 0: none
    std::int64_t size = -1;     // the file's size in bytes; -1: not looked at
    std::string sha256;         // of the file's bytes, in hex; empty: not computed
    std::int64_t stars_null = 0;       // numbers of only * loaded as NULL
    std::int64_t bad_values_null = 0;  // values --bad-values null loaded as NULL
    std::string renamed;        // --rename-fields: "FIELD->COLUMN" pairs joined by "; ", UTF-8
    std::string indexes;        // --indexes: what became of each index file, joined by "; "
    std::string index_counts;   // ", 2 indexes made, 1 not"; empty without index files
    double index_seconds = 0;   // spent creating the indexes
    double seconds = 0;
};

// The results of a run in the order its tables were taken.
class RunSummary {
public:
    // Starts the clock of a table; finish() stops it and keeps the result.
    void start() { started_ = std::chrono::steady_clock::now(); }
    void finish(TableResult result);
    // Keeps a result timed elsewhere (a load of --jobs in a process of its own) as it is.
    void keep(TableResult result) { tables_.push_back(std::move(result)); }

    const std::vector<TableResult> &tables() const { return tables_; }
    // The worst status of the tables (0 for none): the run's exit status.
    int worst_status() const;
    // A line of totals, then one line per table: what became of it, with its counts or its reason.
    void print(std::FILE *out) const;

private:
    std::vector<TableResult> tables_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// The summary's line for one table, without its indent or line end.
std::string summary_line(const TableResult &result);

}  // namespace app
