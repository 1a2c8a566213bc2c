#include "Game/World/CameraTriggers/natural_spline.h"

void natural_spline_t::set_keys(uint32_t count, const float3* positions, const float3* rotations, const float* times,
                                bool closed) {
    if (count == 0)
        return;
    positions_.assign(positions, positions + count);
    rotations_.assign(rotations, rotations + count);
    times_.assign(times, times + count);
    closed_ = closed;
}
