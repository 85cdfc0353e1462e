// The command line of veskar-cli: one table of options, from which the parser and --help are built.
#include "app/cli/options.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>

#include "app/cli/encoding.h"
#include "app/cli/exit_status.h"
#include "app/cli/report.h"
#include "app/load/field_types.h"
#include "app/load/identifier.h"
#include "platform/dialect.h"

namespace app {

namespace {

constexpr int kMaxBatch = 100000;
constexpr int kMaxJobs = 64;
constexpr int kMaxClaimStale = 86400;

// A whole number from 1 to `most`; -1 for anything else.
int count_from_one_to(const std::string &value, int most) {
    if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos) return -1;
    const int count = std::stoi(value);
    return count >= 1 && count <= most ? count : -1;
}

// The lines of the types only --all-types takes, from the field-type table.
std::string further_types_help() {
    std::string lines;
    for (const FieldTypeRule &rule : field_type_rules()) {
        if (rule.help != nullptr) lines += rule.help;
    }
    return lines;
}

// --all-types' line in --help, its letters from the field-type table.
const char *further_types_summary() {
    static const std::string line = [] {
        std::string letters;
        for (const FieldTypeRule &rule : field_type_rules()) {
            if (rule.by_default) continue;
            if (!letters.empty()) letters += ' ';
            letters += rule.letter;
        }
        return "load further types: " + letters;
    }();
    return line.c_str();
}

}  // namespace

const char *group_title(OptionGroup group) {
    switch (group) {
    case OptionGroup::Input: return "Input";
    case OptionGroup::Target: return "Target";
    case OptionGroup::Rules: return "Rules";
    case OptionGroup::Migration: return "Migration";
    case OptionGroup::Speed: return "Speed";
    case OptionGroup::Output: return "Output";
    }
    return "";
}

