// Names a server reads otherwise than the loader's lists say: every path loads them or refuses them
// before anything is dropped (functions' and Oracle mode's words, system columns, long table names).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/odbc/odbc_cli_fixture.h"
#include "tests/support/dbf_writer.h"

namespace {

using Rows = std::vector<odbctest::Row>;

struct Server {
    const char *dsn;
    const char *name;
    const char *dialect;
};

const Server kServers[] = {{odbctest::kMariaDb, "MariaDb", "mariadb"}, {odbctest::kPostgreSql, "PostgreSql", "postgresql"}};

class Names : public odbctest::OdbcCliTest, public testing::WithParamInterface<Server> {
protected:
    void SetUp() override {
        OdbcCliTest::SetUp();
        use_server(dsn());
    }

    static std::string dsn() { return GetParam().dsn; }
    static bool postgresql() { return odbctest::is_postgresql(dsn()); }

    // The table as the tests' own statements name it: quoted in the case the loader's statements give it.
    static std::string quoted(const std::string &table) {
        if (!postgresql()) return "`" + table + "`";
        std::string lower;
        for (char c : table) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return "\"" + lower + "\"";
    }

    static Rows rows(const std::string &table) { return odbctest::fetch(dsn(), "SELECT * FROM " + quoted(table) + " ORDER BY 1"); }

    // The script of `arguments` run by the server's own client; its exit status.
    int through_client(std::vector<std::string> arguments) {
        const std::string script = dir_ + "/names.sql";
        arguments.insert(arguments.begin(), {"--yes", "--sql", script, "--dialect", GetParam().dialect});
        const apptest::CliRun written = run(arguments);
        if (written.status != 0) return -1;
        return std::system((odbctest::client_command(dsn()) + " < '" + script + "' > /dev/null 2>&1").c_str());
    }
};

// MariaDB in Oracle mode reads a function's name (SUM, MID, NOW) as the function and refuses some
// words of its Oracle grammar as names; the check under the quoted staging name passes them all.
TEST_P(Names, FunctionsAndOracleModeWordsNameTablesAndColumnsOnEveryPath) {
    const std::vector<testsupport::DbfField> fields = {
        {"BODY", 'C', 6}, {"ROWNUM", 'N', 3}, {"PORTION", 'C', 6}, {"SYSDATE", 'C', 6}, {"MINUS", 'C', 6},
        {"VALUE", 'C', 6}, {"NOW", 'C', 6}};
    const Rows wanted = {{"body1", "1", "p1", "s1", "m1", "v1", "n1"}, {"body2", "2", "p2", "s2", "m2", "v2", "n2"}};
    std::vector<testsupport::DbfRecord> records;
    for (const odbctest::Row &row : wanted) {
        testsupport::DbfRecord record;
        for (const std::optional<std::string> &value : row) record.values.push_back(*value);
        records.push_back(record);
    }
    for (const std::string table : {"SUM", "MID", "VALUE"}) {
        SCOPED_TRACE(table);
        testsupport::write_dbf(dir_ + "/" + table + ".dbf", fields, records);
        odbctest::run(dsn(), "DROP TABLE IF EXISTS " + quoted(table));
        // Created, then replaced by each path.
        for (const std::vector<std::string> &options :
             {std::vector<std::string>{}, {}, {"--atomic"}, {"--batch", "50"}, {"--jobs", "2"}}) {
            std::vector<std::string> arguments = {"--base", dsn(), "--yes"};
            arguments.insert(arguments.end(), options.begin(), options.end());
            arguments.push_back(table);
            const apptest::CliRun loaded = run(arguments);
            EXPECT_EQ(loaded.status, 0) << (options.empty() ? "" : options[0]) << loaded.err;
            EXPECT_EQ(rows(table), wanted) << (options.empty() ? "" : options[0]);
        }
        EXPECT_EQ(through_client({table}), 0);
        EXPECT_EQ(rows(table), wanted);
        odbctest::run(dsn(), "DROP TABLE IF EXISTS " + quoted(table));
    }
}

// A name the server cuts (over PostgreSQL's 63 bytes, MariaDB's 64) is refused before anything
// changes, the first time and every later one.
TEST_P(Names, ATableNameOverTheServersLimitIsRefusedBeforeAnythingChanges) {
    const std::string table = "T" + std::string(postgresql() ? 63 : 64, 'A');
    testsupport::write_dbf(dir_ + "/LONGNAME.dbf", {{"A", 'C', 4}}, {{{"a"}}});
    for (int attempt = 0; attempt < 2; ++attempt) {
        const apptest::CliRun loaded = run({"--base", dsn(), "--yes", "--table", table, "LONGNAME"});
        EXPECT_EQ(loaded.status, 1) << loaded.out << loaded.err;
        EXPECT_NE(loaded.out.find("Неверное имя таблицы !"), std::string::npos) << loaded.out << loaded.err;
    }
    EXPECT_EQ(odbctest::fetch(dsn(), postgresql() ? "SELECT COUNT(*) FROM information_schema.tables WHERE table_name LIKE 'taaaa%'"
                                                  : "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_NAME LIKE 'TAAAA%'"),
              (Rows{{"0"}}));
    EXPECT_NE(through_client({"--table", table, "LONGNAME"}), 0);
}

// PostgreSQL's system columns name no column, quoted or not: the old table stays, or with
// --rename-fields the columns get other names.
TEST_P(Names, ASystemColumnsNameIsRefusedBeforeTheDropOrRenamed) {
    if (!postgresql()) GTEST_SKIP() << "PostgreSQL's system columns";
    odbctest::run(dsn(), "DROP TABLE IF EXISTS SYSCOLS");
    odbctest::run(dsn(), "CREATE TABLE SYSCOLS (OLD VARCHAR(5))");
    odbctest::run(dsn(), "INSERT INTO SYSCOLS VALUES ('kept')");
    testsupport::write_dbf(dir_ + "/SYSCOLS.dbf", {{"XMIN", 'C', 4}, {"CTID", 'C', 4}}, {{{"x", "c"}}});
    for (const std::vector<std::string> &options : {std::vector<std::string>{}, {"--atomic"}}) {
        std::vector<std::string> arguments = {"--base", dsn(), "--yes"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("SYSCOLS");
        EXPECT_NE(run(arguments).status, 0);
        EXPECT_EQ(odbctest::fetch(dsn(), "SELECT OLD FROM SYSCOLS"), (Rows{{"kept"}}));
    }
    EXPECT_NE(through_client({"SYSCOLS"}), 0);
    EXPECT_EQ(odbctest::fetch(dsn(), "SELECT OLD FROM SYSCOLS"), (Rows{{"kept"}}));

    const apptest::CliRun renamed = run({"--base", dsn(), "--yes", "--rename-fields", "SYSCOLS"});
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_EQ(odbctest::fetch(dsn(), "SELECT XMIN_2, CTID_2 FROM SYSCOLS"), (Rows{{"x", "c"}}));
    odbctest::run(dsn(), "DROP TABLE IF EXISTS SYSCOLS");
}

INSTANTIATE_TEST_SUITE_P(Servers, Names, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<Server> &param) { return std::string(param.param.name); });

}  // namespace
