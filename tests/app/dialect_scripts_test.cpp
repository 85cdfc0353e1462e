// Scripts for each server's own client: lines and line breaks, Oracle's limits, and the real-world tables run whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/cli/sql.h"
#include "tests/app/cli_run.h"
#include "tests/app/oracle_script_check.h"
#include "tests/support/dbf_writer.h"
#include "tests/support/memo_writer.h"
#include "tests/support/real_tables.h"

namespace {

using ado::Dialect;
using ado::DialectKind;
using apptest::CliRun;
using apptest::sqlite_rows;

struct ScriptCase {
    DialectKind kind;
    const char *statement;
    const char *written;
};

TEST(ScriptStatement, LineBreaksInsideValuesBecomeTheServersCharacterFunctionConcatenated) {
    const ScriptCase cases[] = {
        {DialectKind::SQLite, "INSERT INTO T(A) VALUES ('a\r\nb')", "INSERT INTO T(A) VALUES ('a'||char(13)||char(10)||'b')"},
        {DialectKind::Oracle, "INSERT INTO T(A,B) VALUES ('\nx''\r',1)", "INSERT INTO T(A,B) VALUES (CHR(10)||'x'''||CHR(13),1)"},
        {DialectKind::PostgreSQL, "INSERT INTO T(A) VALUES ('\n')", "INSERT INTO T(A) VALUES (chr(10))"},
        {DialectKind::MariaDB, "INSERT INTO T(A) VALUES ('no break','x')", "INSERT INTO T(A) VALUES ('no break','x')"},
    };
    for (const ScriptCase &c : cases) {
        EXPECT_EQ(app::script_statement(c.statement, Dialect(c.kind)), c.written) << c.statement;
    }
}

TEST(ScriptStatement, OracleLinesStayWithinSqlplusLimitAndALongLiteralIsSplitWithConcatenation) {
    const Dialect oracle(DialectKind::Oracle);
    std::string names, values;
    for (int i = 0; i < 300; ++i) {
        names += (i == 0 ? "" : ",") + std::string("FIELD") + std::to_string(i);
        values += (i == 0 ? "" : ",") + std::string("12.5");
    }
    const std::string cyrillic = "\xD0\x96";  // Ж: two bytes in UTF-8
    const std::string text = std::string(3000, 'a') + "''" + [&] {
        std::string many;
        for (int i = 0; i < 2000; ++i) many += cyrillic;
        return many;
    }();
    const std::string statement = "INSERT INTO T(" + names + ",M) VALUES (" + values + ",'" + text + "')";
    const std::string written = app::script_statement(statement, oracle);

    std::string joined;  // the literal's pieces joined again, the line structure taken out
    std::size_t begin = 0;
    for (std::size_t end = written.find('\n'); begin <= written.size(); end = written.find('\n', begin)) {
        const std::string line = written.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        EXPECT_LE(line.size() + 1, 2499u) << line.substr(0, 40);  // with the ";" that ends the last
        joined += line;
        if (end == std::string::npos) break;
        begin = end + 1;
    }
    std::string unsplit = joined;
    for (std::size_t at = unsplit.find("'||'"); at != std::string::npos; at = unsplit.find("'||'", at))
        unsplit.erase(at, 4);
    EXPECT_EQ(unsplit, statement);
    EXPECT_EQ(app::script_statement(statement, Dialect(DialectKind::SQLite)), statement);
}

TEST(OracleScriptCheck, FindsWhatOracleOrSqlplusWouldRefuse) {
    const std::string ok = "SET DEFINE OFF\nCREATE TABLE T (A VARCHAR(4000),\"LEVEL\" NUMBER(38,2),M CLOB );\n"
                           "INSERT INTO T(A,\"LEVEL\",M) VALUES ('x'||CHR(13),NULL,TO_CLOB('y')||TO_CLOB('z'));\nCOMMIT;\n";
    EXPECT_EQ(apptest::oracle_script_refusals(ok), std::vector<std::string>{});
    const std::string bad[] = {
        "CREATE TABLE T (A VARCHAR(5) );\nCOMMIT;\n",
        "SET DEFINE OFF\nCREATE TABLE T (A VARCHAR(4001) );\nCOMMIT;\n",
        "SET DEFINE OFF\nCREATE TABLE T (LEVEL VARCHAR(5) );\nCOMMIT;\n",
        "SET DEFINE OFF\nCREATE TABLE T (\"level\" VARCHAR(5) );\nCOMMIT;\n",
        "SET DEFINE OFF\nCREATE TABLE T (A NUMBER(39) );\nCOMMIT;\n",
        "SET DEFINE OFF\nCREATE TABLE ABCDEFGHIJKLMNOPQRSTUVWXYZ01234 (A CLOB );\nCOMMIT;\n",
        "SET DEFINE OFF\nINSERT INTO T(A) VALUES ('" + std::string(4001, 'a') + "');\nCOMMIT;\n",
        "SET DEFINE OFF\nINSERT INTO T(A) VALUES ('" + std::string(2000, 'a') + "'||\n'" + std::string(2001, 'a') +
            "');\nCOMMIT;\n",
        "SET DEFINE OFF\nINSERT INTO T(A) VALUES ('a\nb');\nCOMMIT;\n",
        "SET DEFINE OFF\nINSERT INTO T(A) VALUES ('" + std::string(2600, 'a') + "');\nCOMMIT;\n",
        "SET DEFINE OFF\nINSERT INTO T(A) VALUES ('a');\n",
        "SET DEFINE OFF\nINSERT INTO T(A) VALUES (HEXTORAW('" + std::string(2000, 'A') + "'||\n'" +
            std::string(2002, 'A') + "'));\nCOMMIT;\n",
    };
    for (const std::string &script : bad) EXPECT_FALSE(apptest::oracle_script_refusals(script).empty()) << script;
}

class DialectScripts : public apptest::CliTest {
protected:
    // The script of one dialect for the table, as veskar-cli writes it.
    CliRun script(const std::string &table, const char *dialect, const std::string &file) {
        return run({"--all-types", "--rename-fields", "--yes", "--sql", file, "--dialect", dialect, table});
    }

