// Statement dialects: the indexes of a loaded table (CREATE INDEX, its parts, renaming one).
#include "platform/dialect.h"

namespace ado {

bool Dialect::index_names_per_table() const { return kind_ == DialectKind::MariaDB; }

std::optional<std::string> Dialect::prefix_index_part(std::string_view column, std::size_t length) const {
    const std::string count = std::to_string(length);
    if (kind_ == DialectKind::MariaDB) return std::string(column) + "(" + count + ")";
    // A function call stands in an index's list without parentheses of its own on every other server.
    const char *function = kind_ == DialectKind::Oracle ? "SUBSTR" : "substr";
    return std::string(function) + "(" + std::string(column) + ",1," + count + ")";
}

std::optional<std::string> Dialect::upper_index_part(std::string_view column) const {
    switch (kind_) {
    case DialectKind::Oracle: return "UPPER(" + std::string(column) + ")";
    case DialectKind::PostgreSQL: return "upper(" + std::string(column) + ")";
    // SQLite's upper() and MariaDB's lack of indexes on expressions: no such index.
    case DialectKind::MariaDB:
    case DialectKind::SQLite: break;
    }
    return std::nullopt;
}

std::string Dialect::index_statement(std::string_view index, std::string_view table,
                                     const std::vector<std::string> &parts, bool if_missing) const {
    std::string statement = "CREATE INDEX ";
    if (if_missing && kind_ != DialectKind::Oracle) statement += "IF NOT EXISTS ";
    statement += std::string(index) + " ON " + std::string(table) + " (";
    for (std::size_t i = 0; i < parts.size(); ++i) statement += (i > 0 ? "," : "") + parts[i];
    return statement + ")";
}

std::string Dialect::rename_index_statement(std::string_view from, std::string_view to) const {
    if (kind_ == DialectKind::SQLite || kind_ == DialectKind::MariaDB) return "";
    return "ALTER INDEX " + std::string(from) + " RENAME TO " + std::string(to);
}

}  // namespace ado
