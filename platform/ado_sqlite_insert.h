// The loader's insert statement recognised, and its literals read as the values SQLite would make of them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ado::sqlite_insert {

enum class Kind : unsigned char {
    Null,     // NULL
    Integer,  // a number without a point that fits 64 bits: `integer`
    Real,     // a number with a point, or one too big for 64 bits: `text`, sign included
    Text,     // a quoted literal: `text` between the quotes, its quotes still doubled
};

struct Literal {
    Kind kind;
    bool doubled_quotes;  // Text: holds '' pairs
    std::int64_t integer;
    std::string_view text;
};

struct Insert {
    std::string_view prefix;  // "INSERT INTO name(col,...) VALUES ("
    std::vector<Literal> values;
};

// True when `statement` is exactly "INSERT INTO name(col,...) VALUES (v,...)",
// names plain (letters, digits, "_", "$"; a letter or "_" first), every v
// a quoted literal with doubled quotes, a number (an optional sign, digits
// with at most one point, at least one digit) or NULL, and nothing after the
// closing parenthesis. `insert` then holds its pieces, which point into
// `statement`; on false its content is unspecified.
bool recognise(std::string_view statement, Insert &insert);

// The names of an insert's prefix ("INSERT INTO name(col,...) VALUES (",
// as `recognise` takes it): the table's and the columns', without the double
// quotes a quoted one is written in, pointing into `prefix`; false for any
// other text.
bool prefix_names(std::string_view prefix, std::string_view &table, std::vector<std::string_view> &columns);

// The number literal `text` (an optional sign, digits with at most one point,
// at least one digit, nothing else) as SQLite reads it, pointing into `text`;
// false for anything else.
bool read_number(std::string_view text, Literal &literal);

}  // namespace ado::sqlite_insert
