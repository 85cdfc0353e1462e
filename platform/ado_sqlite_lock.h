// The lock of a table's load for SQLite: an advisory lock on a file beside the database.
#pragma once

#include <memory>
#include <string>

#include "platform/ado.h"

namespace ado {

// Locks the file "<database_path>-<TABLE>.lock" (the table name upper-cased,
// as SQLite names ignore case) for as long as the returned lock lives; the
// file is removed when it is released. EDatabaseError "table NAME is being
// loaded by another program" when another open lock holds it, or with the
// reason when the file cannot be made.
std::unique_ptr<TableLoadLock> lock_table_file(const std::string &database_path, const std::string &table);

}  // namespace ado
