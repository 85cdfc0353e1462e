// cp866 upper-casing, SZCMP, STRAT and DOS2WIN on the bytes the code pages place.
#include <gtest/gtest.h>

#include <string>

#include "toolkit/cp866.h"

namespace {

std::string bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

TEST(Cp866, UpperCasingByRange)
{
    const struct {
        unsigned char in, out;
    } cases[] = {
        {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'`', '`'},   {'{', '{'},   {'5', '5'},
        {0xA0, 0x80}, {0xAF, 0x8F}, {0xE0, 0x90}, {0xEF, 0x9F}, {0x80, 0x80}, {0x9F, 0x9F},
        {0xB0, 0xB0}, {0xDF, 0xDF}, {0xF0, 0xF0}, {0xF1, 0xF1}, {0xF3, 0xF2}, {0xF5, 0xF4},
        {0xF7, 0xF7}, {0xF2, 0xF2}, {0xFF, 0xFF},
    };
    for (const auto &c : cases)
        EXPECT_EQ(static_cast<unsigned char>(UPCH866(static_cast<char>(c.in))), c.out) << std::hex << int(c.in);

    // "абвгдежзийклмнопрстуфхцчшщъыьэюя" and Latin letters, in cp866.
    std::string small;
    for (unsigned b = 0xA0; b <= 0xAF; b++)
        small.push_back(static_cast<char>(b));
    for (unsigned b = 0xE0; b <= 0xEF; b++)
        small.push_back(static_cast<char>(b));
    small += "latin 1";
    std::string capitals;
    for (unsigned b = 0x80; b <= 0x9F; b++)
        capitals.push_back(static_cast<char>(b));
    capitals += "LATIN 1";
    EXPECT_EQ(UPPER866(small.data()), capitals);
}

TEST(Cp866, SzcmpIgnoresCaseAndTrailingBlanks)
{
    const std::string yozh_capital = bytes({0xF0, 0xA6});  // Ёж
    const std::string yozh_small = bytes({0xF1, 0xA6});    // ёж
    const std::string name_cyr_upper = bytes({0x88, 0x8C, 0x9F});  // ИМЯ
    const std::string name_cyr_lower = bytes({0xA8, 0xAC, 0xEF});  // имя
    const struct {
        std::string a, b;
        int expected;
    } cases[] = {
        {"NAME", "name", 0},  {"NAME", "name   ", 0}, {"name   ", "NAME", 0}, {"", "   ", 0},  {"   ", "", 0},
        {" NAME", "NAME", -1}, {"NAME", " NAME", 1},  {"a", "B", 1},          {"A", "b", -1}, {"abc", "abcd", -1},
        {"abcd", "abc", 1},   {"a b", "ab", -1},      {"", "", 0},            {"ab  c", "ab", 1},
        {yozh_capital, yozh_small, -1}, {name_cyr_upper, name_cyr_lower, 0},
        {bytes({0x80}), "a", -1},  // signed bytes: 0x80 sorts below every ASCII character
    };
    for (const auto &c : cases)
        EXPECT_EQ(SZCMP(c.a.c_str(), c.b.c_str()), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
}

TEST(Cp866, StratFindsThePatternIgnoringCase)
{
    const struct {
        const char *text, *pattern;
        int start, expected;
    } cases[] = {
        {"aab", "ab", 0, 2},  {"xaB", "AB", 0, 2}, {"aaab", "aab", 0, 2}, {"ab", "abc", 0, 0}, {"abc", "", 0, 0},
        {"abab", "ab", 1, 3}, {"abab", "ab", 3, 0}, {"abc", "abc", 0, 1}, {"abc", "c", 0, 3},   {"", "a", 0, 0},
        {"abc", "abc", 3, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(STRAT(c.text, c.pattern, c.start), c.expected) << c.pattern << " in " << c.text << " from " << c.start;

    const std::string text = bytes({'x', 0xAA, 0xA8, 0xE2});  // xкит
    const std::string pattern = bytes({0x8A, 0x88, 0x92});   // КИТ
    EXPECT_EQ(STRAT(text.c_str(), pattern.c_str(), 0), 2);
}

TEST(Cp866, Dos2winByRange)
{
    const struct {
        std::string cp866, cp1251;
    } cases[] = {
        {bytes({0x8A, 0xA8, 0xF5, 0xA2}), bytes({0xCA, 0xE8, 0xBF, 0xE2})},  // Київ
        {"Kiev", bytes({'K', 0xB3, 'e', 'v'})},
        {"INFO", bytes({0xB2, 'N', 'F', 'O'})},
        {"0123456789 .,;:!?-+", "0123456789 .,;:!?-+"},
        {"", ""},
        {bytes({0xB0}), bytes({0xB0})},
        {bytes({0xC5}), bytes({0xB5})},
        {bytes({0x48, 0x4A, 0x68, 0x6A, 0x7F}), bytes({0x48, 0x4A, 0x68, 0x6A, 0x7F})},
        {bytes({0x80, 0x9F, 0xA0, 0xAF}), bytes({0xC0, 0xDF, 0xE0, 0xEF})},
        {bytes({0xBF, 0xC0, 0xCF, 0xD0, 0xDF}), bytes({0xBF, 0xB0, 0xBF, 0xD0, 0xDF})},
        {bytes({0xE0, 0xEF}), bytes({0xF0, 0xFF})},
        {bytes({0xF2, 0xF3, 0xF4, 0xF5}), bytes({0xAA, 0xBA, 0xAF, 0xBF})},
        // Семён, Пётр, Ўся, № 5, 20°: the letters and signs cp1251 has at other places.
        {bytes({0x91, 0xA5, 0xAC, 0xF1, 0xAD}), bytes({0xD1, 0xE5, 0xEC, 0xB8, 0xED})},
        {bytes({0x8F, 0xF1, 0xE2, 0xE0}), bytes({0xCF, 0xB8, 0xF2, 0xF0})},
        {bytes({0xF0, 0xF6, 0xF7}), bytes({0xA8, 0xA1, 0xA2})},
        {bytes({0xFC, ' ', '5', ' ', '2', '0', 0xF8}), bytes({0xB9, ' ', '5', ' ', '2', '0', 0xB0})},
        {bytes({0xFA, 0xFD, 0xFF}), bytes({0xB7, 0xA4, 0xA0})},
        // Signs cp1251 lacks stay as they are.
        {bytes({0xF9, 0xFB, 0xFE}), bytes({0xF9, 0xFB, 0xFE})},
    };
    for (const auto &c : cases) {
        std::string text = c.cp866;
        EXPECT_EQ(DOS2WIN(text.data()), c.cp1251);
    }
}

}  // namespace
