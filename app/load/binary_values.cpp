// Decoding the binary field types: integers, currency, doubles, dBASE 7 timestamps.
#include "app/load/binary_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace app {

namespace {

constexpr std::uint32_t kSign32 = 0x80000000u;
constexpr std::uint64_t kSign64 = 0x8000000000000000ull;

std::uint64_t unsigned_of(std::string_view bytes, bool big_endian) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t at = big_endian ? i : bytes.size() - 1 - i;
        value = (value << 8) | static_cast<unsigned char>(bytes[at]);
    }
    return value;
}

double double_of(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The bits of a double of type `type` in the arrangement `order`.
std::uint64_t double_bits(std::string_view bytes, char type, ByteOrder order) {
    if (type != 'O') return unsigned_of(bytes, false);
    const std::uint64_t stored = unsigned_of(bytes, true);
    if (order == ByteOrder::Sortable && (stored & kSign64) == 0) return ~stored;
    return stored ^ kSign64;
}

}  // namespace

void civil_date(std::int64_t julian_day, int &year, int &month, int &day) {
    std::int64_t l = julian_day + 68569;
    const std::int64_t n = 4 * l / 146097;
    l -= (146097 * n + 3) / 4;
    const std::int64_t i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const std::int64_t j = 80 * l / 2447;
    day = static_cast<int>(l - 2447 * j / 80);
    l = j / 11;
    month = static_cast<int>(j + 2 - 12 * l);
    year = static_cast<int>(100 * (n - 49) + i + l);
}

std::string date_time_digits(std::int64_t julian_day, std::int64_t seconds) {
    int year, month, day;
    civil_date(julian_day, year, month, day);
    char digits[64];  // room for any int, so the compiler sees nothing cut
    std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d", year, month, day, static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return digits;
}

std::optional<std::string> integer_text(std::string_view bytes, ByteOrder order) {
    const bool sortable = order == ByteOrder::Sortable;
    if (bytes.size() == 8) {
        std::uint64_t value = unsigned_of(bytes, sortable);
        if (sortable) value ^= kSign64;
        return std::to_string(static_cast<std::int64_t>(value));
    }
    if (bytes.size() != 4) return std::nullopt;
    auto value = static_cast<std::uint32_t>(unsigned_of(bytes, sortable));
    if (sortable) value ^= kSign32;
    return std::to_string(static_cast<std::int32_t>(value));
}

std::optional<std::string> currency_text(std::string_view bytes) {
    if (bytes.size() != 8) return std::nullopt;
    const auto units = static_cast<std::int64_t>(unsigned_of(bytes, false));
    // The magnitude as unsigned, so that the most negative count has one too.
    const std::uint64_t magnitude = units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%04llu", units < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 10000), static_cast<unsigned long long>(magnitude % 10000));
    return std::string(text);
}

std::optional<std::string> double_text(std::string_view bytes, char type, ByteOrder order) {
    if (bytes.size() != 8) return std::nullopt;
    const double value = double_of(double_bits(bytes, type, order));
    if (!std::isfinite(value)) return std::nullopt;
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value == 0 ? 0.0 : value);
    return std::string(text, written.ptr);
}

std::optional<std::string> timestamp_text(std::string_view bytes) {
    if (bytes.size() != 8) return std::nullopt;
    const std::uint64_t bits = unsigned_of(bytes, true);
    if (bits == 0) return std::string();
    const double milliseconds = double_of(bits);
    constexpr double kDay = 86400000.0;
    constexpr std::int64_t kDayOne = 1721425;  // the Julian day before 0001-01-01, which is day 1
    constexpr std::int64_t kLastDay = 3652059;  // 9999-12-31, counted from 0001-01-01 as day 1
    if (!std::isfinite(milliseconds) || milliseconds < kDay || milliseconds >= (kLastDay + 1) * kDay)
        return std::nullopt;
    auto seconds = static_cast<std::int64_t>(std::llround(milliseconds / 1000.0));
    std::int64_t day = seconds / 86400;
    seconds %= 86400;
    if (day > kLastDay) return std::nullopt;
    return date_time_digits(kDayOne + day, seconds);
}

}  // namespace app
