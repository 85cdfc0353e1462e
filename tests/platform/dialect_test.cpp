// The dialects: reserved words quoted in each server's case, type names, Oracle's literal limit, script spellings.
#include "platform/dialect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using ado::Dialect;
using ado::DialectKind;

struct NameCase {
    DialectKind kind;
    const char *name;
    const char *written;
};

TEST(Dialect, ANameIsQuotedOnlyWhereTheServerWouldMisreadItAndInTheCaseItGivesUnquotedNames) {
    const NameCase cases[] = {
        {DialectKind::Oracle, "FAM", "FAM"},           {DialectKind::Oracle, "LEVEL", "\"LEVEL\""},
        {DialectKind::Oracle, "index", "\"INDEX\""},   {DialectKind::Oracle, "Date", "\"DATE\""},
        {DialectKind::Oracle, "UID", "\"UID\""},       {DialectKind::Oracle, "A#B", "A#B"},
        {DialectKind::Oracle, "POINT_ID", "POINT_ID"}, {DialectKind::PostgreSQL, "ORDER", "\"order\""},
        {DialectKind::PostgreSQL, "Group", "\"group\""}, {DialectKind::PostgreSQL, "LEVEL", "LEVEL"},
        {DialectKind::PostgreSQL, "A#B", "\"a#b\""},   {DialectKind::MariaDB, "ORDER", "`ORDER`"},
        {DialectKind::MariaDB, "Desc", "`Desc`"},      {DialectKind::MariaDB, "A#B", "`A#B`"},
        {DialectKind::MariaDB, "FAM", "FAM"},          {DialectKind::SQLite, "ORDER", "\"ORDER\""},
        {DialectKind::SQLite, "Index", "\"Index\""},   {DialectKind::SQLite, "LEVEL", "LEVEL"},
        {DialectKind::SQLite, "A#B", "\"A#B\""},       {DialectKind::PostgreSQL, "Z#AZ", "\"z#az\""},
    };
    for (const NameCase &c : cases) {
        EXPECT_EQ(Dialect(c.kind).name(c.name), c.written) << ado::dialect_name(c.kind) << " " << c.name;
    }
}

TEST(Dialect, TheDriversKeywordsAreQuotedBesideTheServersOwnListAndODBCsWhereTheServerIsUnknown) {
    EXPECT_EQ(Dialect(DialectKind::MariaDB).name("SPOOL"), "SPOOL");
    EXPECT_EQ(Dialect(DialectKind::MariaDB, "ZEROFILL, spool ,SQL_TSI_DAY").name("Spool"), "`Spool`");
    // ODBC reserves YEAR and TIME; MariaDB and PostgreSQL take them as names.
    EXPECT_EQ(Dialect::of_odbc_server("MariaDB", "").name("YEAR"), "YEAR");
    EXPECT_EQ(Dialect::of_odbc_server("PostgreSQL", "").name("TIME"), "TIME");
    // Oracle keeps its own list: it is what Oracle refuses.
    EXPECT_EQ(Dialect::of_odbc_server("Oracle", "SPOOL").name("SPOOL"), "SPOOL");
    const Dialect unknown = Dialect::of_odbc_server("Some Server", "SPOOL");
    EXPECT_EQ(unknown.kind(), DialectKind::Oracle);
    for (const char *name : {"SPOOL", "YEAR", "LEVEL"}) EXPECT_EQ(unknown.name(name), "\"" + std::string(name) + "\"");
}

TEST(Dialect, ServersAreKnownByTheirProductNamesAndTheOptionNames) {
    EXPECT_EQ(ado::dialect_of_dbms("MariaDB"), DialectKind::MariaDB);
    EXPECT_EQ(ado::dialect_of_dbms("MySQL"), DialectKind::MariaDB);
    EXPECT_EQ(ado::dialect_of_dbms("PostgreSQL"), DialectKind::PostgreSQL);
    EXPECT_EQ(ado::dialect_of_dbms("Oracle"), DialectKind::Oracle);
    EXPECT_EQ(ado::dialect_of_dbms(""), DialectKind::Oracle);
    for (DialectKind kind : {DialectKind::Oracle, DialectKind::MariaDB, DialectKind::PostgreSQL, DialectKind::SQLite})
        EXPECT_EQ(ado::dialect_named(ado::dialect_name(kind)), kind);
    EXPECT_FALSE(ado::dialect_named("ORACLE").has_value());
}

