// Opening a connection: the provider, the choice of database by Data Source, and what errors say.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/ado.h"
#include "tests/platform/ado_test_support.h"

namespace {

using ado::EDatabaseError;
using ado::TADOConnection;
using ado::TADOQuery;
using ado_test::ScratchDir;

constexpr const char *kPassword = "pa;ss=\"wo'rd ";

// Runs the test from inside a scratch folder, for the embedded default.
class InScratchDir : public testing::Test {
protected:
    InScratchDir() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.path());
    }
    ~InScratchDir() override { std::filesystem::current_path(previous_); }

    ScratchDir dir_;
    std::filesystem::path previous_;
};

using DataSource = InScratchDir;

TEST_F(DataSource, PicksTheSqliteFileAsTheTableSays) {
    std::filesystem::create_directory("sub");
    struct Case {
        const char *source;
        const char *file;  // relative to the scratch folder
    } cases[] = {
        {"", "veskar.db"},
        {"load.db", "load.db"},
        {"load.sqlite", "load.sqlite"},
        {"load.sqlite3", "load.sqlite3"},
        {"sub/plain", "sub/plain"},
        {"./dotted", "dotted"},
    };
    for (const Case &c : cases) {
        TADOConnection connection;
        connection.ConnectionString = ado_test::loader_connection_string(kPassword, "scott", c.source);
        connection.Open();
        EXPECT_TRUE(connection.Connected());
        TADOQuery query(connection);
        ado_test::exec(query, "CREATE TABLE marker (a)");
        connection.Close();
        EXPECT_EQ(ado_test::count_rows(dir_.file(c.file), "marker"), 0) << c.source;
    }
}

TEST_F(DataSource, AbsolutePathAndAnExistingFileKeepsItsTables) {
    std::string path = dir_.file("kept.db");
    {
        TADOConnection connection;
        ado_test::open_file(connection, path);
        TADOQuery query(connection);
        ado_test::exec(query, "CREATE TABLE t (a)");
        ado_test::exec(query, "INSERT INTO t VALUES (1)");
    }
    TADOConnection again;
    ado_test::open_file(again, path);
    TADOQuery query(again);
    EXPECT_TRUE(ado_test::has_row(query, "SELECT a FROM t WHERE a = 1"));
}

TEST_F(DataSource, OtherNamesAreOdbcDataSourcesAndOpenNoFile) {
    for (const char *source : {"ORCL", "prod_db", "x.DB"}) {
        TADOConnection connection;
        connection.ConnectionString = ado_test::loader_connection_string(kPassword, "scott", source);
        EXPECT_THROW(connection.Open(), EDatabaseError) << source;
        EXPECT_FALSE(connection.Connected());
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST(Connection, ProviderMustBeMsdaora) {
    ScratchDir dir;
    for (const char *provider : {"", "Provider=SQLOLEDB;", "Provider=MSDAORA.2;", "Provider=;"}) {
        TADOConnection connection;
        connection.ConnectionString = std::string(provider) + "Data Source=" + dir.file("a.db");
        EXPECT_THROW(connection.Open(), EDatabaseError) << provider;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.db")));
    TADOConnection lower_case;
    lower_case.ConnectionString = "provider=msdaora.1;data source=" + dir.file("a.db");
    EXPECT_NO_THROW(lower_case.Open());
}

TEST(Connection, NoErrorTextHoldsThePasswordOrTheConnectionString) {
    ScratchDir dir;
    std::string wrong_provider = "Provider=Other;Password=" + ado::QuoteConnectionValue(kPassword) +
                                 ";Data Source=" + dir.file("a.db");
    const std::string texts[] = {
        ado_test::loader_connection_string(kPassword, "scott", "ORCL"),
        ado_test::loader_connection_string(kPassword, "scott", "/no/such/folder/a.db"),
        ado_test::loader_connection_string(kPassword, "scott", dir.path().string() + "/"),
        wrong_provider,
        "Provider=MSDAORA.1;Password=\"pa;ss=wo'rd ;Data Source=a.db",
        "Provider=MSDAORA.1;Password=pa;ss=wo'rd;password=x;Data Source=a.db",
    };
    for (const std::string &text : texts) {
        TADOConnection connection;
        connection.ConnectionString = text;
        try {
            connection.Open();
            ADD_FAILURE() << "opened: " << text;
        } catch (const EDatabaseError &error) {
            std::string message = error.what();
            EXPECT_FALSE(message.empty());
            EXPECT_EQ(message.find("pa;ss"), std::string::npos) << message;
            EXPECT_EQ(message.find("wo'rd"), std::string::npos) << message;
            EXPECT_EQ(message.find("Provider="), std::string::npos) << message;
        }
    }
}

TEST(Connection, StatementsNeedAnOpenConnectionAndOpenIsOnce) {
    ScratchDir dir;
    TADOConnection connection;
    TADOQuery query(connection);
    EXPECT_THROW(ado_test::exec(query, "SELECT 1"), EDatabaseError);
    EXPECT_THROW(ado_test::has_row(query, "SELECT 1"), EDatabaseError);
    ado_test::open_file(connection, dir.file("once.db"));
    EXPECT_THROW(connection.Open(), EDatabaseError);
    EXPECT_TRUE(ado_test::has_row(query, "SELECT 1"));
    connection.Close();
    EXPECT_FALSE(connection.Connected());
    EXPECT_THROW(ado_test::exec(query, "SELECT 1"), EDatabaseError);
    connection.Close();  // closing twice is harmless
}

TEST(Connection, NotADatabaseFileIsRefusedAtOpen) {
    ScratchDir dir;
    std::string path = dir.file("text.db");
    FILE *file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("this is no database, only a long enough line of plain text to look at\n", file);
    std::fclose(file);
    TADOConnection connection;
    connection.ConnectionString = ado_test::loader_connection_string("x", "y", path);
    EXPECT_THROW(connection.Open(), EDatabaseError);
}

}  // namespace
