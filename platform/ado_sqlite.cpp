// The SQLite backend: Oracle's catalog view TAB, grouped commits, one prepared statement per insert shape.
//
// NOTES. Commits are grouped by the rules of platform/ado_grouped_commit.h;
// this file gives only how a transaction begins (BEGIN IMMEDIATE) and
// commits. The transfer's inserts differ only in their literals: they run
// through a prepared statement kept per connection for their text up to
// "VALUES (" and the form each column takes its value in, each literal bound
// as the value SQLite would have made of it; every other statement is
// prepared as it comes. A table's column whose declared type gives it numeric
// affinity converts a bound text exactly as a number literal is converted,
// so all its values take one form; a column of any other type (or of a view)
// takes a real through CAST(? AS REAL) and the rest as they are, which keys
// the statement by where its reals stand. A load into the loader's own
// tables therefore prepares one statement per table, whatever its values.
// The kept statements go when a table is created or dropped and on every
// error. A file this backend creates is switched to WAL; an existing one keeps
// its journal mode.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado.h"
#include "platform/ado_backend.h"
#include "platform/ado_codepage.h"
#include "platform/ado_committed.h"
#include "platform/ado_grouped_commit.h"
#include "platform/ado_sqlite_insert.h"
#include "platform/ado_sqlite_lock.h"
#include "platform/ado_sqlite_memory.h"
#include "toolkit/ascii.h"

namespace ado {
namespace {

// How long a statement waits for another process's write lock; tests shorten it.
std::atomic<int> busy_timeout_ms{5000};

// Kept insert statements per connection; a load needs one per table (a few
// when reals and integers change places in columns of text or no affinity).
constexpr std::size_t kKeptInserts = 16;

// Kept inserts prepared in this process, for the tests and benchmarks that count them.
std::atomic<std::int64_t> kept_insert_prepares{0};

// Oracle's catalog as the loader asks it: one row per table or view, names upper-cased.
constexpr const char *kCatalogView =
    "CREATE TEMP VIEW TAB AS SELECT upper(name) AS TNAME,"
    " CASE type WHEN 'view' THEN 'VIEW' ELSE 'TABLE' END AS TABTYPE,"
    " NULL AS CLUSTERID FROM main.sqlite_master"
    " WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite!_%' ESCAPE '!'";

constexpr const char *kCatalogNameTaken =
    "A table cannot be named TAB: that name belongs to the catalog view of the tables";
constexpr const char *kCatalogViewKept = "The catalog view TAB of the tables cannot be dropped";

struct StatementFinalizer {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

struct DatabaseCloser {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};

// A name SQLite gives (null when it has none), compared without letter case.
bool same_name_ignoring_case(const char *name, const char *expected) {
    return name != nullptr && ascii_same(name, expected);
}

// How a kept insert's column takes its value.
enum class ColumnForm : unsigned char {
    AnyValue,     // numeric affinity: "?" for a value of any kind
    RealsByCast,  // text, none or unknown: a real through CAST(? AS REAL), the rest "?"
};

// A kept insert: its text up to "VALUES (", one letter per value ('r' a real
// through CAST, '?' a value as it is bound), and the forms of the prefix's
// columns, so that the rows after the first look up nothing but this entry.
struct KeptInsert {
    std::string prefix;
    std::string casts;
    std::vector<ColumnForm> forms;
    bool casts_none;  // no column of the prefix takes a real by CAST: casts are all '?'
    Statement statement;
};

// The column forms of the inserts of one prefix.
struct PrefixForms {
    std::string prefix;
    std::vector<ColumnForm> forms;
};

// Whether SQLite's affinity rules give a column of the declared type numeric
// affinity (INTEGER, REAL or NUMERIC): "INT" anywhere makes it INTEGER;
// otherwise "CHAR", "CLOB" or "TEXT" make it TEXT, "BLOB" or no type none.
// ANY, numeric in an ordinary table, keeps values as given in a STRICT one.
bool has_numeric_affinity(const char *declared) {
    std::string type = declared != nullptr ? declared : "";
    for (char &c : type) c = ascii_upper(c);
    const auto holds = [&type](const char *word) { return type.find(word) != std::string::npos; };
    if (holds("INT")) return true;
    if (type.empty() || type == "ANY") return false;
    return !holds("CHAR") && !holds("CLOB") && !holds("TEXT") && !holds("BLOB");
}

class SqliteBackend final : public Backend, private TransactionControl {
public:
    explicit SqliteBackend(const std::string &path);
    ~SqliteBackend() override;
    SqliteBackend(const SqliteBackend &) = delete;
    SqliteBackend &operator=(const SqliteBackend &) = delete;

