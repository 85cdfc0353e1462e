// The value rules of the insert statement.
#include <gtest/gtest.h>

#include "app/load/insert_statement.h"

namespace {

struct ValueCase {
    char type;
    const char *value;  // as the record holds it (cp866)
    const char *sent;   // as the statement writes it (cp1251)
};

class ValueRuleTest : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueRuleTest, WritesTheValue) {
    std::string statement = "(";
    app::append_value(statement, GetParam().type, GetParam().value);
    EXPECT_EQ(statement, std::string("(") + GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ValueRuleTest,
    testing::Values(
        // Character values: trimmed, cp866 to cp1251, blank as one quoted blank.
        ValueCase{'C', "  Limit  ", "'L\xb3m\xb3t'"},
        ValueCase{'C', "     ", "' '"},
        ValueCase{'C', "00 ", "' '"},
        ValueCase{'C', "0.0", "' '"},
        ValueCase{'C', "", "' '"},
        ValueCase{'C', "O'Brien", "'O''Br\xb3" "en'"},
        ValueCase{'C', "''", "''''''"},
        ValueCase{'C', "\x8a\xa8\xf5\xa2   ", "'\xca\xe8\xbf\xe2'"},
        ValueCase{'C', "\r\n  a\r\n", "'\r\n  a'"},  // leading CR and LF stay
        ValueCase{'C', "ab\0cd", "'ab'"},
        // Numbers: trimmed, blank as 0, bare when plain, quoted otherwise.
        ValueCase{'N', "     ", "0"},
        ValueCase{'N', " 0.00", "0"},
        ValueCase{'N', "    .", "0"},
        ValueCase{'N', "  12.50", "12.50"},
        ValueCase{'N', "   -0", "-0"},
        ValueCase{'N', "  +7", "+7"},
        ValueCase{'N', "1,5", "'1,5'"},
        ValueCase{'N', "1.2.3", "'1.2.3'"},
        ValueCase{'N', "-", "'-'"},
        ValueCase{'N', "1e5", "'1e5'"},
        ValueCase{'N', "I'm", "'I''m'"},
        // Dates: quoted text; an empty date has no value.
        ValueCase{'D', "19991231", "'19991231'"},
        ValueCase{'D', "        ", "NULL"},
        ValueCase{'D', "00000000", "NULL"}));

TEST(PlainNumber, SignDigitsAndOnePoint) {
    for (const char *good : {"0", "12", "+1", "-1", "1.", ".5", "-0.25"}) EXPECT_TRUE(app::is_plain_number(good)) << good;
    for (const char *bad : {"", "+", "-.", ".", "1..2", "1.2.", "1 2", "--1", "0x1"})
        EXPECT_FALSE(app::is_plain_number(bad)) << bad;
}

}  // namespace
