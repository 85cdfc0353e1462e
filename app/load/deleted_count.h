// Counting the records of the current table that are marked deleted.
#pragma once

#include <cstdint>

namespace app {

// Records among the current table's first `count` whose deletion flag is
// set, read from its file in blocks apart from the engine's record buffer.
std::int64_t count_deleted_records(std::int64_t count);

}  // namespace app
