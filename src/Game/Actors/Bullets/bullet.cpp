#include "Game/Actors/Bullets/bullet.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "Game/Actors/Bullets/bullet_action.h"
#include "Game/Actors/Bullets/bullet_actions.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Bullets/tracer.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

void kdr_bullet_t::init() {
    set_tracer(nullptr);
    owner = {};
    action = nullptr;
    descriptor = nullptr;
    anim_time = 0.0f;
    depth = 0;
    vanish = 0;
    speed_lerp_on = 0;
    direction_lerp_on = 0;
    reflected = 0;
    last_direction = 0.0f;
    last_speed = 0.1f;
}

kdr_action_link_t& kdr_action_link_t::operator=(const kdr_bullet_action_t* action) {
    ptr = action;
    id = action ? action->id : 0;
    return *this;
}

kdr_held_action_t& kdr_held_action_t::operator=(const kdr_bullet_action_t* action) {
    ptr = action;
    id = action ? action->id : 0;
    checked = kdr_bullet_actions_deleted;
    return *this;
}

namespace {

// Whether `child` is still a child of `parent`, which is alive: then it is alive too.
bool is_child_of(const entity_t* parent, const kdr_bullet_action_t* child) {
    for (const entity_t* c = parent->first_child; c; c = c->next_sibling)
        if (c == child)
            return true;
    return false;
}

// Pairs found alive since the count of deleted actions last moved: a root with its id, a part with the
// container that runs it. The records running one pattern share most of them, so after a deletion
// most records find their pattern here instead of in the id map and the child lists.
class known_pairs_t {
public:
    bool contains(const void* a, const void* b) {
        if (count_ != kdr_bullet_actions_deleted) {
            count_ = kdr_bullet_actions_deleted;
            std::fill(std::begin(pairs_), std::end(pairs_), pair_t{});
        }
        const pair_t& p = pairs_[slot(a, b)];
        return p.a == a && p.b == b;
    }
    void add(const void* a, const void* b) { pairs_[slot(a, b)] = {a, b}; }

private:
    struct pair_t {
        const void* a = nullptr;
        const void* b = nullptr;
    };
    static size_t slot(const void* a, const void* b) {
        const uintptr_t h = (reinterpret_cast<uintptr_t>(a) >> 4) * 31 + (reinterpret_cast<uintptr_t>(b) >> 4);
        return size_t(h * 0x9E3779B97F4A7C15ull >> 56);
    }
    pair_t pairs_[256];
    uint32_t count_ = 0;
};
known_pairs_t known;

} // namespace

void kdr_bullet_t::bind_action(const kdr_bullet_action_t* a) {
    action = a;
    depth = 0;
    for (kdr_bullet_action_frame_t& f : frames) {
        f.child = nullptr;
        f.pending = 0;
    }
}

void kdr_bullet_t::check_action() {
    action.checked = kdr_bullet_actions_deleted;
    const auto* id = reinterpret_cast<const void*>(uintptr_t(action.id));
    bool whole = known.contains(action.ptr, id);
    if (!whole) {
        const entity_t* root = entity_id_map_lookup(action.id);
        whole = root == action.ptr && root->is_kind_of(kdr_bullet_action_t::static_class_index());
        if (whole)
            known.add(action.ptr, id);
    }
    // The containers running, outermost first: the one of frame k runs frames[k].child, which runs the
    // next frame when it is a container that has started. Frames past the chain are stale and never read.
    // A known pair is a container with its child.
    const uint32_t container = kdr_bullet_action_container_t::static_class_index();
    const entity_t* running = action.ptr;
    for (int k = 1; whole && k < int(std::size(frames)); ++k) {
        const kdr_bullet_action_frame_t& f = frames[k];
        if (!f.child)
            break;
        if (!known.contains(running, f.child)) {
            if (!running->is_kind_of(container))
                break;
            whole = is_child_of(running, f.child);
            if (!whole)
                break;
            known.add(running, f.child);
        }
        if (f.pending)
            break;
        running = f.child;
    }
    if (whole)
        return;
    action = nullptr;
    depth = 0;
}

namespace {

// One interpolation step; false once it has reached its target, which it then holds exactly.
bool interpolate(float& value, float from, float to, float& elapsed, float duration, float dt) {
    elapsed += dt;
    if (duration > elapsed) {
        value = from + (to - from) * (elapsed / duration);
        return true;
    }
    value = to;
    return false;
}

} // namespace

void kdr_bullet_t::step(float dt) {
    if (const kdr_bullet_action_t* a = live_action(); a && !a->step(*this, dt))
        action = nullptr;
    if (vanish > 1)
        --vanish;
    if (speed_lerp_on)
        speed_lerp_on = interpolate(speed, speed_from, speed_to, speed_elapsed, speed_duration, dt);
    if (direction_lerp_on)
        direction_lerp_on =
            interpolate(direction, direction_from, direction_to, direction_elapsed, direction_duration, dt);
    prev_pos = pos;
    // Compared by bits: -0 and +0 have sines of different signs, and a NaN is recomputed (as NaN).
    if (std::bit_cast<uint32_t>(direction) != std::bit_cast<uint32_t>(turned_to)) {
        turned_to = direction;
        turn_cos = std::cos(double(direction));
        turn_sin = std::sin(double(direction));
    }
    // The sum is taken in double, as the double sine and cosine give it.
    pos.x = float(double(pos.x) + turn_cos * speed * dt);
    pos.y = float(double(pos.y) + turn_sin * speed * dt);
    if (tracer)
        tracer->add_point({pos.x, pos.y, 0.0f});
}

bool kdr_bullet_t::anchored() const { return descriptor && descriptor->_3d; }

float2 kdr_bullet_t::anchor_offset(const kelodrav_camera_t* camera) const {
    if (!anchored() || !camera)
        return {0.0f, 0.0f};
    const float3 v = camera->world_to_virtual3d(anchor);
    return {v.x, v.y};
}

float2 kdr_bullet_t::anchored_position(const kelodrav_camera_t* camera) const {
    const float2 o = anchor_offset(camera);
    return {pos.x + o.x, pos.y + o.y};
}
