// The ODBC backend against a real MariaDB in Oracle mode, a stock PostgreSQL and the SQLite ODBC driver.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "platform/ado.h"
#include "platform/ado_backend.h"
#include "platform/ado_codepage.h"
#include "tests/odbc/odbc_sandbox.h"
#include "tests/support/child_process.h"

namespace {

using odbctest::fetch;
using odbctest::from_hex;

std::unique_ptr<ado::Backend> connect(const std::string &dsn) {
    return ado::open_odbc(dsn, odbctest::kUser, odbctest::password(dsn));
}

// The message of the EDatabaseError that `action` raises, or a failure.
template <typename Action>
std::string database_error(Action action) {
    try {
        action();
    } catch (const ado::EDatabaseError &error) {
        return error.what();
    }
    ADD_FAILURE() << "no EDatabaseError";
    return {};
}

// One byte from `fd` within `limit`: the child's word that it got where it was going.
bool byte_arrives(int fd, std::chrono::seconds limit) {
    pollfd ready{fd, POLLIN, 0};
    char byte = 0;
    return poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(limit).count())) == 1 && read(fd, &byte, 1) == 1;
}

class OdbcMariaDb : public ::testing::Test {
protected:
    void SetUp() override { ODBC_SANDBOX_OR_SKIP(); }
};

TEST_F(OdbcMariaDb, ConnectsWithAPasswordHoldingConnectionStringSyntax) {
    ASSERT_NE(odbctest::password().find_first_of(";{}="), std::string::npos);
    auto backend = connect(odbctest::kMariaDb);
    EXPECT_TRUE(backend->query_has_row("SELECT 1 FROM DUAL"));
}

