// Date and time texts from a fixed clock, and reading date texts back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "tests/support/fixed_clock.h"
#include "toolkit/datetime.h"

namespace {

// Points the toolkit's clock at a given UTC moment for one test.
class FixedClock : public testing::Test {
protected:
    static void set(int year, int month, int day, int hour, int minute, int second)
    {
        testsupport::FixedClock::set(year, month, day, hour, minute, second);
    }

private:
    testsupport::FixedClock clock_;
};

std::string date_text(int mode)
{
    char buffer[11];
    std::memset(buffer, 'z', sizeof buffer);
    int written = DATESTR(buffer, mode);
    EXPECT_EQ(written, static_cast<int>(std::strlen(buffer)));
    return buffer;
}

std::string time_text(int separators, int seconds)
{
    char buffer[9];
    std::memset(buffer, 'z', sizeof buffer);
    int written = TIMESTR(buffer, separators, seconds);
    EXPECT_EQ(written, static_cast<int>(std::strlen(buffer)));
    return buffer;
}

TEST_F(FixedClock, DatestrForms)
{
    set(2007, 3, 5, 14, 5, 9);
    const struct {
        int mode;
        const char *expected;
    } cases[] = {
        {0, "070305"}, {1, "05/03/07"}, {99, "05/03/07"}, {-5, "05/03/07"}, {-32768, "05/03/07"},
        {100, "20070305"}, {101, "05/03/2007"}, {32767, "05/03/2007"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(date_text(c.mode), c.expected) << "mode " << c.mode;

    set(1999, 12, 31, 23, 59, 59);
    EXPECT_EQ(date_text(0), "991231");
    set(2000, 1, 1, 0, 0, 0);
    EXPECT_EQ(date_text(1), "01/01/00");
}

TEST_F(FixedClock, TimestrForms)
{
    set(2007, 3, 5, 14, 5, 9);
    EXPECT_EQ(time_text(0, 0), "1405");
    EXPECT_EQ(time_text(1, 0), "14.05");
    EXPECT_EQ(time_text(0, 1), "140509");
    EXPECT_EQ(time_text(-3, 7), "14.05.09");
    set(2007, 3, 5, 9, 7, 3);
    EXPECT_EQ(time_text(1, 1), "09.07.03");
}

TEST(Datetime, Datepad6)
{
    char short_text[8] = "123";
    EXPECT_EQ(DATEPAD6(short_text), 6);
    EXPECT_STREQ(short_text, "000123");
    char empty[8] = "";
    EXPECT_EQ(DATEPAD6(empty), 6);
    EXPECT_STREQ(empty, "000000");
    char long_text[8] = "1234567";
    EXPECT_EQ(DATEPAD6(long_text), 7);
    EXPECT_STREQ(long_text, "1234567");
    char six[8] = "080517";
    EXPECT_EQ(DATEPAD6(six), 6);
    EXPECT_STREQ(six, "080517");
}

TEST(Datetime, Dateparse)
{
    const struct {
        const char *text, *padded;
        int day, month, year;
    } cases[] = {
        {"080517", "080517", 17, 5, 2008}, {"80517", "080517", 17, 5, 2008}, {"910101", "910101", 1, 1, 1991},
        {"900101", "900101", 1, 1, 2090},  {"000229", "000229", 29, 2, 2000}, {"20070305", "20070305", 5, 3, 2007},
        {"1", "000001", 1, 0, 2000},
    };
    for (const auto &c : cases) {
        char text[16];
        std::strcpy(text, c.text);
        int day = -1, month = -1, year = -1;
        DATEPARSE(text, &day, &month, &year);
        EXPECT_STREQ(text, c.padded);
        EXPECT_EQ(day, c.day) << c.text;
        EXPECT_EQ(month, c.month) << c.text;
        EXPECT_EQ(year, c.year) << c.text;
    }

    char unreadable[16] = "ab0517";
    int day = -1, month = -1, year = -1;
    DATEPARSE(unreadable, &day, &month, &year);
    EXPECT_EQ(day, -1);
    EXPECT_EQ(month, -1);
    EXPECT_EQ(year, -1);
}

TEST(Datetime, DefaultClockIsTheSystemClock)
{
    std::time_t before = std::time(nullptr);
    std::time_t seen = Datetime_clock();
    std::time_t after = std::time(nullptr);
    EXPECT_LE(before, seen);
    EXPECT_LE(seen, after);
}

}  // namespace
