#pragma once
// The left-handed off-centre orthographic projection: x from left..right and y from bottom..top to
// -1..1, z from near..far to 0..1, for row vectors (a point is (x, y, z, 1) times the matrix).
namespace platform {

void matrix_ortho_off_center_lh(float (&out)[4][4], float left, float right, float bottom, float top, float z_near,
                                float z_far);

} // namespace platform
