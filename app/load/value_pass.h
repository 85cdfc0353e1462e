// The pass over a table's values before a load changes anything, and the
// judgement of one value that it shares with the record transfer.
//
// veskar-cli reads every record the load would send once before it drops or
// creates a table (Pass_values), so that what only the values show is known
// in time: a column too narrow for its numbers, and a value the load refuses.
// The transfer then judges each value by the same rules (ValueJudge), so the
// counts after the load are those of the rows sent. The rules, numbered:
//
//  (1) A value is judged as its field's bytes up to the first NUL, trimmed of
//      blanks at both ends. Numeric fields are N and F; date fields D.
//  (2) Under BadValues::AsStored (the window) nothing below applies: every
//      value goes by the value rules of insert_statement.h.
//  (3) An empty value (blanks, a lone point; a date of blanks or zeros) is
//      left to the value rules.
//  (4) A number of only "*" (writers leave it for an empty number, or for
//      one too wide for its field) is NULL, counted in `stars`.
//  (5) A numeric value that is neither empty, a plain number (an optional
//      sign, digits with at most one point) nor only "*" is a bad value:
//      BadValues::Refuse refuses the table at the first, naming its record,
//      field and value; BadValues::Null loads it as NULL, counted in `bad`.
//  (6) A date that is not eight digits of a day of the years 1 to 9999 is a
//      bad value under BadValues::Null (NULL, counted in `bad`); under
//      BadValues::Refuse it goes by the value rules, as before.
//  (7) A numeric field's column is made wide enough for the integer digits
//      (leading zeros not counted) of every plain number the pass saw: its
//      precision becomes those digits plus the field's decimals when the
//      field's length falls short; the decimals stay.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/load/load_options.h"
#include "app/load/table_structure.h"

namespace app {

// What becomes of one value (rules 3 to 6).
enum class ValueVerdict {
    ByValueRules,  // sent as the value rules write it
    Null,          // sent as NULL (a number of only "*", or a bad value under BadValues::Null)
    Refused,       // a bad number under BadValues::Refuse
};

// How one field's values are judged: by its type's value rule.
enum class JudgedAs { Other, Number, Date };

// The values made NULL so far (rules 4 to 6).
struct ValueCounts {
    std::int64_t stars = 0;  // numbers of only "*"
    std::int64_t bad = 0;    // numbers that are no number and dates that are no date, under BadValues::Null
};

// The rules above for one load's policy, counting what it makes NULL.
class ValueJudge {
public:
    // With `native` (--native-types) a date that is neither empty nor a day
    // is a bad value under both policies, 00000000 too (rule 6 for dates).
    explicit ValueJudge(BadValues policy, bool native = false) : policy_(policy), native_(native) {}
    // The verdict on `value` (the field's bytes) of a field judged `as`; inline,
    // as the transfer asks it of every value and the window's loads judge none.
    ValueVerdict judge(JudgedAs as, std::string_view value) {
        if (policy_ == BadValues::AsStored || as == JudgedAs::Other) return ValueVerdict::ByValueRules;
        return judge_bytes(as, value);
    }
    // The same on the value already cut as rule 1 says (the pass cuts it once for both uses).
    ValueVerdict judge_cut(JudgedAs as, std::string_view text);
    const ValueCounts &counts() const { return counts_; }

private:
    ValueVerdict judge_bytes(JudgedAs as, std::string_view value);

    BadValues policy_;
    bool native_;
    ValueCounts counts_;
};

// How the field of type letter `type` is judged with `types` (its row of field_types.h).
JudgedAs judged_as(char type, FieldTypes types);

// The first value the load refuses (rule 5), for its message.
struct BadValue {
    std::int32_t record = 0;
    std::string field;  // the field's name, in UTF-8
    std::string value;  // the value trimmed; both read in the load's code page, else cp866
    bool date = false;  // a date that is no date (--native-types), else a number that is no number
};

// What the pass found.
struct ValueFindings {
    // Per field, in field order: the precision its column needs (rule 7), or 0
    // when its declared length holds every number.
    std::vector<int> widened;
    ValueCounts counts;
    std::optional<BadValue> refused;  // the first bad number under BadValues::Refuse
};

// Reads every record the load of `name` would send (its filter and
// start_after), judging each value by `options.bad_values`; stops at the first
// refused value. With BadValues::AsStored it reads nothing. The table's
// structure must have been checked (Dbfuse refuses a damaged table through
// SYSERR); leaves no table open.
ValueFindings Pass_values(const std::string &name, const TableStructure &table, const LoadOptions &options);

// Its fatal face: a refused value ends the program through SYSERR_BAD_VALUE
// with bad_value_text, as the other refused values of a load do.
ValueFindings Pass_values_or_refuse(const std::string &name, const TableStructure &table, const LoadOptions &options);

// The refusal's text: "Ora_insert - Не число: таблица T, поле F, запись N, значение 'V'" (UTF-8);
// "Не дата" for a date.
std::string bad_value_text(const std::string &table, const BadValue &value);

}  // namespace app
