// The statements this process's connections have made durable, counted as their commits succeed.
#pragma once

#include <cstdint>

namespace ado {

// Every statement committed so far on any connection, DDL included; a
// statement rolled back is never counted. Lock-free: a signal handler may
// read it, so what a stop reports never exceeds what is in the database.
std::int64_t committed_statements();

// Called by a backend once a commit of `statements` statements succeeded.
void count_committed(std::int64_t statements);

// Held by a backend around a commit whose statements it counts, from before
// the commit is sent until it is counted: a stop that ends the process can
// then report exactly what the database holds.
class CountedCommit {
public:
    CountedCommit();
    ~CountedCommit();
    CountedCommit(const CountedCommit &) = delete;
    CountedCommit &operator=(const CountedCommit &) = delete;
};

// For a signal handler that is about to end the process (async-signal-safe):
// no further commit starts (one that would waits for the end), and one in
// flight on another thread is waited for. True when the count now stands for
// good; false when the handler interrupted the committing thread itself, which
// then calls `then` (in its own, ordinary context) once that commit is counted.
bool settle_commits(void (*then)());

}  // namespace ado
