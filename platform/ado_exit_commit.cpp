// The registry of connections committed at the program's end.
#include "platform/ado_exit_commit.h"

#include <cstdlib>
#include <mutex>

namespace ado {

namespace {

// Constant-initialised, so it outlives every connection however statics are torn down.
constinit std::mutex live_mutex;
constinit ExitCommitted *live_head = nullptr;

}  // namespace

void commit_all_at_exit() {
    std::lock_guard lock(live_mutex);
    for (ExitCommitted *connection = live_head; connection != nullptr; connection = connection->next_live_)
        connection->finish_at_exit();
}

void enrol_for_exit_commit(ExitCommitted *connection) {
    static const bool registered = [] {
        std::atexit([] { commit_all_at_exit(); });
        return true;
    }();
    (void)registered;
    std::lock_guard lock(live_mutex);
    connection->next_live_ = live_head;
    live_head = connection;
}

void withdraw_from_exit_commit(ExitCommitted *connection) {
    std::lock_guard lock(live_mutex);
    for (ExitCommitted **link = &live_head; *link != nullptr; link = &(*link)->next_live_) {
        if (*link == connection) {
            *link = connection->next_live_;
            return;
        }
    }
}

}  // namespace ado