const std::vector<OptionRow> &option_rows() {
    static const std::vector<OptionRow> rows = {
        {"--base", nullptr, "SOURCE", OptionGroup::Target, [](CliOptions &o, const std::string &v) { o.base = v; },
         "the data source: empty (veskar.db), an SQLite file, a DSN",
         "the data source (instead of the setting BaseDefault):\n"
         "  empty          the SQLite file veskar.db in the current\n"
         "                 directory\n"
         "  FILE.db, FILE.sqlite, FILE.sqlite3 or a path with \"/\"\n"
         "                 that SQLite file (created when missing)\n"
         "  anything else  an ODBC data source of that name"},
        {"--table", nullptr, "NAME", OptionGroup::Target, [](CliOptions &o, const std::string &v) { o.table = v; },
         "load into the table NAME, from a file of any name",
         "load into the table NAME (a plain identifier) instead of\n"
         "the file's name, which may then be any name\n"
         "(--table K2024 KADR-2024.dbf); one TABLE only, unless with\n"
         "--append"},
        {"--append", nullptr, "", OptionGroup::Target, [](CliOptions &o, const std::string &) { o.append = true; },
         "insert into the existing table, without dropping it",
         "insert into the existing table without asking and without\n"
         "dropping it; its columns must be the file's, the same names\n"
         "in the same order, or nothing is inserted (both lists are\n"
         "shown, exit status 1). A missing table is created as\n"
         "without --append. Several files into one table:\n"
         "  veskar-cli --append --table KADR jan/KADR.DBF feb/KADR.DBF"},
        {"--start-after", nullptr, "RECNO", OptionGroup::Migration,
         [](CliOptions &o, const std::string &v) { o.start_after = v; },
         "with --append: only the records after RECNO (resume)",
         "with --append: load only the records after the record\n"
         "number RECNO of the file, to resume a load that was stopped:\n"
         "its message names the last record sent (\"... up to record\n"
         "160469 of the file\"), so\n"
         "  veskar-cli --append --start-after 160469 KADR\n"
         "loads every live record the stopped load did not"},
        {"--atomic", nullptr, "", OptionGroup::Target, [](CliOptions &o, const std::string &) { o.atomic = true; },
         "the table changes only once every record is in",
         "replace or append as one step: the rows go into a staging\n"
         "table (\"NAME NEW\") that takes the table's place only once\n"
         "every record is in, with --append after the table's own\n"
         "rows; a refused record, Ctrl-C, SIGTERM or a failed commit\n"
         "leave the table exactly as it was and no staging table\n"
         "behind (one left by a killed load is removed by the next\n"
         "load of that table, with a line saying so)",
         "--sql"},
        {"--where", nullptr, "CONDITION", OptionGroup::Input,
         [](CliOptions &o, const std::string &v) { o.where = v; },
         "only the records the filter passes: 'FAM{Иван&OTDEL>=5'",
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
        {"--keep-going", nullptr, "", OptionGroup::Migration,
         [](CliOptions &o, const std::string &) { o.keep_going = true; },
         "a table the table library refuses fails alone",
         "a table the table library refuses (a damaged header, a field\n"
         "type or name it does not load, a bad memo) fails alone: its\n"
         "message and the file are named and the run goes on with the\n"
         "next table. Each table is checked before its load: its\n"
         "structure by the library's trying reader, its records in a\n"
         "child process. The exit status is the worst of the tables'"},
        {"--report", nullptr, "FILE", OptionGroup::Migration,
         [](CliOptions &o, const std::string &v) { o.report = v; },
         "write what became of each table to FILE.csv or .jsonl",
         "write what became of each table to FILE, as CSV (FILE.csv)\n"
         "or JSON lines (FILE.jsonl): file, size, sha256, table,\n"
         "outcome, loaded, deleted_skipped, filtered, last_record,\n"
         "reason, renamed (--rename-fields: FIELD->COLUMN; ...),\n"
         "indexes (--indexes: what became of each index file),\n"
         "stars_null (numbers of only * loaded as NULL),\n"
         "bad_values_null (values --bad-values null loaded as NULL),\n"
         "seconds; one row or line per table",
         "--describe"},
        {"--describe", nullptr, "", OptionGroup::Output,
         [](CliOptions &o, const std::string &) { o.describe = true; },
         "connect to nothing; describe each file",
         "connect to nothing; print, for each TABLE, the file's path,\n"
         "its version and code-page bytes, the record counts from the\n"
         "header and from the file size, the deleted records, the\n"
         "fields and the CREATE TABLE statement a load would send\n"
         "(with --indexes or --index also its CREATE INDEX statements\n"
         "and the index files it would pass over), or why a load\n"
         "would refuse the file. Exit status as for a load.",
         "--sql"},
        {"--sql", nullptr, "FILE", OptionGroup::Output, [](CliOptions &o, const std::string &v) { o.sql = v; },
         "connect to nothing; write the statements to FILE (-)",
         "connect to nothing; write every statement the load would\n"
         "send, one per line ending in \";\", in UTF-8, to FILE (\"-\":\n"
         "standard output, the messages then go to standard error).\n"
         "Existence tests are not written: a table counts as existing\n"
         "only when the script itself created it. DROP TABLE is\n"
         "written with --yes (never with --append). The line after\n"
         "each table says how many records were written."},
        {"--dialect", nullptr, "SERVER", OptionGroup::Output,
         [](CliOptions &o, const std::string &v) { o.dialect = v; },
         "write for oracle, mariadb, postgresql or sqlite",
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
         "SERVER has it. A load over a connection asks the server itself.",
         nullptr, {}, "oracle mariadb postgresql sqlite"},
        {"--rename-fields", nullptr, "", OptionGroup::Rules,
         [](CliOptions &o, const std::string &) { o.rename_fields = true; },
         "load a field no server takes under an ASCII name",
         "load a field whose name no server takes as written under a\n"
         "name made of ASCII letters, digits and _: Cyrillic letters\n"
         "transliterated as ICAO Doc 9303 (the scheme of Russian\n"
         "passports) writes them, any other character as _, F_ before\n"
         "a name that does not start with a letter, _2, _3 after a\n"
         "name equal to an earlier one ignoring letter case, all cut\n"
         "to the server's longest name. Each renamed field is printed;\n"
         "--describe shows them. Without it such a table is refused,\n"
         "naming the field, before anything is dropped."},
        {"--all-types", nullptr, "", OptionGroup::Input,
         [](CliOptions &o, const std::string &) { o.all_types = true; },
         further_types_summary(),
         std::string("also load the field types the window refuses (the setting\n"
                     "AllTypes=1 does the same):\n") +
             further_types_help() +
             "a value Visual FoxPro's _NullFlags marks NULL is NULL;\n"
             "any other type is refused naming the field and its type; a\n"
             "missing or damaged memo file ends the load (exit status 3)\n"
             "before an existing table is dropped"},
        {"--batch", nullptr, "N", OptionGroup::Speed,
         [](CliOptions &o, const std::string &v) { o.batch = count_from_one_to(v, kMaxBatch); },
         "on an ODBC server, send the rows N at a time in arrays",
         "on an ODBC server, send the rows N at a time (1 to " + std::to_string(kMaxBatch) + ")\n"
         "through one prepared insert per table, as parameter arrays:\n"
         "many times faster on a large table; 1000 is a good size.\n"
         "The table stores what it stores without the option, the\n"
         "commits are grouped the same way, and a refused row keeps\n"
         "the rows before it, none after it, and is named as without\n"
         "the option. SQLite takes its rows bound one by one anyway.\n"
         "PostgreSQL takes them by COPY on a second session, or as\n"
         "column arrays where that session cannot be had.",
         "--sql"},
        {"--jobs", nullptr, "N", OptionGroup::Speed,
         [](CliOptions &o, const std::string &v) { o.jobs = count_from_one_to(v, kMaxJobs); },
         "on a server, load N of the tables at once",
         "load N of the TABLEs at once (1 to " + std::to_string(kMaxJobs) + "), each by a veskar-cli\n"
         "of its own on a connection of its own, for database servers;\n"
         "what each prints comes whole, in the order of the TABLEs,\n"
         "and so do the summary and the --report.\n"
         "The replace question is answered as without a terminal (No,\n"
         "or Yes with --yes). SQLite takes one writer at a time: there\n"
         "the tables load one at a time, as without the option.",
         "--sql"},
        {"--skip-locked", nullptr, "", OptionGroup::Migration,
         [](CliOptions &o, const std::string &) { o.skip_locked = true; },
         "skip a table another loader holds, not wait for it",
         "a table that another program is loading is skipped and\n"
         "reported (\"skipped: being loaded by HOST, process N, since\n"
         "T\"), not waited for. On a database server each load first\n"
         "claims its table with a row of the table VESKAR_CLAIMS in\n"
         "the target database, which holds across machines and a\n"
         "cluster's nodes; without the option a claimed table is\n"
         "waited for"},
        {"--claim-stale", nullptr, "SECONDS", OptionGroup::Migration,
         [](CliOptions &o, const std::string &v) { o.claim_stale = count_from_one_to(v, kMaxClaimStale); },
         "a claim unrenewed for SECONDS is taken over (60)",
         "a claim whose holder has not renewed it for SECONDS (1 to\n" +
             std::to_string(kMaxClaimStale) +
             "; 60 unless given), or whose holder was a\n"
             "process of this machine that has ended, is stale: the next\n"
             "load takes it over, says whose it was, and clears what that\n"
             "load left"},
        {"--skip-loaded", nullptr, "", OptionGroup::Migration,
         [](CliOptions &o, const std::string &) { o.skip_loaded = true; },
         "skip a file loaded whole before (VESKAR_LOADS)",
         "keep a journal of whole loads in the table VESKAR_LOADS of\n"
         "the target database (file name, size, SHA-256, target table,\n"
         "rows, finished at), and skip a file already loaded whole into\n"
         "the same table. With --skip-locked, several machines running\n"
         "the same command over one shared folder split the tables\n"
         "between them, and a rerun after a crash loads only what is\n"
         "missing",
         "--sql"},
        {"--encoding", nullptr, "NAME", OptionGroup::Input,
         [](CliOptions &o, const std::string &v) { o.encoding = v; },
         "read the text in code page NAME through iconv, or auto",
         "read the table's text in the code page NAME, converted\n"
         "straight to the database's Unicode by the system's iconv\n"
         "(the statements are then UTF-8): cp866, cp1251, cp437,\n"
         "cp850, cp852, cp1250, cp1252, koi8-r, koi8-u, iso-8859-5,\n"
         "utf-8 or any other name of \"iconv -l\". Latin I and i stay\n"
         "Latin. \"auto\": the code page of NAME.cpg beside the table,\n"
         "else the one its header's code-page byte (or a dBASE 7\n"
         "table's language driver) names, else the one its text\n"
         "reads in: UTF-8, or the clear winner of cp866, cp1251,\n"
         "cp850, cp437 and cp1252 by the letters each makes; only\n"
         "when none clearly wins cp866 with a warning. A code-page\n"
         "byte its text contradicts is warned of. --describe then\n"
         "says which it takes.\n"
         "Without --encoding the text is read as cp866 and turned\n"
         "into cp1251 as the window does.",
         nullptr, {},
         "auto cp866 cp1251 cp437 cp850 cp852 cp1250 cp1252 koi8-r koi8-u iso-8859-5 utf-8"},
        {"--exact", nullptr, "", OptionGroup::Rules, [](CliOptions &o, const std::string &) { o.exact = true; },
         "values as the file holds them; an empty value is NULL",
         "values as the file holds them: text and dates lose only\n"
         "their trailing blanks, numbers the blanks around them, and\n"
         "an empty value (a number of only a point too) is NULL;\n"
         "Latin I and i stay Latin, a text such as 0 or 0.0 stays\n"
         "itself. Without --exact: both ends trimmed, a text of only\n"
         "blanks, zeros and points sent as one blank, an empty number\n"
         "as 0. The text is read as cp866 through iconv unless\n"
         "--encoding names another code page.",
         nullptr, {}},
        {"--native-types", nullptr, "", OptionGroup::Rules,
         [](CliOptions &o, const std::string &) { o.native_types = true; },
         "the server's own types: DATE, BOOLEAN, INTEGER, ...",
         "create the table in the server's own types and write the\n"
         "values as the database keeps them: D as DATE, T and @ as\n"
         "TIMESTAMP (MariaDB DATETIME), L as BOOLEAN (Oracle\n"
         "NUMBER(1), 1 and 0), N without decimals as INTEGER up to 9\n"
         "digits, BIGINT up to 18, else NUMBER/NUMERIC(p); with\n"
         "decimals NUMBER/NUMERIC(p,s) wide enough for every value of\n"
         "the file; text as --exact writes it (trailing blanks cut),\n"
         "and an empty text, number, date or logical as NULL. A date\n"
         "that is no date (19990231, 00000000, \"  .  .\") refuses the\n"
         "table naming the record, the field and the value, or with\n"
         "--bad-values null loads as NULL and is counted. SQLite keeps\n"
         "the days as text YYYY-MM-DD. With --describe: the statement\n"
         "in those types"},
        {"--indexes", nullptr, "", OptionGroup::Target, [](CliOptions &o, const std::string &) { o.indexes = true; },
         "the table's NTX indexes become the table's indexes",
         "after the rows are in, make each NTX index of the table an\n"
         "index of the database table: an index file in the table's\n"
         "folder whose stamp is the table's and whose key names only\n"
         "the table's fields. A key of fields joined by \"+\" becomes\n"
         "an index on those columns in that order, named TABLE_FILE\n"
         "(KADR_FAMIM for FAMIM.ntx; within the server's name limit);\n"
         "UPPER(F), LEFT(F,n), SUBSTR(F,1,n), @nF and DTOS(F) become\n"
         "indexes on expressions where the server has them. A key no\n"
         "index says, and an index of another state of the table (its\n"
         "stamp), get a line instead. With --atomic the indexes are\n"
         "built before the new table takes the old one's place; a\n"
         "script creates them after the rows. The line after the\n"
         "load, the summary and --report (indexes) say which were\n"
         "made and the time they took"},
        {"--index", nullptr, "FILE", OptionGroup::Target,
         [](CliOptions &o, const std::string &v) { o.index_files.push_back(v); },
         "make this NTX index file an index, whatever its stamp",
         "make the index file FILE (NAME.ntx) an index of the database\n"
         "table as --indexes does, whatever its stamp (repeatable;\n"
         "without --indexes only the files named)"},
        {"--bad-values", nullptr, "WHAT", OptionGroup::Rules,
         [](CliOptions &o, const std::string &v) { o.bad_values = v; },
         "a number that is no number: refuse the table, or null",
         "what becomes of a value of a numeric field that is no number\n"
         "(1,200.00 or 0;). Every value is read once before the load\n"
         "changes the database, so these are known in time:\n"
         "  refuse   (the default) the table is refused, naming the\n"
         "           record, the field and the value; nothing changes\n"
         "  null     such values load as NULL, and so do dates that\n"
         "           are no dates (not eight digits of a day)\n"
         "Either way a number of only * (left for an empty number)\n"
         "loads as NULL, and a numeric column is made wide enough for\n"
         "every number of the file. The line after the load and\n"
         "--report count the values loaded as NULL.",
         nullptr, {}, "refuse null"},
        {"--yes", "-y", "", OptionGroup::Target, [](CliOptions &o, const std::string &) { o.assume_yes = true; },
         "answer Yes to the replace question, on a terminal too",
         "answer Yes to the question whether to replace an existing\n"
         "table, on a terminal too (without it the question is asked\n"
         "on the terminal, and answered No where there is none)"},
        {"--version", nullptr, "", OptionGroup::Output,
         [](CliOptions &o, const std::string &) { o.version = true; },
         "print the version and exit",
         "print the program's name and version, and exit"},
        {"--help", "-h", "", OptionGroup::Output, [](CliOptions &o, const std::string &) { o.help = true; },
         "print this help and exit",
         "print the options in short, grouped as here, and exit"},
    };
    return rows;
}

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
    if (options.claim_stale < 0) return "--claim-stale needs a number of seconds from 1 to " + std::to_string(kMaxClaimStale);
    if (options.jobs < 0) return "--jobs needs a number of tables from 1 to " + std::to_string(kMaxJobs);
    if (options.jobs > 1 && options.table)
        return "--jobs loads several tables at once; --table fills one table, whose inputs load one after another";
    for (const std::string &file : options.index_files) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) return "--index " + file + ": no such file";
    }
    if (options.bad_values && *options.bad_values != "refuse" && *options.bad_values != "null")
        return "--bad-values " + *options.bad_values + ": not one of refuse, null";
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

