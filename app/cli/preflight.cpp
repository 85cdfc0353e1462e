// Checking a table in a child process before its load.
#include "app/cli/preflight.h"

#include "app/cli/child.h"
#include "app/load/identifier.h"
#include "app/load/transfer.h"
#include "app/load/workflow.h"
#include "platform/ado_codepage.h"
#include "toolkit/text.h"

namespace app {

Preflight preflight_table(const CliInput &input, const LoadOptions &load) {
    const std::string name = ado::codepage::utf8_to_cp1251(input.name);
    const std::string target = load.target.empty() ? name : load.target;
    const ChildResult checked = run_in_child(load.folder, [&](int fd) {
        if (ISBLANK(name.c_str()) || !is_plain_identifier(name) || !FEXIST((name + ".dbf").c_str())) return;
        Check_table_file(name, target, load);
        send_piece(fd, std::to_string(Count_records_to_send(name, load)));
    });
    Preflight result;
    result.refusal = checked.refusal;
    if (!checked.refusal && checked.pieces.size() == 1) result.to_send = std::stoll(checked.pieces[0]);
    return result;
}

}  // namespace app
