// The TABLE arguments of veskar-cli: bare names of the current folder, or file paths.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

// A folder of the system's temporary area holding one link NAME.dbf to a
// table file whose own name differs from that in letter case; removed with
// the object.
class StagedTable {
public:
    StagedTable(std::string folder, std::string link) : folder_(std::move(folder)), link_(std::move(link)) {}
    ~StagedTable();
    StagedTable(const StagedTable &) = delete;
    StagedTable &operator=(const StagedTable &) = delete;
    const std::string &folder() const { return folder_; }

private:
    std::string folder_;
    std::string link_;
};

struct CliInput {
    std::string argument;  // as given (UTF-8)
    std::string name;      // the table name: the argument, or the file's base name without extension
    bool is_path = false;
    std::string file;      // the file as the user named it (NAME.dbf for a bare name)
    std::string folder;    // where the load finds NAME.dbf; empty: the current folder
    std::shared_ptr<StagedTable> staged;
};

// The TABLE arguments with each folder replaced by the table files in it
// (names ending in ".dbf" in any letter case; regular files, not its
// subfolders), in name order. A bare name is a folder only when there is no
// table file of that name. A folder without table files stays as it is, for
// resolve_input to refuse.
std::vector<std::string> expanded_arguments(const std::vector<std::string> &arguments);

// A TABLE argument holding a "/" or ending in ".dbf" (any letter case) is a
// file path. Bare names are taken as they stand (the load checks them); a
// path must name a readable file whose base name is a plain identifier, or
// any readable file when `table` (--table, a plain identifier) is given: the
// file is then read under that name. On a mistake returns nothing and sets `error`.
std::optional<CliInput> resolve_input(const std::string &argument, std::string &error, const std::string &table = "");

}  // namespace app
