// Natural-order navigation: flags, hidden records, skips by more than one, and the buffer window.
#include <cstring>

#include "dbf_fixture.h"

namespace dbftest {
namespace {

using Navigate = DbfTest;

std::string value(void) { return Getfld("NUM", 0); }

TEST_F(Navigate, EmptyTableHasBothFlagsAndBlankValues) {
    write_numbered("t", 0, {}, 4);
    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_EQ(Ntxtop(), 0);
    EXPECT_TRUE(Dbfeof());
    EXPECT_TRUE(Dbfbof());
    EXPECT_EQ(value(), "    ");
    Ntxskip(1);
    EXPECT_EQ(Dbfrecno(), 0);
    Dbfgoto(1);
    EXPECT_EQ(Dbfrecno(), 0);
    EXPECT_TRUE(Dbfeof() && Dbfbof());
    Dbfsetrec(-4);
    EXPECT_EQ(Dbfrecno(), 0);
    EXPECT_TRUE(Dbfeof() && Dbfbof());
}

TEST_F(Navigate, DeletedRecordsAreSteppedOverAtStartMiddleAndEnd) {
    write_numbered("t", 8, {1, 2, 5, 7, 8});
    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_EQ(Dbfrecno(), 3);
    EXPECT_EQ(walk(), (std::vector<int>{3, 4, 6}));
    // The walk ran off the end: back on its last record with the end flag.
    EXPECT_EQ(Dbfrecno(), 6);
    EXPECT_EQ(value(), "6        ");
    Ntxskip(1);
    EXPECT_EQ(Dbfrecno(), 6);
    Ntxskip(-1);
    EXPECT_FALSE(Dbfeof());
    EXPECT_EQ(Dbfrecno(), 4);
    Ntxskip(-1);
    EXPECT_EQ(Dbfrecno(), 3);
    Ntxskip(-1);
    EXPECT_TRUE(Dbfbof());
    EXPECT_EQ(Dbfrecno(), 3);
    EXPECT_EQ(value(), "3        ");
}

TEST_F(Navigate, EveryRecordDeletedEndsOnRecordOne) {
    write_numbered("t", 3, {1, 2, 3});
    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_TRUE(Dbfeof());
    EXPECT_FALSE(Dbfbof());
    EXPECT_EQ(Dbfrecno(), 1);
    EXPECT_EQ(value(), "1        ");
    Dbfshowdeleted(1);
    EXPECT_EQ(walk(), (std::vector<int>{1, 2, 3}));
}

TEST_F(Navigate, ASkipThatRunsOffTheEndStaysOnItsStart) {
    write_numbered("t", 5, {4, 5});
    Dbfuse("t", nullptr, nullptr, 0);
    Dbfgoto(3);
    Ntxskip(1);
    EXPECT_TRUE(Dbfeof());
    EXPECT_EQ(Dbfrecno(), 3);
    EXPECT_EQ(value(), "3        ");
}

TEST_F(Navigate, BeginningFlagAndSkipByZero) {
    write_numbered("t", 3);
    Dbfuse("t", nullptr, nullptr, 0);
    Ntxskip(-1);
    EXPECT_TRUE(Dbfbof());
    EXPECT_EQ(Dbfrecno(), 1);
    Ntxskip(-1);
    EXPECT_TRUE(Dbfbof());
    Ntxskip(1);
    EXPECT_FALSE(Dbfbof());
    EXPECT_EQ(Dbfrecno(), 2);
    Ntxskip(-5);
    EXPECT_TRUE(Dbfbof());
    EXPECT_EQ(Dbfrecno(), 2);
    Ntxskip(0);
    EXPECT_FALSE(Dbfbof());
    EXPECT_FALSE(Dbfeof());
    EXPECT_EQ(Dbfrecno(), 2);
}

TEST_F(Navigate, SkipsCountOnlyVisibleRecords) {
    write_numbered("t", 9, {2, 3, 8});
    Dbfuse("t", nullptr, nullptr, 0);
    Ntxskip(3);  // passes 2 and 3 (hidden), 4, 5, 6 and lands on the third visible one
    EXPECT_EQ(Dbfrecno(), 6);
    EXPECT_EQ(value(), "6        ");
    Ntxskip(-3);
    EXPECT_EQ(Dbfrecno(), 1);
    Ntxskip(-1);
    EXPECT_TRUE(Dbfbof());
    EXPECT_EQ(Dbfrecno(), 1);
    Ntxskip(2);
    Ntxskip(3);
    EXPECT_EQ(Dbfrecno(), 9);
    EXPECT_FALSE(Dbfeof());
}

TEST_F(Navigate, GotoAndSetrecBringNumbersIntoTheTable) {
    write_numbered("t", 4, {2});
    Dbfuse("t", nullptr, nullptr, 0);
    Dbfgoto(0);
    EXPECT_EQ(Dbfrecno(), 1);
    EXPECT_TRUE(Dbfbof());
    EXPECT_FALSE(Dbfeof());
    Dbfgoto(99);
    EXPECT_EQ(Dbfrecno(), 4);
    EXPECT_TRUE(Dbfeof());
    EXPECT_FALSE(Dbfbof());
    Dbfgoto(2);  // a hidden record can still be reached directly
    EXPECT_EQ(Dbfrecno(), 2);
    EXPECT_EQ(Cur_db->deleted, 1);
    EXPECT_FALSE(Dbfeof() || Dbfbof());
    EXPECT_EQ(Dbfsetrec(-3), 0);
    EXPECT_EQ(Dbfrecno(), 1);
    EXPECT_TRUE(Dbfbof());
    EXPECT_EQ(Dbfsetrec(5), 0);
    EXPECT_EQ(Dbfrecno(), 4);
    EXPECT_TRUE(Dbfeof());
    EXPECT_FALSE(Dbfbof());
}

TEST_F(Navigate, ReadingTakesRecordsFromTheirFileOffsets) {
    DbfOptions options;
    options.extra_header_bytes = 5;
    options.extra_record_bytes = 3;
    testsupport::write_dbf("t.dbf", {{"A", 'C', 2, 0}, {"B", 'N', 3, 0}},
                           {{{"ab", "1"}}, {{"cd", "22"}}, {{"ef", "333"}}}, options);
    Dbfuse("t", nullptr, nullptr, 0);
    Dbfgoto(3);
    EXPECT_STREQ(Getfld("A", 0), "ef");
    EXPECT_STREQ(Getfld("B", 0), "333");
    Dbfgoto(2);
    EXPECT_STREQ(Getfld("A", 0), "cd");
    EXPECT_STREQ(Getfld("B", 0), " 22");
}

// Record length 100: the default capacity is 21 records.
class Window : public Navigate {
protected:
    void SetUp() override {
        Navigate::SetUp();
        write_numbered("t", 50, {}, 99);
        Dbfuse("t", nullptr, nullptr, 0);
        reads_ = Dbf_block_reads;
    }
    int64_t reads(void) { return Dbf_block_reads - reads_; }
    int64_t reads_ = 0;
};

TEST_F(Window, AForwardScanReadsOneBlockPerCapacity) {
    ASSERT_EQ(Cur_db->capacity, 21);
    EXPECT_EQ(Cur_db->first_buffered, 1);
    for (int r = 1; r <= 21; ++r) Dbfgoto(r);
    EXPECT_EQ(reads(), 0);  // already read by the opening
    Dbfgoto(22);
    EXPECT_EQ(reads(), 1);
    EXPECT_EQ(Cur_db->first_buffered, 22);
    EXPECT_EQ(Cur_db->bytes_buffered, 2100);
    Dbfgoto(21);
    EXPECT_EQ(reads(), 2);
    EXPECT_EQ(Cur_db->first_buffered, 1);
    EXPECT_EQ(value().substr(0, 3), "21 ");
}

TEST_F(Window, ABackwardStepReadsTheBlockThatEndsWhereTheLastBegan) {
    Dbfgoto(30);
    EXPECT_EQ(Cur_db->first_buffered, 30);
    Dbfgoto(29);
    EXPECT_EQ(Cur_db->first_buffered, 9);
    EXPECT_EQ(reads(), 2);
    for (int r = 29; r >= 9; --r) Dbfgoto(r);
    EXPECT_EQ(reads(), 2);
    Dbfgoto(8);
    EXPECT_EQ(Cur_db->first_buffered, 1);  // not below record 1
    EXPECT_EQ(reads(), 3);
}

TEST_F(Window, TheLastBlockHoldsOnlyTheRecordsOfTheFile) {
    Dbfgoto(43);
    // Records 43 to 50 and the end-of-file byte, which is no record.
    EXPECT_EQ(Cur_db->bytes_buffered, 801);
    EXPECT_EQ(reads(), 1);
    Dbfgoto(50);
    EXPECT_EQ(value().substr(0, 3), "50 ");
    EXPECT_EQ(reads(), 1);
    Ntxskip(1);
    EXPECT_TRUE(Dbfeof());
    EXPECT_EQ(reads(), 1);
}

TEST_F(Window, AWholeScanCostsOneReadPerBlock) {
    int seen = static_cast<int>(walk().size());
    EXPECT_EQ(seen, 50);
    EXPECT_EQ(reads(), 2);  // records 22 to 42 and 43 to 50; 1 to 21 came with the opening
}

TEST_F(Window, ACapacityGivenToDbfuseIsUsed) {
    Dbf_close(nullptr);
    Dbfuse("t", nullptr, nullptr, 5);
    const int64_t before = Dbf_block_reads;
    walk();
    EXPECT_EQ(Dbf_block_reads - before, 9);  // blocks at 6, 11, ..., 46
}

}  // namespace
}  // namespace dbftest
