// The tables a replace builds beside the user's: a staging table for the new definition and rows,
// and the old table's name while it is being swapped out.
#pragma once

#include <string>
#include <vector>

#include "app/load/load_options.h"

namespace app {

// Names no loaded table can have (they hold a blank, which no plain
// identifier does), upper-cased, at most 30 bytes (Oracle's oldest limit):
// "KADR NEW" and "KADR OLD". A long target keeps its first 17 characters and
// a digest of the whole name.
struct StagingTables {
    std::string staging;  // as the catalog lists it: KADR NEW
    std::string retired;  // KADR OLD
};
StagingTables staging_tables(const std::string &target);

// Eight hexadecimal digits of FNV-1a over `text`: what tells long names apart
// that a limit cuts to the same first characters.
std::string name_digest(const std::string &text);

// A name in double quotes, as statements write these names.
std::string quoted_name(const std::string &name);

// The staging table a killed load left behind is dropped; the old table a
// killed swap left under its retired name is put back when the target is
// missing, else dropped. Gives a line for each such table, UTF-8.
std::vector<std::string> clear_left_behind(StatementSink &sink, const std::string &target,
                                           const StagingTables &tables);

// Drops the staging table on the way out of a load that did not finish; a
// failure is left to the next load of the table, which removes it.
void drop_staging(StatementSink &sink, const StagingTables &tables) noexcept;

// The create statement run under the staging name and dropped again: the
// server has accepted the new definition before the old table is dropped.
void check_definition(StatementSink &sink, const StagingTables &tables, const std::string &staging_create);

// The create statement under the target's own name form, as a temporary
// table beside the old one, and dropped again, where the server has such
// tables: the staging name is always quoted, the target's may not be, and a
// server may read the unquoted name otherwise (a function's name).
void check_name_form(StatementSink &sink, const std::string &create, const std::string &target);

}  // namespace app
