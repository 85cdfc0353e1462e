// UTF-8 to cp866 for generated tables: the sample and the test fixtures.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace samples {

// Cyrillic UTF-8 text as cp866 bytes (Ё ё Є є Ї ї included; І and і, which
// cp866 lacks, as the Latin I and i such tables use); ASCII passes, anything
// else becomes "?".
inline std::string cp866(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80 || i + 1 >= utf8.size()) {
            out += utf8[i++];
            continue;
        }
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        unsigned code = lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        i += length;
        unsigned byte = '?';
        if (code >= 0x410 && code <= 0x42F) byte = 0x80 + code - 0x410;       // А-Я
        else if (code >= 0x430 && code <= 0x43F) byte = 0xA0 + code - 0x430;  // а-п
        else if (code >= 0x440 && code <= 0x44F) byte = 0xE0 + code - 0x440;  // р-я
        else if (code == 0x401) byte = 0xF0;  // Ё
        else if (code == 0x451) byte = 0xF1;  // ё
        else if (code == 0x404) byte = 0xF2;  // Є
        else if (code == 0x454) byte = 0xF3;  // є
        else if (code == 0x407) byte = 0xF4;  // Ї
        else if (code == 0x457) byte = 0xF5;  // ї
        else if (code == 0x406) byte = 'I';
        else if (code == 0x456) byte = 'i';
        out += static_cast<char>(byte);
    }
    return out;
}

}  // namespace samples
