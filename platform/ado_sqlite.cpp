// The SQLite backend: Oracle's catalog view TAB and grouped commits in WAL mode.
#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/ado.h"
#include "platform/ado_backend.h"
#include "platform/ado_codepage.h"
#include "platform/ado_sqlite_memory.h"
#include "platform/winuser.h"

namespace ado {
namespace {

using Clock = std::chrono::steady_clock;

// A transaction this old is committed, so a killed process loses no more than this.
constexpr auto kCommitAge = std::chrono::milliseconds(100);

// How long a statement waits for another process's write lock.
constexpr int kBusyTimeoutMs = 5000;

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

bool same_name_ignoring_case(const char *name, const char *expected) {
    if (name == nullptr) return false;
    for (; *name != '\0' && *expected != '\0'; ++name, ++expected) {
        char c = *name;
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != *expected) return false;
    }
    return *name == '\0' && *expected == '\0';
}

class SqliteBackend final : public Backend {
public:
    explicit SqliteBackend(const std::string &path);
    ~SqliteBackend() override;
    SqliteBackend(const SqliteBackend &) = delete;
    SqliteBackend &operator=(const SqliteBackend &) = delete;

    void execute(std::string_view statement) override;
    bool query_has_row(std::string_view query) override;
    std::vector<std::string> query_columns(std::string_view query) override;
    void commit_pending() override;

    // On the way out of the program: the last rows are committed, the timer stopped.
    void finish_at_exit();

    SqliteBackend *next_live = nullptr;

private:
    static int authorize(void *self, int action, const char *first, const char *second,
                         const char *database, const char *trigger);

    void run_setup(const char *sql);
    Statement prepare_setup(const char *sql);
    Statement prepare(std::string_view cp1251);
    void begin();
    std::string try_commit();
    void commit();
    void commit_quietly();
    void raise_deferred_error();
    [[noreturn]] void fail(std::string message);
    void run_timer();
    void stop_timer();

    std::unique_ptr<sqlite3, DatabaseCloser> db_;
    Statement begin_;
    Statement commit_;
    Statement rollback_;

    // Guards everything below and every use of db_: the timer thread commits too.
    std::mutex mutex_;
    std::condition_variable timer_wake_;
    bool in_transaction_ = false;
    bool stopping_ = false;
    const char *catalog_refusal_ = nullptr;  // set by the authorizer while preparing
    Clock::time_point began_;
    std::string deferred_error_;  // a commit that failed where nothing could be raised
    std::string utf8_;            // the statement being prepared, reused

    int hook_id_ = -1;
    std::thread timer_;
};

// Every open backend, so that the program's end commits what is pending even
// for a connection that is never destroyed. Constant-initialised, so it
// outlives every connection however statics are torn down.
constinit std::mutex live_mutex;
constinit SqliteBackend *live_head = nullptr;

void commit_all_at_exit() {
    std::lock_guard lock(live_mutex);
    for (SqliteBackend *backend = live_head; backend != nullptr; backend = backend->next_live) {
        backend->finish_at_exit();
    }
}

void register_exit_commit() {
    static const bool registered = [] {
        std::atexit(commit_all_at_exit);
        return true;
    }();
    (void)registered;
}

SqliteBackend::SqliteBackend(const std::string &path) {
    sqlite3 *raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        std::string reason = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        throw EDatabaseError("Cannot open the SQLite database " + path + ": " + reason);
    }
    sqlite3_extended_result_codes(db_.get(), 1);
    sqlite3_busy_timeout(db_.get(), kBusyTimeoutMs);

    Statement journal = prepare_setup("PRAGMA journal_mode=WAL");
    if (sqlite3_step(journal.get()) != SQLITE_ROW ||
        !same_name_ignoring_case(reinterpret_cast<const char *>(sqlite3_column_text(journal.get(), 0)),
                                 "WAL")) {
        throw EDatabaseError("Cannot open the SQLite database " + path +
                             ": it cannot be switched to WAL mode");
    }
    journal.reset();
    // Under WAL a commit without a sync survives a killed process; only a
    // power failure may take the last commits, never the file's consistency.
    run_setup("PRAGMA synchronous=NORMAL");
    run_setup(kCatalogView);
    sqlite3_set_authorizer(db_.get(), &SqliteBackend::authorize, this);

