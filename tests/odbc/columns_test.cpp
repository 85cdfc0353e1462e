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
    for (const char *dsn : {odbctest::kMariaDb, odbctest::kSqlite, odbctest::kPostgreSql}) {
        SCOPED_TRACE(dsn);
        const std::string unavailable = odbctest::unavailable_reason(dsn);
        if (!unavailable.empty()) {
            if (odbctest::in_ci()) ADD_FAILURE() << unavailable;
            continue;
        }
        auto backend = ado::open_odbc(dsn, odbctest::kUser, odbctest::password(dsn));
        backend->execute("DROP TABLE IF EXISTS ODBC_COLUMNS");
        backend->execute("CREATE TABLE ODBC_COLUMNS (FAM VARCHAR(20),OTDEL " + odbctest::number_type(dsn, "3") +
                         ",NOTE VARCHAR(5) )");
        // PostgreSQL keeps unquoted names in lower case; --append compares them ignoring case.
        const std::vector<std::string> columns = odbctest::is_postgresql(dsn)
                                                     ? std::vector<std::string>{"fam", "otdel", "note"}
                                                     : std::vector<std::string>{"FAM", "OTDEL", "NOTE"};
        EXPECT_EQ(backend->query_columns("SELECT * FROM ODBC_COLUMNS WHERE 1=0"), columns);
        EXPECT_THROW(backend->query_columns("SELECT * FROM ODBC_NO_SUCH_TABLE WHERE 1=0"), ado::EDatabaseError);
        backend->execute("DROP TABLE ODBC_COLUMNS");
    }
}

}  // namespace
