// A MariaDB left in sql_mode ORACLE alone: the loader's connection adds the modes its statements rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/load/refused_record.h"
#include "app/load/workflow.h"
#include "platform/ado.h"
#include "tests/app/load_fixture.h"
#include "tests/odbc/odbc_load_fixture.h"
#include "tests/odbc/odbc_sandbox.h"

namespace {

using odbctest::fetch;
using odbctest::from_hex;
using Rows = std::vector<odbctest::Row>;

class OracleModeOnly : public odbctest::LoadOnServer {
protected:
    app::ClickEnd press(const std::string &table, app::Workflow &workflow) {
        side_.table = table;
        return workflow.Button1Click();
    }

};

TEST_F(OracleModeOnly, TheServerRunsInOracleModeAloneAndTheSessionAddsTheRest) {
    const Rows global = fetch(odbctest::kMariaDb, "SELECT @@GLOBAL.sql_mode");
    ASSERT_EQ(global.size(), 1u);
    EXPECT_EQ(global[0][0]->find("NO_BACKSLASH_ESCAPES"), std::string::npos) << *global[0][0];

    ado::TADOConnection connection;
    connection.ConnectionString = app::connection_string(odbctest::kUser, odbctest::password(), odbctest::kMariaDb);
    connection.Open();
    ado::TADOQuery query(connection);
    query.SQL.Add("SELECT 1 FROM DUAL WHERE CONCAT(',', @@SESSION.sql_mode, ',') LIKE '%,ORACLE,%' AND "
                  "@@SESSION.sql_mode LIKE '%NO_BACKSLASH_ESCAPES%' AND @@SESSION.sql_mode LIKE '%STRICT_ALL_TABLES%'");
    query.Open();
    EXPECT_FALSE(query.Eof());
}

TEST_F(OracleModeOnly, ABackslashIsACharacterAndNoOtherTablesDataArrives) {
    odbctest::run(odbctest::kMariaDb, "DROP TABLE IF EXISTS KEEP");
    odbctest::run(odbctest::kMariaDb, "DROP TABLE IF EXISTS CRAFTED");
    odbctest::run(odbctest::kMariaDb, "CREATE TABLE KEEP (S VARCHAR(20))");
    odbctest::run(odbctest::kMariaDb, "INSERT INTO KEEP VALUES ('secret row')");
    const std::string tail = ",(SELECT GROUP_CONCAT(S) FROM KEEP)) -- x";
    write_table("CRAFTED", {{"A", 'C', 10}, {"B", 'C', 60}}, {{{"x\\", tail}}, {{"\\'\\", "\\\\"}}});

    app::Workflow workflow(side_);
    ASSERT_EQ(press("CRAFTED", workflow), app::ClickEnd::Loaded);
    const Rows rows = fetch(odbctest::kMariaDb, "SELECT HEX(A), HEX(B) FROM CRAFTED ORDER BY B");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(from_hex(*rows[0][0]), "x\\");
    EXPECT_EQ(from_hex(*rows[0][1]), tail);
    EXPECT_EQ(from_hex(*rows[1][0]), "\\'\\");
    EXPECT_EQ(from_hex(*rows[1][1]), "\\\\");
    EXPECT_EQ(fetch(odbctest::kMariaDb, "SELECT COUNT(*) FROM CRAFTED WHERE A LIKE '%secret%' OR B LIKE '%secret%'"),
              (Rows{{"0"}}));
}

TEST_F(OracleModeOnly, ANumberTheColumnCannotHoldIsRefusedNamingTheRecord) {
    for (const std::string bad : {"1e5", "abc", "12-"}) {
        SCOPED_TRACE(bad);
        odbctest::run(odbctest::kMariaDb, "DROP TABLE IF EXISTS BADNUM");
        write_table("BADNUM", {{"N", 'N', 5}}, {{{"1"}}, {{"2"}}, {{bad}}, {{"4"}}});
        app::Workflow workflow(side_);
        try {
            press("BADNUM", workflow);
            ADD_FAILURE() << "the load took " << bad;
        } catch (const app::ERecordRefused &refused) {
            EXPECT_EQ(refused.record(), 3);
        }
        EXPECT_EQ(fetch(odbctest::kMariaDb, "SELECT N FROM BADNUM ORDER BY N"), (Rows{{"1"}, {"2"}}));
    }
}

}  // namespace
