#pragma once
// For black-box runs: with KELODRAV_SCENE_REPORT=FILE, the application's shut-down writes the scene
// trees it ends with as one line of JSON, so a run from the outside can tell which documents were
// loaded and started:
//   {"scenes": [{"name": "0x1a2b3c4d", "entities": 2, "active": true}, null]}
// one entry per loaded slot (null where a document could not be loaded), the root's name hash in hex.
class application_t;

void write_scene_report(const application_t& app);
