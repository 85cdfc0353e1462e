// A table's checks run ahead of its load in a child process, so that a fatal
// refusal of the table library ends only the child and the run can go on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/cli/inputs.h"
#include "app/load/load_options.h"

namespace app {

struct Preflight {
    std::optional<std::string> refusal;  // the text of the table library's fatal box
    std::optional<std::int64_t> to_send;  // records the load would send, when the checks passed
};

// Runs every check a load of the input makes before it changes the database
// (the field description, the create statement, the opening of the table,
// the values with --all-types) and counts the records the load would send
// (live ones the filter passes). An input the load refuses by its own boxes
// (a bad name, a missing file) is left to the load: nothing is set then.
Preflight preflight_table(const CliInput &input, const LoadOptions &load);

}  // namespace app
