/*
 * Writes out in closed form the product of a roll about Z, a pitch about X and a yaw about Y,
 * applied in that order to row vectors.
 */
#include "Game/World/CameraTriggers/yaw_pitch_roll.h"

#include <cmath>

float4x4 yaw_pitch_roll_matrix(float yaw, float pitch, float roll) {
    const float sa = std::sin(yaw), ca = std::cos(yaw);
    const float sb = std::sin(pitch), cb = std::cos(pitch);
    const float sc = std::sin(roll), cc = std::cos(roll);
    float4x4 r = float4x4::identity_matrix();
    r.axis(0) = {cc * ca - sc * sb * sa, sc * cb, -sc * sb * ca - cc * sa};
    r.axis(1) = {-cc * sb * sa - sc * ca, cc * cb, sc * sa - cc * sb * ca};
    r.axis(2) = {sa * cb, sb, ca * cb};
    return r;
}
