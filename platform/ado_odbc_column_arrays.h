// PostgreSQL's form of the rows held: one insert of them all, each column one array parameter, unnested.
//
// NOTES. An array of 1 000 rows of 9 columns went into PostgreSQL 2.5 times
// faster this way than as inserts of many rows each, whose every value the
// server prepares an expression for. The values reach the columns as the
// literal statements' do: a number as a NUMERIC (an element of numeric[],
// read by the same input as the literal), a text as a text, cast where the
// column is not a string (a date: ::date, read as the literal '19991231'
// is read), so the assignment to the column is the one the literal gets.
// Each array is unnested in the select list, where the arrays (all of one
// length) give their elements row by row in step: the server then keeps no
// copy of the rows, which cost a sixth of its time with unnest in FROM.
#pragma once

#include <sql.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ado::column_arrays {

// The cast a text value needs to become a value of a column of this ODBC SQL
// type: "" for the string types, which take a text as it is; nothing for a
// type without a known PostgreSQL name.
std::optional<std::string> text_cast_for(SQLSMALLINT sql_type);

// From the prefix "INSERT INTO T(A,B,C) VALUES (", with per column whether it
// holds numbers and the cast of its texts: "INSERT INTO T(A,B,C) SELECT
// unnest(?::numeric[]),unnest(?::text[]),unnest(?::text[])::date". Nothing
// for a prefix of another form.
std::optional<std::string> insert_statement(std::string_view prefix, const std::vector<bool> &numbers,
                                            const std::vector<std::string> &text_casts);

// From the prefix "INSERT INTO T(A,B,C) VALUES (": "SELECT A,B,C FROM T
// WHERE 1=0", whose result columns have the types of the insert's. Nothing
// for a prefix of another form.
std::optional<std::string> column_types_query(std::string_view prefix);

// Appends one element to an array literal being built (opened with "{"): the value in double
// quotes with '"' and '\' escaped, or NULL.
void append_element(std::string &literal, std::optional<std::string_view> value);

}  // namespace ado::column_arrays
