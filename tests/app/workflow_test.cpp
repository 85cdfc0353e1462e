// The button's workflow: refusals, connection, replacing an existing table, checks before any change.
#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "app/load/workflow.h"
#include "tests/app/load_fixture.h"

namespace {

using apptest::LoadTest;
using apptest::RecordingSide;
using apptest::sqlite_exec;
using apptest::sqlite_rows;
using testsupport::DbfField;
using testsupport::DbfRecord;
using Rows = std::vector<std::vector<std::string>>;

const char kConfirm[] = "         Уже есть такая таблица\r                 Перекрывать ???";

class WorkflowTest : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        side_.uid = "scott/tiger";
        side_.base = "test.db";
        write_table("KADR", {{"FAM", 'C', 12}, {"OKLAD", 'N', 8, 2}}, {{{"Sokolov", "100.5"}}, {{"Petrov", ""}}});
    }

    app::ClickEnd press(const std::string &table) {
        side_.table = table;
        return workflow_.Button1Click();
    }

    RecordingSide side_;
    app::Workflow workflow_{side_};
};

TEST_F(WorkflowTest, RefusesTableNamesBeforeTouchingAnything) {
    const struct {
        const char *name;
        const char *box;
    } cases[] = {
        {"", "Не задано имя таблицы !"},     {"0", "Не задано имя таблицы !"},
        {"000", "Не задано имя таблицы !"},  {".", "Не задано имя таблицы !"},
        {"   ", "Не задано имя таблицы !"},  {"1ABC", "Неверное имя таблицы !"},
        {"A-B", "Неверное имя таблицы !"},   {"KA DR", "Неверное имя таблицы !"},
        {"KA'DR", "Неверное имя таблицы !"}, {" KADR", "Неверное имя таблицы !"},
        {"KADR.dbf", "Неверное имя таблицы !"}, {"NOFILE", "Нет файла NOFILE.dbf !"},
    };
    for (const auto &c : cases) {
        boxes_->boxes.clear();
        EXPECT_EQ(press(c.name), app::ClickEnd::Refused) << c.name;
        ASSERT_EQ(boxes_->boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes_->boxes[0].text, c.box) << c.name;
        EXPECT_EQ(boxes_->boxes[0].caption, "VESKAR");
        EXPECT_EQ(boxes_->boxes[0].flags, MB_OK);
    }
    EXPECT_FALSE(side_.panel_shown);
    EXPECT_EQ(side_.repaints, 0);
    EXPECT_TRUE(workflow_.MainConnect.ConnectionString.empty());
    EXPECT_FALSE(apptest::file_exists("test.db"));
}

TEST_F(WorkflowTest, RefusesAUserPasswordWithoutTwoItemsAndLeavesThePanelShown) {
    for (const char *uid : {"", "scott", "scott/", "/"}) {
        side_.uid = uid;
        boxes_->boxes.clear();
        EXPECT_EQ(press("KADR"), app::ClickEnd::Refused) << uid;
        ASSERT_EQ(boxes_->boxes.size(), 1u);
        EXPECT_EQ(boxes_->boxes[0].text, "Неверное имя пользователя и пароль");
        EXPECT_EQ(boxes_->boxes[0].caption, "VESKAR");
    }
    EXPECT_TRUE(side_.panel_shown);
    EXPECT_EQ(side_.panel_top, 98);
    EXPECT_EQ(side_.panel_caption, "Соединение с ORACLE");
    EXPECT_EQ(side_.repaints, 4);
    EXPECT_FALSE(apptest::file_exists("test.db"));
}