    void execute(std::string_view statement) override;
    bool query_has_row(std::string_view query) override;
    std::vector<std::string> query_columns(std::string_view query) override;
    std::optional<std::string> query_value(std::string_view query) override;
    void swap_in(const std::string &staging, const std::string &target, const std::string &retired) override;
    void commit_pending() override;
    const Dialect &dialect() const override { return dialect_; }
    std::unique_ptr<TableLoadLock> lock_table_for_load(const std::string &name) override;
    std::unique_ptr<TRowInserter> open_inserter(const std::string &prefix, int batch) override;

    // One row of an inserter, `prefix` its statement's text up to the values
    // as given and in UTF-8, the row's texts in `texts`; as execute would run
    // its literal statement.
    void insert_row(std::string_view prefix, const std::string &prefix_utf8, const TRow &row, StatementText texts);

private:
    static int authorize(void *self, int action, const char *first, const char *second,
                         const char *database, const char *trigger);

    void choose_journal_mode(bool created);
    void run_setup(const char *sql);
    Statement prepare_setup(const char *sql);
    [[noreturn]] void fail_to_open();
    std::string error_text() const;
    void to_utf8(std::string_view statement);
    Statement prepare();
    bool run_kept_insert();
    void run_in_transaction(std::string_view statement);
    bool run_bound_row(const std::string &prefix_utf8, const TRow &row, StatementText texts);
    sqlite3_stmt *kept_insert();
    const std::vector<ColumnForm> &column_forms(std::string_view prefix);
    void forget_kept_inserts();
    void bind_values(sqlite3_stmt *statement, bool unquote);
    void begin_transaction() override;
    std::optional<std::string> commit_transaction() override;
    [[noreturn]] void raise(std::string message);
    [[noreturn]] void fail(std::string message);

    std::string path_;
    Dialect dialect_{DialectKind::SQLite};
    std::unique_ptr<sqlite3, DatabaseCloser> db_;
    Statement begin_;
    Statement commit_;
    Statement rollback_;
    std::vector<KeptInsert> inserts_;
    std::vector<PrefixForms> prefix_forms_;

    // The group's lock guards everything below and every use of db_.
    GroupedCommit group_{*this};
    const char *catalog_refusal_ = nullptr;  // set by the authorizer while preparing
    bool schema_changed_ = false;            // set by the authorizer: a create, drop or alter
    std::string utf8_;                       // the statement being run, reused
    sqlite_insert::Insert insert_;
    std::string casts_;                     // the letters of insert_'s values, as KeptInsert::casts
    std::size_t last_kept_ = 0;             // the entry of inserts_ the last insert ran through
    std::string unquoted_;                  // texts whose doubled quotes were undone
    std::vector<std::size_t> unquoted_ends_;
    std::vector<char> row_texts_;           // a bound row's texts in UTF-8, grown to the widest row
    std::string bound_row_error_;           // why the last bound row was refused
};

// Why the database at `path` could not be opened. SQLite says only "unable to
// open database file" or "attempt to write a readonly database" when the
// folder takes no new file (the database itself, its journal or WAL): the
// folder is named then, as the operator has to change it.
std::string open_failure(const std::string &path, int code, const std::string &reason) {
    if (code != SQLITE_CANTOPEN && code != SQLITE_READONLY) return reason;
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::absolute(path, ignored).parent_path();
    if (folder.empty() || ::access(folder.c_str(), W_OK | X_OK) == 0) return reason;
    return "the folder " + folder.string() + " cannot be written to (" + std::strerror(errno) + ")";
}

SqliteBackend::SqliteBackend(const std::string &path) : path_(path) {
    struct stat existing {};
    const bool creating = ::stat(path.c_str(), &existing) != 0 && errno == ENOENT;
    sqlite3 *raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        const std::string reason = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw EDatabaseError("Cannot open the SQLite database " + path + ": " + open_failure(path, rc & 0xff, reason));
    }
    sqlite3_extended_result_codes(db_.get(), 1);
    sqlite3_busy_timeout(db_.get(), busy_timeout_ms.load());

