// The record transfer.
#include "app/transfer.h"

#include <cstdint>
#include <vector>

#include "app/deleted_count.h"
#include "app/insert_statement.h"
#include "app/query_statements.h"
#include "dbf/dbf.h"
#include "platform/winuser.h"

namespace app {

void Transfer(const std::string &name, ado::TADOQuery &query, OperatorSide &side) {
    QueryStatements sink(query);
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
