// The column names of a query's result over ODBC, as veskar-cli --append compares them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ado.h"
#include "platform/ado_backend.h"
#include "tests/odbc/odbc_sandbox.h"

namespace {

class OdbcColumns : public ::testing::Test {
protected:
    void SetUp() override { ODBC_SANDBOX_OR_SKIP(); }
};

TEST_F(OdbcColumns, AQueryWithoutRowsGivesItsColumnsInOrder) {
    for (const char *dsn : {odbctest::kMariaDb, odbctest::kSqlite}) {
        SCOPED_TRACE(dsn);
        auto backend = ado::open_odbc(dsn, odbctest::kUser, odbctest::password());
        backend->execute("DROP TABLE IF EXISTS ODBC_COLUMNS");
        backend->execute("CREATE TABLE ODBC_COLUMNS (FAM VARCHAR(20),OTDEL NUMBER(3),NOTE VARCHAR(5) )");
        EXPECT_EQ(backend->query_columns("SELECT * FROM ODBC_COLUMNS WHERE 1=0"),
                  (std::vector<std::string>{"FAM", "OTDEL", "NOTE"}));
        EXPECT_THROW(backend->query_columns("SELECT * FROM ODBC_NO_SUCH_TABLE WHERE 1=0"), ado::EDatabaseError);
        backend->execute("DROP TABLE ODBC_COLUMNS");
    }
}

}  // namespace
