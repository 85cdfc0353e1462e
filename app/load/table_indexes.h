// The table's NTX indexes as indexes of the database table (veskar-cli
// --indexes, --index FILE.ntx).
//
// An index file belongs to the table when it lies in the table's folder, its
// stamp is the table's and its key names only the table's fields; a file
// named with --index belongs whatever its stamp. One whose key names other
// fields is another table's and is left alone; one with the table's fields
// and another stamp is passed over with a line. A key that is a list of
// fields becomes an index on their columns in that order; the other keys
// become indexes on expressions where the server can say the same (index_key.h).
#pragma once

#include <string>
#include <vector>

#include "app/load/load_options.h"
#include "app/load/table_structure.h"
#include "platform/dialect.h"

namespace app {

struct PlannedIndex {
    IndexResult result;  // Made for those that are to be created, with their name and parts
    std::string staging_name;  // the name while it is on a staging table, as written
};

// The index files of the load (the folder's with options.indexes, and
// options.index_files), read in the current folder, which is the table's:
// what becomes of each. `columns` are the table's columns in order (the
// fields, with --rename-fields under their new names), `target` the table.
std::vector<PlannedIndex> plan_indexes(const LoadOptions &options, const TableStructure &table,
                                       const std::string &target, const std::vector<std::string> &columns,
                                       const ado::Dialect &dialect);

// Creates the planned indexes on `table` (as written), under their staging
// names when `staging` says so, IF NOT EXISTS with `if_missing`. One the
// server refuses becomes NotMade with the server's text; a stop request
// leaves the rest not made. Adds the time spent to report.index_seconds.
void create_indexes(StatementSink &sink, std::vector<PlannedIndex> &plans, const std::string &table, bool staging,
                    bool if_missing, const LoadOptions &options, LoadReport &report);

// Gives the indexes made under their staging names their own names.
void rename_indexes(StatementSink &sink, std::vector<PlannedIndex> &plans, LoadReport &report);

// With --atomic, before the swap: the indexes on the staging table `staged`
// (as written), under their own names where those belong to the table
// (MariaDB), else under staging names that finish_staged_indexes renames.
void create_staged_indexes(StatementSink &sink, std::vector<PlannedIndex> &plans, const std::string &staged,
                           const LoadOptions &options, LoadReport &report);
// After the swap, on `table` (as written): the staging names renamed; where
// the server renames no index (SQLite), the indexes are created now.
void finish_staged_indexes(StatementSink &sink, std::vector<PlannedIndex> &plans, const std::string &table,
                           const LoadOptions &options, LoadReport &report);

// The results of the plans, for the report.
std::vector<IndexResult> index_results(const std::vector<PlannedIndex> &plans);

}  // namespace app
