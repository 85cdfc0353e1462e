// The settings file and the environment variables that override it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/cli/options.h"
#include "app/load/settings.h"
#include "tests/support/dbf_writer.h"

namespace {

class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::make_temp_dir("veskar-settings");
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        unsetenv("VESKAR_BASE");
        unsetenv("VESKAR_UID");
        std::filesystem::create_directories(dir_ + "/veskar");
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("VESKAR_BASE");
        unsetenv("VESKAR_UID");
        std::filesystem::remove_all(dir_);
    }
    void write_settings(const std::string &text, mode_t mode) {
        const std::string path = dir_ + "/veskar/veskar.conf";
        testsupport::write_file(path, text);
        chmod(path.c_str(), mode);
    }
    std::string dir_;
};

TEST_F(SettingsTest, ReadsNameValueLines) {
    write_settings("# comment\r\nBaseDefault=kadry.db\r\n\nUidDefault=scott/ti=ger;x \nOther=1\n", 0600);
    const app::Settings settings = app::load_settings();
    EXPECT_EQ(settings.BaseDefault, "kadry.db");
    EXPECT_EQ(settings.UidDefault, "scott/ti=ger;x ");
    EXPECT_TRUE(settings.warnings.empty());
    EXPECT_EQ(app::settings_path(), dir_ + "/veskar/veskar.conf");
}

TEST_F(SettingsTest, PasswordInAFileOthersMayReadIsIgnored) {
    write_settings("BaseDefault=kadry.db\nUidDefault=scott/tiger\n", 0644);
    const app::Settings settings = app::load_settings();
    EXPECT_EQ(settings.BaseDefault, "kadry.db");
    EXPECT_FALSE(settings.UidDefault.has_value());
    ASSERT_EQ(settings.warnings.size(), 1u);
    EXPECT_NE(settings.warnings[0].find("UidDefault"), std::string::npos);
    EXPECT_EQ(settings.warnings[0].find("tiger"), std::string::npos);
}

TEST_F(SettingsTest, EnvironmentOverridesAndMissingFileGivesNothing) {
    app::Settings settings = app::load_settings();
    EXPECT_FALSE(settings.BaseDefault.has_value());
    EXPECT_FALSE(settings.UidDefault.has_value());
    write_settings("BaseDefault=kadry.db\nUidDefault=a/b\n", 0600);
    setenv("VESKAR_BASE", "", 1);
    setenv("VESKAR_UID", "c/d", 1);
    settings = app::load_settings();
    EXPECT_EQ(settings.BaseDefault, "");
    EXPECT_EQ(settings.UidDefault, "c/d");
}

TEST_F(SettingsTest, DefaultPathIsUnderHome) {
    unsetenv("XDG_CONFIG_HOME");
    const char *home = std::getenv("HOME");
    EXPECT_EQ(app::settings_path(), std::string(home ? home : "") + "/.config/veskar/veskar.conf");
}

TEST(CliOptions, ParsesAndRefuses) {
    std::string error;
    auto options = app::parse_cli_options({"--base", "x.db", "--yes", "A", "B"}, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->base, "x.db");
    EXPECT_TRUE(options->assume_yes);
    EXPECT_EQ(options->tables, (std::vector<std::string>{"A", "B"}));
    options = app::parse_cli_options({"--base=", "--", "-T"}, error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->base, "");
    EXPECT_EQ(options->tables, (std::vector<std::string>{"-T"}));
    EXPECT_TRUE(app::parse_cli_options({"--help"}, error)->help);
    EXPECT_FALSE(app::parse_cli_options({}, error));
    EXPECT_FALSE(app::parse_cli_options({"--base"}, error));
    EXPECT_FALSE(app::parse_cli_options({"--password", "x", "A"}, error));
}

}  // namespace
