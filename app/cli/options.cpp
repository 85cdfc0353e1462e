// The command line of veskar-cli: one table of options, from which the parser and --help are built.
#include "app/cli/options.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>

#include "app/cli/report.h"
#include "app/cli/encoding.h"
#include "app/load/field_types.h"
#include "app/load/identifier.h"
#include "platform/dialect.h"

namespace app {

namespace {

constexpr int kMaxBatch = 100000;
constexpr int kMaxJobs = 64;

// A whole number from 1 to `most`; -1 for anything else.
int count_from_one_to(const std::string &value, int most) {
    if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos) return -1;
    const int count = std::stoi(value);
    return count >= 1 && count <= most ? count : -1;
}

// One option: how it is written, the value it takes (empty: none), what it sets,
// and its lines in --help (each line after the first is indented under the first).
struct OptionRow {
    const char *name;
    const char *alias;  // a short spelling, or nullptr
    const char *value;  // the value's name in --help; empty for a switch
    std::function<void(CliOptions &, const std::string &)> set;
    std::string help;
    const char *excludes = nullptr;  // an option that cannot go with this one
};

// The lines of the types only --all-types takes, from the field-type table.
std::string further_types_help() {
    std::string lines;
    for (const FieldTypeRule &rule : field_type_rules()) {
        if (rule.help != nullptr) lines += rule.help;
    }
    return lines;
}

const std::vector<OptionRow> &option_rows() {
    static const std::vector<OptionRow> rows = {
        {"--base", nullptr, "SOURCE", [](CliOptions &o, const std::string &v) { o.base = v; },
         "the data source (instead of the setting BaseDefault):\n"
         "  empty            the SQLite file veskar.db in the current directory\n"
         "  FILE.db, FILE.sqlite, FILE.sqlite3 or a path with \"/\"\n"
         "                   that SQLite file (created when missing)\n"
         "  anything else    an ODBC data source of that name"},
        {"--table", nullptr, "NAME", [](CliOptions &o, const std::string &v) { o.table = v; },
         "load into the table NAME (a plain identifier) instead of\n"
         "the file's name, which may then be any name\n"
         "(--table K2024 KADR-2024.dbf); one TABLE only, unless with\n"
         "--append"},
        {"--append", nullptr, "", [](CliOptions &o, const std::string &) { o.append = true; },
         "insert into the existing table without asking and without\n"
         "dropping it; its columns must be the file's, the same names\n"
         "in the same order, or nothing is inserted (both lists are\n"
         "shown, exit status 1). A missing table is created as\n"
         "without --append. Several files into one table:\n"
         "  veskar-cli --append --table KADR jan/KADR.DBF feb/KADR.DBF"},
        {"--start-after", nullptr, "RECNO", [](CliOptions &o, const std::string &v) { o.start_after = v; },
         "with --append: load only the records after the record\n"
         "number RECNO of the file, to resume a load that was stopped:\n"
         "its message names the last record sent (\"... up to record\n"
         "160469 of the file\"), so\n"
         "  veskar-cli --append --start-after 160469 KADR\n"
         "loads every live record the stopped load did not"},
        {"--atomic", nullptr, "", [](CliOptions &o, const std::string &) { o.atomic = true; },
         "replace or append as one step: the rows go into a staging\n"
         "table (\"NAME NEW\") that takes the table's place only once\n"
         "every record is in, with --append after the table's own\n"
         "rows; a refused record, Ctrl-C, SIGTERM or a failed commit\n"
         "leave the table exactly as it was and no staging table\n"
         "behind (one left by a killed load is removed by the next\n"
         "load of that table, with a line saying so)",
         "--sql"},
        {"--where", nullptr, "CONDITION", [](CliOptions &o, const std::string &v) { o.where = v; },
         "load only the records that pass the table library's record\n"
         "filter. A condition is a field name, an operator and a\n"
         "value, without blanks between: = != > >= < <= and { (the\n"
         "value occurs in the field, ignoring letter case); RECNO\n"
         "stands for the record number. Conditions joined by \"&\" must\n"
         "all hold; items separated by \"|\" are alternatives:\n"
         "  --where 'FAM{Иван&OTDEL>=5|RECNO<=10'\n"
         "The value is typed in UTF-8 and compared as the cp866 text\n"
         "the table holds; >, >=, <, <=, RECNO and = or != on a\n"
         "numeric field compare numbers. A condition the filter\n"
         "cannot read (no operator, an unknown field, a value that is\n"
         "not a number where one is compared), or that reads as what\n"
         "it does not mean (blanks around the operator, a value in\n"
         "quotes, two operators as in FAM==x), is refused before\n"
         "anything touches the database; so is one that passes no\n"
         "record of the file (exit status 1, the table as it was).\n"
         "The line after the load says how many records the filter\n"
         "passed over."},
        {"--keep-going", nullptr, "", [](CliOptions &o, const std::string &) { o.keep_going = true; },
         "a table the table library refuses (a damaged header, a field\n"
         "type or name it does not load, a bad memo) fails alone: its\n"
         "message and the file are named and the run goes on with the\n"
         "next table. Each table is checked before its load: its\n"
         "structure by the library's trying reader, its records in a\n"
         "child process. The exit status is the worst of the tables'"},
        {"--report", nullptr, "FILE", [](CliOptions &o, const std::string &v) { o.report = v; },
         "write what became of each table to FILE, as CSV (FILE.csv)\n"
         "or JSON lines (FILE.jsonl): file, size, sha256, table,\n"
         "outcome, loaded, deleted_skipped, filtered, last_record,\n"
         "reason, renamed (--rename-fields: FIELD->COLUMN; ...),\n"
         "seconds; one row or line per table",
         "--describe"},
        {"--describe", nullptr, "", [](CliOptions &o, const std::string &) { o.describe = true; },
         "connect to nothing; print, for each TABLE, the file's path,\n"
         "its version and code-page bytes, the record counts from the\n"
         "header and from the file size, the deleted records, the\n"
         "fields and the CREATE TABLE statement a load would send, or\n"
         "why a load would refuse the file. Exit status as for a load.",
         "--sql"},
        {"--sql", nullptr, "FILE", [](CliOptions &o, const std::string &v) { o.sql = v; },
         "connect to nothing; write every statement the load would\n"
         "send, one per line ending in \";\", in UTF-8, to FILE (\"-\":\n"
         "standard output, the messages then go to standard error).\n"
         "Existence tests are not written: a table counts as existing\n"
         "only when the script itself created it. DROP TABLE is\n"
         "written with --yes (never with --append). The line after\n"
         "each table says how many records were written."},
        {"--dialect", nullptr, "SERVER", [](CliOptions &o, const std::string &v) { o.dialect = v; },
         "with --sql: write the script for SERVER's own client (with\n"
         "--describe: show SERVER's CREATE TABLE), SERVER one of\n"
         "  oracle      (the default) for sqlplus: SET DEFINE OFF first,\n"
         "              lines within 2499 characters, a C field over\n"
         "              4000 bytes as CLOB, a literal over 4000 bytes as\n"
         "              TO_CLOB pieces, COMMIT at the end\n"
         "  mariadb     for the mariadb client (sets the session's\n"
         "              sql_mode to ORACLE,STRICT_ALL_TABLES,\n"
         "              NO_BACKSLASH_ESCAPES)\n"
         "  postgresql  for psql: NUMERIC for NUMBER, TEXT for CLOB\n"
         "  sqlite      for sqlite3\n"
         "Reserved words of SERVER are quoted in the case it gives\n"
         "unquoted names; each table's rows go in one transaction; a\n"
         "carriage return or line feed in a value is written as the\n"
         "server's character function; DROP TABLE says IF EXISTS where\n"
         "SERVER has it. A load over a connection asks the server itself."},
        {"--rename-fields", nullptr, "", [](CliOptions &o, const std::string &) { o.rename_fields = true; },
         "load a field whose name no server takes as written under a\n"
         "name made of ASCII letters, digits and _: Cyrillic letters\n"
         "transliterated as ICAO Doc 9303 (the scheme of Russian\n"
         "passports) writes them, any other character as _, F_ before\n"
         "a name that does not start with a letter, _2, _3 after a\n"
         "name equal to an earlier one ignoring letter case, all cut\n"
         "to the server's longest name. Each renamed field is printed;\n"
         "--describe shows them. Without it such a table is refused,\n"
         "naming the field, before anything is dropped."},
        {"--all-types", nullptr, "", [](CliOptions &o, const std::string &) { o.all_types = true; },
         std::string("also load the field types the window refuses (the setting\n"
                     "AllTypes=1 does the same):\n") +
             further_types_help() +
             "any other type is refused naming the field and its type; a\n"
             "missing or damaged memo file ends the load (exit status 3)\n"
             "before an existing table is dropped"},
        {"--batch", nullptr, "N", [](CliOptions &o, const std::string &v) { o.batch = count_from_one_to(v, kMaxBatch); },
         "on an ODBC server, send the rows N at a time (1 to 100000)\n"
         "through one prepared insert per table, as parameter arrays:\n"
         "many times faster on a large table; 1000 is a good size.\n"
         "The table stores what it stores without the option, the\n"
         "commits are grouped the same way, and a refused row keeps\n"
         "the rows before it, none after it, and is named as without\n"
         "the option. SQLite takes its rows bound one by one anyway.",
         "--sql"},
        {"--jobs", nullptr, "N", [](CliOptions &o, const std::string &v) { o.jobs = count_from_one_to(v, kMaxJobs); },
         "load N of the TABLEs at once (1 to 64), each by a veskar-cli\n"
         "of its own on a connection of its own, for database servers;\n"
         "what each prints comes whole, in the order of the TABLEs,\n"
         "and so do the summary and the --report.\n"
         "The replace question is answered as without a terminal (No,\n"
         "or Yes with --yes). SQLite takes one writer at a time: there\n"
         "the tables load one at a time, as without the option.",
         "--sql"},
        {"--skip-locked", nullptr, "", [](CliOptions &o, const std::string &) { o.skip_locked = true; },
         "a table that another program is loading (it holds the\n"
         "table's load lock) is skipped and reported, not an error"},
        {"--skip-loaded", nullptr, "", [](CliOptions &o, const std::string &) { o.skip_loaded = true; },
         "keep a journal of whole loads in the table VESKAR_LOADS of\n"
         "the target database (file name, size, SHA-256, target table,\n"
         "rows, finished at), and skip a file already loaded whole into\n"
         "the same table. With --skip-locked, several machines running\n"
         "the same command over one shared folder split the tables\n"
         "between them, and a rerun after a crash loads only what is\n"
         "missing",
         "--sql"},
        {"--encoding", nullptr, "NAME", [](CliOptions &o, const std::string &v) { o.encoding = v; },
         "read the table's text in the code page NAME, converted\n"
         "straight to the database's Unicode by the system's iconv\n"
         "(the statements are then UTF-8): cp866, cp1251, cp437,\n"
         "cp850, cp852, cp1250, cp1252, koi8-r, koi8-u, iso-8859-5,\n"
         "utf-8 or any other name of \"iconv -l\". Latin I and i stay\n"
         "Latin. \"auto\": the code page of NAME.cpg beside the table,\n"
         "else the one its header's code-page byte names, else cp866\n"
         "with a warning; --describe then says which it takes.\n"
         "Without --encoding the text is read as cp866 and turned\n"
         "into cp1251 as the window does."},
        {"--exact", nullptr, "", [](CliOptions &o, const std::string &) { o.exact = true; },
         "values as the file holds them: text and dates lose only\n"
         "their trailing blanks, numbers the blanks around them, and\n"
         "an empty value (a number of only a point too) is NULL;\n"
         "Latin I and i stay Latin, a text such as 0 or 0.0 stays\n"
         "itself. Without --exact: both ends trimmed, a text of only\n"
         "blanks, zeros and points sent as one blank, an empty number\n"
         "as 0. The text is read as cp866 through iconv unless\n"
         "--encoding names another code page."},
        {"--yes", "-y", "", [](CliOptions &o, const std::string &) { o.assume_yes = true; },
         "answer Yes to the question whether to replace an existing\n"
         "table, on a terminal too (without it the question is asked\n"
         "on the terminal, and answered No where there is none)"},
        {"--version", nullptr, "", [](CliOptions &o, const std::string &) { o.version = true; },
         "the program's name and version"},
        {"--help", "-h", "", [](CliOptions &o, const std::string &) { o.help = true; }, "this text"},
    };
    return rows;
}

}  // namespace

