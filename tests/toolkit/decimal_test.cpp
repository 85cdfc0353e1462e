// Decimal text arithmetic: differences, comparisons, building blocks, checked against integer arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "toolkit/decimal.h"

namespace {

// szminus on a first operand held in a block of exactly the size the caller must provide.
struct Difference {
    std::string text;
    int value;
};

Difference difference(const char *a, const char *b)
{
    std::size_t size = std::strlen(a) + std::strlen(b) + 3;
    std::unique_ptr<char[]> buffer(new char[size]);
    std::strcpy(buffer.get(), a);
    int value = szminus(buffer.get(), b);
    return {buffer.get(), value};
}

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

TEST(Decimal, SzminusWritesTheNormalisedDifference)
{
    const struct {
        const char *a, *b, *expected;
    } cases[] = {
        {"5", "3", "2"},          {"3", "5", "-2"},        {"9", "-1", "10"},      {"-9", "1", "-10"},
        {"100", "1", "99"},       {"99.99", "-0.01", "100"}, {"1.05", "1.5", "-0.45"}, {"0", "0.5", "-0.5"},
        {".5", "0", "0.5"},       {"5", "", "5"},          {"1.", "2", "-1"},      {"12.50", "2.5", "10"},
        {"0.5", "1", "-0.5"},     {"1", "0.5", "0.5"},     {"10", "10", ""},       {"  -12.30", "+2", "-14.3"},
        {"-3", "-5", "2"},        {"-5", "-3", "-2"},      {"12 34", "0", "12"},   {"1e5", "0", "1"},
        {"", "", ""},             {"abc", "0", ""},        {"-0", "0", ""},        {"0.001", "0.0001", "0.0009"},
        {"123456789012345678901234567890", "1", "123456789012345678901234567889"},
        {"-.5", ".5", "-1"},      {"007", "7.000", ""},    {"0.1", "0.10", ""},
        // The longest results for their operands: a "0" before the point and a sign.
        {"", ".9", "-0.9"},       {"", ".05", "-0.05"},    {"", "-.9", "0.9"},     {"-", ".9", "-0.9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(difference(c.a, c.b).text, c.expected) << c.a << " - " << c.b;
}

TEST(Decimal, ResultValueIsMinusOneOrTheFirstDigitsCode)
{
    const struct {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"10", "0", 49}, {"99", "0", 57}, {"1", "0.5", 48}, {"10", "10", 0}, {"3", "5", -1}, {"1.05", "1.5", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(difference(c.a, c.b).value, c.expected) << c.a << " - " << c.b;
}

TEST(Decimal, SzsravnComparesWithoutChangingItsOperands)
{
    const struct {
        const char *a, *b;
        int expected_sign;
    } cases[] = {
        {"10", "9", 1},   {"9", "10", -1},  {"1.50", "1.5", 0}, {"007", "7.000", 0}, {"", "0", 0},
        {"abc", "0", 0},  {"-0", "0", 0},   {"-3", "-5", 1},    {"-5", "-3", -1},    {"  -12.30", "+2", -1},
        {"0.01", "0.1", -1}, {"   42", "42", 0},  {"", ".9", -1},      {"", ".5", -1},
    };
    for (const auto &c : cases) {
        std::string a = c.a, b = c.b;
        EXPECT_EQ(sign(szsravn(a.c_str(), b.c_str())), c.expected_sign) << c.a << " vs " << c.b;
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
    EXPECT_EQ(szsravn("9", "10"), -1);
}

TEST(Decimal, BuildingBlocks)
{
    char signed_text[] = "  -12.30xyz";
    EXPECT_EQ(szsign(signed_text), 1);
    EXPECT_STREQ(signed_text, "12.30");
    char plain[] = "+7";
    EXPECT_EQ(szsign(plain), 0);
    EXPECT_STREQ(plain, "7");

    char x1[16] = "5", y1[16] = "3.25";
    szalign(x1, y1);
    EXPECT_STREQ(x1, "5.00");
    EXPECT_STREQ(y1, "3.25");
    char x2[16] = "123.4", y2[16] = ".56";
    szalign(x2, y2);
    EXPECT_STREQ(x2, "123.40");
    EXPECT_STREQ(y2, "000.56");

    char x3[16] = "95.5", y3[16] = "07.7";
    EXPECT_EQ(szadd(x3, y3), 1);
    EXPECT_STREQ(x3, "103.2");
    char x4[16] = "99", y4[16] = "01";
    EXPECT_EQ(szadd(x4, y4), 0);
    EXPECT_STREQ(x4, "100");

    char x5[16] = "100", y5[16] = "001";
    EXPECT_EQ(szsub(x5, y5), 0);
    EXPECT_STREQ(x5, "0099");
    char x6[16] = "001", y6[16] = "100";
    EXPECT_EQ(szsub(x6, y6), 0);
    EXPECT_STREQ(x6, "0-99");
    char x7[16] = "1.05", y7[16] = "1.50";
    EXPECT_EQ(szsub(x7, y7), 1);
    EXPECT_STREQ(x7, "0-.45");

    char r[16] = "5";
    EXPECT_EQ(summi(r, "3", 1, 0, 0), -1);
    EXPECT_STREQ(r, "-2");
    char r2[16] = "5";
    EXPECT_EQ(summi(r2, "3", 0, 1, 1), -1);
    EXPECT_STREQ(r2, "-8");
}

// The text a signed count of thousandths must come out as.
std::string expected_text(int64_t thousandths)
{
    if (thousandths == 0)
        return "";
    std::string out = thousandths < 0 ? "-" : "";
    int64_t magnitude = std::llabs(thousandths);
    out += std::to_string(magnitude / 1000);
    int64_t fraction = magnitude % 1000;
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        digits.insert(0, 3 - digits.size(), '0');
        while (digits.back() == '0')
            digits.pop_back();
        out += "." + digits;
    }
    return out;
}

// An operand text with a random spelling of the same value: padding, plus sign, zeros.
std::string operand_text(int64_t thousandths, std::mt19937 &random)
{
    int64_t magnitude = std::llabs(thousandths);
    std::string text = std::to_string(magnitude / 1000);
    int fraction_places = static_cast<int>(random() % 4);
    if (fraction_places > 0 || magnitude % 1000 != 0) {
        std::string digits = std::to_string(magnitude % 1000);
        digits.insert(0, 3 - digits.size(), '0');
        text += "." + digits + std::string(static_cast<std::size_t>(fraction_places), '0');
    }
    if (random() % 3 == 0)
        text.insert(0, "00");
    if (text.rfind("0.", 0) == 0 && random() % 2 == 0)
        text.erase(0, 1);
    if (thousandths < 0)
        text = "-" + text;
    else if (random() % 4 == 0)
        text = "+" + text;
    if (random() % 4 == 0)
        text.insert(0, "  ");
    return text;
}

TEST(Decimal, AgreesWithIntegerArithmeticOnRandomOperands)
{
    std::mt19937 random(20070305);
    for (int round = 0; round < 3000; round++) {
        int64_t limit = round % 2 == 0 ? 2000 : 200000000;
        int64_t a = static_cast<int64_t>(random() % static_cast<uint32_t>(2 * limit + 1)) - limit;
        int64_t b = static_cast<int64_t>(random() % static_cast<uint32_t>(2 * limit + 1)) - limit;
        std::string a_text = operand_text(a, random), b_text = operand_text(b, random);
        Difference d = difference(a_text.c_str(), b_text.c_str());
        ASSERT_EQ(d.text, expected_text(a - b)) << a_text << " - " << b_text;
        ASSERT_EQ(sign(d.value), sign(static_cast<int>((a > b) - (a < b)))) << a_text << " - " << b_text;
        ASSERT_EQ(sign(szsravn(a_text.c_str(), b_text.c_str())), (a > b) - (a < b)) << a_text << " vs " << b_text;
    }
}

TEST(Decimal, ASecondPointEndsTheNumber)
{
    EXPECT_EQ(difference("1.2.3", "0").text, "1.2");
    EXPECT_EQ(difference("5", "..7").text, "5");
    char text[] = "-1.5.9";
    EXPECT_EQ(szsign(text), 1);
    EXPECT_STREQ(text, "1.5");
    for (const char *odd : {"1.2.3", "..", "1..5", ".1.", "9.9.9.9"})
        for (const char *other : {"0", "-1.5", "99.99", "1.2.3", ""}) {
            difference(odd, other);
            difference(other, odd);
            szsravn(odd, other);
        }
}

}  // namespace
