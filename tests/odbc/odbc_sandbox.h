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

// The sandbox folder (set by the build), with ODBCSYSINI and ODBCINI pointed at it.
const std::string &sandbox_dir();

// Empty when the server runs; else why it does not (the tests then skip,
// and in CI they fail). Call through ODBC_SANDBOX_OR_SKIP.
std::string unavailable_reason();

// The password of kUser, which holds ";", "{", "}" and "=".
const std::string &password();

// Runs a query through ODBC as kUser; every column read as text, NULL as nullopt.
// Text columns read back byte-exact through HEX(...) and from_hex.
using Row = std::vector<std::optional<std::string>>;
std::vector<Row> fetch(const std::string &dsn, const std::string &query);
// Runs statements that return nothing (test setup).
void run(const std::string &dsn, const std::string &statement);
std::string from_hex(const std::string &hex);

// True under CI (CI=true), where a missing server is a failure, not a skip.
bool in_ci();

}  // namespace odbctest

// Skips the test on a developer machine without the server packages; fails in CI.
#define ODBC_SANDBOX_OR_SKIP()                                                          \
    do {                                                                                \
        const std::string reason_ = ::odbctest::unavailable_reason();                   \
        if (!reason_.empty()) {                                                         \
            if (::odbctest::in_ci()) FAIL() << "ODBC sandbox unavailable: " << reason_; \
            GTEST_SKIP() << "ODBC sandbox unavailable: " << reason_;                    \
        }                                                                               \
    } while (0)