    begin_ = prepare_setup("BEGIN IMMEDIATE");
    commit_ = prepare_setup("COMMIT");
    rollback_ = prepare_setup("ROLLBACK");

    // The hook registry must exist before the exit handler is registered, so
    // that the handler runs while hooks can still be removed.
    hook_id_ = winuser::add_before_wait([this] { commit_quietly(); });
    register_exit_commit();
    {
        std::lock_guard lock(live_mutex);
        next_live = live_head;
        live_head = this;
    }
    try {
        timer_ = std::thread([this] { run_timer(); });
    } catch (...) {
        std::lock_guard lock(live_mutex);
        live_head = next_live;
        winuser::remove_before_wait(hook_id_);
        throw;
    }
}

SqliteBackend::~SqliteBackend() {
    stop_timer();
    {
        std::lock_guard lock(live_mutex);
        for (SqliteBackend **link = &live_head; *link != nullptr; link = &(*link)->next_live) {
            if (*link == this) {
                *link = next_live;
                break;
            }
        }
    }
    if (hook_id_ >= 0) winuser::remove_before_wait(hook_id_);
    std::lock_guard lock(mutex_);
    std::string failure = in_transaction_ ? try_commit() : std::string();
    if (failure.empty()) failure = deferred_error_;
    if (!failure.empty()) std::fprintf(stderr, "Database error: %s\n", failure.c_str());
}

void SqliteBackend::finish_at_exit() {
    stop_timer();
    if (hook_id_ >= 0) winuser::remove_before_wait(hook_id_);
    hook_id_ = -1;
    std::lock_guard lock(mutex_);
    std::string failure = in_transaction_ ? try_commit() : std::string();
    if (failure.empty()) failure = deferred_error_;
    deferred_error_.clear();
    if (!failure.empty()) std::fprintf(stderr, "Database error: %s\n", failure.c_str());
}

int SqliteBackend::authorize(void *self, int action, const char *first, const char *, const char *,
                             const char *) {
    switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
        if (!same_name_ignoring_case(first, "TAB")) return SQLITE_OK;
        static_cast<SqliteBackend *>(self)->catalog_refusal_ = kCatalogNameTaken;
        return SQLITE_DENY;
    case SQLITE_DROP_TEMP_VIEW:
        if (!same_name_ignoring_case(first, "TAB")) return SQLITE_OK;
        static_cast<SqliteBackend *>(self)->catalog_refusal_ = kCatalogViewKept;
        return SQLITE_DENY;
    default:
        return SQLITE_OK;
    }
}

Statement SqliteBackend::prepare_setup(const char *sql) {
    sqlite3_stmt *raw = nullptr;
    int rc = sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr);
    Statement statement(raw);
    if (rc != SQLITE_OK) throw EDatabaseError(sqlite3_errmsg(db_.get()));
    return statement;
}

void SqliteBackend::run_setup(const char *sql) {
    Statement statement = prepare_setup(sql);
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw EDatabaseError(sqlite3_errmsg(db_.get()));
}

