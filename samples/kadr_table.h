// The personnel table KADR: its field layout and a reproducible stream of cp866 records.
#pragma once

#include <cstdint>
#include <ostream>

namespace samples {

// Writes a whole KADR table of `records` records to `out`, the same bytes for
// the same arguments: Russian and Ukrainian names in cp866, a notes field of
// 300 characters, numbers with and without decimals, dates, empty values,
// apostrophes, and about one record in twenty marked deleted. Returns the
// number of records marked deleted.
std::int64_t write_kadr(std::ostream &out, std::int64_t records, std::uint32_t seed = 1);

}  // namespace samples
