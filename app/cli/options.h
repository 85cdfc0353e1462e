// The command line of veskar-cli.
#pragma once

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
    std::optional<std::string> base;
    std::optional<std::string> table;  // --table: the one table to load into
    std::optional<std::string> where;  // --where: filter items, UTF-8
    std::optional<std::string> sql;    // --sql: the script's file, "-" for standard output
    std::optional<std::string> dialect;  // --dialect: whom the script is for (oracle, mariadb, postgresql, sqlite)
    bool rename_fields = false;  // --rename-fields: names no server takes become loadable ones
    std::optional<std::string> encoding;  // --encoding: a code page iconv knows, or "auto"
    bool exact = false;                   // --exact: values as the file holds them
    std::vector<std::string> tables;
};

// Parses the arguments after the program name; on a mistake returns nothing
// and sets `error` to a one-line explanation.
std::optional<CliOptions> parse_cli_options(const std::vector<std::string> &arguments, std::string &error);

// The text of --help.
std::string cli_help();

}  // namespace app
