// The load workflow behind the button "OK !", shared by the window and the terminal.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/load/load_options.h"
#include "app/load/operator_side.h"
#include "platform/ado.h"

namespace app {

// How a click ended when it did not leave by an exception.
enum class ClickEnd {
    Loaded,       // the table was created and filled
    Refused,      // an input was refused; nothing was sent
    NotReplaced,  // the table exists and the operator did not confirm
    Interrupted,  // the transfer stopped on request; the table holds what was sent
    Locked,         // with skip_locked: another program is loading the table; nothing was done
    AlreadyLoaded,  // with a journal: the file was loaded whole into the table before; nothing was done
};

struct CreateStatement;  // the statements that make the table, built from the file
class TableClaim;
struct PlannedIndex;     // an index file of the table and what becomes of it

class Workflow {
public:
    explicit Workflow(OperatorSide &side) : side_(side) {}

    // The whole load. Database errors leave as ado::EDatabaseError, with what
    // was done before staying done; failures of the table library end the
    // program through SYSERR.
    ClickEnd Button1Click();
    // The same load with what the command line adds (the window passes none).
    ClickEnd Button1Click(const LoadOptions &options);
    // What the last click did.
    const LoadReport &report() const { return report_; }

    ado::TADOConnection MainConnect;
    ado::TADOQuery ADO1{MainConnect};
    ado::TADOQuery ADO2{MainConnect};  // on the same connection; no operation uses it

private:
    ClickEnd load_atomically(const std::string &name, const std::string &target, const CreateStatement &create,
                             bool exists, StatementSink &sink, const LoadOptions &options,
                             std::vector<PlannedIndex> &indexes);
    // Takes the server's lock and the claim of `target`; a ClickEnd when the click ends there.
    std::optional<ClickEnd> hold_target(const std::string &target, const LoadOptions &options,
                                        std::unique_ptr<ado::TableLoadLock> &load_lock,
                                        std::unique_ptr<TableClaim> &claim);
    // The rows the table holds; -1 when the database gives no number.
    std::int64_t count_rows(const std::string &target);
    void record_whole_load(const std::string &target, std::int64_t rows_before, TableClaim *claim,
                           const LoadOptions &options);
    // A stop before the table changed; what was sent is committed.
    ClickEnd interrupted(StatementSink &sink);

    OperatorSide &side_;
    LoadReport report_;
};

// The connection string from its pieces, each value quoted as it needs.
std::string connection_string(const std::string &user, const std::string &password, const std::string &base);

}  // namespace app
