// PostgreSQL's insert of column arrays: the statement made of the loader's prefix, and the array literals.
#include <gtest/gtest.h>

#include <sqlext.h>

#include "platform/ado_odbc_column_arrays.h"

namespace {

namespace column_arrays = ado::column_arrays;

TEST(ColumnArrays, TheInsertUnnestsOneArrayPerColumnInStepAndCastsTextsToTheirColumns) {
    EXPECT_EQ(column_arrays::insert_statement("INSERT INTO \"KADR NEW\"(TABN,\"order\",DATR) VALUES (",
                                              {true, false, false}, {"::numeric", "", "::date"}),
              "INSERT INTO \"KADR NEW\"(TABN,\"order\",DATR) SELECT "
              "unnest(?::numeric[]),unnest(?::text[]),unnest(?::text[])::date");
    EXPECT_EQ(column_arrays::column_types_query("INSERT INTO \"KADR NEW\"(TABN,\"order\",DATR) VALUES ("),
              "SELECT TABN,\"order\",DATR FROM \"KADR NEW\" WHERE 1=0");
    // Any other form of prefix is not taken apart.
    EXPECT_FALSE(column_arrays::column_types_query("INSERT INTO T VALUES ("));
    EXPECT_FALSE(column_arrays::insert_statement("INSERT INTO T(A) SELECT ", {true}, {""}));
    EXPECT_FALSE(column_arrays::insert_statement("INSERT INTO T(A) VALUES (", {}, {}));
    EXPECT_EQ(column_arrays::text_cast_for(SQL_WVARCHAR), "");
    EXPECT_EQ(column_arrays::text_cast_for(SQL_TYPE_DATE), "::date");
    EXPECT_EQ(column_arrays::text_cast_for(SQL_NUMERIC), "::numeric");
    EXPECT_FALSE(column_arrays::text_cast_for(SQL_VARBINARY));
}

TEST(ColumnArrays, EveryElementIsQuotedWithItsQuotesAndBackslashesEscaped) {
    std::string literal = "{";
    for (const std::optional<std::string_view> value :
         {std::optional<std::string_view>("plain"), std::optional<std::string_view>("a \"b\", {c}\\d"),
          std::optional<std::string_view>(), std::optional<std::string_view>(""),
          std::optional<std::string_view>("NULL"), std::optional<std::string_view>(" ")})
        column_arrays::append_element(literal, value);
    literal += '}';
    EXPECT_EQ(literal, R"({"plain","a \"b\", {c}\\d",NULL,"","NULL"," "})");
}

}  // namespace
