// What the line after a load, the summary and the report say of the table's indexes (--indexes, --index).
#pragma once

#include <string>
#include <vector>

#include "app/load/load_options.h"

namespace app {

// The line of one index file, without the table's name before it: "index
// KADR_FAM (FAM,IM) made from FAM.ntx" (written, in a script), "FAMU.ntx
// (UPPER(FAM)): no index: ...", "OLD.ntx passed over: ...".
std::string index_line(const IndexResult &index, bool scripted);

// ", 2 indexes made, 1 not": what the line after the load adds; empty without index files.
std::string index_counts(const std::vector<IndexResult> &indexes, bool scripted);

// The report's text: the lines of the files joined by "; ".
std::string indexes_text(const std::vector<IndexResult> &indexes, bool scripted);

}  // namespace app
