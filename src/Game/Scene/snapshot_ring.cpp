#include "Game/Scene/snapshot_ring.h"

#include "Game/World/GlobalData/global_data.h"

kdr_snapshot_ring snapshot_ring;

// Temporary: no saver exists yet; the fillings are counted.
void register_snapshot_savers() { ++snapshot_ring.savers_registered; }

int32_t snapshot_frame_per_load() {
    const int32_t n = kdr_global_data ? kdr_global_data->load_save_params.frame_per_load : 1;
    return n < 1 ? 1 : n;
}

void kdr_snapshot_driver_t::reset_snapshots() {
    snapshot_ring.first = snapshot_ring.end = 0;
    snapshot_ring.save_countdown = 0;
    snapshot_ring.load_countdown = snapshot_frame_per_load() - 1;
    snapshot_ring.rewinding = false;
}

// Temporary: nothing is recorded, so no snapshot is held.
bool kdr_snapshot_driver_t::can_rewind() const { return false; }

void kdr_snapshot_driver_t::set_rewinding(bool on) { snapshot_ring.rewinding = on; }

bool kdr_snapshot_driver_t::rewinding_requested() const { return snapshot_ring.rewinding; }

int32_t kdr_snapshot_driver_t::load_countdown() const { return snapshot_ring.load_countdown; }

// Temporary: nothing is saved or restored yet.
void kdr_snapshot_driver_t::snapshot_tick() {}

void snapshot_job(uintptr_t driver, uintptr_t) { reinterpret_cast<kdr_snapshot_driver_t*>(driver)->snapshot_tick(); }
