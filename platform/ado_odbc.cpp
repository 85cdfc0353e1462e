// ODBC backend of the database components: a unixODBC data source reached through the wide-character calls,
// with commits grouped where the server allows it.
//
// NOTES. Commits are grouped by the rules of platform/ado_grouped_commit.h
// where the driver has transactions and the server keeps one alive past a
// refused statement; elsewhere the driver's autocommit stays. With autocommit
// off the driver opens a transaction with the next statement by itself. Beyond
// the rules, a definition (CREATE, DROP, ALTER, TRUNCATE) is committed at once,
// and a query's transaction ends with the query.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado.h"
#include "platform/ado_backend.h"
#include "platform/ado_codepage.h"
#include "platform/ado_committed.h"
#include "platform/servers/servers.h"
#include "platform/ado_grouped_commit.h"
#include "platform/ado_odbc_rollback.h"
#include "platform/ado_odbc_batch.h"
#include "platform/ado_pg_copy.h"
#include "platform/ado_secret.h"
#include "toolkit/ascii.h"

namespace ado {
namespace {

using codepage::cp1251_to_utf16;
using codepage::utf16_to_utf8;
using codepage::utf8_to_utf16;

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 16-bit SQLWCHAR");

SQLWCHAR *wide(std::u16string &text) { return reinterpret_cast<SQLWCHAR *>(text.data()); }

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// A connection-string value that reads back as itself: braced, with "}" doubled,
// when it holds a character the parser would take as syntax.
std::string odbc_value(const std::string &value) {
    const bool plain = value.find_first_of(";{}") == std::string::npos &&
                       (value.empty() || (value.front() != ' ' && value.back() != ' '));
    if (plain) return value;
    std::string out = "{";
    for (char c : value) {
        out.push_back(c);
        if (c == '}') out.push_back('}');
    }
    out.push_back('}');
    return out;
}

bool is_word_byte(unsigned char c) { return std::isalnum(c) != 0 || c >= 0x80; }

// The diagnostic records of a handle as "SQLSTATE xxxxx: text" lines.
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::string out;
    for (SQLSMALLINT record = 1; record <= 8; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::u16string message(1024, u'\0');
        SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, wide(message),
                                      static_cast<SQLSMALLINT>(message.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.assign(static_cast<std::size_t>(length) + 1, u'\0');
            rc = SQLGetDiagRecW(type, handle, record, state, &native, wide(message),
                                static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!succeeded(rc)) break;
        message.resize(std::min<std::size_t>(static_cast<std::size_t>(length), message.size()));
        while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r'))
            message.pop_back();
        std::u16string state_text(reinterpret_cast<const char16_t *>(state), 5);
        if (!out.empty()) out += '\n';
        out += "SQLSTATE " + utf16_to_utf8(state_text) + ": " + utf16_to_utf8(message);
    }
    return out;
}

// One ODBC handle, freed with its kind; a connection is disconnected first.
class Handle {
public:
    Handle() = default;
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { reset(); }

