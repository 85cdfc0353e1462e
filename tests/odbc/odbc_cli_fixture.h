// veskar-cli as a child process against the throw-away server: the sandbox's login and data sources passed on.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/cli_run.h"
#include "tests/odbc/odbc_sandbox.h"
#include "tests/support/dbf_writer.h"

namespace odbctest {

// NAME.dbf at `path` with `records` records ("NAME i", i), every seventh deleted; gives the live ones.
inline int write_numbered_table(const std::string &path, const std::string &name, int records) {
    std::vector<testsupport::DbfRecord> rows;
    int live = 0;
    for (int i = 1; i <= records; ++i) {
        rows.push_back({{name + " " + std::to_string(i), std::to_string(i)}, i % 7 == 0});
        live += i % 7 != 0;
    }
    testsupport::write_dbf(path, {{"FAM", 'C', 20}, {"N", 'N', 6}}, rows);
    return live;
}

class OdbcCliTest : public apptest::CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        ODBC_SANDBOX_OR_SKIP();
        env_["VESKAR_UID"] = std::string(kUser) + "/" + password();
        env_["ODBCSYSINI"] = std::getenv("ODBCSYSINI");
        env_["ODBCINI"] = std::getenv("ODBCINI");
        // The sanitizer build's suppressions of the driver's own leaks reach the children too.
        for (const char *name : {"LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char *value = std::getenv(name)) env_[name] = value;
    }

    // After SetUp, for a test of the server of `dsn`: skipped where it does not
    // run, veskar-cli logged in as kUser there.
    void use_server(const std::string &dsn) {
        if (IsSkipped() || HasFatalFailure()) return;
        ODBC_SERVER_OR_SKIP(dsn);
        env_["VESKAR_UID"] = user_and_password(dsn);
    }
};

}  // namespace odbctest
