// The profiles of the servers known here, and how a server is recognised: by --dialect's name or its SQL_DBMS_NAME.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/servers/server_profile.h"

namespace ado::servers {

const ServerProfile &oracle();
const ServerProfile &mariadb();
const ServerProfile &postgresql();
const ServerProfile &sqlite();

// Every profile, in the order SQL_DBMS_NAME is tried against them.
const std::vector<const ServerProfile *> &all();

const ServerProfile &profile_of(DialectKind kind);

// The profile --dialect names ("oracle", "mariadb", "postgresql", "sqlite"); null for any other text.
const ServerProfile *profile_named(std::string_view name);

// The profile whose dbms_names part SQL_DBMS_NAME holds (any letter case);
// null for a server of no kind known here.
const ServerProfile *profile_of_dbms(std::string_view dbms_name);

// Whether SQL_DRIVER_NAME names one of `drivers` (upper-case parts).
bool is_driver(std::string_view driver_name, const std::vector<std::string_view> &drivers);

// Oracle's existence test of a table: a row of its catalog view TAB.
std::string tab_existence_query(std::string_view upper_name);

// ODBC's reserved keywords, quoted for a server of no kind known here.
const std::vector<std::string_view> &odbc_reserved_words();

}  // namespace ado::servers
