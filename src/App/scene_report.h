#pragma once
// For black-box runs: with KELODRAV_SCENE_REPORT=FILE, the application's shut-down writes the scene
// trees it ends with as one line of JSON, so a run from the outside can tell which documents were
// loaded and started:
//   {"scenes": [{"name": "0x1a2b3c4d", "entities": 2, "active": true}, null]}
// one entry per loaded slot (null where a document could not be loaded), the root's name hash in hex.
// A root the game knows as a stage adds what its hook writes: its clock, the run's end and the updates
// it ran, {..., "time_left": 0.000, "game_over": 1, "updates": 300}.
#include <cstdio>

class application_t;
class entity_t;

// Set by the game: writes further members of a root's entry (each preceded by ", "), or nothing.
extern void (*scene_report_members)(const entity_t* root, std::FILE* file);

void write_scene_report(const application_t& app);
