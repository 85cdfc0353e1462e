// The record transfer.
#include "app/transfer.h"

#include <cstdint>
#include <vector>

#include "app/deleted_count.h"
#include "app/insert_statement.h"
#include "app/prepare.h"
#include "dbf/dbf.h"
#include "platform/winuser.h"

namespace app {

namespace {

// Statements straight to the query, as the window sends them.
class QuerySink : public StatementSink {
public:
    explicit QuerySink(ado::TADOQuery &query) : query_(query) {}
    bool table_exists(const std::string &table) override { return Ora_exist(table, query_) == 1; }
    std::optional<std::vector<std::string>> table_columns(const std::string &) override { return std::nullopt; }
    bool confirm_replace() override { return true; }
    void run(const std::string &statement) override { Run_statement(query_, statement); }

private:
    ado::TADOQuery &query_;
};

}  // namespace

void Transfer(const std::string &name, ado::TADOQuery &query, OperatorSide &side) {
    QuerySink sink(query);
    LoadReport report;
    Transfer(name, name, sink, side, LoadOptions{}, report);
}

void Transfer(const std::string &name, const std::string &target, StatementSink &sink, OperatorSide &side,
              const LoadOptions &options, LoadReport &report) {
    Dbfuse(name.c_str(), nullptr, nullptr, 0);
    if (!options.filter.empty()) {
        Dbfsetfilter(options.filter.c_str(), kFilterSeparator);
        Ntxtop();  // the first record that passes it
    }
    const std::int64_t count = Dbfcount();
    report.count = count;

    side.show_progress(0);
    std::int64_t sent = 0;
    InsertStatement statement(target, *Cur_db);
    while (!Dbfeof()) {
        if (options.stop != nullptr && *options.stop != 0) {
            report.interrupted = true;
            break;
        }
        const int position = count > 0 ? static_cast<int>(sent * 100 / count) : 0;
        side.move_progress(position, sent, count);
        sink.run(statement.build(*Cur_db));
        ++sent;
        report.sent = sent;
        Ntxskip(1);
    }
    if (options.count_skipped && !report.interrupted) {
        report.deleted = count_deleted_records(count);
        report.filtered = count - sent - report.deleted;
        side.finish_progress(sent, report.deleted);
    }

    if (!report.interrupted) MessageBox("Таблица загружена в ORACLE", "MIRTAL", MB_OK);
    Dbf_close(nullptr);
    side.hide_progress();
}

}  // namespace app
