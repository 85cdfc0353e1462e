// veskar-cli --native-types: the column of a field in the server's own
// types, and its values as the database keeps them.
//
//  (1) D is a DATE, written 'YYYY-MM-DD'; T and @ a TIMESTAMP, written
//      'YYYY-MM-DD HH:MM:SS'; L a BOOLEAN, written '1' or '0'.
//  (2) N and F without decimals are INTEGER up to 9 digits, BIGINT up to
//      18, else the number type of that precision; with decimals the number
//      type of their precision and scale (both as the value pass widened
//      them). I and + are INTEGER.
//  (3) Every other type keeps its column (C a VARCHAR of its length, M the
//      long text type, Y and B as before).
//  (4) The text is as written (the --exact rules): trailing blanks cut, an
//      empty value NULL.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/load/field_types.h"
#include "platform/dialect.h"

namespace app {

// The column of one field item's parts ("NAME", "", letter, length,
// decimals) by rules 1 to 3; nothing where the field keeps its column. A
// logical column without a type of its own (Oracle's NUMBER(1)) takes only 0
// and 1 by a check on `column` (the name as written).
std::optional<std::string> native_column(const FieldTypeRule &rule, const std::vector<std::string> &parts,
                                         const std::string &column, const ado::Dialect &dialect);

// "YYYY-MM-DD" of eight digits YYYYMMDD; "YYYY-MM-DD HH:MM:SS" of fourteen;
// a shorter text as it stands.
std::string iso_date(std::string_view digits);

}  // namespace app
