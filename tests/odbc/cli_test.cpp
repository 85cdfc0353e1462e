// veskar-cli over ODBC as a user runs it: a real table into MariaDB and PostgreSQL, the question, the failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/odbc/odbc_sandbox.h"
#include "tests/support/child_process.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/memo_writer.h"
#include "tests/support/real_tables.h"

namespace {

using Rows = std::vector<odbctest::Row>;

// Far above what a load of the test tables over the sandbox takes, even in the sanitizer build.
constexpr std::chrono::seconds kChildLimit{60};

struct CliRun {
    int status = -1;
    std::string out, err;
};

class OdbcCli : public testing::Test {
protected:
    void SetUp() override {
        ODBC_SANDBOX_OR_SKIP();
        dir_ = testsupport::make_temp_dir("veskar-odbc-cli");
        std::filesystem::copy_file(std::string(VESKAR_SOURCE_DIR) + "/samples/KADR.dbf", dir_ + "/ODBCKADR.dbf");
        odbctest::run(odbctest::kMariaDb, "DROP TABLE IF EXISTS ODBCKADR");
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // veskar-cli in the working folder, without a terminal; the sandbox's ODBC setup is inherited.
    CliRun run(const std::vector<std::string> &arguments, const std::string &uid) {
        return finish(*start(arguments, uid, ""), "");
    }

    // veskar-cli started, bounded by kChildLimit; its output goes to files named with `tag`.
    std::unique_ptr<testsupport::ChildProcess> start(const std::vector<std::string> &arguments,
                                                     const std::string &uid, const std::string &tag) {
        const std::string out_path = dir_ + "/.out" + tag, err_path = dir_ + "/.err" + tag;
        return std::make_unique<testsupport::ChildProcess>([&] {
            if (chdir(dir_.c_str()) != 0) _exit(125);
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            setenv("VESKAR_UID", uid.c_str(), 1);
            setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
            std::vector<std::string> copies = arguments;
            std::vector<char *> argv{const_cast<char *>(VESKAR_CLI)};
            for (auto &argument : copies) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(VESKAR_CLI, argv.data());
            _exit(126);
        }, kChildLimit);
    }

    CliRun finish(testsupport::ChildProcess &child, const std::string &tag) {
        CliRun result;
        result.status = testsupport::exit_status(child.wait());
        EXPECT_FALSE(child.timed_out()) << "veskar-cli did not end within its limit";
        result.out = testsupport::read_file(dir_ + "/.out" + tag);
        result.err = testsupport::read_file(dir_ + "/.err" + tag);
        return result;
    }

    std::string uid() const { return std::string(odbctest::kUser) + "/" + odbctest::password(); }

    static std::int64_t rows_in_kadr(const std::string &dsn = odbctest::kMariaDb) {
        return std::atoll(odbctest::fetch(dsn, "SELECT COUNT(*) FROM ODBCKADR")[0][0]->c_str());
    }

    std::string dir_;
};

// What the servers take and say differently.
struct Server {
    const char *dsn;
    const char *name;
    const char *delete_ten;  // deletes ten rows of ODBCKADR
    const char *overflow;    // a number too large for its column
    const char *dialect;     // the --dialect of its scripts
    int real_tables;         // the real-world tables it takes whole (--all-types --rename-fields)
};

// Test names and failures name the server.
void PrintTo(const Server &server, std::ostream *out) { *out << server.name; }

const Server kServers[] = {
    // One real table is too wide for an InnoDB row; one holds "1,200.00" in a numeric field.
    {odbctest::kMariaDb, "MariaDb", "DELETE FROM ODBCKADR LIMIT 10", "Out of range value for column 'SUMMA'", "mariadb",
     34},
    {odbctest::kPostgreSql, "PostgreSql", "DELETE FROM ODBCKADR WHERE ctid IN (SELECT ctid FROM ODBCKADR LIMIT 10)",
     "numeric field overflow", "postgresql", 35},
};

// The same runs on each server.
class OdbcCliServer : public OdbcCli, public testing::WithParamInterface<Server> {
protected:
    void SetUp() override {
        OdbcCli::SetUp();
        ODBC_SERVER_OR_SKIP(dsn());
        odbctest::run(dsn(), "DROP TABLE IF EXISTS ODBCKADR");
    }
    std::string dsn() const { return GetParam().dsn; }
    std::string server_uid() const { return odbctest::user_and_password(dsn()); }
};

TEST_P(OdbcCliServer, LoadsTheSampleAndAsksBeforeReplacing) {
    CliRun first = run({"--base", dsn(), "ODBCKADR"}, server_uid());
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("MIRTAL: Таблица загружена в ORACLE"), std::string::npos) << first.out;
    const std::int64_t loaded = rows_in_kadr(dsn());
    EXPECT_GT(loaded, 100);

