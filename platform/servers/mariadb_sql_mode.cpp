// MariaDB's and MySQL's sql_mode: the modes the loader's statements rely on, added to what a session has.
#include "platform/servers/mariadb_sql_mode.h"

#include <cctype>

namespace ado::session_modes {
namespace {

std::string upper_trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::string out;
    for (char c : text) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

bool has_item(std::string_view list, std::string_view item) {
    while (true) {
        const std::size_t comma = list.find(',');
        if (upper_trimmed(list.substr(0, comma)) == item) return true;
        if (comma == std::string_view::npos) return false;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace

std::vector<std::string> missing_sql_modes(std::string_view sql_mode) {
    std::vector<std::string> missing;
    for (const char *mode : kRequiredSqlModes)
        if (!has_item(sql_mode, mode)) missing.emplace_back(mode);
    return missing;
}

std::string with_required_sql_modes(std::string_view sql_mode) {
    std::string out(sql_mode);
    for (const std::string &mode : missing_sql_modes(sql_mode)) {
        if (!out.empty()) out.push_back(',');
        out.append(mode);
    }
    return out;
}

std::string required_sql_modes_text() {
    std::string out;
    for (const char *mode : kRequiredSqlModes) {
        if (!out.empty()) out.push_back(',');
        out.append(mode);
    }
    return out;
}

}  // namespace ado::session_modes
