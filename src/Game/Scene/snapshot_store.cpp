/*
 * Records the running stage into a fixed ring of snapshots and steps back through it. capture
 * copies the flags, save pace, seed and run state on the main thread, and tick_captured then picks
 * a reset, a save or a restore from that copy, so the capture has to come first. A save writes at
 * the shared stream cursor and gives up the held snapshots it wrote over; a restore reads the
 * newest one and leaves the cursor behind it. The value-tree functions turn documents into tagged
 * bytes on whatever stream they are handed.
 */
#include "App/run_summary.h"
#include "Game/Scene/snapshot_store.h"

#include <algorithm>
#include <bit>
#include <thread>

#include <sys/mman.h>

#include "Core/random.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/savers.h"
#include "Game/World/GlobalData/global_data.h"
#include "Json/json_value.h"

kdr_snapshot_ring snapshot_ring;
std::atomic<bool> snapshot_job_hold{false};
std::atomic<bool> snapshot_job_wakes_worker{false};

namespace {

// madvise takes only an address on a page boundary, which the alignment provides for 4 KiB pages.
alignas(4096) uint8_t buffer_bytes[snapshot_buffer_size];

// The saves fill the buffer a page at a time over the first minutes of play; in huge pages its first
// lap takes a few dozen faults instead of some seventeen thousand (a hint: where the system keeps no
// huge pages it does nothing).
[[maybe_unused]] const bool huge_pages_asked = [] {
    madvise(buffer_bytes, sizeof buffer_bytes, MADV_HUGEPAGE);
    return true;
}();

// With a pace of 0 the save countdown would be set to -1 and move further from 0 at each tick.
int32_t at_least_one(int32_t n) { return n < 1 ? 1 : n; }

// Numbers run on past the slot count, so end - first stays the number held; only the array index
// wraps: number 151 lives in slot 1.
uint32_t slot(uint32_t n) { return n % snapshot_slot_count; }

} // namespace

uint8_t* snapshot_buffer() { return buffer_bytes; }

int32_t snapshot_frame_per_load() {
    return at_least_one(kdr_global_data ? kdr_global_data->load_save_params.frame_per_load : 1);
}

int32_t snapshot_frame_per_save() {
    return at_least_one(kdr_global_data ? kdr_global_data->load_save_params.frame_per_save : 1);
}

// ---- primitives

void put_none(const void* value, size_t n) { snapshot_ring.stream.put(value, n); }

// Needs the same n as the matching put_none: the stream holds no lengths by which a later get
// could find its place again.
void skip_none(size_t n) { snapshot_ring.stream.skip(n); }

void put_string(const std::string& s) { snapshot_ring.stream.put(s.c_str(), s.size() + 1); }

// The NUL ends the text and is stepped over with it, so a text of two characters takes 3 bytes.
// Without a NUL before the end, or on a stream already failed, where left() is 0, s keeps its old
// text.
void get_string(std::string& s) {
    snapshot_stream_t& st = snapshot_ring.stream;
    const size_t left = st.left();
    const auto* at = st.bytes + st.cursor;
    const void* nul = std::memchr(at, 0, left);
    if (!nul) {
        st.failed = true;
        return;
    }
    const size_t n = size_t(static_cast<const uint8_t*>(nul) - at);
    s.assign(reinterpret_cast<const char*>(at), n);
    st.cursor += int32_t(n + 1);
}

// The result is not passed on: a failure stays marked in the stream, where save_step looks once
// the whole walk is over.
void put_value_tree(const json_value_t& v) { write_value_tree(snapshot_ring.stream, v); }

void get_value_tree(json_value_t& v) { read_value_tree(snapshot_ring.stream, v); }

