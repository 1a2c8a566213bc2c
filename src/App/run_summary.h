#pragma once
// The one line a run ends with, so that a run from the command line shows what it did on the
// headless stand-ins: the figures of the graphics and audio reports and of the scene report, taken
// by the application's shut-down as each part goes.
#include <cstdint>
#include <string>

class application_t;

struct run_summary_t {
    uint64_t frames_presented = 0;
    uint64_t draws = 0;
    uint64_t refused_calls = 0; // calls the graphics device refused
    uint64_t misuses = 0;       // misuses it counted
    uint32_t scene_roots = 0;   // loaded at the end: the logo scene and the scene list's documents
    uint64_t sounds_made = 0;
    uint32_t objects_alive = 0; // device objects still held once the device is released
};

// The scene roots the application holds.
uint32_t count_scene_roots(const application_t& app);

// "kelodrav: 600 frames presented, 7559 draws, 2 scene roots loaded, 1 sound made, 0 objects alive,
// 0 calls refused, 0 misuses"
std::string format_run_summary(const run_summary_t& summary);
