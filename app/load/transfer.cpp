// The record transfer.
#include "app/load/transfer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "app/load/code_page_text.h"
#include "app/load/deleted_count.h"
#include "app/load/field_types.h"
#include "app/load/insert_statement.h"
#include "app/load/query_statements.h"
#include "app/load/refused_record.h"
#include "app/load/table_structure.h"
#include "dbf/dbf.h"
#include "platform/ado_committed.h"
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
        if (rule != nullptr && (rule->value == ValueRule::Memo || rule->value == ValueRule::BinaryMemo))
            return &table.fields[i];
    }
    return nullptr;
}

}  // namespace

// The whole scan is sequential: the largest window the library takes reads
// it in blocks of about 32 KB rather than the default 2 KB.
void Open_transfer_table(const std::string &name, const LoadOptions &options) {
    const int32_t record_length = options.structure != nullptr
                                      ? static_cast<uint16_t>(options.structure->read().header.record_length)
                                      : Dbfreclen(name.c_str());
    Dbfuse(name.c_str(), nullptr, nullptr, Dbf_largest_capacity(record_length));
    if (!options.filter.empty()) {
        Dbfsetfilter(options.filter.c_str(), kFilterSeparator);
        Ntxtop();  // the first record that passes it
    }
    if (options.start_after > 0 && !Dbfeof()) {
        // Beyond the last record Dbfgoto sets Eof_flag; a hidden record moves on to the next visible one.
        Dbfgoto(options.start_after >= Dbfcount() ? Dbfcount() + 1 : options.start_after + 1);
        if (!Dbfeof() && !Dbfvisible()) Ntxskip(1);
    }
}

namespace {

// The rows of a transfer through an inserter, with the records of those not
// known to be stored yet, so that a refused row is named by its record.
class HeldRecords {
public:
    explicit HeldRecords(ado::TRowInserter &inserter) : inserter_(inserter) {}

    void add(const ado::TRow &row, std::int32_t record) {
        records_.push_back(record);
        ++given_;
        sending([&] { inserter_.Add(row); });
    }
    void flush() {
        sending([&] { inserter_.Flush(); });
    }
    // Rows stored: after a refusal, those before the refused one.
    std::int64_t stored() const { return stored_; }
    // The record of the last row stored; 0 before the first.
    std::int32_t last_stored_record() const { return last_stored_record_; }

private:
    template <typename Send>
    void sending(Send send) {
        try {
            send();
        } catch (const ado::ERowRefused &refused) {
            stored_ = refused.row();
            const auto at = static_cast<std::size_t>(refused.row() - first_);
            if (at > 0) last_stored_record_ = records_.at(at - 1);
            throw ERecordRefused(refused, records_.at(at));
        }
        // Every row given but those still held is stored.
        stored_ = given_ - static_cast<std::int64_t>(inserter_.Held());
        while (first_ < stored_) {
            last_stored_record_ = records_.front();
            records_.pop_front();
            ++first_;
        }
    }

    ado::TRowInserter &inserter_;
    std::deque<std::int32_t> records_;  // of rows first_, first_ + 1, ...
    std::int64_t first_ = 0;
    std::int64_t given_ = 0;
    std::int64_t stored_ = 0;
    std::int32_t last_stored_record_ = 0;
};

// The conversion of the code page the options read, or none for DOS2WIN.
std::unique_ptr<CodePageText> code_page_of(const LoadOptions &options) {
    const std::string name = code_page_read(options);
    return name.empty() ? nullptr : std::make_unique<CodePageText>(name);
}

}  // namespace

std::int32_t last_committed_record(LoadReport &report) {
    const std::int64_t committed = ado::committed_statements() - report.committed_before;
    while (report.rows_committed < committed && !report.uncommitted_records.empty()) {
        report.last_committed = report.uncommitted_records.front();
        report.uncommitted_records.pop_front();
        ++report.rows_committed;
    }
    return report.last_committed;
}

