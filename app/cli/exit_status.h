// The exit statuses of veskar-cli, in one place: the worst of a run's tables is its status.
#pragma once

#include <array>

namespace app::exit_status {

constexpr int kLoaded = 0;          // every table was loaded
constexpr int kNotLoaded = 1;       // a table was refused or not replaced, or the command line was wrong
constexpr int kDatabaseError = 2;   // a database error
constexpr int kFatal = 3;           // a fatal error of the table library
constexpr int kInterrupted = 130;   // Ctrl-C; SIGTERM gives 143 and SIGHUP 129 (128 + the signal)

// What each status means, as --help and the manual page list them.
struct Meaning {
    const char *statuses;
    const char *text;
};

constexpr std::array<Meaning, 7> meanings() {
    return {{
        {"0", "every table was loaded"},
        {"1", "a table was refused or not replaced, or the command line was wrong"},
        {"2", "a database error (after a failed connection, no further table loads)"},
        {"3", "a fatal error of the table library (its message starts with System:)"},
        {"130", "interrupted by Ctrl-C (SIGINT)"},
        {"143", "interrupted by SIGTERM"},
        {"129", "interrupted by SIGHUP"},
    }};
}

}  // namespace app::exit_status
