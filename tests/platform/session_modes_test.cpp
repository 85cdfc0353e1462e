// The sql_mode a MariaDB or MySQL session is given: its own modes, and those the statements rely on.
#include <gtest/gtest.h>

#include "platform/servers/mariadb_sql_mode.h"

namespace {

using ado::session_modes::missing_sql_modes;
using ado::session_modes::with_required_sql_modes;

TEST(SessionModes, TheRequiredModesAreAddedToWhatTheSessionHas) {
    struct Case {
        const char *mode, *wanted;
    } cases[] = {
        {"", "NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES,ANSI_QUOTES"},
        {"PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ORACLE",
         "PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ORACLE,NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES"},
        {"ORACLE,STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES,ANSI_QUOTES", "ORACLE,STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES,ANSI_QUOTES"},
        // A mode that only contains a required one's name is not it.
        {"NO_BACKSLASH_ESCAPES_X,strict_all_tables", "NO_BACKSLASH_ESCAPES_X,strict_all_tables,NO_BACKSLASH_ESCAPES,ANSI_QUOTES"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(with_required_sql_modes(c.mode), c.wanted) << c.mode;
        EXPECT_TRUE(missing_sql_modes(c.wanted).empty()) << c.mode;
    }
    EXPECT_EQ(missing_sql_modes("ORACLE,ANSI_QUOTES"), (std::vector<std::string>{"NO_BACKSLASH_ESCAPES", "STRICT_ALL_TABLES"}));
}

}  // namespace
