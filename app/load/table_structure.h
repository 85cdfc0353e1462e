// A table file's structure, read once by the table library's trying reader
// (Dbftrystruct) for the checks of a load and the command line's own.
#pragma once

#include <optional>
#include <string>

#include "app/load/refusal.h"
#include "dbf/dbf.h"

namespace app {

class TableStructure {
public:
    // Reads the table file of `name` (NAME.dbf, as Dbfuse finds it) in the current folder.
    explicit TableStructure(const std::string &name);
    // Reads the table file at `path` itself.
    struct File {
        std::string path;
    };
    explicit TableStructure(const File &file);
    ~TableStructure() { Dbf_structure_free(&read_); }
    TableStructure(const TableStructure &) = delete;
    TableStructure &operator=(const TableStructure &) = delete;

    // The facts that hold as far as the reading got (Dbf_reached).
    bool reached(int level) const { return read_.reached >= level; }
    const Dbf_structure &read() const { return read_; }
    int field_count() const { return read_.field_count; }
    const Dbf_descriptor &field(int i) const { return read_.fields[i]; }
    // The field's name as the load takes it: up to its first NUL (at most 11 characters), trimmed.
    std::string field_name(int i) const;
    // What Dbfuse would refuse the file with (RefusalKind::Table); nothing when it opens it.
    const std::optional<Refusal> &refusal() const { return refusal_; }

private:
    void take(int result, const Dbf_refusal &refused);

    Dbf_structure read_{};
    std::optional<Refusal> refusal_;
};

}  // namespace app
