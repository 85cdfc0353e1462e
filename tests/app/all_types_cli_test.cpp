// veskar-cli --all-types and the setting AllTypes=1, run as a child process, and how the setting is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/cli/options.h"
#include "app/load/settings.h"
#include "tests/app/load_fixture.h"
#include "tests/support/memo_writer.h"

namespace {

using apptest::sqlite_rows;
using Rows = std::vector<std::vector<std::string>>;

class AllTypesCli : public testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::make_temp_dir("veskar-all-types");
        std::filesystem::create_directories(dir_ + "/config/veskar");
        const testsupport::MemoFile memo = testsupport::build_dbt3({"a memo"});
        testsupport::DbfOptions options;
        options.version = 0x83;
        testsupport::write_dbf(dir_ + "/GOODS.dbf", {{"NAME", 'C', 5}, {"OK", 'L', 1}, {"NOTE", 'M', 10}},
                               {{{"a", "Y", testsupport::memo_pointer(memo.blocks[0])}}}, options);
        testsupport::write_file(dir_ + "/GOODS.DBT", memo.bytes);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Exit status of veskar-cli with `arguments` in the working folder; its
    // standard output and error go to `output_`.
    int run(const std::string &arguments) {
        // Bounded like every child of a test (timeout's 124 then fails the test).
        const std::string command = "cd '" + dir_ + "' && timeout -k 5 60 env -i VESKAR_UID=u/p XDG_CONFIG_HOME='" + dir_ +
                                    "/config' HOME='" + dir_ + "' " + VESKAR_CLI + " " + arguments +
                                    " </dev/null >.out 2>&1";
        const int status = std::system(command.c_str());
        output_ = testsupport::read_file(dir_ + "/.out");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void write_settings(const std::string &text) {
        const std::string path = dir_ + "/config/veskar/veskar.conf";
        testsupport::write_file(path, text);
        chmod(path.c_str(), 0600);
    }

    std::string dir_;
    std::string output_;
};

TEST_F(AllTypesCli, WithoutTheOptionTheTableIsRefusedAsBefore) {
    EXPECT_EQ(run("--yes GOODS"), 3);
    EXPECT_NE(output_.find("System: Ora_creat - Неверный тип поля!"), std::string::npos) << output_;
    write_settings("AllTypes=0\n");
    EXPECT_EQ(run("--yes GOODS"), 3);
}

TEST_F(AllTypesCli, TheOptionOrTheSettingLoadsIt) {
    EXPECT_EQ(run("--all-types --yes GOODS"), 0) << output_;
    EXPECT_EQ(sqlite_rows(dir_ + "/veskar.db", "SELECT NAME, OK, NOTE FROM GOODS"), (Rows{{"a", "T", "a memo"}}));

    write_settings("AllTypes=1\n");
    EXPECT_EQ(run("--yes GOODS"), 0) << output_;
    EXPECT_EQ(sqlite_rows(dir_ + "/veskar.db", "SELECT count(*) FROM GOODS"), (Rows{{"1"}}));
}

TEST_F(AllTypesCli, AMissingMemoFileIsStatusThreeAndTheOldTableStays) {
    EXPECT_EQ(run("--all-types --yes GOODS"), 0) << output_;
    std::filesystem::remove(dir_ + "/GOODS.DBT");
    EXPECT_EQ(run("--all-types --yes GOODS"), 3);
    EXPECT_NE(output_.find("System: Memo - Нет файла заметок GOODS.dbt (таблица GOODS, поле NOTE)"), std::string::npos)
        << output_;
    EXPECT_EQ(sqlite_rows(dir_ + "/veskar.db", "SELECT NOTE FROM GOODS"), (Rows{{"a memo"}}));
}

TEST_F(AllTypesCli, DescribeShowsTheStatementAndTheChecksOfSuchALoad) {
    EXPECT_EQ(run("--describe GOODS"), 3);
    EXPECT_EQ(run("--describe --all-types GOODS"), 0) << output_;
    EXPECT_NE(output_.find("CREATE TABLE GOODS (NAME VARCHAR(5),OK CHAR(1),NOTE CLOB )"), std::string::npos)
        << output_;
    std::filesystem::remove(dir_ + "/GOODS.DBT");
    EXPECT_EQ(run("--describe --all-types GOODS"), 3);
    EXPECT_NE(output_.find("Memo - Нет файла заметок GOODS.dbt (таблица GOODS, поле NOTE)"), std::string::npos)
        << output_;
}

// The writer's system field (type 0, flag 0x01) is no column; byte 18 alone, which other writers fill with junk, is no mark.
TEST_F(AllTypesCli, TheWritersSystemFieldIsLeftOutAndItsBytesStillCount) {
    testsupport::DbfOptions options;
    options.version = 0x30;
    testsupport::write_dbf(dir_ + "/STOCK.dbf",
                           {{"NAME", 'C', 5, 0, 0x01}, {"_NullFlags", '0', 1, 0, 0x01}, {"QTY", 'N', 3, 0, 0x02}},
                           {{{"a", "\x02", "12"}}, {{"b", "\x00", "7"}}}, options);
    EXPECT_EQ(run("--yes STOCK"), 3);
    EXPECT_NE(output_.find("STOCK.dbf: field _NullFlags is a system field of its writer, no column; --all-types "
                           "leaves it out"),
              std::string::npos)
        << output_;

    EXPECT_EQ(run("--describe --all-types STOCK"), 0) << output_;
    EXPECT_NE(output_.find("_NullFlags 0      1   skipped: system field\n"), std::string::npos) << output_;
    EXPECT_NE(output_.find("CREATE TABLE STOCK (NAME VARCHAR(5),QTY NUMBER(3) )"), std::string::npos) << output_;

    EXPECT_EQ(run("--all-types --yes STOCK"), 0) << output_;
    EXPECT_EQ(sqlite_rows(dir_ + "/veskar.db", "SELECT * FROM STOCK"), (Rows{{"a", "12"}, {"b", "7"}}));
}

TEST_F(AllTypesCli, HelpDescribesTheOptionAndTheSetting) {
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(output_.find("--all-types"), std::string::npos);
    // The whole text, for the manual page, comes from the field-type table.
    const auto row = std::find_if(app::option_rows().begin(), app::option_rows().end(),
                                  [](const app::OptionRow &r) { return std::string(r.name) == "--all-types"; });
    ASSERT_NE(row, app::option_rows().end());
    for (const char *word : {"AllTypes=1", "CHAR(1)", "CLOB", "NUMBER(14)"})
        EXPECT_NE(row->manual.find(word), std::string::npos) << word;
    std::string error;
    const auto options = app::parse_cli_options({"--all-types", "A"}, error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_TRUE(options->all_types);
    EXPECT_FALSE(app::parse_cli_options({"A"}, error)->all_types);
}

TEST_F(AllTypesCli, TheSettingTakesOneOrZero) {
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    const struct {
        const char *line;
        bool all_types;
        bool warned;
    } cases[] = {{"AllTypes=1\n", true, false}, {"AllTypes = 1 \n", true, false}, {"AllTypes=0\n", false, false},
                 {"AllTypes=yes\n", false, true}, {"BaseDefault=x.db\n", false, false}};
    for (const auto &c : cases) {
        write_settings(c.line);
        const app::Settings settings = app::load_settings();
        EXPECT_EQ(settings.AllTypes, c.all_types) << c.line;
        EXPECT_EQ(!settings.warnings.empty(), c.warned) << c.line;
    }
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
