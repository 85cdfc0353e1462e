// veskar-cli for whole migrations, run as a child process: files by path,
// --table, --append, --where, --describe, --sql and the code-page warning.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "platform/ado.h"
#include "tests/app/cli_run.h"

namespace {

using apptest::CliRun;
using apptest::sqlite_exec;
using apptest::sqlite_rows;
using testsupport::cp866;
using Rows = std::vector<std::vector<std::string>>;

class CliMigration : public apptest::CliTest {
protected:
    // FAMS.dbf: four live records and a deleted one; the header may name a code page.
    std::string write_fams(const std::string &path, unsigned char code_page = 0, int stated_count = -1) {
        testsupport::DbfOptions options;
        options.stated_count = stated_count;
        std::string bytes = testsupport::build_dbf(
            {{"FAM", 'C', 12}, {"OTDEL", 'N', 3}, {"NOTE", 'C', 10}},
            {{{cp866("Иванов"), "5", "O'Hara"}},
             {{cp866("Петров"), "7", ""}},
             {{cp866("Иванова"), "3", "0"}},
             {{cp866("Сидоров"), "9", "x"}, true},
             {{cp866("Иваненко"), "6", "x"}}},
            options);
        bytes[29] = static_cast<char>(code_page);
        testsupport::write_file(path, bytes);
        return bytes;
    }

