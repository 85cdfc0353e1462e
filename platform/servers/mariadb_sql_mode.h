// MariaDB's and MySQL's sql_mode: the modes the loader's statements rely on (mariadb.cpp gives sessions them).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ado::session_modes {

// The modes a MariaDB or MySQL session must have: a backslash inside a
// literal is an ordinary character, a value the column cannot hold is
// refused instead of cut or zeroed, and a name in double quotes is a name.
inline constexpr const char *kRequiredSqlModes[] = {"NO_BACKSLASH_ESCAPES", "STRICT_ALL_TABLES", "ANSI_QUOTES"};

// The required modes that the sql_mode text (items separated by ",", any letter case) lacks, in order.
std::vector<std::string> missing_sql_modes(std::string_view sql_mode);

// The sql_mode text with the missing required modes appended; the session's own modes stay as they are.
std::string with_required_sql_modes(std::string_view sql_mode);

// The required modes joined by ",", for messages.
std::string required_sql_modes_text();

}  // namespace ado::session_modes