TEST_F(OdbcMariaDb, FailedConnectionsSayWhyAndTheNextOneWorks) {
    struct Case {
        const char *what;
        std::string dsn, user, password;
        std::string state, text;
    };
    const std::string wrong = "wrong}};UID=root;PWD=";
    const Case cases[] = {
        {"wrong password", odbctest::kMariaDb, odbctest::kUser, wrong, "SQLSTATE 28000",
         "Access denied for user 'veskar'"},
        {"password naming another user", odbctest::kMariaDb, odbctest::kUser, "x;UID=root", "SQLSTATE 28000",
         "Access denied for user 'veskar'"},
        {"driver text that shows the password", odbctest::kMariaDb, "same_word", "same_word", "SQLSTATE 28000",
         "Access denied for user '***'"},
        {"unknown data source", "VESKAR_NO_SUCH_SOURCE", odbctest::kUser, odbctest::password(), "SQLSTATE IM002",
         "Data source name not found"},
        {"stopped server", odbctest::kStoppedServer, odbctest::kUser, odbctest::password(), "SQLSTATE ",
         "Can't connect"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = database_error([&] { ado::open_odbc(c.dsn, c.user, c.password); });
        EXPECT_NE(message.find(c.state), std::string::npos) << message;
        EXPECT_NE(message.find(c.text), std::string::npos) << message;
        EXPECT_EQ(message.find(c.password), std::string::npos) << message;
        EXPECT_EQ(message.find(odbctest::password()), std::string::npos) << message;
    }
    EXPECT_TRUE(connect(odbctest::kMariaDb)->query_has_row("SELECT 1 FROM DUAL"));
}

TEST_F(OdbcMariaDb, ExistenceQueryCreateAndColumnTypes) {
    auto backend = connect(odbctest::kMariaDb);
    backend->execute("DROP TABLE IF EXISTS ODBC_TYPES");
    const std::string exists = "SELECT TNAME FROM TAB WHERE TNAME='ODBC_TYPES'";
    EXPECT_FALSE(backend->query_has_row(exists));
    backend->execute("CREATE TABLE ODBC_TYPES (FAM VARCHAR(300),SUMMA NUMBER(12,2),KOL NUMBER(5),DATR NUMBER(8) )");
    EXPECT_TRUE(backend->query_has_row(exists));

    const auto columns = fetch(odbctest::kMariaDb,
                               "SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, "
                               "NUMERIC_SCALE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='veskar' "
                               "AND TABLE_NAME='ODBC_TYPES' ORDER BY ORDINAL_POSITION");
    ASSERT_EQ(columns.size(), 4u);
    using R = odbctest::Row;
    EXPECT_EQ(columns[0], (R{"FAM", "varchar", "300", std::nullopt, std::nullopt}));
    EXPECT_EQ(columns[1], (R{"SUMMA", "decimal", std::nullopt, "12", "2"}));
    EXPECT_EQ(columns[2], (R{"KOL", "decimal", std::nullopt, "5", "0"}));
    EXPECT_EQ(columns[3], (R{"DATR", "decimal", std::nullopt, "8", "0"}));

    backend->execute("DROP TABLE ODBC_TYPES");
    EXPECT_FALSE(backend->query_has_row(exists));
}

// What the servers say differently in the tests that run on each.
struct Server {
    const char *dsn;
    const char *name;
    const char *overflow;       // a number too large for its column
    const char *missing_table;  // the SQLSTATE of a query of a table that does not exist
};

// Test names and failures name the server.
void PrintTo(const Server &server, std::ostream *out) { *out << server.name; }

const Server kServers[] = {
    {odbctest::kMariaDb, "MariaDb", "Out of range value for column 'SUMMA'", "SQLSTATE 42S02"},
    {odbctest::kPostgreSql, "PostgreSql", "numeric field overflow", "SQLSTATE 42P01"},
};

class OdbcServer : public testing::TestWithParam<Server> {
protected:
    void SetUp() override { ODBC_SERVER_OR_SKIP(dsn()); }
    std::string dsn() const { return GetParam().dsn; }
    std::string number(const std::string &size) const { return odbctest::number_type(dsn(), size); }
};

TEST_P(OdbcServer, ValuesArriveByteExact) {
    auto backend = connect(dsn());
    backend->execute("DROP TABLE IF EXISTS ODBC_VALUES");
    backend->execute("CREATE TABLE ODBC_VALUES (N " + number("3") + ",FAM VARCHAR(300),DATR " + number("8") + " )");
    std::string longest;
    for (int i = 0; i < 300; ++i) longest += "Ж";
    const std::string values[] = {
        "Иванов Пётр", "Ґава Їжак Єва і І", "O'Brien", "C:\\DOS\\", "a;b;c", "{x}", longest, " ",
    };
    for (std::size_t i = 0; i < std::size(values); ++i) {
        std::string quoted;
        for (char c : values[i]) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        // The backend takes statements in cp1251, as the query component holds them.
        backend->execute(ado::codepage::utf8_to_cp1251("INSERT INTO ODBC_VALUES(N,FAM,DATR) VALUES (" +
                                                       std::to_string(i) + ",'" + quoted + "'," +
                                                       (i % 2 ? "NULL" : "'19991231'") + ")"));
    }
    backend->commit_pending();
    const auto rows = fetch(dsn(), "SELECT N, " + odbctest::hex(dsn(), "FAM") + ", DATR FROM ODBC_VALUES ORDER BY N");
    ASSERT_EQ(rows.size(), std::size(values));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(values[i]);
        EXPECT_EQ(from_hex(rows[i][1].value_or("?")), values[i]);
        EXPECT_EQ(rows[i][2], i % 2 ? std::nullopt : std::optional<std::string>("19991231"));
    }
}

TEST_P(OdbcServer, RefusedStatementKeepsEarlierRowsAndTheConnection) {
    auto backend = connect(dsn());
    backend->execute("DROP TABLE IF EXISTS ODBC_REFUSED");
    backend->execute("CREATE TABLE ODBC_REFUSED (N " + number("3") + ",SUMMA " + number("12,2") + " )");
    backend->execute("INSERT INTO ODBC_REFUSED(N,SUMMA) VALUES (1,12.50)");
    backend->execute("INSERT INTO ODBC_REFUSED(N,SUMMA) VALUES (2,-0)");
    const std::string message =
        database_error([&] { backend->execute("INSERT INTO ODBC_REFUSED(N,SUMMA) VALUES (3,12345678901234)"); });
    EXPECT_NE(message.find("SQLSTATE 22003"), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().overflow), std::string::npos) << message;

    // Seen from another connection at once: the rows before the refused one were committed before the error.
    const auto rows = fetch(dsn(), "SELECT N, SUMMA FROM ODBC_REFUSED ORDER BY N");
    using R = odbctest::Row;
    EXPECT_EQ(rows, (std::vector<R>{{"1", "12.50"}, {"2", "0.00"}}));

    const std::string bad_query = database_error([&] { backend->query_has_row("SELECT X FROM ODBC_NO_TABLE"); });
    EXPECT_NE(bad_query.find(GetParam().missing_table), std::string::npos) << bad_query;
    backend->execute("INSERT INTO ODBC_REFUSED(N,SUMMA) VALUES (4,1)");
    EXPECT_TRUE(backend->query_has_row("SELECT N FROM ODBC_REFUSED WHERE N=4"));
}