    Rows fams_rows(const std::string &path, const std::string &table = "FAMS") {
        return sqlite_rows(path, "SELECT FAM, OTDEL, NOTE FROM " + table + " ORDER BY rowid");
    }
};

const Rows kAllFams = {{"Иванов", "5", "O'Hara"}, {"Петров", "7", " "}, {"Иванова", "3", " "},
                       {"Иваненко", "6", "x"}};

TEST_F(CliMigration, APathLoadsItsFileIntoItsBaseNameOrTheNamedTable) {
    std::filesystem::create_directories(dir_ + "/arch.2019");
    write_fams(dir_ + "/arch.2019/FAMS.DBF");
    CliRun by_path = run({"arch.2019/FAMS.DBF"});
    EXPECT_EQ(by_path.status, 0) << by_path.err;
    EXPECT_EQ(by_path.out, "MIRTAL: Таблица загружена в ORACLE\nFAMS: 4 records loaded, 1 deleted skipped\n");
    EXPECT_EQ(fams_rows(db()), kAllFams);

    CliRun renamed = run({"--table", "STAFF", dir_ + "/arch.2019/FAMS.DBF"});
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_NE(renamed.out.find("STAFF: 4 records loaded"), std::string::npos) << renamed.out;
    EXPECT_EQ(fams_rows(db(), "STAFF"), kAllFams);

    // With --table the file's own name need not be a table name.
    write_fams(dir_ + "/arch.2019/FAMS-2024.dbf");
    CliRun any_name = run({"--table", "F2024", "arch.2019/FAMS-2024.dbf"});
    EXPECT_EQ(any_name.status, 0) << any_name.err;
    EXPECT_NE(any_name.out.find("F2024: 4 records loaded"), std::string::npos) << any_name.out;
    EXPECT_EQ(fams_rows(db(), "F2024"), kAllFams);
}

TEST_F(CliMigration, MistakenInputsAreRefusedBeforeTheDatabaseIsTouched) {
    write_fams(dir_ + "/FAMS.dbf");
    std::filesystem::create_directories(dir_ + "/folder.dbf");
    struct Case {
        std::vector<std::string> arguments;
        const char *error;
    };
    const Case cases[] = {
        {{"nowhere/FAMS.dbf"}, "veskar-cli: nowhere/FAMS.dbf: No such file or directory"},
        {{"folder.dbf"}, "veskar-cli: folder.dbf: a folder without table files (NAME.dbf)"},
        {{"./fams-2019.dbf"}, "base name \"fams-2019\" is not a plain identifier (a Latin letter, then Latin "
                               "letters, digits, _, $ or #); --table NAME loads it into the table NAME"},
        {{"--table", "1STAFF", "FAMS"}, "--table 1STAFF: not a plain identifier"},
        {{"--table", "STAFF", "FAMS", "FAMS"}, "several inputs go into one table only with --append"},
        {{"--describe", "--sql", "x.sql", "FAMS"}, "do not go together"},
        {{"--where", "NAME=1", "FAMS"}, "the condition \"NAME=1\" names no field of the table (its fields: FAM, OTDEL, NOTE)"},
        {{"--where", "FAM", "FAMS"}, "the condition \"FAM\" has no operator"},
        {{"--where", "OTDEL=five", "FAMS"}, "the condition \"OTDEL=five\" compares with a value that is not a number"},
        {{"--where", "RECNO>x", "FAMS"}, "compares with a value that is not a number"},
        {{"--where", "*TEST", "FAMS"}, "record tests"},
        {{"--where", "FAM=a|", "FAMS"}, "an empty item"},
        {{"--where", "FAM=a&&OTDEL=1", "FAMS"}, "the condition \"\" is empty"},
        {{"--where", "FAM{☃", "FAMS"}, "a character that cp866 does not have"},
        {{"--where", "FAM = Иванов", "FAMS"},
         "the condition \"FAM = Иванов\" has blanks around its operator; write it without them: FAM=Иванов"},
        {{"--where", "OTDEL>=5&FAM= Иванов", "FAMS"}, "has blanks around its operator"},
        {{"--where", "FAM=\"Иванов\"", "FAMS"}, "puts its value in quotes, which the filter would look for too; "
                                                 "write the value bare: FAM=Иванов"},
        {{"--where", "FAM{'Иван'", "FAMS"}, "write the value bare: FAM{Иван"},
        {{"--where", "FAM==x", "FAMS"}, "the condition \"FAM==x\" has two operators (\"==\")"},
        {{"--where", "OTDEL<>5", "FAMS"}, "has two operators (\"<>\")"},
    };
    for (const Case &c : cases) {
        CliRun refused = run(c.arguments);
        EXPECT_EQ(refused.status, 1) << c.error;
        EXPECT_NE(refused.err.find(c.error), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out.find("MIRTAL"), std::string::npos) << refused.out;
    }
    EXPECT_FALSE(apptest::file_exists(db()));
}

TEST_F(CliMigration, AppendFillsOneTableFromSeveralFilesAndRefusesOtherColumns) {
    write_fams(dir_ + "/FAMS.dbf");
    std::filesystem::create_directories(dir_ + "/feb");
    write_fams(dir_ + "/feb/FAMS.DBF");
    CliRun both = run({"--append", "--table", "STAFF", "FAMS", "feb/FAMS.DBF"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out.find("Уже есть"), std::string::npos) << both.out;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM STAFF"), (Rows{{"8"}}));

    sqlite_exec(db(), "CREATE TABLE OTHER (FAM VARCHAR(12), NOTE VARCHAR(10), OTDEL NUMBER(3))");
    CliRun other = run({"--append", "--table", "OTHER", "FAMS"});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("the table OTHER has the columns (FAM, NOTE, OTDEL), the file has (FAM, OTDEL, NOTE); "
                             "nothing was inserted"),
              std::string::npos)
        << other.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM OTHER"), (Rows{{"0"}}));
}

TEST_F(CliMigration, WhereLoadsTheRecordsTheFilterPassesAndCountsTheRest) {
    write_fams(dir_ + "/FAMS.dbf");
    CliRun contains = run({"--where", "fam{иван&OTDEL>=5", "FAMS"});
    EXPECT_EQ(contains.status, 0) << contains.err;
    EXPECT_NE(contains.out.find("FAMS: 2 records loaded, 1 deleted skipped, 2 passed over by the filter\n"),
              std::string::npos)
        << contains.out;
    EXPECT_EQ(fams_rows(db()), (Rows{{"Иванов", "5", "O'Hara"}, {"Иваненко", "6", "x"}}));

    CliRun alternatives = run({"--yes", "--where=OTDEL=7|RECNO=3", "FAMS"});
    EXPECT_EQ(alternatives.status, 0) << alternatives.err;
    EXPECT_EQ(fams_rows(db()), (Rows{{"Петров", "7", " "}, {"Иванова", "3", " "}}));
}

TEST_F(CliMigration, AConditionThatPassesNoRecordLeavesTheTableAsItWas) {
    write_fams(dir_ + "/FAMS.dbf");
    ASSERT_EQ(run({"FAMS"}).status, 0);
    // Сидоров's record is marked deleted: the filter passes no live record.
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"--yes", "--where", "FAM=Сидоров", "FAMS"},
          std::vector<std::string>{"--yes", "--where", "RECNO>5", "FAMS"},
          std::vector<std::string>{"--yes", "--sql", "-", "--where", "OTDEL>100", "FAMS"}}) {
        CliRun none = run(arguments);
        EXPECT_EQ(none.status, 1) << arguments[2];
        EXPECT_NE(none.err.find("veskar-cli: FAMS.dbf: --where passes no record of the file; nothing was loaded and "
                                "the table FAMS was left as it was\n"),
                  std::string::npos)
            << none.err;
        EXPECT_EQ(none.out.find("DROP"), std::string::npos) << none.out;
        EXPECT_EQ(fams_rows(db()), kAllFams);
    }
    // Also on a real table: no bank of the Central Bank's list is named so.
    const std::string banks = std::string(VESKAR_REALWORLD_DIR) + "/cbr_banks_2019.dbf";
    if (!apptest::file_exists(banks)) GTEST_SKIP() << "no " << banks;
    ASSERT_EQ(run({banks}).status, 0);
    CliRun none = run({"--yes", "--where", "RECNO>442", banks});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("--where passes no record"), std::string::npos) << none.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM cbr_banks_2019"), (Rows{{"442"}}));
}