TEST(Dialect, TypesFollowTheServerAndOraclesVarcharLimit) {
    const Dialect oracle(DialectKind::Oracle), postgresql(DialectKind::PostgreSQL), mariadb(DialectKind::MariaDB),
        sqlite(DialectKind::SQLite);
    EXPECT_EQ(oracle.character_type("4000"), " VARCHAR(4000)");
    EXPECT_EQ(oracle.character_type("4001"), " CLOB");
    EXPECT_EQ(oracle.character_type("10000"), " CLOB");
    EXPECT_EQ(oracle.character_type("0000000010"), " VARCHAR(0000000010)");
    EXPECT_EQ(oracle.character_type("x4001"), " VARCHAR(x4001)");  // no number: as it stands
    EXPECT_EQ(sqlite.character_type("10000"), " VARCHAR(10000)");
    EXPECT_EQ(postgresql.character_type("10000"), " VARCHAR(10000)");
    EXPECT_EQ(mariadb.character_type("16383"), " VARCHAR(16383)");
    EXPECT_EQ(mariadb.character_type("16384"), " CLOB");
    EXPECT_EQ(oracle.number_type("12", "2"), " NUMBER(12,2)");
    EXPECT_EQ(oracle.number_type("8"), " NUMBER(8)");
    EXPECT_EQ(postgresql.number_type("12", "2"), " NUMERIC(12,2)");
    EXPECT_EQ(oracle.long_text_type(), " CLOB");
    EXPECT_EQ(postgresql.long_text_type(), " TEXT");
    // Oracle's spellings of the field-type table, as each server takes them.
    EXPECT_EQ(postgresql.column_type(" NUMBER(12,2)"), " NUMERIC(12,2)");
    EXPECT_EQ(postgresql.column_type(" NUMBER(14)"), " NUMERIC(14)");
    EXPECT_EQ(postgresql.column_type(" CLOB"), " TEXT");
    EXPECT_EQ(postgresql.column_type(" CHAR(1)"), " CHAR(1)");
    EXPECT_EQ(oracle.column_type(" VARCHAR(4001)"), " CLOB");
    EXPECT_EQ(oracle.column_type(" VARCHAR(300)"), " VARCHAR(300)");
}

// Bytes: each server's binary column and the literal it reads whatever its session's string settings.
TEST(Dialect, BytesTakeEachServersBinaryTypeAndHexLiteral) {
    const Dialect oracle(DialectKind::Oracle), postgresql(DialectKind::PostgreSQL), mariadb(DialectKind::MariaDB),
        sqlite(DialectKind::SQLite);
    const std::string bytes("\x00\x7f'\xff", 4);
    EXPECT_EQ(oracle.column_type(" BLOB"), " BLOB");
    EXPECT_EQ(sqlite.column_type(" BLOB"), " BLOB");
    EXPECT_EQ(mariadb.column_type(" BLOB"), " LONGBLOB");
    EXPECT_EQ(postgresql.column_type(" BLOB"), " BYTEA");
    EXPECT_EQ(oracle.binary_literal(bytes), "HEXTORAW('007F27FF')");
    EXPECT_EQ(sqlite.binary_literal(bytes), "X'007F27FF'");
    EXPECT_EQ(mariadb.binary_literal(bytes), "X'007F27FF'");
    EXPECT_EQ(postgresql.binary_literal(bytes), "decode('007F27FF','hex')");
    EXPECT_EQ(oracle.max_binary_literal_bytes(), 2000u);
    EXPECT_EQ(postgresql.max_binary_literal_bytes(), 0u);
}

// The pieces of a rewritten literal, without TO_CLOB(' and ').
std::vector<std::string> clob_pieces(const std::string &written) {
    std::vector<std::string> pieces;
    const std::string open = "TO_CLOB('", close = "')";
    for (std::size_t at = 0; at < written.size();) {
        EXPECT_EQ(written.compare(at, open.size(), open), 0) << at;
        const std::size_t end = written.find(close + "||", at);
        const std::size_t stop = end == std::string::npos ? written.size() - close.size() : end;
        pieces.push_back(written.substr(at + open.size(), stop - at - open.size()));
        at = stop + close.size() + (end == std::string::npos ? 0 : 2);
    }
    return pieces;
}

