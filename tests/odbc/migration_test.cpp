// veskar-cli for migrations over ODBC: several tables at once (--jobs), several processes on one set of
// tables (--skip-locked, --skip-loaded), into the throw-away MariaDB (and the journal on PostgreSQL).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/odbc/odbc_cli_fixture.h"

namespace {


class OdbcMigration : public odbctest::OdbcCliTest {
protected:
    void SetUp() override {
        OdbcCliTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        odbctest::run(odbctest::kMariaDb, "DROP TABLE IF EXISTS VESKAR_LOADS");
    }

    // MIGnn.dbf with `records` records, every seventh deleted; gives the live ones.
    int write_table(const std::string &name, int records) {
        odbctest::run(odbctest::kMariaDb, "DROP TABLE IF EXISTS " + name);
        return odbctest::write_numbered_table(dir_ + "/" + name + ".dbf", name, records);
    }

    static long long count(const std::string &query) {
        return std::atoll(odbctest::fetch(odbctest::kMariaDb, query)[0][0]->c_str());
    }

    static int occurrences(const std::string &text, const std::string &part) {
        int found = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
        return found;
    }
};

TEST_F(OdbcMigration, ThreeProcessesOverTwelveTablesLoadEachExactlyOnce) {
    std::vector<std::string> tables;
    std::map<std::string, int> live;
    for (int t = 1; t <= 12; ++t) {
        const std::string name = "MIG" + std::string(t < 10 ? "0" : "") + std::to_string(t);
        tables.push_back(name);
        live[name] = write_table(name, 1500 + 100 * t);
    }
    // Each process takes the tables in an order of its own, so that they meet on some.
    std::vector<pid_t> children;
    for (int process = 0; process < 3; ++process) {
        std::vector<std::string> arguments = {"--base", odbctest::kMariaDb, "--yes", "--skip-locked", "--skip-loaded"};
        for (std::size_t i = 0; i < tables.size(); ++i) arguments.push_back(tables[(i + 4 * process) % tables.size()]);
        const std::string out = dir_ + "/.out" + std::to_string(process), err = dir_ + "/.err" + std::to_string(process);
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        children.push_back(spawn(arguments, out_fd, err_fd));
        close(out_fd);
        close(err_fd);
    }
    std::string outputs = "\n";  // every line of a process starts after a line feed
    for (int process = 0; process < 3; ++process) {
        EXPECT_EQ(wait_for(children[static_cast<std::size_t>(process)]), 0)
            << testsupport::read_file(dir_ + "/.err" + std::to_string(process));
        outputs += testsupport::read_file(dir_ + "/.out" + std::to_string(process));
    }
    for (const std::string &table : tables) {
        EXPECT_EQ(occurrences(outputs, "\n" + table + ": " + std::to_string(live[table]) + " records loaded"), 1)
            << table << outputs;
        EXPECT_EQ(occurrences(outputs, "\n" + table + ": skipped: "), 2) << table << outputs;
        EXPECT_EQ(count("SELECT COUNT(*) FROM " + table), live[table]) << table;
        EXPECT_EQ(count("SELECT COUNT(*) FROM VESKAR_LOADS WHERE TARGET_TABLE = '" + table + "' AND FILE_NAME = '" +
                        table + ".dbf' AND ROWS_LOADED = " + std::to_string(live[table]) +
                        " AND LENGTH(SHA256) = 64 AND FINISHED_AT LIKE '____-__-__T__:__:__Z'"),
                  1)
            << table;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM VESKAR_LOADS"), 12);
}

TEST_F(OdbcMigration, JobsLoadTablesAtOnceAndReportThemInInputOrder) {
    const std::vector<std::string> tables = {"JOBA", "JOBB", "JOBC", "JOBD"};
    std::vector<int> live, deleted;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const int records = 3000 - 600 * static_cast<int>(t);
        live.push_back(write_table(tables[t], records));
        deleted.push_back(records - live.back());
    }
    const apptest::CliRun run_ = run({"--base", odbctest::kMariaDb, "--yes", "--jobs", "3", "--batch", "100",
                                     "--report", "run.csv", "JOBA", "MISSING", "JOBB", "JOBC", "JOBD"});
    EXPECT_EQ(run_.status, 1) << run_.err;
    std::string lines, summary, report;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const std::string counts = std::to_string(live[t]) + " records loaded, " + std::to_string(deleted[t]) +
                                   " deleted skipped\n";
        lines += "MIRTAL: Таблица загружена в ORACLE\n" + tables[t] + ": " + counts;
        summary += "  " + tables[t] + ".dbf into " + tables[t] + ": loaded, " + std::to_string(live[t]) +
                   " records, " + std::to_string(deleted[t]) + " deleted skipped\n";
        if (t == 0) {
            lines += "VESKAR: Нет файла MISSING.dbf !\n";
            summary += "  MISSING.dbf into MISSING: refused: VESKAR: Нет файла MISSING.dbf !\n";
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM " + tables[t]), live[t]) << tables[t];
    }
    EXPECT_EQ(run_.out, lines + "Summary: 5 tables: 4 loaded, 1 refused\n" + summary);
    // The report: a header, then the tables in input order.
    const std::string csv = testsupport::read_file(dir_ + "/run.csv");
    std::vector<std::size_t> at;
    for (const char *file : {"JOBA.dbf", "MISSING.dbf", "JOBB.dbf", "JOBC.dbf", "JOBD.dbf"}) at.push_back(csv.find(file));
    for (std::size_t i = 0; i < at.size(); ++i) {
        EXPECT_NE(at[i], std::string::npos) << csv;
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]) << csv;
        }
    }
}

