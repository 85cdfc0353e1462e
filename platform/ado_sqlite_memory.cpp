// A pooling allocator for SQLite: parsing one statement per record allocates and frees dozens of small blocks.
#include "platform/ado_sqlite_memory.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace ado {
namespace {

// Every block starts with its usable size; 16 bytes keep the caller's part aligned.
constexpr std::size_t kHeader = 16;
constexpr std::size_t kStep = 16;
constexpr std::size_t kLargestPooled = 1024;
constexpr std::size_t kClasses = kLargestPooled / kStep;
// What one thread keeps for reuse at most; beyond it blocks go back to the C heap.
constexpr std::size_t kKeptBytesPerThread = 1 << 20;

struct FreeBlock {
    FreeBlock *next;
};

// Trivially destructible, so a block freed while the thread ends still finds it.
struct ThreadPool {
    FreeBlock *head[kClasses];
    std::size_t kept_bytes;
    bool closer_armed;
    bool closed;  // the thread is ending: blocks go straight to the C heap
};
thread_local ThreadPool pool;

// Gives the pooled blocks back to the C heap when the thread ends.
struct PoolCloser {
    ~PoolCloser() {
        pool.closed = true;
        for (FreeBlock *&head : pool.head) {
            while (head != nullptr) {
                FreeBlock *next = head->next;
                std::free(reinterpret_cast<char *>(head) - kHeader);
                head = next;
            }
        }
        pool.kept_bytes = 0;
    }
};
thread_local PoolCloser pool_closer;

std::size_t usable_size(std::size_t n) {
    return n <= kLargestPooled ? (n + kStep - 1) / kStep * kStep : (n + 7) / 8 * 8;
}

std::size_t &size_of(void *block) {
    return *reinterpret_cast<std::size_t *>(static_cast<char *>(block) - kHeader);
}

void *pooled_malloc(int requested) {
    if (requested <= 0) return nullptr;
    std::size_t size = usable_size(std::size_t(requested));
    if (size <= kLargestPooled && !pool.closed) {
        FreeBlock *&head = pool.head[size / kStep - 1];
        if (head != nullptr) {
            FreeBlock *block = head;
            head = block->next;
            pool.kept_bytes -= size;
            return block;
        }
    }
    char *raw = static_cast<char *>(std::malloc(kHeader + size));
    if (raw == nullptr) return nullptr;
    *reinterpret_cast<std::size_t *>(raw) = size;
    return raw + kHeader;
}

void pooled_free(void *block) {
    if (block == nullptr) return;
    std::size_t size = size_of(block);
    if (size <= kLargestPooled && !pool.closed && pool.kept_bytes + size <= kKeptBytesPerThread) {
        if (!pool.closer_armed) {
            // Touching the closer constructs it, so the thread's end frees what is kept.
            pool.closer_armed = true;
            (void)pool_closer;
        }
        FreeBlock *freed = static_cast<FreeBlock *>(block);
        FreeBlock *&head = pool.head[size / kStep - 1];
        freed->next = head;
        head = freed;
        pool.kept_bytes += size;
        return;
    }
    std::free(static_cast<char *>(block) - kHeader);
}

void *pooled_realloc(void *block, int requested) {
    if (block == nullptr) return pooled_malloc(requested);
    if (requested <= 0) {
        pooled_free(block);
        return nullptr;
    }
    std::size_t size = size_of(block);
    if (usable_size(std::size_t(requested)) == size) return block;
    void *moved = pooled_malloc(requested);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, size < std::size_t(requested) ? size : std::size_t(requested));
    pooled_free(block);
    return moved;
}

int pooled_size(void *block) { return block == nullptr ? 0 : int(size_of(block)); }

int pooled_roundup(int requested) { return int(usable_size(std::size_t(requested))); }

int pooled_init(void *) { return SQLITE_OK; }

void pooled_shutdown(void *) {}

}  // namespace

bool install_sqlite_allocator() {
    static const sqlite3_mem_methods methods = {
        pooled_malloc, pooled_free, pooled_realloc, pooled_size, pooled_roundup,
        pooled_init,   pooled_shutdown, nullptr,
    };
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}

}  // namespace ado
