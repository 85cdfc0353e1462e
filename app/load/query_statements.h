// The statements of a load sent through the query component, as the window sends them.
#pragma once

#include "app/load/load_options.h"
#include "platform/ado.h"

namespace app {

// Existence through the catalog query, columns through a query without rows,
// the replace question in its box, every statement run on the query.
class QueryStatements : public StatementSink {
public:
    // `batch` rows per parameter array where the database takes them (LoadOptions::batch).
    explicit QueryStatements(ado::TADOQuery &query, int batch = 0) : query_(query), batch_(batch) {}
    bool table_exists(const std::string &table) override;
    std::optional<std::vector<std::string>> table_columns(const std::string &table) override;
    bool confirm_replace() override;
    void use_statement_text(ado::StatementText text) override { query_.Connection().SetStatementText(text); }
    void run(const std::string &statement) override;
    const ado::Dialect &dialect() override { return query_.dialect(); }
    std::unique_ptr<ado::TRowInserter> open_inserter(const std::string &prefix) override;
    void commit() override;
    bool counts_commits() const override { return true; }
    void swap_in(const std::string &staging, const std::string &target, const std::string &retired) override;

private:
    ado::TADOQuery &query_;
    int batch_;
};

}  // namespace app
