// File names written on DOS: a table or index found under other letter case, and refused when that is ambiguous.
#include <filesystem>

#include "dbf_fixture.h"
#include "toolkit/text.h"

namespace dbftest {
namespace {

namespace fs = std::filesystem;
using Names = DbfTest;

std::vector<std::string> entries(const std::string &folder = ".") {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Names, AnUpperCaseTableIsFoundByEveryOpen) {
    write_numbered("KADR", 3);
    fs::rename("KADR.dbf", "KADR.DBF");
    EXPECT_EQ(FEXIST("KADR.dbf"), 1);
    EXPECT_EQ(FEXIST("kadr.Dbf"), 1);
    EXPECT_EQ(Dbfcheck("KADR"), 0);
    Dbfuse("kadr", nullptr, nullptr, 0);
    EXPECT_EQ(Dbfcount(), 3);
    EXPECT_STREQ(Dbfname(), "kadr");
    Dbf_close(nullptr);

    fs::create_directory("sub");
    fs::rename("KADR.DBF", "sub/KADR.DBF");
    EXPECT_EQ(FEXIST("sub/kadr.dbf"), 1);
    EXPECT_EQ(FEXIST("SUB/kadr.dbf"), 0);  // only the last part of the name
    Dbfuse("sub/kadr", nullptr, nullptr, 0);
    EXPECT_EQ(Dbfcount(), 3);
}

TEST_F(Names, AnUpperCaseIndexIsOpenedNotRebuiltBesideIt) {
    write_numbered("t", 5);
    Dbfuse("t", "people", "NUM", 0);
    Dbf_close(nullptr);
    fs::rename("people.ntx", "PEOPLE.NTX");

    Dbfuse("t", "people", "NUM", 0);
    EXPECT_FALSE(Cur_db->changed);  // its stamp was found: no build
    EXPECT_EQ(walk().size(), 5u);
    Dbf_close(nullptr);
    EXPECT_EQ(entries(), (std::vector<std::string>{"PEOPLE.NTX", "t.dbf"}));

    // A stale index under other case is rebuilt in place.
    write_numbered("t", 6);
    Dbfuse("t", "people", "NUM", 0);
    EXPECT_EQ(walk().size(), 6u);
    Dbf_close(nullptr);
    EXPECT_EQ(entries(), (std::vector<std::string>{"PEOPLE.NTX", "t.dbf"}));
}

TEST_F(Names, TwoNamesThatDifferOnlyInCase) {
    write_numbered("T", 1);
    write_numbered("tmp", 2);
    fs::rename("tmp.dbf", "t.DBF");
    // Neither is the exact name: neither is taken.
    EXPECT_EQ(FEXIST("t.dbf"), 0);
    EXPECT_EXIT(Dbfuse("t", nullptr, nullptr, 0), testing::ExitedWithCode(3),
                literally("System: Dbfuse - Ошибка открытия файла t.dbf"));
    // The exact one is.
    Dbfuse("T", nullptr, nullptr, 0);
    EXPECT_EQ(Dbfcount(), 1);
    Dbf_close(nullptr);
    Hstr found = nullptr;
    EXPECT_STREQ(FFIND("t.DBF", &found), "t.DBF");
    EXPECT_STREQ(FFIND("absent.dbf", &found), "absent.dbf");
    STRFREE(&found);
}

}  // namespace
}  // namespace dbftest
