// Text utilities: trimming, pieces, fills, the blank test, integer and number texts, the file test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "toolkit/text.h"

namespace {

// Runs an in-place operation on a copy of `input` held in a block of exactly its size.
template <typename Operation>
std::string in_place(const char *input, Operation operation)
{
    std::size_t size = std::strlen(input) + 1;
    std::unique_ptr<char[]> text(new char[size]);
    std::memcpy(text.get(), input, size);
    operation(text.get());
    return text.get();
}

struct InPlaceCase {
    const char *input;
    const char *expected;
};

TEST(Text, Rtrim)
{
    const InPlaceCase cases[] = {
        {"abc  ", "abc"}, {" \r\n \n\r", ""}, {"a\t", "a\t"}, {"a b \r\n", "a b"}, {"", ""}, {"  x", "  x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(in_place(c.input, RTRIM), c.expected) << '"' << c.input << '"';
}

TEST(Text, Alltrim)
{
    const InPlaceCase cases[] = {
        {"  abc  ", "abc"}, {"\r\nabc", "\r\nabc"}, {"\tabc", "\tabc"}, {"   ", ""}, {" a b \n", "a b"}, {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(in_place(c.input, ALLTRIM), c.expected) << '"' << c.input << '"';
}

TEST(Text, SubstrAndToken)
{
    const struct {
        int position, length;
        const char *expected;
    } substr_cases[] = {
        {3, 2, "cd"}, {3, 0, "cdef"}, {6, 0, "f"}, {7, 0, ""}, {0, 0, ""}, {5, 10, "ef"}, {-1, 2, ""}, {1, 6, "abcdef"},
    };
    Hstr v = nullptr;
    for (const auto &c : substr_cases)
        EXPECT_STREQ(SUBSTR("abcdef", &v, c.position, c.length), c.expected)
            << "at " << c.position << " length " << c.length;
    EXPECT_STREQ(SUBSTR("", &v, 1, 0), "");
    ASSERT_NE(v, nullptr);

    const struct {
        const char *text;
        int position;
        const char *expected;
    } token_cases[] = {
        {"KADR.dbf", 1, "KADR"}, {"KADR.dbf", 6, "dbf"}, {"KADR", 2, "ADR"}, {"KADR.dbf", 9, ""},
        {"KADR.dbf", 5, ""},     {"KADR.dbf", 0, ""},    {"", 1, ""},       {".a.b", 1, ""},
    };
    for (const auto &c : token_cases)
        EXPECT_STREQ(TOKEN(c.text, &v, c.position, '.'), c.expected) << c.text << " at " << c.position;
    STRFREE(&v);
}

TEST(Text, Fillch)
{
    char buffer[6];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_STREQ(FILLCH(buffer, 5, '-'), "-----");
    EXPECT_STREQ(FILLCH(buffer, 0, '-'), "");
}

TEST(Text, IsblankCountsZerosAndPointsAsBlank)
{
    const struct {
        const char *text;
        int expected;
    } cases[] = {
        {"", 1}, {"0", 1}, {"0.00", 1}, {".", 1}, {"   ", 1}, {" 0. 0", 1}, {"0.0", 1},
        {"-0", 0}, {"0001", 0}, {"0A", 0}, {"\t", 0}, {"  x", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ISBLANK(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Text, ItosWritesEveryDigitOfAnyValue)
{
    const struct {
        int value;
        const char *expected;
    } cases[] = {
        {0, ""}, {100, "100"}, {-42, "-42"}, {-99999, "-99999"}, {99999, "99999"}, {123456, "123456"},
        {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"},
    };
    for (const auto &c : cases) {
        char buffer[12];
        std::memset(buffer, 'z', sizeof buffer);
        EXPECT_STREQ(ITOS(buffer, c.value), c.expected) << c.value;
    }
}

TEST(Text, ItosnStaysWithinItsWidth)
{
    const struct {
        int value, width;
        const char *expected;
    } cases[] = {
        {3, 5, "3    "},   {0, 5, "     "}, {-12, 5, "-12  "}, {12345, 3, "123"}, {-7, 1, "-"},
        {-7, 0, ""},       {12345, 5, "12345"}, {INT_MIN, 4, "-214"}, {INT_MAX, 12, "2147483647  "},
    };
    for (const auto &c : cases) {
        std::unique_ptr<char[]> buffer(new char[static_cast<std::size_t>(c.width) + 1]);
        EXPECT_STREQ(ITOSN(buffer.get(), c.value, c.width), c.expected) << c.value << " in " << c.width;
    }
}

TEST(Text, UltosPadsOnTheLeftAndNeverCuts)
{
    const struct {
        uint32_t value;
        int width;
        char fill;
        const char *expected;
    } cases[] = {
        {42, 9, '0', "000000042"},   {0, 9, '0', "000000000"}, {0, 9, ' ', "         "},
        {123456789, 9, '0', "123456789"}, {4294967295u, 9, '0', "4294967295"}, {7, 0, '0', "7"},
        {0, 0, '0', ""},             {10, 3, ' ', " 10"},
    };
    Hstr v = nullptr;
    for (const auto &c : cases)
        EXPECT_STREQ(ULTOS(c.value, &v, c.width, c.fill), c.expected) << c.value << " in " << c.width;
    STRFREE(&v);
}

TEST(Text, StolReadsSignsAndDigitsAndWrapsTo32Bits)
{
    const struct {
        const char *text;
        int32_t expected;
    } cases[] = {
        {"  -12abc", -12}, {"- 5", -5}, {"+-7", -7}, {"-+7", -7}, {"x12", 0}, {"", 0}, {"abc", 0},
        {"12 34", 12},     {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"2147483648", INT32_MIN},
        {"4294967296", 0}, {"4294967297", 1}, {"99999999999", static_cast<int32_t>(1215752191)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(STOL(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Text, Numtrim)
{
    const InPlaceCase cases[] = {
        {"12.50", "12.5"}, {"12.00", "12"}, {"100", "100"}, {"-012.300", "-12.3"}, {"+12", "12"},
        {"  12", "12"},    {"-  12", "-12"}, {"0", ""},     {"000", ""},          {"0.0", ""},
        {"00.00", ""},     {"-0", "-"},      {"1.0.0", "1.0"}, {".", ""},         {"", ""},
        {"0.5", ".5"},     {"10", "10"},     {"-0.50", "-.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(in_place(c.input, [](char *t) { NUMTRIM(t); }), c.expected) << '"' << c.input << '"';
}

TEST(Text, Rjust)
{
    const InPlaceCase cases[] = {
        {"  12", "0012"}, {"12  ", "0012"}, {" 1 2", "0102"}, {"   ", "000"}, {" -5", "0-5"},
        {"", ""},         {"1234", "1234"}, {" 1 ", "001"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(in_place(c.input, RJUST), c.expected) << '"' << c.input << '"';
}

TEST(Text, FexistFindsOrdinaryFilesOnly)
{
    char folder[] = "/tmp/veskar-fexist-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/KADR.dbf";
    std::FILE *created = std::fopen(file.c_str(), "w");
    ASSERT_NE(created, nullptr);
    std::fclose(created);

    EXPECT_EQ(FEXIST(file.c_str()), 1);
    EXPECT_EQ(FEXIST(folder), 0);
    EXPECT_EQ(FEXIST((std::string(folder) + "/missing.dbf").c_str()), 0);
    EXPECT_EQ(FEXIST(""), 0);

    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    EXPECT_EQ(FEXIST("KADR.dbf"), 1);
    ASSERT_EQ(chdir(previous), 0);

    std::remove(file.c_str());
    rmdir(folder);
}

}  // namespace
