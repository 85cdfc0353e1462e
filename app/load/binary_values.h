// The values of the binary field types, decoded into the text of the number a
// statement writes: integers, currency, doubles and dBASE 7 timestamps.
//
// Byte orders differ by writer: Visual FoxPro and the dBASE III family keep
// little-endian numbers; dBASE 7 keeps big-endian ones arranged so that their
// bytes sort as the numbers (an integer with its sign bit inverted; a double
// with its sign bit inverted when positive, every bit when negative).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The civil date of a Julian day number (the Fliegel and Van Flandern rule).
void civil_date(std::int64_t julian_day, int &year, int &month, int &day);

// YYYYMMDDHHMMSS of a Julian day and the seconds into it (below 86400).
std::string date_time_digits(std::int64_t julian_day, std::int64_t seconds);

// Whose arrangement a table's binary values follow.
enum class ByteOrder {
    LittleEndian,  // Visual FoxPro, dBASE III and the other writers
    Sortable,      // dBASE 7 (version byte 0x04 or 0x8C)
};

// A 32-bit integer of 4 bytes (I, +) or a 64-bit one of 8 (^) as decimal
// digits; nothing for another width.
std::optional<std::string> integer_text(std::string_view bytes, ByteOrder order);

// Currency (Y): 8 bytes, a little-endian signed count of 1/10 000, as the
// exact decimal with four decimals ("-12.3400"); nothing for another width.
std::optional<std::string> currency_text(std::string_view bytes);

// A double of 8 bytes as the shortest decimal text that reads back to the
// same double ("1.5", "1e+300"): little-endian for B; for O, sortable in
// dBASE 7 and, from other writers, big-endian with only the sign bit
// inverted. Nothing for another width, an infinity or not-a-number, which no
// NUMBER column holds.
std::optional<std::string> double_text(std::string_view bytes, char type, ByteOrder order);

// A dBASE 7 timestamp (@): a big-endian double of milliseconds counting
// 0001-01-01 as day 1, as YYYYMMDDHHMMSS rounded to the second. An empty
// value (all zero bytes) gives "" (NULL); nothing for another width or a day
// outside the years 1 to 9999.
std::optional<std::string> timestamp_text(std::string_view bytes);

}  // namespace app