namespace {

// The read has the same depth limit, so no tree is written that it would refuse for its nesting.
// An object with one int member of value 7 takes 14 bytes: tag 1, count 4, key 4, tag 1, payload
// 4.
bool write_tree(snapshot_stream_t& s, const json_value_t& v, int depth) {
    if (depth > json_max_depth) {
        s.failed = true;
        return false;
    }
    const uint32_t payload = v.payload();
    switch (v.kind()) {
    case json_kind_float:
    case json_kind_int: {
        // The test is on the raw bits: -0.0f has its sign bit set, so it is written in full and
        // keeps its sign.
        if (payload == 0) {
            const uint8_t tag = v.kind() == json_kind_float ? value_tree_tag_float_zero : value_tree_tag_int_zero;
            return s.put(&tag, 1);
        }
        const uint8_t tag = uint8_t(v.kind());
        return s.put(&tag, 1) && s.put(&payload, 4);
    }
    case json_kind_hash: {
        const uint8_t tag = json_kind_hash;
        return s.put(&tag, 1) && s.put(&payload, 4);
    }
    case json_kind_bool: {
        const uint8_t tag = json_kind_bool;
        const uint8_t b = v.as_bool() ? 1 : 0;
        return s.put(&tag, 1) && s.put(&b, 1);
    }
    case json_kind_string: {
        const uint8_t tag = json_kind_string;
        const std::string& text = *v.string();
        return s.put(&tag, 1) && s.put(text.c_str(), text.size() + 1);
    }
    case json_kind_object: {
        const uint8_t tag = json_kind_object;
        const json_object_t* o = v.object();
        // An object value with no object behind it is written as an empty one.
        const uint32_t count = o ? uint32_t(o->members.size()) : 0;
        if (!s.put(&tag, 1) || !s.put(&count, 4))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t key = o->members[i].key.value;
            if (!s.put(&key, 4) || !write_tree(s, o->members[i].value, depth + 1))
                return false;
        }
        return true;
    }
    case json_kind_array: {
        const uint8_t tag = json_kind_array;
        const json_array_t* a = v.array();
        const uint32_t count = uint32_t(a->elements.size());
        if (!s.put(&tag, 1) || !s.put(&count, 4))
            return false;
        for (const json_value_t& e : a->elements)
            if (!write_tree(s, e, depth + 1))
                return false;
        return true;
    }
    case json_kind_null:
    case json_kind_none:
        break;
    }
    // Null and none end here. For this tag the read leaves its target untouched rather than
    // setting it to null.
    const uint8_t tag = value_tree_tag_nothing;
    return s.put(&tag, 1);
}

// Fills v in place, so after a failure part of the tree may already hold new values.
bool read_tree(snapshot_stream_t& s, json_value_t& v, int depth) {
    uint8_t tag = 0;
    if (depth > json_max_depth || !s.get(&tag, 1)) {
        s.failed = true;
        return false;
    }
    uint32_t word = 0;
    switch (tag) {
    case json_kind_float:
        if (!s.get(&word, 4))
            return false;
        v.set_float(std::bit_cast<float>(word));
        return true;
    case json_kind_hash:
        if (!s.get(&word, 4))
            return false;
        v.set_hash(word);
        return true;
    case json_kind_int:
        if (!s.get(&word, 4))
            return false;
        v.set_int(int32_t(word));
        return true;
    case json_kind_bool: {
        uint8_t b = 0;
        if (!s.get(&b, 1))
            return false;
        v.set_bool(b != 0);
        return true;
    }
    case json_kind_string: {
        // The text is taken straight from the stream's bytes, so the cursor has to be moved past
        // it and its NUL by hand.
        const auto* at = s.bytes + s.cursor;
        const void* nul = std::memchr(at, 0, s.left());
        if (!nul) {
            s.failed = true;
            return false;
        }
        const size_t n = size_t(static_cast<const uint8_t*>(nul) - at);
        v.set_string(std::string_view(reinterpret_cast<const char*>(at), n));
        s.cursor += int32_t(n + 1);
        return true;
    }
    case value_tree_tag_nothing:
        return true;
    case value_tree_tag_float_zero:
        v.set_float(0.0f);
        return true;
    case value_tree_tag_int_zero:
        v.set_int(0);
        return true;
    case json_kind_object: {
        uint32_t count = 0;
        // Each member takes at least its key and a tag: a count the bytes cannot hold is refused
        // before anything is sized by it.
        if (!s.get(&count, 4) || count > s.left() / 5) {
            s.failed = true;
            return false;
        }
        // An owned object is reused, so a member written with the nothing tag keeps its value; a
        // borrowed one is replaced by a new object instead of being written to.
        json_object_t& o = v.kind() == json_kind_object && !v.borrowed() ? *v.object() : v.make_object();
        o.members.resize(count);
        for (json_member_t& m : o.members) {
            if (!s.get(&m.key.value, 4) || !read_tree(s, m.value, depth + 1))
                return false;
        }
        return true;
    }
    case json_kind_array: {
        uint32_t count = 0;
        // An element takes at least its tag byte: with 20 bytes left, a count of 21 is refused
        // before the resize.
        if (!s.get(&count, 4) || count > s.left()) {
            s.failed = true;
            return false;
        }
        json_array_t& a = v.kind() == json_kind_array ? *v.array() : v.make_array();
        a.elements.resize(count);
        for (json_value_t& e : a.elements)
            if (!read_tree(s, e, depth + 1))
                return false;
        return true;
    }
    default:
        s.failed = true;
        return false;
    }
}

} // namespace

