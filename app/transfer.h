// The record transfer: one insert statement per visible record, with the progress bar.
#pragma once

#include <string>

#include "app/load_options.h"
#include "app/operator_side.h"
#include "platform/ado.h"

namespace app {

// Opens the table, sends every record not marked deleted through the query,
// shows the end message, closes the table. A refused statement leaves by
// EDatabaseError with the table still open and the bar still shown.
void Transfer(const std::string &name, ado::TADOQuery &query, OperatorSide &side);

// The same for the table `name` into `target`, through `sink`, with the
// options' filter and stop request; an interrupted transfer shows no end
// message. Fills the report's counts.
void Transfer(const std::string &name, const std::string &target, StatementSink &sink, OperatorSide &side,
              const LoadOptions &options, LoadReport &report);

}  // namespace app