// The number of single-character edits that turn `a` into `b`.
std::size_t edit_distance(const std::string &a, const std::string &b) {
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// Options that look like a way to give the password, which the command line never takes.
bool names_a_password(const std::string &option) {
    for (const char *word : {"pass", "pwd", "uid", "user"})
        if (option.find(word) != std::string::npos) return true;
    return false;
}

std::string unknown_option(const std::string &argument) {
    const std::string name = argument.substr(0, argument.find('='));
    std::string text = "unknown option " + argument;
    const std::string nearest = nearest_option(name);
    if (!nearest.empty()) return text + " (did you mean " + nearest + "?)";
    if (names_a_password(name))
        return text + " (the user/password comes from VESKAR_UID, the setting UidDefault or a prompt, "
                      "never from the command line)";
    return text;
}

// A line of --help: the text at `column`, on a line of its own when `left` is too wide.
std::string help_line(const std::string &left, const std::string &text, std::size_t column) {
    if (left.size() + 2 <= column) return left + std::string(column - left.size(), ' ') + text + "\n";
    return left + "\n" + std::string(column, ' ') + text + "\n";
}

// The options part of --help: each group's rows, one line each.
std::string options_help() {
    constexpr std::size_t kHelpColumn = 23;
    std::string text;
    for (OptionGroup group : {OptionGroup::Input, OptionGroup::Target, OptionGroup::Rules, OptionGroup::Migration,
                              OptionGroup::Speed, OptionGroup::Output}) {
        text += std::string("\n") + group_title(group) + ":\n";
        for (const OptionRow &row : option_rows()) {
            if (row.group != group) continue;
            std::string left = std::string("  ") + row.name;
            if (row.alias != nullptr) left += std::string(", ") + row.alias;
            if (*row.value != '\0') left += std::string(" ") + row.value;
            text += help_line(left, row.summary, kHelpColumn);
        }
    }
    std::string turned_off;
    for (const std::string &line : turned_off_lines(nullptr)) turned_off += "  " + line + "\n";
    if (!turned_off.empty()) text += "\nWhat turns what off:\n" + turned_off;
    return text;
}

}  // namespace