TEST_F(WorkflowTest, LoadsAndAPressWithTheSameFieldsKeepsTheConnection) {
    EXPECT_EQ(press("KADR"), app::ClickEnd::Loaded);
    EXPECT_FALSE(side_.panel_shown);
    EXPECT_EQ(side_.repaints, 2);
    ASSERT_EQ(boxes_->boxes.size(), 1u);
    EXPECT_EQ(boxes_->boxes[0].text, "Таблица загружена в ORACLE");
    EXPECT_EQ(boxes_->boxes[0].caption, "MIRTAL");
    EXPECT_EQ(boxes_->boxes[0].flags, MB_OK);
    EXPECT_EQ(sqlite_rows("test.db", "SELECT FAM, OKLAD FROM kadr"), (Rows{{"Sokolov", "100.5"}, {"Petrov", "0"}}));
    const std::string connection = workflow_.MainConnect.ConnectionString;
    EXPECT_EQ(connection, "Provider=MSDAORA.1;Password=tiger;Persist Security Info=True;User ID=scott;Data Source=test.db");

    // The table typed in lower case is found upper-cased, over the same connection.
    boxes_->answer({IDYES});
    write_table("kadr", {{"FAM", 'C', 12}}, {{{"Sidorov"}}});
    EXPECT_EQ(press("kadr"), app::ClickEnd::Loaded);
    EXPECT_EQ(boxes_->boxes[1].text, kConfirm);
    EXPECT_EQ(workflow_.MainConnect.ConnectionString, connection);
    EXPECT_TRUE(workflow_.MainConnect.Connected());
    EXPECT_EQ(sqlite_rows("test.db", "SELECT name, sql FROM sqlite_master WHERE type='table'"),
              (Rows{{"kadr", "CREATE TABLE kadr (FAM VARCHAR(12) )"}}));

    // Changed fields connect anew: the load goes to the database now named, without the question.
    side_.base = "other.db";
    side_.uid = "a/b/c";
    EXPECT_EQ(press("kadr"), app::ClickEnd::Loaded);
    EXPECT_EQ(boxes_->boxes.size(), 4u);  // the question, then the end message of each load
    EXPECT_EQ(workflow_.MainConnect.ConnectionString,
              "Provider=MSDAORA.1;Password=b;Persist Security Info=True;User ID=a;Data Source=other.db");
    EXPECT_EQ(sqlite_rows("other.db", "SELECT count(*) FROM kadr"), (Rows{{"1"}}));

    // The pair must still be a pair.
    side_.uid = "nouser";
    EXPECT_EQ(press("KADR"), app::ClickEnd::Refused);
}

TEST_F(WorkflowTest, PasswordWithSeparatorsCannotAddAKey) {
    side_.uid = "scott/x;Data Source=evil.db;";
    EXPECT_EQ(press("KADR"), app::ClickEnd::Loaded);
    EXPECT_FALSE(apptest::file_exists("evil.db"));
    EXPECT_EQ(sqlite_rows("test.db", "SELECT count(*) FROM KADR"), (Rows{{"2"}}));
}

TEST_F(WorkflowTest, ExistingTableAnsweredNoStaysAsItWas) {
    sqlite_exec("test.db", "CREATE TABLE KADR (OLD VARCHAR(5)); INSERT INTO KADR VALUES ('keep');");
    EXPECT_EQ(press("KADR"), app::ClickEnd::NotReplaced);
    ASSERT_EQ(boxes_->boxes.size(), 1u);
    EXPECT_EQ(boxes_->boxes[0].text, kConfirm);
    EXPECT_EQ(boxes_->boxes[0].caption, "VESKAR");
    EXPECT_EQ(boxes_->boxes[0].flags, MB_YESNO | MB_DEFBUTTON2);
    EXPECT_FALSE(side_.progress_shown);
    EXPECT_EQ(sqlite_rows("test.db", "SELECT * FROM KADR"), (Rows{{"keep"}}));
}

TEST_F(WorkflowTest, ExistingTableAnsweredYesIsReplaced) {
    sqlite_exec("test.db", "CREATE TABLE KADR (OLD VARCHAR(5)); INSERT INTO KADR VALUES ('gone');");
    boxes_->answer({IDYES});
    EXPECT_EQ(press("KADR"), app::ClickEnd::Loaded);
    EXPECT_EQ(side_.repaints, 3);
    EXPECT_EQ(sqlite_rows("test.db", "SELECT sql FROM sqlite_master WHERE name='KADR'"),
              (Rows{{"CREATE TABLE KADR (FAM VARCHAR(12),OKLAD NUMBER(8,2) )"}}));
    EXPECT_EQ(sqlite_rows("test.db", "SELECT count(*) FROM KADR"), (Rows{{"2"}}));
}