    // The view reads the file's schema first: a file another program holds
    // is waited for here, and a WAL file is known as such from here on.
    run_setup(kCatalogView);
    choose_journal_mode(creating);
    sqlite3_set_authorizer(db_.get(), &SqliteBackend::authorize, this);

    begin_ = prepare_setup("BEGIN IMMEDIATE");
    commit_ = prepare_setup("COMMIT");
    rollback_ = prepare_setup("ROLLBACK");
    group_.start();
}

SqliteBackend::~SqliteBackend() { group_.close(); }

// WAL is a setting of the file itself, shared by every program that uses it,
// and does not work on network file systems: only a file made here gets it.
// Under WAL a commit without a sync survives a killed process; only a power
// failure may take the last commits, never the file's consistency. Other
// journal modes keep SQLite's full syncs.
void SqliteBackend::choose_journal_mode(bool created) {
    if (created) {
        Statement to_wal = prepare_setup("PRAGMA journal_mode=WAL");
        sqlite3_step(to_wal.get());  // a file that cannot have WAL goes on in the mode it has
    }
    Statement mode = prepare_setup("PRAGMA journal_mode");
    if (sqlite3_step(mode.get()) == SQLITE_ROW &&
        same_name_ignoring_case(reinterpret_cast<const char *>(sqlite3_column_text(mode.get(), 0)), "WAL")) {
        mode.reset();
        run_setup("PRAGMA synchronous=NORMAL");
    }
}

int SqliteBackend::authorize(void *self, int action, const char *first, const char *, const char *,
                             const char *) {
    auto *backend = static_cast<SqliteBackend *>(self);
    switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
        backend->schema_changed_ = true;
        if (!same_name_ignoring_case(first, "TAB")) return SQLITE_OK;
        backend->catalog_refusal_ = kCatalogNameTaken;
        return SQLITE_DENY;
    case SQLITE_DROP_TEMP_VIEW:
        backend->schema_changed_ = true;
        if (!same_name_ignoring_case(first, "TAB")) return SQLITE_OK;
        backend->catalog_refusal_ = kCatalogViewKept;
        return SQLITE_DENY;
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_DROP_TRIGGER:
        backend->schema_changed_ = true;
        return SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

// The database's message; a file another program kept locked past the busy
// timeout is named as such, since SQLite's own words do not say it.
std::string SqliteBackend::error_text() const {
    const char *message = sqlite3_errmsg(db_.get());
    const int code = sqlite3_extended_errcode(db_.get()) & 0xff;
    if (code == SQLITE_BUSY) {
        return "The database file " + path_ + " is in use by another program (" + message + ")";
    }
    // A write the file system refused for want of room reaches SQLite as an
    // I/O error; a short write (no errno) is one that filled the disk.
    const int extended = sqlite3_extended_errcode(db_.get());
    const int system_error = sqlite3_system_errno(db_.get());
    const bool no_room =
        code == SQLITE_FULL ||
        (code == SQLITE_IOERR && (system_error == ENOSPC || system_error == EDQUOT || system_error == EFBIG)) ||
        (extended == SQLITE_IOERR_WRITE && system_error == 0);
    if (no_room)
        return "The disk holding the database file " + path_ + " is full, or the file reached its size limit (" +
               message + ")";
    return message;
}

void SqliteBackend::fail_to_open() {
    if ((sqlite3_extended_errcode(db_.get()) & 0xff) == SQLITE_BUSY) throw EDatabaseError(error_text());
    const int code = sqlite3_extended_errcode(db_.get()) & 0xff;
    throw EDatabaseError("Cannot open the SQLite database " + path_ + ": " +
                         open_failure(path_, code, sqlite3_errmsg(db_.get())));
}

Statement SqliteBackend::prepare_setup(const char *sql) {
    sqlite3_stmt *raw = nullptr;
    int rc = sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK) fail_to_open();
    return statement;
}

void SqliteBackend::run_setup(const char *sql) {
    Statement statement = prepare_setup(sql);
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail_to_open();
}

void SqliteBackend::to_utf8(std::string_view statement) {
    if (statement.size() >= INT_MAX / 3) fail("The statement is too long");
    if (statement_encoding_ == StatementText::Utf8) {
        utf8_.assign(statement);
    } else {
        codepage::cp1251_to_utf8(statement, utf8_);
    }
}

// The statement in utf8_; anything after it but blanks and comments is
// refused, as the loader runs exactly one statement per call.
Statement SqliteBackend::prepare() {
    const std::string &sql = utf8_;
    catalog_refusal_ = nullptr;
    schema_changed_ = false;
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    // The length counts the terminating NUL, which spares SQLite a copy.
    int rc = sqlite3_prepare_v2(db_.get(), sql.c_str(), int(sql.size() + 1), &raw, &tail);
    Statement statement(raw);
    // Kept inserts may name what this statement changes.
    if (schema_changed_) forget_kept_inserts();
    if (rc != SQLITE_OK) fail(catalog_refusal_ != nullptr ? catalog_refusal_ : error_text());
    if (!statement) fail("The statement is empty");
    if (tail != nullptr && *tail != '\0') {
        sqlite3_stmt *rest = nullptr;
        rc = sqlite3_prepare_v2(db_.get(), tail, -1, &rest, nullptr);
        Statement rest_statement(rest);
        if (rc != SQLITE_OK || rest != nullptr) {
            statement.reset();
            fail("Only one statement can be run at a time");
        }
    }
    return statement;
}

// Runs utf8_ through a kept insert; false when it is not an insert of the
// transfer's shape, or SQLite refuses to prepare that form of it: the
// statement then goes the general way, which gives its own error.
bool SqliteBackend::run_kept_insert() {
    if (!sqlite_insert::recognise(utf8_, insert_)) return false;
    sqlite3_stmt *statement = kept_insert();
    if (statement == nullptr) return false;
    bind_values(statement, true);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc == SQLITE_DONE) {
        sqlite3_reset(statement);
        return true;
    }
    std::string message = error_text();
    sqlite3_reset(statement);
    fail(std::move(message));
}

// The kept statement for insert_, prepared when it is new: "?" for every
// value, a real as CAST(? AS REAL) of its text where its column's affinity
// would not convert the text, so SQLite's own conversion makes the same
// number as the literal would. The rows of a transfer share one prefix, so
// the entry of the last insert is tried first.
sqlite3_stmt *SqliteBackend::kept_insert() {
    const std::string_view prefix = insert_.prefix;
    const std::size_t count = insert_.values.size();
    const bool same_prefix = last_kept_ < inserts_.size() && inserts_[last_kept_].prefix == prefix;
    if (same_prefix && inserts_[last_kept_].casts_none && inserts_[last_kept_].casts.size() == count)
        return inserts_[last_kept_].statement.get();
    const std::vector<ColumnForm> &forms = same_prefix ? inserts_[last_kept_].forms : column_forms(prefix);
    casts_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const bool cast = insert_.values[i].kind == sqlite_insert::Kind::Real &&
                          (i >= forms.size() || forms[i] == ColumnForm::RealsByCast);
        casts_[i] = cast ? 'r' : '?';
    }
    if (same_prefix && inserts_[last_kept_].casts == casts_) return inserts_[last_kept_].statement.get();
    for (std::size_t i = 0; i < inserts_.size(); ++i) {
        if (inserts_[i].prefix == prefix && inserts_[i].casts == casts_) {
            last_kept_ = i;
            return inserts_[i].statement.get();
        }
    }
    std::string sql(prefix);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) sql += ',';
        sql += casts_[i] == 'r' ? "CAST(? AS REAL)" : "?";
    }
    sql += ')';
    catalog_refusal_ = nullptr;
    sqlite3_stmt *raw = nullptr;
    const int rc = sqlite3_prepare_v3(db_.get(), sql.c_str(), int(sql.size() + 1), SQLITE_PREPARE_PERSISTENT,
                                      &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK || !statement) return nullptr;
    // Built before the list may be cleared: `forms` can be an entry's own.
    const bool casts_none = std::find(forms.begin(), forms.end(), ColumnForm::RealsByCast) == forms.end();
    KeptInsert kept{std::string(prefix), casts_, forms, casts_none && forms.size() >= count, std::move(statement)};
    if (inserts_.size() >= kKeptInserts) inserts_.clear();
    inserts_.push_back(std::move(kept));
    last_kept_ = inserts_.size() - 1;
    ++kept_insert_prepares;
    return inserts_.back().statement.get();
}

