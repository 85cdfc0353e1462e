// The ODBC suites' main: GoogleTest's, and --sandbox=DIR for a part of a suite run on servers of its own.
#include <gtest/gtest.h>

#include <string_view>

#include "tests/odbc/odbc_sandbox.h"

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    constexpr std::string_view kSandbox = "--sandbox=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.substr(0, kSandbox.size()) == kSandbox)
            odbctest::use_sandboxes(std::string(argument.substr(kSandbox.size())));
    }
    return RUN_ALL_TESTS();
}
