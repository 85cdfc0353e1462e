// Parsing the command line of veskar-cli, and its help.
#include "app/cli/options.h"

#include "app/load/identifier.h"

namespace app {

namespace {

// The options that take a value, as "--name VALUE" or "--name=VALUE".
std::optional<std::string> *value_option(CliOptions &options, const std::string &name) {
    if (name == "--base") return &options.base;
    if (name == "--table") return &options.table;
    if (name == "--where") return &options.where;
    if (name == "--sql") return &options.sql;
    return nullptr;
}

std::string checked(const CliOptions &options) {
    if (options.help || options.version) return "";
    if (options.tables.empty()) return "no table named";
    if (options.table && !is_plain_identifier(*options.table))
        return "--table " + *options.table +
               ": not a plain identifier (a Latin letter, then Latin letters, digits, _, $ or #)";
    if (options.table && options.tables.size() > 1 && !options.append)
        return "--table names one table for one input; several inputs go into one table only with --append";
    if (options.describe && options.sql) return "--describe and --sql do not go together";
    if (options.sql && options.sql->empty()) return "--sql needs a file (- for standard output)";
    return "";
}

}  // namespace

std::optional<CliOptions> parse_cli_options(const std::vector<std::string> &arguments, std::string &error) {
    CliOptions options;
    bool only_tables = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        const std::string name = argument.substr(0, argument.find('='));
        if (only_tables || argument.empty() || argument[0] != '-') {
            options.tables.push_back(argument);
        } else if (argument == "--") {
            only_tables = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--yes" || argument == "-y") {
            options.assume_yes = true;
        } else if (argument == "--append") {
            options.append = true;
        } else if (argument == "--describe") {
            options.describe = true;
        } else if (argument == "--all-types") {
            options.all_types = true;
        } else if (std::optional<std::string> *value = value_option(options, name)) {
            if (name.size() < argument.size()) {
                *value = argument.substr(name.size() + 1);
            } else if (i + 1 < arguments.size()) {
                *value = arguments[++i];
            } else {
                error = name + " needs a value";
                return std::nullopt;
            }
        } else {
            error = "unknown option " + argument + " (the password is never taken from the command line)";
            return std::nullopt;
        }
    }
    error = checked(options);
    if (!error.empty()) return std::nullopt;
    return options;
}

std::string cli_help() {
    return R"(Usage: veskar-cli [OPTION]... TABLE...

Loads each TABLE into a database table, as the button "OK !" of the window
veskar does: the table is created from the file's fields (an existing one is
replaced only when you confirm), and every record not marked deleted is
inserted, its text turned from cp866 into the database's. The tables are
loaded in order, on one connection. After each load a line says how much
went in: "KADR: 285 records loaded, 15 deleted skipped".

TABLE is either
  a bare name   KADR loads KADR.dbf of the current directory into KADR; it
                must be a plain identifier: a Latin letter, then Latin
                letters, digits, "_", "$" or "#";
  a file path   an argument holding a "/" or ending in ".dbf" (any letter
                case): ../archive/KADR.DBF loads that file into KADR. The
                file's base name without its extension must be a plain
                identifier.

Options:
  --base SOURCE  the data source (instead of the setting BaseDefault):
                   empty            the SQLite file veskar.db in the current directory
                   FILE.db, FILE.sqlite, FILE.sqlite3 or a path with "/"
                                    that SQLite file (created when missing)
                   anything else    an ODBC data source of that name
  --table NAME   load into the table NAME (a plain identifier) instead of
                 the file's name; one TABLE only, unless with --append
  --append       insert into the existing table without asking and without
                 dropping it; its columns must be the file's, the same names
                 in the same order, or nothing is inserted (both lists are
                 shown, exit status 1). A missing table is created as
                 without --append. Several files into one table:
                   veskar-cli --append --table KADR jan/KADR.DBF feb/KADR.DBF
  --where CONDITION
                 load only the records that pass the table library's record
                 filter. A condition is a field name, an operator and a
                 value, without blanks between: = != > >= < <= and { (the
                 value occurs in the field, ignoring letter case); RECNO
                 stands for the record number. Conditions joined by "&" must
                 all hold; items separated by "|" are alternatives:
                   --where 'FAM{Иван&OTDEL>=5|RECNO<=10'
                 The value is typed in UTF-8 and compared as the cp866 text
                 the table holds; >, >=, <, <=, RECNO and = or != on a
                 numeric field compare numbers. A condition the filter
                 cannot read (no operator, an unknown field, a value that is
                 not a number where one is compared) is refused before
                 anything touches the database. The line after the load
                 says how many records the filter passed over.
  --describe     connect to nothing; print, for each TABLE, the file's path,
                 its version and code-page bytes, the record counts from the
                 header and from the file size, the deleted records, the
                 fields and the CREATE TABLE statement a load would send, or
                 why a load would refuse the file. Exit status as for a load.
  --sql FILE     connect to nothing; write every statement the load would
                 send, one per line ending in ";", in UTF-8, to FILE ("-":
                 standard output, the messages then go to standard error).
                 Existence tests are not written: a table counts as existing
                 only when the script itself created it. DROP TABLE is
                 written with --yes (never with --append).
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
  --yes, -y      when there is no terminal to ask, answer Yes to the question
                 whether to replace an existing table (without it: No); on a
                 terminal the question is asked
  --version      the program's name and version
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

Messages are written to standard output as "CAPTION: text", errors and
warnings to standard error; a progress bar is drawn on standard error when
it is a terminal. A file whose header names a code page other than cp866
(for example 0xC9, cp1251) gets a warning and is loaded as cp866. A table
the library refuses gets a line naming the field and why after its message.

Ctrl-C during a load stops it after the statement in flight; what was sent
stays in the table, which is then incomplete. A second Ctrl-C ends at once.

Exit status: 0 every table was loaded; 1 a table was refused or not
replaced, or the command line was wrong; 2 a database error (after a failed
connection the remaining tables are not loaded); 3 a fatal error of the
table library (its message follows "System: " on standard error); 130
interrupted by Ctrl-C.
)";
}

}  // namespace app
