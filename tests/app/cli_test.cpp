// veskar-cli run as a child process: messages, exit statuses, the question, the password.
#include <fcntl.h>
#include <pty.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "tests/app/load_fixture.h"
#include "tests/support/child_process.h"

namespace {

using apptest::sqlite_exec;
using apptest::sqlite_rows;
using Rows = std::vector<std::vector<std::string>>;

// Far above what a load of the test tables takes, even in the sanitizer build.
constexpr std::chrono::seconds kChildLimit{30};

struct CliRun {
    int status = -1;
    std::string out, err;
};

class CliTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::make_temp_dir("veskar-cli");
        std::filesystem::copy_file(std::string(VESKAR_SOURCE_DIR) + "/samples/KADR.dbf", dir_ + "/KADR.dbf");
        env_ = {{"VESKAR_UID", "scott/tiger"}, {"XDG_CONFIG_HOME", dir_ + "/config"}, {"HOME", dir_}};
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs veskar-cli in the working folder, without a controlling terminal and
    // with no input; standard error goes to a terminal of its own when asked.
    CliRun run(const std::vector<std::string> &arguments, bool error_on_terminal = false) {
        const std::string out_path = dir_ + "/.out", err_path = dir_ + "/.err";
        int terminal = -1, terminal_side = -1;
        if (error_on_terminal && openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return {};
        }
        // A session of its own: no controlling terminal, so nobody can be asked.
        testsupport::ChildProcess child([&] {
            if (chdir(dir_.c_str()) != 0) _exit(125);
            const int in = open("/dev/null", O_RDONLY);
            const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = error_on_terminal ? terminal_side
                                              : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<std::string> environment;
            for (const auto &[name, value] : env_) environment.push_back(name + "=" + value);
            std::vector<char *> envp, argv{const_cast<char *>(VESKAR_CLI)};
            for (auto &entry : environment) envp.push_back(entry.data());
            envp.push_back(nullptr);
            std::vector<std::string> copies = arguments;
            for (auto &argument : copies) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execve(VESKAR_CLI, argv.data(), envp.data());
            _exit(126);
        }, kChildLimit);
        CliRun result;
        if (error_on_terminal) {
            close(terminal_side);
            result.err = child.read_until_end(terminal);
            close(terminal);
        }
        result.status = testsupport::exit_status(child.wait());
        EXPECT_FALSE(child.timed_out()) << "veskar-cli did not end within its limit";
        result.out = testsupport::read_file(out_path);
        if (!error_on_terminal) result.err = testsupport::read_file(err_path);
        return result;
    }

    std::string db() const { return dir_ + "/veskar.db"; }

    std::string dir_;
    std::map<std::string, std::string> env_;
};

TEST_F(CliTest, HelpAndCommandLineMistakes) {
    CliRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *word : {"--base", "--yes", "VESKAR_UID", "veskar.conf", "Exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    EXPECT_EQ(run({}).status, 1);
    CliRun wrong = run({"--password", "x", "KADR"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("never taken from the command line"), std::string::npos);
}

TEST_F(CliTest, LoadsTheSampleThenAsksBeforeReplacingIt) {
    CliRun first = run({"KADR"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "MIRTAL: Таблица загружена в ORACLE\n");
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM KADR"), (Rows{{"285"}}));

    sqlite_exec(db(), "DELETE FROM KADR WHERE TABNOM > 10");
    CliRun no = run({"KADR"});
    EXPECT_EQ(no.status, 1);
    EXPECT_NE(no.out.find("VESKAR:          Уже есть такая таблица"), std::string::npos) << no.out;
    EXPECT_NE(no.out.find("[No: no terminal to ask]"), std::string::npos) << no.out;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM KADR"), (Rows{{"10"}}));

    CliRun yes = run({"--yes", "KADR"});
    EXPECT_EQ(yes.status, 0) << yes.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM KADR"), (Rows{{"285"}}));
}

TEST_F(CliTest, ProgressBarOnlyOnATerminal) {
    CliRun drawn = run({"KADR"}, true);
    EXPECT_EQ(drawn.status, 0) << drawn.err;
    for (const char *piece : {"Соединение с ORACLE", "%", "records", "records/s", "[#"})
        EXPECT_NE(drawn.err.find(piece), std::string::npos) << piece << " in " << drawn.err;
    EXPECT_EQ(drawn.out, "MIRTAL: Таблица загружена в ORACLE\n");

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
                              "Перекрывать ???", "[Yes: assumed, no terminal]\n",
                              "MIRTAL: Таблица загружена в ORACLE\n", "VESKAR: Нет файла NOFILE.dbf !\n"}) {
        at = refused.out.find(piece, at);
        ASSERT_NE(at, std::string::npos) << piece << " in " << refused.out;
    }
}

TEST_F(CliTest, DatabaseErrorIsStatusTwoAndNeverShowsThePassword) {
    env_["VESKAR_UID"] = "scott/s3cr;et";
    CliRun failed = run({"--base", "/nonexistent-folder/x.db", "KADR"});
    EXPECT_EQ(failed.status, 2);
    EXPECT_NE(failed.err.find("veskar-cli: KADR: "), std::string::npos) << failed.err;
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

TEST_F(CliTest, FatalLibraryErrorIsStatusThree) {
    testsupport::write_dbf(dir_ + "/LOGIC.dbf", {{"A", 'C', 5}, {"OK", 'L', 1}}, {{{"a", "T"}}});
    CliRun fatal = run({"--yes", "LOGIC"});
    EXPECT_EQ(fatal.status, 3);
    EXPECT_NE(fatal.err.find("System: Ora_creat - Неверный тип поля!"), std::string::npos) << fatal.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT count(*) FROM sqlite_master WHERE name='LOGIC'"), (Rows{{"0"}}));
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

    chmod(conf.c_str(), 0600);
    CliRun own = run({"KADR"});
    EXPECT_EQ(own.status, 0) << own.err;
    EXPECT_TRUE(apptest::file_exists(dir_ + "/from-settings.db"));
}

}  // namespace
