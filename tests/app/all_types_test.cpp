// The field types only veskar-cli --all-types takes: their columns, their values, memo texts, and refusals before any change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/load/binary_values.h"
#include "app/load/insert_statement.h"
#include "app/load/native_types.h"
#include "app/load/prepare.h"
#include "app/load/transfer.h"
#include "app/load/workflow.h"
#include "platform/dialect.h"
#include "tests/app/load_fixture.h"
#include "tests/support/memo_writer.h"

namespace {

using apptest::LoadTest;
using apptest::RecordingSide;
using apptest::sqlite_exec;
using apptest::sqlite_rows;
using testsupport::cp866;
using testsupport::DbfField;
using testsupport::DbfRecord;
using testsupport::memo_pointer;
using Rows = std::vector<std::vector<std::string>>;

TEST(AllTypesCreate, MapsTheFurtherTypesAndKeepsTheDefaultOnes) {
    EXPECT_EQ(app::Ora_creat_statement("T", "A,,C,5;OK,,L,1;P,,F,20,18;Q,,F,10;NOTE,,M,10;AT,,T,8;K,,I,4;N,,N,12,2;D,,D,8;",
                                       app::FieldTypes::All),
              "CREATE TABLE T (A VARCHAR(5),OK CHAR(1),P NUMBER(20,18),Q NUMBER(10),NOTE CLOB,AT NUMBER(14),"
              "K NUMBER(11),N NUMBER(12,2),D NUMBER(8) )");
    // Without the option nothing changes: the window's refusal, word for word.
    for (const char *description : {"OK,,L,1;", "NOTE,,M,10;", "P,,F,20,18;", "AT,,T,8;", "K,,I,4;"}) {
        EXPECT_EXIT(app::Ora_creat_statement("T", description), testing::ExitedWithCode(3),
                    "^System: Ora_creat - Неверный тип поля!\n$")
            << description;
    }
}

TEST(AllTypesCreate, RefusesAnyOtherTypeNamingFieldAndType) {
    const struct {
        const char *description;
        const char *message;
    } cases[] = {
        {"A,,C,5;FOLD,,X,8;", "Поле FOLD, тип X"},
        {"WRNG_FLD,,\xD1,6;", "Поле WRNG_FLD, тип 0xD1"},
        {"OK,,l,1;", "Поле OK, тип l"},  // letters keep their exact case, as C, N and D do
        {"X,,,1;", "Поле X, тип 0x00"},
    };
    for (const auto &c : cases) {
        EXPECT_EXIT(app::Ora_creat_statement("T", c.description, app::FieldTypes::All), testing::ExitedWithCode(3),
                    std::string("System: Ora_creat - Неверный тип поля! ") + c.message)
            << c.description;
    }
}

TEST(AllTypesValues, LogicalBytes) {
    const struct {
        const char *stored;
        const char *sent;
    } cases[] = {{"T", "'T'"}, {"t", "'T'"}, {"Y", "'T'"}, {"y", "'T'"}, {"F", "'F'"}, {"f", "'F'"},
                 {"N", "'F'"}, {"n", "'F'"}, {"?", "NULL"}, {" ", "NULL"}, {"", "NULL"}};
    for (const auto &c : cases) {
        std::string statement;
        EXPECT_TRUE(app::append_logical(statement, c.stored)) << c.stored;
        EXPECT_EQ(statement, c.sent) << c.stored;
    }
    for (const char *bad : {"X", "1", "'"}) {
        std::string statement = "(";
        EXPECT_FALSE(app::append_logical(statement, bad)) << bad;
        EXPECT_EQ(statement, "(");
    }
}

TEST(AllTypesValues, IntegerBytes) {
    const struct {
        std::string stored;
        const char *sent;
    } cases[] = {{std::string("\x00\x00\x00\x00", 4), "0"},
                 {std::string("\x2a\x00\x00\x00", 4), "42"},
                 {std::string("\xff\xff\xff\xff", 4), "-1"},
                 {std::string("\x00\x00\x00\x80", 4), "-2147483648"},
                 {std::string("\xff\xff\xff\x7f", 4), "2147483647"}};
    for (const auto &c : cases) {
        std::string statement;
        EXPECT_TRUE(app::append_integer(statement, c.stored)) << c.sent;
        EXPECT_EQ(statement, c.sent);
    }
    std::string statement;
    EXPECT_FALSE(app::append_integer(statement, "abc"));
    EXPECT_EQ(statement, "");
}

std::string date_time_bytes(std::int64_t julian_day, std::int64_t milliseconds) {
    std::string bytes(8, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((julian_day >> (8 * i)) & 0xFF);
        bytes[static_cast<std::size_t>(4 + i)] = static_cast<char>((milliseconds >> (8 * i)) & 0xFF);
    }
    return bytes;
}

TEST(AllTypesValues, DateTimeBytes) {
    const struct {
        std::string stored;
        const char *sent;
    } cases[] = {
        {date_time_bytes(2451545, 43200000), "20000101120000"},  // Julian day 2451545 is 1 January 2000
        {date_time_bytes(2453846, 61984999), "20060420171305"},  // rounded to the nearest second
        {date_time_bytes(2451545, 86399600), "20000102000000"},  // rounding into the next day
        {date_time_bytes(2415021, 0), "19000101000000"},
        {date_time_bytes(1721426, 0), "00010101000000"},
        {std::string(8, '\0'), "NULL"},
        {std::string(8, ' '), "NULL"},
    };
    for (const auto &c : cases) {
        std::string statement;
        EXPECT_TRUE(app::append_date_time(statement, c.stored)) << c.sent;
        EXPECT_EQ(statement, c.sent);
    }
    for (const std::string &bad : {date_time_bytes(5, 0), date_time_bytes(2451545, 86400000),
                                   date_time_bytes(2451545, -1), std::string("2000")}) {
        std::string statement;
        EXPECT_FALSE(app::append_date_time(statement, bad));
        EXPECT_EQ(statement, "");
    }
}

// Bytes written most significant first.
std::string big_endian(std::uint64_t value, int width) {
    std::string bytes(static_cast<std::size_t>(width), '\0');
    for (int i = 0; i < width; ++i)
        bytes[static_cast<std::size_t>(width - 1 - i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::string little_endian(std::uint64_t value, int width) {
    std::string bytes = big_endian(value, width);
    return std::string(bytes.rbegin(), bytes.rend());
}

std::uint64_t bits_of(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// dBASE 7's double: the sign bit inverted when positive, every bit when negative, so the bytes sort as the numbers.
std::string sortable_double(double value) {
    const std::uint64_t bits = bits_of(value);
    return big_endian(value < 0 ? ~bits : bits ^ 0x8000000000000000ull, 8);
}

TEST(AllTypesValues, BinaryNumbersInEachWritersArrangement) {
    using app::ByteOrder;
    EXPECT_EQ(app::integer_text(std::string("\x80\x00\x00\x01", 4), ByteOrder::Sortable), "1");
    EXPECT_EQ(app::integer_text(std::string("\x7f\xb3\xb4\xc0", 4), ByteOrder::Sortable), "-5000000");
    EXPECT_EQ(app::integer_text(std::string("\x00\x00\x00\x01", 4), ByteOrder::Sortable), "-2147483647");
    EXPECT_EQ(app::integer_text(std::string("\x01\x00\x00\x00", 4), ByteOrder::LittleEndian), "1");
    EXPECT_EQ(app::integer_text("abc", ByteOrder::LittleEndian), std::nullopt);

    EXPECT_EQ(app::currency_text(little_endian(123450000, 8)), "12345.0000");
    EXPECT_EQ(app::currency_text(little_endian(static_cast<std::uint64_t>(-5), 8)), "-0.0005");
    EXPECT_EQ(app::currency_text(little_endian(0x8000000000000000ull, 8)), "-922337203685477.5808");
    EXPECT_EQ(app::currency_text(little_endian(0x7FFFFFFFFFFFFFFFull, 8)), "922337203685477.5807");

    EXPECT_EQ(app::double_text(little_endian(bits_of(1.2), 8), 'B', ByteOrder::LittleEndian), "1.2");
    EXPECT_EQ(app::double_text(little_endian(bits_of(-1e300), 8), 'B', ByteOrder::LittleEndian), "-1e+300");
    EXPECT_EQ(app::double_text(sortable_double(-2.5), 'O', ByteOrder::Sortable), "-2.5");
    EXPECT_EQ(app::double_text(sortable_double(0.1), 'O', ByteOrder::Sortable), "0.1");
    // Other writers invert only the sign bit, negatives too.
    EXPECT_EQ(app::double_text(big_endian(bits_of(-2.5) ^ 0x8000000000000000ull, 8), 'O', ByteOrder::LittleEndian),
              "-2.5");
    EXPECT_EQ(app::double_text(little_endian(bits_of(std::nan("")), 8), 'B', ByteOrder::LittleEndian), std::nullopt);

    constexpr double kDay = 86400000.0;
    EXPECT_EQ(app::timestamp_text(big_endian(bits_of(719163 * kDay), 8)), "19700101000000");  // day 719163
    EXPECT_EQ(app::timestamp_text(big_endian(bits_of(1 * kDay + 3723499), 8)), "00010101010203");
    EXPECT_EQ(app::timestamp_text(std::string(8, '\0')), "");
    EXPECT_EQ(app::timestamp_text(big_endian(bits_of(-kDay), 8)), std::nullopt);
}

class AllTypesLoad : public LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        side_.uid = "scott/tiger";
        side_.base = "test.db";
    }

    // A press with --all-types.
    app::ClickEnd press(const std::string &table) {
        side_.table = table;
        app::LoadOptions options;
        options.field_types = app::FieldTypes::All;
        return workflow_.Button1Click(options);
    }

    // NOTES.dbf (FoxPro) with its memo file NOTES.FPT.
    void write_notes(const std::vector<DbfRecord> &records, const std::string &memo) {
        testsupport::DbfOptions options;
        options.version = 0xF5;
        write_table("NOTES",
                    {{"ID", 'C', 3}, {"OK", 'L', 1}, {"PRICE", 'F', 8, 2}, {"NOTE", 'M', 10}, {"AT", 'T', 8}, {"K", 'I', 4}},
                    records,
                    options);
        testsupport::write_file(dir_ + "/NOTES.FPT", memo);
    }

    RecordingSide side_;
    app::Workflow workflow_{side_};
};

TEST_F(AllTypesLoad, LoadsEveryFurtherTypeAndSkipsDeletedRecordsUnread) {
    const testsupport::MemoFile memo =
        testsupport::build_fpt({{cp866("Рефакторинг кода\r\nглава 1\r\n")}, {"  0.0  "}, {"O'Brien"}}, 64);
    DbfRecord damaged{{"4", "X", "", memo_pointer(999), "junk...."}};
    damaged.deleted = true;  // a deleted record is never sent, so never refused
    const std::string zero(4, '\0');
    write_notes({{{"1", "T", "12.5", memo_pointer(memo.blocks[0]), date_time_bytes(2451545, 43200000),
                   std::string("\x2a\0\0\0", 4)}},
                 {{"2", "n", "", memo_pointer(0), std::string(8, '\0'), std::string("\xfe\xff\xff\xff", 4)}},
                 {{"3", "?", "-1.25", memo_pointer(memo.blocks[1]), date_time_bytes(2451545, 86399600), zero}},
                 damaged,
                 {{"5", " ", "x", memo_pointer(memo.blocks[2]), std::string(8, ' '), zero}}},
                memo.bytes);

    ASSERT_EQ(press("NOTES"), app::ClickEnd::Loaded);
    EXPECT_EQ(sqlite_rows("test.db", "SELECT ID, OK, PRICE, NOTE, AT, K FROM NOTES"),
              (Rows{{"1", "T", "12.5", "Рефакторинг кода\r\nглава 1", "20000101120000", "42"},
                    {"2", "F", "0", "<NULL>", "<NULL>", "-2"},
                    {"3", "<NULL>", "-1.25", " ", "20000102000000", "0"},
                    {"5", "<NULL>", "x", "O'Brіen", "<NULL>", "0"}}));
    EXPECT_EQ(sqlite_rows("test.db", "SELECT sql FROM sqlite_master WHERE name='NOTES'"),
              (Rows{{"CREATE TABLE NOTES (ID VARCHAR(3),OK CHAR(1),PRICE NUMBER(8,2),NOTE CLOB,AT NUMBER(14),"
                     "K NUMBER(11) )"}}));
}

// dBASE 7: 48-byte descriptors with long names after the language driver's name, its own integers,
// doubles and timestamps; and Visual FoxPro's currency and double.
TEST_F(AllTypesLoad, LoadsDbase7AndVisualFoxProBinaryTypes) {
    constexpr double kDay = 86400000.0;
    testsupport::write_file(
        dir_ + "/SEVEN.dbf",
        testsupport::build_dbf7({{"CUSTOMER_NUMBER_LONG", 'I', 4}, {"COUNTER", '+', 4}, {"RATE", 'O', 8},
                                 {"STAMP", '@', 8}, {"NAME", 'C', 6}},
                                {{{big_endian(0x80000000u + 7, 4), big_endian(0x80000001u, 4), sortable_double(-0.5),
                                   big_endian(bits_of(730120 * kDay + 43200000), 8), "Ann"}},
                                 {{big_endian(0x7FFFFFFFu, 4), big_endian(0x80000002u, 4), sortable_double(1e20),
                                   std::string(8, '\0'), "Bob"}}}));
    ASSERT_EQ(press("SEVEN"), app::ClickEnd::Loaded);
    EXPECT_EQ(sqlite_rows("test.db", "SELECT CUSTOMER_NUMBER_LONG, COUNTER, RATE, STAMP, NAME FROM SEVEN"),
              (Rows{{"7", "1", "-0.5", "20000101120000", "Ann"}, {"-1", "2", "1.0e+20", "<NULL>", "Bob"}}));
    EXPECT_EQ(sqlite_rows("test.db", "SELECT sql FROM sqlite_master WHERE name='SEVEN'"),
              (Rows{{"CREATE TABLE SEVEN (CUSTOMER_NUMBER_LONG NUMBER(11),COUNTER NUMBER(11),RATE BINARY_DOUBLE,"
                     "STAMP NUMBER(14),NAME VARCHAR(6) )"}}));

    testsupport::DbfOptions foxpro;
    foxpro.version = 0x30;
    write_table("MONEY", {{"PRICE", 'Y', 8, 4}, {"RATIO", 'B', 8, 4}},
                {{{little_endian(12345678, 8), little_endian(bits_of(0.1), 8)}},
                 {{little_endian(static_cast<std::uint64_t>(-1), 8), little_endian(bits_of(-3.25), 8)}}},
                foxpro);
    ASSERT_EQ(press("MONEY"), app::ClickEnd::Loaded);
    EXPECT_EQ(sqlite_rows("test.db", "SELECT CAST(PRICE AS TEXT), RATIO FROM MONEY"),
              (Rows{{"1234.5678", "0.1"}, {"-0.0001", "-3.25"}}));
}

// Visual FoxPro's _NullFlags: a V field's length bit, then each nullable field's NULL bit, in field order.
TEST_F(AllTypesLoad, NullFlagsMakeNullsAndGiveVarcharsTheirLengths) {
    testsupport::DbfOptions foxpro;
    foxpro.version = 0x32;
    const std::string ab = std::string("ab") + std::string(7, '\0') + "\x02";
    write_table("VARS", {{"NAME", 'V', 10, 0, 0x02}, {"K", 'I', 4, 0, 0x02}, {"TEXT", 'C', 3}, {"_NullFlags", '0', 1, 0, 0x05}},
                {{{ab, little_endian(5, 4), "x", "\x01"}},
                 {{ab, little_endian(6, 4), "y", "\x06"}},
                 {{"abcdefghij", little_endian(7, 4), "z", std::string(1, '\0')}}},
                foxpro);
    ASSERT_EQ(press("VARS"), app::ClickEnd::Loaded);
    EXPECT_EQ(sqlite_rows("test.db", "SELECT NAME, K, TEXT FROM VARS"),
              (Rows{{"ab", "5", "x"}, {"<NULL>", "<NULL>", "y"}, {"abcdefghіj", "7", "z"}}));
    EXPECT_EQ(sqlite_rows("test.db", "SELECT sql FROM sqlite_master WHERE name='VARS'"),
              (Rows{{"CREATE TABLE VARS (NAME VARCHAR(10),K NUMBER(11),TEXT VARCHAR(3) )"}}));
}

// Bytes in and beside the record (G, P, W memos of any block kind, Q up to its length bit),
// the row version and the modification time.
TEST_F(AllTypesLoad, BinaryFieldsLoadAsBytesAndRowVersionsAsNumbers) {
    const std::string picture("\x89PNG\0'\xff", 7);
    const testsupport::MemoFile memo = testsupport::build_fpt({{picture, 0}, {"text block"}}, 64);
    testsupport::DbfOptions foxpro;
    foxpro.version = 0x30;
    const std::string short_raw = std::string("\0\xff'", 3) + std::string(2, '\0') + "\x03";
    write_table("BYTES",
                {{"PIC", 'G', 10}, {"DOC", 'W', 10}, {"RAW", 'Q', 6, 0, 0x04}, {"VER", '^', 8}, {"MODIFIED", '=', 8},
                 {"_NullFlags", '0', 1, 0, 0x05}},
                {{{memo_pointer(memo.blocks[0]), memo_pointer(memo.blocks[1]), short_raw,
                   little_endian((std::uint64_t{1} << 40) + 1, 8), date_time_bytes(2451545, 43200000), "\x01"}},
                 {{memo_pointer(0), memo_pointer(0), "abcdef", little_endian(static_cast<std::uint64_t>(-1), 8),
                   std::string(8, '\0'), std::string(1, '\0')}}},
                foxpro);
    testsupport::write_file(dir_ + "/BYTES.FPT", memo.bytes);

    ASSERT_EQ(press("BYTES"), app::ClickEnd::Loaded);
    EXPECT_EQ(sqlite_rows("test.db", "SELECT typeof(PIC), hex(PIC), hex(DOC), hex(RAW), VER, MODIFIED FROM BYTES"),
              (Rows{{"blob", "89504E470027FF", "7465787420626C6F636B", "00FF27", "1099511627777", "20000101120000"},
                    {"null", "", "", "616263646566", "-1", "<NULL>"}}));
    EXPECT_EQ(sqlite_rows("test.db", "SELECT sql FROM sqlite_master WHERE name='BYTES'"),
              (Rows{{"CREATE TABLE BYTES (PIC BLOB,DOC BLOB,RAW BLOB,VER NUMBER(20),MODIFIED NUMBER(14) )"}}));
}

// Under --native-types a row version takes the server's 64-bit integer, where it has one.
TEST(AllTypesCreate, ARowVersionIsA64BitColumnUnderNativeTypes) {
    const app::FieldTypeRule &row_version = *app::field_type_rule('^', app::FieldTypes::All);
    const std::vector<std::string> parts{"VER", "", "^", "8"};
    EXPECT_EQ(app::native_column(row_version, parts, "VER", ado::Dialect(ado::DialectKind::PostgreSQL)), " BIGINT");
    EXPECT_EQ(app::native_column(row_version, parts, "VER", ado::Dialect(ado::DialectKind::Oracle)), " NUMBER(20)");
}

// Oracle's HEXTORAW holds 2000 bytes: a longer value is refused naming its record before anything changes.
TEST_F(AllTypesLoad, BytesBeyondTheServersLiteralAreRefusedNamingTheRecord) {
    const testsupport::MemoFile memo = testsupport::build_fpt({{std::string(2000, 'a'), 0}, {std::string(2001, 'b'), 0}}, 64);
    testsupport::DbfOptions foxpro;
    foxpro.version = 0x30;
    write_table("BIG", {{"PIC", 'G', 10}}, {{{memo_pointer(memo.blocks[0])}}, {{memo_pointer(memo.blocks[1])}}}, foxpro);
    testsupport::write_file(dir_ + "/BIG.FPT", memo.bytes);
    app::LoadOptions options;
    options.field_types = app::FieldTypes::All;
    const ado::Dialect oracle(ado::DialectKind::Oracle), postgresql(ado::DialectKind::PostgreSQL);
    app::Check_values("BIG", options, &postgresql);
    app::Check_values("BIG", options);  // no server: no limit
    EXPECT_EXIT(app::Check_values("BIG", options, &oracle), testing::ExitedWithCode(3),
                "System: Ora_insert - Двоичное значение длиннее 2000 байт, которые принимает сервер: таблица BIG, "
                "поле PIC, запись 2");
}

TEST_F(AllTypesLoad, AMemoLongerThanAnyOneLiteralOfAServerGoesWhole) {
    // 1 MB: beyond Oracle's 4000 bytes, MariaDB's 64 KB TEXT and the library's 32767-character heap strings.
    std::string text;
    for (int i = 0; text.size() < 1000000; ++i) text += "line " + std::to_string(i) + " '\r\n";
    const testsupport::MemoFile memo = testsupport::build_dbt3({text});
    testsupport::DbfOptions options;
    options.version = 0x83;
    write_table("LONG", {{"NOTE", 'M', 10}}, {{{memo_pointer(memo.blocks[0])}}}, options);
    testsupport::write_file(dir_ + "/long.dbt", memo.bytes);

    ASSERT_EQ(press("LONG"), app::ClickEnd::Loaded);
    text.resize(text.size() - 2);  // trimmed of its last line end, as a character field is
    std::string sent = text;
    for (char &c : sent) c = c == 'i' ? '\x01' : c;  // DOS2WIN gives Latin i as Cyrillic і
    std::string stored = sqlite_rows("test.db", "SELECT NOTE FROM LONG")[0][0];
    std::string expected;
    for (char c : sent) expected += c == '\x01' ? std::string("і") : std::string(1, c);
    EXPECT_EQ(stored.size(), expected.size());
    EXPECT_TRUE(stored == expected);
}

TEST_F(AllTypesLoad, ARecordTheFilterPassesOverIsNeitherSentNorChecked) {
    const testsupport::MemoFile memo = testsupport::build_fpt({{"kept"}}, 64);
    write_notes({{{"1", "T", "1", memo_pointer(memo.blocks[0]), std::string(8, '\0')}},
                 {{"2", "X", "1", memo_pointer(999), std::string(8, '\0')}}},
                memo.bytes);
    side_.table = "NOTES";
    app::LoadOptions options;
    options.field_types = app::FieldTypes::All;
    options.filter = "ID=1";
    ASSERT_EQ(workflow_.Button1Click(options), app::ClickEnd::Loaded);
    EXPECT_EQ(sqlite_rows("test.db", "SELECT ID, NOTE FROM NOTES"), (Rows{{"1", "kept"}}));
}

// A table the load cannot take whole ends the program before anything
// changes the database, even after the operator would have confirmed.
struct RefusalCase {
    const char *label;
    std::vector<DbfRecord> records;
    bool memo_file;
    const char *message;
};

class AllTypesRefusal : public AllTypesLoad, public testing::WithParamInterface<RefusalCase> {};

TEST_P(AllTypesRefusal, EndsTheProgramAndKeepsTheOldTable) {
    const testsupport::MemoFile memo = testsupport::build_fpt({{"text"}, {std::string("\x89PNG", 4), 0}}, 64);
    write_notes(GetParam().records, memo.bytes);
    if (!GetParam().memo_file) std::remove((dir_ + "/NOTES.FPT").c_str());
    sqlite_exec("test.db", "CREATE TABLE NOTES (OLD VARCHAR(5)); INSERT INTO NOTES VALUES ('keep');");
    boxes_->answer({IDYES});
    EXPECT_EXIT(press("NOTES"), testing::ExitedWithCode(3), std::string("System: ") + GetParam().message);
    EXPECT_EQ(sqlite_rows("test.db", "SELECT * FROM NOTES"), (Rows{{"keep"}}));
}

const std::string kNoTime(8, '\0');

INSTANTIATE_TEST_SUITE_P(
    Tables, AllTypesRefusal,
    testing::Values(
        RefusalCase{"missing_memo_file", {{{"1", "T", "1", memo_pointer(8), kNoTime}}}, false,
                    "Memo - Нет файла заметок NOTES.fpt \\(таблица NOTES, поле NOTE\\)"},
        RefusalCase{"block_past_end",
                    {{{"1", "T", "1", memo_pointer(8), kNoTime}}, {{"2", "T", "1", memo_pointer(99), kNoTime}}},
                    true, "Memo - Блок заметки за концом файла: таблица NOTES, поле NOTE, запись 2, блок 99"},
        RefusalCase{"binary_memo", {{{"1", "T", "1", memo_pointer(9), kNoTime}}}, true,
                    "Ora_insert - Двоичная заметка не загружается: таблица NOTES, поле NOTE, запись 1"},
        RefusalCase{"logical_byte", {{{"1", "T", "1", ""}}, {{"2", "X", "1", "", kNoTime}}}, true,
                    "Ora_insert - Неверное логическое значение: таблица NOTES, поле OK, запись 2"},
        RefusalCase{"date_time", {{{"1", "T", "1", "", date_time_bytes(3, 0)}}}, true,
                    "Ora_insert - Неверные дата и время: таблица NOTES, поле AT, запись 1"}),
    [](const testing::TestParamInfo<RefusalCase> &param_info) { return std::string(param_info.param.label); });

TEST_F(AllTypesLoad, TheWindowsWorkflowStillRefusesTheseTypes) {
    write_notes({{{"1", "T", "1", memo_pointer(0), kNoTime}}}, testsupport::build_fpt({}).bytes);
    side_.table = "NOTES";
    EXPECT_EXIT(workflow_.Button1Click(), testing::ExitedWithCode(3), "System: Ora_creat - Неверный тип поля!\n");
}

}  // namespace
