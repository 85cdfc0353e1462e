// PostgreSQL's COPY beside an ODBC connection: a session of the server's own client library on the same
// database, through which an inserter's rows go in bulk.
//
// NOTES. psqlODBC has no way to COPY, and an insert of any form costs the
// server about twice what COPY does (every row planned and inserted alone,
// the arrays parsed). So where the profile says so, the ODBC backend opens a
// second session through libpq, on the server and database the data
// source's attributes name, and checks that it is the ODBC session's own
// (it finds that session among the server's). The rows go in windows: one
// transaction and one COPY each, committed once 100 ms old or 4 MiB long, at
// a Flush, before a box waits, and when the inserter closes; each commit is
// counted as the grouped commits' are (ado_committed.h). The two sessions
// never hold uncommitted rows at once: each commits before the other
// writes, so a stop leaves the rows of a table in the order they were given.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ado.h"
#include "platform/ado_odbc_batch.h"

struct pg_conn;

namespace ado {

// What the copy session takes over from the ODBC session: the settings
// that decide how a text is read as a value and which table a name is.
struct PgSessionFacts {
    std::string identity;  // the ODBC session's start and process, as the server lists them
    std::string search_path;
    std::string date_style;
    std::string time_zone;
};

// The facts of the ODBC session, through `query` (its first column of its first row).
template <typename Query>
PgSessionFacts read_pg_session_facts(Query query) {
    PgSessionFacts facts;
    facts.identity = query("SELECT extract(epoch FROM backend_start)::text || ':' || pid FROM pg_stat_activity "
                           "WHERE pid = pg_backend_pid()")
                         .value_or("");
    facts.search_path = query("SELECT current_setting('search_path')").value_or("");
    facts.date_style = query("SELECT current_setting('DateStyle')").value_or("");
    facts.time_zone = query("SELECT current_setting('TimeZone')").value_or("");
    return facts;
}

// How the ODBC connection was made: its data source, and the login given over the source's own.
struct PgCopyLogin {
    std::string dsn;
    std::string user;
    std::string password;
};

// The copy's own session; its transactions are the inserter's windows.
class PgCopySession {
public:
    // Takes over an open connection.
    PgCopySession(pg_conn *connection, std::string password);
    ~PgCopySession();
    PgCopySession(const PgCopySession &) = delete;
    PgCopySession &operator=(const PgCopySession &) = delete;

    pg_conn *connection() { return connection_; }
    // Runs a statement without rows; its failure's message, or nothing.
    std::optional<std::string> command(const char *sql);
    // The connection's last error, without the password.
    std::string error_text() const;
    // Once, where the connection is gone: a line saying the rows go as statements from now on.
    void say_lost(const std::string &failure);

private:
    pg_conn *connection_;
    std::string password_;
    bool said_lost_ = false;
};

// A session beside the ODBC one described by `facts`; nothing, with the
// reason in `why_not`, when it cannot be opened or is not on that session's
// server and database.
std::unique_ptr<PgCopySession> open_pg_copy_session(const PgCopyLogin &login, const PgSessionFacts &facts,
                                                    std::string &why_not);

// The rows of `prefix`'s insert ("INSERT INTO T(A,B) VALUES (", in the
// encoding `texts` names) sent `batch` at a time as COPY on `session`; a row
// the copy cannot carry as its literal statement would store it goes as
// that statement on `host`. Nothing when a column's type is not one known
// here: the caller's own arrays serve then.
std::unique_ptr<TRowInserter> open_pg_copy(PgCopySession &session, OdbcBatchHost &host, const std::string &prefix,
                                           int batch, StatementText texts, std::string_view binary_open,
                                           std::string_view binary_close);

}  // namespace ado
