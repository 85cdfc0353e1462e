// Heap strings: results, exact block sizes and the null rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "heap_probe.h"
#include "toolkit/hstr.h"

namespace {

// A heap string freed at the end of the test.
struct Var {
    Hstr text = nullptr;
    explicit Var(const char *initial = nullptr)
    {
        if (initial != nullptr)
            STRCPY(&text, initial);
    }
    ~Var() { STRFREE(&text); }
    Var(const Var &) = delete;
    Var &operator=(const Var &) = delete;
};

TEST(Hstr, StrcpyCopiesIntoABlockOfExactSizeAndNullGivesEmptyText)
{
    Var v;
    heap_probe::Scope probe;
    STRCPY(&v.text, "hello");
    EXPECT_STREQ(v.text, "hello");
    EXPECT_EQ(heap_probe::last_size(), 6u);
    STRCPY(&v.text, nullptr);
    ASSERT_NE(v.text, nullptr);
    EXPECT_STREQ(v.text, "");
    EXPECT_EQ(heap_probe::last_size(), 1u);
}

TEST(Hstr, StrsimFillsAndStrnewGivesZeroedBlock)
{
    Var v;
    EXPECT_STREQ(STRSIM(&v.text, 0, 'x'), "");
    EXPECT_STREQ(STRSIM(&v.text, 4, '*'), "****");
    {
        heap_probe::Scope probe;
        Hstr fresh = STRNEW(32);
        EXPECT_EQ(heap_probe::last_size(), 33u);
        char zeros[33] = {};
        EXPECT_EQ(std::memcmp(fresh, zeros, sizeof zeros), 0);
        STRFREE(&fresh);
        EXPECT_EQ(fresh, nullptr);
    }
    Var room;
    STRSIM(&room.text, 32767, '\0');
    EXPECT_STREQ(room.text, "");
}

struct PadCase {
    const char *text;  // null: the variable is null
    int width;
    char fill;
    const char *expected;  // null: the variable stays null
};

TEST(Hstr, PadlRightJustifiesAndNeverCuts)
{
    const PadCase cases[] = {
        {"123", 2, '0', "123"}, {nullptr, 3, '0', "000"}, {"7", 3, '0', "007"},
        {"abc", 3, ' ', "abc"}, {nullptr, 0, ' ', nullptr}, {"", 2, '-', "--"},
    };
    for (const auto &c : cases) {
        Var v(c.text);
        char *result = PADL(&v.text, c.width, c.fill);
        EXPECT_EQ(result, v.text);
        if (c.expected == nullptr) {
            EXPECT_EQ(v.text, nullptr) << "width " << c.width;
        } else {
            EXPECT_STREQ(v.text, c.expected) << (c.text ? c.text : "(null)") << " width " << c.width;
        }
    }
}

TEST(Hstr, PadrCutsOrExtendsToExactWidth)
{
    const PadCase cases[] = {
        {"abcdef", 3, ' ', "abc"}, {"ab", 4, ' ', "ab  "}, {nullptr, 2, 'x', "xx"},
        {nullptr, 0, 'x', ""},     {"abc", 0, ' ', ""},    {"abc", 3, '.', "abc"},
    };
    for (const auto &c : cases) {
        Var v(c.text);
        heap_probe::Scope probe;
        PADR(&v.text, c.width, c.fill);
        EXPECT_STREQ(v.text, c.expected) << (c.text ? c.text : "(null)") << " width " << c.width;
        EXPECT_EQ(heap_probe::last_size(), static_cast<std::size_t>(c.width) + 1);
    }
}

TEST(Hstr, PadlSizesTheBlockToTheWidth)
{
    Var v("7");
    heap_probe::Scope probe;
    PADL(&v.text, 9, '0');
    EXPECT_EQ(heap_probe::last_size(), 10u);
    EXPECT_STREQ(v.text, "000000007");
}

TEST(Hstr, ConcatenationOperations)
{
    Var plus;
    EXPECT_STREQ(STRPLUS(&plus.text, "ab", "cd"), "abcd");
    EXPECT_STREQ(STRPLUS(&plus.text, "", ""), "");
    ASSERT_NE(plus.text, nullptr);

    Var cat;
    EXPECT_STREQ(STRCAT(&cat.text, "tail"), "tail");
    EXPECT_STREQ(STRCAT(&cat.text, "!"), "tail!");
    Var empty_cat;
    STRCAT(&empty_cat.text, "");
    ASSERT_NE(empty_cat.text, nullptr);
    EXPECT_STREQ(empty_cat.text, "");

    Var join("old");
    EXPECT_STREQ(STRJOIN(&join.text, "a", "b", "c", nullptr), "abc");
    EXPECT_STREQ(STRJOIN(&join.text, "only", nullptr), "only");

    Var add("a");
    EXPECT_STREQ(STRADD(&add.text, "b", "c", nullptr), "abc");
    Var add_null;
    EXPECT_STREQ(STRADD(&add_null.text, "x", nullptr), "x");
}

TEST(Hstr, StrfreeAndStrfreeallLeaveNullVariables)
{
    Hstr a = nullptr, b = nullptr, c = nullptr;
    STRCPY(&a, "a");
    STRCPY(&c, "c");
    STRFREEALL(&a, &b, &c, nullptr);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(c, nullptr);
    STRFREE(&a);
    EXPECT_EQ(a, nullptr);
}

TEST(Hstr, TextsUpToTheLengthLimitAreHandled)
{
    Var v;
    const std::string half(16383, 'q');
    STRCPY(&v.text, half.c_str());
    STRCAT(&v.text, half.c_str());
    STRCAT(&v.text, "z");
    EXPECT_EQ(std::strlen(v.text), 32767u);
    EXPECT_EQ(v.text[32766], 'z');
}

}  // namespace
