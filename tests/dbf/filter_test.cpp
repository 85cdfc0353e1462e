// Visibility: the filter's operators, RECNO, alternatives and conjunctions, the record test, and the scope.
#include "dbf_fixture.h"

namespace dbftest {
namespace {

class Filter : public DbfTest {
protected:
    void SetUp() override {
        DbfTest::SetUp();
        // NAME C(8), SUMMA N(8,2), KOD C(4)
        const char *rows[][3] = {
            {"IVANOV", "150.00", "150"},   // 1
            {"PETROV", "100.00", "99"},    // 2
            {"ivanov", "250.5", "0250"},   // 3
            {"Sidorov", "199.99", "abc"},  // 4
            {"Ivanova", "200", "200"},     // 5
            {"KUZNETSOV", "-5", ""},       // 6 (deleted)
            {"ORLOV", "100.01", "101"},    // 7
            {"PAVLOV", "0", "7"},          // 8
            {"SOKOLOV", "12", "12"},       // 9
            {"VOLKOV", "1000", "1000"},    // 10
            {"LEBEDEV", "99.99", "x"},     // 11
        };
        std::vector<DbfRecord> records;
        for (auto &row : rows) records.push_back({{row[0], row[1], row[2]}, false});
        records[5].deleted = true;
        testsupport::write_dbf("people.dbf", {{"NAME", 'C', 8, 0}, {"SUMMA", 'N', 8, 2}, {"KOD", 'C', 4, 0}},
                               records);
        Dbfuse("people", nullptr, nullptr, 0);
    }
};

struct FilterCase {
    const char *items;
    std::vector<int> visible;
};

TEST_F(Filter, ConditionsAlternativesAndConjunctions) {
    const FilterCase cases[] = {
        {"NAME=ivanov", {1, 3}},
        {"name=IVANOV   ", {1, 3}},
        {" NAME =ivanov \r\n", {1, 3}},           // blanks before the operator are part of the name
        {"NAME= ivanov", {}},                     // a blank after it is part of the value
        {"NAME!=ivanov", {2, 4, 5, 7, 8, 9, 10, 11}},
        {"SUMMA=150", {1}},                       // numbers compared as numbers
        {"SUMMA!=150", {2, 3, 4, 5, 7, 8, 9, 10, 11}},
        {"SUMMA>100&SUMMA<200|RECNO=1", {1, 4, 7}},
        {"SUMMA>=200", {3, 5, 10}},
        {"SUMMA<=100", {2, 8, 9, 11}},
        {"SUMMA<100", {8, 9, 11}},
        {"NAME{van", {1, 3, 5}},
        {"KOD>100", {1, 3, 5, 7, 10}},            // a character field compared as a number
        {"KOD=0250", {3}},                        // and for equality as text
        {"KOD=250", {}},
        {"RECNO>=10", {10, 11}},
        {"RECNO{10", {1, 2, 3, 4, 5, 7, 8, 9, 11}},
        {"recno<3|RECNO=9", {1, 2, 9}},
        {"NAME{OV&SUMMA>150&KOD!=abc|NAME=orlov", {3, 5, 7, 10}},
        {"", {1, 2, 3, 4, 5, 7, 8, 9, 10, 11}},   // no items: everything passes
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.items);
        ASSERT_EQ(Dbfsetfilter(c.items, '|'), 0);
        EXPECT_EQ(walk(), c.visible);
    }
}

TEST_F(Filter, UnknownConditionsLeaveTheOutcomeBeforeThem) {
    const FilterCase cases[] = {
        {"NOSUCH=1", {1, 2, 3, 4, 5, 7, 8, 9, 10, 11}},  // first condition: it holds
        {"RECNO=2|NOSUCH=1", {2}},                       // start of a later item: it does not
        {"RECNO<3&nooperator", {1, 2}},
        {"RECNO=4|", {4}},
        {"RECNO=3|NAME!x=IVANOV", {3}},  // "!" without "=" belongs to the name: no such field
    };
    for (const FilterCase &c : cases) {
        SCOPED_TRACE(c.items);
        Dbfsetfilter(c.items, '|');
        EXPECT_EQ(walk(), c.visible);
    }
}

TEST_F(Filter, ShowDeletedAndTheFilterTogether) {
    Dbfsetfilter("SUMMA<0", '|');
    EXPECT_EQ(walk(), std::vector<int>{});
    Dbfshowdeleted(1);
    EXPECT_EQ(walk(), std::vector<int>{6});
    Dbfclearfilter();
    EXPECT_EQ(walk().size(), 11u);
    Dbfshowdeleted(0);
    EXPECT_EQ(walk().size(), 10u);
}

int Even_calls = 0;
std::string Test_name;
int even_records(const char *name) {
    ++Even_calls;
    Test_name = name;
    return Dbfrecno() % 2 == 0;
}

TEST_F(Filter, ALeadingStarNamesTheRecordTest) {
    Dbfsetfilter("*anything|RECNO=1", '|');
    EXPECT_EQ(walk(), (std::vector<int>{1, 2, 3, 4, 5, 7, 8, 9, 10, 11}));  // the engine's own accepts all
    Dbfsettest(even_records);
    Dbfsetfilter("*evens|RECNO=1", '|');
    EXPECT_EQ(walk(), (std::vector<int>{2, 4, 8, 10}));
    EXPECT_EQ(Test_name, "evens");
    EXPECT_GT(Even_calls, 0);
    Dbfsettest(nullptr);
    EXPECT_EQ(walk().size(), 10u);
}

TEST_F(Filter, SettingsBelongToTheTableAndGoWithIt) {
    Dbfsetfilter("RECNO=2", '*');
    Dbfsetscope("AB", "CD");
    write_numbered("other", 3);
    Dbfuse("other", nullptr, nullptr, 0);
    EXPECT_EQ(Cur_db->filter, nullptr);
    EXPECT_EQ(Cur_db->scope_marker, nullptr);
    EXPECT_EQ(walk(), (std::vector<int>{1, 2, 3}));
    Dbfselect("people");
    EXPECT_EQ(walk(), std::vector<int>{2});
    EXPECT_EQ(Dbf_close("people"), 0);  // filter and scope released with the table
    Dbf_close(nullptr);
    EXPECT_EQ(Dbfsetfilter("RECNO=1", '|'), -1);
    EXPECT_EQ(Dbfsetscope("A", nullptr), -1);
    EXPECT_EQ(Dbfclearscope(), -1);
    EXPECT_EQ(Dbfclearfilter(), -1);
}

struct ScopeCase {
    const char *top;
    const char *bottom;
    const char *key;
    int inside;
};

TEST_F(Filter, ScopeBoundsAreComparedOverTheirOwnLength) {
    const ScopeCase cases[] = {
        {"AB", nullptr, "AB", 1}, {"AB", nullptr, "ABZZ", 1}, {"AB", nullptr, "AC", 0},
        {"AB", nullptr, "A", 0},  {"AB", nullptr, "", 0},     {"B", "D", "B", 1},
        {"B", "D", "C", 1},       {"B", "D", "DZZ", 1},       {"B", "D", "A", 0},
        {"B", "D", "E", 0},       {"B", "D", "", 0},          {"", nullptr, "ANY", 1},
        {"\x80", "\xEF", "\xA0", 1},  // bytes compared unsigned
        {"\x80", "\xEF", "z", 0},
    };
    EXPECT_EQ(Dbfscope("ANYTHING"), 1);
    for (const ScopeCase &c : cases) {
        SCOPED_TRACE(std::string(c.top) + " " + (c.bottom ? c.bottom : "-") + " " + c.key);
        ASSERT_EQ(Dbfsetscope(c.top, c.bottom), 0);
        EXPECT_EQ(Dbfscope(c.key), c.inside);
    }
    Dbfclearscope();
    EXPECT_EQ(Dbfscope("E"), 1);
    // Bounds without the marker are not a scope.
    STRCPY(&Cur_db->scope_top, "ZZ");
    EXPECT_EQ(Dbfscope("A"), 1);
}

}  // namespace
}  // namespace dbftest
