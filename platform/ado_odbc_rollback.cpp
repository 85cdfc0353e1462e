// Finding what a refused statement leaves of an ODBC transaction; the savepoint statements.
#include "platform/ado_odbc_rollback.h"

#include <sqlext.h>

#include <string>

namespace ado {

namespace {

// Refused by every server: the table does not exist (its name says why it was asked for).
constexpr const char *kRefusedProbe = "SELECT 1 FROM veskar_rollback_probe_missing_table";
constexpr const char *kProbeSavepoint = "SAVEPOINT veskar_probe";
constexpr const char *kProbeRelease = "RELEASE SAVEPOINT veskar_probe";
constexpr const char *kProbeRollback = "ROLLBACK TO SAVEPOINT veskar_probe";

}  // namespace

bool run_savepoint_statement(SQLHSTMT statement, const char *text) {
    // ASCII only: the narrow call is the same text for every driver.
    std::string copy(text);
    const SQLRETURN rc = SQLExecDirect(statement, reinterpret_cast<SQLCHAR *>(copy.data()), SQL_NTS);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return false;  // its diagnostics kept for the caller
    SQLFreeStmt(statement, SQL_CLOSE);
    return true;
}

RefusalRollback probe_refusal_rollback(SQLHDBC connection, SQLHSTMT statement) {
    RefusalRollback found = RefusalRollback::None;
    if (run_savepoint_statement(statement, kProbeSavepoint)) {
        run_savepoint_statement(statement, kRefusedProbe);
        if (run_savepoint_statement(statement, kProbeRelease)) {
            found = RefusalRollback::Statement;
        } else if (run_savepoint_statement(statement, kProbeRollback)) {
            found = RefusalRollback::Savepoint;
        }
    }
    SQLEndTran(SQL_HANDLE_DBC, connection, SQL_ROLLBACK);
    return found;
}

}  // namespace ado
