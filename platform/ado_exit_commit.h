// The connections whose pending rows the program's end commits, whichever backend they use.
#pragma once

namespace ado {

// A connection that keeps a transaction open between statements.
class ExitCommitted {
public:
    // Called once at the program's end, with the registry locked: commit what
    // is pending and stop the connection's timer.
    virtual void finish_at_exit() = 0;

protected:
    ~ExitCommitted() = default;

private:
    friend void enrol_for_exit_commit(ExitCommitted *connection);
    friend void withdraw_from_exit_commit(ExitCommitted *connection);
    friend void commit_all_at_exit();
    ExitCommitted *next_live_ = nullptr;
};

// Adds the connection to those committed at exit (the handler is registered on the first call).
void enrol_for_exit_commit(ExitCommitted *connection);
// Removes it again; a connection that was never enrolled is ignored.
void withdraw_from_exit_commit(ExitCommitted *connection);

}  // namespace ado
