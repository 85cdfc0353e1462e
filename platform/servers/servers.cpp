// Finding a server's profile by --dialect's name, by SQL_DBMS_NAME, by its kind.
#include "platform/servers/servers.h"

#include <string>

#include "toolkit/ascii.h"

namespace ado::servers {

namespace {

bool holds_part(std::string_view text, const std::vector<std::string_view> &parts) {
    std::string upper(text);
    for (char &c : upper) c = ascii_upper(c);
    for (std::string_view part : parts)
        if (upper.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

const std::vector<const ServerProfile *> &all() {
    static const std::vector<const ServerProfile *> profiles = {&mariadb(), &postgresql(), &sqlite(), &oracle()};
    return profiles;
}

const ServerProfile &profile_of(DialectKind kind) {
    for (const ServerProfile *profile : all())
        if (profile->kind == kind) return *profile;
    return oracle();
}

const ServerProfile *profile_named(std::string_view name) {
    for (const ServerProfile *profile : all())
        if (profile->name == name) return profile;
    return nullptr;
}

const ServerProfile *profile_of_dbms(std::string_view dbms_name) {
    for (const ServerProfile *profile : all())
        if (holds_part(dbms_name, profile->dbms_names)) return profile;
    return nullptr;
}

bool is_driver(std::string_view driver_name, const std::vector<std::string_view> &drivers) {
    return holds_part(driver_name, drivers);
}

}  // namespace ado::servers
