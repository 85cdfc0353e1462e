// The statement script of veskar-cli.
#include "app/cli/sql.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/ado_codepage.h"
#include "toolkit/ascii.h"

namespace app {

namespace {

std::string upper_ascii(std::string text) {
    for (char &c : text) c = ascii_upper(c);
    return text;
}

}  // namespace

bool ScriptSink::table_exists(const std::string &table) {
    return replace_ || created_.count(upper_ascii(table)) != 0;
}

std::optional<std::vector<std::string>> ScriptSink::table_columns(const std::string &table) {
    const auto found = created_.find(upper_ascii(table));
    if (found == created_.end()) return std::nullopt;
    return found->second;
}

void ScriptSink::run(const std::string &statement) {
    if (text_ == ado::StatementText::Utf8) {
        line_.assign(statement);
    } else {
        ado::codepage::cp1251_to_utf8(statement, line_);
    }
    line_ += ";\n";
    if (std::fwrite(line_.data(), 1, line_.size(), out_) != line_.size()) {
        throw std::runtime_error(name_ + ": " + std::strerror(errno));
    }
}

void ScriptSink::created(const std::string &table, const std::vector<std::string> &columns) {
    created_[upper_ascii(table)] = columns;
}

void ScriptSink::finish() {
    if (std::fflush(out_) != 0 || std::ferror(out_)) throw std::runtime_error(name_ + ": " + std::strerror(errno));
}

}  // namespace app
