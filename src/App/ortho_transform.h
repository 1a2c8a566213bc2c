#pragma once
// The camera-facing transform of drones, the ship's model and the script function "make_ortho".
#include "Core/Math/matrix.h"

// m turned so that its depth axis, as the main camera sees it, runs along the camera ray through m's
// position, which it keeps: m x C^-1 x V x C with C the application's camera matrix (identity
// without an application) and V the identity whose Z row is the unit direction from the camera to
// the position in camera space. A position at the camera gives non-finite values.
float4x4 make_ortho_transform(const float4x4& m);
