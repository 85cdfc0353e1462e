// A commit that fails before a message box is raised instead of the box, never kept for later.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>

#include "boxes/winuser.h"
#include "platform/ado.h"
#include "platform/ado_backend.h"
#include "tests/platform/ado_test_support.h"

namespace {

using ado::EDatabaseError;
using ado::TADOConnection;
using ado::TADOQuery;
using ado_test::exec;

constexpr int kRows = 250;

// From now on no file of this process may grow: the next commit meets a full disk.
void fill_the_disk(const std::string &wal) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    const rlim_t size = rlim_t(std::filesystem::file_size(wal));
    rlimit limit{size, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
}

void free_the_disk() {
    rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// The file size limit belongs to the process: each case runs in a child of its own.
class CommitFailure : public testing::Test {
protected:
    ado_test::ScratchDir dir_;
    std::string path_ = dir_.file("full.db");
};

TEST_F(CommitFailure, TheLastCommitFailingBeforeTheEndBoxIsRaisedAndTheBoxNotShown) {
    EXPECT_EXIT(
        {
            auto recorder = std::make_unique<winuser::RecorderBackend>();
            winuser::RecorderBackend &boxes = *recorder;
            winuser::install(std::move(recorder));
            TADOConnection connection;
            ado_test::open_file(connection, path_);
            TADOQuery query(connection);
            exec(query, "CREATE TABLE KADR (TABN NUMBER(6),FAM VARCHAR(20))");
            connection.backend().commit_pending();
            fill_the_disk(path_ + "-wal");
            // The rows' commit fails before the box, or earlier by the timer: raised here either way.
            for (int i = 0; i < kRows; ++i) {
                exec(query, "INSERT INTO KADR(TABN,FAM) VALUES (" + std::to_string(i) + ",'row')");
            }
            try {
                MessageBox("Таблица загружена в ORACLE", "MIRTAL", MB_OK);
                std::fprintf(stderr, "the end box was shown\n");
                std::_Exit(1);
            } catch (const EDatabaseError &error) {
                if (!boxes.boxes.empty()) std::_Exit(1);
                std::fprintf(stderr, "raised: %s\n", error.what());
            }
            // Nothing of the failure is kept to surface later.
            free_the_disk();
            MessageBox("next", "MIRTAL", MB_OK);
            exec(query, "INSERT INTO KADR(TABN,FAM) VALUES (-1,'after')");
            connection.Close();
            std::_Exit(boxes.boxes.size() == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "raised: Commit failed: .*the rows sent since the last commit are lost");
    EXPECT_EQ(ado_test::read_value(path_, "SELECT group_concat(TABN) FROM KADR"), "-1");
}

TEST_F(CommitFailure, ACommitFailingUnderTheTimerIsRaisedBeforeTheNextBox) {
    EXPECT_EXIT(
        {
            auto recorder = std::make_unique<winuser::RecorderBackend>();
            winuser::RecorderBackend &boxes = *recorder;
            winuser::install(std::move(recorder));
            TADOConnection connection;
            ado_test::open_file(connection, path_);
            TADOQuery query(connection);
            exec(query, "CREATE TABLE KADR (TABN NUMBER(6))");
            connection.backend().commit_pending();
            fill_the_disk(path_ + "-wal");
            exec(query, "INSERT INTO KADR(TABN) VALUES (1)");
            // Longer than the commit age: the timer's commit fails while nobody calls.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            free_the_disk();
            try {
                MessageBox("Таблица загружена в ORACLE", "MIRTAL", MB_OK);
            } catch (const EDatabaseError &error) {
                std::fprintf(stderr, "raised: %s\n", error.what());
            }
            std::_Exit(boxes.boxes.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "raised: Commit failed");
}

// A timer commit that failed while nobody called is told once when the program ends,
// whether the connection is destroyed first or lives on to the end of the program
// (a static one is finished at exit, then destroyed).
TEST_F(CommitFailure, ACommitFailedUnderTheTimerIsReportedOnceAtTheEnd) {
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "open at exit");
        std::filesystem::remove(path_);
        const std::string err = path_ + ".err";
        EXPECT_EXIT(
            {
                if (std::freopen(err.c_str(), "w", stderr) == nullptr) std::_Exit(2);
                static TADOConnection kept;
                auto own = std::make_unique<TADOConnection>();
                TADOConnection *connection = destroyed ? own.get() : &kept;
                ado_test::open_file(*connection, path_);
                auto query = std::make_unique<TADOQuery>(*connection);
                exec(*query, "CREATE TABLE KADR (TABN NUMBER(6))");
                connection->backend().commit_pending();
                fill_the_disk(path_ + "-wal");
                exec(*query, "INSERT INTO KADR(TABN) VALUES (1)");
                std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the timer's commit fails
                free_the_disk();
                query.reset();
                own.reset();
                std::exit(0);
            },
            testing::ExitedWithCode(0), "");
        std::ifstream in(err);
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t count = 0;
        for (std::size_t at = said.find("Commit failed"); at != std::string::npos; at = said.find("Commit failed", at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << said;
    }
}

TEST(BeforeWaitFailure, AnErrorBoxIsShownWithTheHooksFailureAdded) {
    auto recorder = std::make_unique<winuser::RecorderBackend>();
    winuser::RecorderBackend &boxes = *recorder;
    std::unique_ptr<winuser::Backend> previous = winuser::install(std::move(recorder));
    const int hook = winuser::add_before_wait([] { throw EDatabaseError("Commit failed: disk full"); });
    EXPECT_THROW(MessageBox("Таблица загружена в ORACLE", "MIRTAL", MB_OK), EDatabaseError);
    EXPECT_EQ(MessageBox("no such table: KADR", "VESKAR", MB_OK | MB_ICONERROR), IDOK);
    winuser::remove_before_wait(hook);
    const std::unique_ptr<winuser::Backend> mine = winuser::install(std::move(previous));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "no such table: KADR\rCommit failed: disk full");
}

}  // namespace
