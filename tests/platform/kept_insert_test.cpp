// Inserts through kept prepared statements, and rows bound through an inserter, store exactly what the
// same statements parsed anew store.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ado.h"
#include "platform/ado_backend.h"
#include "platform/ado_codepage.h"
#include "platform/ado_sqlite_insert.h"
#include "tests/platform/ado_test_support.h"

namespace {

using ado::EDatabaseError;
using ado::TADOConnection;
using ado::TADOQuery;
using ado_test::exec;

// One stored cell, exactly: its type and its value's bytes.
struct Cell {
    int type;
    std::string bytes;
    bool operator==(const Cell &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Cell &cell) {
    out << "type " << cell.type << " value ";
    if (cell.type == SQLITE_FLOAT) {
        double value;
        std::memcpy(&value, cell.bytes.data(), sizeof value);
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", value);
        return out << text << (std::signbit(value) ? " (negative)" : "");
    }
    return out << "\"" << cell.bytes << "\"";
}

// Every cell of `table` but its first column, row by row in the order of the first.
std::vector<std::vector<Cell>> cells(const std::string &path, const std::string &table) {
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> db(raw, sqlite3_close);
    sqlite3_stmt *query = nullptr;
    const std::string sql = "SELECT * FROM " + table + " ORDER BY 1";
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &query, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db.get());
        return {};
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(query, sqlite3_finalize);
    std::vector<std::vector<Cell>> rows;
    while (sqlite3_step(query) == SQLITE_ROW) {
        std::vector<Cell> row;
        for (int column = 1; column < sqlite3_column_count(query); ++column) {
            Cell cell{sqlite3_column_type(query, column), {}};
            if (cell.type == SQLITE_INTEGER) {
                cell.bytes = std::to_string(sqlite3_column_int64(query, column));
            } else if (cell.type == SQLITE_FLOAT) {
                const double value = sqlite3_column_double(query, column);
                cell.bytes.assign(reinterpret_cast<const char *>(&value), sizeof value);
            } else if (cell.type != SQLITE_NULL) {
                const char *bytes = static_cast<const char *>(sqlite3_column_blob(query, column));
                cell.bytes.assign(bytes != nullptr ? bytes : "", std::size_t(sqlite3_column_bytes(query, column)));
            }
            row.push_back(cell);
        }
        rows.push_back(row);
    }
    return rows;
}

// The row a literal of the test stands for: NULL, a quoted text, or a number.
void add_literal(ado::TRow &row, const std::string &literal) {
    if (literal == "NULL" || literal == "null") {
        row.AddNull();
    } else if (!literal.empty() && literal.front() == '\'') {
        std::string text;
        for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
            text += literal[i];
            if (literal[i] == '\'') ++i;
        }
        row.AddText(text);
    } else {
        row.AddNumber(literal);
    }
}

// A column of each type the loader creates, then one of every other affinity
// (and ANY, and none), three times: one table filled through the kept
// statements, one through statements parsed as they come, one through rows
// bound by an inserter.
constexpr const char *kColumns =
    "(ID NUMBER(9),V VARCHAR(300),P NUMBER(12),S NUMBER(12,2),I INTEGER,R DOUBLE,T TEXT,B BLOB,A ANY,U)";
constexpr const char *kColumnNames = "(ID,V,P,S,I,R,T,B,A,U) VALUES (";
constexpr const char *kColumnTypes[] = {"VARCHAR", "NUMBER(p)", "NUMBER(p,s)", "INTEGER", "DOUBLE",
                                        "TEXT",    "BLOB",      "ANY",         "no type"};
constexpr std::size_t kValueColumns = std::size(kColumnTypes);

class KeptInserts : public testing::Test {
protected:
    KeptInserts() {
        ado_test::open_file(connection_, path_);
        exec(query_, std::string("CREATE TABLE KEPT ") + kColumns);
        exec(query_, std::string("CREATE TABLE PARSED ") + kColumns);
        exec(query_, std::string("CREATE TABLE BOUND ") + kColumns);
        inserter_ = connection_.OpenInserter(std::string("INSERT INTO BOUND") + kColumnNames, 0);
    }