bool write_value_tree(snapshot_stream_t& s, const json_value_t& v) { return write_tree(s, v, 0) && !s.failed; }

bool read_value_tree(snapshot_stream_t& s, json_value_t& v) { return read_tree(s, v, 0) && !s.failed; }

// ---- the driver

void kdr_snapshot_driver_t::reset_snapshots() {
    snapshot_ring.stream = {buffer_bytes, 0, int32_t(snapshot_buffer_size), false};
    snapshot_ring.first = snapshot_ring.end = 0;
    snapshot_ring.save_countdown = 0;
    // The countdown's resting value; can_rewind takes any other as a stretch still under way.
    snapshot_ring.load_countdown = snapshot_frame_per_load() - 1;
    snapshot_ring.rewinding = false;
}

// With frame_per_load 3 the countdown rests at 2. At 1 or 0 the answer stays true after the
// request is withdrawn, until the stretch is complete.
bool kdr_snapshot_driver_t::can_rewind() const {
    const kdr_snapshot_ring& r = snapshot_ring;
    return scene_ && scene_->play_active && (r.rewinding || r.load_countdown != snapshot_frame_per_load() - 1) &&
           r.end != r.first;
}

void kdr_snapshot_driver_t::set_rewinding(bool on) { snapshot_ring.rewinding = on; }

bool kdr_snapshot_driver_t::rewinding_requested() const { return snapshot_ring.rewinding; }

int32_t kdr_snapshot_driver_t::load_countdown() const { return snapshot_ring.load_countdown; }

// Without global data the block is zeroed, so nothing of an earlier capture gets into the next
// snapshot.
void kdr_snapshot_driver_t::capture() {
    snapshot_capture_t& c = snapshot_ring.capture;
    c.play_active = scene_ && scene_->play_active;
    c.rewinding = scene_ && scene_->rewinding;
    c.frame_per_save = snapshot_frame_per_save();
    c.random_seed = random_seed.load(std::memory_order_relaxed);
    if (kdr_global_data)
        kdr_global_data->save_run_state(c.run_state);
    else
        std::memset(c.run_state, 0, sizeof c.run_state);
}

void kdr_snapshot_driver_t::snapshot_tick() {
    capture();
    tick_captured();
}

void kdr_snapshot_driver_t::tick_captured() {
    if (!scene_)
        return;
    // Inactive play wins over rewinding and empties the ring, so no held snapshot outlasts the end
    // of play.
    if (!snapshot_ring.capture.play_active)
        reset_snapshots();
    else if (snapshot_ring.capture.rewinding)
        restore_step();
    else
        save_step();
}

