// The load workflow over ODBC: a throw-away MariaDB in Oracle mode, a stock PostgreSQL, and the SQLite ODBC driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/load/prepare.h"
#include "app/load/refused_record.h"
#include "app/load/workflow.h"
#include "tests/app/load_fixture.h"
#include "tests/odbc/odbc_load_fixture.h"
#include "tests/odbc/odbc_sandbox.h"

namespace {

using apptest::cp866;
using odbctest::fetch;
using odbctest::from_hex;
using testsupport::DbfField;
using testsupport::DbfRecord;
using Rows = std::vector<odbctest::Row>;

const char kConfirm[] = "         Уже есть такая таблица\r                 Перекрывать ???";
const char kLoaded[] = "Таблица загружена в ORACLE";

class OdbcLoad : public odbctest::LoadOnServer {
protected:
    // A press of "OK !" for `table`; the click's database error, if any, in `error`.
    app::ClickEnd press(const std::string &table, app::Workflow &workflow, std::string *error = nullptr) {
        side_.table = table;
        try {
            return workflow.Button1Click();
        } catch (const ado::EDatabaseError &e) {
            if (error == nullptr) throw;
            *error = e.what();
            return app::ClickEnd::Refused;
        }
    }

    void drop(const std::string &dsn, const std::string &table) {
        odbctest::run(dsn, "DROP TABLE IF EXISTS " + table);
    }

