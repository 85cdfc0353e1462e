// The server's own types of veskar-cli --native-types.
#include "app/load/native_types.h"

#include <cstring>

namespace app {

namespace {

constexpr std::size_t kIntegerDigits = 9;  // below 2^31
constexpr std::size_t kBigintDigits = 18;  // below 2^63

std::string whole_number(const std::string &precision, const ado::Dialect &dialect) {
    const ado::servers::NativeTypes &native = dialect.profile().native;
    const std::size_t digits = precision.size() < 4 ? std::stoul(precision) : kBigintDigits + 1;
    if (digits <= kIntegerDigits && !native.integer.empty()) return native.integer;
    if (digits <= kBigintDigits && !native.bigint.empty()) return native.bigint;
    return dialect.number_type(precision);
}

}  // namespace

std::optional<std::string> native_column(const FieldTypeRule &rule, const std::vector<std::string> &parts,
                                         const std::string &column, const ado::Dialect &dialect) {
    const ado::servers::NativeTypes &native = dialect.profile().native;
    const std::string length = parts.size() >= 4 && !parts[3].empty() ? parts[3] : "10";
    const bool numeric = rule.value == ValueRule::Numeric || (rule.value == ValueRule::AsStored && rule.letter == 'N');
    switch (rule.value) {
    case ValueRule::DateTime:
    case ValueRule::Timestamp: return native.timestamp;
    case ValueRule::Logical:
        return native.boolean_check ? native.boolean + " CHECK (" + column + " IN (0,1))" : native.boolean;
    case ValueRule::Integer:
        // A row version (^) is a 64-bit integer, which a BIGINT holds whole.
        if (rule.letter == '^') return native.bigint.empty() ? dialect.number_type("20") : native.bigint;
        return whole_number("10", dialect);
    default: break;
    }
    if (rule.value == ValueRule::AsStored && rule.letter == 'D') return native.date;
    if (!numeric) return std::nullopt;
    if (parts.size() >= 5) return dialect.number_type(length, parts[4]);
    return whole_number(length, dialect);
}

std::string iso_date(std::string_view digits) {
    // Only the value pass's days come here; anything shorter stays as it is.
    if (digits.size() < 8) return std::string(digits);
    // Built on the stack: a date's ten characters then stay within the string's own room, on every row.
    char text[19];
    std::size_t length = 0;
    const auto put = [&](std::string_view part) {
        std::memcpy(text + length, part.data(), part.size());
        length += part.size();
    };
    put(digits.substr(0, 4));
    put("-");
    put(digits.substr(4, 2));
    put("-");
    put(digits.substr(6, 2));
    if (digits.size() >= 14) {
        put(" ");
        put(digits.substr(8, 2));
        put(":");
        put(digits.substr(10, 2));
        put(":");
        put(digits.substr(12, 2));
    }
    return std::string(text, length);
}

}  // namespace app
