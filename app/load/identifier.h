// The rule for table and column names sent to the database.
#pragma once

#include <string_view>

namespace app {

// A Latin letter first, then Latin letters, digits, "_", "$" or "#".
bool is_plain_identifier(std::string_view text);

}  // namespace app
