// The header update on closing a changed table, and no write at all for an unchanged one.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dbf_fixture.h"
#include "tests/support/fixed_clock.h"

namespace dbftest {
namespace {

class CloseRewrite : public DbfTest {
protected:
    static void set_clock(int year, int month, int day, int hour, int minute, int second) {
        testsupport::FixedClock::set(year, month, day, hour, minute, second);
    }
    testsupport::FixedClock clock_;
};

std::string odd_table(void) {
    DbfOptions options;
    options.version = 0x83;
    options.year = 99;
    options.month = 1;
    options.day = 2;
    options.minute = 3;
    options.second = 4;
    options.stated_count = 1;  // stale: the file holds 4 records
    options.extra_header_bytes = 3;
    std::string bytes = testsupport::build_dbf({{"A", 'C', 5, 0}}, numbered(4), options);
    for (int i = 15; i < 32; ++i) bytes[i] = static_cast<char>(0xA0 + i);  // bytes that must survive
    return bytes;
}

TEST_F(CloseRewrite, AChangedTableGetsDateCountAndTimeBytesOnly) {
    const std::string before = odd_table();
    testsupport::write_file("t.dbf", before);
    set_clock(2008, 12, 20, 14, 5, 9);
    Dbfuse("t", nullptr, nullptr, 0);
    Cur_db->changed = 1;
    EXPECT_EQ(Dbf_close(nullptr), 0);

    const std::string after = testsupport::read_file("t.dbf");
    ASSERT_EQ(after.size(), before.size());
    std::string expected = before;
    const unsigned char rewritten[] = {8, 12, 20, 4, 0, 0, 0};
    std::memcpy(&expected[1], rewritten, 7);
    expected[12] = 5;
    expected[13] = 9;
    expected[14] = 9;
    EXPECT_EQ(after, expected);
    EXPECT_EQ(std::memcmp(Stamp, "\x08\x0c\x14\x05\x09\x09", 7), 0);
}

TEST_F(CloseRewrite, TheYearByteIsTheYearModuloAHundred) {
    write_numbered("t", 1);
    for (int year : {2000, 2008, 1999, 2026}) {
        SCOPED_TRACE(year);
        set_clock(year, 3, 5, 0, 59, 30);
        Dbfuse("t", nullptr, nullptr, 0);
        Cur_db->changed = 1;
        Dbf_close(nullptr);
        const std::string after = testsupport::read_file("t.dbf");
        EXPECT_EQ(static_cast<unsigned char>(after[1]), year % 100);
        EXPECT_EQ(after[12], 59);
        EXPECT_EQ(after[13], 30);
        EXPECT_EQ(after[14], 30);
    }
}

TEST_F(CloseRewrite, AnUnchangedTableIsClosedWithoutAWrite) {
    const std::string before = odd_table();
    testsupport::write_file("t.dbf", before);
    // An old modification time shows whether anything was written.
    const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "t.dbf", old_times, 0), 0);
    set_clock(2008, 12, 20, 14, 5, 9);
    Dbfuse("t", nullptr, nullptr, 0);
    Ntxskip(2);
    EXPECT_EQ(Dbf_close(nullptr), 0);
    struct stat info {};
    ASSERT_EQ(stat("t.dbf", &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(testsupport::read_file("t.dbf"), before);
    EXPECT_EQ(std::memcmp(Stamp, "\x63\x01\x02\x03\x04\x04", 7), 0);  // as on disk
}

}  // namespace
}  // namespace dbftest
