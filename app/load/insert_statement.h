// The insert statement of one record, built as cp1251 text in a buffer kept from record to record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/load/field_types.h"
#include "app/load/null_flags.h"
#include "app/load/prepare.h"
#include "app/load/value_pass.h"
#include "platform/ado.h"
#include "platform/dialect.h"

struct DB;
struct Field;

namespace app {

class CodePageText;

// How a load writes its character, numeric and date values.
struct ValueRules {
    // None: the window's rules of append_value, text turned into cp1251 by
    // DOS2WIN. Else the text is read in this code page into UTF-8.
    CodePageText *code_page = nullptr;
    // With a code page: values as the file holds them. Text and dates lose
    // their trailing blanks only (and end at a NUL), numbers the blanks
    // around them; an empty value (a number of a lone point too) is NULL.
    // Without it the window's trimming and blank rules hold.
    bool exact = false;
    // Numbers of only "*", numbers that are no number and dates that are no
    // date, judged by value_pass.h; AsStored leaves them to the rules above.
    BadValues bad_values = BadValues::AsStored;
    // --native-types (with exact): dates as 'YYYY-MM-DD', dates and times as
    // 'YYYY-MM-DD HH:MM:SS', logicals as '1' and '0' (native_types.h).
    bool native = false;
    // Whether bytes longer than the dialect's binary literal holds refuse
    // their record; off for a check that knows no server yet.
    bool binary_limit = true;
};

// Appends one field value (a C text, cp866) written by the value rules: N
// trimmed, blank as 0, bare when a plain number and quoted otherwise; C and D
// trimmed and turned into cp1251, blank as one quoted blank, except a blank
// D, which is NULL. Trimming and the blank test are ALLTRIM's and ISBLANK's.
void append_value(std::string &statement, char type, std::string_view value);
// The same value added to a row: NULL, a number or a text, as the literal appended above stands for.
void add_value(ado::TRow &row, char type, std::string_view value);

// An optional sign, then digits with at most one "." among them, at least one digit.
bool is_plain_number(std::string_view text);

// Appends a logical value: 'T' for T, t, Y, y; 'F' for F, f, N, n; NULL for
// ?, a blank or nothing. Gives false, appending nothing, for any other value.
bool append_logical(std::string &statement, std::string_view value);

// Appends a date and time of 8 bytes (the day as a Julian day number, then
// the milliseconds since midnight, both 32-bit little-endian) as the bare
// number YYYYMMDDHHMMSS, rounded to the second; NULL when the bytes are all
// zeros or all blanks. Gives false, appending nothing, for a day outside the
// years 1 to 9999 or a time outside one day.
bool append_date_time(std::string &statement, std::string_view value);

// Appends a 32-bit little-endian signed integer of 4 bytes (or a 64-bit one
// of 8) as a bare number; false, appending nothing, for any other width.
bool append_integer(std::string &statement, std::string_view value);

class InsertStatement {
public:
    // "INSERT INTO <name>(<field names>) VALUES (" for the open table; its
    // field names and types do not change while the table is open. Each value
    // is written by its type's row of the field-type table (field_types.h).
    // Names and long literals are written for `dialect`; `columns`, when
    // given, are the column names in field order (renamed fields), else the
    // table's field names. With FieldTypes::All the writer's system fields
    // (Dbf_is_system_field) are left out, and `columns` leaves them out too.
    InsertStatement(const std::string &name, const DB &table, FieldTypes types = FieldTypes::CharacterNumericDate,
                    ValueRules rules = {}, const ado::Dialect &dialect = ado::Dialect(),
                    const std::vector<std::string> &columns = {});

    // The statement for the current record of the table, which must be the
    // current table of the engine when it has memo fields (their texts are
    // read from its memo file). A binary memo in a text field, bytes longer
    // than the dialect's binary literal holds, a logical or date-time value
    // that cannot be read, and a damaged memo file end the program through
    // SYSERR naming the table, the field and the record.
    const std::string &build(const DB &table);
    // The same record's values as a row, each as its literal in that statement stands for.
    const ado::TRow &row(const DB &table);
    // The statement's text up to its values: "INSERT INTO <name>(<field names>) VALUES (".
    const std::string &prefix() const { return prefix_; }

    // The values so far that held bytes the code page lacks (each byte became U+FFFD).
    std::int64_t undecodable() const { return undecodable_; }
    // The values so far made NULL by the judgement of value_pass.h.
    const ValueCounts &value_counts() const { return judge_.counts(); }

private:
    void add_further(const DB &table, int number, ValueRule rule);
    void add_binary(const DB &table, const Field &field, ValueRule rule, std::string_view value);
    void add_bytes(const DB &table, const Field &field, std::string_view bytes);
    // `value` is cut at its first NUL here, unless `may_hold_nul` says it has none.
    void add_field_value(char type, std::string_view value, bool may_hold_nul = true);
    // `value` already cut at its first NUL.
    void add_read_value(char type, std::string_view value);

    ado::Dialect dialect_;
    std::string name_;
    ValueRules rules_;
    std::int64_t undecodable_ = 0;
    std::string decoded_;
    std::string prefix_;
    std::vector<ValueRule> value_rules_;  // per field, by its type's row
    std::vector<JudgedAs> judged_;        // per field, by its type's row
    ValueJudge judge_;
    NullFlags null_flags_;
    bool all_types_;
    std::vector<int> sent_;               // the fields the statement takes, in order
    std::size_t record_bytes_ = 0;        // of the record, up to the end of its last field
    std::string statement_;
    ado::TRow row_;
};

}  // namespace app
