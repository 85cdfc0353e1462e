// veskar-cli: loads the named tables from a terminal or a script, as presses of "OK !" would.
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/cli/cp866.h"
#include "app/cli/describe.h"
#include "app/cli/encoding.h"
#include "app/cli/exit_status.h"
#include "app/cli/index_lines.h"
#include "app/cli/inputs.h"
#include "app/cli/interrupt.h"
#include "app/cli/jobs.h"
#include "app/cli/options.h"
#include "app/cli/outputs.h"
#include "app/cli/preflight.h"
#include "app/cli/report.h"
#include "app/cli/run_summary.h"
#include "app/cli/side.h"
#include "app/cli/sql.h"
#include "app/cli/table_facts.h"
#include "app/cli/terminal.h"
#include "app/cli/where.h"
#include "app/load/code_page_text.h"
#include "app/load/load_journal.h"
#include "app/load/prepare.h"
#include "app/load/refused_record.h"
#include "app/load/settings.h"
#include "app/load/staging.h"
#include "app/load/transfer.h"
#include "app/cli/version.h"
#include "app/load/workflow.h"
#include "app/load/workflow_folder.h"
#include "platform/ado.h"
#include "platform/ado_codepage.h"
#include "platform/ado_grouped_commit.h"
#include "boxes/winuser.h"
#include "toolkit/text.h"

namespace {

using app::exit_status::kDatabaseError;
using app::exit_status::kFatal;
using app::exit_status::kInterrupted;
using app::exit_status::kLoaded;
using app::exit_status::kNotLoaded;

// The terminal's boxes. After an error box (the fatal one, which ends the
// program) after_fatal says which file it refuses and what it is about (the
// box keeps its own text). The last box of a table is kept as the reason a
// refusal gives in the summary.
class CliBoxes : public winuser::Backend {
public:
    explicit CliBoxes(bool assume_yes)
        : console_(assume_yes,
                   app::started_by_a_run() ? "the loads of --jobs run without a terminal" : "no terminal to ask") {}
    int show(const std::string &text, const std::string &caption, unsigned flags) override {
        last_box = caption + ": " + text;
        const int answer = console_.show(text, caption, flags);
        if ((flags & MB_ICONERROR) != 0 && after_fatal) after_fatal(text);
        return answer;
    }
    void beep(unsigned kind) override { console_.beep(kind); }

