// The insert statement of one record and the value rules.
#include "app/load/insert_statement.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "app/load/binary_values.h"
#include "app/load/code_page_text.h"
#include "app/load/field_types.h"
#include "app/load/native_types.h"
#include "dbf/dbf.h"
#include "dbf/descriptor.h"
#include "toolkit/cp866.h"
#include "toolkit/hstr.h"  // SYSERR

namespace app {

namespace {

// The length of `value` without the blanks that end it, passed over eight
// at a time first: character fields are mostly padding.
std::size_t end_of_eight_blanks(std::string_view value) {
    std::size_t end = value.size();
    while (end >= 8 && std::memcmp(value.data() + end - 8, "        ", 8) == 0) end -= 8;
    return end;
}

std::size_t end_of_blanks(std::string_view value) {
    std::size_t end = end_of_eight_blanks(value);
    while (end > 0 && value[end - 1] == ' ') --end;
    return end;
}

// The rule of ALLTRIM on a text without a NUL, without copying it: trailing
// blanks, carriage returns and line feeds, then leading blanks.
std::string_view trimmed_text(std::string_view text) {
    std::size_t end = end_of_eight_blanks(text);
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
    std::size_t start = 0;
    while (start < end && text[start] == ' ') ++start;
    return text.substr(start, end - start);
}

// The same on a C text: cut at the first NUL first.
std::string_view trimmed(std::string_view value) { return trimmed_text(value.substr(0, value.find('\0'))); }

// The rule of ISBLANK: nothing but blanks, zeros and points.
bool is_blank(std::string_view value) { return value.find_first_not_of(" 0.") == std::string_view::npos; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::int64_t little_endian32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(value);
}

std::string field_name(const Field &field) { return std::string(field.name, strnlen(field.name, sizeof field.name)); }

// The writer's own field, which is no column; `rest` holds descriptor bytes 18-31.
bool is_system_field(const Field &field) { return Dbf_is_system_field(field.type, field.rest[0]) != 0; }

[[noreturn]] void refuse_value(const std::string &complaint, const std::string &table, const Field &field,
                               const DB &db) {
    SYSERR(("Ora_insert - " + complaint + ": таблица " + table + ", поле " + field_name(field) + ", запись " +
            std::to_string(db.recno))
               .c_str(),
           SYSERR_BAD_VALUE);
}

// Runs `add` on a row of its own and appends that row's literal, when it gives true.
template <typename Add>
bool appended(std::string &statement, Add add) {
    ado::TRow row;
    if (!add(row)) return false;
    row.AppendLiterals(statement);
    return true;
}

}  // namespace

// With `native` the truth values are '1' and '0', which every server's own logical type takes.
bool add_logical(ado::TRow &row, std::string_view value, bool native = false) {
    const std::string_view text = trimmed(value);
    if (text.empty() || text == "?") {
        row.AddNull();
    } else if (text.size() == 1 && std::strchr("TtYy", text[0]) != nullptr) {
        row.AddText(native ? "1" : "T");
    } else if (text.size() == 1 && std::strchr("FfNn", text[0]) != nullptr) {
        row.AddText(native ? "0" : "F");
    } else {
        return false;
    }
    return true;
}

// With `native` the day and time as 'YYYY-MM-DD HH:MM:SS'.
bool add_date_time(ado::TRow &row, std::string_view value, bool native = false) {
    if (value.size() != 8) return false;
    if (value.find_first_not_of('\0') == std::string_view::npos ||
        value.find_first_not_of(' ') == std::string_view::npos) {
        row.AddNull();
        return true;
    }
    constexpr std::int64_t kDay = 86400000;
    constexpr std::int64_t kFirstDay = 1721426;  // 1 January of the year 1
    constexpr std::int64_t kLastDay = 5373484;   // 31 December 9999
    std::int64_t julian_day = little_endian32(value.substr(0, 4));
    const std::int64_t milliseconds = little_endian32(value.substr(4, 4));
    if (julian_day < kFirstDay || julian_day > kLastDay || milliseconds < 0 || milliseconds >= kDay) return false;
    std::int64_t seconds = (milliseconds + 500) / 1000;
    if (seconds == 86400) {
        seconds = 0;
        if (++julian_day > kLastDay) return false;
    }
    const std::string digits = date_time_digits(julian_day, seconds);
    if (native) {
        row.AddText(iso_date(digits));
    } else {
        row.AddNumber(digits);
    }
    return true;
}

bool add_integer(ado::TRow &row, std::string_view value) {
    const std::optional<std::string> number = integer_text(value, ByteOrder::LittleEndian);
    if (number) row.AddNumber(*number);
    return number.has_value();
}

bool append_logical(std::string &statement, std::string_view value) {
    return appended(statement, [&](ado::TRow &row) { return add_logical(row, value); });
}

bool append_date_time(std::string &statement, std::string_view value) {
    return appended(statement, [&](ado::TRow &row) { return add_date_time(row, value); });
}

bool append_integer(std::string &statement, std::string_view value) {
    return appended(statement, [&](ado::TRow &row) { return add_integer(row, value); });
}

bool is_plain_number(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    bool digit = false;
    bool point = false;
    for (char c : text) {
        if (is_digit(c)) {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

namespace {

// add_value's rules on the value already trimmed.
void add_trimmed_value(ado::TRow &row, char type, std::string_view text) {
    if (type == 'N') {
        if (is_blank(text)) {
            row.AddNumber("0");
        } else if (is_plain_number(text)) {
            row.AddNumber(text);
        } else {
            row.AddText(text);
        }
        return;
    }

    if (!is_blank(text)) {
        DOS2WIN(row.AddText(text));
    } else if (type == 'D') {
        // A NUMBER column takes no blank text: an empty date has no value.
        row.AddNull();
    } else {
        row.AddText(" ");
    }
}

}  // namespace

void add_value(ado::TRow &row, char type, std::string_view value) { add_trimmed_value(row, type, trimmed(value)); }

void append_value(std::string &statement, char type, std::string_view value) {
    appended(statement, [&](ado::TRow &row) {
        add_value(row, type, value);
        return true;
    });
}

InsertStatement::InsertStatement(const std::string &name, const DB &table, FieldTypes types, ValueRules rules,
                                 const ado::Dialect &dialect, const std::vector<std::string> &columns)
    : dialect_(dialect), name_(name), rules_(rules), judge_(rules.bad_values, rules.native), null_flags_(table),
      all_types_(types == FieldTypes::All) {
    prefix_ = "INSERT INTO " + dialect_.name(name) + "(";
    for (int i = 0; i < table.field_count; ++i) {
        // Looked up once: the rows hold for every record.
        const FieldTypeRule *rule = field_type_rule(table.fields[i].type, types);
        value_rules_.push_back(rule != nullptr ? rule->value : ValueRule::AsStored);
        judged_.push_back(judged_as(table.fields[i].type, types));
        record_bytes_ = std::max(record_bytes_, static_cast<std::size_t>(table.fields[i].offset + table.fields[i].length));
        if (types == FieldTypes::All && is_system_field(table.fields[i])) continue;
        // The columns are those of the fields sent, in their order.
        const std::size_t column = sent_.size();
        if (column > 0) prefix_ += ',';
        prefix_ += dialect_.name(column < columns.size() ? columns[column] : field_name(table.fields[i]));
        sent_.push_back(i);
    }
    prefix_ += ") VALUES (";
}

const ado::TRow &InsertStatement::row(const DB &table) {
    row_.Clear();
    // The values are copies of the record's bytes (Dbfread): a record without
    // a NUL spares each of them the search for one.
    const bool may_hold_nul = table.current == nullptr ||
                              std::memchr(table.current, '\0', record_bytes_) != nullptr;
    for (const int i : sent_) {
        const Field &field = table.fields[i];
        const ValueRule rule = value_rules_[static_cast<std::size_t>(i)];
        if (all_types_ && null_flags_.is_null(table, i)) {
            row_.AddNull();
            continue;
        }
        // A refused value was refused by the pass before the load began: here it goes by the rules.
        if (judge_.judge(judged_[static_cast<std::size_t>(i)],
                         std::string_view(field.value, static_cast<std::size_t>(field.length))) == ValueVerdict::Null) {
            row_.AddNull();
            continue;
        }
        if (rule != ValueRule::AsStored) {
            add_further(table, i + 1, rule);
            continue;
        }
        // The default types, and any letter the create statement refused, by the value rules.
        add_field_value(field.type, std::string_view(field.value, static_cast<std::size_t>(field.length)),
                        may_hold_nul);
    }
    return row_;
}

const std::string &InsertStatement::build(const DB &table) {
    row(table);
    statement_.assign(prefix_);
    row_.AppendLiterals(statement_);
    statement_ += ')';
    dialect_.fit_literals(statement_, prefix_.size());
    return statement_;
}

void InsertStatement::add_field_value(char type, std::string_view value, bool may_hold_nul) {
    if (may_hold_nul) value = value.substr(0, value.find('\0'));
    if (rules_.code_page == nullptr) {
        add_trimmed_value(row_, type, trimmed_text(value));
    } else {
        add_read_value(type, value);
    }
}

// The value rules with the text read in the code page (into UTF-8), the exact ones or the window's.
void InsertStatement::add_read_value(char type, std::string_view value) {
    const std::string_view text = rules_.exact && type != 'N' ? value.substr(0, end_of_blanks(value)) : trimmed_text(value);
    // Writers leave the point of an empty number with decimals: it is as empty as blanks.
    const bool empty = text.empty() || (type == 'N' && text == ".");
    if (rules_.exact ? empty : is_blank(text)) {
        if (rules_.exact || type == 'D') {
            row_.AddNull();
        } else if (type == 'N') {
            row_.AddNumber("0");
        } else {
            row_.AddText(" ");
        }
        return;
    }
    if (type == 'N' && is_plain_number(text)) {
        row_.AddNumber(text);
        return;
    }
    // The value pass let only days through (blanks around them cut).
    if (type == 'D' && rules_.native) {
        row_.AddText(iso_date(trimmed(text)));
        return;
    }
    decoded_.clear();
    if (rules_.code_page->append_utf8(decoded_, text) > 0) ++undecodable_;
    row_.AddText(decoded_);
}

// A value of a binary type as its number, NULL for an empty timestamp; a
// value it cannot read (a width of its own, a double no column holds)
// refuses the load naming the record.
void InsertStatement::add_binary(const DB &table, const Field &field, ValueRule rule, std::string_view value) {
    const ByteOrder order = Dbf_is_level7(table.header.version) ? ByteOrder::Sortable : ByteOrder::LittleEndian;
    std::optional<std::string> number;
    const char *complaint = "Неверное целое число";
    switch (rule) {
    case ValueRule::Currency:
        number = currency_text(value);
        complaint = "Неверная денежная сумма";
        break;
    case ValueRule::Double:
        number = double_text(value, field.type, order);
        complaint = "Неверное число с плавающей точкой";
        break;
    case ValueRule::Timestamp:
        number = timestamp_text(value);
        complaint = "Неверная отметка времени";
        break;
    default:
        number = integer_text(value, order);
        break;
    }
    if (!number) refuse_value(complaint, name_, field, table);
    if (number->empty()) {
        row_.AddNull();
    } else if (rule == ValueRule::Timestamp && rules_.native) {
        row_.AddText(iso_date(*number));
    } else {
        row_.AddNumber(*number);
    }
}

// Bytes as the dialect's binary literal, NULL when there are none; more than
// the literal holds refuses the load naming the record.
void InsertStatement::add_bytes(const DB &table, const Field &field, std::string_view bytes) {
    if (bytes.empty()) {
        row_.AddNull();
        return;
    }
    const std::size_t limit = dialect_.max_binary_literal_bytes();
    if (rules_.binary_limit && limit != 0 && bytes.size() > limit)
        refuse_value("Двоичное значение длиннее " + std::to_string(limit) + " байт, которые принимает сервер", name_,
                     field, table);
    row_.AddLiteral(dialect_.binary_literal(bytes));
}

void InsertStatement::add_further(const DB &table, int number, ValueRule rule) {
    const Field &field = table.fields[number - 1];
    const std::string_view value(field.value, static_cast<std::size_t>(field.length));
    switch (rule) {
    case ValueRule::Numeric:
        add_field_value('N', value);
        return;
    case ValueRule::Varchar:
        add_field_value('C', null_flags_.varying(table, number - 1, value));
        return;
    case ValueRule::Varbinary:
        add_bytes(table, field, null_flags_.varying(table, number - 1, value));
        return;
    case ValueRule::Logical:
        if (!add_logical(row_, value, rules_.native)) refuse_value("Неверное логическое значение", name_, field, table);
        return;
    case ValueRule::DateTime:
        if (!add_date_time(row_, value, rules_.native)) refuse_value("Неверные дата и время", name_, field, table);
        return;
    case ValueRule::Integer:
    case ValueRule::Currency:
    case ValueRule::Double:
    case ValueRule::Timestamp:
        add_binary(table, field, rule, value);
        return;
    case ValueRule::AsStored:
    case ValueRule::Memo:
    case ValueRule::BinaryMemo:
        break;
    }

    std::int32_t length = 0;
    int kind = MEMO_TEXT;
    const std::unique_ptr<char, decltype(&Heap_free)> text(Memoread(number, &length, &kind), &Heap_free);
    if (text == nullptr) {
        row_.AddNull();
        return;
    }
    if (rule == ValueRule::BinaryMemo) {
        add_bytes(table, field, std::string_view(text.get(), static_cast<std::size_t>(length)));
        return;
    }
    if (kind != MEMO_TEXT) refuse_value("Двоичная заметка не загружается", name_, field, table);
    // A memo's text goes as a character field's does, by the same rules.
    add_field_value('C', std::string_view(text.get(), static_cast<std::size_t>(length)));
}

}  // namespace app
