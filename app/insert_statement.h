// The insert statement of one record, built as cp1251 text in a buffer kept from record to record.
#pragma once

#include <string>
#include <string_view>

struct DB;

namespace app {

// Appends one field value (a C text, cp866) written by the value rules: N
// trimmed, blank as 0, bare when a plain number and quoted otherwise; C and D
// trimmed and turned into cp1251, blank as one quoted blank, except a blank
// D, which is NULL. Trimming and the blank test are ALLTRIM's and ISBLANK's.
void append_value(std::string &statement, char type, std::string_view value);

// An optional sign, then digits with at most one "." among them, at least one digit.
bool is_plain_number(std::string_view text);

class InsertStatement {
public:
    // "INSERT INTO <name>(<field names>) VALUES (" for the open table; its
    // field names and types do not change while the table is open.
    InsertStatement(const std::string &name, const DB &table);

    // The statement for the current record of the table.
    const std::string &build(const DB &table);

private:
    std::string prefix_;
    std::string statement_;
};

}  // namespace app
