// veskar-cli as a child process against the throw-away server: the sandbox's login and data sources passed on.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/app/cli_run.h"
#include "tests/odbc/odbc_sandbox.h"

namespace odbctest {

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
