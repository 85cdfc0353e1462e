// The count of committed statements.
#include "platform/ado_committed.h"

#include <atomic>

namespace ado {

namespace {
constinit std::atomic<std::int64_t> committed{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "read from a signal handler");
}  // namespace

std::int64_t committed_statements() { return committed.load(std::memory_order_acquire); }

void count_committed(std::int64_t statements) { committed.fetch_add(statements, std::memory_order_release); }

}  // namespace ado
