// The savers of the bullet engine: the controller's two pools, an emitter's source record, and the
// bullet record and ribbon state they share.
//
// A record's pattern and the parts it runs may belong to a run-time clone, which a restore rebuilds:
// the record is saved with the ids beside its action pointers, never reading through them (the save
// runs beside the main thread, which may be deleting what they point at), and once the restore has
// rebuilt the clones with their saved ids each record finds its actions again by id. A part that is not
// found ends the record's pattern. Descriptors and pools are the controller's, which the stage keeps.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "Game/Actors/Bullets/bullet.h"
#include "Game/Actors/Bullets/bullet_action.h"
#include "Game/Actors/Bullets/bullet_actions.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/Actors/Bullets/tracer.h"
#include "Game/Scene/savers.h"

namespace {

static_assert(sizeof(kdr_tracer_ring_t) == 2064);

// How far ahead of the copy the records are fetched.
constexpr uint32_t prefetch_ahead = 24;

// The records read by the restore under way, resolved at its end.
std::vector<kdr_bullet_t*>& restored_records() {
    static std::vector<kdr_bullet_t*> list = [] {
        std::vector<kdr_bullet_t*> l;
        l.reserve(1024);
        return l;
    }();
    return list;
}

constexpr size_t lerp_bytes = 4 * sizeof(float);
static_assert(offsetof(kdr_bullet_t, speed_duration) - offsetof(kdr_bullet_t, speed_from) + sizeof(float) == lerp_bytes);
static_assert(offsetof(kdr_bullet_t, direction_duration) - offsetof(kdr_bullet_t, direction_from) + sizeof(float) ==
              lerp_bytes);

constexpr size_t last_fired_bytes = 2 * sizeof(float);
static_assert(offsetof(kdr_bullet_t, last_speed) - offsetof(kdr_bullet_t, last_direction) + sizeof(float) ==
              last_fired_bytes);

// The last direction and speed fired mean something while a pattern runs, and on a record outside the
// pools (an emitter's) for the next pattern bound to it; a record of a pool takes its one pattern when
// it is fired, and after it ends nothing reads them.
bool saves_last_fired(const kdr_bullet_t& b, bool outside_pools) { return outside_pools || b.action.id != 0; }

// A record of a pool points at that pool, which the restore knows: only a record outside the pools
// (an emitter's) saves where it fires into. The pools' save is most of a busy snapshot, so the bytes
// before the ribbon go out after one check of the room; and a record that runs no pattern and has no
// ribbon, most of them, is read from its first line alone (the run, which holds the owner, the flag
// and the action's id).
void put_bullet(const kdr_bullet_t& b, bool outside_pools) {
    snapshot_stream_t& s = snapshot_ring.stream;
    // The stack means nothing without a pattern (the next one starts it afresh), and most bullets
    // run none: it is more than half of a record.
    const bool stack = b.action.id != 0;
    const bool last_fired = saves_last_fired(b, outside_pools);
    // Descriptors are the controller's children, which do not change while the stage plays.
    const bool anchor = b.descriptor && b.descriptor->_3d;
    const size_t n = kdr_bullet_saved_run_size + (outside_pools ? sizeof b.pool : 0) +
                     (last_fired ? last_fired_bytes : 0) + (stack ? sizeof b.frames : 0) +
                     (anchor ? sizeof b.anchor : 0) + (b.speed_lerp_on ? lerp_bytes : 0) +
                     (b.direction_lerp_on ? lerp_bytes : 0);
    if (n > s.left()) {
        s.failed = true; // as a put past the end would
        return;
    }
    uint8_t* out = s.bytes + s.cursor;
    auto put = [&out](const void* p, size_t k) {
        std::memcpy(out, p, k);
        out += k;
    };
    put(reinterpret_cast<const uint8_t*>(&b) + kdr_bullet_saved_run_begin, kdr_bullet_saved_run_size);
    if (outside_pools)
        put(&b.pool, sizeof b.pool);
    if (last_fired)
        put(&b.last_direction, last_fired_bytes);
    if (stack)
        put(b.frames, sizeof b.frames);
    if (anchor)
        put(&b.anchor, sizeof b.anchor);
    if (b.speed_lerp_on)
        put(&b.speed_from, lerp_bytes);
    if (b.direction_lerp_on)
        put(&b.direction_from, lerp_bytes);
    s.cursor += int32_t(n);
    assert((b.traced == 1) == (b.tracer != nullptr) && "the flag follows the ribbon (set_tracer)");
    if (b.traced)
        put_tracer_state(*b.tracer);
}

// The members before and after the saved run as in `fresh` (the action stack too: the restore reads
// it back only with a pattern).
void become_fresh_around_run(kdr_bullet_t& b, const kdr_bullet_t& fresh) {
    constexpr size_t run_end = kdr_bullet_saved_run_begin + kdr_bullet_saved_run_size;
    auto* to = reinterpret_cast<uint8_t*>(&b);
    const auto* from = reinterpret_cast<const uint8_t*>(&fresh);
    std::memcpy(to, from, kdr_bullet_saved_run_begin);
    std::memcpy(to + run_end, from + run_end, sizeof(kdr_bullet_t) - run_end);
}

// The record's ribbon, when it comes back with one, is a slot of the controller (given, else its pool's)
// set up from the descriptor; with no slot free the ribbon's bytes are passed over and the bullet comes back without.
// A record of a pool (given) points at it; any other reads its pool back.
void get_bullet(kdr_bullet_t& b, kdr_bullet_controller_t* controller, kdr_bullet_system_t* pool) {
    auto* bytes = reinterpret_cast<uint8_t*>(&b);
    snapshot_ring.stream.get(bytes + kdr_bullet_saved_run_begin, kdr_bullet_saved_run_size);
    if (pool)
        b.pool = pool;
    else
        get_value(b.pool);
    if (saves_last_fired(b, pool == nullptr))
        get_range(b.last_direction, b.last_speed);
    if (b.action.id != 0)
        get_value(b.frames);
    // The owner came back with the run, as its id: found again as any reference read back is.
    set_ref_later(b.owner, b.owner.id());
    if (b.descriptor && b.descriptor->_3d)
        get_value(b.anchor);
    if (b.speed_lerp_on)
        get_range(b.speed_from, b.speed_duration);
    if (b.direction_lerp_on)
        get_range(b.direction_from, b.direction_duration);
    const bool traced = b.traced == 1;
    b.set_tracer(nullptr);
    if (!controller && b.pool)
        controller = b.pool->controller;
    if (traced) {
        if (controller && b.descriptor)
            b.set_tracer(controller->allocate_tracer(b.descriptor->tracer_block(controller->bullets_3d)));
        if (b.tracer)
            get_tracer_state(*b.tracer);
        else
            skip_none(sizeof(kdr_tracer_ring_t) + 4);
    }
    // A record without a pattern has nothing to find again.
    if (b.action.id == 0)
        b.action.ptr = nullptr;
    else
        restored_records().push_back(&b);
}

const kdr_bullet_action_t* find_action(uint32_t id) {
    entity_t* e = entity_id_map_lookup(id);
    return e && e->is_kind_of(kdr_bullet_action_t::static_class_index()) ? static_cast<const kdr_bullet_action_t*>(e)
                                                                        : nullptr;
}

// The pattern and the chain of running parts by their ids; the pattern ends when one is not there.
// Frames past the chain are stale: what is found is kept, else they are cleared.
void resolve(kdr_bullet_t& b) {
    if (b.action.id == 0) {
        b.action.ptr = nullptr;
        return;
    }
    const kdr_bullet_action_t* root = find_action(b.action.id);
    bool whole = root != nullptr;
    size_t chain_end = 1;
    if (whole) {
        const uint32_t container = kdr_bullet_action_container_t::static_class_index();
        for (size_t k = 1; k < std::size(b.frames); ++k) {
            chain_end = k + 1;
            kdr_bullet_action_frame_t& f = b.frames[k];
            if (f.child.id == 0) {
                f.child = nullptr;
                break;
            }
            const kdr_bullet_action_t* c = find_action(f.child.id);
            if (!c) {
                whole = false;
                break;
            }
            f.child.ptr = c;
            if (f.pending || !c->is_kind_of(container))
                break;
        }
    }
    if (!whole) {
        b.action = nullptr;
        b.depth = 0;
        for (kdr_bullet_action_frame_t& f : b.frames)
            f.child = nullptr;
        return;
    }
    b.action = root;
    for (size_t k = 0; k < std::size(b.frames); ++k)
        if (k == 0 || k >= chain_end)
            b.frames[k].child.ptr = find_action(b.frames[k].child.id);
}

class kdr_bullet_controller_t_saver_t
    : public entity_saver_t<kdr_bullet_controller_t_saver_t, kdr_bullet_controller_t> {
public:
    static void save_record(kdr_bullet_controller_t& c) {
        for (const kdr_bullet_system_t& pool : c.pools) {
            const uint32_t count = uint32_t(pool.bullets.size());
            put_value(count);
            // The records were last written on the main thread's core: asked for a few ahead, they
            // are on their way while the ones before them are copied. Their first lines: the rest is
            // read only for a pattern or a ribbon, which the first line tells.
            const kdr_bullet_t* records = pool.bullets.data();
            for (uint32_t i = 0; i < count; ++i) {
                if (i + prefetch_ahead < count) {
                    const auto* ahead = reinterpret_cast<const char*>(records + i + prefetch_ahead);
                    __builtin_prefetch(ahead);
                }
                put_bullet(records[i], false);
            }
        }
    }
    static void restore_record(kdr_bullet_controller_t& c) {
        // Ribbons go back to the controller before the records that hold them go.
        for (kdr_bullet_system_t& pool : c.pools)
            for (kdr_bullet_t& b : pool.bullets)
                if (b.tracer) {
                    c.free_tracer(b.tracer);
                    b.set_tracer(nullptr);
                }
        snapshot_stream_t& s = snapshot_ring.stream;
        kdr_bullet_t fresh{};
        fresh.init();
        for (size_t p = 0; p < std::size(c.pools); ++p) {
            kdr_bullet_system_t& pool = c.pools[p];
            uint32_t count = 0;
            get_value(count);
            // Each record takes at least its run: a count the bytes cannot hold is not believed.
            if (count > s.left() / kdr_bullet_saved_run_size) {
                s.failed = true;
                for (size_t q = p; q < std::size(c.pools); ++q)
                    c.pools[q].bullets.clear();
                return;
            }
            // The records of now are written over whole (a fresh record's members around the run, the
            // run from the snapshot) rather than emptied and filled first: one pass over the pool.
            pool.bullets.resize(count);
            for (kdr_bullet_t& b : pool.bullets) {
                become_fresh_around_run(b, fresh);
                get_bullet(b, &c, &pool);
            }
        }
    }
};

class kdr_bullet_emitter_t_saver_t : public entity_saver_t<kdr_bullet_emitter_t_saver_t, kdr_bullet_emitter_t> {
public:
    static void save_record(kdr_bullet_emitter_t& e) {
        put_value(e.start_time);
        put_value(e.run_state);
        put_bullet(e.record, true);
    }
    static void restore_record(kdr_bullet_emitter_t& e) {
        get_value(e.start_time);
        get_value(e.run_state);
        kdr_bullet_controller_t* controller = e.record.pool ? e.record.pool->controller : nullptr;
        if (e.record.tracer && controller)
            controller->free_tracer(e.record.tracer);
        e.record.set_tracer(nullptr);
        get_bullet(e.record, nullptr, nullptr);
    }
};

kdr_bullet_controller_t_saver_t controller_saver;
kdr_bullet_emitter_t_saver_t emitter_saver;

} // namespace

void put_tracer_state(const kdr_tracer_t& t) {
    put_value(t.ring);
    const uint32_t attached = t.attached;
    put_value(attached);
}

void get_tracer_state(kdr_tracer_t& t) {
    get_value(t.ring);
    uint32_t attached = t.attached;
    get_value(attached);
    t.attached = attached != 0 ? 1 : 0;
    // A ring read back whole keeps its count within its nodes.
    if (t.ring.count > kdr_tracer_ring_t::capacity)
        t.ring.count = kdr_tracer_ring_t::capacity;
}

void begin_bullet_fixups() { restored_records().clear(); }

void end_bullet_fixups() {
    for (kdr_bullet_t* b : restored_records())
        resolve(*b);
    restored_records().clear();
}

void register_bullet_savers() {
    enter_saver<kdr_bullet_controller_t>(controller_saver);
    enter_saver<kdr_bullet_emitter_t>(emitter_saver);
}
