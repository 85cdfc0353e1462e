// veskar-cli --native-types into MariaDB and PostgreSQL: the server's own types, the values as the database
// keeps them, statement by statement, in parameter arrays and through a staging table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/odbc/odbc_cli_fixture.h"
#include "tests/support/dbf_writer.h"

namespace {

using testsupport::cp866;

struct Server {
    const char *dsn;
    const char *types_query;  // the columns' types in order
    const char *types;
    const char *values_query;  // the values as text, in the file's order
};

const std::vector<Server> &servers() {
    static const std::vector<Server> list = {
        {odbctest::kMariaDb,
         "SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA=DATABASE() AND TABLE_NAME='NAT' "
         "ORDER BY ORDINAL_POSITION",
         // In the sandbox's Oracle mode a DATE holds a time too.
         "varchar|int|decimal|datetime|tinyint|int|",
         "SELECT HEX(NAME), QTY, SUMMA, DATE_FORMAT(DATR,'%Y-%m-%d'), ACTIVE FROM NAT ORDER BY K"},
        {odbctest::kPostgreSql,
         "SELECT data_type FROM information_schema.columns WHERE table_name='nat' ORDER BY ordinal_position",
         "character varying|integer|numeric|date|boolean|integer|",
         "SELECT upper(encode(convert_to(name,'UTF8'),'hex')), qty, summa, to_char(datr,'YYYY-MM-DD'), "
         "CASE WHEN active THEN 1 WHEN NOT active THEN 0 END FROM nat ORDER BY k"},
    };
    return list;
}

class OdbcNativeTypes : public odbctest::OdbcCliTest {
protected:
    void SetUp() override {
        OdbcCliTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testsupport::write_dbf(dir_ + "/NAT.dbf",
                               {{"NAME", 'C', 12}, {"QTY", 'N', 5}, {"SUMMA", 'N', 10, 2}, {"DATR", 'D', 8},
                                {"ACTIVE", 'L', 1}, {"K", 'N', 3}},
                               {{{cp866(" Иванов  "), "12", "1234.50", "19840105", "T", "1"}},
                                {{"", "", "", "", "", "2"}},
                                {{"0", "-3", "0.00", "20000229", "n", "3"}}});
    }

    static std::string cells(const std::vector<odbctest::Row> &rows) {
        std::string text;
        for (const odbctest::Row &row : rows) {
            for (const auto &cell : row) text += (cell ? *cell : "NULL") + "|";
            text += "\n";
        }
        return text;
    }
};

TEST_F(OdbcNativeTypes, TheColumnsAreTheServersOwnTypesAndTheValuesReadBackAsDaysNumbersAndTruths) {
    for (const Server &server : servers()) {
        SCOPED_TRACE(server.dsn);
        if (const std::string reason = odbctest::unavailable_reason(server.dsn); !reason.empty()) {
            if (odbctest::in_ci()) ADD_FAILURE() << reason;
            continue;
        }
        env_["VESKAR_UID"] = odbctest::user_and_password(server.dsn);
        for (const std::vector<std::string> &mode :
             std::vector<std::vector<std::string>>{{}, {"--batch", "2"}, {"--atomic"}}) {
            const std::string shown = mode.empty() ? "statements" : mode[0];
            odbctest::run(server.dsn, "DROP TABLE IF EXISTS NAT");
            std::vector<std::string> arguments = {"--base", server.dsn, "--yes", "--native-types", "--all-types"};
            arguments.insert(arguments.end(), mode.begin(), mode.end());
            arguments.push_back("NAT");
            const apptest::CliRun result = run(arguments);
            ASSERT_EQ(result.status, 0) << shown << result.out << result.err;
            std::string types;
            for (const auto &row : odbctest::fetch(server.dsn, server.types_query)) types += *row[0] + "|";
            EXPECT_EQ(types, server.types) << shown;
            EXPECT_EQ(cells(odbctest::fetch(server.dsn, server.values_query)),
                      // " Иванов" in UTF-8, its leading blank kept.
                      "20D098D0B2D0B0D0BDD0BED0B2|12|1234.50|1984-01-05|1|\n"
                      "NULL|NULL|NULL|NULL|NULL|\n"
                      "30|-3|0.00|2000-02-29|0|\n")
                << shown;
        }
        odbctest::run(server.dsn, "DROP TABLE IF EXISTS NAT");
    }
}

}  // namespace