    // The literal into every column of both tables; the text of the parsed
    // one ends in a blank, which SQLite ignores and the recogniser does not
    // take.
    void insert_both_ways(int id, const std::string &literal) {
        std::string values = std::to_string(id);
        for (std::size_t column = 0; column < kValueColumns; ++column) values += "," + literal;
        values += ")";
        const std::string kept = "INSERT INTO KEPT" + std::string(kColumnNames) + values;
        ado::sqlite_insert::Insert insert;
        EXPECT_TRUE(ado::sqlite_insert::recognise(ado::codepage::cp1251_to_utf8(kept), insert)) << kept;
        exec(query_, kept);
        exec(query_, "INSERT INTO PARSED" + std::string(kColumnNames) + values + " ");
        ado::TRow row;
        row.AddNumber(std::to_string(id));
        for (std::size_t column = 0; column < kValueColumns; ++column) add_literal(row, literal);
        inserter_->Add(row);
    }

    void expect_same_cells(const std::vector<std::string> &literals) {
        connection_.backend().commit_pending();
        const auto kept = cells(path_, "KEPT");
        const auto parsed = cells(path_, "PARSED");
        const auto bound = cells(path_, "BOUND");
        ASSERT_EQ(kept.size(), literals.size());
        ASSERT_EQ(parsed.size(), literals.size());
        ASSERT_EQ(bound.size(), literals.size());
        for (std::size_t row = 0; row < literals.size(); ++row) {
            for (std::size_t column = 0; column < kValueColumns; ++column) {
                EXPECT_EQ(kept[row][column], parsed[row][column])
                    << literals[row] << " into " << kColumnTypes[column];
                EXPECT_EQ(bound[row][column], parsed[row][column])
                    << literals[row] << " bound into " << kColumnTypes[column];
            }
        }
    }

    ado_test::ScratchDir dir_;
    std::string path_ = dir_.file("kept.db");
    TADOConnection connection_;
    TADOQuery query_{connection_};
    std::unique_ptr<ado::TRowInserter> inserter_;
};

TEST_F(KeptInserts, TrickyLiteralsAreStoredAsTheParsedStatementStoresThem) {
    std::string every_high_byte;
    for (int byte = 0x80; byte <= 0xFF; ++byte) every_high_byte += char(byte);
    const std::vector<std::string> literals = {
        "0", "-0", "+5", "-5", "-0.0", "0.0", "+0.0", "12.", ".5", "-.5", "12.50", "007", "-007", "00.100",
        "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
        "+9223372036854775808", "00009223372036854775807", "99999999999999999999",
        "123456789012345678901234567890.", "123456789012345.678901234567890", "-0.000000000000000000000000000001",
        "0.1", "2.675", "1.7976931348623157", "4503599627370497.5",
        "'  '", "' '", "''", "'12'", "'1e5'", "'007'", "'-0'", "'12.50'", "' 12'", "'0x1F'",
        "'It''s'", "''''", "'a;b'", "'; DROP TABLE KEPT'", "'" + every_high_byte + "'",
        ado_test::cp1251("'Петренко Ёлка №5'"), "NULL", "null",
    };
    for (std::size_t i = 0; i < literals.size(); ++i) insert_both_ways(int(i), literals[i]);
    expect_same_cells(literals);
}

// Numbers and texts of every form the recogniser takes, at random.
std::string random_literal(std::mt19937 &random) {
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    switch (pick(4)) {
    case 0: {
        std::string text = "'";
        for (int i = pick(12); i > 0; --i) {
            const char c = char(1 + pick(255));
            text += c;
            if (c == '\'') text += '\'';
        }
        return text + "'";
    }
    case 1:
        return pick(2) ? "NULL" : "'" + std::string(std::size_t(pick(3)), ' ') + "'";
    default: {
        std::string number = pick(3) == 0 ? "-" : (pick(6) == 0 ? "+" : "");
        const int digits = 1 + pick(pick(4) == 0 ? 30 : 8);
        const int point = pick(2) ? pick(digits + 1) : -1;
        for (int i = 0; i < digits; ++i) {
            if (i == point) number += '.';
            number += char('0' + (pick(5) == 0 ? 0 : pick(10)));
        }
        if (point == digits) number += '.';
        return number;
    }
    }
}

TEST_F(KeptInserts, RandomLiteralsAreStoredAsTheParsedStatementStoresThem) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::vector<std::string> literals;
    for (int i = 0; i < 3000; ++i) {
        literals.push_back(random_literal(random));
        insert_both_ways(i, literals.back());
    }
    expect_same_cells(literals);
}