    // No terminal and no --yes: the answer is No and the table stays.
    odbctest::run(dsn(), GetParam().delete_ten);
    CliRun no = run({"--base", dsn(), "ODBCKADR"}, server_uid());
    EXPECT_EQ(no.status, 1) << no.out << no.err;
    EXPECT_NE(no.out.find("Перекрывать ???"), std::string::npos) << no.out;
    EXPECT_EQ(rows_in_kadr(dsn()), loaded - 10);

    CliRun yes = run({"--base", dsn(), "--yes", "ODBCKADR"}, server_uid());
    EXPECT_EQ(yes.status, 0) << yes.out << yes.err;
    EXPECT_EQ(rows_in_kadr(dsn()), loaded);
    for (const CliRun *r : {&first, &no, &yes}) {
        EXPECT_EQ(r->out.find(odbctest::password(dsn())), std::string::npos);
        EXPECT_EQ(r->err.find(odbctest::password(dsn())), std::string::npos);
    }
}

TEST_P(OdbcCliServer, RefusedValueShowsTheServersTextAndNoEndMessage) {
    odbctest::run(dsn(), "DROP TABLE IF EXISTS ODBCCLIST");
    // The refused record is the fourth of the file: a deleted one comes before it.
    testsupport::write_dbf(dir_ + "/ODBCCLIST.dbf", {{"K", 'N', 3}, {"SUMMA", 'N', 7, 2}},
                           {{{"1", "1.25"}}, {{"9", "1"}, true}, {{"2", "3"}}, {{"3", "9999999"}}, {{"4", "2"}}});
    // A column narrower than the file's numbers, which a table the load creates would not have.
    odbctest::run(dsn(), "CREATE TABLE ODBCCLIST (K NUMERIC(3), SUMMA NUMERIC(7,2))");
    CliRun r = run({"--base", dsn(), "--append", "ODBCCLIST"}, server_uid());
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("veskar-cli: ODBCCLIST: record 4: SQLSTATE 22003"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(GetParam().overflow), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("MIRTAL"), std::string::npos) << r.out;
    EXPECT_EQ(odbctest::fetch(dsn(), "SELECT K FROM ODBCCLIST ORDER BY K"), (Rows{{"1"}, {"2"}}));
}

// Numbers of only *, a number wider than its declared column and, with
// --bad-values null, a number that is no number and a date that is no date:
// each server takes the table whole, row by row and over parameter arrays alike.
TEST_P(OdbcCliServer, ValuesTheFileAloneShowsLoadAsTheirPassDecides) {
    odbctest::run(dsn(), "DROP TABLE IF EXISTS ODBCVALS");
    testsupport::write_dbf(dir_ + "/ODBCVALS.dbf", {{"K", 'N', 3}, {"POP", 'N', 24, 15}, {"AREA", 'N', 6, 1},
                                                    {"DAY", 'D', 8}},
                           {{{"1", "1366417754.0000000000000", "1.5", "20190131"}},
                            {{"2", "************************", "******", "20191345"}},
                            {{"3", "7.000000000000000", "1,2", "20190228"}}});
    const Rows expected{{"1", "1366417754.000000000000000", "1.5", "20190131"},
                        {"2", std::nullopt, std::nullopt, std::nullopt},
                        {"3", "7.000000000000000", std::nullopt, "20190228"}};
    for (const char *batch : {"", "--batch=2"}) {
        std::vector<std::string> arguments{"--base", dsn(), "--yes", "--bad-values", "null", "ODBCVALS"};
        if (*batch != '\0') arguments.insert(arguments.begin(), batch);
        const CliRun r = run(arguments, server_uid());
        ASSERT_EQ(r.status, 0) << batch << r.err;
        EXPECT_NE(r.out.find("ODBCVALS: 3 records loaded, 0 deleted skipped, 2 numbers of only * loaded as NULL, "
                             "2 values that are no number or no date loaded as NULL"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(odbctest::fetch(dsn(), "SELECT K, POP, AREA, DAY FROM ODBCVALS ORDER BY K"), expected) << batch;
    }
    // Without the option the number with a comma refuses the table, and the server's table stays as it was.
    const CliRun refused = run({"--base", dsn(), "--yes", "ODBCVALS"}, server_uid());
    EXPECT_EQ(refused.status, 3) << refused.err;
    EXPECT_NE(refused.err.find("поле AREA, запись 3, значение '1,2'"), std::string::npos) << refused.err;
    EXPECT_EQ(odbctest::fetch(dsn(), "SELECT COUNT(*) FROM ODBCVALS"), (Rows{{"3"}}));
}

// Bytes in a G memo and a Q field: the script in the server's own client, the
// load and the load with parameter arrays store the same bytes.
TEST_P(OdbcCliServer, BinaryValuesGoThroughTheServersClientAsOverOdbc) {
    const testsupport::MemoFile memo = testsupport::build_fpt({{std::string("\x89PNG\0'\\\xff", 8), 0}}, 64);
    testsupport::write_file(dir_ + "/ODBCBIN.fpt", memo.bytes);
    testsupport::DbfOptions foxpro;
    foxpro.version = 0x30;
    testsupport::write_dbf(dir_ + "/ODBCBIN.dbf", {{"ID", 'C', 2}, {"PIC", 'G', 10}, {"RAW", 'Q', 3}},
                           {{{"1", testsupport::memo_pointer(memo.blocks[0]), std::string("\0'\\", 3)}},
                            {{"2", testsupport::memo_pointer(0), "abc"}}},
                           foxpro);
    const std::string select = "SELECT ID, " + odbctest::bytes_hex(dsn(), "PIC") + ", " +
                               odbctest::bytes_hex(dsn(), "RAW") + " FROM ODBCBIN ORDER BY ID";
    const Rows expected{{"1", "89504E4700275CFF", "00275C"}, {"2", std::nullopt, "616263"}};
    const std::string script = dir_ + "/ODBCBIN.sql";
    ASSERT_EQ(run({"--all-types", "--yes", "--sql", script, "--dialect", GetParam().dialect, "ODBCBIN"}, server_uid())
                  .status,
              0);
    ASSERT_EQ(std::system((odbctest::client_command(dsn()) + " < '" + script + "' > /dev/null 2>&1").c_str()), 0);
    EXPECT_EQ(odbctest::fetch(dsn(), select), expected);
    for (const std::vector<std::string> &way : {std::vector<std::string>{}, std::vector<std::string>{"--batch", "2"}}) {
        std::vector<std::string> args{"--base", dsn(), "--all-types", "--yes", "ODBCBIN"};
        args.insert(args.begin(), way.begin(), way.end());
        const CliRun loaded = run(args, server_uid());
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        EXPECT_EQ(odbctest::fetch(dsn(), select), expected);
    }
    odbctest::run(dsn(), "DROP TABLE IF EXISTS ODBCBIN");
}

// The script of every real-world table for the server's dialect, run whole by
// its own client, fills the table value for value as the load over ODBC does.
TEST_P(OdbcCliServer, EveryRealWorldTablesScriptRunsInTheServersClientAsTheLoadOverOdbcDoes) {
    std::vector<std::string> tables = testsupport::copy_real_tables(VESKAR_REALWORLD_DIR, dir_);
    if (tables.empty()) GTEST_SKIP() << "no " << VESKAR_REALWORLD_DIR;
    for (const std::string &table : testsupport::copy_real_tables(VESKAR_REALWORLD_MORE_DIR, dir_)) tables.push_back(table);
    const std::string client = odbctest::client_command(dsn());
    int compared = 0;
    for (const std::string &table : tables) {
        SCOPED_TRACE(table);
        const std::string script = dir_ + "/" + table + ".sql";
        const CliRun written = run(
            {"--all-types", "--rename-fields", "--yes", "--sql", script, "--dialect", GetParam().dialect, table},
            server_uid());
        if (written.status != 0) continue;  // refused by the table library, as the load is
        const int by_client = std::system((client + " < '" + script + "' > /dev/null 2>&1").c_str());
        const Rows scripted = by_client == 0 ? odbctest::fetch(dsn(), "SELECT * FROM " + table) : Rows{};
        const CliRun loaded = run({"--base", dsn(), "--all-types", "--rename-fields", "--yes", table}, server_uid());
        // What the server refuses (a row too wide, a number with a comma) it refuses both ways.
        EXPECT_EQ(by_client == 0, loaded.status == 0) << loaded.err;
        if (loaded.status == 0) {
            EXPECT_EQ(scripted, odbctest::fetch(dsn(), "SELECT * FROM " + table));
            ++compared;
        }
        odbctest::run(dsn(), "DROP TABLE IF EXISTS " + table);
    }
    EXPECT_EQ(compared, GetParam().real_tables);
}

INSTANTIATE_TEST_SUITE_P(Servers, OdbcCliServer, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<Server> &server) { return std::string(server.param.name); });

TEST_F(OdbcCli, TwoLoadsOfOneTableAtOnceNeverMixTheirRows) {
    ASSERT_EQ(run({"--base", odbctest::kMariaDb, "ODBCKADR"}, uid()).status, 0);
    const std::int64_t loaded = rows_in_kadr();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const auto a = start({"--base", odbctest::kMariaDb, "--yes", "ODBCKADR"}, uid(), "a");
        const auto b = start({"--base", odbctest::kMariaDb, "--yes", "ODBCKADR"}, uid(), "b");
        const CliRun runs[] = {finish(*a, "a"), finish(*b, "b")};
        for (const CliRun &r : runs) {
            // Each one loads, or stops before dropping anything because the other one is loading.
            if (r.status != 0) {
                EXPECT_EQ(r.status, 2) << r.out << r.err;
                EXPECT_NE(r.err.find("table ODBCKADR is being loaded by another program"), std::string::npos) << r.err;
            }
        }
        EXPECT_TRUE(runs[0].status == 0 || runs[1].status == 0);
        EXPECT_EQ(rows_in_kadr(), loaded);
    }
}

// A replace never costs the old table: the server takes the new definition before the drop,
// or the load ends with its refusal and the old table whole, nothing left beside it.
TEST_F(OdbcCli, ADefinitionTheServerRefusesLeavesTheOldTableWhole) {
    const struct {
        const char *label;
        const char *dsn;
        std::vector<testsupport::DbfField> fields;
        const char *refusal;
    } cases[] = {
        // Each column fits (a longer one would be a CLOB), their sum does not.
        {"a row too wide", odbctest::kMariaDb,
         {{"FAM1", 'C', 8000}, {"FAM2", 'C', 8000}, {"FAM3", 'C', 8000}, {"FAM4", 'C', 8000}}, "Row size too large"},
        {"one name twice in two letter cases", odbctest::kMariaDb, {{"KOD", 'N', 3}, {"Kod", 'C', 5}},
         "Duplicate column name"},
        {"NUMBER outside Oracle mode", odbctest::kMariaDbPlain, {{"KOD", 'N', 3}}, "near '(3) )'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        odbctest::run(odbctest::kMariaDb, "DROP TABLE IF EXISTS ODBCKEEP");
        odbctest::run(odbctest::kMariaDb, "CREATE TABLE ODBCKEEP (OLD VARCHAR(5))");
        odbctest::run(odbctest::kMariaDb, "INSERT INTO ODBCKEEP VALUES ('keep')");
        testsupport::write_dbf(dir_ + "/ODBCKEEP.dbf", c.fields, {{std::vector<std::string>(c.fields.size(), "1")}});
        const CliRun r = run({"--base", c.dsn, "--yes", "ODBCKEEP"}, uid());
        EXPECT_NE(r.status, 0) << r.out << r.err;
        // The server's refusal, or one of the loader's own where it knows the server's rule.
        if (r.status == 2) {
            EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
        }
        EXPECT_EQ(odbctest::fetch(odbctest::kMariaDb, "SELECT OLD FROM ODBCKEEP"), (Rows{{"keep"}}));
        EXPECT_EQ(odbctest::fetch(odbctest::kMariaDb, "SELECT COUNT(*) FROM TAB WHERE TNAME LIKE 'ODBCKEEP %'"),
                  (Rows{{"0"}}));
    }
}

TEST_F(OdbcCli, ConnectionFailuresExitWithADatabaseErrorAndAClearMessage) {
    const struct {
        const char *what, *base;
        std::string uid, text;
    } cases[] = {
        {"wrong password", odbctest::kMariaDb, "veskar/not-the-password", "Access denied for user 'veskar'"},
        {"unknown data source", "VESKAR_NO_SUCH", uid(), "Data source name not found"},
        {"stopped server", odbctest::kStoppedServer, uid(), "Can't connect"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Two tables on one connection: the second press goes on after the first failed.
        CliRun r = run({"--base", c.base, "ODBCKADR", "ODBCKADR"}, c.uid);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("veskar-cli: ODBCKADR: SQLSTATE"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("not-the-password"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(odbctest::password()), std::string::npos) << r.err;
    }
}

// On MariaDB a "#" starts a comment: DROP TABLE A#B would drop A. Such a
// name, and reserved words, go quoted, and the columns answer unquoted names.
TEST_F(OdbcCli, ReservedWordsAndNamesWithAHashAreQuotedSoTheRightTableIsDropped) {
    odbctest::run(odbctest::kMariaDb, "DROP TABLE IF EXISTS `ODBC#B`");
    odbctest::run(odbctest::kMariaDb, "DROP TABLE IF EXISTS ODBC");
    odbctest::run(odbctest::kMariaDb, "CREATE TABLE ODBC (KEEP NUMBER(1))");
    odbctest::run(odbctest::kMariaDb, "INSERT INTO ODBC VALUES (1)");
    testsupport::write_dbf(dir_ + "/ODBC#B.dbf",
                           {{"ORDER", 'N', 3}, {"GROUP", 'C', 2}, {"LEVEL", 'C', 2}, {"DATE", 'D', 8}, {"A#B", 'C', 2}},
                           {{{"7", "g", "l", "20240131", "h"}}});
    for (int round = 0; round < 2; ++round) {
        const CliRun r = run({"--base", odbctest::kMariaDb, "--yes", "ODBC#B"}, uid());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    EXPECT_EQ(odbctest::fetch(odbctest::kMariaDb, "SELECT `ORDER`, `GROUP`, LEVEL, DATE, `A#B` FROM `ODBC#B`"),
              (Rows{{"7", "g", "l", "20240131", "h"}}));
    EXPECT_EQ(odbctest::fetch(odbctest::kMariaDb, "SELECT KEEP FROM ODBC"), (Rows{{"1"}}));
    odbctest::run(odbctest::kMariaDb, "DROP TABLE `ODBC#B`");
    odbctest::run(odbctest::kMariaDb, "DROP TABLE ODBC");
}

// A folder into MariaDB with --keep-going: a table the library refuses and one
// the server refuses fail alone, the others load on the same connection.
TEST_F(OdbcCli, KeepGoingLoadsAFolderAroundItsRefusedTablesOnOneConnection) {
    for (const char *table : {"ODBCKG1", "ODBCKG2", "ODBCKG3", "ODBCKG4"})
        odbctest::run(odbctest::kMariaDb, std::string("DROP TABLE IF EXISTS ") + table);
    const std::string arch = dir_ + "/arch";
    std::filesystem::create_directories(arch);
    testsupport::write_dbf(arch + "/ODBCKG1.dbf", {{"K", 'N', 3}}, {{{"1"}}, {{"2"}}});
    testsupport::write_dbf(arch + "/ODBCKG2.dbf", {{"K", 'N', 3}, {"OK", 'L', 1}}, {{{"1", "T"}}});
    testsupport::write_dbf(arch + "/ODBCKG3.dbf", {{"SUMMA", 'N', 7, 2}}, {{{"1"}}, {{"9999999"}}});
    testsupport::write_dbf(arch + "/ODBCKG4.dbf", {{"K", 'N', 3}}, {{{"4"}}});
    // A column narrower than the file's numbers, which a table the load creates would not have.
    odbctest::run(odbctest::kMariaDb, "CREATE TABLE ODBCKG3 (SUMMA DECIMAL(7,2))");
    CliRun r = run({"--base", odbctest::kMariaDb, "--keep-going", "--append", "--report", "run.jsonl", "arch"}, uid());
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    for (const char *line : {"  arch/ODBCKG1.dbf into ODBCKG1: loaded, 2 records, 0 deleted skipped\n",
                             "  arch/ODBCKG2.dbf into ODBCKG2: refused: System: Ora_creat - Неверный тип поля!",
                             "  arch/ODBCKG3.dbf into ODBCKG3: failed: record 2: SQLSTATE 22003",
                             "  arch/ODBCKG4.dbf into ODBCKG4: loaded, 1 records, 0 deleted skipped\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in " << r.out;
    EXPECT_EQ(odbctest::fetch(odbctest::kMariaDb, "SELECT K FROM ODBCKG1 ORDER BY K"), (Rows{{"1"}, {"2"}}));
    EXPECT_EQ(odbctest::fetch(odbctest::kMariaDb, "SELECT SUMMA FROM ODBCKG3"), (Rows{{"1.00"}}));
    EXPECT_EQ(odbctest::fetch(odbctest::kMariaDb, "SELECT K FROM ODBCKG4"), (Rows{{"4"}}));
    const std::string report = testsupport::read_file(dir_ + "/run.jsonl");
    EXPECT_NE(report.find("\"table\":\"ODBCKG3\",\"outcome\":\"failed\",\"loaded\":1,"), std::string::npos)
        << report;
    EXPECT_EQ(report.find(odbctest::password()), std::string::npos);
}

TEST_F(OdbcCli, ALoadInTwoPartsHoldsEveryLiveRecordOnce) {
    ASSERT_EQ(run({"--base", odbctest::kMariaDb, "--where", "RECNO<=150", "ODBCKADR"}, uid()).status, 0);
    const std::int64_t first = rows_in_kadr();
    CliRun rest = run({"--base", odbctest::kMariaDb, "--append", "--start-after", "150", "ODBCKADR"}, uid());
    EXPECT_EQ(rest.status, 0) << rest.out << rest.err;
    EXPECT_NE(rest.out.find("after record 150"), std::string::npos) << rest.out;
    EXPECT_EQ(rows_in_kadr(), 285) << "the sample's live records, " << first << " of them before record 151";
    EXPECT_EQ(odbctest::fetch(odbctest::kMariaDb, "SELECT COUNT(DISTINCT TABNOM) FROM ODBCKADR"), (Rows{{"285"}}));
}

// Cyrillic, Western and Central-European text read in its code page arrives
// intact, as UTF-8 statements; with --exact empty values arrive as NULL.
TEST_F(OdbcCli, TextInOtherCodePagesArrivesIntact) {
    odbctest::run(odbctest::kMariaDb, "DROP TABLE IF EXISTS ODBCTEXT");
    const struct {
        const char *code_page;
        const char *bytes;
        const char *text;
    } cases[] = {
        {"cp1251", "\xca\xe8\xbf\xe2, \xa8\xeb\xea\xe0 Limit", "Київ, Ёлка Limit"},
        {"cp1252", "M\xfcller, caf\xe9, Stra\xdf" "e \x80 O'Hara", "Müller, café, Straße € O'Hara"},
        {"cp1250", "\xa3\xf3\x64\x9f, \x8e\x6c\x75\x9d\x6f\x75\xe8\x6b\xfd \x6b\xf9\xf2", "Łódź, Žluťoučký kůň"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code_page);
        testsupport::write_dbf(dir_ + "/ODBCTEXT.dbf", {{"T", 'C', 40}, {"E", 'C', 5}}, {{{c.bytes, ""}}});
        CliRun r = run({"--base", odbctest::kMariaDb, "--yes", "--exact", "--encoding", c.code_page, "ODBCTEXT"}, uid());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const Rows rows = odbctest::fetch(odbctest::kMariaDb, "SELECT HEX(T), E FROM ODBCTEXT");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(odbctest::from_hex(rows[0][0].value_or("")), c.text);
        EXPECT_FALSE(rows[0][1].has_value()) << "an empty text is NULL with --exact";
    }
}

}  // namespace
