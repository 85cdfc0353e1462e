// What veskar-cli writes and says: a script or report never over a file it reads, replaced only
// when whole, a report that cannot be written found first, --yes on a terminal, and its true lines.
#include <fcntl.h>
#include <pty.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/cli_run.h"

namespace {

using apptest::CliRun;
using apptest::sqlite_rows;
using Rows = std::vector<std::vector<std::string>>;

// Runs veskar-cli in a working folder and checks its exit status, its messages and what it leaves
// on disk. Plain runs use the inherited run; run_on_terminal serves the question asked of a
// person, and run_unprivileged a refusal that root would not meet. Contents are checked through
// read and the folder's names through entries, so a stray file shows up where the lists are
// compared. KADR.dbf is in dir_ from the start; it has 300 records and loads as 285 rows.
class CliOutputs : public apptest::CliTest {
protected:
    std::string read(const std::string &name) { return testsupport::read_file(dir_ + "/" + name); }
    // Inside the class this name hides the system call, which is why run_on_terminal says ::write.
    void write(const std::string &name, const std::string &text) { testsupport::write_file(dir_ + "/" + name, text); }

    // The names in the working folder, hidden ones too.
    std::vector<std::string> entries() {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(dir_)) {
            const std::string name = entry.path().filename().string();
            if (name != ".out" && name != ".err") names.push_back(name);
        }
        // directory_iterator gives no fixed order, and callers compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    // veskar-cli with a pseudo-terminal as its controlling terminal and its
    // standard streams, `typed` already typed on it; what it wrote there.
    CliRun run_on_terminal(const std::vector<std::string> &arguments, const std::string &typed) {
        int terminal = -1, terminal_side = -1;
        if (openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return {};
        }
        const pid_t child = spawn_prepared(arguments, [&] {
            // Makes this the controlling terminal, so that opening /dev/tty reaches it too; only a
            // session leader may do so.
            ioctl(terminal_side, TIOCSCTTY, 0);  // a session leader already
            for (int fd = 0; fd <= 2; ++fd) dup2(terminal_side, fd);
        });
        // The parent must drop its copy: while that stays open, reading the other side would not
        // come to an end after the child exits.
        close(terminal_side);
        if (::write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) ADD_FAILURE();
        CliRun result;
        // Read before waiting: a child that fills the terminal's buffer blocks until someone
        // reads, so waiting first could hang.
        result.out = child_of(child)->read_until_end(terminal);
        close(terminal);
        result.status = wait_for(child);
        return result;
    }

