// Helpers of the ado suites: a scratch folder, the loader's way of running statements, a second reader.
#pragma once

#include <filesystem>
#include <string>

#include "platform/ado.h"

namespace ado_test {

// A fresh folder, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    const std::filesystem::path &path() const { return path_; }
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The connection string as the loader builds it from its pieces.
std::string loader_connection_string(const std::string &password, const std::string &user,
                                     const std::string &source);

// Opens the SQLite file `path` the way the loader does (any user and password).
void open_file(ado::TADOConnection &connection, const std::string &path);

// close, clear, add the one line, execute, close: how the loader sends a statement.
void exec(ado::TADOQuery &query, const std::string &statement);
// The same with Open: true when the query returned a row.
bool has_row(ado::TADOQuery &query, const std::string &statement);

// Through a connection of its own, so only committed rows are seen:
// the first column of the first row as text ("" when there is none).
std::string read_value(const std::string &path, const std::string &query);
long count_rows(const std::string &path, const std::string &table);

// A cp1251 text from its UTF-8 form (test data are written readable).
std::string cp1251(const std::string &utf8);

}  // namespace ado_test