TEST_F(WorkflowTest, AStagingTableAKilledLoadLeftIsRemovedByTheNextLoad) {
    sqlite_exec("test.db", "CREATE TABLE KADR (OLD VARCHAR(5)); CREATE TABLE \"KADR NEW\" (FAM VARCHAR(12));");
    boxes_->answer({IDYES});
    EXPECT_EQ(press("KADR"), app::ClickEnd::Loaded);
    EXPECT_EQ(workflow_.report().left_behind,
              std::vector<std::string>{"removed the staging table \"KADR NEW\" that an interrupted load left behind"});
    EXPECT_EQ(sqlite_rows("test.db", "SELECT name FROM sqlite_master ORDER BY name"), (Rows{{"KADR"}}));
    EXPECT_EQ(sqlite_rows("test.db", "SELECT count(*) FROM KADR"), (Rows{{"2"}}));
}

// A swap killed halfway leaves the old table under its retired name: put back when the table is
// missing, dropped when the new one took its place.
TEST_F(WorkflowTest, AnOldTableAKilledSwapLeftIsPutBackOrRemoved) {
    sqlite_exec("test.db", "CREATE TABLE \"KADR OLD\" (FAM VARCHAR(5)); INSERT INTO \"KADR OLD\" VALUES ('old');");
    boxes_->answer({IDNO});
    EXPECT_EQ(press("KADR"), app::ClickEnd::NotReplaced);
    EXPECT_EQ(workflow_.report().left_behind,
              std::vector<std::string>{"put the old table back from \"KADR OLD\", where an interrupted replace left it"});
    EXPECT_EQ(sqlite_rows("test.db", "SELECT FAM FROM KADR"), (Rows{{"old"}}));

    sqlite_exec("test.db", "CREATE TABLE \"KADR OLD\" (FAM VARCHAR(5));");
    boxes_->answer({IDNO});
    EXPECT_EQ(press("KADR"), app::ClickEnd::NotReplaced);
    EXPECT_EQ(workflow_.report().left_behind,
              std::vector<std::string>{"removed the old table \"KADR OLD\" that an interrupted replace left behind"});
    EXPECT_EQ(sqlite_rows("test.db", "SELECT name FROM sqlite_master ORDER BY name"), (Rows{{"KADR"}}));
    EXPECT_EQ(sqlite_rows("test.db", "SELECT FAM FROM KADR"), (Rows{{"old"}}));
}

// A stop asked for at each stage of a replace: the table as that stage left it, and no end message.
TEST_F(WorkflowTest, AStopBeforeTheTransferLeavesTheTableAsItsStageSays) {
    for (const auto &[stage, rows] : {std::pair{app::LoadStage::Changing, Rows{{"keep"}}},
                                      std::pair{app::LoadStage::Created, Rows{}}}) {
        sqlite_exec("test.db", "DROP TABLE IF EXISTS KADR; CREATE TABLE KADR (FAM VARCHAR(5)); "
                               "INSERT INTO KADR VALUES ('keep');");
        volatile std::sig_atomic_t stop = 0;
        app::LoadOptions options;
        options.stop = &stop;
        options.on_stage = [&stop, stage = stage](app::LoadStage reached) {
            if (reached == stage) stop = 1;
        };
        boxes_->boxes.clear();
        boxes_->answer({IDYES});
        side_.table = "KADR";
        EXPECT_EQ(workflow_.Button1Click(options), app::ClickEnd::Interrupted);
        EXPECT_EQ(sqlite_rows("test.db", "SELECT FAM FROM KADR"), rows);
        EXPECT_EQ(boxes_->boxes.size(), 1u);  // the question only
        EXPECT_EQ(sqlite_rows("test.db", "SELECT name FROM sqlite_master ORDER BY name"), (Rows{{"KADR"}}));
    }
}

TEST_F(WorkflowTest, DatabaseErrorLeavesTheClick) {
    side_.base = "/nonexistent-folder/x.db";
    EXPECT_THROW(press("KADR"), ado::EDatabaseError);
    EXPECT_TRUE(side_.panel_shown);
    EXPECT_TRUE(workflow_.MainConnect.ConnectionString.empty());  // the next press connects anew
}

