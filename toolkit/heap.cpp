// The allocation entry points every block of the table library goes through.
#include <cstdlib>

#include "toolkit/hstr.h"

void *(*Heap_realloc_hook)(void *block, std::size_t size) = nullptr;

void *Heap_realloc(void *block, std::size_t size)
{
    if (Heap_realloc_hook != nullptr)
        return Heap_realloc_hook(block, size);
    return std::realloc(block, size);
}

void *Heap_alloc(std::size_t size)
{
    return Heap_realloc(nullptr, size);
}

void Heap_free(void *block)
{
    std::free(block);
}