std::int32_t start_record(const CliOptions &options) {
    if (!options.start_after) return 0;
    const std::string &text = *options.start_after;
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    const long long number = std::stoll(text);
    return number > INT32_MAX ? -1 : static_cast<std::int32_t>(number);
}

namespace {

// Combinations the rows alone cannot refuse.
std::string checked(const CliOptions &options) {
    if (options.help || options.version) return "";
    if (options.tables.empty()) return "no table named";
    if (options.table && !is_plain_identifier(*options.table))
        return "--table " + *options.table +
               ": not a plain identifier (a Latin letter, then Latin letters, digits, _, $ or #)";
    if (options.table && options.tables.size() > 1 && !options.append)
        return "--table names one table for one input; several inputs go into one table only with --append";
    if (options.sql && options.sql->empty()) return "--sql needs a file (- for standard output)";
    if (options.dialect && !options.sql && !options.describe)
        return "--dialect goes with --sql or --describe (a connection asks its server)";
    if (options.dialect && !ado::dialect_named(*options.dialect))
        return "--dialect " + *options.dialect + ": not one of oracle, mariadb, postgresql, sqlite";
    if (options.start_after && !options.append)
        return "--start-after resumes a load into its table: it goes with --append";
    if (options.start_after && start_record(options) < 0)
        return "--start-after " + *options.start_after + ": not a record number (0 to 2147483647)";
    if (options.report && !report_format(*options.report))
        return "--report " + *options.report + ": the file's name ends in .csv (CSV) or .jsonl (JSON lines)";
    if (options.batch < 0) return "--batch needs a number of rows from 1 to " + std::to_string(kMaxBatch);
    if (options.jobs < 0) return "--jobs needs a number of tables from 1 to " + std::to_string(kMaxJobs);
    if (options.jobs > 1 && options.table)
        return "--jobs loads several tables at once; --table fills one table, whose inputs load one after another";
    if (options.encoding) {
        const std::string problem = encoding_problem(*options.encoding);
        if (!problem.empty()) return "--encoding: " + problem;
    }
    return "";
}

const OptionRow *find_row(const std::string &name) {
    for (const OptionRow &row : option_rows())
        if (name == row.name || (row.alias != nullptr && name == row.alias)) return &row;
    return nullptr;
}

// The options part of --help: the option and its value, then its help at column 17.
std::string options_help() {
    constexpr std::size_t kHelpColumn = 17;
    std::string text;
    for (const OptionRow &row : option_rows()) {
        std::string left = std::string("  ") + row.name;
        if (row.alias != nullptr) left += std::string(", ") + row.alias;
        if (*row.value != '\0') left += std::string(" ") + row.value;
        text += left;
        if (left.size() + 2 <= kHelpColumn) {
            text += std::string(kHelpColumn - left.size(), ' ');
        } else {
            text += "\n" + std::string(kHelpColumn, ' ');
        }
        for (const char *c = row.help.c_str(); *c != '\0'; ++c) {
            text += *c;
            if (*c == '\n') text += std::string(kHelpColumn, ' ');
        }
        text += "\n";
    }
    return text;
}

}  // namespace

