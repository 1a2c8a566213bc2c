#pragma once
// The one Euler convention of the cameras, path movers and the debris stream: yaw, pitch and roll in
// radians, with Z the viewing (forward) direction.
#include "Core/Math/matrix.h"

// Rows X, Y, Z of the rotation, translation 0:
//   X = (cC cA - sC sB sA, sC cB, -sC sB cA - cC sA)
//   Y = (-cC sB sA - sC cA, cC cB, sC sA - cC sB cA)
//   Z = (sA cB, sB, cA cB)
// with A the yaw, B the pitch and C the roll.
float4x4 yaw_pitch_roll_matrix(float yaw, float pitch, float roll);