TEST_F(CliMigration, DescribeTellsWhatALoadWouldDoWithoutAConnection) {
    write_fams(dir_ + "/FAMS.dbf", 0xC9, 2);  // a header count below the records is no damage
    CliRun described = run({"--describe", "--table", "STAFF", "FAMS.dbf"});
    EXPECT_EQ(described.status, 0) << described.err;
    EXPECT_EQ(described.out,
              "FAMS.dbf\n"
              "  version byte        0x03\n"
              "  code-page byte      0xC9 (cp1251)\n"
              "  records in header   2\n"
              "  records by size     5\n"
              "  deleted records     1\n"
              "  fields              3\n"
              "    FAM        C     12 \n"
              "    OTDEL      N      3 \n"
              "    NOTE       C     10 \n"
              "  CREATE TABLE STAFF (FAM VARCHAR(12),OTDEL NUMBER(3),NOTE VARCHAR(10) )\n");

    testsupport::write_dbf(dir_ + "/LOGIC.dbf", {{"A", 'C', 5}, {"ACTIVE", 'L', 1}}, {{{"a", "T"}}});
    CliRun refused = run({"--describe", "FAMS", "LOGIC", "MISSING"});
    EXPECT_EQ(refused.status, 3);
    for (const char *piece : {"CREATE TABLE FAMS (", "LOGIC.dbf\n", "    ACTIVE     L      1 \n",
                              "  refused             System: Ora_creat - Неверный тип поля!\n"
                              "                      LOGIC.dbf: field ACTIVE has type L; loadable types are C, N "
                              "and D (--all-types also loads L, M, F, V, T, I, +, Y, B, O and @)\n",
                              "MISSING.dbf\n  refused             VESKAR: Нет файла MISSING.dbf !\n"})
        EXPECT_NE(refused.out.find(piece), std::string::npos) << piece << " in " << refused.out;
    EXPECT_EQ(run({"--describe", "MISSING"}).status, 1);
    EXPECT_FALSE(apptest::file_exists(db()));
}

