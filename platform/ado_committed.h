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

}  // namespace ado
