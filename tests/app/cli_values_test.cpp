// veskar-cli's pass over the values, run as a child process: numbers of only *,
// numbers wider than their column, numbers that are no number and dates that are
// no date, with --bad-values, in the line after the load, --report and --describe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/cli_run.h"

namespace {

using apptest::CliRun;
using apptest::sqlite_rows;
using Rows = std::vector<std::vector<std::string>>;

// These tests fix what happens to values that do not fit their column's type. Small tables with
// one or two such values are loaded, described or turned into a script by the child process, and
// the database, the messages and the report are then compared. Three outcomes are kept apart:
// numbers of only * become NULL in each mode tried, a number too wide for its declaration widens
// the column, and a value that is no number stops the table unless --bad-values null is given. A
// refusal must leave an already loaded table as it was.
class CliValues : public apptest::CliTest {
protected:
    void SetUp() override {
        // The base class sets up first, so the entry in env_ is added after whatever it prepares.
        CliTest::SetUp();
        env_["VESKAR_UID"] = "u/p";
    }

    // GIS.dbf: a number written as only * between two that are numbers.
    void write_stars() {
        // The eight stars fill the whole width of AREA. The third record leaves AREA blank, which
        // is a different case from the stars and is not counted with them.
        testsupport::write_dbf(dir_ + "/GIS.dbf", {{"ID", 'N', 5}, {"AREA", 'N', 8, 2}},
                               {{{"1", "12.50"}}, {{"2", "********"}}, {{"3", ""}}});
    }

    // PAY.dbf: a salary written 1,200.00 in record 2, a date that is no date in record 3.
    void write_bad_values() {
        // The comma is what makes 1,200.00 no number, and 20191345 would be day 45 of month 13.
        // The two faults sit in different records and columns, so each can be checked by itself.
        testsupport::write_dbf(dir_ + "/PAY.dbf", {{"NAME", 'C', 6}, {"SALARY", 'N', 9, 2}, {"PAID", 'D', 8}},
                               {{{"Ann", "300.00", "20190131"}},
                                {{"Bob", "1,200.00", "20190228"}},
                                {{"Cyd", "5.00", "20191345"}}});
    }
};

TEST_F(CliValues, ANumberOfOnlyStarsIsNullAndCountedInEveryMode) {
    write_stars();
    // The first mode is an empty list, a run with no option of its own. Stars become NULL there
    // too, so they do not depend on --bad-values.
    for (const std::vector<std::string> &mode :
         {std::vector<std::string>{}, {"--exact"}, {"--all-types", "--encoding", "auto"}, {"--bad-values", "null"}}) {
        std::vector<std::string> arguments = mode;
        for (const char *argument : {"--yes", "--report", "run.csv", "GIS"}) arguments.push_back(argument);
        const CliRun load = run(arguments);
        // The plain mode has no first element to show in a failure message, and indexing the empty
        // list would be undefined.
        const std::string shown = mode.empty() ? "(none)" : mode[0];
        ASSERT_EQ(load.status, 0) << shown << load.err;
        EXPECT_NE(load.out.find("GIS: 3 records loaded, 0 deleted skipped, 1 numbers of only * loaded as NULL\n"),
                  std::string::npos)
            << shown << load.out;
        // Record 3 is left out because a blank number depends on the mode: 0 by the window's
        // rules, NULL with --exact.
        EXPECT_EQ(sqlite_rows(db(), "SELECT ID, typeof(AREA) FROM GIS WHERE ID <= 2 ORDER BY ID"),
                  (Rows{{"1", "real"}, {"2", "null"}}))
            << shown;
        // The report was named without a folder and is found in dir_, so the child resolves
        // relative paths there.
        EXPECT_NE(testsupport::read_file(dir_ + "/run.csv").find(",1,0,"), std::string::npos) << shown;
    }
}

TEST_F(CliValues, ANumberWiderThanItsDeclaredColumnWidensTheColumnForEveryServer) {
    // N(24,15) leaves 9 integer digits; the file holds one of 10.
    testsupport::write_dbf(dir_ + "/WIDE.dbf", {{"POP", 'N', 24, 15}, {"SMALL", 'N', 4, 1}},
                           {{{"12.000000000000000", "1.5"}}, {{"1366417754.0000000000000", "-2.0"}}});
    // The precision grows by the one missing digit and the scale stays: 25 - 15 = 10 integer
    // digits, enough for 1366417754. SMALL fits its declaration and must keep (4,1).
    const CliRun described = run({"--describe", "--dialect", "postgresql", "WIDE"});
    EXPECT_NE(described.out.find("CREATE TABLE WIDE (POP NUMERIC(25,15),SMALL NUMERIC(4,1) )"), std::string::npos)
        << described.out;
    for (const char *dialect : {"oracle", "mariadb", "sqlite"}) {
        const CliRun script = run({"--sql", "-", "--dialect", dialect, "WIDE"});
        EXPECT_NE(script.out.find("POP NUMBER(25,15)"), std::string::npos) << dialect << script.out;
    }
    // This is the first real load, since the runs above only described the table or printed a
    // script; there is nothing to replace yet and --yes is not needed.
    ASSERT_EQ(run({"WIDE"}).status, 0);
    EXPECT_EQ(sqlite_rows(db(), "SELECT POP FROM WIDE WHERE POP > 1000"), (Rows{{"1366417754"}}));
}

TEST_F(CliValues, ANumberThatIsNoNumberRefusesTheTableBeforeAnythingChanges) {
    write_bad_values();
    // A successful load first gives the table contents that a refused run could damage. Without it
    // the comparisons below would have nothing to protect.
    ASSERT_EQ(run({"--bad-values", "null", "PAY"}).status, 0);
    const Rows before = sqlite_rows(db(), "SELECT * FROM PAY");
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"--yes", "PAY"}, {"--yes", "--atomic", "PAY"}, {"--append", "PAY"},
          {"--yes", "--keep-going", "PAY"}}) {
        // Replacing, --atomic, --append and --keep-going must all end the same way: status 3, a
        // message naming the table, field, record and value, and not a row changed or added.
        const CliRun load = run(arguments);
        EXPECT_EQ(load.status, 3) << arguments[1];
        EXPECT_NE(load.err.find("System: Ora_insert - Не число: таблица PAY, поле SALARY, запись 2, значение "
                                "'1,200.00'"),
                  std::string::npos)
            << arguments[1] << load.err;
        EXPECT_EQ(sqlite_rows(db(), "SELECT * FROM PAY"), before) << arguments[1];
    }
    const CliRun script = run({"--sql", "pay.sql", "PAY"});
    EXPECT_EQ(script.status, 3);
    // --describe reports the refusal as part of its description on standard output, yet still ends
    // with status 3, as the script run does.
    const CliRun described = run({"--describe", "PAY"});
    EXPECT_EQ(described.status, 3);
    EXPECT_NE(described.out.find("refused             System: Ora_insert - Не число"), std::string::npos)
        << described.out;
}

