// Parsing the command line of veskar-cli, and its help.
#include "app/cli_options.h"

namespace app {

std::optional<CliOptions> parse_cli_options(const std::vector<std::string> &arguments, std::string &error) {
    CliOptions options;
    bool only_tables = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (only_tables || argument.empty() || argument[0] != '-') {
            options.tables.push_back(argument);
        } else if (argument == "--") {
            only_tables = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--yes" || argument == "-y") {
            options.assume_yes = true;
        } else if (argument == "--all-types") {
            options.all_types = true;
        } else if (argument == "--base") {
            if (i + 1 == arguments.size()) {
                error = "--base needs a data source";
                return std::nullopt;
            }
            options.base = arguments[++i];
        } else if (argument.rfind("--base=", 0) == 0) {
            options.base = argument.substr(7);
        } else {
            error = "unknown option " + argument + " (the password is never taken from the command line)";
            return std::nullopt;
        }
    }
    if (!options.help && options.tables.empty()) {
        error = "no table named";
        return std::nullopt;
    }
    return options;
}

std::string cli_help() {
    return R"(Usage: veskar-cli [--base SOURCE] [--yes] [--all-types] TABLE...

Loads each TABLE.dbf of the current directory (cp866) into a database table of
the same name, as the button "OK !" of the window veskar does: the table is
created from the file's fields (an existing one is replaced only when you
confirm), and every record not marked deleted is inserted. The tables are
loaded in order, on one connection. TABLE is the file's name without .dbf
(KADR for KADR.dbf) and must be a plain identifier: a Latin letter, then
Latin letters, digits, "_", "$" or "#".

Options:
  --base SOURCE  the data source (instead of the setting BaseDefault):
                   empty            the SQLite file veskar.db in the current directory
                   FILE.db, FILE.sqlite, FILE.sqlite3 or a path with "/"
                                    that SQLite file (created when missing)
                   anything else    an ODBC data source of that name
  --yes, -y      when there is no terminal to ask, answer Yes to the question
                 whether to replace an existing table (without it: No); on a
                 terminal the question is asked
  --all-types    also load the field types the window refuses (the setting
                 AllTypes=1 does the same):
                   L logical   CHAR(1): 'T' for T/t/Y/y, 'F' for F/f/N/n,
                               NULL for ? and blank
                   M memo      CLOB: the text from the memo file beside the
                               table (TABLE.dbt or TABLE.fpt, any letter case),
                               converted as character fields are; NULL for no
                               memo; binary memos are refused
                   F float     as N, NUMBER(length,decimals)
                   T date-time NUMBER(14): YYYYMMDDHHMMSS, NULL when empty
                   I integer   NUMBER(11): the 32-bit number of its 4 bytes
                 any other type is refused naming the field and its type; a
                 missing or damaged memo file ends the load (exit status 3)
                 before an existing table is dropped
  --help, -h     this text

The user/password pair (user/password, with the "/") comes from the
environment variable VESKAR_UID, else from the setting UidDefault, else it is
asked for on the terminal without echo. It is never taken from the command
line.

Settings: $XDG_CONFIG_HOME/veskar/veskar.conf (default
~/.config/veskar/veskar.conf), lines Name=value:
  BaseDefault=SOURCE     the data source (VESKAR_BASE overrides it)
  UidDefault=USER/PASS   the user/password (VESKAR_UID overrides it); ignored,
                         with a warning, unless only you may read the file
  AllTypes=1             as --all-types (read by veskar-cli only)

Messages are written to standard output as "CAPTION: text", errors to
standard error; a progress bar is drawn on standard error when it is a
terminal.

Exit status: 0 every table was loaded; 1 a table was refused or not
replaced, or the command line was wrong; 2 a database error; 3 a fatal error
of the table library (its message follows "System: " on standard error).
)";
}

}  // namespace app
