// cp866 to UTF-8 and back, through the toolkit's table of the upper half of cp866.
#include "app/cli/cp866.h"

#include <algorithm>
#include <cstdio>

#include "platform/ado_codepage.h"
#include "toolkit/codepages.h"

namespace app {

std::string cp866_to_utf8(std::string_view cp866) {
    std::u16string characters;
    characters.reserve(cp866.size());
    for (char c : cp866) {
        const unsigned char byte = static_cast<unsigned char>(c);
        characters += byte < 0x80 ? char16_t(byte) : CP866_UNICODE[byte - 0x80];
    }
    return ado::codepage::utf16_to_utf8(characters);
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
