// What the operator types reaches the load as cp1251: table name, data source and user/password alike.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/cli/side.h"

namespace {

TEST(TypedText, FourByteCharactersAndTheSurrogateEdgesConvertAsTheDecoderSays) {
    const struct {
        const char *what;
        std::string typed;
        std::string cp1251;
    } cases[] = {
        {"a 4-byte character", "KADR\xF0\x9F\x98\x80", "KADR?"},
        {"the last 4-byte character", "\xF4\x8F\xBF\xBF" "1", "?1"},
        {"the last before the surrogates", "\xED\x9F\xBF" "ДБ", "?\xC4\xC1"},
        {"a surrogate, refused byte by byte", "x\xED\xA0\x80", "x???"},
        {"the first after the surrogates", "\xEE\x80\x80/pw", "?/pw"},
    };
    for (const auto &c : cases) {
        app::CliSide side(c.typed, c.typed, false);
        side.set_table(c.typed);
        EXPECT_EQ(side.table_text(), c.cp1251) << c.what;
        EXPECT_EQ(side.base_text(), c.cp1251) << c.what;
        EXPECT_EQ(side.uid_text(), c.cp1251) << c.what;
    }
}

}  // namespace
