// What the SQLite database answers to the loader's statements: the catalog view, types, cp1251 text, errors.
#include <gtest/gtest.h>

#include "platform/ado.h"
#include "platform/ado_backend.h"
#include "tests/platform/ado_test_support.h"

namespace {

using ado::EDatabaseError;
using ado::TADOConnection;
using ado::TADOQuery;
using ado_test::cp1251;
using ado_test::exec;
using ado_test::has_row;

class SqliteStatements : public testing::Test {
protected:
    SqliteStatements() { ado_test::open_file(connection_, path_); }

    std::string error_of(const std::string &statement) {
        try {
            exec(query_, statement);
        } catch (const EDatabaseError &error) {
            return error.what();
        }
        ADD_FAILURE() << "accepted: " << statement;
        return "";
    }

    // Statements are committed in groups; the reader sees only what is committed.
    void commit() { connection_.backend().commit_pending(); }

    ado_test::ScratchDir dir_;
    std::string path_ = dir_.file("load.db");
    TADOConnection connection_;
    TADOQuery query_{connection_};
};

TEST_F(SqliteStatements, CatalogViewAnswersWithUpperCasedNamesOnEveryConnection) {
    exec(query_, "CREATE TABLE Kadr (a)");
    exec(query_, "CREATE TABLE zarp (a)");
    EXPECT_TRUE(has_row(query_, "SELECT TNAME FROM TAB WHERE TNAME='KADR'"));
    EXPECT_TRUE(has_row(query_, "SELECT TNAME FROM TAB WHERE TNAME='ZARP'"));
    EXPECT_FALSE(has_row(query_, "SELECT TNAME FROM TAB WHERE TNAME='Kadr'"));
    EXPECT_FALSE(has_row(query_, "SELECT TNAME FROM TAB WHERE TNAME='OTHER'"));
    EXPECT_FALSE(has_row(query_, "SELECT TNAME FROM TAB WHERE TNAME LIKE 'SQLITE%'"));

    // A second connection to the same file, and the same one reopened, have it too.
    TADOConnection second;
    ado_test::open_file(second, path_);
    TADOQuery other(second);
    EXPECT_TRUE(has_row(other, "SELECT TNAME FROM TAB WHERE TNAME='KADR'"));
    exec(other, "DROP TABLE Kadr");
    EXPECT_FALSE(has_row(other, "SELECT TNAME FROM TAB WHERE TNAME='KADR'"));
    EXPECT_FALSE(has_row(query_, "SELECT TNAME FROM TAB WHERE TNAME='KADR'"));
    second.Close();
    second.Open();
    EXPECT_TRUE(has_row(other, "SELECT TNAME FROM TAB WHERE TNAME='ZARP'"));
}

TEST_F(SqliteStatements, TableNamedTabIsRefusedClearly) {
    for (const char *statement : {"CREATE TABLE TAB (a VARCHAR(10))", "CREATE TABLE tab (a)",
                                  "CREATE TABLE \"Tab\" (a)", "CREATE TABLE main.TAB (a)",
                                  "CREATE VIEW TAB AS SELECT 1", "DROP VIEW TAB"}) {
        std::string message = error_of(statement);
        EXPECT_NE(message.find("TAB"), std::string::npos) << statement << ": " << message;
        EXPECT_NE(message.find("catalog"), std::string::npos) << statement << ": " << message;
    }
    EXPECT_TRUE(has_row(query_, "SELECT count(*) FROM TAB"));
    EXPECT_EQ(ado_test::read_value(path_, "SELECT count(*) FROM sqlite_master"), "0");
    exec(query_, "CREATE TABLE TABLES (a)");  // only the name itself is taken
}

TEST_F(SqliteStatements, OracleTypesAreAcceptedAndNumbersStayNumbers) {
    exec(query_, "CREATE TABLE KADR ( FAM VARCHAR(300),SUMMA NUMBER(12,2),TABN NUMBER(5),DR NUMBER(8) )");
    exec(query_, "INSERT INTO KADR(FAM,SUMMA,TABN,DR) VALUES ('x',12.50,-0,'20240131')");
    commit();
    EXPECT_EQ(ado_test::read_value(path_, "SELECT typeof(SUMMA) || typeof(TABN) || typeof(DR) FROM KADR"),
              "realintegerinteger");
    EXPECT_EQ(ado_test::read_value(path_, "SELECT SUMMA * 2 + DR FROM KADR"), "20240156.0");
}

TEST_F(SqliteStatements, Cp1251TextIsStoredAsUtf8AndMessagesComeBackReadable) {
    exec(query_, cp1251("CREATE TABLE KADR (FAM VARCHAR(20))"));
    exec(query_, cp1251("INSERT INTO KADR(FAM) VALUES ('Петренко Ґалина Її, O''Нил №5 €')"));
    commit();
    EXPECT_EQ(ado_test::read_value(path_, "SELECT FAM FROM KADR"), "Петренко Ґалина Її, O'Нил №5 €");
    EXPECT_TRUE(has_row(query_, cp1251("SELECT 1 FROM KADR WHERE FAM LIKE 'Петренко%'")));

    std::string message = error_of(cp1251("INSERT INTO KADR(ФАМИЛИЯ) VALUES ('x')"));
    EXPECT_NE(message.find("ФАМИЛИЯ"), std::string::npos) << message;
}

// A connection told so takes UTF-8 statements, the kept inserts too, and cp1251 again when told.
TEST_F(SqliteStatements, Utf8StatementsAreTakenAsTheyStandWhenTheConnectionIsTold) {
    exec(query_, "CREATE TABLE T (V VARCHAR(40))");
    connection_.SetStatementText(ado::StatementText::Utf8);
    exec(query_, "INSERT INTO T(V) VALUES ('Müller, Łódź, Київ')");
    exec(query_, "INSERT INTO T(V) VALUES ('Straße')");
    connection_.SetStatementText(ado::StatementText::Cp1251);
    exec(query_, cp1251("INSERT INTO T(V) VALUES ('Київ')"));
    commit();
    EXPECT_EQ(ado_test::read_value(path_, "SELECT group_concat(V, '|') FROM T"), "Müller, Łódź, Київ|Straße|Київ");

    // Told before it opens, the next connection takes them from its first statement.
    TADOConnection next;
    next.SetStatementText(ado::StatementText::Utf8);
    ado_test::open_file(next, path_);
    TADOQuery other(next);
    EXPECT_TRUE(has_row(other, "SELECT 1 FROM T WHERE V='Straße'"));
}

TEST_F(SqliteStatements, LongValuesOfEverySizeSurvive) {
    exec(query_, "CREATE TABLE T (N NUMBER(8),V VARCHAR(300))");
    const char *pieces[] = {"Ж", "x", "'"};
    for (int length : {0, 1, 255, 300, 1023, 1024, 1025, 4000, 200000}) {
        std::string value, quoted;
        for (int i = 0; i < length; ++i) {
            value += pieces[i % 3];
            quoted += i % 3 == 2 ? "''" : pieces[i % 3];
        }
        exec(query_, cp1251("INSERT INTO T(N,V) VALUES (" + std::to_string(length) + ",'" + quoted + "')"));
        commit();
        std::string stored = ado_test::read_value(path_, "SELECT V FROM T WHERE N=" + std::to_string(length));
        EXPECT_EQ(stored.size(), value.size()) << length;
        EXPECT_TRUE(stored == value) << length;
    }
}

TEST_F(SqliteStatements, ErrorsCarrySqlitesMessage) {
    exec(query_, "CREATE TABLE KADR (FAM VARCHAR(20))");
    struct Case {
        const char *statement;
        const char *message_part;
    } cases[] = {
        {"INSERT INTO NOPE(A) VALUES (1)", "no such table: NOPE"},
        {"INSERT INTO KADR(FAM VALUES ('x')", "syntax error"},
        {"CREATE TABLE KADR (FAM VARCHAR(20))", "already exists"},
        {"DROP TABLE GONE", "no such table: GONE"},
        {"", "empty"},
        {"  ", "empty"},
        {"INSERT INTO KADR(FAM) VALUES ('a'); INSERT INTO KADR(FAM) VALUES ('b')", "one statement"},
    };
    for (const Case &c : cases) {
        std::string message = error_of(c.statement);
        EXPECT_NE(message.find(c.message_part), std::string::npos) << c.statement << ": " << message;
    }
    EXPECT_EQ(ado_test::count_rows(path_, "KADR"), 0);
    // A closing semicolon or comment is not a second statement.
    exec(query_, "INSERT INTO KADR(FAM) VALUES ('a;b');");
    exec(query_, "INSERT INTO KADR(FAM) VALUES ('c') -- note");
    EXPECT_THROW(has_row(query_, "SELECT * FROM NOPE"), EDatabaseError);
    EXPECT_EQ(ado_test::count_rows(path_, "KADR"), 2);
}

TEST_F(SqliteStatements, QueryTextOfSeveralLinesIsJoined) {
    query_.SQL.Clear();
    query_.SQL.Add("SELECT 1");
    query_.SQL.Add("WHERE 1 = 1");
    EXPECT_EQ(query_.SQL.Text(), "SELECT 1\nWHERE 1 = 1");
    query_.Open();
    EXPECT_FALSE(query_.Eof());
    query_.Close();
    EXPECT_TRUE(query_.Eof());
    query_.SQL.Clear();
    EXPECT_EQ(query_.SQL.Count(), 0u);
    EXPECT_THROW(query_.SQL[0], std::out_of_range);
    query_.SQL.Add("SELECT 1 WHERE 0");
    EXPECT_EQ(query_.SQL.Text(), "SELECT 1 WHERE 0");
    query_.Open();
    EXPECT_TRUE(query_.Eof());
}

}  // namespace
