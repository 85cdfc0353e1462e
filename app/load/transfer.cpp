// The record transfer.
#include "app/load/transfer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/load/code_page_text.h"
#include "app/load/deleted_count.h"
#include "app/load/field_types.h"
#include "app/load/insert_statement.h"
#include "app/load/query_statements.h"
#include "app/load/refused_record.h"
#include "dbf/dbf.h"
#include "boxes/winuser.h"

namespace app {

namespace {

// The first field whose value the load may refuse only while reading it, or none.
const Field *first_checked_field(const DB &table, FieldTypes types) {
    for (int i = 0; i < table.field_count; ++i) {
        const FieldTypeRule *rule = field_type_rule(table.fields[i].type, types);
        if (rule != nullptr && rule->read_to_check) return &table.fields[i];
    }
    return nullptr;
}

const Field *first_memo_field(const DB &table, FieldTypes types) {
    for (int i = 0; i < table.field_count; ++i) {
        const FieldTypeRule *rule = field_type_rule(table.fields[i].type, types);
        if (rule != nullptr && rule->value == ValueRule::Memo) return &table.fields[i];
    }
    return nullptr;
}

// Opens the table positioned on the first record the options' filter passes.
void open_table(const std::string &name, const LoadOptions &options) {
    Dbfuse(name.c_str(), nullptr, nullptr, 0);
    if (!options.filter.empty()) {
        Dbfsetfilter(options.filter.c_str(), kFilterSeparator);
        Ntxtop();  // the first record that passes it
    }
}

// The conversion of the code page the options read, or none for DOS2WIN.
std::unique_ptr<CodePageText> code_page_of(const LoadOptions &options) {
    const std::string name = code_page_read(options);
    return name.empty() ? nullptr : std::make_unique<CodePageText>(name);
}

}  // namespace

void Check_values(const std::string &name, const LoadOptions &options) {
    if (options.field_types != FieldTypes::All) return;
    open_table(name, options);
    if (first_checked_field(*Cur_db, options.field_types) != nullptr) {
        if (const Field *memo = first_memo_field(*Cur_db, options.field_types)) {
            Memouse(std::string(memo->name, strnlen(memo->name, sizeof memo->name)).c_str());
        }
        const std::unique_ptr<CodePageText> code_page = code_page_of(options);
        InsertStatement statement(name, *Cur_db, options.field_types, {code_page.get(), options.exact});
        for (; !Dbfeof(); Ntxskip(1)) statement.build(*Cur_db);
    }
    Dbf_close(nullptr);
}

bool Values_need_check(const TableStructure &table, FieldTypes types) {
    for (int i = 0; i < table.field_count(); ++i) {
        const FieldTypeRule *rule = field_type_rule(table.field(i).type, types);
        if (rule != nullptr && rule->read_to_check) return true;
    }
    return false;
}

void Transfer(const std::string &name, ado::TADOQuery &query, OperatorSide &side) {
    QueryStatements sink(query);
    LoadReport report;
    Transfer(name, name, sink, side, LoadOptions{}, report);
}

void Transfer(const std::string &name, const std::string &target, StatementSink &sink, OperatorSide &side,
              const LoadOptions &options, LoadReport &report, const std::function<bool()> &finish,
              const std::vector<std::string> &columns) {
    open_table(name, options);
    const std::int64_t count = Dbfcount();
    report.count = count;
    // What a stop reports from here on counts only the transfer's own rows.
    sink.commit();

    side.show_progress(0);
    std::int64_t sent = 0;
    const std::unique_ptr<CodePageText> code_page = code_page_of(options);
    InsertStatement statement(target, *Cur_db, options.field_types, {code_page.get(), options.exact}, sink.dialect(),
                              columns);
    while (!Dbfeof()) {
        if (options.stop != nullptr && *options.stop != 0) {
            report.interrupted = true;
            break;
        }
        const int position = count > 0 ? static_cast<int>(sent * 100 / count) : 0;
        side.move_progress(position, sent, count);
        try {
            sink.run(statement.build(*Cur_db));
        } catch (const ado::EDatabaseError &error) {
            throw ERecordRefused(error, Dbfrecno());
        }
        ++sent;
        report.sent = sent;
        report.undecodable = statement.undecodable();
        Ntxskip(1);
    }
    if (!report.interrupted && finish && !finish()) report.interrupted = true;
    // A stopped transfer says how many records are in the table: those are committed first.
    if (report.interrupted) sink.commit();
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
