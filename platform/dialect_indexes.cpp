// Statement dialects: the indexes of a loaded table (CREATE INDEX, its parts, renaming one), from the profile's IndexForm.
#include "platform/dialect.h"

namespace ado {

bool Dialect::index_names_per_table() const { return profile_->indexes.names_per_table; }

std::optional<std::string> Dialect::prefix_index_part(std::string_view column, std::size_t length) const {
    const std::string count = std::to_string(length);
    const std::string &function = profile_->indexes.prefix_function;
    if (function.empty()) return std::string(column) + "(" + count + ")";
    // A function call stands in an index's list without parentheses of its own.
    return function + "(" + std::string(column) + ",1," + count + ")";
}

std::optional<std::string> Dialect::upper_index_part(std::string_view column) const {
    const std::string &function = profile_->indexes.upper_function;
    if (function.empty()) return std::nullopt;
    return function + "(" + std::string(column) + ")";
}

std::string Dialect::index_statement(std::string_view index, std::string_view table,
                                     const std::vector<std::string> &parts, bool if_missing) const {
    std::string statement = "CREATE INDEX ";
    if (if_missing && profile_->indexes.create_if_not_exists) statement += "IF NOT EXISTS ";
    statement += std::string(index) + " ON " + std::string(table) + " (";
    for (std::size_t i = 0; i < parts.size(); ++i) statement += (i > 0 ? "," : "") + parts[i];
    return statement + ")";
}

std::string Dialect::rename_index_statement(std::string_view from, std::string_view to) const {
    if (!profile_->indexes.renames_index) return "";
    return "ALTER INDEX " + std::string(from) + " RENAME TO " + std::string(to);
}

}  // namespace ado
