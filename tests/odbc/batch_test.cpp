// veskar-cli --batch over ODBC: the same tables loaded with and without parameter arrays store the same values,
// and a refused row stops the load exactly where and as it stops without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/odbc/odbc_cli_fixture.h"
#include "tests/support/memo_writer.h"

namespace {

using apptest::cp866;
using testsupport::DbfField;
using testsupport::DbfRecord;
using Rows = std::vector<odbctest::Row>;

// A server the loads go to.
struct Server {
    const char *dsn;
    const char *name;
};

// Test names and failures name the server.
void PrintTo(const Server &server, std::ostream *out) { *out << server.name; }

// PostgreSQL with each of psqlODBC's ways of rolling back a refused statement.
const Server kServers[] = {{odbctest::kMariaDb, "MariaDb"},
                           {odbctest::kPostgreSql, "PostgreSql"},
                           {odbctest::kPostgreSqlNoRollback, "PostgreSqlNoRollback"},
                           {odbctest::kPostgreSqlTxRollback, "PostgreSqlTxRollback"}};

class OdbcBatch : public odbctest::OdbcCliTest, public testing::WithParamInterface<Server> {
protected:
    void SetUp() override {
        OdbcCliTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ODBC_SERVER_OR_SKIP(dsn());
        env_["VESKAR_UID"] = odbctest::user_and_password(dsn());
    }

    static std::string dsn() { return GetParam().dsn; }
    static bool postgresql() { return odbctest::is_postgresql(dsn()); }

    // Loads `file` into `table`, with `extra` options; --all-types takes every type the loader knows.
    // With `columns` the table is made first with them and the load appends to it.
    apptest::CliRun load(const std::string &file, const std::string &table, std::vector<std::string> extra,
                         const std::string &columns = "") {
        odbctest::run(dsn(), "DROP TABLE IF EXISTS " + table);
        if (!columns.empty()) {
            odbctest::run(dsn(), "CREATE TABLE " + table + " (" + columns + ")");
            extra.push_back("--append");
        }
        std::vector<std::string> arguments = {"--base", dsn(), "--yes", "--all-types", "--table", table};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(file);
        return run(arguments);
    }

    // Every value of `table` as the exact text of its bytes, rows in the order of those texts.
    static Rows values(const std::string &table) {
        std::string name = table;
        if (postgresql()) std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
            return static_cast<char>(std::tolower(c));
        });
        const Rows columns = odbctest::fetch(
            dsn(), postgresql() ? "SELECT column_name FROM information_schema.columns WHERE table_schema ="
                                  " current_schema() AND table_name = '" + name + "' ORDER BY ordinal_position"
                                : "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()"
                                  " AND TABLE_NAME = '" + name + "' ORDER BY ORDINAL_POSITION");
        if (columns.empty()) return {};
        std::string list;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string &column = *columns[i][0];
            list += i > 0 ? "," : "";
            list += postgresql() ? "encode(convert_to(CAST(\"" + column + "\" AS TEXT), 'UTF8'), 'hex')"
                                 : "HEX(CAST(`" + column + "` AS CHAR))";
        }
        // Sorted here: MariaDB's sort buffer is too small for ordering by every column of a wide table.
        Rows rows = odbctest::fetch(dsn(), "SELECT " + list + " FROM " + table);
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // A load's output for BATCHLIT as it reads for BATCHARR.
    static std::string renamed(std::string text) {
        for (std::size_t at; (at = text.find("BATCHLIT")) != std::string::npos;) text.replace(at, 8, "BATCHARR");
        return text;
    }

    // Loads `file` both ways, with the options `rules`, and expects the same outcome and the same values.
    // With `columns` both tables are made first with them, and the loads append.
    void expect_same_both_ways(const std::string &file, const std::string &batch,
                               const std::vector<std::string> &rules = {}, const std::string &columns = "") {
        const apptest::CliRun literal = load(file, "BATCHLIT", rules, columns);
        std::vector<std::string> batched = rules;
        batched.insert(batched.end(), {"--batch", batch});
        const apptest::CliRun bound = load(file, "BATCHARR", batched, columns);
        EXPECT_EQ(bound.status, literal.status) << file << "\n" << literal.err << "\n" << bound.err;
        EXPECT_EQ(bound.out, renamed(literal.out)) << file;
        EXPECT_EQ(bound.err, renamed(literal.err)) << file;
        const Rows expected = values("BATCHLIT");
        const Rows got = values("BATCHARR");
        EXPECT_EQ(got.size(), expected.size()) << file;
        EXPECT_TRUE(got == expected) << file;
    }
};

