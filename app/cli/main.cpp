// veskar-cli: loads the named tables from a terminal or a script, as presses of "OK !" would.
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/cp866.h"
#include "app/cli/describe.h"
#include "app/cli/encoding.h"
#include "app/load/code_page_text.h"
#include "app/cli/exit_status.h"
#include "app/cli/inputs.h"
#include "app/cli/interrupt.h"
#include "app/cli/options.h"
#include "app/cli/side.h"
#include "app/cli/sql.h"
#include "app/cli/table_facts.h"
#include "app/cli/where.h"
#include "app/load/prepare.h"
#include "app/load/refused_record.h"
#include "app/load/settings.h"
#include "app/cli/version.h"
#include "app/load/workflow.h"
#include "platform/ado.h"
#include "platform/ado_codepage.h"
#include "platform/ado_grouped_commit.h"
#include "boxes/winuser.h"

namespace {

using app::exit_status::kDatabaseError;
using app::exit_status::kFatal;
using app::exit_status::kLoaded;
using app::exit_status::kNotLoaded;

// The terminal's boxes. After an error box (the fatal one, which ends the
// program), the line of the refusal the load handed over says what it refuses
// (the box keeps its own text), and after_fatal runs.
class CliBoxes : public winuser::Backend {
public:
    explicit CliBoxes(bool assume_yes) : console_(assume_yes) {}
    int show(const std::string &text, const std::string &caption, unsigned flags) override {
        const int answer = console_.show(text, caption, flags);
        if ((flags & MB_ICONERROR) != 0) {
            if (!refusal_detail.empty()) std::fprintf(stderr, "%s\n", refusal_detail.c_str());
            if (after_fatal) after_fatal();
        }
        return answer;
    }
    void beep(unsigned kind) override { console_.beep(kind); }

    std::string refusal_detail;  // for the fatal box that follows a refusal
    std::function<void()> after_fatal;

private:
    winuser::ConsoleBackend console_;
};

void print_error(const std::string &text) { std::fprintf(stderr, "veskar-cli: %s\n", text.c_str()); }

std::string joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The script of --sql: its file, or standard output with the messages moved to standard error.
class Script {
public:
    Script(const std::string &path, bool replace, ado::DialectKind dialect) {
        if (path == "-") {
            std::fflush(stdout);
            const int copy = dup(STDOUT_FILENO);
            out_ = copy >= 0 ? fdopen(copy, "w") : nullptr;
            if (out_ != nullptr) dup2(STDERR_FILENO, STDOUT_FILENO);
        } else {
            out_ = std::fopen(path.c_str(), "w");
        }
        if (out_ != nullptr) sink_ = std::make_unique<app::ScriptSink>(out_, path == "-" ? "standard output" : path, replace, dialect);
    }
    ~Script() {
        if (out_ != nullptr) std::fclose(out_);
    }
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    bool open() const { return out_ != nullptr; }
    app::ScriptSink &sink() { return *sink_; }

private:
    std::FILE *out_ = nullptr;
    std::unique_ptr<app::ScriptSink> sink_;
};

// The file of the input, as a path from the current folder (its .cpg file lies beside it).
std::string input_path(const app::CliInput &input) { return input.is_path ? input.file : app::table_file(input.name); }

// What the command line adds to the press for one input; false when it refuses the input.
// --all-types, or the setting AllTypes=1.
app::FieldTypes field_types(const app::CliOptions &options, const app::Settings &settings) {
    return options.all_types || settings.AllTypes ? app::FieldTypes::All : app::FieldTypes::CharacterNumericDate;
}

// The structure, read once here, serves the load's checks too.
bool prepare_load(const app::CliOptions &options, const app::CliInput &input, app::LoadOptions &load,
                  std::optional<app::TableStructure> &table) {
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

    app::read_input_structure(input, table);
    load.structure = &*table;
    const std::optional<app::HeaderFacts> facts = app::header_facts(*table);
    load.exact = options.exact;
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
        print_error(input.file + ": cannot be read to check --where");
        return false;
    }
    std::string error;
    // The values are compared with the table's bytes: in the code page its text is read in.
    const std::string code_page = app::code_page_read(load);
    const std::unique_ptr<app::CodePageText> table_text =
        code_page.empty() ? nullptr : std::make_unique<app::CodePageText>(code_page);
    const std::optional<std::string> filter =
        app::checked_filter(*options.where, *fields, error, table_text.get());
    if (!filter) {
        print_error(input.file + ": " + error);
        return false;
    }
    load.filter = *filter;
    return true;
}

