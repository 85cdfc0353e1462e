// Grouped commits: the rows sent so far are in the file whenever the program stops or waits.
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <thread>

#include "boxes/winuser.h"
#include "platform/ado.h"
#include "platform/ado_backend.h"
#include "tests/platform/ado_test_support.h"
#include "toolkit/hstr.h"

namespace {

using ado::EDatabaseError;
using ado::TADOConnection;
using ado::TADOQuery;
using ado_test::exec;

constexpr int kRows = 250;

void create_and_fill(TADOQuery &query, int rows) {
    exec(query, "CREATE TABLE KADR (TABN NUMBER(6),FAM VARCHAR(20) NOT NULL)");
    for (int i = 1; i <= rows; ++i) {
        exec(query, "INSERT INTO KADR(TABN,FAM) VALUES (" + std::to_string(i) + ",'row')");
    }
}

// Death tests fork without re-running the fixture, so the child writes the file the parent reads;
// no connection is open in the parent when it forks.
class GroupedCommits : public testing::Test {
protected:
    long rows_in_file() { return ado_test::count_rows(path_, "KADR"); }

    ado_test::ScratchDir dir_;
    std::string path_ = dir_.file("load.db");
};

TEST_F(GroupedCommits, RowsBeforeARefusedStatementAreInTheFileWhenItIsRaised) {
    TADOConnection connection;
    ado_test::open_file(connection, path_);
    TADOQuery query(connection);
    create_and_fill(query, kRows);
    struct Refused {
        const char *statement;
        int rows_before;
    } refused[] = {
        {"INSERT INTO KADR(TABN,NOPE) VALUES (1,'x')", kRows},       // refused when prepared
        {"INSERT INTO KADR(TABN,FAM) VALUES (1,NULL)", kRows + 1},   // refused when run
    };
    for (const Refused &r : refused) {
        try {
            exec(query, r.statement);
            ADD_FAILURE() << "accepted: " << r.statement;
        } catch (const EDatabaseError &) {
            EXPECT_EQ(rows_in_file(), r.rows_before) << r.statement;
        }
        exec(query, "INSERT INTO KADR(TABN,FAM) VALUES (0,'after')");
    }
}

// Counts the committed rows at the moment a box is shown.
class CountingRecorder : public winuser::RecorderBackend {
public:
    explicit CountingRecorder(std::string path) : path_(std::move(path)) {}
    int show(const std::string &text, const std::string &caption, unsigned flags) override {
        rows_seen.push_back(ado_test::count_rows(path_, "KADR"));
        return RecorderBackend::show(text, caption, flags);
    }
    std::vector<long> rows_seen;

private:
    std::string path_;
};

TEST_F(GroupedCommits, RowsAreInTheFileBeforeEveryMessageBox) {
    auto recorder = std::make_unique<CountingRecorder>(path_);
    CountingRecorder &boxes = *recorder;
    std::unique_ptr<winuser::Backend> previous = winuser::install(std::move(recorder));
    {
        TADOConnection connection;
        ado_test::open_file(connection, path_);
        TADOQuery query(connection);
        create_and_fill(query, kRows);
        MessageBox("Таблица загружена в ORACLE", "MIRTAL", MB_OK);
        exec(query, "INSERT INTO KADR(TABN,FAM) VALUES (0,'more')");
        boxes.answer({IDYES});
        EXPECT_EQ(MessageBox("Перекрывать ???", "VESKAR", MB_YESNO | MB_DEFBUTTON2), IDYES);
    }
    std::vector<long> expected = {kRows, kRows + 1};
    EXPECT_EQ(boxes.rows_seen, expected);
    winuser::install(std::move(previous));
}

TEST_F(GroupedCommits, RowsAreInTheFileBeforeEveryOpenAndAfterClose) {
    TADOConnection connection;
    ado_test::open_file(connection, path_);
    TADOQuery query(connection);
    create_and_fill(query, kRows);
    EXPECT_TRUE(ado_test::has_row(query, "SELECT TNAME FROM TAB WHERE TNAME='KADR'"));
    EXPECT_EQ(rows_in_file(), kRows);
    exec(query, "INSERT INTO KADR(TABN,FAM) VALUES (0,'more')");
    connection.Close();
    EXPECT_EQ(rows_in_file(), kRows + 1);
    connection.Open();
    exec(query, "INSERT INTO KADR(TABN,FAM) VALUES (0,'last')");
    connection.backend().commit_pending();
    EXPECT_EQ(rows_in_file(), kRows + 2);
}

TEST_F(GroupedCommits, ADestroyedConnectionLeavesItsRowsInTheFile) {
    {
        TADOConnection connection;
        ado_test::open_file(connection, path_);
        TADOQuery query(connection);
        create_and_fill(query, kRows);
    }
    EXPECT_EQ(rows_in_file(), kRows);
}

TEST_F(GroupedCommits, RowsAreCommittedOnceOldWhenNoFurtherStatementComes) {
    TADOConnection connection;
    ado_test::open_file(connection, path_);
    TADOQuery query(connection);
    create_and_fill(query, kRows);
    // Nothing else is sent: the commit must come from the age of the transaction alone.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ado_test::read_value(path_, "SELECT count(*) FROM sqlite_master WHERE name='KADR'") != "1" ||
           rows_in_file() != kRows) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the rows were never committed";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TEST_F(GroupedCommits, RowsAreInTheFileAfterSyserr) {
    EXPECT_EXIT(
        {
            TADOConnection connection;
            ado_test::open_file(connection, path_);
            TADOQuery query(connection);
            create_and_fill(query, kRows);
            SYSERR("Dbfread - Ошибка чтения файла...", 3);
        },
        testing::ExitedWithCode(3), "Dbfread - Ошибка чтения файла");
    EXPECT_EQ(rows_in_file(), kRows);
}

TEST_F(GroupedCommits, RowsAreInTheFileAtTheProgramsEndWithoutAClose) {
    EXPECT_EXIT(
        {
            // Storage that is never destroyed: only the exit handler can commit.
            alignas(TADOConnection) static unsigned char storage[sizeof(TADOConnection)];
            TADOConnection *connection = new (storage) TADOConnection;
            ado_test::open_file(*connection, path_);
            TADOQuery query(*connection);
            create_and_fill(query, kRows);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(rows_in_file(), kRows);
}

}  // namespace