    // veskar-cli as the user nobody where the test runs as root, whom permissions do not hold for.
    CliRun run_unprivileged(const std::vector<std::string> &arguments) {
        const std::string err_path = dir_ + "/.err";
        const pid_t child = spawn_prepared(arguments, [&] {
            // Opened before root is given up, since the user nobody may have no right to create
            // files in dir_; the descriptor stays usable afterwards.
            const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            dup2(err, 2);
            // The group goes first, because after setuid the process may no longer change it.
            // _exit ends the child without running the exit handlers it inherited from the test.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(124);
        });
        CliRun result;
        result.status = wait_for(child);
        result.err = testsupport::read_file(err_path);
        return result;
    }
};

TEST_F(CliOutputs, AScriptOrReportNamingAFileTheRunReadsIsRefusedBeforeAnythingIsWritten) {
    const std::string table = read("KADR.dbf");
    write("KADR.DBT", "memo");
    write("KADR.cpg", "866");
    write("FAM.NTX", "index");
    // A hard link and a symbolic link give the table other names, so comparing path texts would
    // not be enough to catch them.
    ASSERT_EQ(link((dir_ + "/KADR.dbf").c_str(), (dir_ + "/linked.sql").c_str()), 0);
    ASSERT_EQ(symlink("KADR.dbf", (dir_ + "/pointing.csv").c_str()), 0);
    const std::vector<std::vector<std::string>> cases = {
        {"--yes", "--sql", "KADR.dbf", "KADR"},
        {"--sql", "KADR.dbf", "./KADR.dbf"},
        {"--sql", "KADR.DBT", "KADR"},
        {"--sql", "KADR.cpg", "KADR"},
        {"--sql", "FAM.NTX", "KADR"},
        {"--sql", "linked.sql", "KADR"},  // another name of the table file
        {"--sql", "-", "--report", "pointing.csv", "KADR"},
        {"--sql", "MISSING.dbf", "MISSING"},  // not there yet, but read once written
        {"--sql", "same.csv", "--report", "same.csv", "KADR"},
    };
    for (const std::vector<std::string> &arguments : cases) {
        const std::vector<std::string> before = entries();
        const CliRun refused = run(arguments);
        EXPECT_EQ(refused.status, 1) << arguments[1] << refused.err;
        EXPECT_NE(refused.err.find("nothing was loaded"), std::string::npos) << arguments[1] << refused.err;
        // Names alone would not show an overwritten file, hence the content checks that follow.
        EXPECT_EQ(entries(), before) << arguments[1];
        EXPECT_EQ(read("KADR.dbf"), table) << arguments[1];
        EXPECT_EQ(read("KADR.DBT"), "memo");
        EXPECT_EQ(read("KADR.cpg"), "866");
        EXPECT_EQ(read("FAM.NTX"), "index");
    }
}

TEST_F(CliOutputs, AScriptReplacesItsFileOnlyWhenTheRunWroteATable) {
    write("old.sql", "the earlier script\n");
    // A mode that a newly created file would seldom get, so finding it again after the replacement
    // shows that it was carried over.
    ASSERT_EQ(chmod((dir_ + "/old.sql").c_str(), 0640), 0);
    const CliRun nothing = run({"--sql", "old.sql", "MISSING"});
    EXPECT_EQ(nothing.status, 1) << nothing.err;
    EXPECT_EQ(read("old.sql"), "the earlier script\n");
    EXPECT_NE(nothing.err.find("old.sql: left as it was: no table was written"), std::string::npos) << nothing.err;

    const CliRun written = run({"--sql", "old.sql", "KADR"});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_NE(read("old.sql").find("CREATE TABLE KADR"), std::string::npos);
    struct stat facts {};
    ASSERT_EQ(stat((dir_ + "/old.sql").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0640u);
    // No temporary file is left beside it.
    EXPECT_EQ(entries(), (std::vector<std::string>{"KADR.dbf", "old.sql"}));
}

TEST_F(CliOutputs, AReportThatCannotBeWrittenIsFoundBeforeTheLoadAndAnEarlierOneIsNamedWhenReplaced) {
    const CliRun unwritable = run({"--yes", "--report", "no/such/folder/run.csv", "KADR"});
    EXPECT_EQ(unwritable.status, 1) << unwritable.err;
    EXPECT_NE(unwritable.err.find("cannot be written"), std::string::npos) << unwritable.err;
    // A missing database shows that the report was tried before the load; this works only because
    // no earlier run in this test has loaded anything.
    EXPECT_FALSE(apptest::file_exists(db()));

    write("run.csv", "earlier\n");
    const CliRun replaced = run({"--yes", "--report", "run.csv", "KADR"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(replaced.err.find("run.csv: the report that was there is replaced"), std::string::npos) << replaced.err;
    // rfind from position 0 can match only at the start, so this would fail if the new report were
    // appended to the earlier text.
    EXPECT_EQ(read("run.csv").rfind("file,size,sha256,", 0), 0u) << read("run.csv");
}

TEST_F(CliOutputs, YesAnswersTheQuestionOnATerminalAndWithoutItEnterKeepsTheTable) {
    ASSERT_EQ(run({"KADR"}).status, 0);
    // One row is left so that the outcomes differ: 1 means the table was kept, 285 that it was
    // loaded again.
    sqlite_rows(db(), "DELETE FROM KADR WHERE rowid > 1");
    const CliRun kept = run_on_terminal({"KADR"}, "\n");
    EXPECT_EQ(kept.status, 1) << kept.out;
    EXPECT_NE(kept.out.find("[y/N]"), std::string::npos) << kept.out;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM KADR"), (Rows{{"1"}}));

    const CliRun replaced = run_on_terminal({"--yes", "KADR"}, "");
    EXPECT_EQ(replaced.status, 0) << replaced.out;
    EXPECT_NE(replaced.out.find("[Yes: --yes]"), std::string::npos) << replaced.out;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM KADR"), (Rows{{"285"}}));
}

TEST_F(CliOutputs, KeepGoingKeepsTheRenamingOfFields) {
    testsupport::write_dbf(dir_ + "/RUS.dbf", {{testsupport::cp866("ФАМ"), 'C', 10}}, {{{"a"}}});
    const CliRun both = run({"--yes", "--keep-going", "--rename-fields", "RUS", "KADR"});
    EXPECT_EQ(both.status, 0) << both.err;
    // The query names FAM, the Latin form of the Cyrillic field name, so it finds the value only
    // if the renaming was applied.
    EXPECT_EQ(sqlite_rows(db(), "SELECT FAM FROM RUS"), (Rows{{"a"}}));
}

TEST_F(CliOutputs, AResumePointPastTheEndOfTheFileIsRefused) {
    ASSERT_EQ(run({"KADR"}).status, 0);
    const CliRun past = run({"--append", "--start-after", "301", "KADR"});
    EXPECT_EQ(past.status, 1) << past.err;
    EXPECT_NE(past.err.find("--start-after 301 is past the end of the file, which has 300 records"),
              std::string::npos) << past.err;
    // 300 is the last point accepted: nothing remains to append, so the run succeeds and the count
    // stays 285. The limit counts records in the file, not loaded rows.
    const CliRun at_the_end = run({"--append", "--start-after", "300", "KADR"});
    EXPECT_EQ(at_the_end.status, 0) << at_the_end.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM KADR"), (Rows{{"285"}}));
}

TEST_F(CliOutputs, AFolderThatCannotBeReadIsSaidSo) {
    std::filesystem::create_directory(dir_ + "/locked");
    std::filesystem::create_directory(dir_ + "/empty");
    ASSERT_EQ(chmod((dir_ + "/locked").c_str(), 0), 0);
    // Lets the user nobody pass through dir_; otherwise the denial might come from there and not
    // from locked.
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const CliRun locked = run_unprivileged({"--describe", "locked/"});
    EXPECT_EQ(locked.status, 1);
    EXPECT_NE(locked.err.find("locked/: the folder cannot be read: Permission denied"), std::string::npos)
        << locked.err;
    const CliRun empty = run({"--describe", "empty/"});
    EXPECT_NE(empty.err.find("empty/: a folder without table files"), std::string::npos) << empty.err;
    // Gives the folder its rights back so that whatever clears dir_ can open it. The checks just
    // above are EXPECT, which goes on after a failure, so this line is still reached.
    chmod((dir_ + "/locked").c_str(), 0755);
}

}  // namespace
