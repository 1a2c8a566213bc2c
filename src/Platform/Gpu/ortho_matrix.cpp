/*
 * Fills a 4x4 projection whose diagonal scales and whose last row shifts; opposite bounds must
 * differ, because each term divides by their difference.
 */
#include "Platform/Gpu/ortho_matrix.h"

namespace platform {

void matrix_ortho_off_center_lh(float (&out)[4][4], float l, float r, float b, float t, float zn, float zf) {
    out[0][0] = 2.0f / (r - l);
    out[0][1] = out[0][2] = out[0][3] = 0.0f;
    out[1][1] = 2.0f / (t - b);
    out[1][0] = out[1][2] = out[1][3] = 0.0f;
    out[2][2] = 1.0f / (zf - zn);
    out[2][0] = out[2][1] = out[2][3] = 0.0f;
    // With l = 0 and r = 800 this is -1, so x = 200 lands at 200 * 2 / 800 - 1 = -0.5.
    out[3][0] = (l + r) / (l - r);
    out[3][1] = (t + b) / (b - t);
    out[3][2] = zn / (zn - zf);
    out[3][3] = 1.0f;
}

} // namespace platform