// A file the loader cannot take ends the program before anything changes the
// database, even after the operator would have confirmed the replacement.
struct BadFileCase {
    const char *label;
    std::vector<DbfField> fields;
    const char *message;
};

class BadFileTest : public WorkflowTest, public testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFileTest, EndsTheProgramAndKeepsTheOldTable) {
    write_table("BAD", GetParam().fields, {{{"1", "2"}}});
    sqlite_exec("test.db", "CREATE TABLE BAD (OLD VARCHAR(5)); INSERT INTO BAD VALUES ('keep');");
    boxes_->answer({IDYES});
    EXPECT_EXIT(press("BAD"), testing::ExitedWithCode(3), std::string("System: ") + GetParam().message);
    EXPECT_EQ(sqlite_rows("test.db", "SELECT * FROM BAD"), (Rows{{"keep"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    testing::Values(BadFileCase{"logical", {{"A", 'C', 5}, {"B", 'L', 1}}, "Ora_creat - Неверный тип поля!"},
                    BadFileCase{"memo", {{"A", 'C', 5}, {"B", 'M', 10}}, "Ora_creat - Неверный тип поля!"},
                    BadFileCase{"lower", {{"A", 'n', 5}}, "Ora_creat - Неверный тип поля!"},
                    BadFileCase{"name", {{"A-B", 'C', 5}}, "Ora_creat - Ошибка в описании полей!"},
                    BadFileCase{"none", {}, "Oracreat - Отсутствует описание полей!"}),
    [](const testing::TestParamInfo<BadFileCase> &param_info) { return std::string(param_info.param.label); });

TEST_F(WorkflowTest, DamagedHeaderEndsTheProgramAndKeepsTheOldTable) {
    // The record length is smaller than the fields need: only the table engine's check sees it.
    std::string bytes = testsupport::build_dbf({{"A", 'C', 5}}, {{{"x"}}});
    bytes[10] = 3;
    testsupport::write_file(dir_ + "/BAD.dbf", bytes);
    sqlite_exec("test.db", "CREATE TABLE BAD (OLD VARCHAR(5)); INSERT INTO BAD VALUES ('keep');");
    boxes_->answer({IDYES});
    EXPECT_EXIT(press("BAD"), testing::ExitedWithCode(3), "System: Dbfuse - Ошибка в заголовке...");
    EXPECT_EQ(sqlite_rows("test.db", "SELECT * FROM BAD"), (Rows{{"keep"}}));
}

TEST_F(WorkflowTest, ReadOnlyFileLoadsAndStaysAsItWas) {
    write_table("RO", {{"A", 'C', 5}}, {{{"x"}}});
    const std::string bytes = testsupport::read_file(dir_ + "/RO.dbf");
    sqlite_exec("test.db", "CREATE TABLE RO (OLD VARCHAR(5)); INSERT INTO RO VALUES ('keep');");
    chmod((dir_ + "/RO.dbf").c_str(), 0444);
    chmod(dir_.c_str(), 0777);
    chmod((dir_ + "/test.db").c_str(), 0666);
    boxes_->answer({IDYES});
    // Root may write any file: the load runs in a child that has given up root.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
            _exit(press("RO") == app::ClickEnd::Loaded ? 0 : 10);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(sqlite_rows("test.db", "SELECT * FROM RO"), (Rows{{"x"}}));
    EXPECT_EQ(testsupport::read_file(dir_ + "/RO.dbf"), bytes);
}

TEST_F(WorkflowTest, ConnectionStringQuotesValuesThatNeedIt) {
    EXPECT_EQ(app::connection_string("u", "p", ""),
              "Provider=MSDAORA.1;Password=p;Persist Security Info=True;User ID=u;Data Source=");
    const std::string quoted = app::connection_string(" u", "a;b=c", "x.db");
    EXPECT_EQ(quoted.find("Password=a;b"), std::string::npos);
    EXPECT_NE(quoted.find("User ID=" + ado::QuoteConnectionValue(" u") + ";"), std::string::npos);
}

}  // namespace