    // Allocates a handle of `type` under `parent`; false when the driver manager refuses.
    bool allocate(SQLSMALLINT type, SQLHANDLE parent) {
        reset();
        SQLHANDLE handle = SQL_NULL_HANDLE;
        if (!succeeded(SQLAllocHandle(type, parent, &handle))) return false;
        type_ = type;
        handle_ = handle;
        return true;
    }
    void reset() {
        if (handle_ == SQL_NULL_HANDLE) return;
        if (type_ == SQL_HANDLE_DBC) SQLDisconnect(handle_);  // refused harmlessly when not connected
        SQLFreeHandle(type_, handle_);
        handle_ = SQL_NULL_HANDLE;
    }
    SQLHANDLE get() const { return handle_; }

private:
    SQLSMALLINT type_ = 0;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// Drivers without wide-character entry points get ANSI text converted by the
// driver manager in the locale's code set; the "C" locale would lose Cyrillic.
// Only LC_CTYPE is taken from the environment: numbers keep their "." everywhere.
void take_character_locale_from_environment() {
    const char *current = std::setlocale(LC_CTYPE, nullptr);
    if (current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0)
        std::setlocale(LC_CTYPE, "");
}

bool starts_with_word(std::string_view text, std::string_view word) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    if (text.size() - at < word.size() || !ascii_same(text.substr(at, word.size()), word)) return false;
    const std::size_t end = at + word.size();
    return end == text.size() || !is_word_byte(static_cast<unsigned char>(text[end]));
}

// Statements that change the schema: most servers commit around them anyway,
// and a table created or dropped must be seen at once by everyone.
bool is_definition(std::string_view statement) {
    for (std::string_view word : {"CREATE", "DROP", "ALTER", "TRUNCATE", "RENAME"})
        if (starts_with_word(statement, word)) return true;
    return false;
}

// utf8mb4, utf8mb3 and utf8 (an alias of either): UTF-8 bytes read as they are.
bool is_utf8_character_set(std::string_view name) {
    return ascii_same(name, "utf8mb4") || ascii_same(name, "utf8mb3") || ascii_same(name, "utf8");
}

bool is_table_name(const std::string &name) {
    if (name.empty() || std::isalpha(static_cast<unsigned char>(name.front())) == 0) return false;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_' && c != '$' && c != '#') return false;
    return true;
}

class OdbcBackend final : public Backend, private TransactionControl, public OdbcBatchHost {
public:
    OdbcBackend(const std::string &dsn, const std::string &user, const std::string &password)
        : dsn_(dsn), user_(user), password_(password) {
        take_character_locale_from_environment();

        if (!environment_.allocate(SQL_HANDLE_ENV, SQL_NULL_HANDLE))
            throw EDatabaseError("ODBC: the driver manager cannot allocate an environment");
        if (!succeeded(SQLSetEnvAttr(environment_.get(), SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
            fail(SQL_HANDLE_ENV, environment_.get(), "ODBC: setting the ODBC version failed");
        if (!connection_.allocate(SQL_HANDLE_DBC, environment_.get()))
            fail(SQL_HANDLE_ENV, environment_.get(), "ODBC: allocating a connection failed");

        std::u16string text = utf8_to_utf16("DSN=" + odbc_value(dsn) + ";UID=" + odbc_value(user) +
                                            ";PWD=" + odbc_value(password) + ";");
        const SQLRETURN rc = SQLDriverConnectW(connection_.get(), nullptr, wide(text), SQL_NTS, nullptr, 0,
                                               nullptr, SQL_DRIVER_NOPROMPT);
        if (!succeeded(rc))
            fail(SQL_HANDLE_DBC, connection_.get(), "ODBC: connecting to the data source failed");

        if (!statement_.allocate(SQL_HANDLE_STMT, connection_.get()))
            fail(SQL_HANDLE_DBC, connection_.get(), "ODBC: allocating a statement failed");

        dbms_name_ = info_text(SQL_DBMS_NAME);
        dialect_ = Dialect::of_odbc_server(dbms_name_, keywords());
        set_session_modes();
        learn_server_words();
        read_causally_on_a_cluster();
        batch_form_ = choose_batch_form();
        grouped_ = switch_to_grouped_commits();
        if (grouped_) group_.start();
    }

    ~OdbcBackend() override {
        copy_.reset();
        group_.close();
    }

    OdbcBackend(const OdbcBackend &) = delete;
    OdbcBackend &operator=(const OdbcBackend &) = delete;

    void execute(std::string_view statement) override {
        auto lock = group_.lock();
        if (!grouped_) {
            // The statement commits as it runs.
            std::optional<CountedCommit> counting;
            if (group_.counted()) counting.emplace();
            run(statement);
            SQLFreeStmt(statement_.get(), SQL_CLOSE);
            if (group_.counted()) count_committed(1);
            return;
        }
        const bool definition = is_definition(statement);
        group_.before_statement(definition);
        row_savepoint_ = refusal_ == RefusalRollback::Savepoint && !definition;
        if (row_savepoint_ && !run_savepoint_statement(statement_.get(), kRowSavepoint))
            fail_statement("ODBC: setting the statement's savepoint failed");
        run(statement);
        SQLFreeStmt(statement_.get(), SQL_CLOSE);
        if (row_savepoint_) {
            row_savepoint_ = false;
            if (!run_savepoint_statement(statement_.get(), kRowRelease))
                fail_statement("ODBC: releasing the statement's savepoint failed");
        }
        group_.statement_done();
        if (definition) {
            group_.commit();
        } else {
            group_.begin();  // the driver opened the transaction with the statement: its age starts now
        }
    }

    bool query_has_row(std::string_view query) override {
        auto lock = group_.lock();
        group_.commit_pending();
        run(query);
        const SQLRETURN rc = SQLFetch(statement_.get());
        if (rc != SQL_NO_DATA && !succeeded(rc)) fail_statement("ODBC: fetching a row failed");
        SQLFreeStmt(statement_.get(), SQL_CLOSE);
        // The read's transaction ends at once: it would keep its snapshot and
        // its locks on the tables it read until the next commit.
        if (grouped_ && !succeeded(SQLEndTran(SQL_HANDLE_DBC, connection_.get(), SQL_COMMIT)))
            fail(SQL_HANDLE_DBC, connection_.get(), "ODBC: ending the query's transaction failed");
        return rc != SQL_NO_DATA;
    }

    // Where the profile has a named lock of the server's own (MariaDB and
    // MySQL): for the database and the upper-cased table name; the server drops
    // it with the session, so a killed load leaves nothing behind. Other
    // servers take no lock.
    std::unique_ptr<TableLoadLock> lock_table_for_load(const std::string &name) override;

    // Before any statement of the loader: the session settings its statements
    // rely on, as the profile lists them (MariaDB and MySQL: sql_mode;
    // PostgreSQL: standard_conforming_strings), added to what the session has;
    // a session that keeps without them is refused with EDatabaseError naming them.
    void set_session_modes();
    void read_causally_on_a_cluster();

    // The server's own reserved words and unnamable column names, where its
    // profile says how to ask; a list the server does not give leaves the built-in one.
    void learn_server_words();

    // Without a batch the literal statements go as they are. The rows' texts
    // are in the statements' encoding, as the statements they stand for.
    std::unique_ptr<TRowInserter> open_inserter(const std::string &prefix, int batch) override {
        if (batch <= 0) return nullptr;
        if (std::unique_ptr<TRowInserter> copy = open_copy_inserter(prefix, batch)) return copy;
        return open_odbc_batch(*this, prefix, batch, statement_encoding_);
    }

    // Where the profile has a bulk copy (PostgreSQL's COPY, ado_pg_copy.h),
    // the rows go by it on a session beside this one, opened once; nothing
    // when it cannot be had, with a line saying why.
    std::unique_ptr<TRowInserter> open_copy_inserter(const std::string &prefix, int batch) {
        const servers::ServerProfile &profile = dialect_.profile();
        if (!profile.batch.bulk_copy) return nullptr;
        if (!copy_tried_) {
            copy_tried_ = true;
            const char *wanted = std::getenv("VESKAR_POSTGRESQL_COPY");
            if (wanted != nullptr && std::strcmp(wanted, "off") == 0) return nullptr;
            std::string why_not;
            try {
                const PgSessionFacts facts =
                    read_pg_session_facts([this](std::string_view query) { return query_value(query); });
                copy_ = open_pg_copy_session({dsn_, user_, password_}, facts, why_not);
            } catch (const EDatabaseError &error) {
                why_not = error.what();
            }
            if (!copy_) std::fprintf(stderr, "%s: the rows go as column arrays, not by COPY: %s\n", dbms_name_.c_str(),
                                     why_not.c_str());
        }
        if (!copy_) return nullptr;
        return open_pg_copy(*copy_, *this, prefix, batch, statement_encoding_, profile.binary_literal_open,
                            profile.binary_literal_close);
    }

    // What the parameter arrays borrow (ado_odbc_batch.cpp).
    SQLHDBC connection_handle() override { return connection_.get(); }
    OdbcBatchForm batch_form() const override { return batch_form_; }
    std::unique_lock<std::mutex> lock_connection() override { return group_.lock(); }
    void before_rows() override {
        if (grouped_) group_.before_statement();
    }
    void after_rows(std::size_t rows) override {
        if (!grouped_) {
            if (group_.counted()) count_committed(static_cast<std::int64_t>(rows));
            return;
        }
        for (std::size_t i = 0; i < rows; ++i) group_.statement_done();
        group_.begin();  // the savepoint opened the transaction: its age starts now
    }
    bool grouped() const override { return grouped_; }
    void execute_statement(std::string_view statement) override { execute(statement); }
    std::string diagnostics_of(SQLSMALLINT type, SQLHANDLE handle, const std::string &fallback) override {
        return error_text(type, handle, fallback);
    }
    void commit_rows() override { commit_pending(); }

    // Runs `release` beside the open transaction, leaving it as it is; a
    // failure is left to the server, which drops the lock with the session.
    void release_named_lock(const std::string &release) noexcept {
        auto lock = group_.lock();
        std::u16string text = cp1251_to_utf16(release);
        SQLExecDirectW(statement_.get(), wide(text), static_cast<SQLINTEGER>(text.size()));
        SQLFreeStmt(statement_.get(), SQL_CLOSE);
    }

    std::vector<std::string> query_columns(std::string_view query) override {
        auto lock = group_.lock();
        group_.commit_pending();
        run(query);
        SQLSMALLINT count = 0;
        if (!succeeded(SQLNumResultCols(statement_.get(), &count))) fail_statement("ODBC: reading the columns failed");
        std::vector<std::string> names;
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT length = 0, type = 0, decimals = 0, nullable = 0;
            SQLULEN size = 0;
            if (!succeeded(SQLDescribeColW(statement_.get(), i, name, 256, &length, &type, &size, &decimals,
                                           &nullable)))
                fail_statement("ODBC: reading the columns failed");
            std::u16string text;
            for (SQLSMALLINT k = 0; k < length && k < 255; ++k) text += static_cast<char16_t>(name[k]);
            names.push_back(utf16_to_utf8(text));
        }
        SQLFreeStmt(statement_.get(), SQL_CLOSE);
        // As after every query: its transaction ends at once.
        if (grouped_ && !succeeded(SQLEndTran(SQL_HANDLE_DBC, connection_.get(), SQL_COMMIT)))
            fail(SQL_HANDLE_DBC, connection_.get(), "ODBC: ending the query's transaction failed");
        return names;
    }

    const Dialect &dialect() const override { return dialect_; }

    std::optional<std::string> query_value(std::string_view query) override {
        auto lock = group_.lock();
        group_.commit_pending();
        std::optional<std::string> value = query_text(query);
        // As after every query: its transaction ends at once.
        if (grouped_ && !succeeded(SQLEndTran(SQL_HANDLE_DBC, connection_.get(), SQL_COMMIT)))
            fail(SQL_HANDLE_DBC, connection_.get(), "ODBC: ending the query's transaction failed");
        return value;
    }

    // A server whose profile says so (MariaDB and MySQL) swaps the tables in
    // one RENAME TABLE; other servers rename one at a time.
    void swap_in(const std::string &staging, const std::string &target, const std::string &retired) override {
        if (dialect_.profile().swap != servers::TableSwap::RenameTogether) {
            Backend::swap_in(staging, target, retired);
            return;
        }
        if (retired.empty()) {
            execute("RENAME TABLE " + staging + " TO " + target);
            return;
        }
        execute("RENAME TABLE " + target + " TO " + retired + ", " + staging + " TO " + target);
        execute("DROP TABLE " + retired);
    }

    void commit_pending() override {
        auto lock = group_.lock();
        group_.commit_pending();
    }

    void leave_out_of_committed_count() override {
        auto lock = group_.lock();
        group_.leave_out_of_count();
    }

private:
    // The first column of the first row of a query, as text; nothing for no row or NULL.
    std::optional<std::string> query_text(std::string_view query);
    // The first column of every row of a query, as text, NULLs left out.
    std::vector<std::string> query_column(std::string_view query);
    // The first column of the row fetched, as text; nothing for NULL.
    std::optional<std::string> fetched_text();

    // Autocommit off where the driver has transactions and a refused statement
    // leaves the rows before it: the server keeps the transaction alive, or
    // (where it aborts it) the driver undoes the statement alone or a savepoint
    // before each statement does (refusal_). Autocommit stays otherwise.
    bool switch_to_grouped_commits() {
        SQLUSMALLINT capable = SQL_TC_NONE;
        if (!succeeded(SQLGetInfoW(connection_.get(), SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr)) ||
            capable == SQL_TC_NONE)
            return false;
        if (dbms_name_.empty()) return false;
        if (!succeeded(SQLSetConnectAttrW(connection_.get(), SQL_ATTR_AUTOCOMMIT,
                                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER))) {
            keep_autocommit();
            return false;
        }
        if (dialect_.profile().aborts_transaction_on_error) {
            refusal_ = probe_refusal_rollback(connection_.get(), statement_.get());
            if (refusal_ == RefusalRollback::None) {
                keep_autocommit();
                return false;
            }
        }
        return true;
    }

    void keep_autocommit() {
        SQLSetConnectAttrW(connection_.get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                           SQL_IS_UINTEGER);
    }

    // The server's keywords beyond ODBC's own list (SQL_KEYWORDS, comma-separated); empty when the driver does not say.
    std::string keywords() {
        SQLSMALLINT length = 0;
        std::u16string list(4096, u'\0');
        if (!succeeded(SQLGetInfoW(connection_.get(), SQL_KEYWORDS, wide(list),
                                   static_cast<SQLSMALLINT>(list.size() * sizeof(char16_t)), &length)))
            return {};
        list.resize(std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(char16_t), list.size()));
        return utf16_to_utf8(list);
    }

    // A text the driver gives of itself or its server (SQL_DBMS_NAME, SQL_DRIVER_NAME); empty when it does not say.
    std::string info_text(SQLUSMALLINT item) {
        std::u16string name(128, u'\0');
        SQLSMALLINT length = 0;
        if (!succeeded(SQLGetInfoW(connection_.get(), item, wide(name),
                                   static_cast<SQLSMALLINT>(name.size() * sizeof(char16_t)), &length)))
            return {};
        name.resize(std::min<std::size_t>(static_cast<std::size_t>(length) / sizeof(char16_t), name.size()));
        return utf16_to_utf8(name);
    }

    // How the parameter arrays suit this server and driver best (see OdbcBatchForm).
    OdbcBatchForm choose_batch_form() {
        const servers::BatchForm &profile = dialect_.profile().batch;
        OdbcBatchForm form;
        form.row_lists = profile.row_lists;
        form.column_arrays = profile.column_arrays;
        if (!profile.utf8_text_drivers.empty() && servers::is_driver(info_text(SQL_DRIVER_NAME), profile.utf8_text_drivers)) {
            try {
                form.utf8_texts = is_utf8_character_set(query_text(profile.client_character_set_query).value_or(""));
            } catch (const EDatabaseError &) {
                form.utf8_texts = false;  // the wide texts need no answer
            }
        }
        return form;
    }

    void run(std::string_view statement) {
        if (statement_encoding_ == StatementText::Utf8) {
            statement_text_ = utf8_to_utf16(statement);
        } else {
            cp1251_to_utf16(statement, statement_text_);
        }
        const SQLRETURN rc = SQLExecDirectW(statement_.get(), wide(statement_text_),
                                            static_cast<SQLINTEGER>(statement_text_.size()));
        // A searched statement that touched no row answers SQL_NO_DATA: not a failure.
        if (!succeeded(rc) && rc != SQL_NO_DATA) fail_statement("ODBC: the statement failed");
    }

    // With autocommit off the driver opens a transaction with the next statement by itself.
    void begin_transaction() override {}

    std::optional<std::string> commit_transaction() override {
        if (succeeded(SQLEndTran(SQL_HANDLE_DBC, connection_.get(), SQL_COMMIT))) return std::nullopt;
        std::string reason = error_text(SQL_HANDLE_DBC, connection_.get(), "no reason given");
        SQLEndTran(SQL_HANDLE_DBC, connection_.get(), SQL_ROLLBACK);
        return reason;
    }

    // A refused statement: the rows sent before it are committed first, so
    // they stay whatever the caller does next.
    [[noreturn]] void fail_statement(const std::string &fallback) {
        std::string message = error_text(SQL_HANDLE_STMT, statement_.get(), fallback);
        SQLFreeStmt(statement_.get(), SQL_CLOSE);
        // The server aborted the transaction: back to before the refused statement, so the group can commit.
        const bool aborted = row_savepoint_ && !run_savepoint_statement(statement_.get(), kRowRollback);
        row_savepoint_ = false;
        if (grouped_ && group_.in_transaction()) {
            // SQLSTATE class 40: the server rolled the whole transaction back (a
            // deadlock); a server that undid only the statement keeps the rows
            // before it, so they are committed all the same.
            if (message.find("SQLSTATE 40") != std::string::npos) {
                message += std::string("; ") + GroupedCommit::kGroupLost;
                group_.statements_lost();
            }
            // The savepoint could not undo the refused statement: the whole transaction is gone.
            if (aborted) {
                group_.statements_lost();
                SQLEndTran(SQL_HANDLE_DBC, connection_.get(), SQL_ROLLBACK);
            }
            message = group_.refused(std::move(message), aborted);
        } else if (grouped_) {
            // Nothing was pending: only the refused statement's own transaction ends.
            SQLEndTran(SQL_HANDLE_DBC, connection_.get(), SQL_ROLLBACK);
        }
        throw EDatabaseError(message);
    }

    std::string error_text(SQLSMALLINT type, SQLHANDLE handle, const std::string &fallback) const {
        std::string text = diagnostics(type, handle);
        return without_secret(text.empty() ? fallback : text, password_);
    }

    [[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const std::string &fallback) const {
        throw EDatabaseError(error_text(type, handle, fallback));
    }

    std::string dsn_;
    std::string user_;
    std::string password_;
    std::u16string statement_text_;  // reused for every statement
    // Freed in reverse order: the statement, then the connection, then the environment.
    Handle environment_;
    Handle connection_;
    Handle statement_;

    std::string dbms_name_;
    Dialect dialect_;
    OdbcBatchForm batch_form_;
    bool grouped_ = false;
    RefusalRollback refusal_ = RefusalRollback::Statement;
    bool row_savepoint_ = false;  // a savepoint was set before the statement now running
    // Its lock guards every use of the handles, grouped or not.
    GroupedCommit group_{*this};
    bool copy_tried_ = false;
    std::unique_ptr<PgCopySession> copy_;
};

// A load's hold on one table; released on the connection that took it, which outlives it.
class NamedLoadLock final : public TableLoadLock {
public:
    NamedLoadLock(OdbcBackend &backend, std::string release) : backend_(backend), release_(std::move(release)) {}
    NamedLoadLock(const NamedLoadLock &) = delete;
    NamedLoadLock &operator=(const NamedLoadLock &) = delete;
    ~NamedLoadLock() override { backend_.release_named_lock(release_); }

private:
    OdbcBackend &backend_;
    std::string release_;
};

std::unique_ptr<TableLoadLock> OdbcBackend::lock_table_for_load(const std::string &name) {
    const servers::ServerProfile &profile = dialect_.profile();
    if (profile.lock != servers::LoadLock::ServerNamedLock) return nullptr;
    if (!is_table_name(name)) throw EDatabaseError("Not a table name: " + name);
    std::string upper;
    for (char c : name) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (!query_has_row(profile.named_lock.take(upper)))
        throw ETableLocked("table " + name + " is being loaded by another program");
    return std::make_unique<NamedLoadLock>(*this, profile.named_lock.release(upper));
}

// A node of a cluster answers a read only once it has applied what the
// cluster committed before it: a claim or a journal entry made through
// another node is seen.
void OdbcBackend::read_causally_on_a_cluster() {
    const servers::CausalReads &causal = dialect_.profile().causal_reads;
    if (causal.cluster_query.empty()) return;
    try {
        if (query_text(causal.cluster_query).value_or("0") != "1") return;
    } catch (const EDatabaseError &) {
        return;  // a server without the variable (MySQL) is no node of such a cluster
    }
    run(causal.statement);
    SQLFreeStmt(statement_.get(), SQL_CLOSE);
}

void OdbcBackend::set_session_modes() {
    for (const servers::SessionSetting &setting : dialect_.profile().session_settings) {
        std::string refusal;
        try {
            const std::string current =
                setting.current_query.empty() ? std::string() : query_text(setting.current_query).value_or("");
            run(setting.set(current));
            SQLFreeStmt(statement_.get(), SQL_CLOSE);
            if (setting.holds(query_text(setting.check_query).value_or(""))) continue;
        } catch (const EDatabaseError &error) {
            refusal = std::string(": ") + error.what();
        }
        throw EDatabaseError(dbms_name_ + ": the session cannot be given " + setting.described +
                             ", without which a value of the file could change what a statement does; "
                             "nothing was sent" + refusal);
    }
}

void OdbcBackend::learn_server_words() {
    const servers::ServerProfile &profile = dialect_.profile();
    for (const std::string &query : profile.server_word_queries) {
        try {
            dialect_.add_server_words(query_column(query));
        } catch (const EDatabaseError &) {
            // An older server without the list: the built-in words stand.
        }
    }
    if (profile.unnamable_column_query.empty()) return;
    try {
        dialect_.add_unnamable_columns(query_column(profile.unnamable_column_query));
    } catch (const EDatabaseError &) {
        // The built-in names stand.
    }
}

std::optional<std::string> OdbcBackend::fetched_text() {
    std::u16string text(2048, u'\0');  // a sql_mode of every mode there is fits
    SQLLEN length = 0;
    const SQLRETURN got = SQLGetData(statement_.get(), 1, SQL_C_WCHAR, wide(text),
                                     static_cast<SQLLEN>(text.size() * sizeof(char16_t)), &length);
    if (!succeeded(got)) fail_statement("ODBC: reading a value failed");
    if (length == SQL_NULL_DATA) return std::nullopt;
    const std::size_t units = length >= 0 ? static_cast<std::size_t>(length) / sizeof(char16_t) : text.size();
    text.resize(std::min(units, text.size() - 1));
    return utf16_to_utf8(text);
}

std::optional<std::string> OdbcBackend::query_text(std::string_view query) {
    run(query);
    std::optional<std::string> value;
    const SQLRETURN fetched = SQLFetch(statement_.get());
    if (fetched != SQL_NO_DATA && !succeeded(fetched)) fail_statement("ODBC: fetching a row failed");
    if (succeeded(fetched)) value = fetched_text();
    SQLFreeStmt(statement_.get(), SQL_CLOSE);
    return value;
}

std::vector<std::string> OdbcBackend::query_column(std::string_view query) {
    run(query);
    std::vector<std::string> values;
    for (SQLRETURN fetched = SQLFetch(statement_.get()); fetched != SQL_NO_DATA; fetched = SQLFetch(statement_.get())) {
        if (!succeeded(fetched)) fail_statement("ODBC: fetching a row failed");
        if (std::optional<std::string> value = fetched_text()) values.push_back(std::move(*value));
    }
    SQLFreeStmt(statement_.get(), SQL_CLOSE);
    return values;
}

}  // namespace

std::unique_ptr<Backend> open_odbc(const std::string &dsn, const std::string &user,
                                   const std::string &password) {
    return std::make_unique<OdbcBackend>(dsn, user, password);
}

}  // namespace ado