// The sessions of kUser on the server beside the query's own, once that count is `expected` or
// after a few seconds: a server ends a closed session's process a moment after its client went.
int other_sessions(const std::string &dsn, int expected) {
    const std::string query =
        odbctest::is_postgresql(dsn)
            ? "SELECT COUNT(*) FROM pg_stat_activity WHERE usename = 'veskar' AND pid <> pg_backend_pid()"
            : "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = 'veskar' AND ID <> CONNECTION_ID()";
    int count = std::stoi(*fetch(dsn, query)[0][0]);
    for (int tries = 0; tries < 500 && count != expected; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = std::stoi(*fetch(dsn, query)[0][0]);
    }
    return count;
}

// A closed connection leaves no session behind, however many loads a run makes.
TEST_P(OdbcServer, CloseEndsTheSessionOnTheServer) {
    ASSERT_EQ(other_sessions(dsn(), 0), 0);
    for (int round = 0; round < 3; ++round) {
        ado::TADOConnection connection;
        connection.ConnectionString = "Provider=MSDAORA.1;Password=" +
                                      ado::QuoteConnectionValue(odbctest::password(dsn())) +
                                      ";User ID=" + odbctest::kUser + ";Data Source=" + dsn();
        connection.Open();
        EXPECT_EQ(other_sessions(dsn(), 1), 1);
        connection.Close();
        EXPECT_FALSE(connection.Connected());
        EXPECT_EQ(other_sessions(dsn(), 0), 0) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, OdbcServer, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<Server> &server) { return std::string(server.param.name); });

TEST_F(OdbcMariaDb, LoadLockKeepsASecondLoadOfTheTableOutUntilReleased) {
    auto first = connect(odbctest::kMariaDb);
    auto second = connect(odbctest::kMariaDb);
    auto held = first->lock_table_for_load("odbclock");
    ASSERT_NE(held, nullptr);
    // Names compare without case, as the server's table names do.
    EXPECT_EQ(database_error([&] { second->lock_table_for_load("ODBCLOCK"); }),
              "table ODBCLOCK is being loaded by another program");
    // Another table loads side by side.
    EXPECT_NE(second->lock_table_for_load("ODBCOTHER"), nullptr);
    held.reset();
    auto taken = second->lock_table_for_load("ODBCLOCK");
    EXPECT_NE(taken, nullptr);

    taken.reset();

    // A load killed while it holds the lock lets go of it with its session.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    testsupport::ChildProcess holder([&] {
        try {
            auto own = connect(odbctest::kMariaDb);
            auto lock = own->lock_table_for_load("ODBCLOCK");
            if (write(ready[1], "x", 1) != 1) _exit(2);
            for (;;) pause();
        } catch (...) {
            _exit(1);
        }
    }, std::chrono::seconds(30));
    close(ready[1]);
    const bool locked = byte_arrives(ready[0], std::chrono::seconds(30));
    close(ready[0]);
    EXPECT_TRUE(locked);
    EXPECT_NE(database_error([&] { first->lock_table_for_load("ODBCLOCK"); }).find("being loaded"), std::string::npos);
    holder.kill_group();
    std::unique_ptr<ado::TableLoadLock> after;
    for (int attempt = 0; attempt < 400 && !after; ++attempt) {
        try {
            after = first->lock_table_for_load("ODBCLOCK");
        } catch (const ado::EDatabaseError &) {
            usleep(50000);
        }
    }
    EXPECT_NE(after, nullptr);
}

