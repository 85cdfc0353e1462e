// The record transfer: one insert statement per visible record, with the progress bar.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/load/load_options.h"
#include "app/load/operator_side.h"
#include "app/load/prepare.h"
#include "app/load/table_structure.h"
#include "platform/ado.h"

namespace app {

// Opens the table, sends every record not marked deleted through the query,
// shows the end message, closes the table. A refused statement leaves by
// EDatabaseError with the table still open and the bar still shown.
void Transfer(const std::string &name, ado::TADOQuery &query, OperatorSide &side);

// With FieldTypes::All and a table that has memo, logical, date-time or
// integer fields: opens the table and its memo file and builds the statement
// of every record the transfer would send (those the options' filter passes),
// sending nothing, so that a missing or damaged memo file or a value the load
// refuses ends the program (through SYSERR) before anything changes the
// database. Closes the table again.
void Check_values(const std::string &name, const LoadOptions &options);

// Opens the table `name` as the transfer does, positioned on the first
// record it would send (the options' filter, after options.start_after);
// the caller closes it with Dbf_close.
void Open_transfer_table(const std::string &name, const LoadOptions &options);

// Opens the table as the transfer does and counts the records it would send
// (those not marked deleted that the options' filter passes); closes it again.
std::int64_t Count_records_to_send(const std::string &name, const LoadOptions &options);

// Whether Check_values has anything to read in the table: a field of a type
// whose values can be refused only by reading them (field_types.h).
bool Values_need_check(const TableStructure &table, FieldTypes types);

// The same for the table `name` into `target`, through `sink`, with the
// options' filter and stop request; an interrupted transfer shows no end
// message. Fills the report's counts. The statements are written for the
// sink's dialect, with `columns` (when given) as the column names.
// `finish`, when given, runs once every record is sent, before the end
// message; when it returns false the transfer counts as interrupted.
void Transfer(const std::string &name, const std::string &target, StatementSink &sink, OperatorSide &side,
              const LoadOptions &options, LoadReport &report, const std::function<bool()> &finish = {},
              const std::vector<std::string> &columns = {});

// The record of the last row of the report's transfer known to be committed
// (0: none), by the process's count of committed statements: where a load
// that lost its uncommitted rows resumes. Drops the rows known committed.
std::int32_t last_committed_record(LoadReport &report);

}  // namespace app
