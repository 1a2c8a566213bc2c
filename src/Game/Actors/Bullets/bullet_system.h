#pragma once
// kdr_bullet_system_t: a bullet pool, the records of one side. Temporary: only its records exist yet;
// the per-frame pass, the wall tests and drawing come with the bullet engine.
#include <vector>

#include "Game/Actors/Bullets/bullet.h"

class kdr_bullet_system_t {
public:
    // Room the pool keeps, so a steady frame never grows it.
    static constexpr size_t reserved_bullets = 5000;

    // Empties the pool and reserves its room.
    void init();
    // Moves the last record into slot i and drops the last; the caller examines slot i again.
    void remove_at(size_t i);
    // Appends the record as a bullet of this pool.
    void append(const kdr_bullet_t& bullet);

    std::vector<kdr_bullet_t> bullets;
};
