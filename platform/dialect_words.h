// The built-in reserved-word lists of the dialects, upper case.
#pragma once

#include <string_view>
#include <vector>

namespace ado::dialect_words {

const std::vector<std::string_view> &oracle();
const std::vector<std::string_view> &mariadb();
const std::vector<std::string_view> &postgresql();
const std::vector<std::string_view> &odbc();

}  // namespace ado::dialect_words
