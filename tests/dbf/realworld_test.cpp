// Every real-world table opens and can be walked, or is refused with the header error.
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <set>

#include "dbf_fixture.h"

namespace dbftest {
namespace {

namespace fs = std::filesystem;

// Its field lengths add up to more than the record holds (see the manifest).
const std::set<std::string> kRefused = {"reclen_short.dbf"};
// Descriptors that end at a terminator before the header length's count.
const std::map<std::string, int> kFields = {{"vfp_30.dbf", 145}, {"cp1251_ldid_c9.dbf", 2}, {"char_hibyte_len.dbf", 10}};
// Records past the header's stated count.
const std::map<std::string, int> kCounts = {{"count_lt_actual.dbf", 3}};

class RealWorld : public DbfTest {
protected:
    void SetUp() override {
#ifndef VESKAR_REALWORLD_DIR
        GTEST_SKIP() << "no real-world tables configured";
#else
        source_ = VESKAR_REALWORLD_DIR;
        if (!fs::is_directory(source_)) GTEST_SKIP() << "no real-world tables at " << source_;
        DbfTest::SetUp();
#endif
    }
    void TearDown() override {
        if (!dir_.empty()) DbfTest::TearDown();
    }
    // The real table as a writable copy in the working folder, named t.dbf.
    std::string copy(const fs::path &file) {
        fs::copy_file(file, "t.dbf", fs::copy_options::overwrite_existing);
        fs::permissions("t.dbf", fs::perms::owner_read | fs::perms::owner_write);
        return testsupport::read_file("t.dbf");
    }
    std::vector<fs::path> tables(void) {
        std::vector<fs::path> files;
        for (const auto &entry : fs::directory_iterator(source_)) {
            if (entry.path().extension() == ".dbf") files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    std::string source_;
};

int16_t le16(const std::string &bytes, int at) {
    return static_cast<int16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
}

TEST_F(RealWorld, EveryTableOpensAndWalksOrIsRefused) {
    const auto files = tables();
    ASSERT_FALSE(files.empty());
    for (const fs::path &file : files) {
        const std::string name = file.filename().string();
        SCOPED_TRACE(name);
        const std::string bytes = copy(file);
        if (kRefused.count(name) != 0) {
            EXPECT_EXIT(Dbfcheck("t"), testing::ExitedWithCode(3), "System: Dbfuse - Ошибка в заголовке");
            EXPECT_EXIT(Dbfuse("t", nullptr, nullptr, 0), testing::ExitedWithCode(3), "Ошибка в заголовке");
            continue;
        }
        const int header_length = le16(bytes, 8), record_length = le16(bytes, 10);
        const int stated = static_cast<int>(le16(bytes, 4) & 0xFFFF) | le16(bytes, 6) << 16;
        const int count = kCounts.count(name) ? kCounts.at(name) : stated;
        EXPECT_EQ(Dbfcheck("t"), 0);
        Dbfuse("t", nullptr, nullptr, 0);
        ASSERT_EQ(Dbfcount(), count);
        EXPECT_EQ(Cur_db->field_count, kFields.count(name) ? kFields.at(name) : header_length / 32 - 1);

        int live = 0;
        for (int r = 1; r <= count; ++r) live += bytes[header_length + (r - 1) * record_length] != '*';
        std::vector<int> forward = walk();
        EXPECT_EQ(static_cast<int>(forward.size()), live);

        // Backward from the last record, then every record directly, with values as in the file.
        Dbfshowdeleted(1);
        Dbfgoto(count);
        int backward = 0;
        for (; !Dbfbof() && count > 0; Ntxskip(-1)) ++backward;
        EXPECT_EQ(backward, count);
        for (int r = count; r >= 1; r -= 7) {
            Dbfgoto(r);
            const Field &last = Cur_db->fields[Cur_db->field_count - 1];
            const std::size_t at = header_length + (r - 1) * record_length + last.offset;
            EXPECT_EQ(std::memcmp(last.value, bytes.data() + at, last.length), 0) << "record " << r;
        }
        Dbfshowdeleted(0);
        Dbf_close(nullptr);
        EXPECT_EQ(testsupport::read_file("t.dbf"), bytes);  // nothing written
    }
}

TEST_F(RealWorld, CyrillicTextStaysCp866) {
    const fs::path file = fs::path(source_) / "kladr_socrbase.dbf";
    if (!fs::exists(file)) GTEST_SKIP();
    copy(file);
    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_EQ(Dbfcount(), 148);
    bool cyrillic = false;
    for (Ntxtop(); !Dbfeof(); Ntxskip(1)) {
        for (int i = 1; i <= Cur_db->field_count; ++i) {
            for (const char *c = Getfld("", i); *c; ++c) cyrillic = cyrillic || static_cast<unsigned char>(*c) >= 0x80;
        }
    }
    EXPECT_TRUE(cyrillic);
}

}  // namespace
}  // namespace dbftest
