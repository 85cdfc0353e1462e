// The loader's insert statement recognised, and its literals read as the values SQLite would make of them.
//
// SQLite reads a number literal as an integer when it has no point and its
// digits (leading zeros aside) fit a signed 64-bit integer, the minus sign
// applied afterwards, so "-9223372036854775808" is the smallest integer and
// "9223372036854775808" a real; any other number is a real, converted by
// SQLite's own text-to-real routine. A real is therefore left as text here,
// for SQLite to convert in the prepared statement.
#include "platform/ado_sqlite_insert.h"

#include <cstring>
#include <limits>

#include "toolkit/ascii.h"

namespace ado::sqlite_insert {
namespace {

constexpr std::string_view kInsertInto = "INSERT INTO ";
constexpr std::string_view kValues = ") VALUES (";
// The largest magnitude of a 64-bit integer, that of its smallest value.
constexpr std::string_view kInt64Magnitude = "9223372036854775808";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool is_name_char(char c) { return is_name_start(c) || is_digit(c) || c == '$'; }

// A plain name at `pos`, or one the dialect quoted ("ORDER": Latin letters,
// digits, "_", "$" and "#" inside); moves past it.
bool skip_name(std::string_view text, std::size_t &pos) {
    if (pos < text.size() && text[pos] == '"') {
        std::size_t end = pos + 1;
        while (end < text.size() && (is_name_char(text[end]) || text[end] == '#')) ++end;
        if (end == pos + 1 || end >= text.size() || text[end] != '"') return false;
        pos = end + 1;
        return true;
    }
    if (pos >= text.size() || !is_name_start(text[pos])) return false;
    while (++pos < text.size() && is_name_char(text[pos])) {
    }
    return true;
}

// A table name at `pos`, plain or in double quotes (a staging table); moves past it.
bool skip_table_name(std::string_view text, std::size_t &pos) {
    if (pos >= text.size() || text[pos] != '"') return skip_name(text, pos);
    const std::size_t close = text.find('"', pos + 1);
    if (close == std::string_view::npos || close == pos + 1) return false;
    pos = close + 1;
    return true;
}

bool skip_exactly(std::string_view text, std::size_t &pos, std::string_view expected) {
    if (text.substr(pos, expected.size()) != expected) return false;
    pos += expected.size();
    return true;
}

// A name from `begin` to `end` as the database knows it: without its quotes.
std::string_view unquoted(std::string_view text, std::size_t begin, std::size_t end) {
    if (text[begin] == '"') return text.substr(begin + 1, end - begin - 2);
    return text.substr(begin, end - begin);
}

// "INSERT INTO name(col,...) VALUES (": the length of that prefix, or 0; the
// names into `table` and `columns` when they are given.
std::size_t prefix_length(std::string_view text, std::string_view *table = nullptr,
                          std::vector<std::string_view> *columns = nullptr) {
    std::size_t pos = 0;
    if (!skip_exactly(text, pos, kInsertInto)) return 0;
    const std::size_t table_begin = pos;
    if (!skip_table_name(text, pos)) return 0;
    if (table != nullptr) *table = unquoted(text, table_begin, pos);
    if (!skip_exactly(text, pos, "(")) return 0;
    do {
        const std::size_t name_begin = pos;
        if (!skip_name(text, pos)) return 0;
        if (columns != nullptr) columns->push_back(unquoted(text, name_begin, pos));
    } while (skip_exactly(text, pos, ","));
    return skip_exactly(text, pos, kValues) ? pos : 0;
}

// A quoted literal at `pos` (on its opening quote); moves past its closing quote.
bool read_text(std::string_view text, std::size_t &pos, Literal &literal) {
    const std::size_t begin = pos + 1;
    bool doubled = false;
    for (std::size_t at = begin; at < text.size(); ++at) {
        if (text[at] == '\0') return false;  // SQLite would stop reading there
        if (text[at] != '\'') continue;
        if (at + 1 < text.size() && text[at + 1] == '\'') {
            doubled = true;
            ++at;
            continue;
        }
        literal = {Kind::Text, doubled, 0, text.substr(begin, at - begin)};
        pos = at + 1;
        return true;
    }
    return false;
}

// The digits of a number without a point as SQLite takes them.
void classify_integer(std::string_view number, bool negative, std::string_view digits, Literal &literal) {
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    const int order = digits.size() != kInt64Magnitude.size()
                          ? (digits.size() < kInt64Magnitude.size() ? -1 : 1)
                          : digits.compare(kInt64Magnitude);
    if (order > 0 || (order == 0 && !negative)) {
        literal = {Kind::Real, false, 0, number};
        return;
    }
    if (order == 0) {
        literal = {Kind::Integer, false, std::numeric_limits<std::int64_t>::min(), number};
        return;
    }
    std::int64_t value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    literal = {Kind::Integer, false, negative ? -value : value, number};
}

// A number at `pos`: an optional sign, digits with at most one point, at least one digit.
bool read_number_at(std::string_view text, std::size_t &pos, Literal &literal) {
    const std::size_t begin = pos;
    const bool negative = text[pos] == '-';
    if (text[pos] == '-' || text[pos] == '+') ++pos;
    const std::size_t digits_begin = pos;
    bool digit = false, point = false;
    for (; pos < text.size(); ++pos) {
        if (is_digit(text[pos])) {
            digit = true;
        } else if (text[pos] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digit) return false;
    const std::string_view number = text.substr(begin, pos - begin);
    if (point) {
        literal = {Kind::Real, false, 0, number};
    } else {
        classify_integer(number, negative, text.substr(digits_begin, pos - digits_begin), literal);
    }
    return true;
}

bool read_null(std::string_view text, std::size_t &pos, Literal &literal) {
    if (text.size() - pos < 4) return false;
    if (!ascii_same(text.substr(pos, 4), "NULL")) return false;
    pos += 4;
    literal = {Kind::Null, false, 0, {}};
    return true;
}

bool read_literal(std::string_view text, std::size_t &pos, Literal &literal) {
    if (pos >= text.size()) return false;
    const char c = text[pos];
    if (c == '\'') return read_text(text, pos, literal);
    if (c == 'N' || c == 'n') return read_null(text, pos, literal);
    if (is_digit(c) || c == '.' || c == '-' || c == '+') return read_number_at(text, pos, literal);
    return false;
}

}  // namespace

// A bound row's numbers are mostly a few digits, perhaps with a sign, a point
// and decimals: those are read in one pass here, the rest by the literal's rules.
bool read_number(std::string_view text, Literal &literal) {
    constexpr std::size_t kSafeDigits = 18;  // any 18 digits fit a signed 64-bit integer
    const bool negative = !text.empty() && text.front() == '-';
    std::size_t pos = !text.empty() && (text.front() == '-' || text.front() == '+') ? 1 : 0;
    const std::size_t digits_begin = pos;
    std::uint64_t digits = 0;  // wraps past kSafeDigits, when it is not used
    while (pos < text.size() && is_digit(text[pos])) digits = digits * 10 + std::uint64_t(text[pos++] - '0');
    const std::size_t integer_digits = pos - digits_begin;
    if (pos == text.size() && integer_digits > 0 && integer_digits <= kSafeDigits) {
        const auto value = static_cast<std::int64_t>(digits);
        literal = {Kind::Integer, false, negative ? -value : value, text};
        return true;
    }
    if (pos < text.size() && text[pos] == '.') {
        std::size_t end = pos + 1;
        while (end < text.size() && is_digit(text[end])) ++end;
        if (end == text.size() && (integer_digits > 0 || end > pos + 1)) {
            literal = {Kind::Real, false, 0, text};
            return true;
        }
    }
    pos = 0;
    return !text.empty() && read_number_at(text, pos, literal) && pos == text.size();
}

bool prefix_names(std::string_view prefix, std::string_view &table, std::vector<std::string_view> &columns) {
    columns.clear();
    return prefix_length(prefix, &table, &columns) == prefix.size();
}

bool recognise(std::string_view statement, Insert &insert) {
    const std::size_t prefix = prefix_length(statement);
    if (prefix == 0) return false;
    insert.prefix = statement.substr(0, prefix);
    insert.values.clear();
    std::size_t pos = prefix;
    for (;;) {
        Literal literal;
        if (!read_literal(statement, pos, literal)) return false;
        insert.values.push_back(literal);
        if (pos >= statement.size()) return false;
        if (statement[pos] == ')') return pos + 1 == statement.size();
        if (statement[pos] != ',') return false;
        ++pos;
    }
}

}  // namespace ado::sqlite_insert
