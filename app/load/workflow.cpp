// The load workflow: inputs, connection, table preparation, record transfer.
#include "app/load/workflow.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/load/code_page_text.h"
#include "app/load/load_claim.h"
#include "app/load/load_journal.h"
#include "app/load/prepare.h"
#include "app/load/refusal.h"
#include "app/load/table_structure.h"
#include "app/load/query_statements.h"
#include "app/load/split.h"
#include "app/load/staging.h"
#include "app/load/table_indexes.h"
#include "app/load/transfer.h"
#include "app/load/value_pass.h"
#include "app/load/workflow_folder.h"
#include "platform/servers/server_profile.h"
#include "dbf/dbf.h"
#include "boxes/winuser.h"
#include "toolkit/ascii.h"
#include "toolkit/text.h"

namespace app {

namespace {

constexpr const char *kCaption = "VESKAR";
constexpr int kPanelTop = 98;

void refuse(const std::string &text) { MessageBox(text.c_str(), kCaption, MB_OK); }

bool same_columns(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!ascii_same(a[i], b[i])) return false;
    }
    return true;
}

void tell(const LoadOptions &options, LoadStage stage) {
    if (options.on_stage) options.on_stage(stage);
}

bool stop_requested(const LoadOptions &options) { return options.stop != nullptr && *options.stop != 0; }

}  // namespace

std::string connection_string(const std::string &user, const std::string &password, const std::string &base) {
    return "Provider=MSDAORA.1;Password=" + ado::QuoteConnectionValue(password) +
           ";Persist Security Info=True;User ID=" + ado::QuoteConnectionValue(user) +
           ";Data Source=" + ado::QuoteConnectionValue(base);
}

ClickEnd Workflow::Button1Click() { return Button1Click(LoadOptions{}); }

// The rows go into the staging table, with the old rows first when
// appending; only once every record is in does it take the table's place.
// A refusal, a stop or a failure drops it again and leaves the table as it was.
ClickEnd Workflow::load_atomically(const std::string &name, const std::string &target, const CreateStatement &create,
                                   bool exists, StatementSink &sink, const LoadOptions &options,
                                   std::vector<PlannedIndex> &indexes) {
    if (stop_requested(options)) return interrupted(sink);
    const StagingTables staging = staging_tables(target);
    const std::string staged = quoted_name(staging.staging);
    if (exists) check_name_form(sink, create.statement, target);
    sink.run(create.staging_statement);
    try {
        const std::string written = sink.dialect().name(target);
        if (exists && options.append) sink.run("INSERT INTO " + staged + " SELECT * FROM " + written);
        WorkflowFolder in_folder(options.folder);
        Transfer(
            name, staged, sink, side_, options, report_,
            [&] {
                if (stop_requested(options)) return false;
                create_staged_indexes(sink, indexes, staged, options, report_);
                if (stop_requested(options)) return false;
                sink.swap_in(staged, written, exists ? quoted_name(staging.retired) : std::string());
                sink.created(target, create.columns);
                finish_staged_indexes(sink, indexes, written, options, report_);
                return true;
            },
            report_.renamed.empty() ? std::vector<std::string>{} : create.columns);
    } catch (...) {
        drop_staging(sink, staging);
        throw;
    }
    report_.indexes = index_results(indexes);
    if (report_.interrupted) drop_staging(sink, staging);
    return report_.interrupted ? ClickEnd::Interrupted : ClickEnd::Loaded;
}

ClickEnd Workflow::interrupted(StatementSink &sink) {
    sink.commit();
    report_.interrupted = true;
    return ClickEnd::Interrupted;
}

