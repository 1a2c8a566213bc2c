// The container and the actions that take time: the wait and the acceleration.
#include "Game/Actors/Bullets/bullet_actions.h"

#include <algorithm>
#include <cmath>

#include "Core/Math/math_helpers.h"
#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet.h"
#include "Game/Actors/Bullets/bullet_action_terms.h"

namespace {

// The record's frames are 0 to 4; a container runs in the one above the depth it starts at.
constexpr int32_t deepest_frame = 4;

const kdr_bullet_action_t* as_action(const entity_t* e) {
    const uint32_t action = kdr_bullet_action_t::static_class_index();
    for (; e; e = e->next_sibling)
        if (e->is_kind_of(action))
            return static_cast<const kdr_bullet_action_t*>(e);
    return nullptr;
}

// The frame whose counters a leaf uses: the one of the container running it (0 on a bare record).
kdr_bullet_action_frame_t& leaf_frame(kdr_bullet_t& r) { return r.frames[std::clamp<int32_t>(r.depth, 0, deepest_frame)]; }

} // namespace

// ---- container

KD_ENTITY_FACTORY(kdr_bullet_action_container_t, kdr_bullet_action_t, nullptr) {
    add_int_property(this, "repeat_count", &kdr_bullet_action_container_t::repeat_count);
    add_float_property(this, "rank_repeat_multiplier", &kdr_bullet_action_container_t::rank_repeat_multiplier);
}

const kdr_bullet_action_t* kdr_bullet_action_container_t::first_action() const { return as_action(first_child); }

const kdr_bullet_action_t* kdr_bullet_action_container_t::next_action(const kdr_bullet_action_t* child) {
    return as_action(child->next_sibling);
}

void kdr_bullet_action_container_t::start(kdr_bullet_t& r, float arg) const {
    if (r.depth < 0 || r.depth >= deepest_frame)
        return;
    kdr_bullet_action_frame_t& f = r.frames[r.depth + 1];
    f.child = first_action();
    f.pending = 0;
    if (!f.child)
        return; // the step finds no child and finishes
    r.depth += 1;
    const int64_t rounds =
        int64_t(repeat_count) + truncate_saturated(float(bullet_rank_level()) * rank_repeat_multiplier);
    f.repeat = bullet_truncate16(rounds);
    f.child->start(r, arg);
    r.depth -= 1;
}

uint32_t kdr_bullet_action_container_t::shared_steps = kdr_bullet_action_container_t::unshared;

namespace {

// The child steps the record being stepped may still take in this step: its outermost container sets it.
uint32_t steps_left = 0;

} // namespace

bool kdr_bullet_action_container_t::step(kdr_bullet_t& r, float dt) const {
    if (r.depth < 0 || r.depth >= deepest_frame || !r.frames[r.depth + 1].child)
        return false;
    if (r.depth > 0)
        return run(r, dt);
    steps_left = std::min(steps_per_record, shared_steps);
    const uint32_t share = steps_left;
    const bool blocks = run(r, dt);
    if (shared_steps != unshared)
        shared_steps -= share - steps_left;
    return blocks;
}

bool kdr_bullet_action_container_t::run(kdr_bullet_t& r, float dt) const {
    r.depth += 1;
    kdr_bullet_action_frame_t& f = r.frames[r.depth];
    if (f.pending) {
        f.pending = 0;
        f.child->start(r, dt);
    }
    for (;;) {
        // The child the step resumes runs even when no steps are left, so a wait still counts down.
        if (steps_left > 0)
            --steps_left;
        if (f.child->step(r, dt)) {
            r.depth -= 1;
            return true;
        }
        const kdr_bullet_action_t* next = next_action(f.child);
        if (!next) {
            f.repeat = int16_t(f.repeat - 1);
            next = f.repeat == 0 ? nullptr : first_action();
            if (!next) { // the last round, or the children taken away while it ran
                r.depth -= 1;
                return false;
            }
        }
        f.child = next;
        // Out of steps: the next child starts when the step resumes, in the next frame.
        if (steps_left == 0) {
            f.pending = 1;
            r.depth -= 1;
            return true;
        }
        next->start(r, dt);
    }
}

// ---- wait

KD_ENTITY_FACTORY(kdr_bullet_wait_t, kdr_bullet_action_t, nullptr) {
    add_int_property(this, "wait_tick_min", &kdr_bullet_wait_t::wait_tick_min);
    add_int_property(this, "wait_tick_max", &kdr_bullet_wait_t::wait_tick_max);
    add_bool_property(this, "reciprocal_rank", &kdr_bullet_wait_t::reciprocal_rank);
    add_float_property(this, "rank_wait_multiplier", &kdr_bullet_wait_t::rank_wait_multiplier);
}

void kdr_bullet_wait_t::start(kdr_bullet_t& r, float) const {
    const float level = float(bullet_rank_level());
    const float scale = reciprocal_rank ? 1.0f / level : level;
    const int64_t ticks = bullet_int_range(wait_tick_min, wait_tick_max);
    leaf_frame(r).wait = bullet_truncate16((ticks + truncate_saturated(rank_wait_multiplier * scale)) * 3);
}

bool kdr_bullet_wait_t::step(kdr_bullet_t& r, float dt) const {
    kdr_bullet_action_frame_t& f = leaf_frame(r);
    // A NaN dt counts nothing (std::min keeps it, and NaN converts to 0).
    const float step = std::min(dt, 1.0f) * -3.1f;
    f.wait = bullet_truncate16(int64_t(f.wait) + truncate_saturated(step));
    return f.wait >= 0;
}

// ---- acceleration

KD_ENTITY_FACTORY(kdr_bullet_accel_t, kdr_bullet_action_t, nullptr) {
    add_float_property(this, "timespan_min", &kdr_bullet_accel_t::timespan_min);
    add_float_property(this, "timespan_max", &kdr_bullet_accel_t::timespan_max);
    add_float_property(this, "accel_vertical", &kdr_bullet_accel_t::accel_vertical);
    add_float_property(this, "accel_horizontal", &kdr_bullet_accel_t::accel_horizontal);
}

void kdr_bullet_accel_t::start(kdr_bullet_t& r, float arg) const {
    const float span = bullet_range(timespan_min, timespan_max);
    leaf_frame(r).acceleration = bullet_truncate16(truncate_saturated(span / arg));
}

bool kdr_bullet_accel_t::step(kdr_bullet_t& r, float dt) const {
    kdr_bullet_action_frame_t& f = leaf_frame(r);
    f.acceleration = int16_t(f.acceleration - 1);
    const float vx = std::cos(r.direction) * r.speed + accel_horizontal * dt;
    const float vy = std::sin(r.direction) * r.speed + accel_vertical * dt;
    r.speed = std::sqrt(vx * vx + vy * vy);
    r.direction = std::atan2(vy, vx);
    return f.acceleration >= 0;
}
