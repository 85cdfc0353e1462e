// veskar-cli run as a child process: messages, exit statuses, the question, the password.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "app/cli/options.h"
#include "tests/app/cli_run.h"

namespace {

using apptest::CliRun;
using apptest::CliTest;
using apptest::interrupted_after;
using apptest::sqlite_exec;
using apptest::sqlite_rows;
using Rows = std::vector<std::vector<std::string>>;

// --help is short and grouped, made from the option rows: every option is in it, and no line runs past 80 columns.
TEST_F(CliTest, HelpIsShortGroupedAndHoldsEveryOption) {
    CliRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const app::OptionRow &row : app::option_rows())
        EXPECT_NE(help.out.find(std::string("  ") + row.name), std::string::npos) << row.name;
    for (const char *word : {"Input:", "Target:", "Rules:", "Migration:", "Speed:", "Output:", "VESKAR_UID",
                             "Exit status", "man veskar-cli"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    std::istringstream lines(help.out);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        const auto columns = std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
        EXPECT_LE(columns, 80) << line;
    }
    EXPECT_LT(count, 70) << "the whole text of each option belongs in the manual page";
}

TEST_F(CliTest, CommandLineMistakesSayWhatWasMeant) {
    EXPECT_EQ(run({}).status, 1);
    const struct {
        std::vector<std::string> arguments;
        const char *said;
    } cases[] = {
        {{"--renam-fields", "KADR"}, "unknown option --renam-fields (did you mean --rename-fields?)\n"},
        {{"--rename", "KADR"}, "unknown option --rename (did you mean --rename-fields?)\n"},
        {{"--bach=10", "KADR"}, "unknown option --bach=10 (did you mean --batch?)\n"},
        {{"--frobnicate", "KADR"}, "unknown option --frobnicate\n"},
        {{"--s", "KADR"}, "unknown option --s\n"},  // the beginning of several options
        {{"--yes=1", "KADR"}, "--yes takes no value\n"},
        {{"--password", "x", "KADR"}, "never from the command line)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const CliRun wrong = run(c.arguments);
        EXPECT_EQ(wrong.status, 1);
        EXPECT_NE(wrong.err.find(c.said), std::string::npos) << wrong.err;
        if (c.arguments[0] != "--password") {
            EXPECT_EQ(wrong.err.find("password"), std::string::npos) << wrong.err;
        }
    }
}

// The text rules keep the rows bound (and in arrays under --batch): nothing is turned off, nothing said.
TEST_F(CliTest, TheTextRulesTurnNothingOff) {
    const CliRun both = run({"--batch", "10", "--encoding", "cp866", "--exact", "KADR"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.err, "");
    EXPECT_EQ(run({"--help"}).out.find("turns off"), std::string::npos);
}

TEST_F(CliTest, LoadsTheSampleThenAsksBeforeReplacingIt) {
    CliRun first = run({"KADR"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "MIRTAL: Таблица загружена в ORACLE\nKADR: 285 records loaded, 15 deleted skipped\n");
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM KADR"), (Rows{{"285"}}));

    sqlite_exec(db(), "DELETE FROM KADR WHERE TABNOM > 10");
    CliRun no = run({"KADR"});
    EXPECT_EQ(no.status, 1);
    EXPECT_NE(no.out.find("VESKAR:          Уже есть такая таблица"), std::string::npos) << no.out;
    EXPECT_NE(no.out.find("[No: no terminal to ask; --yes answers Yes]"), std::string::npos) << no.out;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM KADR"), (Rows{{"10"}}));

    CliRun yes = run({"--yes", "KADR"});
    EXPECT_EQ(yes.status, 0) << yes.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM KADR"), (Rows{{"285"}}));
}

// A replace never costs the old table: a definition the database refuses ends with its error
// and the old table whole (one it takes replaces the table as usual), and nothing is left beside it.
TEST_F(CliTest, ADefinitionTheDatabaseRefusesLeavesTheOldTableWhole) {
    const struct {
        const char *label;
        std::vector<testsupport::DbfField> fields;
    } cases[] = {
        {"one name twice in two letter cases", {{"KOD", 'N', 3}, {"Kod", 'C', 5}}},
        {"a reserved word", {{"KOD", 'N', 3}, {"ORDER", 'C', 5}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        sqlite_exec(db(), "DROP TABLE IF EXISTS KEEP; CREATE TABLE KEEP (OLD VARCHAR(5)); INSERT INTO KEEP VALUES ('keep');");
        testsupport::write_dbf(dir_ + "/KEEP.dbf", c.fields, {{{"1", "a"}}});
        const CliRun replace = run({"--yes", "KEEP"});
        if (replace.status == 0) {
            EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM KEEP"), (Rows{{"1"}}));
        } else {
            EXPECT_EQ(sqlite_rows(db(), "SELECT OLD FROM KEEP"), (Rows{{"keep"}})) << replace.err;
        }
        EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM sqlite_master WHERE name LIKE 'KEEP %'"), (Rows{{"0"}}));
    }
}

TEST_F(CliTest, ProgressBarOnlyOnATerminal) {
    CliRun drawn = run({"KADR"}, true);
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    for (const char *piece : {"Соединение с ORACLE", "%", "records", "records/s", "[#"})
        EXPECT_NE(drawn.err.find(piece), std::string::npos) << piece << " in " << drawn.err;
    // The last frame is full and counts what the summary counts.
    EXPECT_NE(drawn.err.find("[" + std::string(30, '#') + "] 100%  285 records loaded, 15 deleted skipped"),
              std::string::npos) << drawn.err;
    EXPECT_EQ(drawn.out, "MIRTAL: Таблица загружена в ORACLE\nKADR: 285 records loaded, 15 deleted skipped\n");

    CliRun plain = run({"--yes", "KADR"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.err, "");
}

TEST_F(CliTest, SeveralTablesOnOneConnectionAndTheWorstStatusWins) {
    std::filesystem::copy_file(dir_ + "/KADR.dbf", dir_ + "/KADR2.dbf");
    CliRun both = run({"--base", "kadry.sqlite", "KADR", "KADR2"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(sqlite_rows(dir_ + "/kadry.sqlite", "SELECT count(*) FROM KADR2"), (Rows{{"285"}}));

    CliRun refused = run({"--base", "kadry.sqlite", "--yes", "0", "KADR", "NOFILE"});
    EXPECT_EQ(refused.status, 1);
    std::size_t at = 0;
    for (const char *piece : {"VESKAR: Не задано имя таблицы !\n", "VESKAR:          Уже есть такая таблица",
                              "Перекрывать ???", "[Yes: --yes]\n",
                              "MIRTAL: Таблица загружена в ORACLE\n", "VESKAR: Нет файла NOFILE.dbf !\n"}) {
        at = refused.out.find(piece, at);
        ASSERT_NE(at, std::string::npos) << piece << " in " << refused.out;
    }
}

TEST_F(CliTest, AFailedConnectionStopsTheRunWithItsCauseOnceAndNeverShowsThePassword) {
    env_["VESKAR_UID"] = "scott/s3cr;et";
    std::filesystem::copy_file(dir_ + "/KADR.dbf", dir_ + "/KADR2.dbf");
    CliRun failed = run({"--base", "/nonexistent-folder/x.db", "KADR", "KADR2", "./KADR.dbf"});
    EXPECT_EQ(failed.status, 2);
    const std::size_t cause = failed.err.find("veskar-cli: KADR: ");
    ASSERT_NE(cause, std::string::npos) << failed.err;
    EXPECT_EQ(failed.err.find("veskar-cli: KADR: ", cause + 1), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("veskar-cli: KADR2: not loaded: no connection\n"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("veskar-cli: ./KADR.dbf: not loaded: no connection\n"), std::string::npos) << failed.err;
    EXPECT_EQ(failed.err.find("The connection is not open"), std::string::npos) << failed.err;
    EXPECT_EQ(failed.out.find("Summary: 3 tables: 1 failed, 2 skipped\n  KADR.dbf into KADR: failed: "), 0u)
        << failed.out;
    EXPECT_NE(failed.out.find("\n  KADR2: skipped: no connection\n  ./KADR.dbf: skipped: no connection\n"),
              std::string::npos)
        << failed.out;
    EXPECT_EQ(failed.err.find("s3cr"), std::string::npos) << failed.err;
    EXPECT_EQ(failed.out.find("s3cr"), std::string::npos);
}

TEST_F(CliTest, PasswordWithSeparatorsReachesTheNamedDatabaseOnly) {
    env_["VESKAR_UID"] = "scott/x;Data Source=evil.db";
    CliRun run_result = run({"KADR"});
    EXPECT_EQ(run_result.status, 0) << run_result.err;
    EXPECT_FALSE(apptest::file_exists(dir_ + "/evil.db"));
    EXPECT_TRUE(apptest::file_exists(db()));
}

TEST_F(CliTest, FatalLibraryErrorIsStatusThreeAndNamesTheFieldAfterTheBox) {
    struct Case {
        std::vector<testsupport::DbfField> fields;
        const char *box, *detail;
    };
    const Case cases[] = {
        {{{"A", 'C', 5}, {"ACTIVE", 'L', 1}}, "System: Ora_creat - Неверный тип поля!\n",
         "LOGIC.dbf: field ACTIVE has type L; loadable types are C, N and D (--all-types also loads L, M, F, V, T, "
         "I, +, Y, B, O and @)\n"},
        {{{"A", 'C', 5}, {"NOTE", 'M', 10}}, "System: Ora_creat - Неверный тип поля!\n",
         "LOGIC.dbf: field NOTE has type M; loadable types are C, N and D (--all-types also loads L, M, F, V, T, "
         "I, +, Y, B, O and @)\n"},
        {{{"A", 'C', 5}, {"B-C", 'C', 1}}, "System: Ora_creat - Ошибка в описании полей!\n",
         "LOGIC.dbf: field name \"B-C\" is not a plain identifier"},
    };
    for (const Case &c : cases) {
        testsupport::write_dbf(dir_ + "/LOGIC.dbf", c.fields, {{{"a", "T"}}});
        CliRun fatal = run({"--yes", "LOGIC"});
        EXPECT_EQ(fatal.status, 3) << c.detail;
        EXPECT_NE(fatal.err.find(std::string(c.box) + c.detail), std::string::npos) << fatal.err;
    }
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM sqlite_master WHERE name='LOGIC'"), (Rows{{"0"}}));
}

// Seven named fields, then empty descriptor slots before the terminator, as one real table has them.
TEST_F(CliTest, FieldsEndAtEmptySlotsOnlyWhenTheyFillTheRecord) {
    std::vector<testsupport::DbfField> fields;
    for (const char *name : {"A", "B", "C", "D", "E", "F", "G"}) fields.push_back({name, 'C', 4});
    std::vector<testsupport::DbfRecord> records;
    for (int i = 0; i < 453; ++i) records.push_back({{std::to_string(i), "b", "c", "d", "e", "f", "g"}});
    testsupport::DbfOptions options;
    options.empty_slots = 5;
    testsupport::write_dbf(dir_ + "/SLOTS.dbf", fields, records, options);
    CliRun loaded = run({"--yes", "SLOTS"});
    EXPECT_EQ(loaded.status, 0) << loaded.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*), max(CAST(A AS INTEGER)), min(G) FROM SLOTS"),
              (Rows{{"453", "452", "g"}}));

    // A record longer than the fields: the first empty slot is a field without a name.
    options.extra_record_bytes = 1;
    testsupport::write_dbf(dir_ + "/SLOTS.dbf", fields, records, options);
    CliRun refused = run({"--yes", "SLOTS"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.err.find("System: Ora_creat - Ошибка в описании полей!\nSLOTS.dbf: field 8 has no name\n"),
              std::string::npos)
        << refused.err;
}

TEST_F(CliTest, SettingsGiveTheSourceAndAPrivateFileTheUser) {
    env_.erase("VESKAR_UID");
    std::filesystem::create_directories(dir_ + "/config/veskar");
    const std::string conf = dir_ + "/config/veskar/veskar.conf";
    testsupport::write_file(conf, "BaseDefault=from-settings.db\nUidDefault=scott/tiger\n");
    chmod(conf.c_str(), 0644);
    CliRun shared = run({"KADR"});
    EXPECT_EQ(shared.status, 1);
    EXPECT_NE(shared.err.find("warning: UidDefault"), std::string::npos) << shared.err;
    EXPECT_NE(shared.out.find("VESKAR: Неверное имя пользователя и пароль"), std::string::npos) << shared.out;
    EXPECT_NE(shared.err.find("veskar-cli: no user/password: VESKAR_UID is not set, the settings hold no "
                              "UidDefault, and there is no terminal to ask; set it, for example "
                              "VESKAR_UID=scott/tiger veskar-cli ..."),
              std::string::npos)
        << shared.err;
    env_["VESKAR_UID"] = "scott";
    CliRun no_slash = run({"KADR"});
    EXPECT_EQ(no_slash.status, 1);
    EXPECT_NE(no_slash.err.find("veskar-cli: the user/password is written as user/password"), std::string::npos)
        << no_slash.err;
    env_.erase("VESKAR_UID");

    chmod(conf.c_str(), 0600);
    CliRun own = run({"KADR"});
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_TRUE(apptest::file_exists(dir_ + "/from-settings.db"));
}

TEST_F(CliTest, VersionComesFromTheProject) {
    CliRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("veskar-cli (veskar) ") + VESKAR_PROJECT_VERSION + "\n");
}

// A table of `count` one-digit records, large enough that a load of it is still running when signalled.
void write_big_table(const std::string &path, int count) {
    std::vector<testsupport::DbfRecord> records(static_cast<std::size_t>(count), testsupport::DbfRecord{{"7"}});
    testsupport::write_dbf(path, {{"N", 'N', 1}}, records);
}

// The R of that message; -1 without one.
long interrupted_at_record(const std::string &err, const std::string &table) {
    std::smatch match;
    const std::regex line(table + ": interrupted after [0-9]+ records, up to record ([0-9]+) of the file;");
    if (!std::regex_search(err, match, line)) return -1;
    return std::stol(match[1].str());
}

std::size_t count_of(const std::string &text, const std::string &piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
    return count;
}

std::string read_to_end(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// The script goes to a pipe nobody reads yet, so the load waits inside its
// transfer until the test lets it go on.
TEST_F(CliTest, CtrlCStopsAfterTheStatementInFlightAndASecondEndsAtOnce) {
    write_big_table(dir_ + "/BIG.dbf", 20000);
    const std::string err_path = dir_ + "/.err";
    for (const bool twice : {false, true}) {
        int pipe_ends[2];
        const pid_t child = script_into_full_pipe("BIG", err_path, pipe_ends);
        kill(child, SIGINT);
        if (twice) {
            // The first Ctrl-C lets the statement in flight finish, and with the pipe
            // full that cannot happen; the second ends the program all the same.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            int status = 0;
            EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);
            kill(child, SIGINT);
            // Should it not end, closing the pipe after a long while ends it by another signal.
            pid_t reaped = 0;
            for (int tries = 0; tries < 3000 && (reaped = waitpid(child, &status, WNOHANG)) == 0; ++tries)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            close(pipe_ends[0]);
            if (reaped == 0) waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
            continue;
        }
        const std::string script = read_to_end(pipe_ends[0]);
        close(pipe_ends[0]);
        EXPECT_EQ(wait_for(child), 130);
        const std::string messages = testsupport::read_file(err_path);
        const long sent = interrupted_after(messages, "BIG");
        EXPECT_GT(sent, 0) << messages;
        EXPECT_LT(sent, 20000) << messages;
        EXPECT_EQ(static_cast<long>(count_of(script, "INSERT INTO BIG")), sent);
        EXPECT_EQ(messages.find("Таблица загружена"), std::string::npos) << messages;
    }
}

// Waits until the load has committed rows into `table` of the database file; until the file is
// switched to WAL a reader may find it locked.
void wait_for_rows(const std::string &db, const std::string &table) {
    bool rows = false;
    for (int tries = 0; tries < 6000 && !rows; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        try {
            rows = apptest::file_exists(db) &&
                   sqlite_rows(db, "SELECT count(*) FROM sqlite_master WHERE name='" + table + "'") == Rows{{"1"}} &&
                   sqlite_rows(db, "SELECT count(*) > 0 FROM \"" + table + "\"") == Rows{{"1"}};
        } catch (const std::runtime_error &) {
        }
    }
}

// A database file gone with its WAL and index, which a program ended at once leaves behind.
void remove_database(const std::string &db) {
    for (const char *suffix : {"", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
}

// Ctrl-C, SIGTERM (a kill, a timeout) and SIGHUP (a closed terminal) alike.
TEST_F(CliTest, ASignalDuringALoadKeepsEveryRowSentAndSaysHowMany) {
    write_big_table(dir_ + "/BIG.dbf", 1000000);
    const std::string out_path = dir_ + "/.out", err_path = dir_ + "/.err";
    for (const auto &[signal_number, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}}) {
        SCOPED_TRACE(signal_number);
        remove_database(db());
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t child = spawn({"BIG"}, out, err);
        close(out);
        close(err);
        wait_for_rows(db(), "BIG");
        kill(child, signal_number);
        EXPECT_EQ(wait_for(child), status);
        const std::string messages = testsupport::read_file(err_path);
        const long sent = interrupted_after(messages, "BIG");
        ASSERT_GT(sent, 0) << messages;
        EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM BIG"), (Rows{{std::to_string(sent)}}));
        EXPECT_EQ(testsupport::read_file(out_path).find("Таблица загружена"), std::string::npos);
    }
}

// An SSH session that hung up leaves standard error a pipe nobody reads: the line fails, the load still ends as it should.
TEST_F(CliTest, AHangUpWithNobodyReadingStillCommitsAndExitsWith129) {
    write_big_table(dir_ + "/BIG.dbf", 1000000);
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t child = spawn({"BIG"}, out, pipe_ends[1]);
    close(out);
    close(pipe_ends[1]);
    close(pipe_ends[0]);
    wait_for_rows(db(), "BIG");
    kill(child, SIGHUP);
    EXPECT_EQ(wait_for(child), 129);
    EXPECT_GT(std::stol(sqlite_rows(db(), "SELECT count(*) FROM BIG")[0][0]), 0);
}

// The second signal ends the program before the rows of the open transaction are committed,
// right after the first or a little later (a second Ctrl-C): a line always comes, and the count
// it gives is the one the table holds.
TEST_F(CliTest, ASecondSignalNeverCountsARecordThatIsNotCommitted) {
    write_big_table(dir_ + "/BIG.dbf", 1000000);
    const std::string err_path = dir_ + "/.err";
    const struct {
        int after_rows_ms, apart_ms, signal_number, status;
    } cases[] = {{0, 0, SIGTERM, 143}, {20, 0, SIGTERM, 143}, {40, 0, SIGTERM, 143}, {60, 0, SIGTERM, 143},
                 {0, 1, SIGINT, 130},  {0, 3, SIGINT, 130},   {0, 10, SIGINT, 130},  {0, 25, SIGINT, 130},
                 {0, 50, SIGINT, 130}};
    for (const auto &each : cases) {
        SCOPED_TRACE(std::to_string(each.after_rows_ms) + " ms, then " + std::to_string(each.apart_ms) + " ms apart");
        remove_database(db());
        const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t child = spawn({"BIG"}, out, err);
        close(out);
        close(err);
        wait_for_rows(db(), "BIG");
        std::this_thread::sleep_for(std::chrono::milliseconds(each.after_rows_ms));
        kill(child, each.signal_number);
        std::this_thread::sleep_for(std::chrono::milliseconds(each.apart_ms));
        kill(child, each.signal_number);
        EXPECT_EQ(wait_for(child), each.status);
        const std::string messages = testsupport::read_file(err_path);
        EXPECT_EQ(messages.find("empty"), std::string::npos) << messages;
        const long said = interrupted_after(messages, "BIG");
        ASSERT_GE(said, 0) << messages;
        EXPECT_EQ(said, std::stol(sqlite_rows(db(), "SELECT count(*) FROM BIG")[0][0])) << messages;
    }
}

// A signal once a table of the run has ended, however many follow: the run ends before the
// next table changes anything, with its summary and its report.
TEST_F(CliTest, ASignalAfterATableEndsTheRunWithItsSummaryAndReport) {
    write_big_table(dir_ + "/BIG.dbf", 1000000);
    write_big_table(dir_ + "/SMALL.dbf", 10);
    const std::string out_path = dir_ + "/.out";
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t child = spawn({"--yes", "--report", "run.csv", "KADR", "BIG", "SMALL"}, out, err);
    close(out);
    close(err);
    for (int tries = 0; tries < 6000 && testsupport::read_file(out_path).find("KADR: 285 records loaded") ==
                                            std::string::npos;
         ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(child, SIGINT);
    kill(child, SIGINT);
    EXPECT_EQ(wait_for(child), 130);
    const std::string printed = testsupport::read_file(out_path);
    EXPECT_NE(printed.find("Summary: 3 tables: 1 loaded, 1 interrupted, 1 skipped"), std::string::npos) << printed;
    EXPECT_NE(printed.find("  SMALL: skipped: not tried: the run was interrupted\n"), std::string::npos)
        << printed;
    const std::string report = testsupport::read_file(dir_ + "/run.csv");
    EXPECT_EQ(count_of(report, "\n"), 4u) << report;  // the header and a line a table
}

// --atomic: a stop, a kill or a success; the table is either as it was or wholly the new one.
class AtomicLoad : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        write_big_table(dir_ + "/BIG.dbf", 1000000);
        sqlite_exec(db(), "CREATE TABLE BIG (N NUMBER(1)); INSERT INTO BIG VALUES (1); INSERT INTO BIG VALUES (2);");
    }

    // Starts a load, waits for its rows in the staging table, sends the signal; the run's end.
    CliRun stopped(const std::vector<std::string> &arguments, int signal_number) {
        return run_meanwhile(arguments, [&](pid_t child) {
            wait_for_rows(db(), "BIG NEW");
            kill(child, signal_number);
        });
    }

    Rows tables() { return sqlite_rows(db(), "SELECT name FROM sqlite_master ORDER BY name"); }
};

TEST_F(AtomicLoad, AStopLeavesTheTableExactlyAsItWasAndNoStagingTable) {
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append);
        const CliRun run = stopped({"--atomic", append ? "--append" : "--yes", "BIG"}, SIGTERM);
        EXPECT_EQ(run.status, 143) << run.err;
        EXPECT_TRUE(std::regex_search(run.err, std::regex("BIG: interrupted after [0-9]+ records; the table is unchanged\n")))
            << run.err;
        EXPECT_EQ(sqlite_rows(db(), "SELECT N FROM BIG ORDER BY N"), (Rows{{"1"}, {"2"}}));
        EXPECT_EQ(tables(), (Rows{{"BIG"}}));
    }
}

TEST_F(AtomicLoad, AKilledLoadsStagingTableIsRemovedByTheNextLoadOfTheTable) {
    const CliRun killed = stopped({"--atomic", "--yes", "BIG"}, SIGKILL);
    EXPECT_EQ(killed.status, -1);
    EXPECT_EQ(tables(), (Rows{{"BIG"}, {"BIG NEW"}}));
    EXPECT_EQ(sqlite_rows(db(), "SELECT N FROM BIG ORDER BY N"), (Rows{{"1"}, {"2"}}));

    write_big_table(dir_ + "/BIG.dbf", 3);
    const CliRun next = run({"--atomic", "--append", "BIG"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.err.find("veskar-cli: BIG: removed the staging table \"BIG NEW\" that an interrupted load left behind\n"),
              std::string::npos)
        << next.err;
    // With --append the table's own rows and the file's arrive together.
    EXPECT_EQ(sqlite_rows(db(), "SELECT N FROM BIG ORDER BY N"), (Rows{{"1"}, {"2"}, {"7"}, {"7"}, {"7"}}));
    EXPECT_EQ(tables(), (Rows{{"BIG"}}));

    const CliRun replaced = run({"--atomic", "--yes", "BIG"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(replaced.err, "");
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*), min(N) FROM BIG"), (Rows{{"3", "7"}}));
    EXPECT_EQ(tables(), (Rows{{"BIG"}}));
}

// The script of the stopped load goes to a full pipe, as above; the resumed
// one to a file: together they hold every live record exactly once.
TEST_F(CliTest, AStoppedLoadResumesAfterTheLastRecordItSent) {
    constexpr int kRecords = 20000;
    std::vector<testsupport::DbfRecord> records;
    for (int i = 1; i <= kRecords; ++i) records.push_back({{std::to_string(i)}, i % 10 == 0});
    testsupport::write_dbf(dir_ + "/BIG.dbf", {{"N", 'N', 6}}, records);
    int pipe_ends[2];
    const std::string err_path = dir_ + "/.err";
    const pid_t child = script_into_full_pipe("BIG", err_path, pipe_ends);
    kill(child, SIGINT);
    const std::string stopped = read_to_end(pipe_ends[0]);
    close(pipe_ends[0]);
    EXPECT_EQ(wait_for(child), 130);
    const std::string messages = testsupport::read_file(err_path);
    const long sent = interrupted_after(messages, "BIG"), last = interrupted_at_record(messages, "BIG");
    ASSERT_GT(sent, 0) << messages;
    EXPECT_EQ(last, sent + sent / 9 - (sent % 9 == 0 ? 1 : 0)) << "every tenth record is deleted: " << messages;
    EXPECT_NE(messages.find("veskar-cli: BIG: the rest loads with --append --start-after " + std::to_string(last)),
              std::string::npos)
        << messages;

    CliRun resumed = run({"--append", "--start-after", std::to_string(last), "--sql", "rest.sql", "BIG"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    std::vector<int> seen(kRecords + 1, 0);
    for (const std::string &script : {stopped, testsupport::read_file(dir_ + "/rest.sql")}) {
        const std::regex insert("INSERT INTO BIG\\(N\\) VALUES \\(([0-9]+)\\);");
        for (auto it = std::sregex_iterator(script.begin(), script.end(), insert); it != std::sregex_iterator(); ++it)
            ++seen[static_cast<std::size_t>(std::stoi((*it)[1].str()))];
    }
    for (int i = 1; i <= kRecords; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i % 10 == 0 ? 0 : 1) << i;
    EXPECT_NE(resumed.out.find("BIG: " + std::to_string(kRecords - kRecords / 10 - sent) +
                               " records written, " + std::to_string(kRecords / 10 - last / 10) +
                               " deleted skipped, after record " + std::to_string(last)),
              std::string::npos)
        << resumed.out;
}

TEST_F(CliTest, ARealTableLoadedInTwoPartsHoldsEveryRecordOnce) {
    const std::string real = std::string(VESKAR_REALWORLD_DIR) + "/kladr_socrbase.dbf";
    if (!apptest::file_exists(real)) GTEST_SKIP() << "no " << real;
    ASSERT_EQ(run({"--base", "whole.db", real}).status, 0);
    ASSERT_EQ(run({"--where", "RECNO<=100", real}).status, 0);
    CliRun rest = run({"--append", "--start-after", "100", real});
    EXPECT_EQ(rest.status, 0) << rest.err;
    EXPECT_NE(rest.out.find("kladr_socrbase: 48 records loaded, 0 deleted skipped, after record 100\n"),
              std::string::npos)
        << rest.out;
    const std::string all = "SELECT * FROM kladr_socrbase ORDER BY rowid";
    EXPECT_EQ(sqlite_rows(db(), all), sqlite_rows(dir_ + "/whole.db", all));
    EXPECT_EQ(run({"--start-after", "100", real}).status, 1) << "only with --append";
}

}  // namespace