// A table of every kind of value the rules tell apart, and of every array shape.
void write_generated_table(const std::string &path) {
    const std::vector<DbfField> fields = {{"FAM", 'C', 30},   {"SUMMA", 'N', 12, 2}, {"KOL", 'N', 5},
                                          {"BIG", 'N', 20, 4}, {"DATR", 'D', 8},     {"OK", 'L', 1}};
    std::vector<DbfRecord> records = {
        {{cp866("Пётр О'Брайен №5"), "  12.50", "  -0", "1234567890123456.1234", "19991231", "T"}},
        {{"", "", "", "", "", "?"}},
        {{"0.0", ".5", "+7", "-.0001", "        ", "n"}},
        {{"back\\slash;", "-3.", "00012", "0", "20000101", " "}},
        {{cp866("кв. \"Б\", {1,2} NULL"), "1", "2", "3", "20000102", "T"}},
        {{cp866("Ёлка"), "99999999.99", "-9999", "-9999999999999999.9999", "20240229", "Y"}},
    };
    for (int i = 0; i < 250; ++i) {
        records.push_back({{cp866("Иванов ") + std::to_string(i), std::to_string(i) + "." + std::to_string(i % 100),
                            std::to_string(i * 7 % 1000), std::to_string(i) + ".5", i % 3 ? "20081220" : "",
                            i % 2 ? "F" : "t"},
                           i % 11 == 0});
    }
    testsupport::write_dbf(path, fields, records);
}

TEST_P(OdbcBatch, GeneratedValuesAreStoredAsTheLiteralStatementsStoreThem) {
    write_generated_table(dir_ + "/GEN.dbf");
    // Arrays of 7: every array shape and a last array that is not full.
    expect_same_both_ways("GEN.dbf", "7");
    if (!postgresql()) return;
    // PostgreSQL's rows go by COPY; where it cannot be had, as column arrays.
    SCOPED_TRACE("column arrays");
    env_["VESKAR_POSTGRESQL_COPY"] = "off";
    expect_same_both_ways("GEN.dbf", "7");
}

// Appended to columns of other types than the load makes, each value is stored as its literal is: a
// negative zero in a double, a number written out as a text, whole numbers in an integer, fractions
// rounded into one. One column of another type a load: a row refused by one would hide the others.
TEST_P(OdbcBatch, ColumnsOfOtherTypesStoreWhatTheLiteralStatementsStore) {
    write_generated_table(dir_ + "/GEN.dbf");
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"KOL", "KOL DOUBLE PRECISION"}, {"BIG", "BIG TEXT"}, {"KOL", "KOL INTEGER"}, {"SUMMA", "SUMMA INTEGER"}};
    const std::vector<std::string> made = {"FAM TEXT",        "SUMMA NUMERIC(12,2)", "KOL NUMERIC(5)",
                                           "BIG NUMERIC(20,4)", "DATR NUMERIC(8)",     "OK CHAR(1)"};
    for (const auto &[column, typed] : cases) {
        SCOPED_TRACE(typed);
        std::string columns;
        for (const std::string &each : made) {
            columns += columns.empty() ? "" : ", ";
            columns += each.substr(0, each.find(' ')) == column ? std::string(typed) : each;
        }
        expect_same_both_ways("GEN.dbf", "7", {}, columns);
    }
}

// The text rules' rows (UTF-8 texts, NULL for empty values) go in the arrays too.
TEST_P(OdbcBatch, EveryTextRuleStoresWhatItsLiteralStatementsStore) {
    write_generated_table(dir_ + "/GEN.dbf");
    const std::vector<std::vector<std::string>> rules = {
        {"--exact"}, {"--encoding", "cp866"}, {"--encoding", "auto"}, {"--exact", "--encoding", "cp1251"}};
    for (const std::vector<std::string> &options : rules) {
        SCOPED_TRACE(options.back());
        expect_same_both_ways("GEN.dbf", "7", options);
    }
}

