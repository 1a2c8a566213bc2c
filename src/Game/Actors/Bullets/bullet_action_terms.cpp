/*
 * Gives the bullet actions their rank, random draws, aim and angle arithmetic, reading the globals
 * afresh on each call, with a fixed fallback when one is null.
 */
#include "Game/Actors/Bullets/bullet_action_terms.h"

#include <algorithm>
#include <cmath>

#include "Core/random.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"

// In the order of bullet_direction_type_t's values; the null ends the list.
const char* const bullet_direction_type_labels[] = {"absolute", "relative", "aim", "sequence", nullptr};

int32_t bullet_rank_level() { return kdr_global_data ? kdr_global_data->get_rank_level() : 1; }

float bullet_range(float min, float max) { return random_float(min, max); }

int64_t bullet_int_range(int32_t a, int32_t b) {
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    // Equal bounds still take a draw: (5, 5) gives 5 + state mod 1 = 5.
    return lo + int64_t(random_next()) % (hi - lo + 1);
}

float bullet_aim(const float2& from) {
    const kelodrav_player_t* p0 = current_stage ? current_stage->players[0] : nullptr;
    if (!p0)
        return 0.0f;
    return std::atan2(p0->screen_pos.y - from.y, p0->screen_pos.x - from.x);
}

// Corrects once only: 7 becomes about 0.717, but 10 becomes 3.717, still above pi.
float bullet_wrap(float a) {
    if (a > bullet_pi)
        return a - bullet_two_pi;
    if (a < -bullet_pi)
        return a + bullet_two_pi;
    return a;
}

// The result keeps the sign of a: -7 gives about -0.717.
float bullet_fmod_two_pi(float a) { return float(std::fmod(double(a), double(bullet_two_pi))); }

float3 bullet_playfield_to_world(const float2& p) {
    return current_camera ? current_camera->playfield_to_world(p) : float3{p.x, p.y, 0.0f};
}
