// Counted string lists: header, resizing, appending, splitting and freeing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/hstr.h"

namespace {

struct List {
    Marray items = nullptr;
    ~List() { M_FREE(&items); }
};

std::vector<std::string> items_of(Marray list)
{
    std::vector<std::string> out;
    for (int i = 1; i <= M_LEN(list); i++)
        out.push_back(list[i] != nullptr ? list[i] : "(null)");
    return out;
}

TEST(Marray, HeaderCarriesTheCountLeftJustifiedInFiveColumns)
{
    const struct {
        int count;
        const char *header;
    } cases[] = {{0, "INI*     "}, {3, "INI*3    "}, {12, "INI*12   "}, {99999, "INI*99999"}};
    for (const auto &c : cases) {
        List list;
        M_ASIZE(&list.items, c.count);
        EXPECT_STREQ(list.items[0], c.header);
        EXPECT_EQ(M_LEN(list.items), c.count);
    }
}

TEST(Marray, LenRefusesMissingOrForeignHeaders)
{
    EXPECT_EQ(M_LEN(nullptr), -1);
    char *no_header[] = {nullptr};
    EXPECT_EQ(M_LEN(no_header), -1);
    char foreign[] = "XYZ*3    ";
    char *foreign_list[] = {foreign};
    EXPECT_EQ(M_LEN(foreign_list), -1);
    char signed_count[] = "INI* -12 ";
    char *signed_list[] = {signed_count};
    EXPECT_EQ(M_LEN(signed_list), -12);
    char short_header[] = "INI";
    char *short_list[] = {short_header};
    EXPECT_EQ(M_LEN(short_list), 0);
}

TEST(Marray, AsizeKeepsItemsAndFreesOrAddsSlots)
{
    List list;
    for (const char *text : {"one", "two", "three", "four", "five"})
        M_ADD(&list.items, text);
    char *first = list.items[1];
    char *second = list.items[2];
    M_ASIZE(&list.items, 2);
    EXPECT_EQ(M_LEN(list.items), 2);
    EXPECT_EQ(list.items[1], first);
    EXPECT_EQ(list.items[2], second);
    M_ASIZE(&list.items, 4);
    EXPECT_EQ((items_of(list.items)), (std::vector<std::string>{"one", "two", "(null)", "(null)"}));
}

TEST(Marray, AsizeOverAForeignListLeavesItAlone)
{
    char foreign[] = "not a list";
    char *foreign_list[] = {foreign, foreign};
    Marray list = foreign_list;
    M_ASIZE(&list, 1);
    EXPECT_NE(list, foreign_list);
    EXPECT_EQ(M_LEN(list), 1);
    EXPECT_EQ(list[1], nullptr);
    EXPECT_STREQ(foreign_list[0], "not a list");
    M_FREE(&list);
}

TEST(Marray, AddCopiesTheTextAndReturnsItsIndex)
{
    List list;
    char text[] = "first";
    EXPECT_EQ(M_ADD(&list.items, text), 1);
    text[0] = 'F';
    EXPECT_STREQ(list.items[1], "first");
    EXPECT_EQ(M_ADD(&list.items, ""), 2);
    EXPECT_EQ((items_of(list.items)), (std::vector<std::string>{"first", ""}));
}

TEST(Marray, SplitCutsAtEverySeparatorButATrailingOne)
{
    const struct {
        const char *text;
        std::vector<std::string> items;
    } cases[] = {
        {"a,b,,c", {"a", "b", "", "c"}},
        {",a", {"", "a"}},
        {"a,", {"a"}},
        {"a,,", {"a", ""}},
        {"", {}},
        {",", {""}},
        {" a , b ", {" a ", " b "}},
        {"abc", {"abc"}},
    };
    for (const auto &c : cases) {
        List list;
        M_ADD(&list.items, "stale");
        EXPECT_EQ(M_SPLIT(c.text, &list.items, ','), static_cast<int>(c.items.size())) << c.text;
        EXPECT_EQ(items_of(list.items), c.items) << c.text;
        if (c.items.empty()) {
            EXPECT_STREQ(list.items[0], "INI*     ");
        }
    }
}

TEST(Marray, FreeAndFreeallLeaveNullVariables)
{
    Marray a = nullptr, b = nullptr, c = nullptr;
    M_ADD(&a, "x");
    M_ASIZE(&b, 3);
    M_FREEALL(&a, &b, &c, nullptr);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(c, nullptr);
}

}  // namespace
