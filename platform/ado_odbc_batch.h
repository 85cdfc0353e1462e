// Parameter arrays of an ODBC connection: what the connection lends them, and the inserter built on it.
#pragma once

#include <sql.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/ado.h"

namespace ado {

// How a server's rows go best, found at connect.
struct OdbcBatchForm {
    // Texts bound as UTF-8 bytes rather than UTF-16: for a driver that sends
    // a narrow value's bytes as they are to a session reading UTF-8.
    bool utf8_texts = false;
    // Each array sent as inserts of several rows each (one row of markers per
    // row) rather than as a parameter array: for a driver that would run an
    // array as one statement per row, each parsed and planned by the server.
    bool row_lists = false;
    // Rather still, each array sent as one insert whose columns are each one
    // array parameter (see ado_odbc_column_arrays.h), when the server
    // describes the insert's columns in types known there; row lists else.
    bool column_arrays = false;
};

// What an ODBC connection lends the parameter arrays of its inserters.
class OdbcBatchHost {
public:
    virtual SQLHDBC connection_handle() = 0;
    virtual OdbcBatchForm batch_form() const = 0;
    // Guards every use of the connection (its timer commits too).
    [[nodiscard]] virtual std::unique_lock<std::mutex> lock_connection() = 0;
    // With the lock held, before an array: a commit that failed earlier is
    // raised, a transaction past its age committed.
    virtual void before_rows() = 0;
    // With the lock held, after an array of `rows` rows went through: they are
    // pending in the group, or (autocommit) committed, and counted as statements.
    virtual void after_rows(std::size_t rows) = 0;
    // True when commits are grouped; false: every statement commits itself.
    virtual bool grouped() const = 0;
    // Runs a statement exactly as TADOQuery::ExecSQL would (takes the lock).
    virtual void execute_statement(std::string_view cp1251) = 0;
    // The diagnostics of a handle, without the password; `fallback` when there are none.
    virtual std::string diagnostics_of(SQLSMALLINT type, SQLHANDLE handle, const std::string &fallback) = 0;
    // Commits what is pending (takes the lock).
    virtual void commit_rows() = 0;

protected:
    ~OdbcBatchHost() = default;
};

// Rows sent `batch` at a time through one prepared insert on `host`'s
// connection; their texts and `prefix` in `texts`, as the literal statements
// the connection runs.
std::unique_ptr<TRowInserter> open_odbc_batch(OdbcBatchHost &host, const std::string &prefix, int batch,
                                              StatementText texts);

}  // namespace ado
