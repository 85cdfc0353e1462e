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
    }
};

}  // namespace odbctest
