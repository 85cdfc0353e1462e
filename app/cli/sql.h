// The --sql option of veskar-cli: the statements of the loads written to a script.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/load/load_options.h"

namespace app {

// Writes every statement a load sends, one per line ending in ";", in UTF-8.
// Nothing is asked of a database: a table counts as existing when this
// script created it, and with `replace` (--yes without --append) every table
// is dropped before it is created.
class ScriptSink : public StatementSink {
public:
    // `out` stays the caller's; `name` is how errors call it.
    ScriptSink(std::FILE *out, std::string name, bool replace)
        : out_(out), name_(std::move(name)), replace_(replace) {}

    bool table_exists(const std::string &table) override;
    std::optional<std::vector<std::string>> table_columns(const std::string &table) override;
    bool confirm_replace() override { return replace_; }
    void use_statement_text(ado::StatementText text) override { text_ = text; }
    // Throws std::runtime_error when the script cannot be written.
    void run(const std::string &statement) override;
    void created(const std::string &table, const std::vector<std::string> &columns) override;

    // Flushes the script; throws std::runtime_error when that fails.
    void finish();

private:
    std::FILE *out_;
    std::string name_;
    bool replace_;
    ado::StatementText text_ = ado::StatementText::Cp1251;
    std::map<std::string, std::vector<std::string>> created_;  // by upper-cased name
    std::string line_;
};

}  // namespace app
