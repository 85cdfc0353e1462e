// The insert statement of one record and the value rules.
#include "app/insert_statement.h"

#include <cstring>

#include "dbf/dbf.h"
#include "toolkit/cp866.h"
#include "toolkit/text.h"

namespace app {

namespace {

void append_quoted(std::string &statement, std::string_view value) {
    statement += '\'';
    std::size_t start = 0;
    for (std::size_t quote = value.find('\''); quote != std::string_view::npos;
         quote = value.find('\'', start)) {
        statement.append(value.substr(start, quote + 1 - start));
        statement += '\'';
        start = quote + 1;
    }
    statement.append(value.substr(start));
    statement += '\'';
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

void append_value(std::string &statement, char type, std::string_view value, std::string &scratch) {
    scratch.assign(value.substr(0, value.find('\0')));
    ALLTRIM(scratch.data());
    scratch.resize(std::strlen(scratch.c_str()));

    if (type == 'N') {
        if (ISBLANK(scratch.c_str())) {
            statement += '0';
        } else if (is_plain_number(scratch)) {
            statement += scratch;
        } else {
            append_quoted(statement, scratch);
        }
        return;
    }

    DOS2WIN(scratch.data());
    if (!ISBLANK(scratch.c_str())) {
        append_quoted(statement, scratch);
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
        append_value(statement_, field.type, std::string_view(field.value, std::strlen(field.value)), scratch_);
    }
    statement_ += ')';
    return statement_;
}

}  // namespace app
