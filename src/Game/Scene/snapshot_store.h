#pragma once
// The rewind's snapshot store. Every frame of active play a job records the whole stage (its tree, the
// clones it spawned and the run-state block of the global game data) into a ring of snapshots in one
// static buffer, while the main thread draws; while the rewind is held the stage applies the newest
// snapshot at the start of each frame and drops it every few frames, so play steps back in time.
//
// A snapshot is packed native values without tags, names or lengths: the restore replays the save's
// walk with the same savers, one per saved entity class (kdr_load_save_t). It never leaves the process.
// Every put is checked against the buffer's end and every get against its snapshot's end, so a
// snapshot larger than the room left is abandoned instead of running past the buffer, and a restore
// never reads past what its save wrote.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

class entity_t;
class kelodrav_scene_t;
struct json_value_t;

// 64 MiB and the headroom behind the wrap point for the snapshot that crosses it.
constexpr size_t snapshot_buffer_size = 0x4000000 + 0x200000 + 4104;
constexpr int32_t snapshot_wrap_point = 0x4000000;
// At a wrap, held snapshots that start below this are dropped (the next ones are written over them).
constexpr int32_t snapshot_wrap_keep_from = 0x200000;
constexpr uint32_t snapshot_slot_count = 150;
constexpr uint32_t snapshot_saver_slots = 300;

// A cursor over bytes, bounded by an end. A put or get that would pass the end moves nothing, marks
// the stream failed and fails every later one.
struct snapshot_stream_t {
    uint8_t* bytes = nullptr;
    int32_t cursor = 0;
    int32_t end = 0;
    bool failed = false;

    size_t left() const { return failed ? 0 : size_t(end - cursor); }
    bool put(const void* p, size_t n) {
        if (n > left()) {
            failed = true;
            return false;
        }
        // An empty run may come from an empty vector's null data: nothing to copy.
        if (n != 0)
            std::memcpy(bytes + cursor, p, n);
        cursor += int32_t(n);
        return true;
    }
    bool get(void* p, size_t n) {
        if (n > left()) {
            failed = true;
            return false;
        }
        if (n != 0)
            std::memcpy(p, bytes + cursor, n);
        cursor += int32_t(n);
        return true;
    }
    bool skip(size_t n) {
        if (n > left()) {
            failed = true;
            return false;
        }
        cursor += int32_t(n);
        return true;
    }
};

// What one entity class contributes to a snapshot: save writes the class's run-time members at the
// store's cursor, restore reads the same bytes back in the same order and performs the class's fix-up.
// Savers hold no state; save runs on the job's worker and only reads, restore runs on the main thread.
class kdr_load_save_t {
public:
    virtual ~kdr_load_save_t() = default;
    virtual void restore(entity_t* e) = 0;
    virtual void save(entity_t* e) = 0;
};

// What the main thread hands the next save at the submit: the job reads these instead of what the
// frame's draw, HUD and frontend may change beside it.
struct snapshot_capture_t {
    bool play_active = false;
    bool rewinding = false;
    int32_t frame_per_save = 1;
    uint32_t random_seed = 1;
    uint8_t run_state[55] = {};
};

// The one store; everything is static, nothing is allocated.
struct kdr_snapshot_ring {
    snapshot_stream_t stream;     // the cursor of the next put or get and its bound
    int32_t starts[snapshot_slot_count] = {}; // snapshot n lives in slot n mod 150
    int32_t ends[snapshot_slot_count] = {};   // one past its last byte
    uint32_t first = 0;           // number of the oldest held snapshot
    uint32_t end = 0;             // one past the newest
    int32_t save_countdown = 0;   // frames still to skip before the next save
    int32_t load_countdown = 0;   // restore frames left before the newest snapshot is dropped
    bool rewinding = false;       // the rewind ability's request
    kdr_load_save_t* savers[snapshot_saver_slots] = {}; // by class index
    uint32_t savers_registered = 0; // fillings of the saver table (one per stage scene made)
    snapshot_capture_t capture;
    uint32_t saves_abandoned = 0; // saves that did not fit the buffer and were dropped

    uint32_t held() const { return end - first; }
};
extern kdr_snapshot_ring snapshot_ring;
// The 69,210,120 bytes; static, so its pages cost nothing until a snapshot writes them.
uint8_t* snapshot_buffer();

// Holds the snapshot job's start while set (tests: a save that starts only after the frame is drawn,
// so no lock of the job queue orders it against the draw). Relaxed: it orders nothing.
extern std::atomic<bool> snapshot_job_hold;
// Wakes a worker for each save while set (tests: the save beside the draw, which a headless frame
// otherwise leaves to its next update's wait or a worker that happens to be awake). Relaxed: it orders
// nothing.
extern std::atomic<bool> snapshot_job_wakes_worker;

