// Text read in a named code page: what the loader's table of single bytes gives is what iconv gives for the whole text.
#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include "app/load/code_page_text.h"

namespace {

// The whole text through iconv at once; false when iconv refuses any of it.
bool iconv_whole(const std::string &code_page, const std::string &text, std::string &utf8) {
    const iconv_t cd = iconv_open("UTF-8", code_page.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    utf8.assign(text.size() * 4 + 8, '\0');
    char *read = const_cast<char *>(text.data()), *write = utf8.data();
    std::size_t read_left = text.size(), write_left = utf8.size();
    const bool whole = iconv(cd, &read, &read_left, &write, &write_left) != static_cast<std::size_t>(-1);
    utf8.resize(utf8.size() - write_left);
    iconv_close(cd);
    return whole;
}

TEST(CodePageText, ASingleByteCodePageReadsEveryTextAsIconvReadsItWhole) {
    for (const char *name : {"cp866", "cp1251", "cp437", "cp850", "cp1252", "koi8-r", "koi8-u", "iso-8859-5"}) {
        SCOPED_TRACE(name);
        app::CodePageText code_page(name);
        // The bytes iconv takes alone are the characters; the others are replaced and counted.
        std::vector<char> characters;
        for (int byte = 0; byte < 256; ++byte) {
            std::string one(1, static_cast<char>(byte)), utf8;
            if (iconv_whole(name, one, utf8)) {
                characters.push_back(static_cast<char>(byte));
                continue;
            }
            std::string out;
            EXPECT_EQ(code_page.append_utf8(out, "a" + one + "b"), 1u) << byte;
            EXPECT_EQ(out, "a\xEF\xBF\xBD" "b") << byte;
        }
        std::mt19937 random(866);
        for (int text = 0; text < 200; ++text) {
            std::string bytes;
            for (int i = 1 + static_cast<int>(random() % 40); i > 0; --i) bytes += characters[random() % characters.size()];
            std::string expected, out = "kept:";
            ASSERT_TRUE(iconv_whole(name, bytes, expected));
            EXPECT_EQ(code_page.append_utf8(out, bytes), 0u);
            EXPECT_EQ(out, "kept:" + expected);
        }
    }
}

TEST(CodePageText, ACodePageOfLongerCharactersIsReadThroughIconv) {
    app::CodePageText utf8("utf-8");
    std::string out;
    EXPECT_EQ(utf8.append_utf8(out, "Привет"), 0u);
    EXPECT_EQ(out, "Привет");
    out.clear();
    EXPECT_EQ(utf8.append_utf8(out, "ab\xD0"), 1u);  // cut short at the end
    EXPECT_EQ(out, "ab\xEF\xBF\xBD");
}

}  // namespace
