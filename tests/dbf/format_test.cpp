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
};

TEST_F(Format, RecordCountComesFromTheFileSize) {
    const CountCase cases[] = {
        {"no records", 0, true, "", -1, 0},
        {"three records", 3, true, "", -1, 3},
        {"no end-of-file byte", 3, false, "", -1, 2},
        {"a single record without end-of-file byte", 1, false, "", -1, 0},
        {"a trailing part of a record", 3, true, "12345", -1, 3},
        {"a part record without end-of-file byte", 3, false, "12345", -1, 3},
        {"stated count below the records", 3, true, "", 1, 3},
        {"stated count above the records", 3, true, "", 50, 3},
    };
    for (const CountCase &c : cases) {
        SCOPED_TRACE(c.what);
        DbfOptions options;
        options.eof_byte = c.eof_byte;
        options.tail = c.tail;
        options.stated_count = c.stated;
        write_numbered("t", c.records, {}, 9, options);
        Dbfuse("t", nullptr, nullptr, 0);
        EXPECT_EQ(Dbfcount(), c.expected);
        EXPECT_EQ(Cur_db->header.count, c.expected);
        EXPECT_EQ(static_cast<int>(walk().size()), c.expected);
        Dbf_close(nullptr);
    }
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
