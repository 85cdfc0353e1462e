// Conversions between cp1251, UTF-8 and UTF-16, for the database layers, through the toolkit's table of cp1251.
#include "platform/ado_codepage.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "toolkit/codepages.h"

namespace ado::codepage {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

constexpr char16_t cp1251_code_point(unsigned char byte) {
    return byte < 0x80 ? char16_t(byte) : CP1251_UNICODE[byte - 0x80];
}

// Every cp1251 byte is one UTF-16 unit: a table turns a statement into UTF-16 in one pass.
constexpr std::array<char16_t, 256> make_utf16_units() {
    std::array<char16_t, 256> units{};
    for (unsigned byte = 0; byte < 256; ++byte) units[byte] = cp1251_code_point(static_cast<unsigned char>(byte));
    return units;
}

constexpr std::array<char16_t, 256> kUtf16Units = make_utf16_units();

// The UTF-8 form of every cp1251 byte; four bytes are always copied, `length` count.
struct Utf8Form {
    char bytes[4];
    unsigned char length;
};

constexpr std::array<Utf8Form, 256> make_utf8_forms() {
    std::array<Utf8Form, 256> forms{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char32_t cp = cp1251_code_point(static_cast<unsigned char>(byte));
        Utf8Form &form = forms[byte];
        if (cp < 0x80) {
            form.bytes[0] = char(cp);
            form.length = 1;
        } else if (cp < 0x800) {
            form.bytes[0] = char(0xC0 | (cp >> 6));
            form.bytes[1] = char(0x80 | (cp & 0x3F));
            form.length = 2;
        } else {
            form.bytes[0] = char(0xE0 | (cp >> 12));
            form.bytes[1] = char(0x80 | ((cp >> 6) & 0x3F));
            form.bytes[2] = char(0x80 | (cp & 0x3F));
            form.length = 3;
        }
    }
    return forms;
}

constexpr std::array<Utf8Form, 256> kUtf8Forms = make_utf8_forms();

char to_cp1251(char32_t cp) {
    if (cp < 0x80) return char(cp);
    if (cp >= 0x0410 && cp <= 0x044F) return char(0xC0 + (cp - 0x0410));
    for (unsigned i = 0; i < 128; ++i) {
        if (CP1251_UNICODE[i] == cp) return char(0x80 + i);
    }
    return '?';
}

// Reads one code point at `pos`, advancing it; malformed input gives U+FFFD
// and skips one byte.
char32_t next_utf8(std::string_view text, std::size_t &pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return cp;
}

// Reads one code point of UTF-16 at `pos`, advancing it; a lone surrogate gives U+FFFD.
char32_t next_utf16(std::u16string_view text, std::size_t &pos) {
    char32_t unit = text[pos++];
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    if (unit <= 0xDBFF && pos < text.size() && text[pos] >= 0xDC00 && text[pos] <= 0xDFFF) {
        char32_t low = text[pos++];
        return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    return kReplacement;
}

void append_utf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void cp1251_to_utf8(std::string_view cp1251, std::string &out) {
    out.clear();
    append_cp1251_as_utf8(cp1251, out);
}

void append_cp1251_as_utf8(std::string_view cp1251, std::string &out) {
    const std::size_t start = out.size();
    out.resize(start + cp1251_as_utf8_room(cp1251.size()));
    char *end = write_cp1251_as_utf8(cp1251, out.data() + start);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

char *write_cp1251_as_utf8(std::string_view cp1251, char *write) {
    const char *read = cp1251.data();
    const char *end = read + cp1251.size();
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (read < end) {
        if (end - read >= 8) {
            std::uint64_t word;
            std::memcpy(&word, read, 8);
            if ((word & kHighBits) == 0) {
                std::memcpy(write, read, 8);
                read += 8;
                write += 8;
                continue;
            }
        }
        // Four bytes are always copied: the room's extra byte takes the overhang.
        const Utf8Form &form = kUtf8Forms[static_cast<unsigned char>(*read++)];
        std::memcpy(write, form.bytes, 4);
        write += form.length;
    }
    return write;
}

std::string cp1251_to_utf8(std::string_view cp1251) {
    std::string out;
    cp1251_to_utf8(cp1251, out);
    return out;
}

std::string utf8_to_cp1251(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) out += to_cp1251(next_utf8(utf8, pos));
    return out;
}

bool is_well_formed_utf8(std::string_view utf8) {
    for (std::size_t pos = 0; pos < utf8.size();) {
        if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const std::size_t at = pos;
        // A malformed sequence is replaced one byte at a time; U+FFFD itself takes three.
        if (next_utf8(utf8, pos) == kReplacement && pos - at == 1) return false;
    }
    return true;
}

std::u16string utf8_to_utf16(std::string_view utf8) {
    // Every code point takes at least as many UTF-8 bytes as UTF-16 units.
    std::u16string out(utf8.size(), u'\0');
    char16_t *write = out.data();
    for (std::size_t pos = 0; pos < utf8.size();) {
        const unsigned char byte = static_cast<unsigned char>(utf8[pos]);
        if (byte < 0x80) {
            *write++ = byte;
            ++pos;
            continue;
        }
        char32_t cp = next_utf8(utf8, pos);
        if (cp < 0x10000) {
            *write++ = char16_t(cp);
        } else {
            cp -= 0x10000;
            *write++ = char16_t(0xD800 + (cp >> 10));
            *write++ = char16_t(0xDC00 + (cp & 0x3FF));
        }
    }
    out.resize(static_cast<std::size_t>(write - out.data()));
    return out;
}

std::string utf16_to_utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 2);
    for (std::size_t pos = 0; pos < utf16.size();) append_utf8(out, next_utf16(utf16, pos));
    return out;
}

void cp1251_to_utf16(std::string_view cp1251, std::u16string &out) {
    out.resize(cp1251.size());
    char16_t *write = out.data();
    for (char byte : cp1251) *write++ = kUtf16Units[static_cast<unsigned char>(byte)];
}

std::u16string cp1251_to_utf16(std::string_view cp1251) {
    std::u16string out;
    cp1251_to_utf16(cp1251, out);
    return out;
}

std::string utf16_to_cp1251(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t pos = 0; pos < utf16.size();) out += to_cp1251(next_utf16(utf16, pos));
    return out;
}

}  // namespace ado::codepage
