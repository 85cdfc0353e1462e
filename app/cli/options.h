// The command line of veskar-cli.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct CliOptions {
    bool help = false;
    bool version = false;
    bool assume_yes = false;
    bool all_types = false;  // --all-types: L, M, F, T and I fields too
    bool append = false;
    bool atomic = false;  // --atomic: the table changes only once every record is in
    bool describe = false;
    bool keep_going = false;  // --keep-going: a refused table fails alone
    std::optional<std::string> report;  // --report: FILE.csv or FILE.jsonl
    std::optional<std::string> start_after;  // --start-after: the record number after which a load resumes
    std::optional<std::string> base;
    std::optional<std::string> table;  // --table: the one table to load into
    std::optional<std::string> where;  // --where: filter items, UTF-8
    std::optional<std::string> sql;    // --sql: the script's file, "-" for standard output
    std::optional<std::string> dialect;  // --dialect: whom the script is for (oracle, mariadb, postgresql, sqlite)
    bool rename_fields = false;  // --rename-fields: names no server takes become loadable ones
    int batch = 0;  // --batch: rows per parameter array; -1 for a value that is no count
    bool skip_locked = false;  // --skip-locked: a table another load holds is skipped
    bool skip_loaded = false;  // --skip-loaded: a file loaded whole before is skipped (VESKAR_LOADS)
    int claim_stale = 60;  // --claim-stale: seconds without a heartbeat that make a claim stale; -1: no count
    int jobs = 1;   // --jobs: inputs loaded at once; -1 for a value that is no count
    // The options as given, each with its value, --jobs and --report left out: what a load of one input is run with.
    std::vector<std::string> passed_on;
    std::optional<std::string> encoding;  // --encoding: a code page iconv knows, or "auto"
    bool exact = false;                   // --exact: values as the file holds them
    std::vector<std::string> tables;
};

// Parses the arguments after the program name; on a mistake returns nothing
// and sets `error` to a one-line explanation.
std::optional<CliOptions> parse_cli_options(const std::vector<std::string> &arguments, std::string &error);

// The record number of --start-after: 0 without it, -1 when it is not one.
std::int32_t start_record(const CliOptions &options);

// The text of --help.
std::string cli_help();

}  // namespace app