// A missing memo and an empty date have no value: each arrives as NULL, never as an empty text; with
// --exact an empty text and an empty number too. The first arrays lack texts only: a date the server
// refused would send its array again row by row.
TEST_P(OdbcBatch, ValuesThatAreNoneArriveAsNull) {
    const testsupport::MemoFile memos = testsupport::build_dbt3({"note one", "note two"});
    std::vector<DbfRecord> records;
    int empty_texts = 0, empty_numbers = 0, empty_dates = 0, missing_memos = 0, second_memos = 0;
    for (int i = 0; i < 40; ++i) {
        const bool no_text = i < 21 && i % 3 == 0, no_memo = i < 21 && i % 2 == 0;
        const bool no_number = i >= 21 && i % 4 == 0, no_date = i >= 21 && i % 5 == 0;
        empty_texts += no_text;
        empty_numbers += no_number;
        empty_dates += no_date;
        missing_memos += no_memo;
        second_memos += !no_memo && i % 2 == 1;
        records.push_back({{no_text ? "" : "R" + std::to_string(i), no_number ? "" : std::to_string(i) + ".25",
                            no_date ? "" : "20240229", testsupport::memo_pointer(no_memo ? 0 : memos.blocks[i % 2])}});
    }
    testsupport::DbfOptions options;
    options.version = 0x83;
    testsupport::write_dbf(dir_ + "/NULLS.dbf", {{"FAM", 'C', 10}, {"SUMMA", 'N', 8, 2}, {"DATR", 'D', 8},
                                                 {"NOTE", 'M', 10}},
                           records, options);
    testsupport::write_file(dir_ + "/NULLS.dbt", memos.bytes);
    const auto count = [](const std::string &where) {
        return std::stoi(*odbctest::fetch(dsn(), "SELECT COUNT(*) FROM BATCHARR WHERE " + where)[0][0]);
    };
    for (const bool exact : {false, true}) {
        SCOPED_TRACE(exact ? "--exact" : "");
        const apptest::CliRun bound =
            load("NULLS.dbf", "BATCHARR", exact ? std::vector<std::string>{"--exact", "--batch", "7"}
                                                : std::vector<std::string>{"--batch", "7"});
        ASSERT_EQ(bound.status, 0) << bound.err;
        EXPECT_EQ(count("FAM IS NULL"), exact ? empty_texts : 0);
        EXPECT_EQ(count("SUMMA IS NULL"), exact ? empty_numbers : 0);
        EXPECT_EQ(count("DATR IS NULL"), empty_dates);
        EXPECT_EQ(count("NOTE IS NULL"), missing_memos);
        EXPECT_EQ(count("NOTE = 'note two'"), second_memos);
        EXPECT_EQ(count("1=1"), 40);
    }
}

TEST_P(OdbcBatch, RealWorldTablesAreStoredAsTheLiteralStatementsStoreThem) {
    if (!std::filesystem::exists(VESKAR_REALWORLD_DIR)) GTEST_SKIP() << "no " << VESKAR_REALWORLD_DIR;
    int tables = 0;
    for (const char *folder : {VESKAR_REALWORLD_DIR, VESKAR_REALWORLD_MORE_DIR}) {
        if (!std::filesystem::exists(folder)) continue;
        for (const auto &entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() != ".dbf") continue;
            ++tables;
            expect_same_both_ways(entry.path().string(), "1000");
        }
    }
    EXPECT_GE(tables, 37);
}