void kdr_snapshot_driver_t::save_step() {
    kdr_snapshot_ring& r = snapshot_ring;
    // With frame_per_save 3 the countdown is set to 2 after a save, so ticks 1, 4 and 7 save.
    if (r.save_countdown != 0) {
        --r.save_countdown;
        return;
    }
    r.save_countdown = r.capture.frame_per_save - 1;
    // With 0 to 149 held, number 150 would take slot 0 from the oldest, so that one is dropped
    // first.
    if (r.held() == snapshot_slot_count)
        ++r.first;
    // A save that would not fit where the cursor is, were it as large as the newest, starts at 0.
    int32_t start = r.stream.cursor;
    if (r.held() > 0) {
        const uint32_t newest = slot(r.end - 1);
        if (size_t(start) + size_t(r.ends[newest] - r.starts[newest]) > snapshot_buffer_size)
            start = 0;
    }
    r.stream = {buffer_bytes, start, int32_t(snapshot_buffer_size), false};
    save_snapshot(*scene_);
    // Read before the failure check: an abandoned save has also overwritten bytes, and the
    // snapshots under them must go either way.
    const int32_t written_end = r.stream.cursor;
    // Held snapshots this one wrote over are gone, and every older one with them.
    for (uint32_t n = r.end; n != r.first; --n) {
        const uint32_t k = slot(n - 1);
        // The ranges are half-open, so a snapshot ending exactly at start survives. If 12 of the
        // held 10 to 19 is hit, n is 13 and becomes the oldest.
        if (r.starts[k] < written_end && start < r.ends[k]) {
            r.first = n;
            break;
        }
    }
    if (r.stream.failed) {
        // Larger than the room left: abandoned, and the next save starts at 0.
        ++r.saves_abandoned;
        r.stream = {buffer_bytes, 0, int32_t(snapshot_buffer_size), false};
        return;
    }
    // The bounds and the number are entered only after success, so a failed save never counts as
    // held.
    r.starts[slot(r.end)] = start;
    r.ends[slot(r.end)] = written_end;
    ++r.end;
    snapshots_saved.fetch_add(1, std::memory_order_relaxed);
    // A snapshot from 0x3FFF000 to 0x4001000 crosses the wrap point and is kept whole; only the
    // next one starts at 0.
    if (written_end > snapshot_wrap_point) {
        r.stream.cursor = 0;
        while (r.first != r.end && r.starts[slot(r.first)] < snapshot_wrap_keep_from)
            ++r.first;
    }
}

void kdr_snapshot_driver_t::restore_step() {
    kdr_snapshot_ring& r = snapshot_ring;
    // Chosen before the drop below, so a snapshot being dropped is still applied this once.
    const uint32_t chosen = slot(r.end - 1);
    const int32_t per_load = snapshot_frame_per_load();
    // With frame_per_load 3 the countdown goes from 2 to 1, 0 and back to 2, and that third tick
    // drops the snapshot: each is applied three times. The last one held is not dropped; its
    // countdown returns to rest at every tick.
    if (r.load_countdown == 0)
        r.load_countdown = per_load;
    --r.load_countdown;
    if (r.held() > 1 && r.load_countdown == per_load - 1)
        --r.end;
    else if (r.held() <= 1)
        r.load_countdown = per_load - 1;
    r.stream = {buffer_bytes, r.starts[chosen], r.ends[chosen], false};
    restore_snapshot(*scene_);
    // The next save goes on from the end of the applied snapshot.
    r.stream = {buffer_bytes, r.ends[chosen], int32_t(snapshot_buffer_size), false};
}

// Works from the last capture, which must be complete before the job is submitted. While the hold
// is set, the job keeps its thread busy yielding.
void snapshot_job(uintptr_t driver, uintptr_t) {
    while (snapshot_job_hold.load(std::memory_order_relaxed))
        std::this_thread::yield();
    reinterpret_cast<kdr_snapshot_driver_t*>(driver)->tick_captured();
}

void register_snapshot_savers() {
    // Cleared first, so a class index that none of the groups below enters is null, whatever an
    // earlier filling left there.
    std::fill(std::begin(snapshot_ring.savers), std::end(snapshot_ring.savers), nullptr);
    register_render_savers();
    register_world_savers();
    register_actor_savers();
    register_bullet_savers();
    register_scene_saver();
    ++snapshot_ring.savers_registered;
}
