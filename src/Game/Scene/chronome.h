#pragma once
// The chronome: one arcade loadout of plane type (3), pilot ability (3 gunners) and pilot (7 secondary
// weapons), numbered (plane type x 3 + gunner) x 7 + secondary, 0 to 62. The chronome screen offers
// them, the progress block collects the ones played and the leaderboard details carry the stage's.
#include <cstdint>

constexpr int32_t chronome_index_count = 63;
constexpr int32_t plane_type_count = 3;
constexpr int32_t chronome_gunner_count = 3;
constexpr int32_t chronome_secondary_count = 7;

// The type of plane 0 to 8: {0, 0, 0, 1, 1, 2, 2, 0} for planes 0 to 7, and 0 for plane 8 (the eighth
// plane shares the first type); -1 for 9 (none chosen) and any other value.
int32_t plane_type(int32_t plane);
// The first plane of type 0, 1, 2: {0, 3, 5}; -1 for another type.
int32_t first_plane_of_type(int32_t type);

// plane type x 21 + gunner x 7 + secondary; -1 when a part is outside its range.
int32_t make_chronome_index(int32_t plane_type, int32_t gunner, int32_t secondary);

struct chronome_parts_t {
    int32_t plane_type = 0;
    int32_t gunner = 0;
    int32_t secondary = 0;
};
// The parts of chronome 0 to 62; false (and nothing written) for another index.
bool decode_chronome(int32_t index, chronome_parts_t& parts);

// The chronome of the global game data's plane, gunner and secondary weapon; -1 without the data or
// while a part is none (plane 9, gunner 3, secondary 7) or out of range.
int32_t current_chronome_index();

// Chronome 0 to 62 into the global game data: gunner and secondary weapon, and the plane (the first of
// the chronome's type) only when the current plane is of another type; then "UIMessage/Chronome/Changed"
// goes to every screen. Nothing for another index or without the data.
void select_chronome(int32_t index);