TEST_P(OdbcBatch, ARefusedRowKeepsTheRowsBeforeItAndNamesItsRecordAsWithoutArrays) {
    // Record 12 refused: a number the column cannot hold (refused inside an array of rows
    // like it; with --batch 1000 that array is the first statement of its transaction). The
    // table is made narrower than the file's numbers, as a load that creates it never makes it.
    std::vector<DbfRecord> records;
    for (int i = 1; i <= 20; ++i) records.push_back({{"R" + std::to_string(i), std::to_string(i), "1.25"}, i == 3});
    records[11].values[2] = "9999";
    const std::vector<DbfField> fields{{"FAM", 'C', 10}, {"N", 'N', 4}, {"S", 'N', 4, 2}};
    testsupport::write_dbf(dir_ + "/REF.dbf", fields, records);
    const std::string columns = "FAM VARCHAR(10), N NUMERIC(4), S NUMERIC(4,2)";
    const apptest::CliRun literal = load("REF.dbf", "BATCHLIT", {}, columns);
    for (const char *batch : {"1", "4", "1000", "columns 4"}) {
        SCOPED_TRACE(std::string("--batch ") + batch);
        if (std::string(batch) == "columns 4") {
            if (!postgresql()) continue;
            env_["VESKAR_POSTGRESQL_COPY"] = "off";  // column arrays rather than COPY
            batch = "4";
        }
        const apptest::CliRun bound = load("REF.dbf", "BATCHARR", {"--batch", batch}, columns);
        EXPECT_EQ(bound.status, 2) << bound.err;
        EXPECT_EQ(bound.status, literal.status);
        EXPECT_NE(bound.err.find("record 12: "), std::string::npos) << bound.err;
        EXPECT_EQ(bound.err, renamed(literal.err));
        EXPECT_EQ(values("BATCHARR"), values("BATCHLIT"));
        EXPECT_EQ(values("BATCHARR").size(), 10u);
    }
    // A text where the numbers were is refused before anything is sent, arrays or not.
    records[11].values[2] = "1,5";
    testsupport::write_dbf(dir_ + "/REF.dbf", fields, records);
    const apptest::CliRun text = load("REF.dbf", "BATCHARR", {"--batch", "4"});
    EXPECT_EQ(text.status, 3) << text.err;
    EXPECT_NE(text.err.find("поле S, запись 12, значение '1,5'"), std::string::npos) << text.err;
    EXPECT_EQ(values("BATCHARR").size(), 0u);
}

// The COPY session ended by the server halfway (a trigger ends its own backend at record 2500, on the
// copy's session alone): the load goes on by statements, every record stored once, and says so.
TEST_P(OdbcBatch, ACopySessionLostHalfwayLeavesEveryRowOnceAndSaysSo) {
    if (!postgresql()) GTEST_SKIP() << "COPY is PostgreSQL's";
    std::vector<DbfRecord> records;
    for (int i = 1; i <= 4000; ++i) records.push_back({{std::to_string(i), "R" + std::to_string(i)}});
    testsupport::write_dbf(dir_ + "/LOST.dbf", {{"N", 'N', 6}, {"FAM", 'C', 10}}, records);
    odbctest::run(dsn(), "DROP TABLE IF EXISTS BATCHARR");
    odbctest::run(dsn(), "CREATE TABLE BATCHARR (N NUMERIC(6), FAM VARCHAR(10))");
    odbctest::run(dsn(), "CREATE OR REPLACE FUNCTION veskar_end_copy() RETURNS trigger LANGUAGE plpgsql AS $$ "
                         "BEGIN IF NEW.N = 2500 AND current_setting('application_name') = 'veskar' THEN "
                         "PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; END $$");
    odbctest::run(dsn(), "CREATE TRIGGER veskar_end_copy BEFORE INSERT ON BATCHARR FOR EACH ROW "
                         "EXECUTE FUNCTION veskar_end_copy()");
    const apptest::CliRun loaded =
        run({"--base", dsn(), "--yes", "--append", "--table", "BATCHARR", "--batch", "100", "LOST.dbf"});
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_NE(loaded.err.find("PostgreSQL: the COPY session is lost ("), std::string::npos) << loaded.err;
    EXPECT_EQ(odbctest::fetch(dsn(), "SELECT COUNT(*), COUNT(DISTINCT N), MIN(N), MAX(N) FROM BATCHARR"),
              (Rows{{"4000", "4000", "1", "4000"}}));
    odbctest::run(dsn(), "DROP TABLE BATCHARR");
    odbctest::run(dsn(), "DROP FUNCTION veskar_end_copy()");
}