    // Every row of the table, every value as text.
    static std::vector<std::vector<std::string>> rows(const std::string &db, const std::string &table) {
        return sqlite_rows(db, "SELECT * FROM \"" + table + "\"");
    }

    static int sqlite3_client(const std::string &db, const std::string &script) {
        return std::system(("sqlite3 -bail '" + db + "' < '" + script + "' > /dev/null").c_str());
    }
};

// The statements of a script: its lines without the client's own and the transaction's.
std::vector<std::string> statements_of(const std::string &script) {
    std::vector<std::string> statements;
    std::size_t begin = 0;
    for (std::size_t end = script.find('\n'); end != std::string::npos; end = script.find('\n', begin)) {
        const std::string line = script.substr(begin, end - begin);
        begin = end + 1;
        // Not the trial of the target's name form on a temporary table, which Oracle has none for.
        if (line.rfind("CREATE TEMPORARY ", 0) == 0) continue;
        if (line.rfind("CREATE ", 0) == 0 || line.rfind("INSERT ", 0) == 0) statements.push_back(line);
    }
    return statements;
}

TEST_F(DialectScripts, ATableEveryServerTakesGetsTheSameStatementsForEveryServer) {
    ASSERT_EQ(script("KADR", "oracle", "k.oracle.sql").status, 0);
    const std::vector<std::string> oracle = statements_of(testsupport::read_file(dir_ + "/k.oracle.sql"));
    ASSERT_GT(oracle.size(), 200u);
    for (const char *dialect : {"mariadb", "sqlite", "postgresql"}) {
        const std::string file = std::string("k.") + dialect + ".sql";
        ASSERT_EQ(script("KADR", dialect, file).status, 0);
        std::vector<std::string> statements = statements_of(testsupport::read_file(dir_ + "/" + file));
        if (std::string(dialect) == "postgresql") {
            // PostgreSQL has no NUMBER: the one word it changes.
            for (std::string &statement : statements) {
                if (statement.rfind("CREATE ", 0) != 0) continue;
                for (std::size_t at = statement.find("NUMERIC("); at != std::string::npos;
                     at = statement.find("NUMERIC(", at))
                    statement.replace(at, 8, "NUMBER(");
            }
        }
        EXPECT_EQ(statements, oracle) << dialect;
    }
}

TEST_F(DialectScripts, ReservedNamesLongTextsAndLineBreaksGoThroughEveryClientAsOverTheConnection) {
    // No Latin i, which the conversion turns into the Ukrainian letter.
    std::string memo = "Row 1 & 'quoted'\r\n";
    while (memo.size() < 8502) memo += "more text of the memo, ";
    memo += "\r\nthe end";
    const testsupport::MemoFile memos = testsupport::build_dbt3({memo});
    testsupport::write_file(dir_ + "/RESERVED.dbt", memos.bytes);
    testsupport::write_dbf(dir_ + "/RESERVED.dbf",
                           {{"LEVEL", 'C', 5}, {"INDEX", 'N', 6}, {"ORDER", 'C', 3}, {"DATE", 'D', 8},
                            {"A#B", 'C', 2}, {"LONGC", 'C', 5000}, {"MEMO", 'M', 10}},
                           {{{"top", "101000", "x", "20240131", "ab", std::string(4500, 'c') + "'", testsupport::memo_pointer(memos.blocks[0])}}});

    ASSERT_EQ(script("RESERVED", "oracle", "r.oracle.sql").status, 0);
    const std::string oracle = testsupport::read_file(dir_ + "/r.oracle.sql");
    EXPECT_EQ(apptest::oracle_script_refusals(oracle), std::vector<std::string>{});
    EXPECT_NE(oracle.find("CREATE TABLE RESERVED (\"LEVEL\" VARCHAR(5),\"INDEX\" NUMBER(6),\"ORDER\" VARCHAR(3),"
                          "\"DATE\" NUMBER(8),A#B VARCHAR(2),LONGC CLOB,MEMO CLOB );"),
              std::string::npos)
        << oracle;
    EXPECT_NE(oracle.find("TO_CLOB('"), std::string::npos);

    ASSERT_EQ(script("RESERVED", "sqlite", "r.sqlite.sql").status, 0);
    ASSERT_EQ(sqlite3_client(dir_ + "/scripted.db", dir_ + "/r.sqlite.sql"), 0);
    env_["VESKAR_UID"] = "u/p";
    ASSERT_EQ(run({"--all-types", "--yes", "RESERVED"}).status, 0);
    EXPECT_EQ(rows(dir_ + "/scripted.db", "RESERVED"), rows(db(), "RESERVED"));
    EXPECT_EQ(sqlite_rows(db(), "SELECT MEMO FROM RESERVED"), (std::vector<std::vector<std::string>>{{memo}}));
}

TEST_F(DialectScripts, BinaryValuesGoAsEachServersHexLiteral) {
    const testsupport::MemoFile memo = testsupport::build_fpt({{std::string("\x89PNG\0'\xff", 7), 0}}, 64);
    testsupport::write_file(dir_ + "/BYTES.fpt", memo.bytes);
    testsupport::DbfOptions foxpro;
    foxpro.version = 0x30;
    testsupport::write_dbf(dir_ + "/BYTES.dbf", {{"PIC", 'G', 10}, {"RAW", 'Q', 2}},
                           {{{testsupport::memo_pointer(memo.blocks[0]), std::string("\0'", 2)}}}, foxpro);
    const struct {
        const char *dialect, *values;
    } cases[] = {
        {"oracle", "VALUES (HEXTORAW('89504E470027FF'),HEXTORAW('0027'));"},
        {"sqlite", "VALUES (X'89504E470027FF',X'0027');"},
        {"mariadb", "VALUES (X'89504E470027FF',X'0027');"},
        {"postgresql", "VALUES (decode('89504E470027FF','hex'),decode('0027','hex'));"},
    };
    for (const auto &c : cases) {
        const std::string file = std::string("b.") + c.dialect + ".sql";
        ASSERT_EQ(script("BYTES", c.dialect, file).status, 0) << c.dialect;
        EXPECT_NE(testsupport::read_file(dir_ + "/" + file).find(c.values), std::string::npos) << c.dialect;
    }
    EXPECT_EQ(apptest::oracle_script_refusals(testsupport::read_file(dir_ + "/b.oracle.sql")), std::vector<std::string>{});
    ASSERT_EQ(sqlite3_client(dir_ + "/scripted.db", dir_ + "/b.sqlite.sql"), 0);
    EXPECT_EQ(sqlite_rows(dir_ + "/scripted.db", "SELECT hex(PIC), hex(RAW) FROM BYTES"),
              (std::vector<std::vector<std::string>>{{"89504E470027FF", "0027"}}));
}

TEST_F(DialectScripts, EveryRealWorldTableGoesThroughSqlite3AsOverTheConnectionAndKeepsOraclesLimits) {
    std::vector<std::string> tables = testsupport::copy_real_tables(VESKAR_REALWORLD_DIR, dir_);
    if (tables.empty()) GTEST_SKIP() << "no " << VESKAR_REALWORLD_DIR;
    for (const std::string &table : testsupport::copy_real_tables(VESKAR_REALWORLD_MORE_DIR, dir_)) tables.push_back(table);
    env_["VESKAR_UID"] = "u/p";
    int loaded = 0;
    for (const std::string &table : tables) {
        SCOPED_TRACE(table);
        const CliRun load = run({"--all-types", "--rename-fields", "--yes", table});
        const CliRun oracle = script(table, "oracle", table + ".oracle.sql");
        const CliRun sqlite = script(table, "sqlite", table + ".sqlite.sql");
        // A table the library refuses is refused alike by every script.
        EXPECT_EQ(oracle.status, load.status);
        EXPECT_EQ(sqlite.status, load.status);
        if (load.status != 0) continue;
        ++loaded;
        EXPECT_EQ(apptest::oracle_script_refusals(testsupport::read_file(dir_ + "/" + table + ".oracle.sql")),
                  std::vector<std::string>{});
        ASSERT_EQ(sqlite3_client(dir_ + "/scripted.db", dir_ + "/" + table + ".sqlite.sql"), 0);
        EXPECT_EQ(rows(dir_ + "/scripted.db", table), rows(db(), table));
    }
    // Of the 40: utf8_nuldates_wide holds a number written 1,200.00, vfp_all_types general fields pointing into its memo header.
    EXPECT_EQ(loaded, 35);
}

class FieldNames : public apptest::CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        env_["VESKAR_UID"] = "u/p";
        testsupport::write_dbf(dir_ + "/NAMES.dbf",
                               {{testsupport::cp866("ФАМИЛИЯ"), 'C', 8},
                                {"Point_ID", 'N', 3},
                                {"POINT_ID", 'N', 3},
                                {"1ST", 'C', 2},
                                {"marker-col", 'C', 2},
                                {testsupport::cp866("ЩЩЩЩЩЩЩЩЩЩ"), 'C', 2}},
                               {{{testsupport::cp866("Иванов"), "1", "2", "a", "b", "c"}}});
    }
};

