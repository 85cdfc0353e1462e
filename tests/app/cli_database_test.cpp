// veskar-cli against the database's own troubles: a full disk at the last commit, two loads of one table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

#include "platform/ado.h"
#include "tests/app/load_fixture.h"
#include "tests/support/child_process.h"

namespace {

using apptest::sqlite_rows;
using Rows = std::vector<std::vector<std::string>>;

constexpr auto kRunLimit = std::chrono::seconds(120);

struct CliRun {
    int status = -1;
    std::string out, err;
};

// veskar-cli started in its own process group, ended with it when it outlives its limit.
class Child {
public:
    Child(const std::string &dir, const std::vector<std::string> &arguments, const std::string &name,
          std::optional<rlim_t> file_size_limit = std::nullopt)
        : out_(dir + "/." + name + ".out"), err_(dir + "/." + name + ".err") {
        // Everything the child needs is made before the fork: the parent may have threads.
        std::vector<std::string> copies = arguments;
        std::vector<char *> argv{const_cast<char *>(VESKAR_CLI)};
        for (auto &argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::string uid = "VESKAR_UID=scott/tiger", home = "HOME=" + dir, config = "XDG_CONFIG_HOME=" + dir + "/config";
        char *envp[] = {uid.data(), home.data(), config.data(), nullptr};
        child_.emplace([&] {
            if (chdir(dir.c_str()) != 0) _exit(125);
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            if (file_size_limit) {
                signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails as on a full disk
                rlimit limit{*file_size_limit, *file_size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            execve(VESKAR_CLI, argv.data(), envp);
            _exit(126);
        }, kRunLimit);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    CliRun wait() {
        CliRun run;
        const int status = child_->wait();
        if (child_->timed_out()) {
            ADD_FAILURE() << "veskar-cli did not end in time";
            return run;
        }
        run.status = testsupport::exit_status(status);
        run.out = testsupport::read_file(out_);
        run.err = testsupport::read_file(err_);
        return run;
    }

private:
    std::string out_, err_;
    std::optional<testsupport::ChildProcess> child_;
};

class CliDatabase : public testing::Test {
protected:
    void SetUp() override { dir_ = testsupport::make_temp_dir("veskar-cli-db"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A table of `records` records, one in twenty marked deleted; returns the visible ones.
    long write_table(const std::string &name, long records) {
        const std::vector<testsupport::DbfField> fields = {
            {"TABNOM", 'N', 6}, {"FAM", 'C', 20}, {"OKLAD", 'N', 10, 2}, {"DATAR", 'D', 8}, {"PRIMECH", 'C', 300}};
        std::vector<testsupport::DbfRecord> rows;
        long visible = 0;
        for (long i = 1; i <= records; ++i) {
            const bool deleted = i % 20 == 0;
            visible += !deleted;
            rows.push_back({{std::to_string(i), testsupport::cp866("Петренко O'Нил"), std::to_string(i % 977) + ".50",
                             i % 7 == 0 ? "" : "19" + std::to_string(50 + i % 40) + "0131",
                             testsupport::cp866("примечание ") + std::string(std::size_t(i % 250), 'x')},
                            deleted});
        }
        testsupport::write_dbf(dir_ + "/" + name + ".dbf", fields, rows);
        return visible;
    }

    std::string count(const std::string &table, const std::string &what = "count(*)") {
        return sqlite_rows(db(), "SELECT " + what + " FROM " + table)[0][0];
    }

    std::string db() const { return dir_ + "/veskar.db"; }

    std::string dir_;
};

constexpr const char *kEndMessage = "MIRTAL: Таблица загружена в ORACLE";

TEST_F(CliDatabase, AFullDiskAtTheLastCommitIsADatabaseErrorWithoutTheEndMessage) {
    write_table("KADR", 300);
    // Room for the new file, its WAL index and its table, not for the rows committed before the end box.
    Child child(dir_, {"KADR"}, "full", rlim_t(40960));
    const CliRun run = child.wait();
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(run.out.find(kEndMessage), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("Commit failed"), std::string::npos) << run.err;
    // The message says what the table holds now, as the database answers afterwards.
    std::smatch held;
    ASSERT_TRUE(std::regex_search(run.err, held, std::regex("; the table KADR now holds ([0-9]+) rows[,\n]"))) << run.err;
    EXPECT_EQ(count("KADR"), held[1].str());
}

TEST_F(CliDatabase, AFullDiskDuringAnAtomicLoadLeavesTheTableAsItWas) {
    write_table("KADR", 300);
    ASSERT_EQ(Child(dir_, {"KADR"}, "first").wait().status, 0);
    const std::string before = count("KADR", "count(*) || '/' || sum(TABNOM)");
    write_table("KADR", 3000);
    std::uintmax_t largest = 0;
    for (const char *suffix : {"", "-wal"}) {
        std::error_code missing;
        largest = std::max(largest, std::filesystem::file_size(db() + suffix, missing) + 0);
    }
    // Room for the staging table's definition, not for its rows.
    const CliRun run = Child(dir_, {"--atomic", "--yes", "KADR"}, "full", rlim_t(largest + 16384)).wait();
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_EQ(run.out.find(kEndMessage), std::string::npos) << run.out;
    EXPECT_EQ(count("KADR", "count(*) || '/' || sum(TABNOM)"), before);
    EXPECT_EQ(sqlite_rows(db(), "SELECT name FROM sqlite_master WHERE name LIKE 'KADR %'"), Rows{});
}

// The records 1..n of write_table that are not marked deleted.
long visible_up_to(long n) { return n - n / 20; }

TEST_F(CliDatabase, AFullDiskInTheMiddleLeavesTheCommittedPrefixAndSaysWhereToResume) {
    write_table("OLD", 40);
    write_table("KADR", 20000);
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        rlim_t limit;
        std::string table;
        long rows_before;  // of the table before the load
    };
    const Case cases[] = {
        {"a replace", {"--yes", "KADR"}, 300 * 1024, "KADR", 0},
        {"a later failure", {"--yes", "KADR"}, 600 * 1024, "KADR", 0},
        {"an append", {"--append", "--table", "OLD", "KADR.dbf"}, 300 * 1024, "OLD", visible_up_to(40)},
        {"a reserved word", {"--table", "ORDER", "KADR.dbf"}, 300 * 1024, "ORDER", 0},
    };
    for (const Case &c : cases) {
        std::filesystem::remove(db());
        std::filesystem::remove(db() + "-wal");
        std::filesystem::remove(db() + "-shm");
        ASSERT_EQ(Child(dir_, {"OLD"}, "old").wait().status, 0) << c.name;
        const CliRun run = Child(dir_, c.arguments, "full", c.limit).wait();
        EXPECT_EQ(run.status, 2) << c.name << run.out << run.err;
        EXPECT_NE(run.err.find("is full"), std::string::npos) << c.name << run.err;
        const std::string table = c.table == "ORDER" ? "\"ORDER\"" : c.table;  // as SQLite takes it
        std::smatch held;
        ASSERT_TRUE(std::regex_search(run.err, held, std::regex("; the table " + c.table + " now holds ([0-9]+) rows")))
            << c.name << run.err;
        EXPECT_EQ(count(table), held[1].str()) << c.name;
        // What the table holds of the file is its beginning: no row went in after the failure.
        const long rows = std::stol(count(table)) - c.rows_before;
        const std::string where = c.rows_before > 0 ? " WHERE rowid > " + std::to_string(c.rows_before) : "";
        const long last = rows == 0 ? 0 : std::stol(count(table + where, "max(TABNOM)"));
        EXPECT_EQ(rows, visible_up_to(last)) << c.name;
        if (rows > 0) {
            EXPECT_NE(run.err.find("--append --start-after " + std::to_string(last) + " loads the rest"),
                      std::string::npos) << c.name << run.err;
        } else {
            EXPECT_NE(run.err.find("none of them from this load"), std::string::npos) << c.name << run.err;
        }
        // No statement after the failure: the failed record is the last the message names.
        EXPECT_EQ(run.err.find("no transaction is active"), std::string::npos) << c.name << run.err;
    }
}

TEST_F(CliDatabase, ATableBeingLoadedIsLeftAloneAndOtherTablesStillLoad) {
    const long visible = write_table("MID", 400);
    write_table("OTHER", 50);
    ASSERT_EQ(Child(dir_, {"MID"}, "first").wait().status, 0);

    ado::TADOConnection connection;
    connection.ConnectionString = "Provider=MSDAORA.1;Data Source=" + db();
    connection.Open();
    const std::unique_ptr<ado::TableLoadLock> held = connection.LockTableForLoad("MID");

    const CliRun refused = Child(dir_, {"--yes", "MID"}, "refused").wait();
    EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("table MID is being loaded by another program"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out.find("Уже есть такая таблица"), std::string::npos) << refused.out;
    EXPECT_EQ(count("MID"), std::to_string(visible));

    const CliRun other = Child(dir_, {"OTHER"}, "other").wait();
    EXPECT_EQ(other.status, 0) << other.err;
}

TEST_F(CliDatabase, TwoLoadsOfOneTableAtOnceNeverBothLoad) {
    const long visible = write_table("MID", 20000);
    ASSERT_EQ(Child(dir_, {"MID"}, "first").wait().status, 0);
    const std::string distinct = count("(SELECT DISTINCT * FROM MID)");
    int overlapping = 0;
    for (int round = 0; round < 5; ++round) {
        Child one(dir_, {"--yes", "MID"}, "one"), two(dir_, {"--yes", "MID"}, "two");
        const CliRun runs[] = {one.wait(), two.wait()};
        int loaded = 0;
        for (const CliRun &run : runs) {
            if (run.status == 0) {
                ++loaded;
                EXPECT_NE(run.out.find(kEndMessage), std::string::npos) << run.out;
            } else {
                EXPECT_EQ(run.status, 2) << run.out << run.err;
                EXPECT_NE(run.err.find("table MID is being loaded by another program"), std::string::npos)
                    << run.err;
                EXPECT_EQ(run.out.find(kEndMessage), std::string::npos) << run.out;
            }
        }
        EXPECT_GE(loaded, 1) << "round " << round;
        overlapping += loaded == 1;
        EXPECT_EQ(count("MID"), std::to_string(visible)) << "round " << round;
        EXPECT_EQ(count("(SELECT DISTINCT * FROM MID)"), distinct) << "round " << round;
    }
    std::printf("%d of 5 rounds ran both loads at the same time\n", overlapping);
}

}  // namespace
