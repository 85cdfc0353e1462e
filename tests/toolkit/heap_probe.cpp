// Test helper: the allocation probe behind Heap_realloc_hook.
#include "heap_probe.h"

#include <cstdlib>

#include "toolkit/hstr.h"

namespace heap_probe {
namespace {

int remaining = -1;
std::size_t latest = 0;
int count = 0;

void *probe(void *block, std::size_t size)
{
    latest = size;
    count++;
    if (remaining == 0)
        return nullptr;
    if (remaining > 0)
        remaining--;
    return std::realloc(block, size);
}

}  // namespace

void install(int allowed)
{
    remaining = allowed;
    latest = 0;
    count = 0;
    Heap_realloc_hook = probe;
}

void remove()
{
    Heap_realloc_hook = nullptr;
}

std::size_t last_size()
{
    return latest;
}

int calls()
{
    return count;
}

}  // namespace heap_probe