TEST_F(CliMigration, SqlWritesTheStatementsOfTheLoadAndAServerRunsThem) {
    write_fams(dir_ + "/FAMS.dbf");
    const std::string inserts =
        "INSERT INTO FAMS(FAM,OTDEL,NOTE) VALUES ('Иванов',5,'O''Hara');\n"
        "INSERT INTO FAMS(FAM,OTDEL,NOTE) VALUES ('Петров',7,' ');\n"
        "INSERT INTO FAMS(FAM,OTDEL,NOTE) VALUES ('Иванова',3,' ');\n"
        "INSERT INTO FAMS(FAM,OTDEL,NOTE) VALUES ('Иваненко',6,'x');\n";
    const std::string create = "CREATE TABLE FAMS (FAM VARCHAR(12),OTDEL NUMBER(3),NOTE VARCHAR(10) );\n";

    // For sqlplus by default: SET DEFINE OFF first, COMMIT at the end.
    CliRun to_file = run({"--sql", "fams.sql", "FAMS"});
    EXPECT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_NE(to_file.out.find("FAMS: 4 records written, 1 deleted skipped"), std::string::npos) << to_file.out;
    EXPECT_EQ(testsupport::read_file(dir_ + "/fams.sql"), "SET DEFINE OFF\n" + create + inserts + "COMMIT;\n");
    EXPECT_FALSE(apptest::file_exists(db()));

    // Standard output holds the script alone; DROP only with --yes, never with --append, and
    // after the server took the definition under the staging name.
    CliRun replacing = run({"--yes", "--sql", "-", "FAMS"});
    EXPECT_EQ(replacing.status, 0) << replacing.err;
    const std::string staged = "CREATE TABLE \"FAMS NEW\" (FAM VARCHAR(12),OTDEL NUMBER(3),NOTE VARCHAR(10) );\n"
                               "DROP TABLE \"FAMS NEW\";\n";
    EXPECT_EQ(replacing.out, "SET DEFINE OFF\n" + staged + "DROP TABLE FAMS;\n" + create + inserts + "COMMIT;\n");
    EXPECT_NE(replacing.err.find("MIRTAL: Таблица загружена в ORACLE\n"), std::string::npos) << replacing.err;
    CliRun appending = run({"--yes", "--append", "--sql", "-", "--dialect", "sqlite", "FAMS", "./FAMS.dbf"});
    EXPECT_EQ(appending.status, 0) << appending.err;
    EXPECT_EQ(appending.out, create + "BEGIN;\n" + inserts + inserts + "COMMIT;\n");
    // For sqlite3 each table's rows in a transaction, the drop with IF EXISTS.
    ASSERT_EQ(run({"--yes", "--sql", "fams.sql", "--dialect", "sqlite", "FAMS"}).status, 0);
    EXPECT_EQ(testsupport::read_file(dir_ + "/fams.sql"),
              staged + "DROP TABLE IF EXISTS FAMS;\n" + create + "BEGIN;\n" + inserts + "COMMIT;\n");

    const std::string scripted = dir_ + "/scripted.db";
    sqlite_exec(scripted, testsupport::read_file(dir_ + "/fams.sql"));
    ASSERT_EQ(run({"FAMS"}).status, 0);
    EXPECT_EQ(fams_rows(scripted), fams_rows(db()));
}

TEST_F(CliMigration, AHeaderNamingAnotherCodePageIsWarnedOfAndLoadedAsCp866) {
    for (const auto &[byte, warning] : {std::pair<unsigned char, std::string>{0xC9, "cp1251 (byte 0xC9)"},
                                        {0x65, ""},
                                        {0x00, ""}}) {
        write_fams(dir_ + "/FAMS.dbf", byte);
        CliRun loaded = run({"--yes", "FAMS"});
        EXPECT_EQ(loaded.status, 0) << loaded.err;
        if (warning.empty()) {
            EXPECT_EQ(loaded.err, "");
        } else {
            EXPECT_NE(loaded.err.find("veskar-cli: warning: FAMS.dbf: the header names the code page " + warning),
                      std::string::npos)
                << loaded.err;
        }
        EXPECT_EQ(fams_rows(db()), kAllFams);
    }
}

