// The transliteration of cp866 field names at the edges of each range of Cyrillic letters.
#include <gtest/gtest.h>

#include "app/load/column_names.h"

namespace {

TEST(ColumnNames, EveryCyrillicRangeIsTransliteratedToItsEdges) {
    const struct {
        const char *cp866;
        const char *ascii;
    } cases[] = {
        {"\x80", "A"},   {"\x9F", "IA"}, {"\x9E", "IU"}, {"\xA0", "a"}, {"\xAF", "p"},  {"\xE0", "r"},
        {"\xEF", "ia"},  {"\xF0", "E"},  {"\xF1", "e"},  {"\xF5", "i"}, {"\xB0", "_"},  {"\xDF", "_"},
        {"\xFF", "_"},   {"\x7F", "_"},  {"\xE0\xAF\xEF", "rpia"},
    };
    for (const auto &c : cases) EXPECT_EQ(app::transliterated(c.cp866), c.ascii) << c.ascii;
}

}  // namespace
