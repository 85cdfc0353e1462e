// cp1251, UTF-8 and UTF-16 conversions.
#include <gtest/gtest.h>

#include "platform/ado_codepage.h"

namespace cp = ado::codepage;

namespace {

std::string every_byte() {
    std::string bytes;
    for (int b = 1; b < 256; ++b) bytes += char(b);
    return bytes;
}

TEST(Codepage, Cp1251CyrillicBecomesItsUtf8) {
    // "Привет, Ёж і Ґ" in cp1251.
    const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xE6 \xB3 \xA5";
    EXPECT_EQ(cp::cp1251_to_utf8(cp1251), "Привет, Ёж і Ґ");
    EXPECT_EQ(cp::cp1251_to_utf8("\x88 \x96 \xB9"), "€ – №");
}

TEST(Codepage, EveryByteSurvivesTheRoundTripsAtEveryAlignment) {
    // The ASCII fast path copies eight bytes at a time: shift the text so
    // high bytes fall at every position within and across those words.
    for (std::size_t shift = 0; shift < 9; ++shift) {
        std::string text = std::string(shift, 'a') + every_byte() + std::string(17, 'z');
        std::string utf8 = cp::cp1251_to_utf8(text);
        EXPECT_EQ(cp::utf8_to_cp1251(utf8), text) << shift;
        EXPECT_EQ(cp::utf16_to_cp1251(cp::cp1251_to_utf16(text)), text) << shift;
        EXPECT_EQ(cp::utf8_to_utf16(utf8), cp::cp1251_to_utf16(text)) << shift;
    }
}

TEST(Codepage, OutputBufferIsReusedAcrossCalls) {
    std::string out;
    cp::cp1251_to_utf8(std::string(100, '\xC0'), out);
    EXPECT_EQ(out.size(), 200u);
    cp::cp1251_to_utf8("ab", out);
    EXPECT_EQ(out, "ab");
    cp::cp1251_to_utf8("", out);
    EXPECT_EQ(out, "");

    std::u16string wide;
    cp::cp1251_to_utf16(std::string(100, '\xC0'), wide);
    EXPECT_EQ(wide, std::u16string(100, u'А'));
    cp::cp1251_to_utf16("a\xB9", wide);
    EXPECT_EQ(wide, u"a№");
}

TEST(Codepage, CharactersCp1251LacksBecomeQuestionMarks) {
    EXPECT_EQ(cp::utf8_to_cp1251("Ж日ß😀"), "\xC6???");
    EXPECT_EQ(cp::utf16_to_cp1251(u"Ж日"), "\xC6?");
}

TEST(Codepage, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        const char *utf8;
        std::u16string utf16;
    } cases[] = {
        {"a\x80z", u"a\uFFFDz"},               // lone continuation byte
        {"a\xC3", u"a\uFFFD"},                 // truncated sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"},         // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const Case &c : cases) EXPECT_EQ(cp::utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
}

TEST(Codepage, Utf16SurrogatePairsAndLoneSurrogates) {
    EXPECT_EQ(cp::utf8_to_utf16("x😀"), u"x\U0001F600");
    EXPECT_EQ(cp::utf16_to_utf8(u"x\U0001F600ё"), "x😀ё");
    std::u16string lone = {u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
    EXPECT_EQ(cp::utf16_to_utf8(lone), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

}  // namespace