std::string listed(const std::vector<std::string> &names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

std::vector<std::string> turned_off_lines(const std::set<std::string> *given) {
    const auto asked = [given](const char *name) { return given == nullptr || given->count(name) != 0; };
    std::vector<std::string> lines;
    std::set<std::string> said;  // each option turned off is said once, with all that turn it off
    for (const OptionRow &row : option_rows()) {
        const char *off = row.turns_off.option;
        if (off == nullptr || !asked(off) || !asked(row.name) || !said.insert(off).second) continue;
        std::vector<std::string> by;
        for (const OptionRow &other : option_rows())
            if (other.turns_off.option != nullptr && std::string(other.turns_off.option) == off && asked(other.name))
                by.push_back(other.name);
        lines.push_back(listed(by) + (by.size() == 1 ? " turns off " : " turn off ") + off + ": " + row.turns_off.effect);
    }
    return lines;
}

std::string nearest_option(const std::string &unknown) {
    if (unknown.size() < 3) return "";
    std::string nearest;
    std::size_t best = 3;  // more edits than two is another word
    for (const OptionRow &row : option_rows()) {
        const std::string name = row.name;
        // A unique beginning counts as near: --renam for --rename-fields.
        const std::size_t distance = name.rfind(unknown, 0) == 0 ? 1 : edit_distance(unknown, name);
        if (distance < best) {
            best = distance;
            nearest = name;
        } else if (distance == best) {
            nearest.clear();  // two as near: neither is meant more than the other
        }
    }
    return nearest;
}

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
        if (row != nullptr && *row->value == '\0' && name != argument) {
            error = name + " takes no value";
            return std::nullopt;
        }
        if (row == nullptr) {
            error = unknown_option(argument);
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
    options.turned_off = turned_off_lines(&given);
    return options;
}

std::string cli_help() {
    std::string exit_statuses;
    for (const exit_status::Meaning &meaning : exit_status::meanings())
        exit_statuses += help_line("  " + std::string(meaning.statuses), meaning.text, 8);
    return R"(Usage: veskar-cli [OPTION]... TABLE...
Loads each TABLE into a database table, as the window's button "OK !" does.
TABLE is a name (KADR: KADR.dbf of the current directory, into KADR), a file
(../archive/KADR.DBF) or a folder (every NAME.dbf in it, each into its own).
)" + options_help() +
           R"(
The user/password comes from VESKAR_UID, the setting UidDefault in
~/.config/veskar/veskar.conf or a prompt; never from the command line.

Exit status (of several tables, the worst):
)" + exit_statuses +
           R"(
Every option in full, the settings and the signals: man veskar-cli
)";
}

}  // namespace app