std::optional<CliOptions> parse_cli_options(const std::vector<std::string> &arguments, std::string &error) {
    CliOptions options;
    std::set<std::string> given;
    bool only_tables = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (only_tables || argument.empty() || argument[0] != '-') {
            options.tables.push_back(argument);
            continue;
        }
        if (argument == "--") {
            only_tables = true;
            continue;
        }
        const std::string name = argument.substr(0, argument.find('='));
        const OptionRow *row = find_row(name);
        if (row != nullptr && *row->value == '\0' && name != argument) row = nullptr;  // --yes=1 is no switch
        if (row == nullptr) {
            error = "unknown option " + argument + " (the password is never taken from the command line)";
            return std::nullopt;
        }
        given.insert(row->name);
        // A load of one input of --jobs reports to the run, which writes the report.
        const bool passed_on = std::string(row->name) != "--jobs" && std::string(row->name) != "--report";
        if (passed_on) options.passed_on.push_back(argument);
        if (*row->value == '\0') {
            row->set(options, "");
        } else if (name.size() < argument.size()) {
            row->set(options, argument.substr(name.size() + 1));
        } else if (i + 1 < arguments.size()) {
            row->set(options, arguments[++i]);
            if (passed_on) options.passed_on.push_back(arguments[i]);
        } else {
            error = name + " needs a value";
            return std::nullopt;
        }
    }
    for (const OptionRow &row : option_rows()) {
        if (options.help || options.version) break;
        if (row.excludes != nullptr && given.count(row.name) != 0 && given.count(row.excludes) != 0) {
            error = std::string(row.name) + " and " + row.excludes + " do not go together";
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
                identifier, unless --table names the table;
  a folder      every table file in it (NAME.dbf, any letter case; not its
                subfolders), in name order, each into its own table. A bare
                name is a folder only when no NAME.dbf exists.

A run of several tables ends with a summary on standard output, a line per
table: "arch/KADR.dbf into KADR: loaded, 285 records, 15 deleted skipped",
or refused, not replaced, failed, interrupted or skipped, with the reason.

Options:
)" + options_help() +
           R"(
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
(for example 0xC9, cp1251) gets a warning and is loaded as cp866, unless
--encoding says otherwise. A table the library refuses gets a line naming
the field and why after its message.

Ctrl-C, SIGTERM or SIGHUP during a load stops it after the statement in
flight, what was sent committed; before the load changes the database the
program ends at once. A line says what the table holds ("KADR: interrupted
after N records; the table is incomplete", "...before the load; the table
is unchanged" or "...; the table is empty"). A second signal ends at once,
counting only what is committed.
The message names the last record of the file sent ("interrupted after 152725
records, up to record 160469 of the file"); --append --start-after 160469
loads the rest.

Exit status: 0 every table was loaded; 1 a table was refused or not
replaced, or the command line was wrong; 2 a database error (after a failed
connection the remaining tables are not loaded); 3 a fatal error of the
table library (its message follows "System: " on standard error; it ends
the run unless --keep-going is given); 130 interrupted by Ctrl-C, 143 by
SIGTERM, 129 by SIGHUP. Of several tables, the worst status is the run's.
)";
}

}  // namespace app
