// Test helper: watches and fails the library's allocations through Heap_realloc_hook.
#pragma once

#include <cstddef>

namespace heap_probe {

// Installs the probe: every allocation is recorded, and allocations fail once
// `allowed` further ones have succeeded (a negative value never fails).
void install(int allowed = -1);
void remove();

// Size asked for by the latest allocation, and how many were asked for.
std::size_t last_size();
int calls();

// Installs the probe for the lifetime of the object.
struct Scope {
    explicit Scope(int allowed = -1) { install(allowed); }
    ~Scope() { remove(); }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;
};

}  // namespace heap_probe
