// The --sql option of veskar-cli: the statements of the loads written to a script.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/load/load_options.h"
#include "platform/dialect.h"

namespace app {

// Writes every statement a load sends, one per line ending in ";", in UTF-8,
// as a script the dialect's own client runs whole: its prologue first
// (sqlplus's SET DEFINE OFF, MariaDB's session modes), each table's rows in
// one transaction, a carriage return or line feed inside a value written as
// the dialect's character function (the clients drop or misread them in a
// literal), lines within the client's limit (a long literal split with ||),
// and on Oracle COMMIT at the end. Nothing is asked of a database: a table
// counts as existing when this script created it, and with `replace`
// (--yes without --append) every table is dropped, IF EXISTS where the
// dialect has it, before it is created.
class ScriptSink : public StatementSink {
public:
    // `out` stays the caller's; `name` is how errors call it.
    ScriptSink(std::FILE *out, std::string name, bool replace, ado::DialectKind dialect = ado::DialectKind::Oracle)
        : out_(out), name_(std::move(name)), replace_(replace), dialect_(dialect) {}

    bool table_exists(const std::string &table) override;
    std::optional<std::vector<std::string>> table_columns(const std::string &table) override;
    bool confirm_replace() override { return replace_; }
    void use_statement_text(ado::StatementText text) override { text_ = text; }
    // Throws std::runtime_error when the script cannot be written.
    void run(const std::string &statement) override;
    void created(const std::string &table, const std::vector<std::string> &columns) override;
    const ado::Dialect &dialect() override { return dialect_; }
    bool drops_if_exists() const override { return true; }

    // Statements the script runs right after its prologue (the session
    // settings --native-types needs for days and times on Oracle).
    void start_with(std::vector<std::string> statements) { session_ = std::move(statements); }

    // Ends the open transaction and flushes the script; throws
    // std::runtime_error when that fails.
    void finish();

private:
    void write_line(const std::string &statement);
    void write_text(const std::string &text);

    std::FILE *out_;
    std::string name_;
    bool replace_;
    ado::Dialect dialect_;
    bool started_ = false;  // the prologue is written
    std::vector<std::string> session_;
    bool in_rows_ = false;  // a transaction around rows is open
    ado::StatementText text_ = ado::StatementText::Cp1251;
    std::map<std::string, std::vector<std::string>> created_;  // by upper-cased name
    std::string utf8_;
    std::string line_;
};

// The statement (UTF-8) as a script line of `dialect`: carriage returns and
// line feeds inside its literals written as character expressions
// concatenated, and with a line limit, broken into lines within it (after a
// "," or "||" outside literals, and inside a long literal as '...'||'...').
// Without a line ending.
std::string script_statement(const std::string &utf8, const ado::Dialect &dialect);

}  // namespace app
