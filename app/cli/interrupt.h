// Ctrl-C in veskar-cli: the first one during a transfer stops it after the
// statement in flight; a second one, or one outside a transfer, ends the
// program at once with status 130.
#pragma once

#include <csignal>

namespace app {

void install_interrupt_handler();

// Set by the first Ctrl-C during a transfer.
const volatile std::sig_atomic_t *interrupt_requested();

// Marks the span in which a Ctrl-C only asks the transfer to stop.
void set_transfer_running(bool running);

}  // namespace app
