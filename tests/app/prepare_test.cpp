// The field description of a DBF file and the create statement built from it.
#include <gtest/gtest.h>

#include "app/load/identifier.h"
#include "app/load/prepare.h"
#include "app/load/split.h"
#include "tests/app/load_fixture.h"

namespace {

using apptest::LoadTest;
using testsupport::DbfField;

using PrepareTest = LoadTest;

TEST_F(PrepareTest, DescriptionTextFollowsTheDescriptors) {
    write_table("T", {{"NAME", 'C', 300}, {"SUMMA", 'N', 12, 2}, {"KOL", 'N', 6}, {"DATA", 'D', 8},
                      {"low", 'c', 5}, {" PAD ", 'C', 3}},
                {});
    EXPECT_EQ(app::Dbfstruct("T.dbf"), "NAME,,C,300;SUMMA,,N,12,2;KOL,,N,6;DATA,,D,8;low,,c,5;PAD,,C,3;");
    // The name is cut at its first "."; "T" and "T.xyz" both mean T.dbf.
    EXPECT_EQ(app::Dbfstruct("T.xyz"), app::Dbfstruct("T"));
    EXPECT_FALSE(app::Dbfstruct("MISSING.dbf").has_value());
}

TEST_F(PrepareTest, HeaderWithoutFieldsGivesNoDescription) {
    testsupport::write_file(dir_ + "/E.dbf", std::string("\x03\x08\x0c\x14\0\0\0\0\x21\0\x01\0", 12) +
                                                 std::string(20, '\0') + "\r\x1a");
    EXPECT_FALSE(app::Dbfstruct("E.dbf").has_value());
}

TEST_F(PrepareTest, FileEndingInsideItsDescriptorsIsRefused) {
    std::string bytes = testsupport::build_dbf({{"A", 'C', 5}, {"B", 'C', 5}}, {});
    testsupport::write_file(dir_ + "/CUT.dbf", bytes.substr(0, 32 + 40));
    EXPECT_EXIT(app::Dbfstruct("CUT.dbf"), testing::ExitedWithCode(3), "System: Dbfuse - Ошибка в заголовке...");
}

struct StatementCase {
    const char *description;
    const char *statement;
};

class CreateStatementTest : public testing::TestWithParam<StatementCase> {};

TEST_P(CreateStatementTest, Builds) {
    EXPECT_EQ(app::Ora_creat_statement("KADR", std::string(GetParam().description)), GetParam().statement);
}

INSTANTIATE_TEST_SUITE_P(
    TypeMapping, CreateStatementTest,
    testing::Values(
        StatementCase{"NAME,,C,300;SUMMA,,N,12,2;KOL,,N,6;DATA,,D,8;",
                      "CREATE TABLE KADR (NAME VARCHAR(300),SUMMA NUMBER(12,2),KOL NUMBER(6),DATA NUMBER(8) )"},
        StatementCase{"ONLY;", "CREATE TABLE KADR (ONLY VARCHAR(10) )"},
        StatementCase{"A,,C;B,,N;C,,D", "CREATE TABLE KADR (A VARCHAR(10),B NUMBER(10),C NUMBER(10) )"},
        StatementCase{"A,,C,5,2;D,,D,8,3;", "CREATE TABLE KADR (A VARCHAR(5),D NUMBER(8) )"},
        StatementCase{"X$1#_,x;", "CREATE TABLE KADR (X$1#_ VARCHAR(10) )"}));

struct RefusalCase {
    const char *description;
    const char *message;
};

class CreateRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(CreateRefusalTest, EndsTheProgram) {
    winuser::install(std::make_unique<apptest::PrintingRecorder>());
    EXPECT_EXIT(app::Ora_creat_statement("KADR", std::string(GetParam().description)),
                testing::ExitedWithCode(3), std::string("System: ") + GetParam().message);
    winuser::install(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, CreateRefusalTest,
    testing::Values(RefusalCase{"A,,L,1;", "Ora_creat - Неверный тип поля!"},
                    RefusalCase{"A,,C,5;M,,M,10;", "Ora_creat - Неверный тип поля!"},
                    RefusalCase{"A,,c,5;", "Ora_creat - Неверный тип поля!"},
                    RefusalCase{"A,,,5;", "Ora_creat - Неверный тип поля!"},
                    RefusalCase{"A B,,C,5;", "Ora_creat - Ошибка в описании полей!"},
                    RefusalCase{"A-B,,C,5;", "Ora_creat - Ошибка в описании полей!"},
                    RefusalCase{"A(1,,C,5;", "Ora_creat - Ошибка в описании полей!"},
                    RefusalCase{"A',,C,5;", "Ora_creat - Ошибка в описании полей!"},
                    RefusalCase{"A,,C,5;;B,,C,5;", "Ora_creat - Ошибка в описании полей!"},
                    RefusalCase{"", "Oracreat - Отсутствует описание полей!"},
                    RefusalCase{";", "Ora_creat - Ошибка в описании полей!"}));

TEST(CreateStatement, NoDescriptionEndsTheProgram) {
    winuser::install(std::make_unique<apptest::PrintingRecorder>());
    EXPECT_EXIT(app::Ora_creat_statement("KADR", std::nullopt), testing::ExitedWithCode(3),
                "System: Oracreat - Отсутствует описание полей!");
    winuser::install(nullptr);
}

TEST(PlainIdentifier, LatinLetterThenLettersDigitsAndThreeSigns) {
    for (const char *good : {"A", "kadr", "K1", "A_B", "A$", "A#9"}) EXPECT_TRUE(app::is_plain_identifier(good)) << good;
    for (const char *bad : {"", "1ABC", "_A", "A-B", "A B", " A", "A'", "\x8a\xa0\xa4\xe0"})
        EXPECT_FALSE(app::is_plain_identifier(bad)) << bad;
}

TEST(SplitItems, FollowsTheCountedListRule) {
    using V = std::vector<std::string>;
    EXPECT_EQ(app::split_items("a,b,,c", ','), (V{"a", "b", "", "c"}));
    EXPECT_EQ(app::split_items(",a", ','), (V{"", "a"}));
    EXPECT_EQ(app::split_items("a,", ','), (V{"a"}));
    EXPECT_EQ(app::split_items("a,,", ','), (V{"a", ""}));
    EXPECT_EQ(app::split_items("", ','), V{});
    EXPECT_EQ(app::split_items("/", '/'), (V{""}));
}

}  // namespace
