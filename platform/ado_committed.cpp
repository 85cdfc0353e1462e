// The count of committed statements, and settling it for a stop that ends the process.
#include "platform/ado_committed.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace ado {

namespace {
constinit std::atomic<std::int64_t> committed{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "read from a signal handler");

constinit std::atomic<long> committing_thread{0};  // 0: no commit in flight
constinit std::atomic<bool> commits_closed{false};
constinit std::atomic<void (*)()> after_commit{nullptr};

long this_thread() { return static_cast<long>(syscall(SYS_gettid)); }

void pause_briefly() {
    const timespec moment{0, 1000000};
    nanosleep(&moment, nullptr);
}
}  // namespace

std::int64_t committed_statements() { return committed.load(std::memory_order_acquire); }

void count_committed(std::int64_t statements) { committed.fetch_add(statements, std::memory_order_release); }

CountedCommit::CountedCommit() {
    const long self = this_thread();
    for (;;) {
        long idle = 0;
        // Commits of several connections take turns here, so one in flight is always known.
        if (committing_thread.compare_exchange_weak(idle, self)) {
            if (!commits_closed.load()) return;
            committing_thread.store(0);
        }
        pause_briefly();  // the process is ending, or another commit is being counted
    }
}

CountedCommit::~CountedCommit() {
    committing_thread.store(0);
    if (void (*then)() = after_commit.exchange(nullptr)) then();
}

bool settle_commits(void (*then)()) {
    commits_closed.store(true);
    const long self = this_thread();
    for (int waited = 0; waited < 30000; ++waited) {
        const long busy = committing_thread.load();
        if (busy == 0) return true;
        if (busy == self) {
            after_commit.store(then);
            return false;
        }
        pause_briefly();
    }
    return true;  // a commit that hangs is reported as not done
}

}  // namespace ado
