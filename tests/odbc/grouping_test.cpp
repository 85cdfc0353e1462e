// Grouped commits over ODBC: when rows become visible to others, what a refusal, a kill or the program's end leaves.
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boxes/winuser.h"
#include "platform/ado.h"
#include "platform/ado_backend.h"
#include "tests/odbc/odbc_sandbox.h"
#include "tests/support/child_process.h"
#include "toolkit/hstr.h"

namespace {

using Rows = std::vector<odbctest::Row>;

constexpr const char *kSqliteNoWait = "VESKAR_SQLITE_NOWAIT";

// Far above what any child of these tests takes, even in the sanitizer build.
constexpr std::chrono::seconds kChildLimit{30};

std::unique_ptr<ado::Backend> connect(const std::string &dsn) {
    return ado::open_odbc(dsn, odbctest::kUser, odbctest::password());
}

std::int64_t count_rows(const std::string &dsn, const std::string &table) {
    return std::atoll(odbctest::fetch(dsn, "SELECT COUNT(*) FROM " + table)[0][0].value_or("-1").c_str());
}

// Waits for `done`, giving up after a bound far beyond any commit age.
bool eventually(const std::function<bool()> &done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One byte from `fd` within `limit`: the child's word that it got where it was going.
bool byte_arrives(int fd, std::chrono::seconds limit) {
    pollfd ready{fd, POLLIN, 0};
    char byte = 0;
    return poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(limit).count())) == 1 && read(fd, &byte, 1) == 1;
}

std::string insert(const std::string &table, int n) {
    return "INSERT INTO " + table + "(N,FAM) VALUES (" + std::to_string(n) + ",'row " + std::to_string(n) + "')";
}

std::string sqlite_file() { return odbctest::sandbox_dir() + "/sqlite/veskar.sqlite"; }

// The SQLite file's change counter: one more for every transaction that wrote.
std::uint32_t sqlite_change_counter() {
    std::ifstream in(sqlite_file(), std::ios::binary);
    unsigned char bytes[28] = {};
    in.read(reinterpret_cast<char *>(bytes), sizeof bytes);
    return std::uint32_t(bytes[24]) << 24 | std::uint32_t(bytes[25]) << 16 | std::uint32_t(bytes[26]) << 8 | bytes[27];
}

class Recorder {
public:
    Recorder() {
        auto owned = std::make_unique<winuser::RecorderBackend>();
        boxes = owned.get();
        previous_ = winuser::install(std::move(owned));
    }
    ~Recorder() { winuser::install(std::move(previous_)); }
    winuser::RecorderBackend *boxes;

private:
    std::unique_ptr<winuser::Backend> previous_;
};

// Both drivers: MariaDB and the SQLite ODBC driver.
class OdbcGrouping : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override { ODBC_SANDBOX_OR_SKIP(); }

    std::string dsn() const { return GetParam(); }

    // A fresh table (N, FAM), created through the backend: seen by others at once.
    void create(ado::Backend &backend, const std::string &table, const std::string &check = "") {
        backend.execute("DROP TABLE IF EXISTS " + table);
        backend.execute("CREATE TABLE " + table + " (N NUMBER(7),FAM VARCHAR(200)" + check + ")");
        EXPECT_EQ(count_rows(dsn(), table), 0) << "the create statement was not committed at once";
    }

    // A child process that sends rows `first`.. (forever when `last` is 0) on a connection
    // of its own, writes a byte to `ready` once they are sent, and then waits to be killed.
    std::unique_ptr<testsupport::ChildProcess> start_loader(const std::string &table, int first, int last,
                                                            int ready) {
        return std::make_unique<testsupport::ChildProcess>([&] {
            try {
                auto backend = connect(dsn());
                for (int n = first; last == 0 || n <= last; ++n) backend->execute(insert(table, n));
                if (write(ready, "x", 1) != 1) _exit(2);
                for (;;) pause();
            } catch (...) {
                _exit(1);
            }
        }, kChildLimit);
    }

    Recorder recorder_;
};