    // The line of the refusal the load handed over, for the fatal box that follows.
    std::string refusal_detail;
    std::function<void(const std::string &)> after_fatal;
    std::string last_box;

private:
    winuser::ConsoleBackend console_;
};

void print_error(const std::string &text) { std::fprintf(stderr, "veskar-cli: %s\n", text.c_str()); }

std::string joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The script of --sql: its file, written beside it and renamed over it by keep(), or
// standard output with the messages moved to standard error.
class Script {
public:
    Script(const std::string &path, bool replace, ado::DialectKind dialect) : path_(path) {
        if (path == "-") {
            std::fflush(stdout);
            const int copy = dup(STDOUT_FILENO);
            out_ = copy >= 0 ? fdopen(copy, "w") : nullptr;
            if (out_ != nullptr) dup2(STDERR_FILENO, STDOUT_FILENO);
            if (out_ == nullptr) error_ = std::strerror(errno);
        } else {
            file_.emplace(path, error_);
            out_ = file_->stream();
        }
        if (out_ != nullptr) sink_ = std::make_unique<app::ScriptSink>(out_, path == "-" ? "standard output" : path, replace, dialect);
    }
    ~Script() {
        if (!file_ && out_ != nullptr) std::fclose(out_);
    }
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    bool open() const { return out_ != nullptr; }
    const std::string &error() const { return error_; }
    app::ScriptSink &sink() { return *sink_; }
    // The finished script in place of its file; std::runtime_error when it cannot be.
    void keep() {
        std::string reason;
        if (file_ && !file_->commit(reason)) throw std::runtime_error(path_ + ": cannot be written: " + reason);
    }
    // Leaves the file as it was before the run, saying why.
    void discard(const std::string &why) {
        if (!file_ || file_->stream() == nullptr) return;
        file_->discard();
        print_error(path_ + (file_->replaces_a_file() ? ": left as it was: " : ": not written: ") + why);
    }

private:
    std::string path_;
    std::string error_;
    std::optional<app::ReplacedFile> file_;
    std::FILE *out_ = nullptr;
    std::unique_ptr<app::ScriptSink> sink_;
};

// A file the run would write (--sql, --report) that it also reads, or the two
// naming one file: the refusal, before anything is opened for writing.
std::optional<std::string> output_refusal(const app::CliOptions &options, const std::vector<std::string> &tables) {
    const std::vector<std::string> read = app::files_read(tables);
    std::vector<std::pair<const char *, std::string>> outputs;
    if (options.sql && *options.sql != "-") outputs.emplace_back("--sql", *options.sql);
    if (options.report) outputs.emplace_back("--report", *options.report);
    for (const auto &[option, path] : outputs) {
        if (const std::optional<std::string> input = app::input_written_over(path, read))
            return std::string(option) + " " + path + ": the run reads " + *input +
                   "; it is not written over, and nothing was loaded";
    }
    if (outputs.size() == 2 && app::same_file(outputs[0].second, outputs[1].second))
        return "--sql and --report name one file, " + outputs[0].second + "; nothing was loaded";
    if (options.report) {
        std::string reason;
        app::ReplacedFile probe(*options.report, reason);
        if (probe.stream() == nullptr)
            return "--report " + *options.report + ": cannot be written (" + reason + "); nothing was loaded";
    }
    return std::nullopt;
}

// --all-types, or the setting AllTypes=1.
app::FieldTypes field_types(const app::CliOptions &options, const app::Settings &settings) {
    return options.all_types || settings.AllTypes ? app::FieldTypes::All : app::FieldTypes::CharacterNumericDate;
}

// --bad-values: refuse unless it says null.
app::BadValues bad_values(const app::CliOptions &options) {
    return options.bad_values == "null" ? app::BadValues::Null : app::BadValues::Refuse;
}

// The file of the input, as a path from the current folder (its .cpg file lies beside it).
std::string input_path(const app::CliInput &input) { return input.is_path ? input.file : app::table_file(input.name); }

// What the command line adds to the press for one input; false, with the
// reason in `error`, when it refuses the input. The structure, read once
// here, serves the load's checks too.
bool prepare_load(const app::CliOptions &options, const app::Settings &settings, const app::CliInput &input,
                  app::LoadOptions &load, std::optional<app::TableStructure> &table, std::string &error) {
    load.folder = input.folder;
    load.target = options.table ? ado::codepage::utf8_to_cp1251(*options.table) : std::string();
    load.append = options.append;
    load.atomic = options.atomic;
    load.stop = app::interrupt_requested();
    load.on_stage = [](app::LoadStage stage) {
        if (stage == app::LoadStage::Changing) app::interrupt_load_changing();
        if (stage == app::LoadStage::Created) app::interrupt_load_created();
    };
    load.count_skipped = true;
    load.field_types = field_types(options, settings);
    load.rename_fields = options.rename_fields;
    load.start_after = app::start_record(options);
    load.batch = options.batch;
    load.skip_locked = options.skip_locked;
    // Where the server's profile claims by a committed row (not an SQLite file, on one machine).
    if (!options.sql) load.claim_stale_seconds = options.claim_stale;
    load.on_claim_news = [table = input.name](const std::string &line) { print_error(table + ": " + line); };
    load.indexes = options.indexes;
    // Absolute: the load reads them in the table's folder.
    for (const std::string &file : options.index_files) {
        std::error_code ignored;
        load.index_files.push_back(std::filesystem::absolute(file, ignored).string());
    }

    app::read_input_structure(input, table);
    load.structure = &*table;
    const std::optional<app::HeaderFacts> facts = app::header_facts(*table);
    load.native_types = options.native_types;
    load.exact = options.exact || options.native_types;
    load.bad_values = bad_values(options);
    if (options.encoding) {
        const app::ChosenEncoding chosen = app::choose_encoding(*options.encoding, input_path(input), facts);
        load.code_page = chosen.code_page;
        if (!chosen.source.empty())
            print_error(input.file + ": text read as " + chosen.code_page + " (" + chosen.source + ")");
        if (!chosen.warning.empty()) print_error("warning: " + input.file + ": " + chosen.warning);
    } else if (facts) {
        const std::string warning = app::code_page_warning(input.file, *facts);
        if (!warning.empty()) print_error("warning: " + warning);
    }
    if (!options.where) return true;
    const std::optional<std::vector<app::FieldFacts>> fields = app::field_facts(*table);
    if (!fields) {
        error = input.file + ": cannot be read to check --where";
        return false;
    }
    // The values are compared with the table's bytes: in the code page its text is read in.
    const std::string code_page = app::code_page_read(load);
    const std::unique_ptr<app::CodePageText> table_text =
        code_page.empty() ? nullptr : std::make_unique<app::CodePageText>(code_page);
    const std::optional<std::string> filter =
        app::checked_filter(*options.where, *fields, error, table_text.get());
    if (!filter) {
        error = input.file + ": " + error;
        return false;
    }
    load.filter = *filter;
    return true;
}

// The size and digest of the input's file, for the report. Absolute: the path may name the file
// relative to the current folder only.
void add_file_facts(const app::CliInput &input, app::TableResult &result) {
    std::error_code ignored;
    app::add_file_facts(std::filesystem::absolute(input_path(input), ignored).string(), result);
}

// The same for the input named by `argument`, which a load of its own took.
void add_input_facts(const std::string &argument, const app::CliOptions &options, app::TableResult &result) {
    std::string error;
    if (const std::optional<app::CliInput> input = app::resolve_input(argument, error, options.table.value_or("")))
        add_file_facts(*input, result);
}

// What the load found beside its table, left by an earlier load that was killed.
void print_left_behind(const std::string &table, const app::LoadReport &done) {
    for (const std::string &line : done.left_behind) print_error(table + ": " + line);
}

// Bytes of the table that are no characters of the code page it was read in.
void warn_undecodable(const std::string &file, const app::LoadOptions &load, const app::LoadReport &done) {
    if (done.undecodable == 0) return;
    print_error("warning: " + file + ": " + std::to_string(done.undecodable) + " values held bytes that are no " +
                app::code_page_read(load) + " characters; each such sequence was loaded as one U+FFFD");
}

// After a failure that lost rows (a full disk): what the table holds now, asked of the
// database, and where the load resumes; empty when the database cannot say.
std::string what_the_table_holds(app::Workflow &workflow, const std::string &target, bool atomic) {
    app::LoadReport done = workflow.report();
    const std::int32_t resume = app::last_committed_record(done);
    try {
        const app::StagingTables staging = app::staging_tables(target);
        const std::string left = atomic && app::Ora_exist(staging.staging, workflow.ADO1) != 0
                                     ? "; the staging table \"" + staging.staging +
                                           "\" could not be dropped, and the next load of the table removes it"
                                     : "";
        if (app::Ora_exist(target, workflow.ADO1) == 0) return "; the table " + target + " does not exist" + left;
        workflow.ADO1.Close();
        workflow.ADO1.SQL.Clear();
        workflow.ADO1.SQL.Add("SELECT COUNT(*) FROM " + workflow.ADO1.dialect().name(target));
        const std::optional<std::string> rows = workflow.ADO1.FirstValue();
        workflow.ADO1.Close();
        if (!rows) return left;
        const std::string holds = "; the table " + target + " now holds " + *rows + " rows";
        if (atomic) return holds + ", as before the load" + left;
        if (resume == 0) return holds + ", none of them from this load";
        const std::string record = std::to_string(resume);
        return holds + ", up to record " + record + " of the file; --append --start-after " + record +
               " loads the rest";
    } catch (const ado::EDatabaseError &) {
        // The database cannot answer either: the message stands as it is.
    }
    return "";
}

app::TableResult refused(app::TableResult result, const std::string &reason, int status = kNotLoaded) {
    result.outcome = app::TableOutcome::Refused;
    result.reason = reason;
    result.status = status;
    return result;
}

// Where a stopped load may resume: the record number of the file last sent.
std::string resume_point(const app::LoadReport &done) {
    return done.last_record > 0 ? ", up to record " + std::to_string(done.last_record) + " of the file" : "";
}

// The line after a press, and the table's result from how it ended.
app::TableResult reported(const app::CliOptions &options, app::TableResult result, app::ClickEnd end,
                          const app::LoadReport &done, const std::string &last_box, bool scripted,
                          const std::string &names_code_page) {
    const std::string &table = result.table;
    result.loaded = done.sent;
    result.deleted = done.deleted;
    result.filtered = done.filtered;
    result.filtered_counted = options.where.has_value();
    result.last_record = done.last_record;
    result.stars_null = done.stars_null;
    result.bad_values_null = done.bad_values_null;
    switch (end) {
    case app::ClickEnd::Loaded:
        for (const auto &[field, column] : done.renamed) {
            const std::string shown = app::shown_name(field, names_code_page);
            std::printf("%s: field %s loaded as %s\n", table.c_str(), shown.c_str(), column.c_str());
            result.renamed += (result.renamed.empty() ? "" : "; ") + shown + "->" + column;
        }
        std::printf("%s: %lld records %s, %lld deleted skipped", table.c_str(), static_cast<long long>(done.sent),
                    scripted ? "written" : "loaded", static_cast<long long>(done.deleted));
        if (options.where) std::printf(", %lld passed over by the filter", static_cast<long long>(done.filtered));
        if (done.stars_null > 0)
            std::printf(", %lld numbers of only * loaded as NULL", static_cast<long long>(done.stars_null));
        if (done.bad_values_null > 0)
            std::printf(", %lld values that are no number or no date loaded as NULL",
                        static_cast<long long>(done.bad_values_null));
        if (options.start_after) std::printf(", after record %s", options.start_after->c_str());
        result.index_counts = app::index_counts(done.indexes, scripted);
        std::printf("%s", result.index_counts.c_str());
        if (!result.index_counts.empty() && !scripted) std::printf(" in %.3f s", done.index_seconds);
        std::printf("\n");
        for (const app::IndexResult &index : done.indexes)
            std::printf("%s: %s\n", table.c_str(), app::index_line(index, scripted).c_str());
        result.indexes = app::indexes_text(done.indexes, scripted);
        result.index_seconds = done.index_seconds;
        std::fflush(stdout);
        result.outcome = scripted ? app::TableOutcome::Written : app::TableOutcome::Loaded;
        result.status = kLoaded;
        return result;
    case app::ClickEnd::Interrupted:
        std::fflush(stdout);
    {
        // The transfer committed what it sent before it returned. An all-or-nothing
        // load left the table as it was: there is nothing to resume.
        const bool resumable = done.last_record > 0 && !options.atomic;
        std::string line = app::interrupt_message(done.sent);
        const std::size_t state = line.find("; the table");
        if (resumable && state != std::string::npos) line.insert(state, resume_point(done));
        std::fprintf(stderr, "%s\n", line.c_str());
        if (resumable)
            print_error(table + ": the rest loads with --append --start-after " + std::to_string(done.last_record));
        result.outcome = app::TableOutcome::Interrupted;
        result.status = app::interrupted_status();
        if (resumable) {
            result.reason = resume_point(done).substr(2) + "; --append --start-after " +
                            std::to_string(done.last_record) + " loads the rest";
        }
        return result;
    }
    case app::ClickEnd::Refused:
        if (!done.file_columns.empty()) {
            const std::string reason = "the table " + table + " has the columns (" + joined(done.table_columns) +
                                       "), the file has (" + joined(done.file_columns) + "); nothing was inserted";
            print_error(result.file + ": " + reason);
            return refused(result, reason);
        }
        return refused(result, last_box);
    case app::ClickEnd::Locked:
    case app::ClickEnd::AlreadyLoaded:
        result.reason = end == app::ClickEnd::Locked
                            ? (done.holder.empty() ? "another program is loading the table"
                                                   : "being loaded by " + done.holder)
                            : std::filesystem::path(result.file).filename().string() + " was loaded whole into it before (" +
                                  app::kJournalTable + (done.holder.empty() ? "" : ", by " + done.holder) + ")";
        std::printf("%s: skipped: %s\n", table.c_str(), result.reason.c_str());
        std::fflush(stdout);
        result.outcome = app::TableOutcome::Skipped;
        result.status = kLoaded;
        return result;
    case app::ClickEnd::NotReplaced: {
        const std::string reason =
            std::string(scripted ? "the script already creates this table" : "the table exists") +
            "; --yes replaces it, --append adds to it";
        if (scripted) print_error(table + ": " + reason);
        result.outcome = app::TableOutcome::NotReplaced;
        result.reason = reason;
        result.status = kNotLoaded;
        return result;
    }
    }
    return refused(result, last_box);
}

// The file a load of `input` reads, as FFIND finds it in the input's folder.
std::string loaded_file(const app::CliInput &input) {
    app::WorkflowFolder in_folder(input.folder);
    Hstr found = nullptr;
    FFIND(input.is_path ? std::filesystem::path(input.file).filename().c_str() : app::table_file(input.name).c_str(),
          &found);
    std::error_code error;
    std::string path = std::filesystem::absolute(found != nullptr ? found : "", error).string();
    STRFREE(&found);
    return path;
}

// The journal entries of the input's file (--skip-loaded); nothing, with the reason in `error`, when it cannot be read.
std::optional<app::TableJournal> journal_of(const app::CliInput &input, ado::TADOQuery &query, std::string &error) {
    const std::string path = loaded_file(input);
    app::TableResult facts;
    app::add_file_facts(path, facts);
    if (facts.sha256.empty()) {
        error = input.file + ": cannot be read for its SHA-256 (--skip-loaded)";
        return std::nullopt;
    }
    const std::string file_name = std::filesystem::path(path).filename().string();
    return std::make_optional<app::TableJournal>(query, ado::codepage::utf8_to_cp1251(file_name), facts.size,
                                                 facts.sha256);
}

// The box of a user/password pair without its "/".
constexpr const char *kNoUserBox = "VESKAR: Неверное имя пользователя и пароль";

// What one run of the loop shares across its tables.
struct Run {
    const app::CliOptions &options;
    const app::Settings &settings;
    CliBoxes &boxes;
    app::CliSide &side;
    app::Workflow &workflow;
    Script *script;
    // After a fatal box without --keep-going, before the program ends: the summary and the report.
    std::function<void(app::TableResult)> end_at_fatal;
};

// The line after a fatal refusal of the table library: which file, and what it
// is about (`detail`, the line of its refusal, when the load handed one over).
// Returns the reason for the summary: the box's text and that.
std::string explain_fatal(const Run &run, const app::CliInput &input, const std::string &text,
                          const std::string &detail, bool more_follow) {
    std::string line = detail.empty() ? input.file + ": refused by the table library (--describe " + input.file +
                                            " shows what it reads of the file)"
                                      : detail;
    if (more_follow && !run.options.keep_going) line += "; the tables after it are not loaded (--keep-going loads them)";
    std::fprintf(stderr, "%s\n", line.c_str());
    const std::string about = detail.empty() ? "" : "; " + detail.substr(input.file.size() + 2);
    return "System: " + text + about;
}

// A fatal refusal found ahead of the load, shown as the load would show it.
app::TableResult refused_ahead(const Run &run, app::TableResult result, const app::CliInput &input,
                               const std::string &text, const std::string &detail, bool more_follow) {
    std::fflush(stdout);
    std::fprintf(stderr, "System: %s\n", text.c_str());
    return refused(std::move(result), explain_fatal(run, input, text, detail, more_follow), kFatal);
}

// --start-after beyond the file's last record: a resume point of another file.
std::optional<std::string> past_the_end(const app::CliOptions &options, const app::TableStructure &table) {
    const std::optional<app::HeaderFacts> facts = app::header_facts(table);
    if (!options.start_after || !facts || app::start_record(options) <= facts->stated_count) return std::nullopt;
    return "--start-after " + *options.start_after + " is past the end of the file, which has " +
           std::to_string(facts->stated_count) + " records; nothing was loaded";
}

// One TABLE argument: resolved, checked, pressed, and what became of it.
app::TableResult load_one(const Run &run, const std::string &argument, bool more_follow) {
    const app::CliOptions &options = run.options;
    app::TableResult result;
    result.file = argument;
    std::string error;
    std::optional<app::CliInput> input = app::resolve_input(argument, error, options.table.value_or(""));
    if (!input) {
        print_error(error);
        return refused(result, error);
    }
    result.file = input->file;
    result.table = options.table.value_or(input->name);
    if (options.report) add_file_facts(*input, result);

    app::LoadOptions load;
    std::optional<app::TableStructure> table;
    if (!prepare_load(options, run.settings, *input, load, table, error)) {
        print_error(error);
        return refused(result, error);
    }
    if (const std::optional<std::string> reason = past_the_end(options, *table)) {
        print_error(input->file + ": " + *reason);
        return refused(result, *reason);
    }
    if (run.script != nullptr) load.sink = &run.script->sink();
    std::optional<app::TableJournal> journal =
        options.skip_loaded ? journal_of(*input, run.workflow.ADO1, error) : std::nullopt;
    if (options.skip_loaded && !journal) {
        print_error(error);
        return refused(result, error);
    }
    if (journal) load.journal = &*journal;

    // Ahead of the load: with --keep-going a fatal refusal ends only this table, the
    // structure's by the library's trying face, the values' in a child process; and a
    // filter that passes nothing is found before anything is dropped.
    if (options.keep_going || options.where) {
        const app::Preflight checked = app::preflight_table(*input, *table, load);
        const std::string detail =
            checked.structure_refusal ? app::refusal_detail(input->file, *checked.structure_refusal, load.field_types,
                                                      app::code_page_read(load))
                                      : "";
        if (checked.refusal && options.keep_going)
            return refused_ahead(run, result, *input, *checked.refusal, detail, more_follow);
        if (options.where && checked.to_send == 0) {
            const std::string reason = "--where passes no record of the file; nothing was loaded and the table " +
                                       result.table + " was left as it was";
            print_error(input->file + ": " + reason);
            return refused(result, reason);
        }
    }

    run.boxes.last_box.clear();
    run.boxes.refusal_detail.clear();
    run.side.on_refusing = [&run, &input, &load](const app::Refusal &refusal) {
        run.boxes.refusal_detail = app::refusal_detail(input->file, refusal, load.field_types, app::code_page_read(load));
    };
    run.boxes.after_fatal = [&](const std::string &text) {
        const std::string reason = explain_fatal(run, *input, text, run.boxes.refusal_detail, more_follow);
        input->staged.reset();
        run.end_at_fatal(refused(result, reason, kFatal));
    };
    run.side.set_table(input->name);
    app::interrupt_begin_load(result.table, load.atomic);
    const auto done_with_boxes = [&run] {
        run.boxes.after_fatal = nullptr;
        run.side.on_refusing = nullptr;
    };
    try {
        const app::ClickEnd end = run.workflow.Button1Click(load);
        app::interrupt_end_load();
        done_with_boxes();
        print_left_behind(result.table, run.workflow.report());
        warn_undecodable(input->file, load, run.workflow.report());
        if (end == app::ClickEnd::Refused && run.boxes.last_box == kNoUserBox) {
            print_error(run.side.uid_hint());
            return refused(result, run.boxes.last_box + " (" + run.side.uid_hint() + ")");
        }
        return reported(options, result, end, run.workflow.report(), run.boxes.last_box, run.script != nullptr,
                        app::code_page_read(load));
    } catch (const ado::EDatabaseError &failure) {
        app::interrupt_end_load();
        done_with_boxes();
        run.side.progress().break_line();
        print_left_behind(result.table, run.workflow.report());
        // A refused row is named by its record of the file; the server's own text follows.
        const auto *refused_row = dynamic_cast<const app::ERecordRefused *>(&failure);
        const bool rows_lost = std::strstr(failure.what(), ado::GroupedCommit::kGroupLost) != nullptr;
        const std::string target = load.target.empty() ? ado::codepage::utf8_to_cp1251(input->name) : load.target;
        const std::string reason =
            (refused_row != nullptr ? "record " + std::to_string(refused_row->record()) + ": " : "") + failure.what() +
            (rows_lost && run.script == nullptr && run.workflow.MainConnect.Connected()
                 ? ado::codepage::cp1251_to_utf8(what_the_table_holds(run.workflow, target, load.atomic))
                 : std::string());
        print_error(input->name + ": " + reason);
        result.outcome = app::TableOutcome::Failed;
        result.reason = reason;
        result.status = kDatabaseError;
        result.loaded = run.workflow.report().sent;
        result.last_record = run.workflow.report().last_record;
        return result;
    }
}

// The end of a run: the summary after several tables, and the report; false when the report cannot be written.
bool end_run(const app::CliOptions &options, const std::string &report, const app::RunSummary &summary) {
    if (summary.tables().size() > 1) summary.print(stdout);
    if (!options.report) return true;
    std::string error;
    bool replaced = false;
    if (!app::write_report(report, summary.tables(), error, &replaced)) {
        print_error(error + "; the tables stand as said above");
        return false;
    }
    if (replaced) print_error(*options.report + ": the report that was there is replaced by this run's");
    return true;
}

// --jobs on a server: each table by a veskar-cli of its own, the user/password
// asked for once; their results make the run's summary and report, in input order.
int load_tables_at_once(const app::CliOptions &options, const app::Settings &settings,
                        const std::vector<std::string> &tables) {
    std::error_code ignored;
    const std::string report = options.report ? std::filesystem::absolute(*options.report, ignored).string() : "";
    std::optional<std::string> uid;
    if (std::getenv("VESKAR_UID") == nullptr && !settings.UidDefault)
        uid = app::prompt_without_echo("User/password: ").value_or("");
    app::RunSummary summary;
    int status = kLoaded;
    std::size_t at = 0;
    for (app::JobResult &job : app::run_jobs(options.passed_on, tables, options.jobs, uid)) {
        status = std::max(status, job.status);
        if (job.tables.empty()) {
            app::TableResult lost;
            lost.file = tables[at];
            lost.reason = "its load ended without a result";
            lost.status = job.status;
            job.tables.push_back(lost);
        }
        for (app::TableResult &table : job.tables) {
            // The loads leave the report to the run, and with it the size and digest of each file they read.
            if (options.report && !table.table.empty()) add_input_facts(tables[at], options, table);
            summary.keep(std::move(table));
        }
        ++at;
    }
    return end_run(options, report, summary) ? status : std::max(status, kNotLoaded);
}

// A finished script replaces its file when the run wrote a table and was not interrupted.
void keep_script(Script &script, const app::RunSummary &summary) {
    const std::vector<app::TableResult> &tables = summary.tables();
    const bool written = std::any_of(tables.begin(), tables.end(), [](const app::TableResult &table) {
        return table.outcome == app::TableOutcome::Written;
    });
    if (app::interrupted_status() != 0) {
        script.discard("the run was interrupted");
    } else if (!written) {
        script.discard("no table was written");
    } else {
        script.keep();
    }
}

int load_tables(const app::CliOptions &options, const app::Settings &settings, CliBoxes &boxes) {
    const std::vector<std::string> tables = app::expanded_arguments(options.tables);
    if (options.table && tables.size() > 1 && !options.append) {
        print_error("--table names one table for one input; the folder holds several files, which go into one "
                    "table only with --append");
        return kNotLoaded;
    }
    if (const std::optional<std::string> refusal = output_refusal(options, tables)) {
        print_error(*refusal);
        return kNotLoaded;
    }
    std::unique_ptr<Script> script;
    if (options.sql) {
        script = std::make_unique<Script>(*options.sql, options.assume_yes && !options.append,
                                          ado::dialect_named(options.dialect.value_or("oracle")).value());
        if (!script->open()) {
            print_error(*options.sql + ": " + script->error());
            return kNotLoaded;
        }
        if (options.native_types) script->sink().start_with(script->sink().dialect().profile().native.script_session);
    }
    const std::string base = options.base.value_or(settings.BaseDefault.value_or(""));
    if (options.jobs > 1 && tables.size() > 1 && !script) {
        if (!ado::NamesSqliteDatabase(base)) return load_tables_at_once(options, settings, tables);
        print_error("--jobs: SQLite takes one writer at a time; the tables load one at a time");
    }
    app::CliSide side(base, settings.UidDefault, isatty(STDERR_FILENO) == 1);
    const int hook = winuser::add_before_wait([&side] { side.progress().break_line(); });

    app::RunSummary summary;
    std::size_t at = 0;  // the table being loaded
    const auto skip_rest = [&](const std::string &why) {
        for (std::size_t i = at + 1; i < tables.size(); ++i) {
            summary.start();
            app::TableResult skipped;
            skipped.file = tables[i];
            skipped.reason = why;
            skipped.status = kNotLoaded;
            if (why == "no connection") print_error(tables[i] + ": not loaded: no connection");
            summary.finish(skipped);
        }
    };
    // Absolute: a fatal error ends the run while the load is in the table's folder.
    std::error_code ignored;
    const std::string report = options.report ? std::filesystem::absolute(*options.report, ignored).string() : "";
    const auto end_this_run = [&] { return end_run(options, report, summary); };
    {
        app::Workflow workflow(side);
        const Run run{options, settings, boxes, side, workflow, script.get(), [&](app::TableResult result) {
                          if (script) script->discard("the run ended at a fatal error");
                          summary.finish(std::move(result));
                          skip_rest("not tried: the run ended at the fatal error");
                          app::hand_over_results(summary.tables());
                          end_this_run();
                      }};
        for (; at < tables.size(); ++at) {
            summary.start();
            app::TableResult result = load_one(run, tables[at], at + 1 < tables.size());
            const bool interrupted = app::interrupted_status() != 0;
            // Without a connection every further press would fail the same way.
            const bool disconnected =
                result.outcome == app::TableOutcome::Failed && !script && !workflow.MainConnect.Connected();
            if (interrupted) result.status = app::interrupted_status();
            summary.finish(std::move(result));
            if (interrupted || disconnected) {
                skip_rest(interrupted ? "not tried: the run was interrupted" : "no connection");
                break;
            }
        }
        if (script) {
            script->sink().finish();
            keep_script(*script, summary);
        }
    }
    winuser::remove_before_wait(hook);
    app::hand_over_results(summary.tables());
    const bool reported_run = end_this_run();
    return reported_run ? summary.worst_status() : std::max(summary.worst_status(), kNotLoaded);
}

// The code page --encoding would read, after the rest of the description.
void describe_encoding(const app::ChosenEncoding &chosen) {
    std::printf("  text read as        %s%s\n", chosen.code_page.c_str(),
                chosen.source.empty() ? "" : (" (" + chosen.source + ")").c_str());
    if (!chosen.warning.empty()) std::printf("  warning             %s\n", chosen.warning.c_str());
}

int describe_tables(const app::CliOptions &options) {
    // Only AllTypes is wanted here: the settings' warnings are for a load.
    const app::FieldTypes types = field_types(options, app::load_settings());
    int status = kLoaded;
    const std::vector<std::string> tables = app::expanded_arguments(options.tables);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (i > 0) std::printf("\n");
        std::string error;
        const std::optional<app::CliInput> input = app::resolve_input(tables[i], error, options.table.value_or(""));
        if (!input) {
            std::fflush(stdout);
            print_error(error);
            status = std::max(status, kNotLoaded);
            continue;
        }
        app::DescribeOptions describe;
        describe.types = types;
        describe.dialect = ado::dialect_named(options.dialect.value_or("oracle")).value();
        describe.rename_fields = options.rename_fields;
        describe.bad_values = bad_values(options);
        describe.native_types = options.native_types;
        describe.indexes = options.indexes;
        for (const std::string &file : options.index_files) {
            std::error_code ignored;
            describe.index_files.push_back(std::filesystem::absolute(file, ignored).string());
        }
        std::optional<app::ChosenEncoding> chosen;
        if (options.encoding) {
            const std::string file = input_path(*input);
            chosen = app::choose_encoding(*options.encoding, file, app::read_header_facts(file));
            describe.code_page = chosen->code_page;
        }
        status = std::max(status, app::describe_table(*input, options.table.value_or(""), stdout, describe));
        if (chosen) describe_encoding(*chosen);
    }
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    // ODBC drivers without wide-character entry points convert by the locale.
    std::setlocale(LC_ALL, "");

    std::string error;
    const auto options = app::parse_cli_options(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "veskar-cli: %s\nTry 'veskar-cli --help'.\n", error.c_str());
        return kNotLoaded;
    }
    if (options->help) {
        std::fputs(app::cli_help().c_str(), stdout);
        return 0;
    }
    if (options->version) {
        std::printf("veskar-cli (%s) %s\n", VESKAR_NAME, VESKAR_VERSION);
        return 0;
    }
    if (!app::started_by_a_run())
        for (const std::string &line : options->turned_off) print_error(line);

    app::install_interrupt_handler();
    auto boxes = std::make_unique<CliBoxes>(options->assume_yes);
    CliBoxes &cli_boxes = *boxes;
    winuser::install(std::move(boxes));
    try {
        if (options->describe) return describe_tables(*options);
        const app::Settings settings = app::load_settings();
        for (const std::string &warning : settings.warnings) print_error("warning: " + warning);
        return load_tables(*options, settings, cli_boxes);
    } catch (const std::exception &failure) {
        // Not the database's: nothing of the load can be trusted to go on.
        print_error(failure.what());
        return kFatal;
    }
}
