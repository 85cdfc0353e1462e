// What differs between the kinds of database server, as one record per kind: its profile.
//
// NOTES. Everything the loader does differently on one server than on another
// is a field of that server's profile (oracle.cpp, mariadb.cpp,
// postgresql.cpp, sqlite.cpp); the backends, the statement builder (through
// ado::Dialect) and the script writer read the profile and never ask which
// server it is. servers.h finds the profile of a server by its name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ado {

enum class DialectKind { Oracle, MariaDB, PostgreSQL, SQLite };

// How a server stores a name written without quotes.
enum class NameCase { Upper, Lower, AsWritten };

namespace servers {

// How a load's new table takes the old one's place.
enum class TableSwap {
    RenameEach,      // ALTER TABLE ... RENAME TO, one table at a time, renamed back should the second fail
    RenameTogether,  // one RENAME TABLE old TO retired, new TO old: no moment without the table
    OneTransaction,  // the drop and the rename in one transaction (a server whose definitions are transactional)
};

// How a load holds its table against another program's load of it.
enum class LoadLock {
    None,             // no hold
    ServerNamedLock,  // a named lock of the server's own, dropped with the session (named_lock below)
    FileBeside,       // an advisory lock on a file beside the database file
};

// A session setting the statements rely on, given to every session before
// the loader's first statement, and checked.
struct SessionSetting {
    // The query of the setting's current value, which `set` builds on; empty
    // when `set` needs none.
    std::string current_query;
    // The statement that gives the session the setting, from its current value.
    std::string (*set)(std::string_view current);
    // The query whose value says whether the session has it, and the test of that value.
    std::string check_query;
    bool (*holds)(std::string_view value);
    // The setting as a refusal names it ("standard_conforming_strings = on").
    std::string described;
    // The line a script for the server's own client sets it with, whatever
    // the server's own default: a script's literals mean what the direct
    // load's mean.
    std::string in_script;
};

// How loaders on several machines claim a table before a load changes it
// (veskar-cli; the window keeps the load lock alone).
enum class Claim {
    // A row of VESKAR_CLAIMS committed in the target database, its primary key
    // the table's name: a second claim fails on every server and, through
    // certification, across a cluster's nodes. The load lock stays as a fast path.
    CommittedRow,
    LockOnly,  // the load lock alone: a database file, which one machine writes
};

// A node of a cluster whose reads are not causal by default: the query whose
// value "1" says the session is on such a node, and the statement that makes
// its reads (and updates and deletes) wait for what the cluster committed
// before them. Empty where a server has no such cluster.
struct CausalReads {
    std::string cluster_query;
    std::string statement;
};

// The named lock of a table's load: the query that takes it (a row when it
// was taken), and the statement that gives it back, by the table's upper-cased name.
struct NamedLock {
    std::string (*take)(std::string_view upper_name);
    std::string (*release)(std::string_view upper_name);
};

// How rows go in parameter arrays on ODBC (see ado_odbc_batch.h).
struct BatchForm {
    // Inserts of several rows each rather than one statement per row.
    bool row_lists = false;
    // Rather still, one insert whose columns are each one array parameter.
    bool column_arrays = false;
    // Best of all, the server's own bulk copy through its client library, on a
    // session beside the ODBC one (ado_pg_copy.h); the arrays where it cannot be had.
    bool bulk_copy = false;
    // Drivers (a part of SQL_DRIVER_NAME, upper-case) that send a narrow
    // value's bytes as they are: texts go as UTF-8 when the session's client
    // character set, read by the query, is UTF-8.
    std::vector<std::string_view> utf8_text_drivers;
    std::string client_character_set_query;
};

// What a script for the server's own client needs.
struct ScriptForm {
    // The lines a script starts with, as they stand (without ";" where the
    // client reads commands of its own: sqlplus's SET DEFINE OFF); the
    // session settings' own lines follow them.
    std::vector<std::string> prologue;
    // The statement that opens a run of rows; empty where a transaction starts by itself.
    std::string begin_rows;
    std::string commit_rows = "COMMIT";
    // Whether the script ends with a commit even after no rows (sqlplus
    // commits at its exit only under EXITCOMMIT ON).
    bool commit_at_end = false;
    // The longest line the client reads; 0: no limit.
    std::size_t line_limit = 0;
    // The function that makes a character of its code: how a line break inside a value is written.
    std::string character_function;
};

// The server's own types for veskar-cli --native-types, each with the
// leading blank the create statement writes.
struct NativeTypes {
    std::string date = " DATE";            // a day, written as 'YYYY-MM-DD'
    std::string timestamp = " TIMESTAMP";  // a day and time, written as 'YYYY-MM-DD HH:MM:SS'
    std::string boolean = " BOOLEAN";      // a logical, written as '1' or '0'
    bool boolean_check = false;            // the column takes only 0 and 1 by a check of its own
    // Whole numbers of up to 9 and up to 18 digits; empty: the number type with its precision.
    std::string integer = " INTEGER";
    std::string bigint = " BIGINT";
    // The statements a script runs first so that the client reads those texts as days and times.
    std::vector<std::string> script_session;
};

// How the indexes of a loaded table are written (dialect_indexes.cpp).
struct IndexForm {
    // Whether an index's name belongs to its table rather than to the schema,
    // where a table's new copy needs index names of its own until the swap.
    bool names_per_table = false;
    // The function of a text's first characters in an index ("substr"); empty:
    // the column's own prefix, COLUMN(n).
    std::string prefix_function = "substr";
    // The function that upper-cases Cyrillic letters too; empty: none does (SQLite's
    // upper() keeps them, MariaDB has no index on an expression).
    std::string upper_function;
    bool create_if_not_exists = true;  // CREATE INDEX IF NOT EXISTS
    bool renames_index = true;         // ALTER INDEX a RENAME TO b
};

struct ServerProfile {
    DialectKind kind = DialectKind::Oracle;
    // The name --dialect takes.
    std::string name;