void Check_values(const std::string &name, const LoadOptions &options, const ado::Dialect *dialect) {
    if (options.field_types != FieldTypes::All) return;
    Open_transfer_table(name, options);
    if (first_checked_field(*Cur_db, options.field_types) != nullptr) {
        if (const Field *memo = first_memo_field(*Cur_db, options.field_types)) {
            Memouse(std::string(memo->name, strnlen(memo->name, sizeof memo->name)).c_str());
        }
        const std::unique_ptr<CodePageText> code_page = code_page_of(options);
        ValueRules rules{code_page.get(), options.exact, options.bad_values, options.native_types, dialect != nullptr};
        InsertStatement statement(name, *Cur_db, options.field_types, rules,
                                  dialect != nullptr ? *dialect : ado::Dialect());
        for (; !Dbfeof(); Ntxskip(1)) statement.row(*Cur_db);
    }
    Dbf_close(nullptr);
}

std::int64_t Count_records_to_send(const std::string &name, const LoadOptions &options) {
    Open_transfer_table(name, options);
    std::int64_t records = 0;
    for (; !Dbfeof(); Ntxskip(1)) ++records;
    Dbf_close(nullptr);
    return records;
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
    Open_transfer_table(name, options);
    const std::int64_t count = Dbfcount();
    report.count = count;
    // What a stop reports from here on counts only the transfer's own rows.
    sink.commit();
    report.committed_before = ado::committed_statements();
    const bool tracks_commits = sink.counts_commits();

    side.show_progress(0);
    std::int64_t sent = 0;
    const std::unique_ptr<CodePageText> code_page = code_page_of(options);
    InsertStatement statement(target, *Cur_db, options.field_types,
                              {code_page.get(), options.exact, options.bad_values, options.native_types}, sink.dialect(), columns);
    // The rows' texts are those of the statements: cp1251 by the window's value
    // rules, UTF-8 for text read in another code page.
    const std::unique_ptr<ado::TRowInserter> inserter = sink.open_inserter(statement.prefix());
    std::optional<HeldRecords> held;
    if (inserter) held.emplace(*inserter);
    // The percentage of the records sent, worked out again only at the row
    // where it grows: a division per row costs a load of narrow rows a little.
    int position = 0;
    std::int64_t next_position_at = 0;
    try {
        while (!Dbfeof()) {
            if (options.stop != nullptr && *options.stop != 0) {
                report.interrupted = true;
                break;
            }
            if (sent >= next_position_at && count > 0) {
                position = static_cast<int>(sent * 100 / count);
                next_position_at = ((position + 1) * count + 99) / 100;
            }
            side.move_progress(position, sent, count);
            if (held) {
                held->add(statement.row(*Cur_db), Dbfrecno());
            } else {
                try {
                    sink.run(statement.build(*Cur_db));
                } catch (const ado::EDatabaseError &error) {
                    throw ERecordRefused(error, Dbfrecno());
                }
            }
            ++sent;
            report.sent = sent;
            report.last_record = Dbfrecno();
            if (tracks_commits) {
                report.uncommitted_records.push_back(Dbfrecno());
                last_committed_record(report);
            }
            report.undecodable = statement.undecodable();
            report.stars_null = statement.value_counts().stars;
            report.bad_values_null = statement.value_counts().bad;
            Ntxskip(1);
        }
        if (held) held->flush();
    } catch (const ERecordRefused &) {
        if (held) {
            report.sent = held->stored();
            report.last_record = held->last_stored_record();
        }
        throw;
    }
    if (!report.interrupted && finish && !finish()) report.interrupted = true;
    // A stopped transfer says how many records are in the table: those are committed first.
    if (report.interrupted) sink.commit();
    if (options.count_skipped && !report.interrupted) {
        const std::int64_t left_out = std::min<std::int64_t>(options.start_after, count);
        report.deleted = count_deleted_records(count, left_out);
        report.filtered = count - left_out - sent - report.deleted;
        side.finish_progress(sent, report.deleted);
    }

    if (!report.interrupted) MessageBox("Таблица загружена в ORACLE", "MIRTAL", MB_OK);
    Dbf_close(nullptr);
    side.hide_progress();
}

}  // namespace app