TEST_F(CliMigration, SkipLockedPassesOverATableAnotherLoadHolds) {
    write_fams(dir_ + "/FAMS.dbf");
    ado::TADOConnection other;
    other.ConnectionString = "Provider=MSDAORA.1;Data Source=" + db();
    other.Open();
    const std::unique_ptr<ado::TableLoadLock> held = other.LockTableForLoad("FAMS");

    CliRun refused = run({"FAMS", "KADR"});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("table FAMS is being loaded by another program"), std::string::npos) << refused.err;

    CliRun skipped = run({"--skip-locked", "--yes", "FAMS", "KADR"});
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_NE(skipped.out.find("FAMS: skipped: another program is loading the table\n"), std::string::npos)
        << skipped.out;
    EXPECT_NE(skipped.out.find("KADR: 285 records loaded"), std::string::npos) << skipped.out;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM sqlite_master WHERE name = 'FAMS'"), (Rows{{"0"}}));
}

TEST_F(CliMigration, SkipLoadedLoadsAFileOnceUntilItChanges) {
    write_fams(dir_ + "/FAMS.dbf");
    CliRun first = run({"--skip-loaded", "FAMS", "KADR"});
    EXPECT_EQ(first.status, 0) << first.err;
    CliRun again = run({"--skip-loaded", "--yes", "FAMS", "KADR"});
    EXPECT_EQ(again.status, 0) << again.err;
    // Each skip names the machine and process that loaded the file, and when.
    const std::string by = std::regex_replace(again.out, std::regex(", by [^,]+, process [0-9]+ at [0-9TZ:-]{20}\\)"), ")");
    EXPECT_NE(by, again.out);
    EXPECT_EQ(by, "FAMS: skipped: FAMS.dbf was loaded whole into it before (VESKAR_LOADS)\n"
                  "KADR: skipped: KADR.dbf was loaded whole into it before (VESKAR_LOADS)\n"
                  "Summary: 2 tables: 2 skipped\n"
                  "  FAMS.dbf into FAMS: skipped: FAMS.dbf was loaded whole into it before (VESKAR_LOADS)\n"
                  "  KADR.dbf into KADR: skipped: KADR.dbf was loaded whole into it before (VESKAR_LOADS)\n");
    // Another table, or the file changed: loaded again.
    CliRun elsewhere = run({"--skip-loaded", "--table", "STAFF", "FAMS"});
    EXPECT_NE(elsewhere.out.find("STAFF: 4 records loaded"), std::string::npos) << elsewhere.out;
    const std::string changed = write_fams(dir_ + "/FAMS.dbf", 0x65);
    CliRun reloaded = run({"--skip-loaded", "--yes", "FAMS"});
    EXPECT_NE(reloaded.out.find("FAMS: 4 records loaded"), std::string::npos) << reloaded.out;
    EXPECT_EQ(fams_rows(db()), kAllFams);

    const Rows journal = sqlite_rows(db(), "SELECT FILE_NAME, FILE_SIZE, length(SHA256), TARGET_TABLE, ROWS_LOADED,"
                                           " length(FINISHED_AT) FROM VESKAR_LOADS ORDER BY rowid");
    const std::string size = std::to_string(changed.size());
    EXPECT_EQ(journal, (Rows{{"FAMS.dbf", size, "64", "FAMS", "4", "20"},
                             {"KADR.dbf", std::to_string(std::filesystem::file_size(dir_ + "/KADR.dbf")), "64", "KADR",
                              "285", "20"},
                             {"FAMS.dbf", size, "64", "STAFF", "4", "20"},
                             {"FAMS.dbf", size, "64", "FAMS", "4", "20"}}));
}

TEST_F(CliMigration, JobsOnSqliteLoadTheTablesOneAtATime) {
    write_fams(dir_ + "/FAMS.dbf");
    CliRun run_ = run({"--jobs", "4", "FAMS", "KADR"});
    EXPECT_EQ(run_.status, 0) << run_.err;
    EXPECT_EQ(run_.err, "veskar-cli: --jobs: SQLite takes one writer at a time; the tables load one at a time\n");
    EXPECT_NE(run_.out.find("FAMS: 4 records loaded"), std::string::npos) << run_.out;
    EXPECT_EQ(run({"--jobs", "0", "FAMS"}).status, 1);
    EXPECT_EQ(run({"--jobs", "2", "--table", "T", "--append", "FAMS", "KADR"}).status, 1);
}

}  // namespace
