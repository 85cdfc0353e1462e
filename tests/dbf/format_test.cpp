// The file format as the engine reads it: record counts, field descriptors, values, stamp, buffer sizes.
#include <cstring>

#include "dbf_fixture.h"

namespace dbftest {
namespace {

using Format = DbfTest;

struct CountCase {
    const char *what;
    int records;
    bool eof_byte;
    std::string tail;
    int stated;
    int expected;
    std::vector<int> deleted = {};
};

// Records of NUM C(9) are 10 bytes long.
TEST_F(Format, RecordCountComesFromTheFileAndItsHeader) {
    const CountCase cases[] = {
        {"no records", 0, true, "", -1, 0},
        {"no records and no end-of-file byte", 0, false, "", -1, 0},
        {"three records", 3, true, "", -1, 3},
        {"no end-of-file byte", 3, false, "", -1, 3},
        {"a single record without end-of-file byte", 1, false, "", -1, 1},
        {"a trailing part of a record", 3, true, "12345", -1, 3},
        {"a part record without end-of-file byte", 3, false, "12345", -1, 3},
        {"stated count below the records", 3, true, "", 1, 3},
        {"stated count 0, a deleted record last", 3, true, "", 0, 3, {3}},
        {"NULs and a fragment after the stated records", 1, false, std::string(100, '\0') + " frag", -1, 1},
        {"an end-of-file byte inside a slot after the stated records", 1, true, std::string(30, ' '), -1, 1},
        {"a blank slot after the stated records is one", 1, false, std::string(10, ' '), -1, 2},
        {"a flag-less slot within the stated count is a record", 2, false, std::string(10, '\0'), 3, 3},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.what);
        DbfOptions options;
        options.eof_byte = c.eof_byte;
        options.tail = c.tail;
        options.stated_count = c.stated;
        write_numbered("t", c.records, c.deleted, 9, options);
        Dbfuse("t", nullptr, nullptr, 0);
        EXPECT_EQ(Dbfcount(), c.expected);
        EXPECT_EQ(Cur_db->header.count, c.expected);
        EXPECT_EQ(walk().size(), static_cast<std::size_t>(c.expected) - c.deleted.size());
        Dbf_close(nullptr);
    }
}

TEST_F(Format, AFileShorterThanItsStatedCountIsRefused) {
    DbfOptions options;
    options.stated_count = 50;
    write_numbered("t", 3, {}, 9, options);
    const std::string text = literally("System: Dbfuse - Файл t.dbf короче заголовка: 3 записей из 50");
    EXPECT_EXIT(Dbfcheck("t"), testing::ExitedWithCode(3), text);
    EXPECT_EXIT(Dbfuse("t", nullptr, nullptr, 0), testing::ExitedWithCode(3), text);
    // Without its end-of-file byte a whole file is not short.
    options.stated_count = 3;
    options.eof_byte = false;
    write_numbered("t", 3, {}, 9, options);
    EXPECT_EQ(Dbfcheck("t"), 0);
}

TEST_F(Format, TheTerminatorEndsTheFields) {
    struct Case {
        const char *what;
        DbfOptions options;
        int fields;
    };
    std::vector<Case> cases;
    DbfOptions backlink;
    backlink.extra_header_bytes = 263;  // room for eight more descriptor slots after the terminator
    cases.push_back({"data after the terminator", backlink, 2});
    DbfOptions bare;
    bare.terminator = false;  // the header length's count stands
    cases.push_back({"no terminator", bare, 2});
    DbfOptions empty;
    empty.empty_slots = 3;  // the fields fill the record: they end at the first empty slot
    cases.push_back({"empty slots before the terminator", empty, 2});
    DbfOptions loose = empty;
    loose.extra_record_bytes = 1;  // a record the fields do not fill: the empty slots stay fields
    cases.push_back({"empty slots and a longer record", loose, 5});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::write_dbf("t.dbf", {{"A", 'C', 3, 0}, {"B", 'N', 4, 1}}, {{{"abc", "12.5"}}}, c.options);
        Dbfuse("t", nullptr, nullptr, 0);
        EXPECT_EQ(Cur_db->field_count, c.fields);
        EXPECT_STREQ(Getfld("B", 0), "12.5");
        Dbf_close(nullptr);
    }
}

TEST_F(Format, CharacterLengthsFromByte16WhenOnlyThatFitsTheRecord) {
    DbfOptions options;
    options.char_decimals = true;
    // Byte 17 of A holds 2: read as a high byte, A would be 517 long.
    testsupport::write_dbf("t.dbf", {{"A", 'C', 5, 2}, {"N", 'N', 3, 0}}, {{{"hello", "42"}}}, options);
    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_EQ(Cur_db->fields[0].length, 5);
    EXPECT_EQ(Cur_db->fields[0].decimals, 0);
    EXPECT_STREQ(Getfld("A", 0), "hello");
    EXPECT_STREQ(Getfld("N", 0), " 42");
    Dbf_close(nullptr);

    // Byte 16 alone must fill the record exactly; any other overrun stays refused.
    std::string bytes = testsupport::read_file("t.dbf");
    bytes[10] = static_cast<char>(bytes[10] + 1);  // a record one byte longer than the fields
    testsupport::write_file("t.dbf", bytes);
    EXPECT_EXIT(Dbfcheck("t"), testing::ExitedWithCode(3), "System: Dbfuse - Ошибка в заголовке");
}

