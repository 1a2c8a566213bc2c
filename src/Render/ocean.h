#pragma once
// The ocean surface: a 64 x 64 wave spectrum stepped on a worker each frame, and the water settings
// that the stage copies in for the ocean pass. Temporary: only the gain exists until the simulation
// is built.
#include "Core/Math/vector.h"

struct ocean_spectrum_t {
    float gain = 1.0f;
};

struct ocean_parameters_t {
    float speed = 0.0f;
    float shading[4] = {};
    float normal_scale = 0.0f;
    float depth_scale = 0.0f;
    float4 color{0, 0, 0, 0};
};
