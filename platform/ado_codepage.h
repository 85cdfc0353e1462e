// Conversions between cp1251, UTF-8 and UTF-16, for the database layers.
#pragma once

#include <string>
#include <string_view>

namespace ado::codepage {

// cp1251 -> UTF-8 into `out` (replacing its content; its storage is reused).
// Byte 0x98, unassigned in cp1251, becomes U+0098 so every byte survives a round trip.
void cp1251_to_utf8(std::string_view cp1251, std::string &out);
std::string cp1251_to_utf8(std::string_view cp1251);
// The same, appended to `out`.
void append_cp1251_as_utf8(std::string_view cp1251, std::string &out);
// The same, written at `out`, which must hold cp1251_as_utf8_room(cp1251.size())
// bytes; gives the end of what was written.
char *write_cp1251_as_utf8(std::string_view cp1251, char *out);
// Three bytes a character at most, and one over for the last one's copy.
constexpr std::size_t cp1251_as_utf8_room(std::size_t size) { return size * 3 + 1; }

// UTF-8 -> cp1251; a character cp1251 lacks becomes "?", a malformed sequence too.
std::string utf8_to_cp1251(std::string_view utf8);

// Whether utf8_to_utf16 would read every sequence as it stands, replacing none.
bool is_well_formed_utf8(std::string_view utf8);

// UTF-8 <-> UTF-16; a malformed sequence or a lone surrogate becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

// cp1251 <-> UTF-16; a character cp1251 lacks becomes "?".
std::u16string cp1251_to_utf16(std::string_view cp1251);
// cp1251 -> UTF-16 into `out` (replacing its content; its storage is reused).
void cp1251_to_utf16(std::string_view cp1251, std::u16string &out);
std::string utf16_to_cp1251(std::u16string_view utf16);

}  // namespace ado::codepage
