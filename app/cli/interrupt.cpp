// The SIGINT handler of veskar-cli.
#include "app/cli/interrupt.h"

#include <unistd.h>

#include "app/cli/exit_status.h"

namespace app {

namespace {

volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t transfer_running = 0;

void on_interrupt(int) {
    if (transfer_running != 0 && stop_requested == 0) {
        stop_requested = 1;
        return;
    }
    _exit(exit_status::kInterrupted);
}

}  // namespace

void install_interrupt_handler() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

const volatile std::sig_atomic_t *interrupt_requested() { return &stop_requested; }

void set_transfer_running(bool running) { transfer_running = running ? 1 : 0; }

}  // namespace app
