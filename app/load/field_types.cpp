// The table of the field types a load takes.
#include "app/load/field_types.h"

namespace app {

const std::vector<FieldTypeRule> &field_type_rules() {
    static const std::vector<FieldTypeRule> rules = {
        {'C', true, " VARCHAR(", ColumnLength::Item, ValueRule::AsStored, false, nullptr},
        {'N', true, " NUMBER(", ColumnLength::ItemAndDecimals, ValueRule::AsStored, false, nullptr},
        {'D', true, " NUMBER(", ColumnLength::Item, ValueRule::AsStored, false, nullptr},
        {'L', false, " CHAR(1)", ColumnLength::Fixed, ValueRule::Logical, true,
         "  L logical   CHAR(1): 'T' for T/t/Y/y, 'F' for F/f/N/n,\n"
         "              NULL for ? and blank\n"},
        {'M', false, " CLOB", ColumnLength::Fixed, ValueRule::Memo, true,
         "  M memo      CLOB: the text from the memo file beside the\n"
         "              table (TABLE.dbt or TABLE.fpt, any letter case),\n"
         "              converted as character fields are; NULL for no\n"
         "              memo; binary memos are refused (G, P and W\n"
         "              load them)\n"},
        {'F', false, " NUMBER(", ColumnLength::ItemAndDecimals, ValueRule::Numeric, false,
         "  F float     as N, NUMBER(length,decimals)\n"},
        {'V', false, " VARCHAR(", ColumnLength::Item, ValueRule::Varchar, false,
         "  V varchar   as C, VARCHAR(length): the value up to the length\n"
         "              Visual FoxPro keeps in its last byte\n"},
        {'T', false, " NUMBER(14)", ColumnLength::Fixed, ValueRule::DateTime, true,
         "  T date-time NUMBER(14): YYYYMMDDHHMMSS, NULL when empty\n"},
        // A signed 32-bit value has up to 10 digits and its sign.
        {'I', false, " NUMBER(11)", ColumnLength::Fixed, ValueRule::Integer, true,
         "  I integer   NUMBER(11): the 32-bit number of its 4 bytes\n"
         "              (little-endian; dBASE 7: big-endian, sign bit\n"
         "              inverted)\n"},
        {'+', false, " NUMBER(11)", ColumnLength::Fixed, ValueRule::Integer, true,
         "  + autoinc   NUMBER(11): as I (the counter its writer keeps)\n"},
        // A signed 64-bit count of 1/10 000 has up to 15 integer digits.
        {'Y', false, " NUMBER(19,4)", ColumnLength::Fixed, ValueRule::Currency, true,
         "  Y currency  NUMBER(19,4): the exact value of its 8 bytes\n"
         "              (a count of 1/10 000)\n"},
        {'B', false, " BINARY_DOUBLE", ColumnLength::Fixed, ValueRule::Double, true,
         "  B double    BINARY_DOUBLE (DOUBLE PRECISION, DOUBLE, REAL):\n"
         "              the 8-byte double of Visual FoxPro as the\n"
         "              shortest text that reads back to it\n"},
        {'O', false, " BINARY_DOUBLE", ColumnLength::Fixed, ValueRule::Double, true,
         "  O double    as B, from 8 big-endian bytes as dBASE 7\n"
         "              arranges them\n"},
        {'@', false, " NUMBER(14)", ColumnLength::Fixed, ValueRule::Timestamp, true,
         "  @ timestamp NUMBER(14): as T, from dBASE 7's 8 bytes\n"},
        {'=', false, " NUMBER(14)", ColumnLength::Fixed, ValueRule::DateTime, true,
         "  = modified  NUMBER(14): as T (a day and milliseconds)\n"},
        // A signed 64-bit value has up to 19 digits and its sign.
        {'^', false, " NUMBER(20)", ColumnLength::Fixed, ValueRule::Integer, true,
         "  ^ rowver    NUMBER(20): the 64-bit number of its 8 bytes\n"
         "              (little-endian)\n"},
        {'Q', false, " BLOB", ColumnLength::Fixed, ValueRule::Varbinary, true,
         "  Q varbinary BLOB (PostgreSQL BYTEA, MariaDB LONGBLOB): the\n"
         "              bytes up to the length Visual FoxPro keeps in\n"
         "              its last byte; NULL when empty\n"},
        {'G', false, " BLOB", ColumnLength::Fixed, ValueRule::BinaryMemo, true,
         "  G general   as Q: the bytes of its block in the memo file,\n"
         "              whatever its kind; NULL for none. Bytes go as\n"
         "              the server's hex literal, a row with them in\n"
         "              a statement of its own under --batch too; on\n"
         "              Oracle a value beyond 2000 bytes is refused\n"
         "              naming its record\n"},
        {'P', false, " BLOB", ColumnLength::Fixed, ValueRule::BinaryMemo, true,
         "  P picture   as G\n"},
        {'W', false, " BLOB", ColumnLength::Fixed, ValueRule::BinaryMemo, true,
         "  W blob      as G\n"},
    };
    return rules;
}

const FieldTypeRule *field_type_rule(char letter, FieldTypes types) {
    for (const FieldTypeRule &rule : field_type_rules()) {
        if (rule.letter == letter && (rule.by_default || types == FieldTypes::All)) return &rule;
    }
    return nullptr;
}

std::string default_type_letters() {
    std::string letters;
    std::vector<char> found;
    for (const FieldTypeRule &rule : field_type_rules()) {
        if (rule.by_default) found.push_back(rule.letter);
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i > 0) letters += i + 1 == found.size() ? " and " : ", ";
        letters += found[i];
    }
    return letters;
}

}  // namespace app