class OdbcSqlite : public ::testing::Test {
protected:
    void SetUp() override { ODBC_SANDBOX_OR_SKIP(); }
};

TEST_F(OdbcSqlite, LoadLockIsLeftToTheDatabase) {
    EXPECT_EQ(connect(odbctest::kSqlite)->lock_table_for_load("ODBCLOCK"), nullptr);
}

TEST_F(OdbcSqlite, SecondDriverKeepsCyrillic) {
    auto backend = connect(odbctest::kSqlite);
    backend->execute("CREATE VIEW IF NOT EXISTS TAB AS SELECT UPPER(name) AS TNAME FROM sqlite_master "
                     "WHERE type='table'");
    backend->execute("DROP TABLE IF EXISTS ODBC_SQLITE");
    EXPECT_FALSE(backend->query_has_row("SELECT TNAME FROM TAB WHERE TNAME='ODBC_SQLITE'"));
    backend->execute("CREATE TABLE ODBC_SQLITE (FAM VARCHAR(300),DATR NUMBER(8) )");
    EXPECT_TRUE(backend->query_has_row("SELECT TNAME FROM TAB WHERE TNAME='ODBC_SQLITE'"));
    backend->execute(
        ado::codepage::utf8_to_cp1251("INSERT INTO ODBC_SQLITE(FAM,DATR) VALUES ('Щука Ёлкина ґ і','19991231')"));
    backend->commit_pending();
    const auto rows = fetch(odbctest::kSqlite, "SELECT hex(FAM), DATR FROM ODBC_SQLITE");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(from_hex(rows[0][0].value_or("?")), "Щука Ёлкина ґ і");
}

class OdbcPostgreSql : public ::testing::Test {
protected:
    void SetUp() override { ODBC_SERVER_OR_SKIP(odbctest::kPostgreSql); }
};

TEST_F(OdbcPostgreSql, ConnectsSaysWhyItCannotAndNeverShowsThePassword) {
    ASSERT_NE(odbctest::password(odbctest::kPostgreSql).find_first_of(";{}="), std::string::npos);
    auto backend = connect(odbctest::kPostgreSql);
    EXPECT_EQ(backend->dialect().kind(), ado::DialectKind::PostgreSQL);
    EXPECT_TRUE(backend->query_has_row("SELECT 1"));
    EXPECT_EQ(backend->lock_table_for_load("ODBCLOCK"), nullptr);

    const std::string &password = odbctest::password(odbctest::kPostgreSql);
    const struct {
        const char *what;
        std::string dsn, password, text;
    } cases[] = {
        {"wrong password", odbctest::kPostgreSql, "wrong}};UID=admin;PWD=", "password authentication failed"},
        {"stopped server", odbctest::kPostgreSqlStopped, password, "connection to server on socket"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = database_error([&] { ado::open_odbc(c.dsn, odbctest::kUser, c.password); });
        EXPECT_NE(message.find("SQLSTATE "), std::string::npos) << message;
        EXPECT_NE(message.find(c.text), std::string::npos) << message;
        EXPECT_EQ(message.find(c.password), std::string::npos) << message;
        EXPECT_EQ(message.find(password), std::string::npos) << message;
    }
}

// The catalog stands in for TAB, which a stock PostgreSQL does not have.
TEST_F(OdbcPostgreSql, TheExistenceTestAsksTheCatalog) {
    auto backend = connect(odbctest::kPostgreSql);
    backend->execute("DROP TABLE IF EXISTS ODBC_EXISTS");
    const std::string exists = backend->dialect().existence_query("ODBC_EXISTS");
    EXPECT_FALSE(backend->query_has_row(exists));
    backend->execute("CREATE TABLE ODBC_EXISTS (N NUMERIC(3))");
    EXPECT_TRUE(backend->query_has_row(exists));
    EXPECT_NE(database_error([&] { backend->query_has_row("SELECT TNAME FROM TAB WHERE TNAME='ODBC_EXISTS'"); })
                  .find("SQLSTATE 42P01"),
              std::string::npos);
    backend->execute("DROP TABLE ODBC_EXISTS");
    EXPECT_FALSE(backend->query_has_row(exists));
}

}  // namespace