TEST_P(OdbcBatch, ARowRefusedLateInAWideArrayKeepsTheRowsBeforeIt) {
    // 300 columns: on PostgreSQL an array goes as inserts of 6 rows each, so
    // record 40 is refused in the seventh insert of its array.
    std::vector<DbfField> fields;
    for (int c = 1; c < 300; ++c) fields.push_back({"N" + std::to_string(c), 'N', 3});
    fields.push_back({"S", 'N', 3, 1});
    std::vector<DbfRecord> records;
    for (int i = 1; i <= 50; ++i) {
        records.push_back({std::vector<std::string>(300, std::to_string(i)), i == 5});
        records.back().values[299] = "1.5";
    }
    records[39].values[299] = "999";  // beyond NUMBER(3,1)
    testsupport::write_dbf(dir_ + "/WIDE.dbf", fields, records);
    // Made as the file declares it: the load would widen S for 999.
    std::string columns;
    for (int c = 1; c < 300; ++c) columns += "N" + std::to_string(c) + " NUMERIC(3),";
    columns += "S NUMERIC(3,1)";
    const apptest::CliRun literal = load("WIDE.dbf", "BATCHLIT", {}, columns);
    const apptest::CliRun bound = load("WIDE.dbf", "BATCHARR", {"--batch", "1000"}, columns);
    EXPECT_EQ(bound.status, 2) << bound.err;
    EXPECT_NE(bound.err.find("record 40: "), std::string::npos) << bound.err;
    EXPECT_EQ(bound.err, renamed(literal.err));
    EXPECT_EQ(values("BATCHARR").size(), 38u);
    EXPECT_EQ(values("BATCHARR"), values("BATCHLIT"));
}

// The driver manager's trace of a load into MariaDB: what the loader asked of the driver.
class OdbcBatchTrace : public odbctest::OdbcCliTest {
protected:
    // Loads `file` into the table BATCHTRACE with `extra` options, the ODBC calls traced; the trace.
    std::string traced_load(const std::string &file, const std::vector<std::string> &extra) {
        odbctest::run(odbctest::kMariaDb, "DROP TABLE IF EXISTS BATCHTRACE");
        const std::string ini = dir_ + "/traced";
        std::filesystem::create_directories(ini);
        std::filesystem::copy_file(odbctest::sandbox_dir() + "/odbc.ini", ini + "/odbc.ini");
        testsupport::write_file(ini + "/odbcinst.ini", "[ODBC]\nTrace=Yes\nTraceFile=" + dir_ + "/trace.log\n");
        env_["ODBCSYSINI"] = ini;
        std::vector<std::string> arguments = {"--base", odbctest::kMariaDb, "--yes", "--table", "BATCHTRACE"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(file);
        const apptest::CliRun loaded = run(arguments);
        EXPECT_EQ(loaded.status, 0) << loaded.err;
        return testsupport::read_file(dir_ + "/trace.log");
    }
};

// The calls of a kind in a trace: its entry and its exit each name the function's file.
std::size_t calls(const std::string &trace, const std::string &file) {
    std::size_t lines = 0;
    for (std::size_t at = trace.find("[" + file); at != std::string::npos; at = trace.find("[" + file, at + 1)) ++lines;
    return lines / 2;
}

// 1 000 rows go in a few arrays, not as a statement each; a number's parameter declares the
// digits its column's values have, before the point and after it: 12.5 and -0.25 need
// NUMBER(4,2).
TEST_F(OdbcBatchTrace, ArraysGoAsFewExecutesAndNumbersDeclareTheirDigits) {
    std::vector<DbfRecord> records = {{{"12.5"}}, {{"-0.25"}}};
    for (int i = 2; i < 1000; ++i) records.push_back({{std::to_string(i % 10) + ".5"}});
    testsupport::write_dbf(dir_ + "/NUMS.dbf", {{"S", 'N', 8, 2}}, records);
    const std::string trace = traced_load("NUMS.dbf", {"--batch", "1000"});
    ASSERT_NE(trace.find("SQLBindParameter.c"), std::string::npos) << "no array was bound";
    EXPECT_LT(calls(trace, "SQLExecute.c") + calls(trace, "SQLExecDirect"), 100u);
    const std::size_t bound = trace.find("SQL Type = 3 SQL_DECIMAL");
    ASSERT_NE(bound, std::string::npos) << trace.substr(trace.find("SQLBindParameter.c"), 600);
    EXPECT_EQ(trace.substr(bound, trace.find("Rgb Value", bound) - bound),
              "SQL Type = 3 SQL_DECIMAL\n\t\t\tCol Def = 4\n\t\t\tScale = 2\n\t\t\t");
    EXPECT_EQ(odbctest::fetch(odbctest::kMariaDb, "SELECT COUNT(*), SUM(S) FROM BATCHTRACE")[0],
              (odbctest::Row{"1000", "5010.25"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, OdbcBatch, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<Server> &server) { return std::string(server.param.name); });

}  // namespace
