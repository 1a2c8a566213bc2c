#pragma once
// Counts the bytes that operator new hands out while a counter is alive, for tests that bound what a
// reader allocates. tests/CMakeLists.txt links tests/support/allocation_counter.cpp into the executables that use it.
#include <cstddef>

class allocation_counter_t {
public:
    allocation_counter_t();
    ~allocation_counter_t();
    // Every byte requested since construction, freed or not: an upper bound of the peak.
    size_t bytes() const;
};