    // --- Recognition ---
    // Parts of SQL_DBMS_NAME (upper-case) that say an ODBC server is of this kind.
    std::vector<std::string_view> dbms_names;

    // --- Words ---
    // The built-in reserved words (upper case), from the server's own reference.
    const std::vector<std::string_view> *reserved_words = nullptr;
    // Asked of the server's own library instead of a list (SQLite); null elsewhere.
    bool (*is_keyword)(std::string_view name) = nullptr;
    // Whether the driver's keywords (SQLGetInfo SQL_KEYWORDS) are added to the built-in list.
    bool takes_driver_keywords = false;
    // Queries whose rows (one word each) are the server's own list of the
    // words it reads otherwise than as a name, quoted beside the built-in
    // list on a connection; a query the server refuses leaves the built-in list.
    std::vector<std::string> server_word_queries;
    // Names no form can give a column (a system column's, even quoted), built
    // in, and the query of the server's own list of them.
    const std::vector<std::string_view> *unnamable_columns = nullptr;
    std::string unnamable_column_query;

    // --- Names ---
    NameCase unquoted_case = NameCase::AsWritten;
    char quote = '"';
    // Whether a name holding "#" is quoted (a comment on MariaDB, no name character elsewhere).
    bool quotes_hash = true;
    // The longest name, in bytes; 0: no limit of its own.
    std::size_t max_identifier_length = 0;

    // --- Types and literals ---
    std::string number_type = "NUMBER";
    std::string long_text_type = " CLOB";
    // An 8-byte double (the B and O field types).
    std::string double_type = " BINARY_DOUBLE";
    // Bytes (the binary field types and binary memos), and the literal that
    // writes them: `binary_literal_open`, the bytes as hex digits (two a
    // byte, upper case), `binary_literal_close`.
    std::string binary_type = " BLOB";
    std::string_view binary_literal_open = "HEXTORAW('";
    std::string_view binary_literal_close = "')";
    // The most bytes one such literal holds; 0: no limit of its own.
    std::size_t max_binary_literal_bytes = 0;
    // The longest VARCHAR, beyond which a character field is the long text type; 0: no limit.
    std::size_t max_varchar = 0;
    // The longest text literal, in bytes; 0: no limit of its own.
    std::size_t max_literal_bytes = 0;

    // --- Statements ---
    // The query with a row when the table (upper-cased name) exists.
    std::string (*existence_query)(std::string_view upper_name) = nullptr;
    bool drop_if_exists = true;
    // The create statement tried on a temporary table of the target's own
    // name form before the old table is dropped (the staging table's name is
    // always quoted): "CREATE TABLE " becomes `temporary_create`, and
    // `temporary_drop` drops it again by its name as the statement writes
    // it; null where the server has no temporary table beside a table of the
    // same name (Oracle) or takes every name form alike (SQLite).
    std::string temporary_create;
    std::string (*temporary_drop)(std::string_view written_name) = nullptr;

    // --- Sessions and transactions ---
    std::vector<SessionSetting> session_settings;
    // Whether a refused statement aborts the whole transaction: the statement
    // is then undone alone by the driver or by a savepoint before it (ado_odbc_rollback.h).
    bool aborts_transaction_on_error = false;
    TableSwap swap = TableSwap::RenameEach;
    LoadLock lock = LoadLock::None;
    NamedLock named_lock = {};  // with LoadLock::ServerNamedLock
    Claim claim = Claim::CommittedRow;
    CausalReads causal_reads;

    BatchForm batch;
    ScriptForm script;
    IndexForm indexes;
    NativeTypes native;
};

}  // namespace servers
}  // namespace ado