    bool box_shown(const std::string &text) const {
        for (const auto &box : boxes_->boxes)
            if (box.text == text) return true;
        return false;
    }

};

// What differs between the servers in the tests that run on each.
struct Server {
    const char *dsn;
    const char *name;
    const char *columns;                           // name, type, length, precision, scale of the table's columns
    Rows column_types;                             // of ODBCTYPES
    const char *overflow;                          // the server's words for a number too large for its column
};

// Test names and failures name the server.
void PrintTo(const Server &server, std::ostream *out) { *out << server.name; }

const Server kServers[] = {
    {odbctest::kMariaDb, "MariaDb",
     "SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE FROM "
     "information_schema.COLUMNS WHERE TABLE_SCHEMA='veskar' AND TABLE_NAME='ODBCTYPES' ORDER BY ORDINAL_POSITION",
     {{"FAM", "varchar", "300", std::nullopt, std::nullopt},
      {"OKLAD", "decimal", std::nullopt, "12", "2"},
      {"KOL", "decimal", std::nullopt, "5", "0"},
      {"DATR", "decimal", std::nullopt, "8", "0"}},
     "Out of range value for column 'SUMMA'"},
    {odbctest::kPostgreSql, "PostgreSql",
     "SELECT column_name, data_type, character_maximum_length, numeric_precision, numeric_scale FROM "
     "information_schema.columns WHERE table_schema=current_schema() AND table_name='odbctypes' "
     "ORDER BY ordinal_position",
     {{"fam", "character varying", "300", std::nullopt, std::nullopt},
      {"oklad", "numeric", std::nullopt, "12", "2"},
      {"kol", "numeric", std::nullopt, "5", "0"},
      {"datr", "numeric", std::nullopt, "8", "0"}},
     "numeric field overflow"},
};

// The load on each server: MariaDB in Oracle mode and a stock PostgreSQL.
class OdbcServerLoad : public OdbcLoad, public testing::WithParamInterface<Server> {
protected:
    std::string server() const override { return GetParam().dsn; }
    std::string dsn() const { return server(); }
};

TEST_P(OdbcServerLoad, ExistenceTestThenNoKeepsTheTableAndYesReplacesIt) {
    drop(dsn(), "ODBCREPL");
    write_table("ODBCREPL", {{"FAM", 'C', 12}, {"N", 'N', 3}}, {{{cp866("Иванов"), "1"}}, {{"Petrov", "2"}}});

    app::Workflow workflow(side_);
    ASSERT_EQ(press("ODBCREPL", workflow), app::ClickEnd::Loaded);
    EXPECT_FALSE(box_shown(kConfirm));
    EXPECT_TRUE(box_shown(kLoaded));
    EXPECT_EQ(app::Ora_exist("odbcrepl", workflow.ADO1), 1);
    EXPECT_EQ(app::Ora_exist("ODBCNONE", workflow.ADO1), 0);

    write_table("ODBCREPL", {{"FAM", 'C', 12}, {"N", 'N', 3}}, {{{"Sokolov", "3"}}});
    boxes_->boxes.clear();
    boxes_->answer({IDNO});
    EXPECT_EQ(press("ODBCREPL", workflow), app::ClickEnd::NotReplaced);
    ASSERT_EQ(boxes_->boxes.size(), 1u);
    EXPECT_EQ(boxes_->boxes[0].text, kConfirm);
    EXPECT_EQ(boxes_->boxes[0].flags, MB_YESNO | MB_DEFBUTTON2);
    EXPECT_EQ(fetch(dsn(), "SELECT N FROM ODBCREPL ORDER BY N"), (Rows{{"1"}, {"2"}}));

    boxes_->answer({IDYES});
    EXPECT_EQ(press("ODBCREPL", workflow), app::ClickEnd::Loaded);
    EXPECT_EQ(fetch(dsn(), "SELECT FAM, N FROM ODBCREPL"), (Rows{{"Sokolov", "3"}}));
}

// --atomic on MariaDB: the staging table is swapped in by RENAME TABLE, or dropped after a refusal.
TEST_F(OdbcLoad, AnAtomicLoadSwapsTheWholeTableInOrLeavesTheOldOne) {
    drop(odbctest::kMariaDb, "ODBCATOM");
    odbctest::run(odbctest::kMariaDb, "CREATE TABLE ODBCATOM (N NUMBER(5))");
    odbctest::run(odbctest::kMariaDb, "INSERT INTO ODBCATOM VALUES (1)");
    const auto load = [&](bool append) {
        app::LoadOptions options;
        options.atomic = true;
        options.append = append;
        side_.table = "ODBCATOM";
        boxes_->answer({IDYES});
        app::Workflow workflow(side_);
        return workflow.Button1Click(options);
    };
    const auto leftovers = [] {
        return fetch(odbctest::kMariaDb, "SELECT COUNT(*) FROM TAB WHERE TNAME LIKE 'ODBCATOM %'");
    };

    write_table("ODBCATOM", {{"N", 'N', 5}}, {{{"2"}}, {{"abc"}}, {{"4"}}});
    for (const bool append : {false, true}) {
        try {
            load(append);
            ADD_FAILURE() << "abc was taken";
        } catch (const app::ERecordRefused &refused) {
            EXPECT_EQ(refused.record(), 2);
        }
        EXPECT_EQ(fetch(odbctest::kMariaDb, "SELECT N FROM ODBCATOM"), (Rows{{"1"}}));
        EXPECT_EQ(leftovers(), (Rows{{"0"}}));
    }

    write_table("ODBCATOM", {{"N", 'N', 5}}, {{{"2"}}, {{"3"}}});
    EXPECT_EQ(load(true), app::ClickEnd::Loaded);
    EXPECT_EQ(fetch(odbctest::kMariaDb, "SELECT N FROM ODBCATOM ORDER BY N"), (Rows{{"1"}, {"2"}, {"3"}}));
    EXPECT_EQ(load(false), app::ClickEnd::Loaded);
    EXPECT_EQ(fetch(odbctest::kMariaDb, "SELECT N FROM ODBCATOM ORDER BY N"), (Rows{{"2"}, {"3"}}));
    EXPECT_EQ(leftovers(), (Rows{{"0"}}));
}

TEST_P(OdbcServerLoad, ReplaceWorksWhateverTheLetterCaseOfTheName) {
    drop(dsn(), "ODBCCASE");
    write_table("odbccase", {{"N", 'N', 3}}, {{{"1"}}, {{"2"}}});
    write_table("ODBCCASE", {{"N", 'N', 3}}, {{{"3"}}});
    app::Workflow workflow(side_);
    ASSERT_EQ(press("odbccase", workflow), app::ClickEnd::Loaded);

    boxes_->answer({IDYES});
    std::string error;
    EXPECT_EQ(press("ODBCCASE", workflow, &error), app::ClickEnd::Loaded) << error;
    EXPECT_TRUE(box_shown(kConfirm));
    EXPECT_EQ(fetch(dsn(), "SELECT N FROM odbccase"), (Rows{{"3"}}));
}

TEST_P(OdbcServerLoad, CreatedColumnTypes) {
    drop(dsn(), "ODBCTYPES");
    write_table("ODBCTYPES", {{"FAM", 'C', 300}, {"OKLAD", 'N', 12, 2}, {"KOL", 'N', 5}, {"DATR", 'D', 8}},
                {{{"x", "1.5", "2", "19991231"}}});
    app::Workflow workflow(side_);
    ASSERT_EQ(press("ODBCTYPES", workflow), app::ClickEnd::Loaded);
    EXPECT_EQ(fetch(dsn(), GetParam().columns), GetParam().column_types);
}

TEST_P(OdbcServerLoad, EveryValueReadsBackExactly) {
    drop(dsn(), "ODBCVALS");
    const std::vector<DbfField> fields = {{"K", 'N', 3}, {"FAM", 'C', 40}, {"SUMMA", 'N', 9, 2}, {"DATR", 'D', 8}};
    struct Case {
        std::string fam_cp866, summa, datr;
        std::string fam, summa_back;
        std::optional<std::string> datr_back;
    };
    const std::vector<Case> cases = {
        {cp866("Щукина Юлия"), "12.50", "19991231", "Щукина Юлия", "12.50", "19991231"},
        {"O'Connor d'Arc", "-0", "", "O'Connor d'Arc", "0.00", std::nullopt},
        {"C:\\DOS\\TEMP\\", "", "20000101", "C:\\DOS\\TEMP\\", "0.00", "20000101"},
        {"a;b;DSN=x;", ".", "        ", "a;b;DSN=x;", "0.00", std::nullopt},
        {"Limit", "  7", "19450509", "L\u0456m\u0456t", "7.00", "19450509"},
        {"000", "1", "19450509", " ", "1.00", "19450509"},
        {cp866("Їжак Єва"), "2", "19450509", "Їжак Єва", "2.00", "19450509"},
    };
    std::vector<DbfRecord> records;
    for (std::size_t i = 0; i < cases.size(); ++i)
        records.push_back({{std::to_string(i), cases[i].fam_cp866, cases[i].summa, cases[i].datr}});
    records.push_back({{"99", "deleted", "1", ""}, true});
    write_table("ODBCVALS", fields, records);

    app::Workflow workflow(side_);
    ASSERT_EQ(press("ODBCVALS", workflow), app::ClickEnd::Loaded);
    const Rows rows = fetch(dsn(), "SELECT K, " + odbctest::hex(dsn(), "FAM") + ", SUMMA, DATR FROM ODBCVALS ORDER BY K");
    ASSERT_EQ(rows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].fam);
        EXPECT_EQ(from_hex(rows[i][1].value_or("?")), cases[i].fam);
        EXPECT_EQ(rows[i][2], cases[i].summa_back);
        EXPECT_EQ(rows[i][3], cases[i].datr_back);
    }
}

