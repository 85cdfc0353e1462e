// Checking a table before its load: its structure by the trying face, its records in a child process.
#include "app/cli/preflight.h"

#include "app/cli/child.h"
#include "app/load/prepare.h"
#include "app/load/transfer.h"
#include "app/load/value_pass.h"
#include "platform/ado_codepage.h"

namespace app {

Preflight preflight_table(const CliInput &input, const TableStructure &table, const LoadOptions &load) {
    Preflight result;
    const std::string name = ado::codepage::utf8_to_cp1251(input.name);
    if (input_refusal(name, load.folder)) return result;
    CreateStatement create;
    // The load's own checks: its script's dialect where it has one, and the renaming it asks for.
    const ado::Dialect dialect = load.sink != nullptr ? load.sink->dialect() : ado::Dialect();
    FieldRenaming renaming{dialect.max_identifier_length(), {}};
    if (std::optional<Refusal> refused = check_create(table, load.target.empty() ? name : load.target,
                                                      load.field_types, create, dialect,
                                                      load.rename_fields ? &renaming : nullptr)) {
        result.refusal = refused->text;
        result.structure_refusal = std::move(refused);
        return result;
    }
    const ChildResult checked = run_in_child(load.folder, [&](int fd) {
        if (Values_need_check(table, load.field_types)) Check_values(name, load);
        Pass_values_or_refuse(name, table, load);
        send_piece(fd, std::to_string(Count_records_to_send(name, load)));
    });
    result.refusal = checked.refusal;
    if (!checked.refusal && checked.pieces.size() == 1) result.to_send = std::stoll(checked.pieces[0]);
    return result;
}

}  // namespace app