// A --jobs run killed outright takes its loads with it: no table grows after it is gone.
TEST_F(OdbcMigration, JobsEndWithTheirRunEvenAKilledOne) {
    const std::vector<std::string> tables = {"JOBKILLA", "JOBKILLB"};
    int live = 0;
    for (const std::string &table : tables) live = write_table(table, 300000);
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t run_ = spawn({"--base", odbctest::kMariaDb, "--yes", "--jobs", "2", "JOBKILLA", "JOBKILLB"}, out, out);
    close(out);
    const auto rows = [&](const std::string &table) {
        try {
            return count("SELECT COUNT(*) FROM " + table);
        } catch (const std::exception &) {
            return 0LL;  // not made yet
        }
    };
    for (int wait = 0; wait < 2000 && rows("JOBKILLA") == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(run_, SIGKILL);
    wait_for(run_);
    // A load told to end commits its statement in flight and stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long long first = rows("JOBKILLA"), second = rows("JOBKILLB");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(rows("JOBKILLA"), first);
    EXPECT_EQ(rows("JOBKILLB"), second);
    EXPECT_LT(first, live);
}

// The journal is made in the server's own types: PostgreSQL has no NUMBER.
TEST_F(OdbcMigration, TheJournalOfWholeLoadsWorksOnPostgreSql) {
    ODBC_SERVER_OR_SKIP(odbctest::kPostgreSql);
    odbctest::run(odbctest::kPostgreSql, "DROP TABLE IF EXISTS VESKAR_LOADS");
    odbctest::run(odbctest::kPostgreSql, "DROP TABLE IF EXISTS MIGPG");
    env_["VESKAR_UID"] = odbctest::user_and_password(odbctest::kPostgreSql);
    const int live = write_table("MIGPG", 40);
    const std::vector<std::string> arguments = {"--base", odbctest::kPostgreSql, "--yes", "--skip-loaded", "MIGPG"};
    const apptest::CliRun first = run(arguments);
    EXPECT_EQ(first.status, 0) << first.err;
    const apptest::CliRun again = run(arguments);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("MIGPG: skipped: "), std::string::npos) << again.out;
    EXPECT_EQ(odbctest::fetch(odbctest::kPostgreSql, "SELECT COUNT(*) FROM MIGPG")[0][0], std::to_string(live));
    EXPECT_EQ(odbctest::fetch(odbctest::kPostgreSql, "SELECT ROWS_LOADED FROM VESKAR_LOADS")[0][0],
              std::to_string(live));
}

}  // namespace
