// A pooling allocator for SQLite: parsing one statement per record allocates and frees dozens of small blocks.
#pragma once

namespace ado {

// Hands SQLite's allocations to per-thread pools of small blocks. Takes effect
// only before SQLite's first use in the process; returns whether it did.
bool install_sqlite_allocator();

}  // namespace ado
