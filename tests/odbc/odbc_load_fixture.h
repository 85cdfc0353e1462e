// The loader's tests on the sandbox's server: a fresh working folder, the recorder, the login.
#pragma once

#include <string>

#include "tests/app/load_fixture.h"
#include "tests/odbc/odbc_sandbox.h"

namespace odbctest {

// Skips (or fails in CI) without the server; the side logs in to kMariaDb as kUser.
class LoadOnServer : public apptest::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        ODBC_SANDBOX_OR_SKIP();
        side_.base = kMariaDb;
        side_.uid = std::string(kUser) + "/" + password();
    }

    apptest::RecordingSide side_;
};

}  // namespace odbctest
