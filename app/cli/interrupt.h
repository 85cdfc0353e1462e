// Ctrl-C, SIGTERM and SIGHUP in veskar-cli. While a load changes the
// database, the first one asks it to stop after the statement in flight;
// before that, and at a second one, the program ends at once. Either way one
// line on standard error says what the table holds ("KADR: interrupted after
// 120 records; the table is incomplete"), never counting a record that is not
// committed, and the exit status is 128 + the first signal's number (130 for
// Ctrl-C, 143 for SIGTERM, 129 for SIGHUP).
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

namespace app {

void install_interrupt_handler();

// Set by the first signal that asks a load to stop.
const volatile std::sig_atomic_t *interrupt_requested();

// 128 + the number of the first signal that came; 0 when none did.
int interrupted_status();

// The load of `table` (UTF-8) begins; the database is not changed yet. With
// `atomic` the table stays as it was whatever the load does before its end.
void interrupt_begin_load(const std::string &table, bool atomic);
// From now on the load changes the database; the table is still as it was.
void interrupt_load_changing();
// The table was made anew and holds no row.
void interrupt_load_created();
// The transfer begins, with everything sent before it committed.
void interrupt_transfer_started();
// The load ended: a signal ends the program at once, with no line.
void interrupt_end_load();

// The line for a load that stopped after `records` committed records.
std::string interrupt_message(std::int64_t records);

}  // namespace app
