// The real-world tables of the shared corpus, for suites that load every one of them.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Copies every file of the corpus folder `folder` (tables and memo files)
// into `dir`, writable, as the originals are read-only; gives the tables'
// names without ".dbf", in the folder's order. Empty when the folder is missing.
std::vector<std::string> copy_real_tables(const std::string &folder, const std::string &dir);

}  // namespace testsupport