// Clears the saver table and enters the savers; the stage scene's constructor calls it.
void register_snapshot_savers();

// "load_save_params.frame_per_load" and ".frame_per_save" of the global game data, read afresh; below 1
// they read as 1 (a modulo by 0, a countdown that never reaches 0), and so does a missing global data.
int32_t snapshot_frame_per_load();
int32_t snapshot_frame_per_save();

// ---- Stream primitives at the store's cursor (the savers' only access)

template <class T>
void put_value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    snapshot_ring.stream.put(&v, sizeof v);
}
template <class T>
void get_value(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    snapshot_ring.stream.get(&v, sizeof v);
}
// The members from `first` through `last` of one object, as memory (padding between them included).
template <class A, class B>
void put_range(const A& first, const B& last) {
    const auto* a = reinterpret_cast<const uint8_t*>(&first);
    const auto* b = reinterpret_cast<const uint8_t*>(&last) + sizeof(B);
    snapshot_ring.stream.put(a, size_t(b - a));
}
template <class A, class B>
void get_range(A& first, B& last) {
    auto* a = reinterpret_cast<uint8_t*>(&first);
    auto* b = reinterpret_cast<uint8_t*>(&last) + sizeof(B);
    snapshot_ring.stream.get(a, size_t(b - a));
}
// Bytes that no member holds (an item of the layout that this build does not keep): written as
// `value`, skipped when read.
void put_none(const void* value, size_t n);
void skip_none(size_t n);
// The characters and a NUL.
void put_string(const std::string& s);
void get_string(std::string& s);
// A document value with a one-byte tag (value_tree_tag_* below); objects and arrays with their counts.
void put_value_tree(const json_value_t& v);
void get_value_tree(json_value_t& v);

// The value-tree tags: a value's kind, with float 0 and int 0 written as the tag alone.
constexpr uint8_t value_tree_tag_nothing = 4; // the target keeps what it holds
constexpr uint8_t value_tree_tag_float_zero = 100;
constexpr uint8_t value_tree_tag_int_zero = 101;
// On any stream: false once the stream failed, a tag is unknown, a count cannot be there or the tree
// nests deeper than documents may.
bool write_value_tree(snapshot_stream_t& s, const json_value_t& v);
bool read_value_tree(snapshot_stream_t& s, json_value_t& v);

// ---- The walks (snapshot_walks.cpp)

// The records of the entity's classes, most derived first, for each class that has a saver.
void save_entity_records(entity_t* e);
void restore_entity_records(entity_t* e);
// The stage's tree, its spawned clones and the run-state block, at the cursor.
void save_snapshot(kelodrav_scene_t& scene);
void restore_snapshot(kelodrav_scene_t& scene);
void save_spawned_groups(kelodrav_scene_t& scene);
void restore_spawned_groups(kelodrav_scene_t& scene);
void save_global_state();
void restore_global_state();
// The world matrix of every active entity of the stage's tree and of its clones, made now.
void refresh_world_matrices(kelodrav_scene_t& scene);

// The stage's handle on the store: every operation acts on the one store, for the scene it belongs to.
// A copy belongs to nothing until its scene binds it.
class kdr_snapshot_driver_t {
public:
    kdr_snapshot_driver_t() = default;
    kdr_snapshot_driver_t(const kdr_snapshot_driver_t&) {}
    kdr_snapshot_driver_t& operator=(const kdr_snapshot_driver_t&) = delete;

    void bind(kelodrav_scene_t* scene) { scene_ = scene; }
    kelodrav_scene_t* scene() const { return scene_; }

    // Nothing held, no countdown to a save, a stretch of restores complete, no request.
    void reset_snapshots();
    // The stage must restore this frame: play runs, a request or a stretch of restores is under way, and
    // a snapshot is held.
    bool can_rewind() const;
    void set_rewinding(bool on);
    bool rewinding_requested() const;
    int32_t load_countdown() const;
    // Main thread, right before the save is submitted: what the save reads of the scene's flags, the
    // tuning, the shared generator and the run-state block, as they are now.
    void capture();
    // One step on the main thread: the capture, then a save, a restore or a reset.
    void snapshot_tick();
    // One step from the last capture (the job).
    void tick_captured();

private:
    void save_step();
    void restore_step();

    kelodrav_scene_t* scene_ = nullptr;
};

// The "loadsave" job: (the driver, unused).
void snapshot_job(uintptr_t driver, uintptr_t unused);