// Bytes of the table that are no characters of the code page it was read in.
void warn_undecodable(const std::string &file, const app::LoadOptions &load, const app::LoadReport &done) {
    if (done.undecodable == 0) return;
    print_error("warning: " + file + ": " + std::to_string(done.undecodable) + " values held bytes that are no " +
                app::code_page_read(load) + " characters; each such byte was loaded as U+FFFD");
}

// What the load found beside its table, left by an earlier load that was killed.
void print_left_behind(const std::string &table, const app::LoadReport &done) {
    for (const std::string &line : done.left_behind) print_error(table + ": " + line);
}

// After a failure that lost rows (a full disk): what the table holds now, asked of the
// database; empty when it cannot say.
std::string what_the_table_holds(app::Workflow &workflow, const std::string &target) {
    try {
        if (app::Ora_exist(target, workflow.ADO1) == 0) return "; the table " + target + " does not exist";
        workflow.ADO1.Close();
        workflow.ADO1.SQL.Clear();
        workflow.ADO1.SQL.Add("SELECT COUNT(*) FROM " + target);
        const std::optional<std::string> rows = workflow.ADO1.FirstValue();
        workflow.ADO1.Close();
        if (rows) return "; the table " + target + " now holds " + *rows + " rows";
    } catch (const ado::EDatabaseError &) {
        // The database cannot answer either: the message stands as it is.
    }
    return "";
}

// The line after a load, or why it was not one.
int report(const app::CliOptions &options, const app::CliInput &input, app::ClickEnd end,
           const app::LoadReport &done, bool scripted) {
    const std::string table = options.table.value_or(input.name);
    switch (end) {
    case app::ClickEnd::Loaded:
        for (const auto &[field, column] : done.renamed)
            std::printf("%s: field %s loaded as %s\n", table.c_str(), app::shown_cp866(field).c_str(), column.c_str());
        std::printf("%s: %lld records loaded, %lld deleted skipped", table.c_str(), static_cast<long long>(done.sent),
                    static_cast<long long>(done.deleted));
        if (options.where) std::printf(", %lld passed over by the filter", static_cast<long long>(done.filtered));
        std::printf("\n");
        std::fflush(stdout);
        return kLoaded;
    case app::ClickEnd::Interrupted:
        std::fflush(stdout);
        // The transfer committed what it sent before it returned.
        std::fprintf(stderr, "%s\n", app::interrupt_message(done.sent).c_str());
        return app::interrupted_status();
    case app::ClickEnd::Refused:
        if (!done.file_columns.empty()) {
            print_error(input.file + ": the table " + table + " has the columns (" + joined(done.table_columns) +
                        "), the file has (" + joined(done.file_columns) + "); nothing was inserted");
        }
        return kNotLoaded;
    case app::ClickEnd::NotReplaced:
        if (scripted) print_error(table + ": the script already creates this table; --yes replaces it, --append adds to it");
        return kNotLoaded;
    }
    return kNotLoaded;
}

