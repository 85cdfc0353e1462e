// A script run by the server's own client on a server whose defaults its literals do not suit (PostgreSQL
// with standard_conforming_strings off, MariaDB in sql_mode ORACLE alone) stores what the direct load stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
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
    // A row when the server's own default is one the script's literals do not suit.
    const char *unsuitable_default;
};

const Server kServers[] = {
    {odbctest::kMariaDb, "MariaDb", "mariadb",
     "SELECT 1 FROM DUAL WHERE @@GLOBAL.sql_mode NOT LIKE '%NO_BACKSLASH_ESCAPES%'"},
    {odbctest::kPostgreSql, "PostgreSql", "postgresql",
     "SELECT 1 WHERE current_setting('standard_conforming_strings') = 'off'"},
};

// Values that end their literal early where a backslash escapes the quote after it.
const std::vector<std::vector<std::string>> kCrafted = {
    {"x\\", ",NULL); DROP TABLE KEPTROWS; --"},
    {"y\\", ",(SELECT MAX(S) FROM KEPTROWS)); --"},
    {"\\'\\", "\\\\"},
};

class ScriptSettings : public odbctest::OdbcCliTest, public testing::WithParamInterface<Server> {
protected:
    void SetUp() override {
        OdbcCliTest::SetUp();
        use_server(dsn());
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char *table : {"KEPTROWS", "SCRIPTED"}) odbctest::run(dsn(), std::string("DROP TABLE IF EXISTS ") + table);
        odbctest::run(dsn(), "CREATE TABLE KEPTROWS (S VARCHAR(20))");
        odbctest::run(dsn(), "INSERT INTO KEPTROWS VALUES ('secret row')");
        std::vector<testsupport::DbfRecord> records;
        for (const std::vector<std::string> &values : kCrafted) records.push_back({values});
        testsupport::write_dbf(dir_ + "/SCRIPTED.dbf", {{"A", 'C', 10}, {"B", 'C', 60}}, records);
    }

    static std::string dsn() { return GetParam().dsn; }

    // The rows of SCRIPTED, each value's exact bytes.
    static Rows stored() {
        const std::string a = odbctest::hex(dsn(), "A"), b = odbctest::hex(dsn(), "B");
        Rows rows = odbctest::fetch(dsn(), "SELECT " + a + "," + b + " FROM SCRIPTED ORDER BY " + a);
        for (odbctest::Row &row : rows)
            for (std::optional<std::string> &value : row)
                if (value) value = odbctest::from_hex(*value);
        return rows;
    }
};

TEST_P(ScriptSettings, TheCraftedRecordsArriveByteForByteAndNoOtherTableIsTouched) {
    ASSERT_EQ(odbctest::fetch(dsn(), GetParam().unsuitable_default), (Rows{{"1"}}));

    const std::string script = dir_ + "/scripted.sql";
    const apptest::CliRun written = run({"--yes", "--sql", script, "--dialect", GetParam().dialect, "SCRIPTED"});
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string client = odbctest::client_command(dsn()) + " < '" + script + "' > '" + dir_ + "/client.out' 2>&1";
    EXPECT_EQ(std::system(client.c_str()), 0) << testsupport::read_file(dir_ + "/client.out");

    Rows wanted;
    for (const std::vector<std::string> &values : kCrafted) wanted.push_back({values[0], values[1]});
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(stored(), wanted);
    EXPECT_EQ(odbctest::fetch(dsn(), "SELECT S FROM KEPTROWS"), (Rows{{"secret row"}}));

    // The direct load on the same server means the same.
    const apptest::CliRun loaded = run({"--base", dsn(), "--yes", "SCRIPTED"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(stored(), wanted);
    EXPECT_EQ(odbctest::fetch(dsn(), "SELECT S FROM KEPTROWS"), (Rows{{"secret row"}}));
}

INSTANTIATE_TEST_SUITE_P(Servers, ScriptSettings, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<Server> &param) { return std::string(param.param.name); });

}  // namespace
