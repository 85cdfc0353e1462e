// A fresh working folder per test; the table and index engines closed and reset afterwards.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dbf/dbf.h"
#include "ntx/ntx.h"
#include "tests/support/dbf_writer.h"

namespace testsupport {

class EngineTest : public ::testing::Test {
protected:
    explicit EngineTest(const char *prefix) : prefix_(prefix) {}

    void SetUp() override {
        work_.emplace(prefix_);
        dir_ = work_->path();
    }

    // Every process-wide setting a test may have changed goes back to its start.
    void TearDown() override {
        while (Cur_obl != nullptr) Dbf_close(nullptr);
        Dbfshowdeleted(0);
        Dbfsettest(nullptr);
        Ntxsetkeyfn(nullptr);
        work_.reset();
    }

    std::optional<WorkingDirectory> work_;
    std::string dir_;

private:
    const char *prefix_;
};

}  // namespace testsupport