TEST(Dialect, OracleTakesALongLiteralAsClobPiecesOfAtMost4000BytesWithDoubledQuotesKeptWhole) {
    const Dialect oracle(DialectKind::Oracle);
    std::string statement = "X,'" + std::string(4000, 'a') + "'";
    oracle.fit_literal(statement, 2);
    EXPECT_EQ(statement, "X,'" + std::string(4000, 'a') + "'");  // 4000 bytes: as it stands

    const std::string body = std::string(3999, 'b') + "''" + std::string(4500, 'c');
    statement = "X,'" + body + "'";
    oracle.fit_literal(statement, 2);
    ASSERT_EQ(statement.substr(0, 2), "X,");
    const std::vector<std::string> pieces = clob_pieces(statement.substr(2));
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], std::string(3999, 'b'));  // the doubled quote goes whole into the next piece
    EXPECT_EQ(pieces[1], "''" + std::string(3998, 'c'));
    EXPECT_EQ(pieces[2], std::string(502, 'c'));

    // UTF-8 text: Ж is two bytes, the cut goes before it.
    const std::string cyrillic = std::string(3999, 'd') + "\xD0\x96" + std::string(10, 'e');
    statement = "'" + cyrillic + "'";
    oracle.fit_literal(statement, 0);
    EXPECT_EQ(clob_pieces(statement), (std::vector<std::string>{std::string(3999, 'd'), "\xD0\x96" + std::string(10, 'e')}));

    statement = "X,'" + body + "'";
    Dialect(DialectKind::SQLite).fit_literal(statement, 2);
    EXPECT_EQ(statement, "X,'" + body + "'");
}

TEST(Dialect, DropsAndScriptsUseWhatEachClientHas) {
    EXPECT_EQ(Dialect(DialectKind::Oracle).drop_statement("T", true), "DROP TABLE T");
    EXPECT_EQ(Dialect(DialectKind::SQLite).drop_statement("T", true), "DROP TABLE IF EXISTS T");
    EXPECT_EQ(Dialect(DialectKind::SQLite).drop_statement("T"), "DROP TABLE T");
    EXPECT_EQ(Dialect(DialectKind::Oracle).script_prologue(), std::vector<std::string>{"SET DEFINE OFF"});
    // A script sets what its literals rely on, whatever the server's defaults: a backslash is a character.
    const std::vector<std::string> postgresql = Dialect(DialectKind::PostgreSQL).script_prologue();
    EXPECT_NE(std::find(postgresql.begin(), postgresql.end(), "SET standard_conforming_strings = on;"), postgresql.end());
    const std::vector<std::string> mariadb = Dialect(DialectKind::MariaDB).script_prologue();
    ASSERT_EQ(mariadb.size(), 2u);
    EXPECT_NE(mariadb[1].find("NO_BACKSLASH_ESCAPES"), std::string::npos);
    EXPECT_EQ(Dialect(DialectKind::Oracle).begin_rows(), "");
    EXPECT_EQ(Dialect(DialectKind::MariaDB).begin_rows(), "START TRANSACTION");
    EXPECT_EQ(Dialect(DialectKind::Oracle).character_expression(13), "CHR(13)");
    EXPECT_EQ(Dialect(DialectKind::SQLite).character_expression(10), "char(10)");
    EXPECT_EQ(Dialect(DialectKind::Oracle).existence_query("KADR"), "SELECT TNAME FROM TAB WHERE TNAME='KADR'");
}

TEST(Dialect, TheTargetsNameFormIsTriedOnATemporaryTableWhereTheServerHasOne) {
    const std::string create = "CREATE TABLE SUM (A VARCHAR(5) )";
    EXPECT_EQ(Dialect(DialectKind::MariaDB).temporary_trial(create, "SUM"),
              (std::vector<std::string>{"CREATE TEMPORARY TABLE SUM (A VARCHAR(5) )", "DROP TEMPORARY TABLE SUM"}));
    EXPECT_EQ(Dialect(DialectKind::PostgreSQL).temporary_trial(create, "SUM"),
              (std::vector<std::string>{"CREATE TEMPORARY TABLE SUM (A VARCHAR(5) )", "DROP TABLE pg_temp.SUM"}));
    EXPECT_TRUE(Dialect(DialectKind::Oracle).temporary_trial(create, "SUM").empty());
    EXPECT_TRUE(Dialect(DialectKind::SQLite).temporary_trial(create, "SUM").empty());
}

TEST(Dialect, WordsAndUnnamableColumnsComeFromTheServerBesideTheBuiltInLists) {
    // Built in: what a script needs where no server can be asked.
    EXPECT_EQ(Dialect(DialectKind::MariaDB).name("SUM"), "`SUM`");
    EXPECT_EQ(Dialect(DialectKind::MariaDB).name("ROWNUM"), "`ROWNUM`");
    EXPECT_TRUE(Dialect(DialectKind::PostgreSQL).is_unnamable_column("xmin"));
    EXPECT_FALSE(Dialect(DialectKind::MariaDB).is_unnamable_column("XMIN"));
    Dialect mariadb(DialectKind::MariaDB);
    EXPECT_EQ(mariadb.name("NAME"), "NAME");
    mariadb.add_server_words({"name", "DATA"});
    EXPECT_EQ(mariadb.name("Name"), "`Name`");
    Dialect postgresql(DialectKind::PostgreSQL);
    postgresql.add_unnamable_columns({"oid"});
    EXPECT_TRUE(postgresql.is_unnamable_column("OID"));
}

}  // namespace
