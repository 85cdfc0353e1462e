// Counting the records of the current table that are marked deleted.
#pragma once

#include <cstdint>

namespace app {

// Records among the current table's first `count` whose deletion flag is
// set, read from its file in blocks apart from the engine's record buffer;
// the first `skipped` records are not looked at.
std::int64_t count_deleted_records(std::int64_t count, std::int64_t skipped = 0);

}  // namespace app
