// The exit statuses of veskar-cli, in one place: the worst of a run's tables is its status.
#pragma once

namespace app::exit_status {

constexpr int kLoaded = 0;          // every table was loaded
constexpr int kNotLoaded = 1;       // a table was refused or not replaced, or the command line was wrong
constexpr int kDatabaseError = 2;   // a database error
constexpr int kFatal = 3;           // a fatal error of the table library
constexpr int kInterrupted = 130;   // Ctrl-C; SIGTERM gives 143 and SIGHUP 129 (128 + the signal)

}  // namespace app::exit_status
