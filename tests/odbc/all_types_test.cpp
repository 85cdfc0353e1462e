// The field types of veskar-cli --all-types over ODBC: MariaDB in Oracle mode takes CHAR(1) and CLOB, PostgreSQL
// CHAR(1) and TEXT, and both a long memo whole.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/load/workflow.h"
#include "tests/odbc/odbc_load_fixture.h"
#include "tests/odbc/odbc_sandbox.h"
#include "tests/support/memo_writer.h"

namespace {

using apptest::cp866;
using odbctest::fetch;
using odbctest::from_hex;
using Rows = std::vector<odbctest::Row>;

struct Server {
    const char *dsn;
    const char *name;
    const char *column_types;  // the data types of OK and NOTE, NOTE first
    Rows types;
};

// Test names and failures name the server.
void PrintTo(const Server &server, std::ostream *out) { *out << server.name; }

const Server kServers[] = {
    {odbctest::kMariaDb, "MariaDb",
     "SELECT DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
     "TABLE_NAME = 'ODBCMEMO' AND COLUMN_NAME IN ('OK', 'NOTE') ORDER BY COLUMN_NAME",
     {{"longtext"}, {"char"}}},
    {odbctest::kPostgreSql, "PostgreSql",
     "SELECT data_type FROM information_schema.columns WHERE table_schema = current_schema() AND "
     "table_name = 'odbcmemo' AND column_name IN ('ok', 'note') ORDER BY column_name",
     {{"text"}, {"character"}}},
};

class OdbcAllTypes : public odbctest::LoadOnServer, public testing::WithParamInterface<Server> {
protected:
    std::string server() const override { return GetParam().dsn; }
    std::string dsn() const { return server(); }
};

TEST_P(OdbcAllTypes, LogicalMemoFloatAndDateTimeArriveWhole) {
    odbctest::run(dsn(), "DROP TABLE IF EXISTS ODBCMEMO");
    std::string long_text;
    int lines = 0;
    while (long_text.size() < 1000000) long_text += cp866("строка ") + std::to_string(lines++) + "\r\n";
    const testsupport::MemoFile memo = testsupport::build_fpt({{cp866("Рефакторинг кода")}, {long_text}}, 64);
    const std::string noon_2000("\x59\x68\x25\x00\x00\x2e\x93\x02", 8);  // Julian day 2451545, 43200000 ms
    testsupport::DbfOptions options;
    options.version = 0xF5;
    write_table("ODBCMEMO", {{"ID", 'C', 2}, {"OK", 'L', 1}, {"PRICE", 'F', 8, 2}, {"NOTE", 'M', 10}, {"AT", 'T', 8}},
                {{{"1", "Y", "12.5", testsupport::memo_pointer(memo.blocks[0]), noon_2000}},
                 {{"2", "?", "", testsupport::memo_pointer(0), std::string(8, '\0')}},
                 {{"3", "n", "-1", testsupport::memo_pointer(memo.blocks[1]), std::string(8, ' ')}}},
                options);
    testsupport::write_file(dir_ + "/odbcmemo.fpt", memo.bytes);

    app::Workflow workflow(side_);
    side_.table = "ODBCMEMO";
    app::LoadOptions all_types;
    all_types.field_types = app::FieldTypes::All;
    ASSERT_EQ(workflow.Button1Click(all_types), app::ClickEnd::Loaded);

    EXPECT_EQ(fetch(dsn(), "SELECT ID, OK, PRICE, AT FROM ODBCMEMO ORDER BY ID"),
              (Rows{{"1", "T", "12.50", "20000101120000"},
                    {"2", std::nullopt, "0.00", std::nullopt},
                    {"3", "F", "-1.00", std::nullopt}}));
    const Rows notes = fetch(dsn(), "SELECT " + odbctest::hex(dsn(), "NOTE") + " FROM ODBCMEMO ORDER BY ID");
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(from_hex(*notes[0][0]), "Рефакторинг кода");
    EXPECT_FALSE(notes[1][0].has_value());
    const std::string stored = from_hex(*notes[2][0]);
    const std::string first_lines = "строка 0\r\nстрока 1\r\n";
    EXPECT_EQ(stored.substr(0, first_lines.size()), first_lines);
    std::size_t utf8_size = long_text.size() - 2;  // trimmed of its last line end
    for (char c : long_text) utf8_size += static_cast<unsigned char>(c) >= 0x80 ? 1 : 0;  // Cyrillic in two bytes
    EXPECT_EQ(stored.size(), utf8_size);
    const std::string last_line = "\r\nстрока " + std::to_string(lines - 1);
    EXPECT_EQ(stored.substr(stored.size() - last_line.size()), last_line) << "the end arrives too";
    EXPECT_EQ(fetch(dsn(), GetParam().column_types), GetParam().types);
}

// Bytes beside and in the record go into the server's binary column from its hex literal, with
// and without parameter arrays; one beyond MariaDB's 64 KB BLOB arrives whole.
TEST_P(OdbcAllTypes, BinaryFieldsArriveAsTheirBytes) {
    std::string big;
    for (int i = 0; big.size() < 100000; ++i) big += static_cast<char>(i * 7);
    const std::string small("\x89PNG\0'\\\xff", 8);
    const testsupport::MemoFile memo = testsupport::build_fpt({{small, 0}, {big, 0}}, 64);
    testsupport::DbfOptions foxpro;
    foxpro.version = 0x30;
    write_table("ODBCBYTES",
                {{"ID", 'C', 2}, {"PIC", 'G', 10}, {"RAW", 'Q', 4, 0, 0x04}, {"VER", '^', 8},
                 {"_NullFlags", '0', 1, 0, 0x05}},
                {{{"1", testsupport::memo_pointer(memo.blocks[0]), std::string("\0'\0\x02", 4),
                   std::string("\x01\0\0\0\0\x01\0\0", 8), "\x01"}},
                 {{"2", testsupport::memo_pointer(0), "abcd", std::string(8, '\xff'), std::string(1, '\0')}},
                 {{"3", testsupport::memo_pointer(memo.blocks[1]), std::string(4, '\0'), std::string(8, '\0'),
                   std::string(1, '\0')}}},
                foxpro);
    testsupport::write_file(dir_ + "/odbcbytes.fpt", memo.bytes);

    for (const int batch : {0, 2}) {
        SCOPED_TRACE("batch " + std::to_string(batch));
        odbctest::run(dsn(), "DROP TABLE IF EXISTS ODBCBYTES");
        app::Workflow workflow(side_);
        side_.table = "ODBCBYTES";
        app::LoadOptions all_types;
        all_types.field_types = app::FieldTypes::All;
        all_types.batch = batch;
        ASSERT_EQ(workflow.Button1Click(all_types), app::ClickEnd::Loaded);
        const Rows rows = fetch(dsn(), "SELECT " + odbctest::bytes_hex(dsn(), "PIC") + ", " +
                                           odbctest::bytes_hex(dsn(), "RAW") + ", VER FROM ODBCBYTES ORDER BY ID");
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0], (odbctest::Row{"89504E4700275CFF", "0027", "1099511627777"}));
        EXPECT_EQ(rows[1], (odbctest::Row{std::nullopt, "61626364", "-1"}));
        ASSERT_TRUE(rows[2][0].has_value());
        EXPECT_EQ(from_hex(*rows[2][0]), big);
        EXPECT_EQ(rows[2][1], "00000000");
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, OdbcAllTypes, testing::ValuesIn(kServers),
                         [](const testing::TestParamInfo<Server> &server) { return std::string(server.param.name); });

}  // namespace
