// veskar-cli stopped by signals while it loads into the throw-away MariaDB: one table with commits
// grouped, and several tables loading at once with --jobs; and into PostgreSQL by COPY (--batch).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/odbc/odbc_cli_fixture.h"

namespace {

using apptest::CliRun;
using apptest::interrupted_after;

// Enough records that every load is still running when the signal comes.
constexpr int kRecords = 1000000;

class OdbcSignal : public odbctest::OdbcCliTest {
protected:
    // A table of kRecords one-digit records in the working folder, written once and copied; its
    // table on the server dropped.
    void write_big_table(const std::string &name, const std::string &dsn = odbctest::kMariaDb) {
        odbctest::run(dsn, "DROP TABLE IF EXISTS " + name);
        const std::string written = dir_ + "/.big.dbf";
        if (!std::filesystem::exists(written)) {
            testsupport::DbfOptions options;
            options.stated_count = kRecords;
            options.eof_byte = false;
            std::string bytes = testsupport::build_dbf({{"N", 'N', 1}}, {}, options);
            bytes.reserve(bytes.size() + 2 * kRecords + 1);
            for (int i = 0; i < kRecords; ++i) bytes += " 7";  // live, then the digit
            bytes += '\x1A';
            testsupport::write_file(written, bytes);
        }
        std::filesystem::copy_file(written, dir_ + "/" + name + ".dbf", std::filesystem::copy_options::overwrite_existing);
    }

    // The rows of `table` other sessions see; 0 while it does not exist.
    static long visible_rows(const std::string &table, const std::string &dsn = odbctest::kMariaDb) {
        try {
            return std::stol(*odbctest::fetch(dsn, "SELECT COUNT(*) FROM " + table)[0][0]);
        } catch (const std::runtime_error &) {
            return 0;
        }
    }

    // Waits until one of `tables` (with `every`, each of them) holds committed rows; false when
    // that does not come within a long while.
    static bool wait_for_rows(const std::vector<std::string> &tables, bool every, const std::string &dsn) {
        for (int tries = 0; tries < 6000; ++tries) {
            std::size_t with_rows = 0;
            for (const std::string &table : tables)
                if (visible_rows(table, dsn) > 0) ++with_rows;
            if (every ? with_rows == tables.size() : with_rows > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Runs veskar-cli with `arguments` on the sandbox, sending `signals` once rows of one of `tables`
    // (with `every`, of each) are committed.
    CliRun stopped(const std::vector<std::string> &arguments, const std::vector<std::string> &tables,
                   const std::vector<int> &signals, bool every = false,
                   const std::string &dsn = odbctest::kMariaDb) {
        return run_meanwhile(arguments, [&](pid_t child) {
            EXPECT_TRUE(wait_for_rows(tables, every, dsn)) << "no rows arrived";
            for (const int signal_number : signals) kill(child, signal_number);
        });
    }
};

// The second signal ends the program before the open group of statements is committed: it
// counts the rows the groups committed so far, which the table holds.
TEST_F(OdbcSignal, ASecondSignalCountsTheCommittedRowsTheTableHolds) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        write_big_table("SIGONE");
        const CliRun run_ = stopped({"--base", odbctest::kMariaDb, "--yes", "SIGONE"}, {"SIGONE"}, {SIGTERM, SIGTERM});
        EXPECT_EQ(run_.status, 143) << run_.err;
        const long said = interrupted_after(run_.err, "SIGONE");
        EXPECT_GT(said, 0) << run_.err;
        EXPECT_LE(said, visible_rows("SIGONE")) << run_.err;
    }
}

// One signal stops a --jobs run: the loads running stop after their statement in flight, the
// tables not started are said not loaded, in the summary and in the report, and the run ends.
TEST_F(OdbcSignal, OneSignalStopsAJobsRunAndTheTablesNotStartedAreNotLoaded) {
    const std::vector<std::string> tables = {"SIGA", "SIGB", "SIGC", "SIGD"};
    for (const auto &[signal_number, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(signal_number);
        for (const std::string &table : tables) write_big_table(table);
        std::filesystem::remove(dir_ + "/run.csv");
        const CliRun run_ = stopped({"--base", odbctest::kMariaDb, "--yes", "--jobs", "2", "--report", "run.csv",
                                     "SIGA", "SIGB", "SIGC", "SIGD"},
                                    {"SIGA", "SIGB"}, {signal_number}, true);
        EXPECT_EQ(run_.status, status) << run_.err;
        const std::string report = testsupport::read_file(dir_ + "/run.csv");
        for (const char *table : {"SIGC", "SIGD"}) {
            SCOPED_TRACE(table);
            EXPECT_NE(run_.err.find(std::string("veskar-cli: ") + table + ": not loaded: the run was interrupted\n"),
                      std::string::npos)
                << run_.err;
            EXPECT_NE(run_.out.find(std::string("  ") + table + ": skipped: not tried: the run was interrupted\n"),
                      std::string::npos)
                << run_.out;
            EXPECT_NE(report.find(std::string("\n") + table + ",,,,skipped,0,0,,,not tried: the run was interrupted,"),
                      std::string::npos)
                << report;
            EXPECT_EQ(visible_rows(table), 0);
        }
        EXPECT_NE(run_.out.find("Summary: 4 tables: 2 interrupted, 2 skipped\n"), std::string::npos) << run_.out;
        // The tables begun: each with its file's size and digest, though their loads left the report to the run.
        const std::string size = std::to_string(std::filesystem::file_size(dir_ + "/SIGA.dbf"));
        for (const char *table : {"SIGA", "SIGB"})
            EXPECT_TRUE(std::regex_search(report, std::regex(std::string("\n") + table + "\\.dbf," + size +
                                                             ",[0-9a-f]{64}," + table + ",interrupted,[1-9]")))
                << report;
    }
}

// A load by COPY stopped: one signal ends it after the rows taken are committed, and it says exactly
// how many the table holds; a second signal ends it at once, saying no more than the table holds.
TEST_F(OdbcSignal, ALoadByCopySaysNoMoreRowsThanThePostgreSqlTableHolds) {
    use_server(odbctest::kPostgreSql);
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string dsn = odbctest::kPostgreSql;
    for (const auto &[signals, status] : {std::pair{std::vector<int>{SIGINT}, 130},
                                          std::pair{std::vector<int>{SIGTERM, SIGTERM}, 143}}) {
        SCOPED_TRACE(signals.size());
        write_big_table("SIGCOPY", dsn);
        // The second signal comes apart from the first, which it would join while that one is pending.
        const CliRun run_ = run_meanwhile({"--base", dsn, "--yes", "--batch", "1000", "SIGCOPY"}, [&](pid_t child) {
            EXPECT_TRUE(wait_for_rows({"SIGCOPY"}, false, dsn)) << "no rows arrived";
            for (const int signal_number : signals) {
                kill(child, signal_number);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        EXPECT_EQ(run_.status, status) << run_.err;
        const long said = interrupted_after(run_.err, "SIGCOPY");
        EXPECT_GT(said, 0) << run_.err;
        if (signals.size() == 1) {
            EXPECT_EQ(said, visible_rows("SIGCOPY", dsn)) << run_.err;
        } else {
            EXPECT_LE(said, visible_rows("SIGCOPY", dsn)) << run_.err;
        }
        EXPECT_LT(visible_rows("SIGCOPY", dsn), kRecords) << "the load ended before the signal";
    }
}

}  // namespace