int load_tables(const app::CliOptions &options, const app::Settings &settings, CliBoxes &boxes) {
    std::unique_ptr<Script> script;
    if (options.sql) {
        script = std::make_unique<Script>(*options.sql, options.assume_yes && !options.append,
                                          ado::dialect_named(options.dialect.value_or("oracle")).value());
        if (!script->open()) {
            print_error(*options.sql + ": " + std::strerror(errno));
            return kNotLoaded;
        }
    }
    app::CliSide side(options.base.value_or(settings.BaseDefault.value_or("")), settings.UidDefault,
                      isatty(STDERR_FILENO) == 1);
    const int hook = winuser::add_before_wait([&side] { side.progress().break_line(); });

    int status = kLoaded;
    {
        app::Workflow workflow(side);
        for (std::size_t i = 0; i < options.tables.size() && app::interrupted_status() == 0; ++i) {
            std::string error;
            std::optional<app::CliInput> input = app::resolve_input(options.tables[i], error);
            if (!input) {
                print_error(error);
                status = std::max(status, kNotLoaded);
                continue;
            }
            boxes.after_fatal = [&input] { input->staged.reset(); };
            const app::FieldTypes types = field_types(options, settings);
            side.on_refusing = [&boxes, &input, types](const app::Refusal &refusal) {
                boxes.refusal_detail = app::refusal_detail(input->file, refusal, types);
            };

            app::LoadOptions load;
            std::optional<app::TableStructure> table;
            if (!prepare_load(options, *input, load, table)) {
                boxes.after_fatal = nullptr;
                side.on_refusing = nullptr;
                status = std::max(status, kNotLoaded);
                continue;
            }
            if (script) load.sink = &script->sink();
            load.field_types = types;
            load.rename_fields = options.rename_fields;
            side.set_table(input->name);
            app::interrupt_begin_load(options.table.value_or(input->name), load.atomic);
            try {
                const app::ClickEnd end = workflow.Button1Click(load);
                app::interrupt_end_load();
                print_left_behind(options.table.value_or(input->name), workflow.report());
                warn_undecodable(input->file, load, workflow.report());
                status = std::max(status, report(options, *input, end, workflow.report(), script != nullptr));
                if (app::interrupted_status() != 0) status = app::interrupted_status();
            } catch (const ado::EDatabaseError &failure) {
                app::interrupt_end_load();
                side.progress().break_line();
                print_left_behind(options.table.value_or(input->name), workflow.report());
                // A refused row is named by its record of the file; the server's own text follows.
                const auto *refused = dynamic_cast<const app::ERecordRefused *>(&failure);
                const bool rows_lost = std::strstr(failure.what(), ado::GroupedCommit::kGroupLost) != nullptr;
                const std::string target = load.target.empty() ? ado::codepage::utf8_to_cp1251(input->name) : load.target;
                print_error(input->name + ": " +
                            (refused != nullptr ? "record " + std::to_string(refused->record()) + ": " : "") +
                            failure.what() +
                            (rows_lost && !script && workflow.MainConnect.Connected()
                                 ? ado::codepage::cp1251_to_utf8(what_the_table_holds(workflow, target))
                                 : std::string()));
                status = std::max(status, kDatabaseError);
                if (!script && !workflow.MainConnect.Connected()) {
                    // Without a connection every further press would fail the same way.
                    for (std::size_t j = i + 1; j < options.tables.size(); ++j)
                        print_error(options.tables[j] + ": not loaded: no connection");
                    break;
                }
            }
            boxes.after_fatal = nullptr;
            side.on_refusing = nullptr;
        }
        if (script) script->sink().finish();
    }
    winuser::remove_before_wait(hook);
    return status;
}

// The code page --encoding would read, after the rest of the description.
void describe_encoding(const std::string &requested, const app::CliInput &input) {
    const std::string file = input_path(input);
    const app::ChosenEncoding chosen = app::choose_encoding(requested, file, app::read_header_facts(file));
    std::printf("  text read as        %s%s\n", chosen.code_page.c_str(),
                chosen.source.empty() ? "" : (" (" + chosen.source + ")").c_str());
    if (!chosen.warning.empty()) std::printf("  warning             %s\n", chosen.warning.c_str());
}

int describe_tables(const app::CliOptions &options) {
    // Only AllTypes is wanted here: the settings' warnings are for a load.
    const app::FieldTypes types = field_types(options, app::load_settings());
    int status = kLoaded;
    for (std::size_t i = 0; i < options.tables.size(); ++i) {
        if (i > 0) std::printf("\n");
        std::string error;
        const std::optional<app::CliInput> input = app::resolve_input(options.tables[i], error);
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
        status = std::max(status, app::describe_table(*input, options.table.value_or(""), stdout, describe));
        if (options.encoding) describe_encoding(*options.encoding, *input);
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
