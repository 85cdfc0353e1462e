// Harness: table text through iconv (CodePageText), the value read in every code page iconv offers.
//
// Input: the bytes of one value. Each code page that CodePageText takes must
// turn it into valid UTF-8, with no more replacements than bytes, the same
// way each time, and appended after what the text already held.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/load/code_page_text.h"
#include "fuzz/harness.h"

namespace {

std::vector<std::unique_ptr<app::CodePageText>> &code_pages() {
    static std::vector<std::unique_ptr<app::CodePageText>> all;
    return all;
}

// The names `iconv -l` lists ("CP949//", "ISO-2022-CN-EXT//", ...).
std::vector<std::string> iconv_names() {
    std::vector<std::string> names;
    std::FILE *list = popen("iconv -l 2>/dev/null", "r");
    if (list == nullptr) return names;
    std::string word;
    for (int c; (c = std::fgetc(list)) != EOF;) {
        if (c == ' ' || c == '\n' || c == ',' || c == '\t') {
            // "NAME//", or "A/B/" where the name holds a slash itself.
            const bool doubled = word.size() > 2 && word.compare(word.size() - 2, 2, "//") == 0;
            if (doubled) word.resize(word.size() - 2);
            if (!word.empty()) names.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(c);
        }
    }
    pclose(list);
    return names;
}

// RFC 3629: no overlong form, no surrogate, nothing above U+10FFFF.
bool valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        const unsigned char lead = byte(at);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || at + length > text.size()) return false;
        char32_t code = lead & (0xFF >> (length + 1));
        for (std::size_t i = 1; i < length; ++i) {
            if ((byte(at + i) & 0xC0) != 0x80) return false;
            code = (code << 6) | (byte(at + i) & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (length > 1 && code < kSmallest[length]) return false;
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        at += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::start("code_page");
    for (const std::string &name : iconv_names()) {
        try {
            code_pages().push_back(std::make_unique<app::CodePageText>(name));
        } catch (const std::invalid_argument &) {
            // Not a code page tables are written in (UTF-16, EBCDIC): the load refuses it too.
        }
    }
    if (code_pages().size() < 10) fuzz::fail("iconv -l offers too few code pages to read");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char *>(data), size);
    const std::string before = "held";
    for (const auto &code_page : code_pages()) {
        std::string out = before;
        const std::size_t replaced = code_page->append_utf8(out, value);
        if (out.compare(0, before.size(), before) != 0) fuzz::fail(code_page->name() + ": the text before changed");
        const std::string_view added = std::string_view(out).substr(before.size());
        if (!valid_utf8(added)) fuzz::fail(code_page->name() + ": the text is not valid UTF-8");
        if (replaced > size) fuzz::fail(code_page->name() + ": more replacements than bytes");
        std::string again;
        if (code_page->append_utf8(again, value) != replaced || again != added)
            fuzz::fail(code_page->name() + ": a second reading differs");
    }
    return 0;
}
