// veskar-cli --indexes into MariaDB and PostgreSQL: an index the project's own engine built over a real
// table becomes an index of the loaded table, its columns in order, which the server's plan uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/odbc/odbc_cli_fixture.h"
#include "tests/support/index_builder.h"

namespace {

struct Server {
    const char *dsn;
    // The index's columns in order, and the plan of a query on its first column.
    const char *columns_query;
    const char *plan_query;
    std::vector<std::string> plan_setup;
    const char *index;  // as the server keeps its name
};

const std::vector<Server> &servers() {
    static const std::vector<Server> list = {
        {odbctest::kMariaDb,
         "SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA=DATABASE() AND "
         "TABLE_NAME='BANKS' AND INDEX_NAME='BANKS_REGNNAME' ORDER BY SEQ_IN_INDEX",
         "EXPLAIN SELECT * FROM BANKS WHERE REGN=1481", {}, "BANKS_REGNNAME"},
        {odbctest::kPostgreSql,
         "SELECT a.attname FROM pg_index i JOIN pg_class c ON c.oid=i.indexrelid "
         "JOIN pg_attribute a ON a.attrelid=i.indrelid AND a.attnum=ANY(i.indkey) "
         "WHERE c.relname='banks_regnname' ORDER BY array_position(i.indkey::int2[], a.attnum)",
         "EXPLAIN SELECT * FROM banks WHERE regn=1481", {"SET enable_seqscan = off"}, "banks_regnname"},
    };
    return list;
}

class OdbcIndexes : public odbctest::OdbcCliTest {
protected:
    void SetUp() override {
        OdbcCliTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::filesystem::path table = std::filesystem::path(VESKAR_REALWORLD_DIR) / "cbr_banks_2019.dbf";
        if (!std::filesystem::exists(table)) GTEST_SKIP() << "no real-world tables";
        std::filesystem::copy_file(table, dir_ + "/BANKS.dbf");
        std::filesystem::permissions(dir_ + "/BANKS.dbf", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        // OLD.ntx is of another state of the table.
        ASSERT_TRUE(testsupport::build_index(dir_, "BANKS", "OLD", "NAME_B"));
        ASSERT_TRUE(testsupport::build_index(dir_, "BANKS", "REGNNAME", "REGN+NAME_B"));
        testsupport::make_index_stale(dir_ + "/OLD.ntx");
    }

    static std::string cells(const std::vector<odbctest::Row> &rows) {
        std::string text;
        for (const odbctest::Row &row : rows)
            for (const auto &cell : row) text += cell.value_or("") + "|";
        return text;
    }
};

TEST_F(OdbcIndexes, TheTablesIndexBecomesAnIndexOnItsColumnsInOrderThatThePlanUses) {
    for (const Server &server : servers()) {
        SCOPED_TRACE(server.dsn);
        if (const std::string reason = odbctest::unavailable_reason(server.dsn); !reason.empty()) {
            if (odbctest::in_ci()) ADD_FAILURE() << reason;
            continue;
        }
        odbctest::run(server.dsn, "DROP TABLE IF EXISTS BANKS");
        env_["VESKAR_UID"] = odbctest::user_and_password(server.dsn);
        // The second load replaces the first's table, whose index has the name the new one takes.
        for (const char *mode : {"--indexes", "--atomic"}) {
            std::vector<std::string> arguments = {"--base", server.dsn, "--yes", "--indexes", "BANKS"};
            if (std::string(mode) == "--atomic") arguments.insert(arguments.begin(), mode);
            const apptest::CliRun result = run(arguments);
            ASSERT_EQ(result.status, 0) << mode << result.out << result.err;
            EXPECT_NE(result.out.find("BANKS: index BANKS_REGNNAME (REGN,NAME_B) made from REGNNAME.ntx\n"),
                      std::string::npos)
                << mode << result.out;
            EXPECT_NE(result.out.find("BANKS: OLD.ntx passed over: its stamp is not the table's"), std::string::npos)
                << mode << result.out;
            EXPECT_EQ(cells(odbctest::fetch(server.dsn, server.columns_query)),
                      odbctest::is_postgresql(server.dsn) ? "regn|name_b|" : "REGN|NAME_B|")
                << mode;
            const std::string plan = cells(odbctest::fetch_after(server.dsn, server.plan_setup, server.plan_query));
            EXPECT_NE(plan.find(server.index), std::string::npos) << mode << plan;
        }
        EXPECT_EQ(cells(odbctest::fetch(server.dsn, "SELECT COUNT(*) FROM BANKS")), "442|");
        odbctest::run(server.dsn, "DROP TABLE IF EXISTS BANKS");
    }
}

}  // namespace