ClickEnd Workflow::Button1Click(const LoadOptions &options) {
    report_ = LoadReport{};
    const std::string name = side_.table_text();
    if (const std::optional<Refusal> refusal = input_refusal(name, options.folder)) {
        refuse(refusal->text);
        return ClickEnd::Refused;
    }

    QueryStatements query_statements(ADO1, options.batch);
    StatementSink &sink = options.sink != nullptr ? *options.sink : query_statements;
    sink.use_statement_text(statement_text(options));
    if (options.sink == nullptr) {
        side_.show_panel(kPanelTop, "Соединение с ORACLE");
        side_.repaint();

        const std::vector<std::string> uid = split_items(side_.uid_text(), '/');
        if (uid.size() < 2) {
            refuse("Неверное имя пользователя и пароль");
            return ClickEnd::Refused;
        }
        // A data source or user/password changed since the last press opens a new
        // connection, the old one closed first; the same texts keep the connection.
        const std::string wanted = connection_string(uid[0], uid[1], side_.base_text());
        if (MainConnect.ConnectionString != wanted) {
            if (!MainConnect.ConnectionString.empty()) MainConnect.Close();
            MainConnect.ConnectionString = wanted;
            try {
                MainConnect.Open();
            } catch (...) {
                // The next press builds the string anew from the fields and opens again.
                MainConnect.ConnectionString.clear();
                throw;
            }
        }

        side_.hide_panel();
        side_.repaint();
    }

    const std::string target = options.target.empty() ? name : options.target;
    // A name longer than the server's longest would be cut (PostgreSQL) or refused after the drop.
    const std::size_t longest = sink.dialect().max_identifier_length();
    if (longest != 0 && target.size() > longest) {
        refuse("Неверное имя таблицы !");
        return ClickEnd::Refused;
    }
    // Everything that can refuse the file without asking the database, before anything changes it.
    CreateStatement create;
    std::vector<PlannedIndex> indexes;
    {
        WorkflowFolder in_folder(options.folder);
        std::optional<TableStructure> own;
        const TableStructure &table = options.structure != nullptr ? *options.structure : own.emplace(name);
        FieldRenaming renaming{sink.dialect().max_identifier_length(), {}};
        if (const std::optional<Refusal> refusal =
                check_create(table, target, options.field_types, create, sink.dialect(),
                             options.rename_fields ? &renaming : nullptr, {}, options.native_types)) {
            side_.refusing(*refusal);
            end_with(*refusal);
        }
        if (Values_need_check(table, options.field_types)) Check_values(name, options);
        const ValueFindings values = Pass_values_or_refuse(name, table, options);
        if (std::any_of(values.widened.begin(), values.widened.end(), [](int length) { return length > 0; }))
            check_create(table, target, options.field_types, create, sink.dialect(),
                         options.rename_fields ? &renaming : nullptr, values.widened, options.native_types);
        report_.renamed = renaming.renamed;
        if (options.indexes || !options.index_files.empty())
            indexes = plan_indexes(options, table, target, create.columns, sink.dialect());
        // A code page iconv cannot read is refused (std::invalid_argument) before anything is dropped.
        if (!code_page_read(options).empty()) CodePageText(code_page_read(options));
    }
    // Held to the end of the click: another program's load of this table fails before it drops anything.
    std::unique_ptr<ado::TableLoadLock> load_lock;
    std::unique_ptr<TableClaim> claim;
    if (options.sink == nullptr) {
        if (const std::optional<ClickEnd> end = hold_target(target, options, load_lock, claim)) return *end;
    }
    // Asked only under the lock: a load that ended meanwhile is in the journal.
    if (options.journal != nullptr && options.journal->loaded(target)) {
        report_.holder = options.journal->loaded_by();
        return ClickEnd::AlreadyLoaded;
    }
    const std::int64_t rows_before =
        options.journal != nullptr && options.append && sink.table_exists(target) ? count_rows(target) : 0;
    const StagingTables staging = staging_tables(target);
    // Nothing can be asked of a script's database: only a connection has tables left behind.
    if (options.sink == nullptr) report_.left_behind = clear_left_behind(sink, target, staging);
    const bool exists = sink.table_exists(target);
    const bool appending = exists && options.append;
    if (appending) {
        const std::optional<std::vector<std::string>> columns = sink.table_columns(target);
        if (columns && !same_columns(*columns, create.columns)) {
            report_.table_columns = *columns;
            report_.file_columns = create.columns;
            return ClickEnd::Refused;
        }
    } else if (exists) {
        if (!sink.confirm_replace()) return ClickEnd::NotReplaced;
        side_.repaint();
    }
    tell(options, LoadStage::Changing);
    if (options.atomic) {
        const ClickEnd end = load_atomically(name, target, create, exists, sink, options, indexes);
        if (end == ClickEnd::Loaded && options.journal != nullptr)
            record_whole_load(target, rows_before, claim.get(), options);
        return end;
    }
    if (!appending) {
        if (exists) {
            // A definition the server refuses leaves the old table whole.
            check_name_form(sink, create.statement, target);
            check_definition(sink, staging, create.staging_statement);
            if (stop_requested(options)) return interrupted(sink);
            sink.run(sink.dialect().drop_statement(sink.dialect().name(target), sink.drops_if_exists()));
        } else if (stop_requested(options)) {
            return interrupted(sink);
        }
        sink.run(create.statement);
        sink.created(target, create.columns);
        tell(options, LoadStage::Created);
    }

    {
        WorkflowFolder in_folder(options.folder);
        // Renamed fields go under their columns' names; else the statements name the fields as before.
        Transfer(name, target, sink, side_, options, report_, {},
                 report_.renamed.empty() ? std::vector<std::string>{} : create.columns);
    }
    if (report_.interrupted) return ClickEnd::Interrupted;
    // After the rows: an index built once is cheaper than one kept up row by row.
    create_indexes(sink, indexes, sink.dialect().name(target), false, appending, options, report_);
    report_.indexes = index_results(indexes);
    if (options.journal != nullptr) record_whole_load(target, rows_before, claim.get(), options);
    return ClickEnd::Loaded;
}