// A wide table of the loader's shape: character columns, numbers with
// decimals holding whole and fractional values and blanks at random, whole
// numbers and dates. Every layout of values prepares one kept statement, on
// both ways in; the stored cells are those of the statements parsed anew.
TEST(KeptInsertsOfAWideTable, OneStatementForAllRowsStoresWhatTheParsedStatementsStore) {
    constexpr int kFields = 300;
    std::string columns = "(ID NUMBER(9)", names = "(ID";
    for (int i = 0; i < kFields; ++i) {
        const std::string name = "F" + std::to_string(i);
        const char *types[] = {" VARCHAR(20)", " NUMBER(12,2)", " NUMBER(8)"};
        columns += "," + name + types[i % 3];
        names += "," + name;
    }
    columns += ")";
    names += ") VALUES (";
    ado_test::ScratchDir dir;
    const std::string path = dir.file("wide.db");
    TADOConnection connection;
    TADOQuery query(connection);
    ado_test::open_file(connection, path);
    for (const char *table : {"KEPT", "PARSED", "BOUND"}) exec(query, std::string("CREATE TABLE ") + table + columns);
    const std::unique_ptr<ado::TRowInserter> inserter = connection.OpenInserter("INSERT INTO BOUND" + names, 0);

    std::mt19937 random(33);
    const std::int64_t prepares_before = ado::sqlite_kept_insert_prepares();
    constexpr int kRows = 200;
    for (int id = 0; id < kRows; ++id) {
        std::string values = std::to_string(id);
        ado::TRow row;
        row.AddNumber(values);
        for (int i = 0; i < kFields; ++i) {
            const unsigned pick = random() % 4;
            std::string literal;
            if (i % 3 == 0) {
                literal = pick == 0 ? "' '" : "'Name " + std::to_string(random() % 1000) + "'";
            } else if (i % 3 == 1) {
                const char *whole[] = {"0", "-3", "12345"};
                literal = pick < 2 ? std::to_string(random() % 100000) + "." + std::to_string(10 + random() % 90)
                                   : whole[random() % 3];
            } else {
                literal = pick == 0 ? "NULL" : "'" + std::to_string(19000101 + random() % 1000000) + "'";
            }
            values += "," + literal;
            add_literal(row, literal);
        }
        exec(query, "INSERT INTO KEPT" + names + values + ")");
        exec(query, "INSERT INTO PARSED" + names + values + ") ");
        inserter->Add(row);
    }
    EXPECT_EQ(ado::sqlite_kept_insert_prepares() - prepares_before, 2);
    connection.backend().commit_pending();
    const auto parsed = cells(path, "PARSED");
    ASSERT_EQ(parsed.size(), std::size_t(kRows));
    EXPECT_TRUE(cells(path, "KEPT") == parsed);
    EXPECT_TRUE(cells(path, "BOUND") == parsed);
}

// Rows whose texts are UTF-8 (a load reading another code page) are bound as
// the UTF-8 statements they stand for are run.
TEST_F(KeptInserts, RowsOfUtf8TextsAreStoredAsTheirUtf8StatementsStoreThem) {
    connection_.SetStatementText(ado::StatementText::Utf8);
    const std::unique_ptr<ado::TRowInserter> utf8_rows =
        connection_.OpenInserter(std::string("INSERT INTO BOUND") + kColumnNames, 0);
    const std::vector<std::string> literals = {"'Łódź – Ёлка'", "'It''s ✓'", "'\xC3'", "12.50", "NULL", "'7'"};
    for (std::size_t i = 0; i < literals.size(); ++i) {
        std::string values = std::to_string(i);
        for (std::size_t column = 0; column < kValueColumns; ++column) values += "," + literals[i];
        exec(query_, "INSERT INTO PARSED" + std::string(kColumnNames) + values + ") ");
        ado::TRow row;
        row.AddNumber(std::to_string(i));
        for (std::size_t column = 0; column < kValueColumns; ++column) add_literal(row, literals[i]);
        utf8_rows->Add(row);
    }
    connection_.backend().commit_pending();
    EXPECT_TRUE(cells(path_, "BOUND") == cells(path_, "PARSED"));
    EXPECT_EQ(ado_test::read_value(path_, "SELECT V FROM BOUND WHERE ID = 0"), "Łódź – Ёлка");
}