TEST_F(Format, FieldDescriptorsGiveLengthsOffsetsAndDecimals) {
    testsupport::write_dbf("t.dbf",
                           {{"LONGTEXT", 'C', 300, 0}, {"SUMMA", 'N', 12, 2}, {"lower", 'c', 4, 0}, {"D", 'D', 8, 0}},
                           {{{std::string(299, 'x') + "y", "123.45", "ab", "20081220"}}});
    Dbfuse("t", nullptr, nullptr, 0);
    ASSERT_EQ(Cur_db->field_count, 4);
    const Field *f = Cur_db->fields;
    EXPECT_EQ(f[0].length, 300);
    EXPECT_EQ(f[0].length_byte, 44);
    EXPECT_EQ(f[0].decimals, 0);
    EXPECT_EQ(f[0].offset, 1);
    EXPECT_EQ(f[1].offset, 301);
    EXPECT_EQ(f[1].length, 12);
    EXPECT_EQ(f[1].decimals, 2);
    EXPECT_EQ(f[2].type, 'c');
    EXPECT_EQ(f[2].offset, 313);
    EXPECT_EQ(f[3].offset, 317);

    EXPECT_EQ(std::strlen(f[0].value), 300u);
    EXPECT_EQ(f[0].value[299], 'y');
    EXPECT_STREQ(Getfld("summa", 0), "      123.45");
    EXPECT_EQ(Fld_type, 'N');
    EXPECT_EQ(Fld_len, 12);
    EXPECT_EQ(Fld_dec, 2);
    EXPECT_STREQ(Getfld("LOWER", 0), "ab  ");  // trailing blanks kept
    EXPECT_EQ(Fld_type, 'c');
    EXPECT_EQ(Fld_dec, 0);
}

// Writers that fill all 11 name bytes leave no NUL: the name keeps its 11th character, and the type stays its own.
TEST_F(Format, AnElevenByteNameWithoutANulKeepsItsLastCharacter) {
    testsupport::write_dbf("t.dbf", {{"value_f_non", 'N', 5, 0}, {"VALUE_F_NO", 'C', 3, 0}}, {{{"42", "abc"}}});
    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_STREQ(Cur_db->fields[0].name, "value_f_non");
    EXPECT_EQ(Cur_db->fields[0].type, 'N');
    EXPECT_STREQ(Getfld("VALUE_F_NON", 0), "   42");
    EXPECT_STREQ(Getfld("VALUE_F_NO", 0), "abc");
    Dbf_close(nullptr);
    Dbf_structure structure{};
    Dbf_refusal refusal{};
    ASSERT_EQ(Dbftrystruct("t", &structure, &refusal), 0);
    EXPECT_STREQ(structure.fields[0].name, "value_f_non");
    EXPECT_EQ(structure.fields[0].type, 'N');
    Dbf_structure_free(&structure);
}

TEST_F(Format, OnlyAStarMarksARecordDeleted) {
    std::string bytes = testsupport::build_dbf({{"A", 'C', 2, 0}}, numbered(3, {2}));
    const std::size_t first_record = 32 + 32 + 1;
    bytes[first_record + 2 * 3] = 'X';  // the third record's flag byte
    testsupport::write_file("t.dbf", bytes);
    Dbfuse("t", nullptr, nullptr, 0);
    int expected_deleted[] = {0, 1, 0};
    for (int r = 1; r <= 3; ++r) {
        Dbfgoto(r);
        EXPECT_EQ(Cur_db->deleted, expected_deleted[r - 1]) << "record " << r;
    }
    EXPECT_EQ(walk(), (std::vector<int>{1, 3}));
}

TEST_F(Format, StampIsTheSixDateAndTimeBytes) {
    const DbfOptions options = testsupport::dated_options();
    write_numbered("t", 1, {}, 9, options);
    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_EQ(std::memcmp(Stamp, "\x08\x0c\x14\x05\x09\x09", 7), 0);
}

TEST_F(Format, DefaultCapacityAndBufferLimit) {
    write_numbered("r100", 1, {}, 99);
    Dbfuse("r100", nullptr, nullptr, 0);
    EXPECT_EQ(Cur_db->capacity, 21);
    testsupport::write_dbf("r3000.dbf", {{"A", 'C', 2999, 0}}, {{{"x"}}});
    Dbfuse("r3000", nullptr, nullptr, 0);
    EXPECT_EQ(Cur_db->capacity, 1);
    // 100 x 327 + 3 = 32703 fits; 100 x 328 + 3 does not.
    Dbfuse("r100", nullptr, nullptr, 327);
    EXPECT_EQ(Cur_db->capacity, 327);
    EXPECT_EXIT(Dbfuse("r100", nullptr, nullptr, 328), testing::ExitedWithCode(3), "System: Out of memory");
    EXPECT_EXIT(Dbfuse("r100", nullptr, nullptr, -1), testing::ExitedWithCode(3), "System: Out of memory");
}

TEST_F(Format, LongestRecordFitsTheBuffer) {
    testsupport::write_dbf("t.dbf", {{"A", 'C', 32763, 0}}, {{{"start"}}, {{"second"}}});
    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_EQ(Dbfcount(), 2);
    EXPECT_EQ(std::strncmp(Getfld("A", 0), "start ", 6), 0);
    Ntxskip(1);
    EXPECT_EQ(std::strncmp(Getfld("A", 0), "second ", 7), 0);
}

}  // namespace
}  // namespace dbftest
