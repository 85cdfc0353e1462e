// What a refused statement leaves of an ODBC transaction, found by trying (probe_refusal_rollback), and the
// savepoint that keeps the rows before a refused one where the server would abort them all.
#pragma once

#include <sql.h>

namespace ado {

enum class RefusalRollback {
    Statement,  // the server or its driver undoes the refused statement alone (psqlODBC's statement-level rollback)
    Savepoint,  // the server aborts the transaction; a savepoint before each statement keeps the rows before it
    None,       // the driver rolls the whole transaction back itself: a group would die with any refused row
};

// The savepoint statements around one statement of a group.
inline constexpr const char *kRowSavepoint = "SAVEPOINT veskar_row";
inline constexpr const char *kRowRelease = "RELEASE SAVEPOINT veskar_row";
inline constexpr const char *kRowRollback = "ROLLBACK TO SAVEPOINT veskar_row";

// Tries a refused statement inside a savepoint on `connection`, whose
// autocommit is off, through `statement`, and rolls the probe's transaction
// back: a savepoint that can be released afterwards means only the statement
// was undone; one that can only be rolled back to means the transaction was
// aborted (our savepoints keep the rest); neither, that it is gone. The server
// logs the probe's error once per connection.
RefusalRollback probe_refusal_rollback(SQLHDBC connection, SQLHSTMT statement);

// Runs one of the statements above; false when the server refuses it.
bool run_savepoint_statement(SQLHSTMT statement, const char *text);

}  // namespace ado
