// Describing a table file: the library's trying reader for the structure and the create check, a child process for --all-types' value check.
#include "app/cli/describe.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/cli/child.h"
#include "app/cli/index_lines.h"
#include "app/cli/cp866.h"
#include "app/cli/table_facts.h"
#include "app/load/deleted_count.h"
#include "app/load/prepare.h"
#include "app/load/table_indexes.h"
#include "app/load/transfer.h"
#include "app/load/value_pass.h"
#include "app/cli/exit_status.h"
#include "app/load/workflow_folder.h"
#include "dbf/dbf.h"
#include "platform/ado_codepage.h"

namespace app {

namespace {

using exit_status::kFatal;
constexpr int kRefused = exit_status::kNotLoaded;

std::string hex(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// The records marked deleted, as the engine opens the table (its structure was checked).
std::int64_t deleted_records(const CliInput &input) {
    WorkflowFolder in_folder(input.folder);
    Dbfuse(input.name.c_str(), nullptr, nullptr, 0);
    const std::int64_t deleted = count_deleted_records(Dbfcount());
    Dbf_close(nullptr);
    return deleted;
}

// Why reading the values of a load with --all-types would end it (a memo file
// missing or damaged, a value it cannot read); nothing when it would not. That
// reading ends the program through SYSERR, so it runs in a child process.
std::optional<std::string> value_refusal(const CliInput &input, const TableStructure &table, FieldTypes types,
                                         const ado::Dialect &dialect) {
    if (!Values_need_check(table, types)) return std::nullopt;
    const ChildResult checked = run_in_child(input.folder, [&](int fd) {
        LoadOptions checks;
        checks.field_types = types;
        Check_values(input.name, checks, &dialect);
        send_piece(fd, "checked");
    });
    if (checked.refusal || checked.pieces.empty()) return checked.refusal.value_or("");
    return std::nullopt;
}

void print_fields(std::FILE *out, const std::vector<FieldFacts> &fields, FieldTypes types,
                  const std::string &code_page) {
    std::fprintf(out, "  fields              %zu\n", fields.size());
    for (const FieldFacts &field : fields) {
        const char *skipped = types == FieldTypes::All && field.system ? "  skipped: system field" : "";
        std::fprintf(out, "    %-10s %-2s %5s %s%s\n", shown_name(field.name, code_page).c_str(), shown_cp866(field.type).c_str(),
                     field.length.c_str(), field.decimals.c_str(), skipped);
    }
}

// What the load would make NULL, when anything.
void print_value_counts(std::FILE *out, const ValueCounts &counts) {
    if (counts.stars > 0) std::fprintf(out, "  numbers of only *   %lld (loaded as NULL)\n", static_cast<long long>(counts.stars));
    if (counts.bad > 0)
        std::fprintf(out, "  bad values          %lld (loaded as NULL: --bad-values null)\n",
                     static_cast<long long>(counts.bad));
}

void print_header(std::FILE *out, const HeaderFacts &facts) {
    const std::optional<std::string> page = code_page_name(facts.code_page);
    const std::string named = facts.code_page == 0 ? " (none marked)" : page ? " (" + *page + ")" : " (unknown)";
    std::fprintf(out, "  version byte        %s\n", hex(facts.version).c_str());
    std::fprintf(out, "  code-page byte      %s%s\n", hex(facts.code_page).c_str(), named.c_str());
    if (!facts.language_driver.empty())
        std::fprintf(out, "  language driver     %s\n", facts.language_driver.c_str());
    std::fprintf(out, "  records in header   %lld\n", static_cast<long long>(facts.stated_count));
}

// The index statements the load would run after the rows, and a line for
// each index file it would pass over or make no index of.
void print_indexes(std::FILE *out, const CliInput &input, const TableStructure &table, const std::string &into,
                   const CreateStatement &create, const ado::Dialect &dialect, const DescribeOptions &options) {
    LoadOptions load;
    load.indexes = options.indexes;
    load.index_files = options.index_files;
    std::vector<PlannedIndex> plans;
    {
        WorkflowFolder in_folder(input.folder);
        plans = plan_indexes(load, table, into, create.columns, dialect);
    }
    for (const PlannedIndex &plan : plans) {
        const IndexResult &index = plan.result;
        // The statement is written as the load sends it (cp1251); the line is the load's own (UTF-8).
        const std::string line =
            index.fate == IndexFate::Made
                ? ado::codepage::cp1251_to_utf8(
                      dialect.index_statement(dialect.name(index.name), dialect.name(into), index.parts, false)) +
                      "  -- from " + index.file
                : index_line(index, false);
        std::fprintf(out, "  %s\n", line.c_str());
    }
}

}  // namespace

int describe_table(const CliInput &input, const std::string &target, std::FILE *out, const DescribeOptions &options) {
    const FieldTypes types = options.types;
    const ado::Dialect dialect(options.dialect);
    std::fprintf(out, "%s\n", input.file.c_str());
    std::optional<TableStructure> read;
    read_input_structure(input, read);
    const TableStructure &table = *read;
    if (const std::optional<HeaderFacts> facts = header_facts(table)) print_header(out, *facts);
    if (const std::optional<Refusal> refusal = input_refusal(ado::codepage::utf8_to_cp1251(input.name), input.folder)) {
        std::fprintf(out, "  refused             VESKAR: %s\n", refusal->text.c_str());
        return kRefused;
    }
    if (table.reached(DBF_CHECKED)) {
        std::fprintf(out, "  records by size     %lld\n", static_cast<long long>(table.read().records));
        std::fprintf(out, "  deleted records     %lld\n", static_cast<long long>(deleted_records(input)));
    }
    const std::optional<std::vector<FieldFacts>> fields = field_facts(table);
    if (fields) print_fields(out, *fields, types, options.code_page);

    // The create statement, with the load's checks in the load's order.
    const std::string into = ado::codepage::utf8_to_cp1251(target.empty() ? input.name : target);
    CreateStatement create;
    FieldRenaming renaming{dialect.max_identifier_length(), {}, options.code_page};
    if (const std::optional<Refusal> refusal =
            check_create(table, into, types, create, dialect, options.rename_fields ? &renaming : nullptr, {},
                         options.native_types)) {
        std::fprintf(out, "  refused             System: %s\n", refusal->text.c_str());
        const std::string detail = refusal_detail(input.file, *refusal, types, options.code_page);
        if (!detail.empty()) std::fprintf(out, "                      %s\n", detail.c_str());
        return kFatal;
    }
    if (const std::optional<std::string> refusal = value_refusal(input, table, types, dialect)) {
        // The columns every field would have, beside the value that refuses the load.
        std::fprintf(out, "  %s\n", ado::codepage::cp1251_to_utf8(create.statement).c_str());
        std::fprintf(out, "  refused             System: %s\n", refusal->c_str());
        return kFatal;
    }
    if (table.reached(DBF_CHECKED)) {
        LoadOptions pass;
        pass.field_types = types;
        pass.bad_values = options.bad_values;
        pass.native_types = options.native_types;
        ValueFindings values;
        {
            WorkflowFolder in_folder(input.folder);
            values = Pass_values(input.name, table, pass);
        }
        if (values.refused) {
            std::fprintf(out, "  refused             System: %s\n", bad_value_text(input.name, *values.refused).c_str());
            return kFatal;
        }
        print_value_counts(out, values.counts);
        if (std::any_of(values.widened.begin(), values.widened.end(), [](int length) { return length > 0; }))
            check_create(table, into, types, create, dialect, options.rename_fields ? &renaming : nullptr,
                         values.widened, options.native_types);
    }
    for (const auto &[field, column] : renaming.renamed)
        std::fprintf(out, "  renamed             %s -> %s\n", shown_name(field, options.code_page).c_str(),
                     column.c_str());
    std::fprintf(out, "  %s\n", ado::codepage::cp1251_to_utf8(create.statement).c_str());
    if (options.indexes || !options.index_files.empty()) print_indexes(out, input, table, into, create, dialect, options);
    return exit_status::kLoaded;
}

}  // namespace app
