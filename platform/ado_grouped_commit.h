// Grouped commits, the one policy of both backends: when the open transaction is committed, and what a failure does.
//
// RULES. A backend gives only how it begins and commits a transaction
// (TransactionControl); everything below holds for both.
//   (1) At most one transaction is open. It opens with the first statement
//       after a commit, and the statements that follow join it.
//   (2) A transaction kCommitAge (100 ms) old is committed: by the next
//       statement before it runs (its age read from the clock's last tick, a
//       few milliseconds late at most), or by the timer thread when none
//       comes (the loader busy elsewhere), so a killed process loses no more
//       than that.
//   (3) Every query commits first, and so does commit_pending.
//   (4) Before a message box waits for the operator, what is pending is
//       committed; a failure is raised then, which keeps the box from being
//       shown, so no success is reported over lost rows (an error box is
//       shown all the same, the failure added: boxes/winuser.h).
//   (5) A refused statement: the rows sent before it are committed before its
//       error is raised, so they stay whatever the caller does next. Where the
//       database rolled the whole transaction back itself, the message says
//       that those rows are lost.
//   (6) A commit that fails where nothing can be raised (the timer) is kept,
//       and raised by the next call, before a box at the latest. A failed
//       commit is rolled back; its message says the group's rows are lost.
//   (7) At the program's end (exit handlers) and when the connection closes,
//       what is pending is committed; a failure, or one kept by (6), is written
//       to standard error, since nothing can be raised there. A fatal error
//       of the table library, which skips the exit handlers, commits by (4).
//   (8) The statements of a transaction whose commit succeeds are added to
//       the process's count of committed statements (ado_committed.h), so
//       that what a stop reports never exceeds what the database holds.
//   (9) One mutex guards this state and every use of the backend's
//       connection: the timer thread commits too. Every call below but
//       start, close and lock expects it held.
#pragma once

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/ado_exit_commit.h"

namespace ado {

// What a backend does for the group, always with the group's lock held.
class TransactionControl {
public:
    // Opens a transaction; EDatabaseError when the database refuses.
    virtual void begin_transaction() = 0;
    // Commits the open transaction. On failure rolls it back and gives the
    // database's reason; nothing on success.
    virtual std::optional<std::string> commit_transaction() = 0;

protected:
    ~TransactionControl() = default;
};

class GroupedCommit final : private ExitCommitted {
public:
    using Clock = std::chrono::steady_clock;
    // A transaction this old is committed (rule 2).
    static constexpr auto kCommitAge = std::chrono::milliseconds(100);
    // The end of every message about rows a failure took (rules 5 and 6).
    static constexpr const char *kGroupLost = "the rows sent since the last commit are lost";

    explicit GroupedCommit(TransactionControl &transactions) : transactions_(transactions) {}
    ~GroupedCommit() { close(); }
    GroupedCommit(const GroupedCommit &) = delete;
    GroupedCommit &operator=(const GroupedCommit &) = delete;

    // Starts grouping: the hook before every box (4), the commit at exit (7)
    // and the timer (2). A group never started holds nothing, so every call
    // below does nothing on it.
    void start();
    // Rule 7 when the connection closes: stops the timer, removes the hook and
    // the commit at exit, and commits. The owner calls it while its connection
    // still works; a second call does nothing.
    void close();

    [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

    // Before a statement: raises a deferred failure (6), then commits an open
    // transaction that is old (2) or, with `commit_open`, any open one (a
    // statement the backend keeps out of every group).
    void before_statement(bool commit_open = false);
    // Opens the transaction through begin_transaction when none is open (1)
    // and starts its age.
    void begin();
    // Commits through commit_transaction, whether or not a statement was sent
    // since the last commit; EDatabaseError on failure (6).
    void commit();
    // Raises a deferred failure (6), then commits an open transaction (3, 4).
    void commit_pending();
    // Rule 5: the message to raise for a refused statement, once the rows
    // before it are committed; `rolled_back` when the database says it has
    // rolled the whole transaction back, which leaves nothing to commit.
    // Without an open transaction the message as it is.
    std::string refused(std::string message, bool rolled_back);
    bool in_transaction() const { return in_transaction_; }
    // A statement of the open transaction ran; it is counted as committed
    // (ado_committed.h) once its commit succeeds.
    void statement_done() { ++uncommitted_; }
    // The commits of this connection stay out of the process's count (rule 8):
    // its statements are no rows of a load (a claim's heartbeat).
    void leave_out_of_count() { counted_ = false; }
    bool counted() const { return counted_; }
    // The database rolled the transaction back by itself: its statements never count.
    void statements_lost() { uncommitted_ = 0; }

private:
    bool counted_ = true;
    // Rule 7 at the program's end, with the registry of connections locked.
    void finish_at_exit() override;
    // Commits, giving the message of a failure (6); empty on success.
    std::string try_commit();
    void raise_deferred_error();
    // Commits what is pending and writes a failure to standard error (7).
    void commit_at_end();
    void run_timer();
    void stop_timer();
    void remove_hook();

    TransactionControl &transactions_;
    std::mutex mutex_;
    std::condition_variable timer_wake_;
    bool in_transaction_ = false;
    std::int64_t uncommitted_ = 0;  // statements of the open transaction
    bool stopping_ = false;
    Clock::time_point began_;
    std::string deferred_error_;  // a commit that failed where nothing could be raised
    int hook_id_ = -1;
    std::thread timer_;
};

}  // namespace ado