// In a STRICT table ANY keeps a value as given, so a real literal stays a
// real and a quoted number a text.
TEST_F(KeptInserts, AStrictTablesAnyColumnKeepsEachValueAsGiven) {
    exec(query_, "CREATE TABLE STRICTLY (ID INTEGER, A ANY, N INTEGER) STRICT");
    const std::vector<std::string> literals = {"12.50", "'12.50'", "7", "'7'", "NULL", "2.0"};
    for (std::size_t i = 0; i < literals.size(); ++i) {
        exec(query_, "INSERT INTO STRICTLY(ID,A,N) VALUES (" + std::to_string(i) + "," + literals[i] + ",1)");
    }
    connection_.backend().commit_pending();
    EXPECT_EQ(ado_test::read_value(path_, "SELECT group_concat(typeof(A) || ':' || quote(A), ' ') FROM STRICTLY"),
              "real:12.5 text:'12.50' integer:7 text:'7' null:NULL real:2.0");
}

TEST_F(KeptInserts, ATableDroppedAndCreatedAnewTakesItsNewColumnTypes) {
    const std::string insert = "INSERT INTO KEPT(ID,V,P,S) VALUES (1,'007',007,'7.50')";
    exec(query_, insert);
    exec(query_, "DROP TABLE KEPT");
    exec(query_, "CREATE TABLE KEPT (ID NUMBER(9),V NUMBER(5),P VARCHAR(10),S VARCHAR(10))");
    exec(query_, insert);
    connection_.backend().commit_pending();
    EXPECT_EQ(ado_test::read_value(path_, "SELECT typeof(V) || typeof(P) || typeof(S) || '|' || V || P || S FROM KEPT"),
              "integertexttext|777.50");
}

TEST_F(KeptInserts, RefusalsSayWhatTheParsedStatementSays) {
    exec(query_, "CREATE TABLE STRICTER (ID NUMBER(9) PRIMARY KEY,V VARCHAR(10) NOT NULL CHECK (V <> 'x'))");
    exec(query_, "INSERT INTO STRICTER(ID,V) VALUES (1,'a')");
    const char *refused[] = {
        "INSERT INTO STRICTER(ID,V) VALUES (2,NULL)",   "INSERT INTO STRICTER(ID,V) VALUES (1,'b')",
        "INSERT INTO STRICTER(ID,V) VALUES (3,'x')",    "INSERT INTO STRICTER(ID,NOPE) VALUES (4,'a')",
        "INSERT INTO STRICTER(ID,V) VALUES (5,'a',6)",  "INSERT INTO GONE(ID,V) VALUES (7,'a')",
        "INSERT INTO TAB(TNAME) VALUES ('a')",
    };
    for (const char *statement : refused) {
        std::string kept, parsed;
        try {
            exec(query_, statement);
        } catch (const EDatabaseError &error) {
            kept = error.what();
        }
        try {
            exec(query_, std::string(statement) + " ");
        } catch (const EDatabaseError &error) {
            parsed = error.what();
        }
        EXPECT_FALSE(kept.empty()) << statement;
        EXPECT_EQ(kept, parsed) << statement;
        const std::string text(statement);
        const std::size_t values = text.find(" VALUES (") + 9;
        ado::TRow row;
        std::string rest = text.substr(values, text.size() - values - 1);
        for (std::size_t at = 0; at <= rest.size();) {
            const std::size_t comma = std::min(rest.find(',', at), rest.size());
            add_literal(row, rest.substr(at, comma - at));
            at = comma + 1;
        }
        std::string bound;
        try {
            connection_.OpenInserter(text.substr(0, values), 0)->Add(row);
        } catch (const ado::ERowRefused &error) {
            bound = error.what();
            EXPECT_EQ(error.row(), 0);
        }
        EXPECT_EQ(bound, parsed) << statement;
        // The refused statement dropped the kept ones; the next insert works all the same.
        exec(query_, "INSERT INTO KEPT(ID,V,P,S) VALUES (1,'a',1,1)");
        exec(query_, "DELETE FROM KEPT");
    }
    EXPECT_EQ(ado_test::count_rows(path_, "STRICTER"), 1);
}

