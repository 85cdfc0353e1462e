// The command line of veskar-cli.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace app {

struct CliOptions {
    bool help = false;
    bool version = false;
    bool assume_yes = false;
    bool all_types = false;  // --all-types: the further types of the field-type table too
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
    bool native_types = false;            // --native-types: the table in the server's own types
    bool indexes = false;                 // --indexes: the table's NTX indexes become the table's indexes
    std::vector<std::string> index_files;  // --index: index files made whatever their stamp
    std::optional<std::string> bad_values;  // --bad-values: "refuse" (the default) or "null"
    std::vector<std::string> tables;
    // A line for each option given that others given turn off ("--encoding turns off --batch: ...").
    std::vector<std::string> turned_off;
};

// The groups of --help and of the manual page, in their order.
enum class OptionGroup { Input, Target, Rules, Migration, Speed, Output };

// The group's heading: "Input", "Target", ...
const char *group_title(OptionGroup group);

// What an option turns off when both are given: the other option and what is then lost.
struct TurnsOff {
    const char *option = nullptr;
    const char *effect = nullptr;  // "the rows go as statements, not as parameter arrays"
};

// One option, the one source of its parsing, --help, the manual page and the
// shell completion. Adding an option is adding a row.
struct OptionRow {
    const char *name;
    const char *alias;  // a short spelling, or nullptr
    const char *value;  // the value's name; empty for a switch (FILE completes file names)
    OptionGroup group;
    std::function<void(CliOptions &, const std::string &)> set;
    const char *summary;  // --help: one short line
    std::string manual;   // the manual page: the whole text; a line indented by two blanks is shown as it stands
    const char *excludes = nullptr;  // an option that cannot go with this one
    TurnsOff turns_off = {};
    const char *choices = nullptr;  // the values the shell completes, separated by blanks
};

// Every option, in the order of --help within each group.
const std::vector<OptionRow> &option_rows();

// "--encoding", "--encoding and --exact", "--a, --b and --c".
std::string listed(const std::vector<std::string> &names);

// "--encoding and --exact turn off --batch: ...", a line for each option turned
// off by others among `given` (every option when `given` is nullptr).
std::vector<std::string> turned_off_lines(const std::set<std::string> *given);

// Parses the arguments after the program name; on a mistake returns nothing
// and sets `error` to a one-line explanation.
std::optional<CliOptions> parse_cli_options(const std::vector<std::string> &arguments, std::string &error);

// The record number of --start-after: 0 without it, -1 when it is not one.
std::int32_t start_record(const CliOptions &options);

// The text of --help: short, grouped; the whole text is the manual page's.
std::string cli_help();

// The nearest option to an unknown one ("--rename-fields" for "--renam-fields"); empty when none is near.
std::string nearest_option(const std::string &unknown);

}  // namespace app
