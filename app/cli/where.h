// The --where option of veskar-cli: filter items checked against a table's fields.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli/table_facts.h"

namespace app {

class CodePageText;

// The filter items of `where` (UTF-8, items separated by kFilterSeparator,
// conditions by "&") as the cp866 text the table library's filter reads.
// Refuses, with the reason in `error`, what the filter cannot read: a
// character cp866 lacks, an empty item or condition, a record test ("*"), a
// condition without an operator or name, a name that is neither RECNO nor a
// field of the table, and a value that is not a number where the filter
// compares numbers (every RECNO condition, ">", ">=", "<", "<=", and "=" or
// "!=" on N).
// With `code_page` the values are written in it instead (--encoding), and
// letter case is then ignored as the filter ignores it in cp866.
std::optional<std::string> checked_filter(const std::string &where, const std::vector<FieldFacts> &fields,
                                          std::string &error, CodePageText *code_page = nullptr);

}  // namespace app