// The server's lock first, where it has one; then the claim, which holds across
// machines and a cluster's nodes. A table another loader holds is waited for,
// or with skip_locked passed over.
std::optional<ClickEnd> Workflow::hold_target(const std::string &target, const LoadOptions &options,
                                              std::unique_ptr<ado::TableLoadLock> &load_lock,
                                              std::unique_ptr<TableClaim> &claim) {
    const int stale_seconds =
        MainConnect.dialect().profile().claim == ado::servers::Claim::CommittedRow ? options.claim_stale_seconds : 0;
    bool told_waiting = false;
    int unnamed_tries = 0;
    for (;;) {
        bool busy = false;
        try {
            load_lock = MainConnect.LockTableForLoad(target);
        } catch (const ado::ETableLocked &) {
            if (stale_seconds == 0 && !options.skip_locked) throw;
            busy = true;
        }
        if (stale_seconds == 0) return busy ? std::optional<ClickEnd>(ClickEnd::Locked) : std::nullopt;
        if (!claim) claim = std::make_unique<TableClaim>(MainConnect.ConnectionString, target, stale_seconds);
        if (!busy && claim->try_take()) {
            if (const std::optional<ClaimHolder> &old = claim->taken_over(); old && options.on_claim_news)
                options.on_claim_news("the claim of " + old->text() + " had gone stale (no heartbeat for " +
                                      std::to_string(stale_seconds) + " s, or its process ended); taken over");
            return std::nullopt;
        }
        load_lock.reset();
        if (busy) claim->look();
        // The server's lock is held a moment before the claim is made and after it is
        // released: its holder is asked again, and the lock tried again, a little later.
        if (busy && claim->holder().token.empty() && unnamed_tries++ < 30) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        report_.holder = claim->holder().token.empty() ? std::string() : claim->holder().text();
        if (options.skip_locked) return ClickEnd::Locked;
        if (!told_waiting && options.on_claim_news)
            options.on_claim_news("waiting: being loaded by " +
                                  (report_.holder.empty() ? std::string("another program") : report_.holder));
        told_waiting = true;
        for (int tenth = 0; tenth < 10; ++tenth) {
            if (stop_requested(options)) {
                report_.interrupted = true;
                return ClickEnd::Interrupted;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

std::int64_t Workflow::count_rows(const std::string &target) {
    ADO1.Close();
    ADO1.SQL.Clear();
    ADO1.SQL.Add("SELECT COUNT(*) FROM " + ADO1.dialect().name(target));
    const std::optional<std::string> rows = ADO1.FirstValue();
    ADO1.Close();
    try {
        return rows ? std::stoll(*rows) : -1;
    } catch (const std::exception &) {
        return -1;
    }
}

// The journal's row only for a table that holds exactly the rows sent, asked
// after the last commit and while the claim is still this loader's.
void Workflow::record_whole_load(const std::string &target, std::int64_t rows_before, TableClaim *claim,
                                 const LoadOptions &options) {
    MainConnect.Commit();
    const std::int64_t expected = rows_before + report_.sent;
    const std::int64_t held = count_rows(target);
    if (held != expected)
        throw ado::EDatabaseError("the table " + target + " holds " + std::to_string(held) + " rows where the load " +
                                  "made it " + std::to_string(expected) + " (" + std::to_string(report_.sent) +
                                  " sent); it is not entered in " + kJournalTable);
    if (claim != nullptr && !claim->still_held())
        throw ado::EDatabaseError("the claim of the table " + target + " was taken over by another loader during " +
                                  "the load; it is not entered in " + kJournalTable);
    // The claim goes in the entry's transaction: no moment holds both or neither.
    options.journal->record(target, report_.sent, claim != nullptr ? claim->hand_over_release() : std::string());
}

}  // namespace app
