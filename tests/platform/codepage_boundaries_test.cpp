// The UTF-8 decoder at its edges: 4-byte characters, the last values before and after the surrogates, the top.
#include <gtest/gtest.h>

#include <string>

#include "platform/ado_codepage.h"

namespace {

namespace cp = ado::codepage;

struct Edge {
    const char *what;
    std::string utf8;
    std::string cp1251;   // one "?" per character cp1251 lacks, one per byte of a refused sequence
    std::u16string utf16;
};

const Edge kEdges[] = {
    {"U+D7FF, the last before the surrogates", "a\xED\x9F\xBF" "b", "a?b", u"a\uD7FF" u"b"},
    {"U+D800, the first surrogate", "a\xED\xA0\x80" "b", "a???b", u"a\uFFFD\uFFFD\uFFFD" u"b"},
    {"U+DFFF, the last surrogate", "a\xED\xBF\xBF" "b", "a???b", u"a\uFFFD\uFFFD\uFFFD" u"b"},
    {"U+E000, the first after the surrogates", "a\xEE\x80\x80" "b", "a?b", u"a\uE000" u"b"},
    {"U+10000, the first of four bytes", "\xF0\x90\x80\x80" "Ж", "?\xC6", u"\U00010000Ж"},
    {"U+1F600 among Cyrillic", "Я\xF0\x9F\x98\x80я", "\xDF?\xFF", u"Я\U0001F600я"},
    {"U+10FFFF, the last there is", "\xF4\x8F\xBF\xBF", "?", u"\U0010FFFF"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", "????", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"an overlong U+FFFF", "\xF0\x8F\xBF\xBF", "????", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"four bytes cut short", "x\xF0\x9F\x98", "x???", u"x\uFFFD\uFFFD\uFFFD"},
};

TEST(CodepageEdges, EachEdgeConvertsOrIsRefusedByteByByte) {
    for (const Edge &edge : kEdges) {
        EXPECT_EQ(cp::utf8_to_cp1251(edge.utf8), edge.cp1251) << edge.what;
        EXPECT_EQ(cp::utf8_to_utf16(edge.utf8), edge.utf16) << edge.what;
        // Well formed exactly where the decoder keeps every byte, U+FFFD itself included.
        EXPECT_EQ(cp::is_well_formed_utf8(edge.utf8), cp::utf16_to_utf8(edge.utf16) == edge.utf8) << edge.what;
    }
    EXPECT_TRUE(cp::is_well_formed_utf8("\xEF\xBF\xBD"));
    EXPECT_FALSE(cp::is_well_formed_utf8("\xBF"));
}

TEST(CodepageEdges, Utf16BackToUtf8KeepsEveryValidEdge) {
    for (const char *valid : {"\xED\x9F\xBF", "\xEE\x80\x80", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"})
        EXPECT_EQ(cp::utf16_to_utf8(cp::utf8_to_utf16(valid)), valid);
}

}  // namespace
