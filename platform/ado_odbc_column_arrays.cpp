// PostgreSQL's form of the rows held: one insert of them all, each column one array parameter, unnested.
#include "platform/ado_odbc_column_arrays.h"

#include <sqlext.h>

namespace ado::column_arrays {

std::optional<std::string> text_cast_for(SQLSMALLINT sql_type) {
    switch (sql_type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return std::string();
    case SQL_TYPE_DATE:
        return std::string("::date");
    case SQL_TYPE_TIME:
        return std::string("::time");
    case SQL_TYPE_TIMESTAMP:
        return std::string("::timestamp");
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return std::string("::numeric");
    case SQL_SMALLINT:
        return std::string("::smallint");
    case SQL_INTEGER:
        return std::string("::integer");
    case SQL_BIGINT:
        return std::string("::bigint");
    case SQL_REAL:
        return std::string("::real");
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return std::string("::double precision");
    case SQL_BIT:
        return std::string("::boolean");
    default:
        return std::nullopt;
    }
}

namespace {

constexpr std::string_view kInsertInto = "INSERT INTO ";
constexpr std::string_view kValues = " VALUES (";

bool ends_with_values(std::string_view prefix) {
    return prefix.size() > kValues.size() && prefix.substr(prefix.size() - kValues.size()) == kValues;
}

}  // namespace

std::optional<std::string> column_types_query(std::string_view prefix) {
    if (prefix.substr(0, kInsertInto.size()) != kInsertInto || !ends_with_values(prefix)) return std::nullopt;
    const std::string_view target = prefix.substr(kInsertInto.size(), prefix.size() - kInsertInto.size() - kValues.size());
    // The table's name holds no parenthesis: the loader's names are plain, or quoted with a blank.
    const std::size_t open = target.find('(');
    if (open == std::string_view::npos || open == 0 || target.back() != ')') return std::nullopt;
    std::string query("SELECT ");
    query.append(target.substr(open + 1, target.size() - open - 2));
    query.append(" FROM ").append(target.substr(0, open)).append(" WHERE 1=0");
    return query;
}

std::optional<std::string> insert_statement(std::string_view prefix, const std::vector<bool> &numbers,
                                            const std::vector<std::string> &text_casts) {
    if (!ends_with_values(prefix) || numbers.size() != text_casts.size() || numbers.empty()) return std::nullopt;
    std::string statement(prefix.substr(0, prefix.size() - kValues.size()));
    statement.append(" SELECT ");
    for (std::size_t c = 0; c < numbers.size(); ++c) {
        if (c > 0) statement.push_back(',');
        statement.append(numbers[c] ? "unnest(?::numeric[])" : "unnest(?::text[])");
        if (!numbers[c]) statement.append(text_casts[c]);
    }
    return statement;
}

void append_element(std::string &literal, std::optional<std::string_view> value) {
    if (literal.size() > 1) literal += ',';
    if (!value) {
        literal += "NULL";
        return;
    }
    literal += '"';
    // Most values hold neither character: they are appended in runs between them.
    std::string_view rest = *value;
    for (std::size_t at; (at = rest.find_first_of("\"\\")) != std::string_view::npos; rest.remove_prefix(at + 1)) {
        literal.append(rest.substr(0, at));
        literal += '\\';
        literal += rest[at];
    }
    literal.append(rest);
    literal += '"';
}

}  // namespace ado::column_arrays