TEST_P(OdbcGrouping, RowsAreCommittedInGroupsByAgeAndBeforeEveryBox) {
    auto backend = connect(dsn());
    create(*backend, "ODBCGRP");
    const std::uint32_t counter_before = sqlite_change_counter();
    if (dsn() == odbctest::kMariaDb) {
        EXPECT_TRUE(backend->query_has_row("SELECT 1 FROM DUAL WHERE @@autocommit = 0"));
    }

    for (int n = 1; n <= 200; ++n) backend->execute(insert("ODBCGRP", n));
    // With no further call the group is committed once it is old enough.
    EXPECT_TRUE(eventually([&] { return count_rows(dsn(), "ODBCGRP") == 200; }));
    if (dsn() == odbctest::kSqlite) {
        EXPECT_LT(sqlite_change_counter() - counter_before, 100u) << "a commit per row";
    }

    for (int n = 201; n <= 205; ++n) backend->execute(insert("ODBCGRP", n));
    EXPECT_EQ(MessageBox("Таблица загружена в ORACLE", "MIRTAL", MB_OK), IDOK);
    EXPECT_EQ(count_rows(dsn(), "ODBCGRP"), 205) << "the rows were not committed before the box";

    // An Open commits first as well, and ends its own read at once.
    backend->execute(insert("ODBCGRP", 206));
    EXPECT_TRUE(backend->query_has_row("SELECT N FROM ODBCGRP WHERE N=206"));
    EXPECT_EQ(count_rows(dsn(), "ODBCGRP"), 206);
    backend->execute(insert("ODBCGRP", 207));
    EXPECT_EQ(backend->query_columns("SELECT N FROM ODBCGRP"), (std::vector<std::string>{"N"}));
    EXPECT_EQ(count_rows(dsn(), "ODBCGRP"), 207);
    backend->execute("DROP TABLE ODBCGRP");
    EXPECT_EQ(odbctest::fetch(dsn(), dsn() == odbctest::kMariaDb
                                         ? "SELECT 1 FROM information_schema.TABLES WHERE TABLE_NAME='ODBCGRP'"
                                         : "SELECT 1 FROM sqlite_master WHERE name='ODBCGRP'"),
              Rows{})
        << "the drop statement was not committed at once";
}

TEST_P(OdbcGrouping, RefusedRowKeepsEveryRowBeforeItAndTheConnectionGoesOn) {
    auto backend = connect(dsn());
    create(*backend, "ODBCMID", ", CONSTRAINT ODBCMID_SMALL CHECK (N < 100)");
    for (int n = 1; n <= 5; ++n) backend->execute(insert("ODBCMID", n));
    EXPECT_THROW(backend->execute(insert("ODBCMID", 500)), ado::EDatabaseError);
    // Committed before the error was raised: another connection sees them at once.
    EXPECT_EQ(odbctest::fetch(dsn(), "SELECT N FROM ODBCMID ORDER BY N"), (Rows{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}));
    backend->execute(insert("ODBCMID", 6));
    backend->commit_pending();
    EXPECT_EQ(count_rows(dsn(), "ODBCMID"), 6);
}

TEST_P(OdbcGrouping, KilledLoadLeavesWholeRowsAndLosesNothingOlderThanAGroup) {
    {
        auto backend = connect(dsn());
        create(*backend, "ODBCKILL");
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);

    // Killed in full flow: the rows that are there are the first ones, each one whole.
    auto loader = start_loader("ODBCKILL", 1, 0, ready[1]);
    const bool some_arrived = eventually([&] { return count_rows(dsn(), "ODBCKILL") >= 300; });
    loader->kill_group();
    ASSERT_TRUE(some_arrived);
    const Rows summary = odbctest::fetch(
        dsn(), "SELECT COUNT(*), MIN(N), MAX(N), SUM(CASE WHEN FAM = 'row ' || N THEN 1 ELSE 0 END) FROM ODBCKILL");
    ASSERT_EQ(summary.size(), 1u);
    const std::string count = summary[0][0].value_or("?");
    EXPECT_EQ(summary[0][1], "1");
    EXPECT_EQ(summary[0][2], count) << "rows are missing in the middle";
    EXPECT_EQ(summary[0][3], count) << "a row arrived damaged";

    // Killed well after its last rows were sent: none of them is lost.
    loader = start_loader("ODBCKILL", 100001, 100050, ready[1]);
    close(ready[1]);
    const bool sent = byte_arrives(ready[0], kChildLimit);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    loader->kill_group();
    close(ready[0]);
    ASSERT_TRUE(sent);
    EXPECT_EQ(count_rows(dsn(), "ODBCKILL WHERE N > 100000"), 50);
}

INSTANTIATE_TEST_SUITE_P(Drivers, OdbcGrouping, testing::Values(odbctest::kMariaDb, odbctest::kSqlite),
                         [](const testing::TestParamInfo<const char *> &driver) {
                             return std::string(driver.param) == odbctest::kMariaDb ? "MariaDb" : "Sqlite";
                         });

class OdbcGroupEnd : public testing::Test {
protected:
    void SetUp() override { ODBC_SANDBOX_OR_SKIP(); }
    Recorder recorder_;
};

