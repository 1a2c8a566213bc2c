#pragma once
// Process-wide start-up values: the program sets them once from the command line and then the settings
// file; the window set-up, the main loop, the render device and the render targets read them directly.
#include <cstdint>

struct startup_values_t {
    int32_t skip_logos = 0;
    int32_t force_width = 0;
    int32_t force_shadow = 0;
    int32_t force_aniso = 0;
    int32_t force_aa = 0;
    int32_t force_frameskip = 0; // updates per rendered frame minus one; -1: none
    int32_t videomode = 0;
    int32_t window_width = 0; // zeroed once the window exists; then the render device's own
    int32_t window_height = 0;
    int32_t software_sync = 0;
    int32_t adapter = 0;
    int32_t diag = 0;
};

extern startup_values_t startup_values;

// Set by "/default:gfx_quality"; the profile settings consume it once.
extern uint8_t default_gfx_quality;