TEST_F(CliValues, BadValuesNullLoadsNumbersThatAreNoNumberAndDatesThatAreNoDateAsNullAndCountsThem) {
    write_bad_values();
    for (const char *exact : {"", "--exact"}) {
        std::vector<std::string> arguments{"--yes", "--bad-values", "null", "--report", "run.jsonl", "PAY"};
        // The option is inserted only when there is one, because an empty string would reach the
        // program as an argument of its own.
        if (*exact != '\0') arguments.insert(arguments.begin(), exact);
        const CliRun load = run(arguments);
        ASSERT_EQ(load.status, 0) << load.err;
        // The 2 is Bob's salary plus Cyd's date; numbers and dates share one count.
        EXPECT_NE(load.out.find("PAY: 3 records loaded, 0 deleted skipped, 2 values that are no number or no date "
                                "loaded as NULL\n"),
                  std::string::npos)
            << load.out;
        // Only the bad value is lost, not its record: Bob keeps his date and Cyd the salary 5.
        // <NULL> is how sqlite_rows shows a NULL.
        EXPECT_EQ(sqlite_rows(db(), "SELECT NAME, SALARY, PAID FROM PAY ORDER BY NAME"),
                  (Rows{{"Ann", "300", "20190131"}, {"Bob", "<NULL>", "20190228"}, {"Cyd", "5", "<NULL>"}}))
            << exact;
        // Stars have a count of their own, which stays 0 here although two values were loaded as
        // NULL.
        EXPECT_NE(testsupport::read_file(dir_ + "/run.jsonl").find("\"stars_null\":0,\"bad_values_null\":2,"),
                  std::string::npos);
    }
    const CliRun described = run({"--describe", "--bad-values", "null", "PAY"});
    EXPECT_NE(described.out.find("  bad values          2 (loaded as NULL: --bad-values null)\n"), std::string::npos)
        << described.out;
    const CliRun wrong = run({"--bad-values", "zero", "PAY"});
    // A wrong option value gives status 1, unlike the 3 of a table refused for its data.
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("--bad-values zero: not one of refuse, null"), std::string::npos) << wrong.err;
}

}  // namespace
