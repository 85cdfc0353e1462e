// NTX index files for the tests, built by the project's own index engine, and their headers changed.
#pragma once

#include <string>

namespace testsupport {

// Builds the index file `index` (INDEX.ntx) of the table `table` (TABLE.dbf)
// in `dir` for the key `key`, in a child process so that the engine's
// registers and its fatal path stay out of the test. Closing the table gives
// it a new stamp, which the index then holds. True when the child ended well.
bool build_index(const std::string &dir, const std::string &table, const std::string &index, const std::string &key);

// Writes `key` as the key expression of the index file at `path`, as another writer stores one.
void set_index_key(const std::string &path, const std::string &key);

// Gives the index file at `path` a stamp no state of its table has (a second of 99).
void make_index_stale(const std::string &path);

}  // namespace testsupport
