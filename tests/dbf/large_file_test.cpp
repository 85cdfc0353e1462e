// Tables past 2 GB: positions and sizes in 64 bits, record numbers in 32.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "dbf_fixture.h"

namespace dbftest {
namespace {

using LargeFile = DbfTest;

// A sparse table file of `records` records of `record_length` bytes (one
// field NUM), whose last records are written and whose others read as NULs.
// False when the file system cannot hold it.
bool write_sparse(const char *path, int64_t records, int record_length, const std::vector<std::string> &last) {
    DbfOptions options;
    options.eof_byte = false;
    options.stated_count = static_cast<int>(records & 0x7FFFFFFF);
    std::vector<DbfField> fields;
    if (record_length > 1) fields.push_back({"NUM", 'C', record_length - 1, 0});
    const std::string header = testsupport::build_dbf(fields, {}, options);
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const off_t data = static_cast<off_t>(header.size());
    const off_t end = data + static_cast<off_t>(records) * record_length;
    bool ok = write(fd, header.data(), header.size()) == static_cast<ssize_t>(header.size()) &&
              ftruncate(fd, end + 1) == 0 && pwrite(fd, "\x1A", 1, end) == 1;
    for (std::size_t i = 0; ok && i < last.size(); ++i) {
        const std::string record = " " + last[i] + std::string(record_length - 1 - last[i].size(), ' ');
        const off_t at = end - static_cast<off_t>(last.size() - i) * record_length;
        ok = pwrite(fd, record.data(), record.size(), at) == static_cast<ssize_t>(record.size());
    }
    close(fd);
    return ok;
}

TEST_F(LargeFile, ATableOver2GbReadsToItsLastRecord) {
    const int64_t records = 83886080;  // 32-byte records: 2.5 GiB
    if (!write_sparse("big.dbf", records, 32, {"last but one", "last"})) GTEST_SKIP() << "no room for a sparse 2.5 GB file";
    EXPECT_EQ(Dbfcheck("big"), 0);
    Dbfuse("big", nullptr, nullptr, 0);
    EXPECT_EQ(Dbfcount(), records);
    EXPECT_EQ(Cur_size, 65 + records * 32 + 1);
    Dbfgoto(static_cast<int32_t>(records));
    EXPECT_EQ(std::strncmp(Getfld("NUM", 0), "last ", 5), 0);
    Ntxskip(-1);
    EXPECT_EQ(Dbfrecno(), records - 1);
    EXPECT_EQ(std::strncmp(Getfld("NUM", 0), "last but one ", 13), 0);
    Ntxskip(1);
    Ntxskip(1);
    EXPECT_TRUE(Dbfeof());
}

TEST_F(LargeFile, MoreRecordsThan32BitNumbersReachAreRefused) {
    // Records of the deletion flag alone: 2^31 + 9 of them.
    if (!write_sparse("huge.dbf", (int64_t{1} << 31) + 9, 1, {})) GTEST_SKIP() << "no room for a sparse 2 GB file";
    EXPECT_EXIT(Dbfcheck("huge"), testing::ExitedWithCode(3),
                literally("System: Dbfuse - В файле huge.dbf больше 2147483647 записей"));
}

}  // namespace
}  // namespace dbftest
