#pragma once
// The one shared Park-Miller generator. Its whole state is random_seed; the rewind snapshots save
// and restore it from a worker thread, so it is an atomic word (relaxed: a snapshot may see any
// state of the frame it was taken in).
#include <atomic>
#include <cstdint>

extern std::atomic<uint32_t> random_seed;

// One generator step: state * 16807 mod (2^31 - 1).
constexpr uint32_t random_step(uint32_t state) { return uint32_t(uint64_t(state) * 16807u % 0x7FFFFFFFu); }

// Steps the shared state and returns the new one.
uint32_t random_next();
float random_float(float min, float max);
uint32_t random_int();