TEST_P(OdbcServerLoad, RefusedValueStopsTheTransferAndKeepsEarlierRows) {
    drop(dsn(), "ODBCSTOP");
    write_table("ODBCSTOP", {{"K", 'N', 3}, {"SUMMA", 'N', 6, 2}},
                {{{"1", "1.25"}}, {{"2", "999.99"}}, {{"3", "999999"}}, {{"4", "1"}}});
    app::Workflow workflow(side_);
    std::string error;
    EXPECT_EQ(press("ODBCSTOP", workflow, &error), app::ClickEnd::Refused);
    // The text the window's box shows is the server's own, with nothing put before it.
    EXPECT_EQ(error.rfind("SQLSTATE 22003", 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().overflow), std::string::npos) << error;
    EXPECT_EQ(error.find(odbctest::password(dsn())), std::string::npos);
    EXPECT_FALSE(box_shown(kLoaded));
    EXPECT_TRUE(side_.progress_shown);
    EXPECT_EQ(fetch(dsn(), "SELECT K, SUMMA FROM ODBCSTOP ORDER BY K"),
              (Rows{{"1", "1.25"}, {"2", "999.99"}}));
}

INSTANTIATE_TEST_SUITE_P(Servers, OdbcServerLoad, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<Server> &server) { return std::string(server.param.name); });

