// What a database behind the ADO components must do; one implementation per kind of database.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado.h"
#include "platform/dialect.h"

namespace ado {

class Backend {
public:
    virtual ~Backend() = default;
    // The encoding of the statements and queries below: cp1251 until set, and
    // converted to the database's own Unicode either way.
    void set_statement_text(StatementText text) { statement_encoding_ = text; }
    // Runs a statement (cp1251 or UTF-8, converted to the database's own Unicode);
    // throws EDatabaseError with the database's message.
    virtual void execute(std::string_view statement) = 0;
    // Runs a query (cp1251); true when it returned at least one row.
    virtual bool query_has_row(std::string_view query) = 0;
    // Runs a query (cp1251) and gives the names of its result's columns (UTF-8).
    virtual std::vector<std::string> query_columns(std::string_view query) = 0;
    // Whom the statements are for: the server's dialect, with its own keywords.
    virtual const Dialect &dialect() const = 0;
    // Runs a query (cp1251); the first column of its first row as text
    // (UTF-8), nothing when it returned no row or a NULL there.
    virtual std::optional<std::string> query_value(std::string_view query) = 0;
    // Puts the table `staging` in the place of `target` (names as statements
    // write them, cp1251), dropping the old `target` when `retired` names the
    // place it moves to first. As one step where the database can; elsewhere
    // the old table is renamed to `retired`, the staging table to `target`,
    // and the old one dropped, renamed back should the second rename fail.
    virtual void swap_in(const std::string &staging, const std::string &target, const std::string &retired);
    // Makes everything sent so far durable (grouped commits).
    virtual void commit_pending() = 0;
    // Takes the table `name` (a plain identifier) for a load, for as long as
    // the returned lock lives; EDatabaseError "table NAME is being loaded by
    // another program" when another program's load holds it. A database
    // without such a mechanism takes no lock and returns null.
    // This connection's commits stay out of committed_statements() (ado_committed.h).
    virtual void leave_out_of_committed_count() {}
    virtual std::unique_ptr<TableLoadLock> lock_table_for_load(const std::string &name) {
        (void)name;
        return nullptr;
    }
    // Rows for one table through one prepared insert (TADOConnection::OpenInserter);
    // null where the database takes only the literal statements.
    virtual std::unique_ptr<TRowInserter> open_inserter(const std::string &prefix, int batch) = 0;

protected:
    StatementText statement_encoding_ = StatementText::Cp1251;
};

// How long connections opened from now on wait for another program's write
// lock on an SQLite file before the statement fails (5 s unless set).
void set_sqlite_busy_timeout(std::chrono::milliseconds wait);

// How many kept insert statements SQLite connections of this process have
// prepared so far (one per distinct layout of columns and value forms).
std::int64_t sqlite_kept_insert_prepares();

// The SQLite file at `path` (UTF-8; created when missing).
std::unique_ptr<Backend> open_sqlite(const std::string &path);

// The ODBC data source `dsn`, with user and password (all three UTF-8).
std::unique_ptr<Backend> open_odbc(const std::string &dsn, const std::string &user,
                                   const std::string &password);

}  // namespace ado
