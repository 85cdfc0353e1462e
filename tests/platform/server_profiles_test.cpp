// The server profiles: a server known by its product and driver names, and every profile whole.
#include "platform/servers/servers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ado::DialectKind;
namespace servers = ado::servers;

TEST(ServerProfiles, AServerIsKnownByWhatItsDriverCallsIt) {
    struct Case {
        const char *dbms_name;
        const servers::ServerProfile *profile;
    } const cases[] = {
        {"MariaDB", &servers::mariadb()},       {"MySQL", &servers::mariadb()},
        {"mysql", &servers::mariadb()},         {"PostgreSQL", &servers::postgresql()},
        {"Oracle", &servers::oracle()},         {"SQLite", &servers::sqlite()},
        {"Microsoft SQL Server", nullptr},      {"", nullptr},
    };
    for (const Case &c : cases) EXPECT_EQ(servers::profile_of_dbms(c.dbms_name), c.profile) << c.dbms_name;

    // The UTF-8 texts of the batch form go by the driver, not the server.
    const std::vector<std::string_view> &drivers = servers::mariadb().batch.utf8_text_drivers;
    EXPECT_TRUE(servers::is_driver("libmaodbc.so", drivers));
    EXPECT_FALSE(servers::is_driver("libmyodbc8w.so", drivers));
    EXPECT_FALSE(servers::is_driver("", drivers));
}

TEST(ServerProfiles, EveryProfileHasItsNameKindAndWhatTheBackendsAndScriptsCall) {
    for (const servers::ServerProfile *profile : servers::all()) {
        SCOPED_TRACE(profile->name);
        EXPECT_EQ(servers::profile_named(profile->name), profile);
        EXPECT_EQ(&servers::profile_of(profile->kind), profile);
        EXPECT_TRUE(profile->reserved_words != nullptr || profile->is_keyword != nullptr);
        ASSERT_NE(profile->existence_query, nullptr);
        EXPECT_NE(profile->existence_query("KADR").find("'KADR'"), std::string::npos);
        EXPECT_FALSE(profile->script.character_function.empty());
        EXPECT_EQ(profile->lock == servers::LoadLock::ServerNamedLock, profile->named_lock.take != nullptr);
        for (const servers::SessionSetting &setting : profile->session_settings) {
            EXPECT_NE(setting.set, nullptr);
            EXPECT_NE(setting.holds, nullptr);
            EXPECT_FALSE(setting.check_query.empty());
        }
    }
    EXPECT_EQ(servers::profile_named("ORACLE"), nullptr);
}

}  // namespace