// The forms of the columns `prefix` names, from their declared types, read
// once per prefix. A table or column SQLite does not know, and a view (whose
// inserts apply no affinity), give no forms: every column then takes reals by
// CAST, which is right for any column, and a refusal is the statement's own.
const std::vector<ColumnForm> &SqliteBackend::column_forms(std::string_view prefix) {
    for (const PrefixForms &known : prefix_forms_) {
        if (known.prefix == prefix) return known.forms;
    }
    std::string_view table;
    std::vector<std::string_view> columns;
    std::vector<ColumnForm> forms;
    if (sqlite_insert::prefix_names(prefix, table, columns)) {
        const std::string table_name(table);
        for (std::string_view column : columns) {
            const char *declared = nullptr;
            if (sqlite3_table_column_metadata(db_.get(), nullptr, table_name.c_str(), std::string(column).c_str(),
                                              &declared, nullptr, nullptr, nullptr, nullptr) != SQLITE_OK) {
                forms.clear();
                break;
            }
            forms.push_back(has_numeric_affinity(declared) ? ColumnForm::AnyValue : ColumnForm::RealsByCast);
        }
    }
    if (prefix_forms_.size() >= kKeptInserts) prefix_forms_.clear();
    prefix_forms_.push_back({std::string(prefix), std::move(forms)});
    return prefix_forms_.back().forms;
}

