// The field types a load takes, one row a type letter: the column the create
// statement gives it, how its values are written, whether reading them can
// refuse the load, and its lines in veskar-cli's --help.
#pragma once

#include <string>
#include <vector>

#include "app/load/load_options.h"

namespace app {

// How a type's column takes the item's length and decimals.
enum class ColumnLength {
    Item,              // "(" the length (or 10) ")"
    ItemAndDecimals,   // "(" the length (or 10), then "," and the decimals when there are some, ")"
    Fixed,             // the column says it all
};

// How a type's values are written into the insert statement.
enum class ValueRule {
    AsStored,  // append_value with the field's own letter (C, N, D)
    Numeric,   // as N
    Varchar,   // as C, up to the length _NullFlags gives it (null_flags.h)
    Logical,   // append_logical
    Memo,      // the memo's text, as a character field's
    DateTime,  // append_date_time
    Integer,   // the 32-bit or 64-bit integer of its 4 or 8 bytes (binary_values.h)
    Currency,  // the exact decimal of its 8 bytes
    Double,    // the shortest decimal text of its 8-byte double
    Timestamp, // a dBASE 7 timestamp as YYYYMMDDHHMMSS
    Varbinary, // bytes, up to the length _NullFlags gives them (null_flags.h)
    BinaryMemo,// the bytes of a memo block, whatever its kind
};

struct FieldTypeRule {
    char letter;            // compared with exact case
    bool by_default;        // taken without --all-types
    const char *column;     // " VARCHAR(", " CHAR(1)", ...
    ColumnLength length;
    ValueRule value;
    bool read_to_check;     // its values can be refused only by reading them (Check_values)
    const char *help;       // its lines under --all-types in --help; null for the default types
};

// Every row, the default types first, in the order --help lists them.
const std::vector<FieldTypeRule> &field_type_rules();

// The row of a type letter the load takes with `types`; null when it refuses it.
const FieldTypeRule *field_type_rule(char letter, FieldTypes types);

// The default types' letters, "C, N and D".
std::string default_type_letters();

}  // namespace app
