// What a load may do beyond the button "OK !": another file folder and target,
// appending, a record filter, statements written elsewhere, a stop request.
#pragma once

#include <csignal>
#include <cstdint>
#include <deque>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialect.h"
#include "platform/ado.h"

namespace app {

class TableStructure;

// Where the statements of a load go instead of the connection: existence
// tests and column lists are answered by the sink, the rest is handed to run.
class StatementSink {
public:
    virtual ~StatementSink() = default;
    virtual bool table_exists(const std::string &table) = 0;
    // The columns of an existing table, in order; nothing when unknown.
    virtual std::optional<std::vector<std::string>> table_columns(const std::string &table) = 0;
    // Whether an existing table may be dropped and made again (the question).
    virtual bool confirm_replace() = 0;
    // The encoding of the statements that follow; the workflow sets it before the first.
    virtual void use_statement_text(ado::StatementText text) = 0;
    // One statement the load sends (cp1251 unless use_statement_text said otherwise).
    virtual void run(const std::string &statement) = 0;
    // Makes what was sent durable, where that means anything.
    virtual void commit() {}
    // The table `staging` takes the place of `target`, whose old table (when
    // `retired` is not empty) goes by way of that name; as one step where the
    // database can. Here: the renames one after another.
    virtual void swap_in(const std::string &staging, const std::string &target, const std::string &retired);
    // The load created `table` with these columns.
    virtual void created(const std::string & /*table*/, const std::vector<std::string> & /*columns*/) {}
    // Whom the statements are for.
    virtual const ado::Dialect &dialect() = 0;
    // Whether a drop says IF EXISTS where the dialect has it (a script, which tests nothing first).
    virtual bool drops_if_exists() const { return false; }
    // Whether its commits are counted by the process's committed statements (a database's).
    virtual bool counts_commits() const { return false; }
    // The rows of the transfer bound through one prepared insert, `prefix` its
    // statement's text up to the values; null: the statements go to run.
    virtual std::unique_ptr<ado::TRowInserter> open_inserter(const std::string & /*prefix*/) { return nullptr; }
};

// The whole loads kept in the target database (veskar-cli --skip-loaded).
class LoadJournal {
public:
    virtual ~LoadJournal() = default;
    // Whether the load's file was loaded whole into `table` (cp1251) before.
    virtual bool loaded(const std::string &table) = 0;
    // The load's file is now loaded whole into `table`: `rows` rows sent. What
    // was sent is committed with the entry, before the table's lock goes; so is
    // `with` (a statement; empty: none), in the entry's transaction.
    virtual void record(const std::string &table, std::int64_t rows, const std::string &with) = 0;
    // After loaded() found the file: who loaded it and when ("HOST, process N at T"); empty when unknown.
    virtual std::string loaded_by() const { return {}; }
};

// The field types a load takes (their rows: field_types.h): C, N and D as the
// window does, or with veskar-cli --all-types also L (CHAR(1)), M (CLOB, the
// memo's text), F (as N), T and @ (the date and time as a 14-digit NUMBER),
// I and + (32-bit integers), Y (currency) and B and O (doubles).
enum class FieldTypes { CharacterNumericDate, All };

// What a load does with a value of a numeric field that is no number, and
// with a date that is no date (the rules: value_pass.h).
enum class BadValues {
    AsStored,  // the window: every value by the value rules, no pass over them
    Refuse,    // veskar-cli: a number that is no number refuses the table before anything changes
    Null,      // --bad-values null: such numbers, and dates that are no dates, load as NULL
};

// The steps of a load that a stop request must know of, told through LoadOptions::on_stage.
enum class LoadStage {
    Changing,  // the load is about to change the database; the table is still as it was
    Created,   // the table was made anew and holds no row yet
};

// The filter items of a load are separated by this character.
constexpr char kFilterSeparator = '|';

struct LoadOptions {
    std::string folder;      // where NAME.dbf is; empty: the current folder
    std::string target;      // the table to fill (cp1251); empty: the table name
    bool append = false;     // an existing table with the file's columns is filled, not replaced
    std::string filter;      // filter items (cp866) the records must pass; empty: every record
    StatementSink *sink = nullptr;  // none: the connection
    // When set to nonzero, the load stops after the statement in flight, or
    // before it changes the database when it has not yet.
    const volatile std::sig_atomic_t *stop = nullptr;
    std::function<void(LoadStage)> on_stage;  // told as the load reaches each stage
    bool atomic = false;  // the rows go into a staging table that takes the table's place at the end
    bool count_skipped = false;     // count the deleted records passed over, for a summary
    std::int32_t start_after = 0;   // send only the records after this record number (a resumed load)
    FieldTypes field_types = FieldTypes::CharacterNumericDate;  // --all-types: FieldTypes::All
    // The file's structure as the caller read it (in `folder`) for checks of
    // its own; none: the load reads it. Either way the load's checks read it once.
    const TableStructure *structure = nullptr;
    // --rename-fields: a field name no server takes as written becomes a
    // loadable column name instead of refusing the table.
    bool rename_fields = false;
    int batch = 0;  // --batch: rows per parameter array on ODBC servers; 0: a statement per record
    bool skip_locked = false;       // a table another program is loading ends the click as Locked
    // veskar-cli on a server: the table is claimed in VESKAR_CLAIMS before
    // anything changes (load_claim.h), a claim whose heartbeat stopped this
    // many seconds ago taken over; a claimed table is waited for unless
    // skip_locked. 0: no claim, only the server's lock.
    int claim_stale_seconds = 0;
    // The lines a claim gives the operator (UTF-8): a wait, a takeover.
    std::function<void(const std::string &)> on_claim_news;
    LoadJournal *journal = nullptr;  // --skip-loaded: a file loaded whole before ends it as AlreadyLoaded
    // The code page of the table's text, any name iconv knows (--encoding):
    // read through iconv into UTF-8 statements. Empty: cp866 turned into
    // cp1251 by DOS2WIN, as the window does.
    std::string code_page;
    // --exact: values as the file holds them, trailing blanks cut, an empty
    // value NULL (read as cp866 through iconv unless code_page says otherwise).
    bool exact = false;
    // --indexes: the NTX indexes of the table's folder that belong to it
    // become indexes of the database table once the rows are in.
    bool indexes = false;
    // --index: index files (absolute paths) that become indexes whatever their stamp.
    std::vector<std::string> index_files;
    // What becomes of numbers of only "*", of numbers that are no number and
    // of dates that are no date; anything but AsStored reads the values once
    // before the load changes the database (Pass_values).
    BadValues bad_values = BadValues::AsStored;
    // --native-types: the table in the server's own types (native_types.h),
    // the values as exact gives them, dates as days; a date that is no date
    // is a bad value. Goes with exact.
    bool native_types = false;
};

// The code page a load reads through iconv; empty when it keeps DOS2WIN.
inline std::string code_page_read(const LoadOptions &options) {
    return !options.code_page.empty() ? options.code_page : options.exact ? "cp866" : "";
}

// The encoding of a load's statements: UTF-8 when it reads a code page through iconv.
inline ado::StatementText statement_text(const LoadOptions &options) {
    return code_page_read(options).empty() ? ado::StatementText::Cp1251 : ado::StatementText::Utf8;
}

// What became of one index file of a load with --indexes or --index.
enum class IndexFate {
    Made,        // an index of the database table (written, in a script)
    NotMade,     // it belongs to the table, but no index says its key, or the server refused it
    PassedOver,  // in the table's folder with the table's fields, but of another state of the table
};

struct IndexResult {
    std::string file;  // the index file's name
    std::string key;   // its key expression
    IndexFate fate = IndexFate::NotMade;
    std::string name;  // the database index, as written; empty when none
    std::vector<std::string> parts;  // its columns or expressions, as written
    std::string reason;              // why not made or passed over (UTF-8)
};

// What the last load did.
struct LoadReport {
    std::int64_t count = 0;     // record slots of the file
    std::int64_t sent = 0;      // insert statements sent
    std::int64_t deleted = 0;   // records marked deleted (with count_skipped)
    std::int64_t filtered = 0;  // live records the filter passed over (with count_skipped)
    bool interrupted = false;
    std::int32_t last_record = 0;  // the file's record number of the last record sent; 0: none
    // Tables an interrupted earlier load left beside the target, and what became of them (UTF-8).
    std::vector<std::string> left_behind;
    // Values with bytes that are no character of the code page read (each became U+FFFD).
    std::int64_t undecodable = 0;
    // Numbers of only "*" loaded as NULL, and values loaded as NULL by --bad-values null.
    std::int64_t stars_null = 0;
    std::int64_t bad_values_null = 0;
    // An append refused for its columns: the table's and the file's.
    std::vector<std::string> table_columns;
    std::vector<std::string> file_columns;
    // The fields loaded under another name (--rename-fields): cp866 name, column name.
    std::vector<std::pair<std::string, std::string>> renamed;
    // The rows sent whose commit is not known yet, by record, oldest first;
    // last_committed_record (transfer.h) reads them.
    std::deque<std::int32_t> uncommitted_records;
    std::int64_t committed_before = 0;  // the process's committed statements as the rows began
    std::int64_t rows_committed = 0;    // rows of the transfer known to be committed
    std::int32_t last_committed = 0;    // the record of the last of them; 0: none
    // The table's index files (--indexes, --index), in the order they were taken.
    std::vector<IndexResult> indexes;
    double index_seconds = 0;  // spent creating them
    // Locked: who is loading the table ("HOST, process N, since T"); AlreadyLoaded:
    // who loaded it ("HOST, process N at T"). Empty when unknown.
    std::string holder;
};

}  // namespace app