// One statement; anything after it but blanks and comments is refused, as the
// loader runs exactly one statement per call.
Statement SqliteBackend::prepare(std::string_view cp1251) {
    if (cp1251.size() >= INT_MAX / 3) fail("The statement is too long");
    codepage::cp1251_to_utf8(cp1251, utf8_);
    const std::string &sql = utf8_;
    catalog_refusal_ = nullptr;
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    // The length counts the terminating NUL, which spares SQLite a copy.
    int rc = sqlite3_prepare_v2(db_.get(), sql.c_str(), int(sql.size() + 1), &raw, &tail);
    Statement statement(raw);
    if (rc != SQLITE_OK) fail(catalog_refusal_ != nullptr ? catalog_refusal_ : sqlite3_errmsg(db_.get()));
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

void SqliteBackend::begin() {
    int rc = sqlite3_step(begin_.get());
    sqlite3_reset(begin_.get());
    if (rc != SQLITE_DONE) throw EDatabaseError(sqlite3_errmsg(db_.get()));
    in_transaction_ = true;
    began_ = Clock::now();
    timer_wake_.notify_one();
}

// Commits the open transaction; on failure rolls it back and returns the message.
std::string SqliteBackend::try_commit() {
    in_transaction_ = false;
    int rc = sqlite3_step(commit_.get());
    sqlite3_reset(commit_.get());
    if (rc == SQLITE_DONE) return {};
    std::string message = std::string("Commit failed: ") + sqlite3_errmsg(db_.get()) +
                          "; the rows sent since the last commit are lost";
    if (sqlite3_get_autocommit(db_.get()) == 0) {
        sqlite3_step(rollback_.get());
        sqlite3_reset(rollback_.get());
    }
    return message;
}

void SqliteBackend::commit() {
    std::string failure = try_commit();
    if (!failure.empty()) throw EDatabaseError(failure);
}

// Where nothing can be raised (a message box about to wait, the timer): a
// failure is kept and raised by the next call.
void SqliteBackend::commit_quietly() {
    std::lock_guard lock(mutex_);
    if (!in_transaction_) return;
    std::string failure = try_commit();
    if (!failure.empty() && deferred_error_.empty()) deferred_error_ = failure;
}

void SqliteBackend::raise_deferred_error() {
    if (deferred_error_.empty()) return;
    std::string failure = std::move(deferred_error_);
    deferred_error_.clear();
    throw EDatabaseError(failure);
}

// A failed statement: what was sent before it is committed first, so those
// rows stay whatever the caller does next.
void SqliteBackend::fail(std::string message) {
    if (in_transaction_) {
        if (sqlite3_get_autocommit(db_.get()) != 0) {
            // SQLite rolled the whole transaction back (a full disk, an I/O error).
            in_transaction_ = false;
            message += "; the rows sent since the last commit are lost";
        } else {
            std::string failure = try_commit();
            if (!failure.empty()) message += "; " + failure;
        }
    }
    throw EDatabaseError(message);
}

void SqliteBackend::execute(std::string_view statement) {
    std::lock_guard lock(mutex_);
    raise_deferred_error();
    if (in_transaction_ && Clock::now() - began_ >= kCommitAge) commit();
    if (!in_transaction_) begin();
    Statement prepared = prepare(statement);
    int rc;
    while ((rc = sqlite3_step(prepared.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        std::string message = sqlite3_errmsg(db_.get());
        prepared.reset();
        fail(std::move(message));
    }
}

bool SqliteBackend::query_has_row(std::string_view query) {
    std::lock_guard lock(mutex_);
    raise_deferred_error();
    if (in_transaction_) commit();
    Statement prepared = prepare(query);
    int rc = sqlite3_step(prepared.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw EDatabaseError(sqlite3_errmsg(db_.get()));
}

std::vector<std::string> SqliteBackend::query_columns(std::string_view query) {
    std::lock_guard lock(mutex_);
    raise_deferred_error();
    if (in_transaction_) commit();
    Statement prepared = prepare(query);
    std::vector<std::string> names;
    const int count = sqlite3_column_count(prepared.get());
    for (int i = 0; i < count; ++i) names.emplace_back(sqlite3_column_name(prepared.get(), i));
    return names;
}

void SqliteBackend::commit_pending() {
    std::lock_guard lock(mutex_);
    raise_deferred_error();
    if (in_transaction_) commit();
}

// Commits a transaction that reached its age while no statement came (the
// loader busy elsewhere), so the age bound holds between statements too.
void SqliteBackend::run_timer() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!in_transaction_) {
            timer_wake_.wait(lock);
            continue;
        }
        Clock::time_point due = began_ + kCommitAge;
        if (Clock::now() < due) {
            timer_wake_.wait_until(lock, due);
            continue;
        }
        std::string failure = try_commit();
        if (!failure.empty() && deferred_error_.empty()) deferred_error_ = failure;
    }
}

void SqliteBackend::stop_timer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    timer_wake_.notify_all();
    if (timer_.joinable()) timer_.join();
}

}  // namespace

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