TEST_F(FieldNames, NamesNoServerTakesAreRefusedNamingTheFieldBeforeAnythingIsDropped) {
    apptest::sqlite_exec(db(), "CREATE TABLE NAMES (OLD VARCHAR(3))");
    const CliRun refused = run({"--yes", "NAMES"});
    EXPECT_EQ(refused.status, 3);
    EXPECT_NE(refused.err.find("NAMES.dbf: field name \"ФАМИЛИЯ\" is not a plain identifier"), std::string::npos)
        << refused.err;
    EXPECT_EQ(sqlite_rows(db(), "SELECT name FROM pragma_table_info('NAMES')"),
              (std::vector<std::vector<std::string>>{{"OLD"}}));

    // Only the repeated name left: named with both fields.
    testsupport::write_dbf(dir_ + "/TWICE.dbf", {{"Point_ID", 'N', 3}, {"A", 'C', 1}, {"POINT_ID", 'N', 3}}, {});
    const CliRun twice = run({"--describe", "TWICE"});
    EXPECT_EQ(twice.status, 3);
    EXPECT_NE(twice.out.find("TWICE.dbf: field 3 (POINT_ID) has the name of an earlier field ignoring letter case"),
              std::string::npos)
        << twice.out;
}

TEST_F(FieldNames, RenameFieldsLoadsThemUnderAsciiNamesWithinTheServersLengthAndPrintsTheMapping) {
    const CliRun loaded = run({"--yes", "--rename-fields", "--report", "names.csv", "NAMES"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    // The report keeps the mapping with the load.
    const std::string report = testsupport::read_file(dir_ + "/names.csv");
    EXPECT_NE(report.find(",ФАМИЛИЯ->FAMILIIA; POINT_ID->POINT_ID_2; 1ST->F_1ST; "), std::string::npos) << report;
    for (const char *line : {"NAMES: field ФАМИЛИЯ loaded as FAMILIIA\n", "NAMES: field POINT_ID loaded as POINT_ID_2\n",
                             "NAMES: field 1ST loaded as F_1ST\n", "NAMES: field marker-col loaded as marker_col\n",
                             "NAMES: field ЩЩЩЩЩЩЩЩЩЩ loaded as SHCHSHCHSHCHSHCHSHCHSHCHSHCHSHCHSHCHSHCH\n"})
        EXPECT_NE(loaded.out.find(line), std::string::npos) << line << " in " << loaded.out;
    EXPECT_EQ(sqlite_rows(db(), "SELECT FAMILIIA, Point_ID, POINT_ID_2, F_1ST, marker_col FROM NAMES"),
              (std::vector<std::vector<std::string>>{{"Иванов", "1", "2", "a", "b"}}));

    // Oracle takes 30 bytes in a name; --describe shows the renamed fields.
    const CliRun described = run({"--describe", "--rename-fields", "--dialect", "oracle", "NAMES"});
    EXPECT_EQ(described.status, 0);
    EXPECT_NE(described.out.find("  renamed             ЩЩЩЩЩЩЩЩЩЩ -> SHCHSHCHSHCHSHCHSHCHSHCHSHCHSH\n"), std::string::npos)
        << described.out;
    EXPECT_NE(described.out.find("(FAMILIIA VARCHAR(8),Point_ID NUMBER(3),POINT_ID_2 NUMBER(3),"), std::string::npos)
        << described.out;
}

TEST_F(FieldNames, DialectIsAnOptionOfScriptsAndDescriptionsOnly) {
    EXPECT_EQ(run({"--dialect", "oracle", "NAMES"}).status, 1);
    const CliRun unknown = run({"--sql", "-", "--dialect", "db2", "NAMES"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("--dialect db2: not one of oracle, mariadb, postgresql, sqlite"), std::string::npos)
        << unknown.err;
}

}  // namespace