TEST_F(OdbcLoad, ConnectionFailuresGiveAClearMessageAndTheProgramGoesOn) {
    write_table("ODBCCONN", {{"N", 'N', 3}}, {{{"1"}}});
    const std::string good_uid = side_.uid;
    const struct {
        const char *what, *base;
        std::string uid, state, text;
    } cases[] = {
        {"wrong password", odbctest::kMariaDb, "veskar/wrong;PWD=x", "SQLSTATE 28000", "Access denied"},
        {"unknown data source", "VESKAR_NO_SUCH", good_uid, "SQLSTATE IM002", "Data source name not found"},
        {"stopped server", odbctest::kStoppedServer, good_uid, "SQLSTATE HY000", "Can't connect"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        side_.base = c.base;
        side_.uid = c.uid;
        app::Workflow workflow(side_);
        std::string error;
        EXPECT_EQ(press("ODBCCONN", workflow, &error), app::ClickEnd::Refused);
        EXPECT_NE(error.find(c.state), std::string::npos) << error;
        EXPECT_NE(error.find(c.text), std::string::npos) << error;
        EXPECT_EQ(error.find(odbctest::password()), std::string::npos) << error;
        EXPECT_EQ(error.find("wrong;PWD"), std::string::npos) << error;

        // A second press on the same window reuses the failed connection: an error, no crash.
        std::string again;
        EXPECT_EQ(press("ODBCCONN", workflow, &again), app::ClickEnd::Refused);
        EXPECT_FALSE(again.empty());
    }
    drop(odbctest::kMariaDb, "ODBCCONN");
    side_.base = odbctest::kMariaDb;
    side_.uid = good_uid;
    app::Workflow workflow(side_);
    EXPECT_EQ(press("ODBCCONN", workflow), app::ClickEnd::Loaded);
}

// A server of this test's own, stopped whatever the test's outcome.
class SecondServer {
public:
    explicit SecondServer(std::string dir) : dir_(std::move(dir)) { script("start"); }
    SecondServer(const SecondServer &) = delete;
    SecondServer &operator=(const SecondServer &) = delete;
    ~SecondServer() { stop(); }

    void stop() {
        if (!running_) return;
        running_ = false;
        script("stop");
    }
    std::string password() const { return testsupport::read_file(dir_ + "/password"); }
    std::string ini() const { return dir_ + "/odbc.ini"; }

private:
    void script(const std::string &command) {
        // Bounded like every child of a test; a server it starts is left to the stop that follows.
        const std::string line = "timeout -k 5 100 '" VESKAR_SOURCE_DIR "/scripts/mariadb-sandbox.sh' " + command +
                                 " '" + dir_ + "' >/dev/null";
        if (std::system(line.c_str()) != 0) throw std::runtime_error("mariadb-sandbox.sh " + command + " failed");
        running_ = command == "start";
    }

    std::string dir_;
    bool running_ = false;
};

TEST_F(OdbcLoad, ServerStoppedAfterConnectingGivesAClearMessageAndNoCrash) {
    SecondServer server(dir_ + "/server");
    // Its VESKAR_MARIADB comes before the shared one while this test runs.
    struct IniOverride {
        std::string shared = std::getenv("ODBCINI");
        explicit IniOverride(const std::string &ini) { setenv("ODBCINI", ini.c_str(), 1); }
        ~IniOverride() { setenv("ODBCINI", shared.c_str(), 1); }
    } ini_override(server.ini());
    side_.uid = std::string(odbctest::kUser) + "/" + server.password();
    write_table("ODBCGONE", {{"N", 'N', 3}}, {{{"1"}}});

    app::Workflow workflow(side_);
    EXPECT_EQ(press("ODBCGONE", workflow), app::ClickEnd::Loaded);
    server.stop();
    std::string error;
    EXPECT_EQ(press("ODBCGONE", workflow, &error), app::ClickEnd::Refused);
    EXPECT_NE(error.find("SQLSTATE"), std::string::npos) << error;
    // The driver's own words for a connection whose server went away.
    EXPECT_TRUE(error.find("gone away") != std::string::npos || error.find("Lost connection") != std::string::npos ||
                error.find("Broken pipe") != std::string::npos)
        << error;
    std::string again;
    EXPECT_EQ(press("ODBCGONE", workflow, &again), app::ClickEnd::Refused);
    EXPECT_FALSE(again.empty());
}

TEST_F(OdbcLoad, SqliteDriverLoadsCyrillicIntact) {
    odbctest::run(odbctest::kSqlite, "CREATE VIEW IF NOT EXISTS TAB AS SELECT UPPER(name) AS TNAME "
                                     "FROM sqlite_master WHERE type='table'");
    drop(odbctest::kSqlite, "ODBCLITE");
    write_table("ODBCLITE", {{"FAM", 'C', 30}, {"OKLAD", 'N', 8, 2}, {"DATR", 'D', 8}},
                {{{cp866("Щукина Юлия"), "12.50", "19991231"}}, {{"O'Connor", "", ""}}});
    side_.base = odbctest::kSqlite;
    app::Workflow workflow(side_);
    ASSERT_EQ(press("ODBCLITE", workflow), app::ClickEnd::Loaded);
    const Rows rows = fetch(odbctest::kSqlite, "SELECT hex(FAM), OKLAD, DATR FROM ODBCLITE ORDER BY rowid");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(from_hex(rows[0][0].value_or("?")), "Щукина Юлия");
    EXPECT_EQ(from_hex(rows[1][0].value_or("?")), "O'Connor");
    EXPECT_EQ(rows[1][2], std::nullopt);

    boxes_->answer({IDYES});
    EXPECT_EQ(press("ODBCLITE", workflow), app::ClickEnd::Loaded);
    EXPECT_TRUE(box_shown(kConfirm));
    EXPECT_EQ(fetch(odbctest::kSqlite, "SELECT COUNT(*) FROM ODBCLITE"), (Rows{{"2"}}));
}

}  // namespace
