#include "Game/Actors/Bullets/bullet_system.h"

void kdr_bullet_system_t::init() {
    bullets.clear();
    bullets.reserve(reserved_bullets);
}

void kdr_bullet_system_t::remove_at(size_t i) {
    if (i + 1 != bullets.size())
        bullets[i] = bullets.back();
    bullets.pop_back();
}

void kdr_bullet_system_t::append(const kdr_bullet_t& bullet) {
    bullets.push_back(bullet);
    bullets.back().pool = this;
}
