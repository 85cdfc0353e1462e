// The loader's tests on the sandbox's server: a fresh working folder, the recorder, the login.
#pragma once

#include <string>

#include "tests/app/load_fixture.h"
#include "tests/odbc/odbc_sandbox.h"

namespace odbctest {

// Skips (or fails in CI) without the server; the side logs in to server() as kUser.
class LoadOnServer : public apptest::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        ODBC_SERVER_OR_SKIP(server());
        side_.base = server();
        side_.uid = user_and_password(server());
    }
    // The data source: kMariaDb unless a suite runs on each server.
    virtual std::string server() const { return kMariaDb; }

    apptest::RecordingSide side_;
};

}  // namespace odbctest
