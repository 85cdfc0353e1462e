// The pass over a table's values before a load, and the judgement of one value.
#include "app/load/value_pass.h"

#include <algorithm>
#include <cstring>

#include "app/load/code_page_text.h"
#include "app/load/field_types.h"
#include "app/load/insert_statement.h"
#include "app/load/transfer.h"
#include "dbf/dbf.h"
#include "toolkit/hstr.h"  // SYSERR

namespace app {

namespace {

// Rule 1: up to the first NUL, without blanks at either end. Hand-written
// loops: the fields are short, and the pass reads every numeric value.
std::string_view judged_text(std::string_view value) {
    // The scan stops at the value's end as well as at a NUL, because a field that fills its whole
    // width has no terminator.
    std::size_t end = 0;
    while (end < value.size() && value[end] != '\0') ++end;
    std::size_t first = 0;
    while (first < end && value[first] == ' ') ++first;
    while (end > first && value[end - 1] == ' ') --end;
    // The result is a view into the caller's bytes, not a copy, so it must not outlive them; a
    // value of blanks gives an empty view.
    return value.substr(first, end - first);
}

// Compares directly because std::isdigit is undefined for the negative char values that bytes
// above 127 can have.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text too: judge_cut relies on this to let a blank date through with the zero
// ones.
bool only_of(std::string_view text, char character) {
    return std::all_of(text.begin(), text.end(), [character](char c) { return c == character; });
}

// The digits of a plain number before its point, leading zeros not counted.
int integer_digits(std::string_view number) {
    // front() needs a non-empty text, so callers test is_plain_number first. "-0012.50" loses its
    // sign and zeros and gives 2; "0.75" gives 0.
    if (number.front() == '+' || number.front() == '-') number.remove_prefix(1);
    std::size_t at = 0;
    while (at < number.size() && number[at] == '0') ++at;
    int digits = 0;
    while (at < number.size() && number[at] != '.') ++at, ++digits;
    return digits;
}

// The month must already be 1 to 12, as it indexes the array; is_date tests that before it calls.
// 1900 has 28 days in February, 2000 has 29.
int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Eight digits of a day of the years 1 to 9999.
bool is_date(std::string_view text) {
    // The length test comes first, since the fixed offsets below read exactly eight characters.
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), is_digit)) return false;
    const auto number = [&](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

// The refused value of `field` for its message, its name and text read in the load's code page.
BadValue bad_value(const Field &field, std::string_view value, const LoadOptions &options) {
    const std::string code_page = code_page_read(options);
    CodePageText text(code_page.empty() ? "cp866" : code_page);
    BadValue bad;
    // Takes the record the table stands on, so this has to run before the pass skips onward.
    bad.record = Dbfrecno();
    text.append_utf8(bad.field, std::string_view(field.name, strnlen(field.name, sizeof field.name)));
    text.append_utf8(bad.value, judged_text(value));
    return bad;
}

}  // namespace

JudgedAs judged_as(char type, FieldTypes types) {
    const FieldTypeRule *rule = field_type_rule(type, types);
    if (rule == nullptr) return JudgedAs::Other;
    if (rule->value == ValueRule::Numeric || (rule->value == ValueRule::AsStored && type == 'N')) return JudgedAs::Number;
    if (rule->value == ValueRule::AsStored && type == 'D') return JudgedAs::Date;
    return JudgedAs::Other;
}

// The part of judge() kept out of line: it cuts the value, then shares judge_cut with the pass.
ValueVerdict ValueJudge::judge_bytes(JudgedAs as, std::string_view value) { return judge_cut(as, judged_text(value)); }

