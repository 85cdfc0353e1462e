// A database file shared with other programs: its journal mode is kept, a held file is named, one load per table.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/ado.h"
#include "platform/ado_backend.h"
#include "tests/platform/ado_test_support.h"

namespace {

using ado::EDatabaseError;
using ado::TADOConnection;
using ado::TADOQuery;
using ado_test::exec;

// Another program's connection to the file, through SQLite directly.
class OtherProgram {
public:
    explicit OtherProgram(const std::string &path) {
        sqlite3 *raw = nullptr;
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        db_.reset(raw);
    }
    void run(const std::string &sql) {
        char *error = nullptr;
        if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error != nullptr ? error : "");
            sqlite3_free(error);
        }
    }

private:
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db_{nullptr, sqlite3_close};
};

class SharedFile : public testing::Test {
protected:
    std::string journal_mode() { return ado_test::read_value(path_, "PRAGMA journal_mode"); }

    ado_test::ScratchDir dir_;
    std::string path_ = dir_.file("shared.db");
};

TEST_F(SharedFile, OnlyAFileMadeHereIsSwitchedToWal) {
    {
        TADOConnection connection;
        ado_test::open_file(connection, path_);
        TADOQuery query(connection);
        exec(query, "CREATE TABLE T (A NUMBER(5))");
    }
    EXPECT_EQ(journal_mode(), "wal");

    // Of the journal modes only WAL is kept in the file; any other reads back as "delete".
    for (const char *mode : {"delete", "wal"}) {
        std::filesystem::remove(path_);
        {
            OtherProgram other(path_);
            other.run(std::string("PRAGMA journal_mode=") + mode);
            other.run("CREATE TABLE T (A NUMBER(5))");
        }
        {
            TADOConnection connection;
            ado_test::open_file(connection, path_);
            TADOQuery query(connection);
            for (int i = 0; i < 50; ++i) exec(query, "INSERT INTO T(A) VALUES (" + std::to_string(i) + ")");
            EXPECT_TRUE(ado_test::has_row(query, "SELECT 1 FROM T WHERE A = 49")) << mode;
        }
        EXPECT_EQ(journal_mode(), mode);
        EXPECT_EQ(ado_test::count_rows(path_, "T"), 50) << mode;
    }
}

// Sets the wait for another program's lock for one test, then puts the usual one back.
class BusyTimeout {
public:
    explicit BusyTimeout(std::chrono::milliseconds wait) { ado::set_sqlite_busy_timeout(wait); }
    ~BusyTimeout() { ado::set_sqlite_busy_timeout(std::chrono::seconds(5)); }
    BusyTimeout(const BusyTimeout &) = delete;
    BusyTimeout &operator=(const BusyTimeout &) = delete;
};

TEST_F(SharedFile, AFileAnotherProgramWritesIsWaitedForThenNamedAsInUse) {
    OtherProgram other(path_);
    other.run("CREATE TABLE T (A NUMBER(5))");
    other.run("BEGIN IMMEDIATE");
    other.run("INSERT INTO T VALUES (1)");

    {
        // A lock held past the wait: the statement fails, naming the file.
        BusyTimeout short_wait(std::chrono::milliseconds(100));
        TADOConnection connection;
        ado_test::open_file(connection, path_);  // reading is still allowed
        TADOQuery query(connection);
        try {
            exec(query, "INSERT INTO T(A) VALUES (2)");
            ADD_FAILURE() << "written while another program held the file";
        } catch (const EDatabaseError &error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("in use by another program"), std::string::npos) << message;
            EXPECT_NE(message.find(path_), std::string::npos) << message;
        }
    }

    // A lock let go during the wait: the statement waits for it and goes through.
    BusyTimeout long_wait(std::chrono::seconds(30));
    TADOConnection connection;
    ado_test::open_file(connection, path_);
    TADOQuery query(connection);
    std::thread releaser([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        other.run("COMMIT");
    });
    exec(query, "INSERT INTO T(A) VALUES (3)");
    releaser.join();
    connection.Close();
    EXPECT_EQ(ado_test::read_value(path_, "SELECT group_concat(A) FROM T"), "1,3");
    EXPECT_EQ(journal_mode(), "delete");
}

TEST_F(SharedFile, ATableIsLoadedByOneConnectionAtATime) {
    TADOConnection first, second;
    ado_test::open_file(first, path_);
    ado_test::open_file(second, path_);

    std::unique_ptr<ado::TableLoadLock> mid = first.LockTableForLoad("MID");
    ASSERT_NE(mid, nullptr);
    for (const char *name : {"MID", "mid"}) {
        try {
            second.LockTableForLoad(name);
            ADD_FAILURE() << name << " locked twice";
        } catch (const EDatabaseError &error) {
            EXPECT_EQ(std::string(error.what()), std::string("table ") + name + " is being loaded by another program");
        }
    }
    EXPECT_NE(second.LockTableForLoad("KADR"), nullptr);  // other tables load side by side

    mid.reset();
    EXPECT_NE(second.LockTableForLoad("MID"), nullptr);
    // No lock file stays behind a finished load.
    for (const auto &entry : std::filesystem::directory_iterator(dir_.path())) {
        EXPECT_EQ(entry.path().string().find(".lock"), std::string::npos) << entry.path();
    }
}

// The lock file's path is built from the table name: only a name that stays one
// file beside the database is taken.
TEST_F(SharedFile, ALockTakesTableNamesAndRefusesPaths) {
    TADOConnection connection;
    ado_test::open_file(connection, path_);
    for (const char *name : {"A$B", "A#1", "A_B"}) {
        std::unique_ptr<ado::TableLoadLock> lock = connection.LockTableForLoad(name);
        EXPECT_NE(lock, nullptr) << name;
        EXPECT_TRUE(std::filesystem::exists(path_ + "-" + name + ".lock")) << name;
    }
    for (const char *name : {"../X", "A/B", "A.B"}) {
        try {
            connection.LockTableForLoad(name);
            ADD_FAILURE() << name << " taken as a table name";
        } catch (const EDatabaseError &error) {
            EXPECT_EQ(std::string(error.what()), std::string("Not a table name: ") + name);
        }
    }
}

TEST_F(SharedFile, ALockIsNotTakenOverByAnotherProcessWhileHeld) {
    TADOConnection connection;
    ado_test::open_file(connection, path_);
    std::unique_ptr<ado::TableLoadLock> held = connection.LockTableForLoad("MID");
    EXPECT_EXIT(
        {
            TADOConnection other;
            ado_test::open_file(other, path_);
            try {
                other.LockTableForLoad("MID");
            } catch (const EDatabaseError &error) {
                std::fprintf(stderr, "%s\n", error.what());
                std::_Exit(2);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(2), "table MID is being loaded by another program");
}

}  // namespace
