// veskar-cli --native-types into SQLite and into scripts: the server's own types, the values as the
// database keeps them, a date that is no date refused or NULL.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/cli_run.h"
#include "tests/support/dbf_writer.h"

namespace {

using apptest::sqlite_rows;
using testsupport::DbfField;
using testsupport::DbfRecord;
using testsupport::cp866;

// Loads a small table, NAT.dbf, and checks the native column types and values veskar-cli gives it.
// The tests share one path: write_table puts the records in dir_, run starts the program, and the
// outcome is read back from SQLite, the script, the report or the printed description. The fields
// are the same in each test, so the expected CREATE TABLE texts differ only by dialect.
class CliNativeTypes : public apptest::CliTest {
protected:
    // NAT.dbf: a text, a whole number, a number with decimals, a date and a logical.
    void write_table(const std::vector<DbfRecord> &records) {
        testsupport::write_dbf(dir_ + "/NAT.dbf",
                               {{"NAME", 'C', 12}, {"QTY", 'N', 5}, {"SUMMA", 'N', 10, 2}, {"DATR", 'D', 8},
                                {"ACTIVE", 'L', 1}},
                               records);
    }

    // Takes the first row unchecked, so NAT must already exist: call it after a load has
    // succeeded.
    std::string create_statement() const {
        return sqlite_rows(db(), "SELECT sql FROM sqlite_master WHERE name='NAT'")[0][0];
    }
};

TEST_F(CliNativeTypes, ValuesGoAsTheDatabaseKeepsThemAndEmptiesAsNull) {
    // The name has blanks on both sides: the leading one is kept and the trailing ones are
    // dropped.
    write_table({{{cp866(" Иванов  "), "12", "1234.50", "19840105", "T"}},
                 {{"", "", "", "", ""}},
                 {{"0", "-3", "0.00", "20000229", "n"}}});
    const apptest::CliRun result = run({"--native-types", "--all-types", "NAT"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(create_statement(),
              "CREATE TABLE NAT (NAME VARCHAR(12),QTY INTEGER,SUMMA NUMBER(10,2),DATR DATE,ACTIVE BOOLEAN )");
    // sqlite_rows returns text, so typeof is what tells the integer 12 from the string '12'.
    const auto rows = sqlite_rows(db(), "SELECT NAME, QTY, typeof(QTY), SUMMA, DATR, ACTIVE FROM NAT ORDER BY rowid");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{" Иванов", "12", "integer", "1234.5", "1984-01-05", "1"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"<NULL>", "<NULL>", "null", "<NULL>", "<NULL>", "<NULL>"}));
    // A NUMBER column has numeric affinity in SQLite, so 0.00 comes back as 0, just as 1234.50
    // came back as 1234.5.
    EXPECT_EQ(rows[2], (std::vector<std::string>{"0", "-3", "integer", "0", "2000-02-29", "0"}));
    // Dates compare and compute as dates.
    EXPECT_EQ(sqlite_rows(db(), "SELECT julianday(DATR) - julianday('1984-01-01') FROM NAT WHERE QTY=12")[0][0], "4.0");
}

TEST_F(CliNativeTypes, ADateThatIsNoDateRefusesTheTableNamingItsRecordUnlessLoadedAsNull) {
    struct Case {
        // bad is the eight characters put in the field; shown is how the message quotes them,
        // without the outer blanks.
        const char *bad, *shown;
    };
    for (const auto &[bad, shown] : std::vector<Case>{{"19990231", "19990231"}, {"00000000", "00000000"},
                                                      {"  .  .  ", ".  ."}}) {
        // The bad date stands in the second record, so the refusal comes after a good one and must
        // still leave no table behind.
        write_table({{{"A", "1", "1", "19990101", "T"}}, {{"B", "2", "2", bad, "F"}}});
        // The previous pass ended by loading NAT with a NULL date; without this removal the check
        // for a missing table could find that older one.
        std::filesystem::remove(db());
        apptest::CliRun result = run({"--native-types", "--all-types", "NAT"});
        EXPECT_EQ(result.status, 3) << bad << result.out;
        EXPECT_NE(result.err.find("Ora_insert - Не дата: таблица NAT, поле DATR, запись 2, значение '" +
                                  std::string(shown) + "'"),
                  std::string::npos)
            << bad << result.err;
        EXPECT_TRUE(sqlite_rows(db(), "SELECT name FROM sqlite_master WHERE name='NAT'").empty()) << bad;

        // Only the bad value becomes NULL: its record is still loaded, so two rows are expected.
        result = run({"--native-types", "--all-types", "--bad-values", "null", "--report", "r.csv", "NAT"});
        ASSERT_EQ(result.status, 0) << bad << result.err;
        EXPECT_EQ(sqlite_rows(db(), "SELECT DATR FROM NAT ORDER BY rowid"),
                  (std::vector<std::vector<std::string>>{{"1999-01-01"}, {"<NULL>"}}))
            << bad;
        EXPECT_NE(testsupport::read_file(dir_ + "/r.csv").find(",0,1,"), std::string::npos) << bad;
    }
}

TEST_F(CliNativeTypes, AScriptAndTheDescriptionSayTheServersOwnTypes) {
    write_table({{{"A", "1234", "1", "19990101", "T"}}});
    struct Case {
        const char *dialect;
        const char *create;
        const char *session;
    };
    // The five-digit QTY is NUMBER(5) in Oracle and INTEGER elsewhere, and Oracle's ACTIVE is a
    // NUMBER(1) limited to 0 and 1. The session line makes Oracle read the quoted '1999-01-01' as
    // year, month and day when it converts it to a date.
    for (const Case &c : std::vector<Case>{
             {"postgresql", "CREATE TABLE NAT (NAME VARCHAR(12),QTY INTEGER,SUMMA NUMERIC(10,2),DATR DATE,ACTIVE BOOLEAN )", ""},
             {"mariadb", "CREATE TABLE NAT (NAME VARCHAR(12),QTY INTEGER,SUMMA NUMBER(10,2),DATR DATE,ACTIVE BOOLEAN )", ""},
             {"oracle", "CREATE TABLE NAT (NAME VARCHAR(12),QTY NUMBER(5),SUMMA NUMBER(10,2),DATR DATE,ACTIVE NUMBER(1) CHECK (ACTIVE IN (0,1)) )",
              "ALTER SESSION SET NLS_DATE_FORMAT = 'YYYY-MM-DD';\n"}}) {
        apptest::CliRun result =
            run({"--sql", "s.sql", "--dialect", c.dialect, "--native-types", "--all-types", "--yes", "NAT"});
        ASSERT_EQ(result.status, 0) << c.dialect << result.err;
        const std::string script = testsupport::read_file(dir_ + "/s.sql");
        EXPECT_NE(script.find(std::string(c.create) + ";\n"), std::string::npos) << c.dialect << script;
        EXPECT_NE(script.find(c.session), std::string::npos) << c.dialect << script;
        // The values are written alike for the three dialects: numbers bare, the date and the
        // logical quoted.
        EXPECT_NE(script.find("VALUES ('A',1234,1,'1999-01-01','1')"), std::string::npos) << c.dialect << script;

        result = run({"--describe", "--dialect", c.dialect, "--native-types", "--all-types", "NAT"});
        EXPECT_NE(result.out.find(std::string("  ") + c.create + "\n"), std::string::npos) << c.dialect << result.out;
    }
}

}  // namespace
