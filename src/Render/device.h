#pragma once
// The render device: the one graphics device of the process and its life. Start-up probes the
// adapter, chooses the full-screen mode from "resolution.settings" (or runs windowed), fills the
// presentation parameters, logs the set-up to "kddiag.txt" when "diag" is set, creates the device
// and the shared objects. The frame bracket presents; a lost device (or a requested reset) makes the
// next frame deliver the lost notifications to every device-dependent object, wait until the device
// can be reset, reset it with the chosen size and deliver the reset notifications.
//
// The display settings are the process-wide start-up values: adapter, forced-windowed ("videomode"),
// the chosen size (window_width and window_height, 0 for windowed), software sync and diag.
#include <cstdint>
#include <set>
#include <utility>

#include "Core/Math/matrix.h"
#include "Platform/Gpu/gpu_types.h"

namespace platform {
struct window_t;
class gpu_t;
class gpu_device_t;
} // namespace platform

namespace qorrender {

class window_t;

// Builds the keyword table, creates the device and the shared objects. False, with no device, when
// the adapter object cannot be made or the capabilities cannot be read. A device that cannot be
// created ends the process (status 1) after a message box; under a test's process-end recorder
// the call then returns false.
bool device_init(platform::window_t* window);
// Releases the shared objects, the cached declarations, the device and the adapter object.
void device_shutdown();
// The message box and process end of a device that cannot be made (once per start-up).
void report_device_failure();

// The frame's start: false when the frame is to be skipped (the window has no back buffer, the
// device is lost or was being reset). Null means the default window.
bool begin_frame(window_t* window = nullptr);
// The frame's end: presents when asked (a lost device is noted for the next begin_frame) and starts
// the dynamic buffer's next frame; the state cache is reset in every case.
void end_frame(bool present);
// The next begin_frame resets the device with the current chosen size.
void request_device_reset();
// Nothing to do: display values are read when the device is reset.
void refresh_display_settings();

// Full-screen modes of 60 Hz in the chosen format, ordered by width, then height.
using display_mode_t = std::pair<uint32_t, uint32_t>;
const std::set<display_mode_t>& display_modes();

// Two views side by side (a stereo picture). Nothing offers it on this platform.
struct two_view_t {
    bool enabled = false;
    bool available = false;
    uint32_t width = 0, height = 0;
    platform::gpu_viewport_t left_viewport, right_viewport;
    float4x4 left_view_projection, right_view_projection;
    bool matrices_valid = false;
};
const two_view_t& two_view();
void set_two_view(bool on);
// Viewports of half the width at x 0 and width/2; the matrices count only when both are given.
void set_two_view_params(uint32_t width, uint32_t height, const float4x4* left, const float4x4* right);

// The switch that turns alpha-to-coverage on and off: a render state and its two values.
struct alpha_to_coverage_switch_t {
    uint32_t state = 0;
    uint32_t enable = 0;
    uint32_t disable = 0;
};
const alpha_to_coverage_switch_t& alpha_to_coverage_switch();

// Registers and slots of the engine-wide shader names, registered at start-up.
struct engine_shader_names_t {
    uint32_t world_mtx = 0, object_marker = 0, bone_matrices = 0;
    uint32_t diffuse_sampler = 0, normal_sampler = 0, opacity_sampler = 0;
    uint32_t particle_color = 0, depth_fade_range = 0, view_proj_mtx = 0;
};
const engine_shader_names_t& engine_shader_names();

// Null before start-up and after shutdown.
platform::gpu_t* direct3d();
platform::gpu_device_t* device();
// The device's presentation parameters. The back-buffer width is 0 while the device is lost or a
// reset is due; the height is 0 once the lost notifications of a loss are delivered.
const platform::gpu_present_parameters_t& present_parameters();
// Bit i: multisample type i works for both the back-buffer and the depth format.
uint32_t multisample_support_mask();
const platform::gpu_caps_t& device_caps();
window_t* default_window();

// The window frames are presented to; null before start-up.
platform::window_t* device_window();
// The back buffer's width: 0 while the device is absent, lost or due for a reset.
int32_t back_buffer_width();

} // namespace qorrender
