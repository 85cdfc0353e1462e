// Copying the real-world corpus into a test's folder.
#include "tests/support/real_tables.h"

#include <filesystem>

namespace testsupport {

std::vector<std::string> copy_real_tables(const std::string &folder, const std::string &dir) {
    std::vector<std::string> tables;
    if (!std::filesystem::is_directory(folder)) return tables;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const std::filesystem::path copy = std::filesystem::path(dir) / entry.path().filename();
        std::filesystem::copy_file(entry.path(), copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        if (entry.path().extension() == ".dbf") tables.push_back(entry.path().stem().string());
    }
    return tables;
}

}  // namespace testsupport