// Kept inserts and column forms may name what a create, drop or alter changed.
void SqliteBackend::forget_kept_inserts() {
    inserts_.clear();
    prefix_forms_.clear();
}

// Binds insert_'s values without copying them: texts point into utf8_ (or
// a bound row's texts), or into unquoted_ once their doubled quotes are
// undone, which only `unquote` looks for (a bound row has none); all stay
// unchanged until the statement has run.
void SqliteBackend::bind_values(sqlite3_stmt *statement, bool unquote) {
    using sqlite_insert::Kind;
    unquoted_.clear();
    unquoted_ends_.clear();
    if (unquote) {
        for (const sqlite_insert::Literal &value : insert_.values) {
            if (value.kind != Kind::Text || !value.doubled_quotes) continue;
            for (std::size_t i = 0; i < value.text.size(); ++i) {
                unquoted_ += value.text[i];
                if (value.text[i] == '\'') ++i;
            }
            unquoted_ends_.push_back(unquoted_.size());
        }
    }
    std::size_t unquoted = 0, unquoted_begin = 0;
    int index = 1;
    for (const sqlite_insert::Literal &value : insert_.values) {
        switch (value.kind) {
        case Kind::Null:
            sqlite3_bind_null(statement, index);
            break;
        case Kind::Integer:
            sqlite3_bind_int64(statement, index, value.integer);
            break;
        case Kind::Real:
            sqlite3_bind_text(statement, index, value.text.data(), int(value.text.size()), SQLITE_STATIC);
            break;
        case Kind::Text:
            if (!value.doubled_quotes) {
                sqlite3_bind_text(statement, index, value.text.data(), int(value.text.size()), SQLITE_STATIC);
            } else {
                const std::size_t end = unquoted_ends_[unquoted++];
                sqlite3_bind_text(statement, index, unquoted_.data() + unquoted_begin, int(end - unquoted_begin),
                                  SQLITE_STATIC);
                unquoted_begin = end;
            }
            break;
        }
        ++index;
    }
}

void SqliteBackend::begin_transaction() {
    int rc = sqlite3_step(begin_.get());
    if (rc != SQLITE_DONE) {
        std::string message = error_text();
        sqlite3_reset(begin_.get());
        raise(std::move(message));
    }
    sqlite3_reset(begin_.get());
}

// A failed commit also drops the kept inserts, as every error does.
std::optional<std::string> SqliteBackend::commit_transaction() {
    int rc = sqlite3_step(commit_.get());
    if (rc == SQLITE_DONE) {
        sqlite3_reset(commit_.get());
        return std::nullopt;
    }
    std::string reason = error_text();
    sqlite3_reset(commit_.get());
    forget_kept_inserts();
    if (sqlite3_get_autocommit(db_.get()) == 0) {
        sqlite3_step(rollback_.get());
        sqlite3_reset(rollback_.get());
    }
    return reason;
}

