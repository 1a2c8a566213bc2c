/*
 * Converts between a loadout number and its three parts, and reads or writes the loadout kept in
 * the global game data. Reading turns the plane into its type before numbering; writing decodes
 * first, so a bad index changes nothing.
 */
#include "Game/Scene/chronome.h"

#include <iterator>

#include "Game/World/GlobalData/global_data.h"
#include "Game/frontend_link.h"

namespace {
constexpr int32_t plane_types[] = {0, 0, 0, 1, 1, 2, 2, 0};
constexpr int32_t first_planes[] = {0, 3, 5};
} // namespace

int32_t plane_type(int32_t plane) {
    // Plane 9 falls through to -1, which make_chronome_index then refuses, so no loadout is
    // numbered without a plane.
    if (plane >= 0 && plane < int32_t(std::size(plane_types)))
        return plane_types[plane];
    return plane == 8 ? 0 : -1;
}

int32_t first_plane_of_type(int32_t type) { return type >= 0 && type < plane_type_count ? first_planes[type] : -1; }

int32_t make_chronome_index(int32_t type, int32_t gunner, int32_t secondary) {
    if (type < 0 || type >= plane_type_count || gunner < 0 || gunner >= chronome_gunner_count || secondary < 0 ||
        secondary >= chronome_secondary_count)
        return -1;
    return (type * chronome_gunner_count + gunner) * chronome_secondary_count + secondary;
}

bool decode_chronome(int32_t index, chronome_parts_t& parts) {
    if (index < 0 || index >= chronome_index_count)
        return false;
    // 21 and 7 are products of the counts used in make_chronome_index and must change with them.
    // Index 38 gives type 1, gunner 5 % 3 = 2 and secondary 3; back again, (1 x 3 + 2) x 7 + 3 =
    // 38.
    parts.plane_type = index / 21;
    parts.gunner = index / 7 % 3;
    parts.secondary = index % 7;
    return true;
}

int32_t current_chronome_index() {
    if (!kdr_global_data)
        return -1;
    const kdr_global_data_t& g = *kdr_global_data;
    return make_chronome_index(plane_type(g.arcade_mode_player_plane_index), g.arcade_mode_gunner_index,
                               g.arcade_mode_secondary_weapon_index);
}

void select_chronome(int32_t index) {
    chronome_parts_t parts;
    if (!kdr_global_data || !decode_chronome(index, parts))
        return;
    kdr_global_data_t& g = *kdr_global_data;
    g.arcade_mode_gunner_index = int8_t(parts.gunner);
    g.arcade_mode_secondary_weapon_index = int8_t(parts.secondary);
    // Plane 4 stays for a chronome of type 1, while plane 0 is replaced by plane 3.
    if (plane_type(g.arcade_mode_player_plane_index) != parts.plane_type)
        g.set_player_plane_index(int8_t(first_plane_of_type(parts.plane_type)));
    frontend_broadcast_event(name_hash("UIMessage/Chronome/Changed"), "", 0);
}
