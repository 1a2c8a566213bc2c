#pragma once
// Counts the bytes that operator new hands out while a counter is alive, and the calls, on every
// thread, for tests that bound what a reader allocates or that a steady frame allocates nothing.
// tests/CMakeLists.txt links tests/support/allocation_counter.cpp into the executables that use it.
#include <cstddef>

class allocation_counter_t {
public:
    allocation_counter_t();
    ~allocation_counter_t();
    // Every byte requested since construction, freed or not: an upper bound of the peak.
    size_t bytes() const;
    // Every allocation since construction, of any size.
    size_t allocations() const;
};
