// Describing a table file: the header facts here, the library's reading in child processes.
#include "app/cli/describe.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "app/cli/child.h"
#include "app/cli/cp866.h"
#include "app/cli/table_facts.h"
#include "app/load/deleted_count.h"
#include "app/load/identifier.h"
#include "app/load/prepare.h"
#include "app/load/transfer.h"
#include "app/cli/exit_status.h"
#include "app/load/workflow_folder.h"
#include "dbf/dbf.h"
#include "platform/ado_codepage.h"
#include "toolkit/text.h"

namespace app {

namespace {

using exit_status::kFatal;
constexpr int kRefused = exit_status::kNotLoaded;

std::string hex(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// A refusal by the load's input checks, in the box's words.
std::optional<std::string> input_refusal(const CliInput &input) {
    const std::string name = ado::codepage::utf8_to_cp1251(input.name);
    if (ISBLANK(name.c_str())) return "VESKAR: Не задано имя таблицы !";
    if (!is_plain_identifier(name)) return "VESKAR: Неверное имя таблицы !";
    WorkflowFolder in_folder(input.folder);
    if (!FEXIST((name + ".dbf").c_str())) return "VESKAR: Нет файла " + input.name + ".dbf !";
    return std::nullopt;
}

void print_fields(std::FILE *out, const std::vector<FieldFacts> &fields, FieldTypes types) {
    std::fprintf(out, "  fields              %zu\n", fields.size());
    for (const FieldFacts &field : fields) {
        const char *skipped = types == FieldTypes::All && field.system ? "  skipped: system field" : "";
        std::fprintf(out, "    %-10s %-2s %5s %s%s\n", shown_cp866(field.name).c_str(), shown_cp866(field.type).c_str(),
                     field.length.c_str(), field.decimals.c_str(), skipped);
    }
}

void print_header(std::FILE *out, const HeaderFacts &facts) {
    const std::optional<std::string> page = code_page_name(facts.code_page);
    const std::string named = facts.code_page == 0 ? " (none marked)" : page ? " (" + *page + ")" : " (unknown)";
    std::fprintf(out, "  version byte        %s\n", hex(facts.version).c_str());
    std::fprintf(out, "  code-page byte      %s%s\n", hex(facts.code_page).c_str(), named.c_str());
    std::fprintf(out, "  records in header   %lld\n", static_cast<long long>(facts.stated_count));
}

}  // namespace

int describe_table(const CliInput &input, const std::string &target, std::FILE *out, const DescribeOptions &options) {
    const FieldTypes types = options.types;
    const ado::Dialect dialect(options.dialect);
    std::fprintf(out, "%s\n", input.file.c_str());
    std::string path = input.file;
    if (!input.is_path) {
        WorkflowFolder in_folder(input.folder);
        path = table_file(input.name);
    }
    if (const std::optional<HeaderFacts> facts = read_header_facts(path)) print_header(out, *facts);
    if (const std::optional<std::string> refusal = input_refusal(input)) {
        std::fprintf(out, "  refused             %s\n", refusal->c_str());
        return kRefused;
    }
    const std::string name = input.name;
    const std::string table = ado::codepage::utf8_to_cp1251(target.empty() ? input.name : target);

    // The counts, as the engine opens the table.
    const ChildResult counts = run_in_child(input.folder, [&](int fd) {
        Dbfuse(name.c_str(), nullptr, nullptr, 0);
        const std::int64_t count = Dbfcount();
        send_piece(fd, std::to_string(count));
        send_piece(fd, std::to_string(count_deleted_records(count)));
        Dbf_close(nullptr);
    });
    if (counts.pieces.size() == 2) {
        std::fprintf(out, "  records by size     %s\n", counts.pieces[0].c_str());
        std::fprintf(out, "  deleted records     %s\n", counts.pieces[1].c_str());
    }
    const std::optional<std::vector<FieldFacts>> fields = read_fields(path);
    if (fields) print_fields(out, *fields, types);

    // The create statement, with the load's checks in the load's order.
    const ChildResult create = run_in_child(input.folder, [&](int fd) {
        FieldRenaming renaming{dialect.max_identifier_length(), {}};
        const std::optional<std::string> description =
            Dbfstruct(name + ".dbf", options.rename_fields ? &renaming : nullptr, types);
        const std::string statement = Ora_creat_statement(table, description, types, dialect);
        Dbfcheck(name.c_str());
        LoadOptions checks;
        checks.field_types = types;
        Check_values(name, checks);
        send_piece(fd, statement);
        for (const auto &[field, column] : renaming.renamed) {
            send_piece(fd, field);
            send_piece(fd, column);
        }
    });
    if (create.refusal || create.pieces.empty()) {
        std::fprintf(out, "  refused             System: %s\n", create.refusal.value_or("").c_str());
        const std::string detail = refusal_detail(input.file, create.refusal.value_or(""), fields);
        if (!detail.empty()) std::fprintf(out, "                      %s\n", detail.c_str());
        return kFatal;
    }
    for (std::size_t i = 1; i + 1 < create.pieces.size(); i += 2) {
        std::fprintf(out, "  renamed             %s -> %s\n", shown_cp866(create.pieces[i]).c_str(),
                     create.pieces[i + 1].c_str());
    }
    std::fprintf(out, "  %s\n", ado::codepage::cp1251_to_utf8(create.pieces[0]).c_str());
    return exit_status::kLoaded;
}

}  // namespace app
