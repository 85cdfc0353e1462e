// The grouped-commit core: the age, the timer thread, the deferred error, the hook before a box and the commit at exit.
#include "platform/ado_grouped_commit.h"

#include <time.h>

#include <cstdio>
#include <utility>

#include "boxes/winuser.h"
#include "platform/ado.h"
#include "platform/ado_committed.h"

namespace ado {

namespace {

// The monotonic clock as of its last tick: on steady_clock's timeline, never
// ahead of it and at most a tick (a few milliseconds) behind, and several
// times cheaper to read. The age is asked before every statement, where
// reading the exact clock costs a load of narrow rows a few per cent.
GroupedCommit::Clock::time_point last_tick() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return GroupedCommit::Clock::time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace

void GroupedCommit::start() {
    // The hook registry must exist before the exit handler is registered, so
    // that the handler runs while hooks can still be removed. A failed commit
    // leaves the hook, so the box is not shown.
    hook_id_ = winuser::add_before_wait([this] {
        auto held = lock();
        commit_pending();
    });
    enrol_for_exit_commit(this);
    try {
        timer_ = std::thread([this] { run_timer(); });
    } catch (...) {
        withdraw_from_exit_commit(this);
        remove_hook();
        throw;
    }
}

void GroupedCommit::close() {
    stop_timer();
    withdraw_from_exit_commit(this);
    remove_hook();
    commit_at_end();
}

void GroupedCommit::finish_at_exit() {
    stop_timer();
    remove_hook();
    commit_at_end();
}

void GroupedCommit::commit_at_end() {
    auto held = lock();
    std::string failure = in_transaction_ ? try_commit() : std::string();
    if (failure.empty()) failure = deferred_error_;
    deferred_error_.clear();
    if (!failure.empty()) std::fprintf(stderr, "Database error: %s\n", failure.c_str());
}

void GroupedCommit::before_statement(bool commit_open) {
    raise_deferred_error();
    // A tick late at most; the timer keeps to the exact age.
    if (in_transaction_ && (commit_open || last_tick() - began_ >= kCommitAge)) commit();
}

void GroupedCommit::begin() {
    if (in_transaction_) return;
    transactions_.begin_transaction();
    in_transaction_ = true;
    began_ = Clock::now();
    timer_wake_.notify_one();
}

std::string GroupedCommit::try_commit() {
    in_transaction_ = false;
    const std::int64_t statements = std::exchange(uncommitted_, 0);
    std::optional<CountedCommit> counting;
    if (counted_) counting.emplace();
    const std::optional<std::string> reason = transactions_.commit_transaction();
    if (!reason) {
        if (counted_) count_committed(statements);
        return {};
    }
    return "Commit failed: " + *reason + "; " + kGroupLost;
}

void GroupedCommit::commit() {
    std::string failure = try_commit();
    if (!failure.empty()) throw EDatabaseError(failure);
}

void GroupedCommit::raise_deferred_error() {
    if (deferred_error_.empty()) return;
    throw EDatabaseError(std::exchange(deferred_error_, std::string()));
}

void GroupedCommit::commit_pending() {
    raise_deferred_error();
    if (in_transaction_) commit();
}

std::string GroupedCommit::refused(std::string message, bool rolled_back) {
    if (!in_transaction_) return message;
    if (rolled_back) {
        in_transaction_ = false;
        uncommitted_ = 0;
        return message + "; " + kGroupLost;
    }
    const std::string failure = try_commit();
    if (!failure.empty()) message += "; " + failure;
    return message;
}

// Commits a transaction that reached its age while no statement came, so the
// age bound holds between statements too.
void GroupedCommit::run_timer() {
    auto held = lock();
    while (!stopping_) {
        if (!in_transaction_) {
            timer_wake_.wait(held);
            continue;
        }
        const Clock::time_point due = began_ + kCommitAge;
        if (Clock::now() < due) {
            timer_wake_.wait_until(held, due);
            continue;
        }
        std::string failure = try_commit();
        if (!failure.empty() && deferred_error_.empty()) deferred_error_ = failure;
    }
}

// Idempotent: the exit handler and close both call it.
void GroupedCommit::stop_timer() {
    {
        auto held = lock();
        stopping_ = true;
    }
    timer_wake_.notify_all();
    if (timer_.joinable()) timer_.join();
}

void GroupedCommit::remove_hook() {
    if (hook_id_ >= 0) winuser::remove_before_wait(hook_id_);
    hook_id_ = -1;
}

}  // namespace ado
