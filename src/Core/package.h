#pragma once
// Streamed packages: one worker reads entries into the first ring, another decodes them into the
// second, and the main thread hands each decoded entry to the loader of its extension, so every
// device and audio object is created on the main thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/package_ring.h"
#include "Json/stringhash.h"

class binary_stream_t;

using package_callback_t = void (*)(void* argument);

// Loads one package and returns once every entry has been handed to its loader. Level-0 packages
// load once per process. While it runs, the callback is called whenever more than interval
// seconds have passed since the previous call (the loading screen's redraw). A call made while
// another load runs (from a loader or the callback) loads nothing and records nothing.
void package_load(const char* name, uint32_t level, package_callback_t callback, void* callback_argument,
                  float callback_interval);

// With a count above 0, the loads call their callback once after every that many entries handed to
// their loaders, and never by the clock: a scripted run draws the same loading frames every time (each
// drawn frame takes numbers from the shared random generator, so frames by the clock would change the
// game it plays). 0, the start-up value, paces them by the clock again.
void package_pace_callbacks_by_entries(uint32_t entries);

// Bytes read of the package being loaded, in percent; keeps its last value between loads.
extern std::atomic<int32_t> package_progress_percent;

// A row of the dispatch table: entries of the extension go to load with the name hash (or, for
// resources named by file name, the second hash), the stream over the decoded bytes and the level.
// The bytes live only for the call. Loaders that take no level ignore it.
using package_load_t = void (*)(stringhash& name, binary_stream_t& stream, uint32_t level);
struct package_loader_t {
    stringhash extension;
    bool by_second_hash;
    package_load_t load;
};
// The rows in their fixed order, each naming its extension and which hash its loader takes: dds, sph
// (name hash and level), hlsl, rsb, ssb, mtl (file-name hash, no level), mp3, dat, ttf (name hash and
// level). The subsystems that own the loaders fill them in before main; an entry whose row has no
// loader is skipped. Tests may swap a row's loader and put it back.
constexpr size_t package_loader_count = 9;
extern package_loader_t package_loaders[package_loader_count];

// A static object of this type fills the row of its extension with the loader; the row keeps its
// place and its hash choice, so the table is the same whatever order registration runs in. An
// extension without a row registers nothing.
//     static const package_loader_registration_t dds_row{name_hash("dds"), load_dds_entry};
struct package_loader_registration_t {
    package_loader_registration_t(stringhash extension, package_load_t load);
};

// The rings: stored blocks in the first, decoded entries in the second.
constexpr int32_t package_read_ring_size = 16 * 1024 * 1024;
constexpr int32_t package_decode_ring_size = 48 * 1024 * 1024;
extern package_ring_t package_rings[2];
// Capacities the next load uses (clamped to the sizes above); tests use small rings.
void package_set_ring_capacities(int32_t read_ring, int32_t decode_ring);
// Gives the rings' pages back to the system (a stage begins: no package loads while it plays); the next
// load touches them again. Nothing while a load runs.
void package_release_ring_pages();
// The rings' pages that are resident now.
size_t package_ring_resident_pages();

// The two jobs of a load, group "package".
void package_read_job(uintptr_t stream, uintptr_t unused);
void package_decode_job(uintptr_t unused_first, uintptr_t unused_second);