TEST(InsertShape, OnlyTheTransfersShapeIsTaken) {
    using ado::sqlite_insert::Kind;
    ado::sqlite_insert::Insert insert;
    ASSERT_TRUE(ado::sqlite_insert::recognise("INSERT INTO T(A,B$,_c) VALUES ('x''y',-12.5,NULL)", insert));
    EXPECT_EQ(insert.prefix, "INSERT INTO T(A,B$,_c) VALUES (");
    ASSERT_EQ(insert.values.size(), 3u);
    EXPECT_EQ(insert.values[0].kind, Kind::Text);
    EXPECT_TRUE(insert.values[0].doubled_quotes);
    EXPECT_EQ(insert.values[0].text, "x''y");
    EXPECT_EQ(insert.values[1].kind, Kind::Real);
    EXPECT_EQ(insert.values[1].text, "-12.5");
    EXPECT_EQ(insert.values[2].kind, Kind::Null);
    // Names the dialect quoted, as reserved words or for their "#".
    ASSERT_TRUE(ado::sqlite_insert::recognise("INSERT INTO \"ORDER\"(\"DESC\",\"A#B\",C) VALUES (1,2,3)", insert));
    EXPECT_EQ(insert.prefix, "INSERT INTO \"ORDER\"(\"DESC\",\"A#B\",C) VALUES (");
    // A staging table's name is quoted.
    ASSERT_TRUE(ado::sqlite_insert::recognise("INSERT INTO \"T NEW\"(A) VALUES (1)", insert));
    EXPECT_EQ(insert.prefix, "INSERT INTO \"T NEW\"(A) VALUES (");

    const char *others[] = {
        "INSERT INTO \"\"(A) VALUES (1)",        "INSERT INTO \"T(A) VALUES (1)",
        "INSERT INTO T(A) VALUES (1);",          "INSERT INTO T(A) VALUES (1); DROP TABLE T",
        "INSERT INTO T(A) VALUES (1) ",          "insert into T(A) VALUES (1)",
        "INSERT INTO T (A) VALUES (1)",          "INSERT INTO T(A) VALUES(1)",
        "INSERT INTO T(A) VALUES (1e5)",         "INSERT INTO T(A) VALUES (0x10)",
        "INSERT INTO T(A) VALUES (1.2.3)",       "INSERT INTO T(A) VALUES (--1)",
        "INSERT INTO T(A) VALUES (+-1)",         "INSERT INTO T(A) VALUES (.)",
        "INSERT INTO T(A) VALUES ('open)",       "INSERT INTO T(A) VALUES (X'00')",
        "INSERT INTO T(A) VALUES (1,)",          "INSERT INTO T(A) VALUES ()",
        "INSERT INTO T(A) VALUES (abs(1))",      "INSERT INTO T(A) VALUES (1)) --",
        "INSERT INTO T(A#) VALUES (1)",          "INSERT INTO T(\"\") VALUES (1)",
        "INSERT INTO T(\"A) VALUES (1)",         "INSERT INTO T(\"A B\") VALUES (1)",
        "INSERT INTO T(A) SELECT 1",             "INSERT INTO T(A) VALUES (NULLS)",
        "INSERT INTO T(A) VALUES (1),(2)",       "INSERT INTO T(A) VALUES (12abc)",
    };
    for (const char *statement : others) {
        EXPECT_FALSE(ado::sqlite_insert::recognise(statement, insert)) << statement;
    }
    EXPECT_FALSE(ado::sqlite_insert::recognise(std::string_view("INSERT INTO T(A) VALUES ('a\0b')", 31), insert));
}

// A bound row's number is read as the same number in a literal statement:
// its kind, its integer and its text, around the 64-bit limits too.
TEST(InsertShape, ABoundNumberIsReadAsItsLiteral) {
    const char *numbers[] = {
        "0", "-0", "+7", "007", "123456", "-123456", "999999999999999999", "-999999999999999999",
        "1000000000000000000", "9223372036854775807", "-9223372036854775808", "9223372036854775808",
        "-9223372036854775809", "00000000000000000000001", "12345678901234567890123", "1.", ".5", "-.5", "+0.25",
        "12.50", "123456789012345678901.5", "", "+", "-", ".", "-.", "1.2.3", "1e5", "12a", " 1", "1 ", "--1"};
    for (const char *number : numbers) {
        ado::sqlite_insert::Literal bound{}, literal{};
        const bool read = ado::sqlite_insert::read_number(number, bound);
        ado::sqlite_insert::Insert insert;  // points into `statement`
        const std::string statement = std::string("INSERT INTO T(A) VALUES (") + number + ")";
        const bool recognised = ado::sqlite_insert::recognise(statement, insert);
        ASSERT_EQ(read, recognised) << number;
        if (!read) continue;
        literal = insert.values.at(0);
        EXPECT_EQ(bound.kind, literal.kind) << number;
        EXPECT_EQ(bound.integer, literal.integer) << number;
        EXPECT_EQ(bound.text, literal.text) << number;
    }
}

}  // namespace
