// A table's checks run ahead of its load, so that a fatal refusal of the
// table library ends only that table's work and the run can go on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/cli/inputs.h"
#include "app/load/load_options.h"
#include "app/load/refusal.h"
#include "app/load/table_structure.h"

namespace app {

struct Preflight {
    std::optional<std::string> refusal;           // the text of the table library's fatal box
    std::optional<Refusal> structure_refusal;     // the refusal itself, when the structure's checks gave it
    std::optional<std::int64_t> to_send;          // records the load would send, when the checks passed
};

// Runs every check a load of the input makes before it changes the database
// and counts the records the load would send (live ones the filter passes,
// after --start-after). The structure's checks (header, descriptors, field
// names and types, the create statement) go through the library's trying
// face; reading the values (--all-types) and counting the records run in a
// child process, whose fatal box comes back as the refusal. An input the
// load refuses by its own boxes (a bad name, a missing file) is left to the
// load: nothing is set then.
Preflight preflight_table(const CliInput &input, const TableStructure &table, const LoadOptions &load);

}  // namespace app