ValueVerdict ValueJudge::judge_cut(JudgedAs as, std::string_view text) {
    if (policy_ == BadValues::AsStored || as == JudgedAs::Other) return ValueVerdict::ByValueRules;
    // Without native_, only BadValues::Null goes past this test: "20230230" becomes NULL there but
    // follows the value rules under Refuse. With native_, Refuse rejects it, and "00000000" fails
    // as well because its year is 0.
    if (as == JudgedAs::Date) {
        if (native_ ? text.empty() || is_date(text)
                    : only_of(text, '0') || is_date(text) || policy_ != BadValues::Null)
            return ValueVerdict::ByValueRules;
        if (policy_ == BadValues::Refuse) return ValueVerdict::Refused;
        ++counts_.bad;
        return ValueVerdict::Null;
    }
    // Empty text must leave here, or only_of below would count it as stars.
    if (text.empty() || text == "." || is_plain_number(text)) return ValueVerdict::ByValueRules;
    // Tested before the policy, so "***" becomes NULL even under BadValues::Refuse.
    if (only_of(text, '*')) {
        ++counts_.stars;
        return ValueVerdict::Null;
    }
    if (policy_ == BadValues::Refuse) return ValueVerdict::Refused;
    ++counts_.bad;
    return ValueVerdict::Null;
}

ValueFindings Pass_values(const std::string &name, const TableStructure &table, const LoadOptions &options) {
    ValueFindings found;
    if (options.bad_values == BadValues::AsStored) return found;
    std::vector<JudgedAs> judged;
    for (int i = 0; i < table.field_count(); ++i) judged.push_back(judged_as(table.field(i).type, options.field_types));
    // Both early returns leave `widened` empty rather than one entry per field, and the table
    // unopened.
    if (std::all_of(judged.begin(), judged.end(), [](JudgedAs as) { return as == JudgedAs::Other; })) return found;
    std::vector<int> digits(judged.size(), 0);
    ValueJudge judge(options.bad_values, options.native_types);

    Open_transfer_table(name, options);
    // After a refusal the skip still runs once before the loop ends, which is harmless as
    // bad_value has already noted the record.
    for (; !Dbfeof() && !found.refused; Ntxskip(1)) {
        for (int i = 0; i < Cur_db->field_count && static_cast<std::size_t>(i) < judged.size(); ++i) {
            if (judged[static_cast<std::size_t>(i)] == JudgedAs::Other) continue;  // no rule reads its values
            const Field &field = Cur_db->fields[i];
            const std::string_view value(field.value, static_cast<std::size_t>(field.length));
            const std::string_view text = judged_text(value);
            const ValueVerdict verdict = judge.judge_cut(judged[static_cast<std::size_t>(i)], text);
            if (verdict == ValueVerdict::Refused) {
                found.refused = bad_value(field, value, options);
                // bad_value leaves `date` false; bad_value_text picks its wording by it.
                found.refused->date = judged[static_cast<std::size_t>(i)] == JudgedAs::Date;
                break;
            }
            // ByValueRules also covers empty text and a lone point, which have no digits to
            // measure, hence the second test.
            if (verdict == ValueVerdict::ByValueRules && judged[static_cast<std::size_t>(i)] == JudgedAs::Number &&
                is_plain_number(text))
                digits[static_cast<std::size_t>(i)] = std::max(digits[static_cast<std::size_t>(i)], integer_digits(text));
        }
    }
    Dbf_close(nullptr);

    // After a refusal the counts and widths cover only the values read up to it, so `refused` is
    // to be looked at first.
    found.counts = judge.counts();
    found.widened.assign(judged.size(), 0);
    for (std::size_t i = 0; i < judged.size(); ++i) {
        const Dbf_descriptor &field = table.field(static_cast<int>(i));
        // A field of length 8 with 2 decimals can hold "1234567" without a point: 7 + 2 = 9
        // exceeds 8, so its column needs precision 9.
        const int needed = digits[i] + field.decimals;
        if (judged[i] == JudgedAs::Number && needed > field.length) found.widened[i] = needed;
    }
    return found;
}

ValueFindings Pass_values_or_refuse(const std::string &name, const TableStructure &table, const LoadOptions &options) {
    ValueFindings found = Pass_values(name, table, options);
    // Pass_values has closed the table by now, so the program ends with none left open by the
    // pass.
    if (found.refused) SYSERR(bad_value_text(name, *found.refused).c_str(), SYSERR_BAD_VALUE);
    return found;
}

std::string bad_value_text(const std::string &table, const BadValue &value) {
    return std::string("Ora_insert - ") + (value.date ? "Не дата" : "Не число") + ": таблица " + table + ", поле " + value.field + ", запись " +
           std::to_string(value.record) + ", значение '" + value.value + "'";
}

}  // namespace app