void SqliteBackend::raise(std::string message) {
    forget_kept_inserts();
    throw EDatabaseError(message);
}

// A failed statement: what was sent before it is committed first, unless
// SQLite rolled the whole transaction back (a full disk, an I/O error).
void SqliteBackend::fail(std::string message) {
    forget_kept_inserts();
    throw EDatabaseError(group_.refused(std::move(message), sqlite3_get_autocommit(db_.get()) != 0));
}

void SqliteBackend::execute(std::string_view statement) {
    auto lock = group_.lock();
    group_.before_statement();
    group_.begin();
    run_in_transaction(statement);
}

void SqliteBackend::run_in_transaction(std::string_view statement) {
    to_utf8(statement);
    if (run_kept_insert()) {
        group_.statement_done();
        return;
    }
    Statement prepared = prepare();
    int rc;
    while ((rc = sqlite3_step(prepared.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        std::string message = error_text();
        prepared.reset();
        fail(std::move(message));
    }
    group_.statement_done();
}

void SqliteBackend::insert_row(std::string_view prefix, const std::string &prefix_utf8, const TRow &row,
                               StatementText texts) {
    auto lock = group_.lock();
    group_.before_statement();
    group_.begin();
    // A row the bound statement refuses changed nothing: its literal statement
    // then gives the error, and the commit of the rows before it, as a
    // statement of its own would.
    if (run_bound_row(prefix_utf8, row, texts)) {
        group_.statement_done();
    } else if (sqlite3_get_autocommit(db_.get()) != 0) {
        // SQLite rolled the transaction back (a full disk, an I/O error, no
        // memory): another try would run outside any transaction.
        fail(std::move(bound_row_error_));
    } else {
        run_in_transaction(LiteralInsert(prefix, row));
    }
}

// Runs the row through the kept insert of its prefix and kinds, its values
// read as its literals would be: numbers by SQLite's rules, texts in UTF-8.
// False when the row is refused or the statement cannot be prepared.
bool SqliteBackend::run_bound_row(const std::string &prefix_utf8, const TRow &row, StatementText texts) {
    const std::size_t count = row.Count();
    // Room for the longest UTF-8 form of every text, made once for the
    // widest row: the values point into it as they are read.
    const std::size_t room = codepage::cp1251_as_utf8_room(row.ByteCount());
    if (row_texts_.size() < room) row_texts_.resize(room);
    char *write = row_texts_.data();
    insert_.prefix = prefix_utf8;
    insert_.values.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        sqlite_insert::Literal &literal = insert_.values[i];
        switch (row.KindOf(i)) {
        case TRow::Kind::Null:
            literal = {sqlite_insert::Kind::Null, false, 0, {}};
            break;
        case TRow::Kind::Number:
            if (!sqlite_insert::read_number(row.TextOf(i), literal)) return false;
            break;
        case TRow::Kind::Literal:
            return false;  // bytes go in their literal statement
        case TRow::Kind::Text: {
            const std::string_view text = row.TextOf(i);
            char *begin = write;
            if (texts == StatementText::Utf8) {
                write = std::copy(text.begin(), text.end(), write);
            } else {
                write = codepage::write_cp1251_as_utf8(text, write);
            }
            literal = {sqlite_insert::Kind::Text, false, 0, std::string_view(begin, std::size_t(write - begin))};
            break;
        }
        }
    }
    sqlite3_stmt *statement = kept_insert();
    if (statement == nullptr) return false;
    bind_values(statement, false);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) bound_row_error_ = error_text();
    sqlite3_reset(statement);
    return rc == SQLITE_DONE;
}

