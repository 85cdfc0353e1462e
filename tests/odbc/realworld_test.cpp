// Every real-world table loaded by veskar-cli --all-types into MariaDB in Oracle mode and into a stock
// PostgreSQL: both servers take the same tables, and hold the same values, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/odbc/odbc_sandbox.h"
#include "tests/support/child_process.h"
#include "tests/support/dbf_writer.h"

namespace {

using Rows = std::vector<odbctest::Row>;

// Far above what the largest real-world table takes over the sandbox, even in the sanitizer build.
constexpr std::chrono::seconds kChildLimit{120};

// Exit status of veskar-cli loading `file` into `dsn`, replacing a table of that name.
int load(const std::string &dsn, const std::string &file, const std::string &log) {
    std::vector<std::string> arguments{"--base", dsn, "--all-types", "--yes", file};
    testsupport::ChildProcess child([&] {
        const int null_in = open("/dev/null", O_RDONLY);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(null_in, 0);
        dup2(out, 1);
        dup2(out, 2);
        setenv("VESKAR_UID", odbctest::user_and_password(dsn).c_str(), 1);
        std::vector<char *> argv{const_cast<char *>(VESKAR_CLI)};
        for (std::string &argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(VESKAR_CLI, argv.data());
        _exit(126);
    }, kChildLimit);
    return testsupport::exit_status(child.wait());
}

// The table's values, every one as the text the server shows it in, read back as bytes; the rows
// sorted, as neither server keeps the order of insertion for certain (PostgreSQL puts a row on any
// page with room for it).
Rows values(const std::string &dsn, const std::string &table) {
    const bool postgresql = odbctest::is_postgresql(dsn);
    const Rows columns = odbctest::fetch(
        dsn, postgresql ? "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema()"
                          " AND table_name = '" + table + "' ORDER BY ordinal_position"
                        : "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'veskar'"
                          " AND TABLE_NAME = '" + table + "' ORDER BY ORDINAL_POSITION");
    std::string select;
    for (const odbctest::Row &column : columns) {
        const std::string name = column[0].value_or("?");
        if (!select.empty()) select += ',';
        select += postgresql ? odbctest::hex(dsn, "\"" + name + "\"::text") : "HEX(CAST(`" + name + "` AS CHAR))";
    }
    Rows rows = odbctest::fetch(dsn, "SELECT " + select + " FROM " + table);
    for (odbctest::Row &row : rows) {
        for (auto &value : row) {
            if (value) value = odbctest::from_hex(*value);
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Tables that MariaDB refuses for a limit of its own (a database error) and PostgreSQL takes.
const std::set<std::string> kTooLargeForMariaDb = {
    "vfp_30",  // 145 columns: InnoDB keeps a row in at most 8126 bytes ("Row size too large")
};

// The first row that differs, if any, shown with both sides named.
void expect_same_rows(const Rows &got, const Rows &expected, const char *got_on, const char *expected_on) {
    ASSERT_EQ(got.size(), expected.size()) << got_on << " and " << expected_on;
    for (std::size_t row = 0; row < got.size(); ++row) {
        if (got[row] == expected[row]) continue;
        ADD_FAILURE() << "row " << row << " differs: " << testing::PrintToString(got[row]) << " on " << got_on << ", "
                      << testing::PrintToString(expected[row]) << " on " << expected_on;
        return;
    }
}

class OdbcRealWorld : public testing::Test {
protected:
    void SetUp() override {
        ODBC_SERVER_OR_SKIP(odbctest::kMariaDb);
        ODBC_SERVER_OR_SKIP(odbctest::kPostgreSql);
        if (!std::filesystem::is_directory(VESKAR_REALWORLD_DIR)) GTEST_SKIP() << "no " << VESKAR_REALWORLD_DIR;
        dir_ = testsupport::make_temp_dir("veskar-odbc-realworld");
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::string dir_;
};

TEST_F(OdbcRealWorld, BothServersTakeTheSameTablesWithTheSameValues) {
    std::map<std::string, std::string> tables;  // table name -> file
    for (const char *folder : {VESKAR_REALWORLD_DIR, VESKAR_REALWORLD_MORE_DIR}) {
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto &entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".dbf") tables[entry.path().stem().string()] = entry.path().string();
        }
    }
    int loaded = 0;
    for (const auto &[table, file] : tables) {
        SCOPED_TRACE(table);
        for (const char *dsn : {odbctest::kMariaDb, odbctest::kPostgreSql}) odbctest::run(dsn, "DROP TABLE IF EXISTS " + table);
        const int on_mariadb = load(odbctest::kMariaDb, file, dir_ + "/mariadb.log");
        const int on_postgresql = load(odbctest::kPostgreSql, file, dir_ + "/postgresql.log");
        const bool too_large = kTooLargeForMariaDb.count(table) != 0;
        EXPECT_EQ(on_mariadb, too_large ? 2 : on_postgresql)
            << "MariaDB:\n" << testsupport::read_file(dir_ + "/mariadb.log")
            << "PostgreSQL:\n" << testsupport::read_file(dir_ + "/postgresql.log");
        if (too_large) {
            EXPECT_EQ(on_postgresql, 0) << testsupport::read_file(dir_ + "/postgresql.log");
        }
        if (on_mariadb != 0 || on_postgresql != 0) continue;
        ++loaded;
        const Rows expected = values(odbctest::kMariaDb, table);
        const Rows stored = values(odbctest::kPostgreSql, table);
        EXPECT_FALSE(expected.empty() && table != "cars_all_deleted") << "no rows read back";
        expect_same_rows(stored, expected, "PostgreSQL", "MariaDB");
        for (const char *dsn : {odbctest::kMariaDb, odbctest::kPostgreSql}) odbctest::run(dsn, "DROP TABLE " + table);
    }
    EXPECT_GT(loaded, 20) << "the real-world tables that load on both servers";
    std::printf("%d of %zu real-world tables loaded on both servers\n", loaded, tables.size());
}

}  // namespace
