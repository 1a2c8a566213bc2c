/*
 * Draws every number by stepping one shared state, so integer and float draws advance the same
 * sequence.
 */
#include "Core/random.h"

std::atomic<uint32_t> random_seed{1};

uint32_t random_next() {
    uint32_t next = random_step(random_seed.load(std::memory_order_relaxed));
    random_seed.store(next, std::memory_order_relaxed);
    return next;
}

float random_float(float min, float max) {
    // Dividing the low 16 bits by 65535 makes both ends reachable: 0 gives min, 0xFFFF gives max.
    float u = float(random_next() & 0xFFFF);
    return (u / 65535.0f) * (max - min) + min;
}

uint32_t random_int() { return random_next(); }