bool SqliteBackend::query_has_row(std::string_view query) {
    auto lock = group_.lock();
    group_.commit_pending();
    to_utf8(query);
    Statement prepared = prepare();
    int rc = sqlite3_step(prepared.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string message = error_text();
    prepared.reset();
    raise(std::move(message));
}

std::vector<std::string> SqliteBackend::query_columns(std::string_view query) {
    auto lock = group_.lock();
    group_.commit_pending();
    to_utf8(query);
    Statement prepared = prepare();
    std::vector<std::string> names;
    const int count = sqlite3_column_count(prepared.get());
    for (int i = 0; i < count; ++i) names.emplace_back(sqlite3_column_name(prepared.get(), i));
    return names;
}

std::optional<std::string> SqliteBackend::query_value(std::string_view query) {
    auto lock = group_.lock();
    group_.commit_pending();
    to_utf8(query);
    Statement prepared = prepare();
    const int rc = sqlite3_step(prepared.get());
    if (rc == SQLITE_ROW) {
        const unsigned char *value = sqlite3_column_text(prepared.get(), 0);
        if (value == nullptr) return std::nullopt;
        return std::string(reinterpret_cast<const char *>(value));
    }
    if (rc == SQLITE_DONE) return std::nullopt;
    std::string message = error_text();
    prepared.reset();
    raise(std::move(message));
}

// The drop and the rename in one transaction of their own, outside the
// group (whose lock is held throughout): readers see the old table or the
// new one, never none, and a failure rolls the drop back.
void SqliteBackend::swap_in(const std::string &staging, const std::string &target, const std::string &retired) {
    auto lock = group_.lock();
    group_.commit_pending();
    begin_transaction();
    std::vector<std::string> statements;
    if (!retired.empty()) statements.push_back("DROP TABLE " + target);
    statements.push_back("ALTER TABLE " + staging + " RENAME TO " + target);
    forget_kept_inserts();
    for (const std::string &statement : statements) {
        to_utf8(statement);
        sqlite3_stmt *raw = nullptr;
        sqlite3_prepare_v2(db_.get(), utf8_.c_str(), int(utf8_.size() + 1), &raw, nullptr);
        Statement prepared(raw);
        if (!prepared || sqlite3_step(prepared.get()) != SQLITE_DONE) {
            std::string message = error_text();
            prepared.reset();
            if (sqlite3_get_autocommit(db_.get()) == 0) {
                sqlite3_step(rollback_.get());
                sqlite3_reset(rollback_.get());
            }
            raise(std::move(message));
        }
    }
    const CountedCommit counting;
    if (std::optional<std::string> reason = commit_transaction()) raise("Commit failed: " + *reason);
    count_committed(static_cast<std::int64_t>(statements.size()));
}

void SqliteBackend::commit_pending() {
    auto lock = group_.lock();
    group_.commit_pending();
}

std::unique_ptr<TableLoadLock> SqliteBackend::lock_table_for_load(const std::string &name) {
    auto lock = group_.lock();
    const char *file = sqlite3_db_filename(db_.get(), "main");
    return lock_table_file(file != nullptr && *file != '\0' ? std::string(file) : path_, name);
}

// Rows bound one by one: SQLite's own statements cost no round trip, so a batch gains nothing.
// The rows' texts, and the prefix, are in the connection's statement text
// as it was when the inserter was opened.
class SqliteInserter final : public TRowInserter {
public:
    SqliteInserter(SqliteBackend &backend, const std::string &prefix, StatementText texts)
        : backend_(backend), prefix_(prefix),
          prefix_utf8_(texts == StatementText::Utf8 ? prefix : codepage::cp1251_to_utf8(prefix)), texts_(texts) {}
    void Add(const TRow &row) override {
        try {
            backend_.insert_row(prefix_, prefix_utf8_, row, texts_);
        } catch (const EDatabaseError &error) {
            throw ERowRefused(error, given_);
        }
        ++given_;
    }
    std::size_t Held() const override { return 0; }
    void Flush() override {}

private:
    SqliteBackend &backend_;
    std::string prefix_;
    std::string prefix_utf8_;
    StatementText texts_;
    std::int64_t given_ = 0;
};

std::unique_ptr<TRowInserter> SqliteBackend::open_inserter(const std::string &prefix, int) {
    return std::make_unique<SqliteInserter>(*this, prefix, statement_encoding_);
}

}  // namespace

void set_sqlite_busy_timeout(std::chrono::milliseconds wait) { busy_timeout_ms = static_cast<int>(wait.count()); }

std::int64_t sqlite_kept_insert_prepares() { return kept_insert_prepares.load(); }

std::unique_ptr<Backend> open_sqlite(const std::string &path) {
    // SQLite's memory statistics take a global mutex around every allocation,
    // a tenth of the time of a load of one statement per record. The setting
    // only takes before SQLite's first use in the process; later it is refused
    // and changes nothing.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        install_sqlite_allocator();
        return true;
    }();
    (void)configured;
    return std::make_unique<SqliteBackend>(path);
}

}  // namespace ado
