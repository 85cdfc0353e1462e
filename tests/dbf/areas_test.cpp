// Work areas: opening several tables, switching, every way of closing, field lookup and values.
#include <sys/stat.h>

#include "dbf_fixture.h"

namespace dbftest {
namespace {

using Areas = DbfTest;

TEST_F(Areas, TablesOpenInAChainAndSelectBringsBackTheirState) {
    write_numbered("first", 3);
    write_numbered("second", 5);
    EXPECT_STREQ(Dbfuse("first.dbf", nullptr, nullptr, 0), "first");
    EXPECT_EQ(Cur_obl, &Area0);
    Ntxskip(5);  // runs off the end: record 1, end flag
    ASSERT_TRUE(Dbfeof());

    EXPECT_STREQ(Dbfuse("second", nullptr, nullptr, 0), "second");
    EXPECT_EQ(Area0.next, Cur_obl);
    EXPECT_FALSE(Dbfeof());
    Dbfgoto(4);

    EXPECT_EQ(Dbfselect("FIRST  "), &Area0);
    EXPECT_STREQ(Dbfname(), "first");
    EXPECT_TRUE(Dbfeof());
    EXPECT_EQ(Dbfrecno(), 1);
    EXPECT_EQ(Dbfcount(), 3);
    EXPECT_EQ(Cur_fd, Area0.handle);

    EXPECT_EQ(Dbfselect("nosuch"), nullptr);
    EXPECT_STREQ(Dbfname(), "first");
    EXPECT_EQ(Dbfselect(""), &Area0);

    ASSERT_NE(Dbfselect("second"), nullptr);
    EXPECT_EQ(Dbfrecno(), 4);
    EXPECT_FALSE(Dbfeof());
    EXPECT_EQ(Dbfcount(), 5);
}

TEST_F(Areas, TheNameIsCutAtItsFirstPoint) {
    write_numbered("people", 1);
    std::filesystem::create_directory("a.b");
    write_numbered("a.b/people", 2);
    write_numbered("a", 3);
    EXPECT_STREQ(Dbfuse("people", nullptr, nullptr, 0), "people");
    EXPECT_STREQ(Dbfuse("people.dbf", nullptr, nullptr, 0), "people");
    EXPECT_STREQ(Dbfuse("a.b/people", nullptr, nullptr, 0), "a");
    EXPECT_EQ(Dbfcount(), 3);
    // The same table twice: a name finds the area nearer the head.
    EXPECT_EQ(Dbfselect("people"), &Area0);
}

TEST_F(Areas, ClosingTheOnlyTableLeavesNoAreaAndArea0IsReused) {
    write_numbered("t", 2);
    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_EQ(Dbf_close(nullptr), 0);
    EXPECT_EQ(Cur_obl, nullptr);
    EXPECT_EQ(Cur_db, nullptr);
    EXPECT_EQ(Cur_fd, 0);
    EXPECT_STREQ(Dbfname(), "");
    EXPECT_EQ(Dbfrecno(), 0);
    EXPECT_EQ(Dbfselect("t"), nullptr);
    EXPECT_STREQ(Getfld("NUM", 0), "");
    EXPECT_EQ(Dbf_close(nullptr), -1);
    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_EQ(Cur_obl, &Area0);
}

struct CloseCase {
    const char *what;
    const char *current;    // made current before the close
    const char *close;      // the name given to Dbf_close, or null
    const char *now;        // current afterwards
    std::vector<std::string> left;  // the chain afterwards
};

std::vector<std::string> chain(void) {
    std::vector<std::string> names;
    if (Cur_obl == nullptr) return names;
    for (T_obl *area = &Area0; area != nullptr; area = area->next) names.push_back(area->table->name);
    return names;
}

TEST_F(Areas, ClosingUnlinksTheAreaAndMakesItsNeighbourCurrent) {
    const CloseCase cases[] = {
        {"the first of two", "one", nullptr, "two", {"two"}},
        {"the second of three", "two", nullptr, "one", {"one", "three"}},
        {"the last of three", "three", nullptr, "two", {"one", "two"}},
        {"by name, not the current one", "three", "two", "one", {"one", "three"}},
        {"by name, the first while another is current", "three", "ONE.dbf", "two", {"two", "three"}},
        {"a name empty before its point", "two", ".dbf", "one", {"one", "three"}},
    };
    for (const CloseCase &c : cases) {
        SCOPED_TRACE(c.what);
        const int tables = c.left.size() == 1 ? 2 : 3;
        const char *names[] = {"one", "two", "three"};
        for (int i = 0; i < tables; ++i) {
            write_numbered(names[i], i + 2);
            Dbfuse(names[i], nullptr, nullptr, 0);
            Dbfgoto(i + 1);
        }
        ASSERT_NE(Dbfselect(c.current), nullptr);
        EXPECT_EQ(Dbf_close(c.close), 0);
        EXPECT_STREQ(Dbfname(), c.now);
        EXPECT_EQ(chain(), c.left);
        // The registers are those of the area made current.
        const int index = std::string(c.now) == "one" ? 0 : std::string(c.now) == "two" ? 1 : 2;
        EXPECT_EQ(Dbfrecno(), index + 1);
        EXPECT_EQ(Dbfcount(), index + 2);
        EXPECT_EQ(Cur_fd, Cur_obl->handle);
        while (Cur_obl != nullptr) Dbf_close(nullptr);
    }
}

TEST_F(Areas, ClosingATableThatIsNotOpenSaysSoAndClosesNothing) {
    write_numbered("one", 2);
    write_numbered("two", 3);
    Dbfuse("one", nullptr, nullptr, 0);
    Dbfuse("two", nullptr, nullptr, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Dbf_close("three.dbf"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nНе обнаружено области three.dbf !\n");
    EXPECT_STREQ(Dbfname(), "two");
    EXPECT_EQ(chain(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(Areas, GetfldFindsFieldsByNameOrNumber) {
    testsupport::write_dbf("t.dbf", {{"NAME", 'C', 6, 0}, {"SUMMA", 'N', 5, 1}}, {{{"ivan", "1.5"}}});
    Dbfuse("t", nullptr, nullptr, 0);
    EXPECT_STREQ(Getfld("name", 0), "ivan  ");
    EXPECT_EQ(Getfld("NAME   ", 7), Cur_db->fields[0].value);  // the value string itself
    EXPECT_STREQ(Getfld("", 0), "ivan  ");
    EXPECT_STREQ(Getfld(nullptr, 2), "  1.5");
    EXPECT_EQ(Fld_type, 'N');
    EXPECT_EQ(Fld_len, 5);
    EXPECT_EQ(Fld_dec, 1);
    EXPECT_EXIT(Getfld("SUM", 0), testing::ExitedWithCode(3),
                literally("System: Getfld - Нет поля с указанным именем: SUM"));
    EXPECT_EXIT(Getfld("", 3), testing::ExitedWithCode(3), literally("System: Getfld - Нет поля с указанным номером.."));
    EXPECT_EXIT(Getfld("", -1), testing::ExitedWithCode(3), "Нет поля с указанным номером");
}

TEST_F(Areas, DbfvaluesListsTheValueStringsThemselves) {
    testsupport::write_dbf("t.dbf", {{"A", 'C', 3, 0}, {"B", 'C', 2, 0}}, {{{"x", "1"}}, {{"y", "2"}}});
    Dbfuse("t", nullptr, nullptr, 0);
    Marray list = nullptr;
    EXPECT_EQ(Dbfvalues(&list), 2);
    EXPECT_EQ(M_LEN(list), 2);
    EXPECT_STREQ(list[1], "x  ");
    Ntxskip(1);
    EXPECT_STREQ(list[2], "2 ");
    Marray before = list;
    EXPECT_EQ(Dbfvalues(&list), 2);
    EXPECT_EQ(list, before);  // big enough: reused as it is
    EXPECT_EQ(list[1], Cur_db->fields[0].value);
    // The items belong to the table: drop them before the list is released.
    list[1] = list[2] = nullptr;
    M_FREE(&list);
}

TEST_F(Areas, IndexListsOfDifferentLengthsLeaveTheTableInNaturalOrder) {
    write_numbered("t", 3, {1});
    testing::internal::CaptureStdout();
    Dbfuse("t", "first*second", "NUM", 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nНесоответствие списков NTX и VI !");
    EXPECT_EQ(Cur_obl->first_slot, nullptr);
    EXPECT_EQ(Dbfrecno(), 2);
    EXPECT_EQ(M_LEN(Dbf_ntx_names), 2);
    EXPECT_EQ(M_LEN(Dbf_ntx_keys), 1);
}

}  // namespace
}  // namespace dbftest
