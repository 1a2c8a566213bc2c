#pragma once
// The terms the bullet actions share: the rank level, the two draws from the shared generator, the aim
// at player 0, angle wrapping and the 16-bit truncation.
#include <cstddef>
#include <cstdint>

#include "Core/Math/vector.h"

constexpr float bullet_pi = 3.14159265f;
constexpr float bullet_two_pi = 6.2831854820251465f; // 2 pi as a float, also the modulus of fmod

// The most bullets a pool takes from fire actions: beyond it a fire appends nothing, so that no pattern
// (bullets firing bullets that stay) can fill memory. Far above what a stage shows (5,000 are drawn).
constexpr size_t bullet_pool_limit = 65536;

// The names of the direction types in documents' editors.
extern const char* const bullet_direction_type_labels[];

// L: the global data's rank level, 1 without it.
int32_t bullet_rank_level();

// One draw: min + (u / 65535) x (max - min), u the low 16 bits of the new state.
float bullet_range(float min, float max);
// One draw: lo + (state mod (hi - lo + 1)) over the ordered pair, computed wide so that no range
// overflows.
int64_t bullet_int_range(int32_t a, int32_t b);

// atan2 toward the screen position of the stage's first ship; 0 (along +x) without a stage or a ship.
float bullet_aim(const float2& from);

// One correction of 2 pi toward [-pi, pi]: above pi less 2 pi, else below -pi plus 2 pi.
float bullet_wrap(float a);
// fmod by 2 pi in double precision.
float bullet_fmod_two_pi(float a);

// The low 16 bits as a signed number (two's complement).
inline int16_t bullet_truncate16(int64_t v) { return int16_t(uint16_t(uint64_t(v))); }

// The world point of a playfield position, on the current camera's focus plane; (x, y, 0) without a
// camera.
float3 bullet_playfield_to_world(const float2& p);
