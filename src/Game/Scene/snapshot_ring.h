#pragma once
// The rewind's snapshot store and the stage's handle on it. Temporary: the store keeps its counters and
// the rewinding request, but records nothing yet, so no snapshot is ever held and the stage never
// restores; the savers and the save and restore walks come with the rewind.
#include <cstdint>

class kelodrav_scene_t;

// The store's state: one per process, reached through the driver.
struct kdr_snapshot_ring {
    uint32_t first = 0;           // number of the oldest held snapshot
    uint32_t end = 0;             // one past the newest
    int32_t save_countdown = 0;   // frames still to skip before the next save
    int32_t load_countdown = 0;   // restore frames left before the newest snapshot is dropped
    bool rewinding = false;       // the rewind ability's request
    uint32_t savers_registered = 0; // fillings of the saver table (one per stage scene made)
};
extern kdr_snapshot_ring snapshot_ring;

// Fills the saver table; the stage scene's constructor calls it.
void register_snapshot_savers();

// "load_save_params.frame_per_load" of the global game data, read afresh; below 1 (a modulo by 0 in the
// replay pace) it reads as 1, and so does a missing global data.
int32_t snapshot_frame_per_load();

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
    // a snapshot is held. Never, while nothing is recorded.
    bool can_rewind() const;
    void set_rewinding(bool on);
    bool rewinding_requested() const;
    int32_t load_countdown() const;
    // One step: a save, a restore or a reset. Temporary: it does nothing.
    void snapshot_tick();

private:
    kelodrav_scene_t* scene_ = nullptr;
};

// The "loadsave" job: (the driver, unused).
void snapshot_job(uintptr_t driver, uintptr_t unused);
