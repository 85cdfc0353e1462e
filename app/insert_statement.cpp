// The insert statement of one record and the value rules.
#include "app/insert_statement.h"

#include <cstring>

#include "dbf/dbf.h"
#include "toolkit/cp866.h"

namespace app {

namespace {

// The rule of ALLTRIM on a C text, without copying it: cut at the first NUL,
// then trailing blanks, carriage returns and line feeds, then leading blanks.
std::string_view trimmed(std::string_view value) {
    value = value.substr(0, value.find('\0'));
    std::size_t end = value.size();
    // Character fields are mostly padding: blanks are passed over eight at a time first.
    while (end >= 8 && std::memcmp(value.data() + end - 8, "        ", 8) == 0) end -= 8;
    while (end > 0 && (value[end - 1] == ' ' || value[end - 1] == '\r' || value[end - 1] == '\n')) --end;
    std::size_t start = 0;
    while (start < end && value[start] == ' ') ++start;
    return value.substr(start, end - start);
}

// The rule of ISBLANK: nothing but blanks, zeros and points.
bool is_blank(std::string_view value) { return value.find_first_not_of(" 0.") == std::string_view::npos; }

// Appends "'", the value with every "'" doubled, "'"; returns where the value began.
std::size_t append_quoted(std::string &statement, std::string_view value) {
    statement += '\'';
    const std::size_t begin = statement.size();
    std::size_t start = 0;
    for (std::size_t quote = value.find('\''); quote != std::string_view::npos;
         quote = value.find('\'', start)) {
        statement.append(value.substr(start, quote + 1 - start));
        statement += '\'';
        start = quote + 1;
    }
    statement.append(value.substr(start));
    return begin;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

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

void append_value(std::string &statement, char type, std::string_view value) {
    const std::string_view text = trimmed(value);

    if (type == 'N') {
        if (is_blank(text)) {
            statement += '0';
        } else if (is_plain_number(text)) {
            statement += text;
        } else {
            append_quoted(statement, text);
            statement += '\'';
        }
        return;
    }

    if (!is_blank(text)) {
        // cp866 to cp1251 in the statement itself; the conversion leaves quotes as they are.
        const std::size_t begin = append_quoted(statement, text);
        DOS2WIN(statement.data() + begin);
        statement += '\'';
    } else if (type == 'D') {
        // A NUMBER column takes no blank text: an empty date has no value.
        statement += "NULL";
    } else {
        statement += "' '";
    }
}

InsertStatement::InsertStatement(const std::string &name, const DB &table) {
    prefix_ = "INSERT INTO " + name + "(";
    for (int i = 0; i < table.field_count; ++i) {
        if (i > 0) prefix_ += ',';
        const char *field_name = table.fields[i].name;
        prefix_.append(field_name, strnlen(field_name, sizeof table.fields[i].name));
    }
    prefix_ += ") VALUES (";
}

const std::string &InsertStatement::build(const DB &table) {
    statement_.assign(prefix_);
    for (int i = 0; i < table.field_count; ++i) {
        if (i > 0) statement_ += ',';
        const Field &field = table.fields[i];
        append_value(statement_, field.type, std::string_view(field.value, static_cast<std::size_t>(field.length)));
    }
    statement_ += ')';
    return statement_;
}

}  // namespace app
