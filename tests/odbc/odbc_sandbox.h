// The throw-away database server of the ODBC tests: where it is, how to log in, and reading rows back.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace odbctest {

// Data sources defined in the sandbox's odbc.ini.
inline constexpr const char *kMariaDb = "VESKAR_MARIADB";
inline constexpr const char *kMariaDbPlain = "VESKAR_MARIADB_PLAIN";  // sessions start without Oracle mode
inline constexpr const char *kStoppedServer = "VESKAR_STOPPED";
inline constexpr const char *kSqlite = "VESKAR_SQLITE";
inline constexpr const char *kUser = "veskar";
// Defined in the PostgreSQL sandbox's odbc.ini (read as the user's data sources): psqlODBC with its
// default statement-level rollback, with none (the loader's savepoints), with a whole-transaction one.
inline constexpr const char *kPostgreSql = "VESKAR_POSTGRESQL";
inline constexpr const char *kPostgreSqlNoRollback = "VESKAR_POSTGRESQL_NOROLLBACK";
inline constexpr const char *kPostgreSqlTxRollback = "VESKAR_POSTGRESQL_TXROLLBACK";
inline constexpr const char *kPostgreSqlStopped = "VESKAR_POSTGRESQL_STOPPED";

bool is_postgresql(const std::string &dsn);

// The nodes of the throw-away Galera cluster (scripts/galera-sandbox.sh): VESKAR_GALERA_1 to _3.
inline constexpr const char *kGaleraPrefix = "VESKAR_GALERA_";
bool is_galera(const std::string &dsn);
// Its folder (empty in a suite built without it), and why it does not run (empty when it does).
const std::string &galera_sandbox_dir();
std::string galera_unavailable_reason();
// Adds the cluster's data sources to the user's (ODBCINI), before the first connection to them.
void use_galera_data_sources();

// The sandbox folder (set by the build, or by use_sandboxes), with ODBCSYSINI and ODBCINI pointed at it.
const std::string &sandbox_dir();
// The MariaDB sandbox `mariadb` and the PostgreSQL one `mariadb`-postgresql instead of the build's:
// a part of a suite with servers of its own. Called before the first test.
void use_sandboxes(const std::string &mariadb);

// Empty when the server runs; else why it does not (the tests then skip,
// and in CI they fail). Call through ODBC_SANDBOX_OR_SKIP.
std::string unavailable_reason();

// The password of kUser, which holds ";", "{", "}" and "=": on MariaDB, or on the server of `dsn`.
const std::string &password();
const std::string &password(const std::string &dsn);
// The user/password pair of kUser on the server of `dsn`, as the loader takes it.
std::string user_and_password(const std::string &dsn);

// The PostgreSQL sandbox's folder, and why its server does not run (empty when it does).
const std::string &postgresql_sandbox_dir();
std::string postgresql_unavailable_reason();
// Why the server of `dsn` does not run; empty when it does.
std::string unavailable_reason(const std::string &dsn);

// Runs a query through ODBC as kUser; every column read as text, NULL as nullopt.
// Text columns read back byte-exact through HEX(...) and from_hex.
using Row = std::vector<std::optional<std::string>>;
std::vector<Row> fetch(const std::string &dsn, const std::string &query);
// The same after `setup` ran on the same connection (session settings).
std::vector<Row> fetch_after(const std::string &dsn, const std::vector<std::string> &setup, const std::string &query);
// Runs statements that return nothing (test setup).
void run(const std::string &dsn, const std::string &statement);
std::string from_hex(const std::string &hex);
// The query expression of `column`'s bytes in hexadecimal on the server of `dsn`.
std::string hex(const std::string &dsn, const std::string &column);
// NUMBER(...) as the server of `dsn` spells it in the tests' own statements.
std::string number_type(const std::string &dsn, const std::string &size);

// The server's own client reading a script from standard input, as a shell
// command: mariadb, or psql stopping at an error.
std::string client_command(const std::string &dsn);

// True under CI (CI=true), where a missing server is a failure, not a skip.
bool in_ci();

}  // namespace odbctest

// Skips the test on a developer machine without the server packages; fails in CI.
#define ODBC_SANDBOX_OR_SKIP() ODBC_SERVER_OR_SKIP(::odbctest::kMariaDb)
#define ODBC_SERVER_OR_SKIP(dsn)                                                        \
    do {                                                                                \
        const std::string reason_ = ::odbctest::unavailable_reason(dsn);                \
        if (!reason_.empty()) {                                                         \
            if (::odbctest::in_ci()) FAIL() << "ODBC sandbox unavailable: " << reason_; \
            GTEST_SKIP() << "ODBC sandbox unavailable: " << reason_;                    \
        }                                                                               \
    } while (0)