// A commit refused before a box is raised from MessageBox, and the box is not shown.
TEST_F(OdbcGroupEnd, CommitFailingBeforeABoxIsRaisedAndTheBoxIsNotShown) {
    auto backend = connect(kSqliteNoWait);
    backend->execute("DROP TABLE IF EXISTS ODBCBUSY");
    backend->execute("CREATE TABLE ODBCBUSY (N NUMBER(7),FAM VARCHAR(200))");
    backend->execute(insert("ODBCBUSY", 1));
    backend->commit_pending();

    // Another connection in the middle of a read keeps the file from being written.
    sqlite3 *reader = nullptr;
    ASSERT_EQ(sqlite3_open(sqlite_file().c_str(), &reader), SQLITE_OK);
    sqlite3_stmt *read = nullptr;
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT N FROM ODBCBUSY", -1, &read, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);

    backend->execute(insert("ODBCBUSY", 2));
    std::string error;
    try {
        MessageBox("Таблица загружена в ORACLE", "MIRTAL", MB_OK);
    } catch (const ado::EDatabaseError &e) {
        error = e.what();
    }
    sqlite3_finalize(read);
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);

    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    EXPECT_NE(error.find("the rows sent since the last commit are lost"), std::string::npos) << error;
    EXPECT_TRUE(recorder_.boxes->boxes.empty());
    // The failure was raised once; the connection goes on.
    EXPECT_EQ(MessageBox("next", "MIRTAL", MB_OK), IDOK);
    backend->execute(insert("ODBCBUSY", 3));
    backend->commit_pending();
    EXPECT_EQ(odbctest::fetch(odbctest::kSqlite, "SELECT N FROM ODBCBUSY ORDER BY N"), (Rows{{"1"}, {"3"}}));
}

TEST_F(OdbcGroupEnd, LastRowsAreCommittedWhenTheProgramEndsOrTheConnectionCloses) {
    const struct {
        const char *how;
        int status;
    } cases[] = {{"exit", 0}, {"SYSERR", 3}, {"destroyed", 0}};
    odbctest::run(odbctest::kMariaDb, "DROP TABLE IF EXISTS ODBCEND");
    odbctest::run(odbctest::kMariaDb, "CREATE TABLE ODBCEND (N NUMBER(7),FAM VARCHAR(200))");
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        n += 3;
        testsupport::ChildProcess child([&] {
            // Kept reachable, so that only the program's end can commit it.
            static ado::Backend *kept = connect(odbctest::kMariaDb).release();
            for (int i = n - 2; i <= n; ++i) kept->execute(insert("ODBCEND", i));
            if (std::string(c.how) == "exit") std::exit(0);
            if (std::string(c.how) == "SYSERR") SYSERR("Dbfread - Ошибка чтения файла...", 1);
            delete kept;
            _exit(0);
        }, kChildLimit);
        EXPECT_EQ(testsupport::exit_status(child.wait()), c.status);
        EXPECT_EQ(count_rows(odbctest::kMariaDb, "ODBCEND"), n);
    }
}

// CPU time of the whole process and of the calling thread, in seconds.
double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The grouping costs what it saves: far fewer transactions than rows, and a timer
// that sleeps between its commits (a timer that polled would burn a core while a
// group grows, and hold the backend from the rows meanwhile).
TEST_F(OdbcGroupEnd, AGroupedLoadCommitsFarLessThanOnceARowAndItsTimerSleeps) {
    constexpr int kRows = 3000;
    auto backend = connect(odbctest::kMariaDb);
    backend->execute("DROP TABLE IF EXISTS ODBCCOST");
    backend->execute("CREATE TABLE ODBCCOST (N NUMBER(7),FAM VARCHAR(200))");

    const double process_before = cpu_seconds(RUSAGE_SELF), sender_before = cpu_seconds(RUSAGE_THREAD);
    for (int n = 1; n <= kRows; ++n) backend->execute(insert("ODBCCOST", n));
    ASSERT_TRUE(eventually([&] { return count_rows(odbctest::kMariaDb, "ODBCCOST") == kRows; }));
    const double sender = cpu_seconds(RUSAGE_THREAD) - sender_before;
    const double others = cpu_seconds(RUSAGE_SELF) - process_before - sender;

    // The session's own commit counter: the server's count of this connection's transactions.
    EXPECT_TRUE(backend->query_has_row("SELECT 1 FROM information_schema.SESSION_STATUS "
                                       "WHERE VARIABLE_NAME='COM_COMMIT' AND VARIABLE_VALUE < " +
                                       std::to_string(kRows / 10)))
        << "a commit for every few rows";
    // The timer's few commits cost a small part of what sending the rows does; a polling
    // timer spends about the load's whole duration, which is more than the sender's CPU.
    EXPECT_LT(others, sender) << "timer " << others << " s, sender " << sender << " s";
    backend->execute("DROP TABLE ODBCCOST");
}

}  // namespace
