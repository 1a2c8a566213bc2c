#pragma once
// The one line a run ends with, so that a run from the command line shows what it did on the
// headless stand-ins: the figures of the graphics and audio reports and of the scene report, taken
// by the application's shut-down as each part goes.
#include <atomic>
#include <cstdint>
#include <string>

class application_t;

// What the game did in the run, counted by the game as it happens (a rewound stretch counts again
// as it is played again): stages begun (not a restart at a checkpoint, not the second half of a
// swapped stage) and completed, the score as the last stage frame left it, enemies destroyed,
// bullets fired into each pool, rewinds begun and snapshots saved; in two-player play also the
// bullets the second player's ship fired and the versus rounds each player won.
struct game_figures_t {
    uint32_t stages_started = 0;
    uint32_t stages_finished = 0;
    int64_t final_score = 0;
    uint64_t enemies_destroyed = 0;
    uint64_t player_bullets_fired = 0;
    uint64_t enemy_bullets_fired = 0;
    uint32_t rewinds_used = 0;
    uint64_t snapshots_saved = 0;
    uint64_t second_player_bullets_fired = 0; // of player_bullets_fired
    uint32_t versus_rounds_won[2] = {};
    // Pick-ups collected, by kind (the power-up's type: score, primary weapon, secondary weapon,
    // gunner, time, invulnerability, time extend, piano), and pilot abilities started, by kind; the
    // frontend report tells them.
    uint32_t pickups_collected[8] = {};
    uint32_t abilities_started[3] = {};
};
// The kinds of pilot ability counted in abilities_started.
enum ability_kind_t : int32_t { ability_slow_down = 0, ability_rewind = 1, ability_reflection_shield = 2 };
// Written on the main thread; the application's start-up clears it.
extern game_figures_t game_figures;
// The snapshot saves run on a job worker: counted apart, added to the figures at shut-down.
extern std::atomic<uint64_t> snapshots_saved;

struct run_summary_t {
    uint64_t frames_presented = 0;
    uint64_t draws = 0;
    uint64_t refused_calls = 0; // calls the graphics device refused
    uint64_t misuses = 0;       // misuses it counted
    uint32_t scene_roots = 0;   // loaded at the end: the logo scene and the scene list's documents
    uint64_t sounds_made = 0;
    uint32_t objects_alive = 0; // device objects still held once the device is released
    game_figures_t game;
    uint32_t content_files_damaged = 0; // the file table and packages found damaged as they loaded
    std::string profile_saved_to;       // the saved copies' paths; empty when nothing was saved
};

// The scene roots the application holds.
uint32_t count_scene_roots(const application_t& app);

// "kelodrav: 600 frames presented, 7559 draws, 2 scene roots loaded, 1 sound made, 0 objects alive,
// 0 calls refused, 0 misuses; 1 stage started, 1 finished, score 48210, 37 enemies destroyed, 2140
// bullets fired by the players, 1630 by the enemies, 1 rewind used, 3102 snapshots saved; 0 content files
// damaged; profile saved to /home/a/.local/share/KeloDravVN.dat" (or "; profile not saved"), and after a
// two-player run, before the content's part, "; the second player fired 812 bullets" and "; versus rounds
// won: 2 by player 1, 1 by player 2", each when it has something to tell
std::string format_run_summary(const run_summary_t& summary);
