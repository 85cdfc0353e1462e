// cp866 to UTF-8 and back, through the toolkit's table of the upper half of cp866.
#include "app/cli/cp866.h"

#include <algorithm>
#include <cstdio>

#include "app/load/code_page_text.h"
#include "platform/ado_codepage.h"
#include "toolkit/ascii.h"
#include "toolkit/codepages.h"

namespace app {

namespace {

bool code_page_is_cp866(const std::string &name) { return ascii_same(name, "cp866") || ascii_same(name, "ibm866"); }

}  // namespace

std::string cp866_to_utf8(std::string_view cp866) {
    std::u16string characters;
    characters.reserve(cp866.size());
    for (char c : cp866) {
        const unsigned char byte = static_cast<unsigned char>(c);
        characters += byte < 0x80 ? char16_t(byte) : CP866_UNICODE[byte - 0x80];
    }
    return ado::codepage::utf16_to_utf8(characters);
}

std::string shown_name(std::string_view bytes, const std::string &code_page) {
    if (code_page.empty() || code_page_is_cp866(code_page)) return shown_cp866(bytes);
    CodePageText page(code_page);
    std::string out;
    std::string decoded;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
            ++at;
            continue;
        }
        // The longest run up to the next control character is read at once, so that multi-byte characters stay whole.
        std::size_t end = at;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 && bytes[end] != 0x7F) ++end;
        decoded.clear();
        page.append_utf8(decoded, bytes.substr(at, end - at));
        out += decoded;
        at = end;
    }
    return out;
}

std::string shown_cp866(std::string_view cp866) {
    std::string out;
    for (char c : cp866) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += cp866_to_utf8(std::string_view(&c, 1));
        }
    }
    return out;
}

std::optional<std::string> utf8_to_cp866(std::string_view utf8) {
    // A malformed sequence arrives as U+FFFD and a character past U+FFFF as a
    // surrogate pair: cp866 has neither, so both refuse the text.
    std::string out;
    for (const char16_t character : ado::codepage::utf8_to_utf16(utf8)) {
        if (character < 0x80) {
            out += static_cast<char>(character);
            continue;
        }
        const char16_t *const end = CP866_UNICODE + 128;
        const char16_t *const found = std::find(CP866_UNICODE, end, character);
        if (found == end) return std::nullopt;
        out += static_cast<char>(0x80 + (found - CP866_UNICODE));
    }
    return out;
}

}  // namespace app
