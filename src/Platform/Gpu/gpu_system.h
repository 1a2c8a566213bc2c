#pragma once
// What the graphics stand-in keeps for the whole process: the adapter it pretends to be (display
// modes, multisample types, formats, capabilities; all settable), the injected failures, the
// census of live device objects by kind and pool, and the log of creations and final releases.
// Everything runs on the main thread.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Platform/Gpu/gpu_faults.h"
#include "Platform/Gpu/gpu_types.h"

namespace platform {

class gpu_device_t;

struct gpu_adapter_config_t {
    // Display modes with their formats. By default X8R8G8B8 1280 x 720, 1600 x 900 and
    // 1920 x 1080 at 60 Hz; no A8R8G8B8 modes.
    std::vector<gpu_display_mode_t> modes;
    // Multisample types per format: bit i set when type i (2 to 16) is supported. Formats without an
    // entry use the default mask (types 2, 4 and 8). A drawing backend offers only the types it draws
    // exactly of these (gpu_backend_t::multisample_types).
    std::map<uint32_t, uint32_t> multisample_masks;
    uint32_t default_multisample_mask = (1u << 2) | (1u << 4) | (1u << 8);
    // Formats that resources may be created in (colour, depth, block formats, INTZ and NULL; not
    // DF24, RAWZ or ATOC by default).
    std::set<uint32_t> formats;
    // Formats of those that are never render targets: A8, A8L8 and A4L4, whose alpha a target could
    // not keep where a texture of the format reads it (the OpenGL backend stores them in colour
    // channels), and the luminance and signed formats, which the platform's drivers do not draw into.
    std::set<uint32_t> no_target_formats;
    // What a drawing backend does not carry out is taken from these as the adapter answers
    // (gpu_internal::adapter_caps).
    gpu_caps_t caps;
    // Bytes added to every row pitch of a texture, as drivers pad rows.
    uint32_t row_pitch_padding = 0;

    gpu_adapter_config_t();
};

gpu_adapter_config_t& gpu_adapter_config();

// One line of the object log: a creation or a final release.
struct gpu_log_entry_t {
    bool created = false;
    gpu_kind kind = gpu_kind::texture;
    uint32_t pool = 0;
    uint64_t id = 0;
};
const std::vector<gpu_log_entry_t>& gpu_object_log();

// Live device objects of a kind in a pool, of a kind in any pool, and in all.
uint32_t gpu_census(gpu_kind kind, uint32_t pool);
uint32_t gpu_census(gpu_kind kind);
uint32_t gpu_census_in_pool(uint32_t pool);
uint32_t gpu_census_total();
// Device objects created since the process started.
uint64_t gpu_objects_created();

// The most recently created device that is still alive, or null.
gpu_device_t* gpu_current_device();

// Back to the default adapter, no faults, an empty log. Live objects stay counted.
void reset_gpu_system();

// For the object and device code.
namespace gpu_internal {
uint64_t register_object(gpu_kind kind, uint32_t pool);
uint64_t next_id(); // for objects outside the census
void unregister_object(gpu_kind kind, uint32_t pool, uint64_t id);
void device_created(gpu_device_t* device);
void device_destroyed(gpu_device_t* device);
bool format_supported(uint32_t format);
bool target_format_supported(uint32_t format); // a colour format offered for render targets
uint32_t multisample_mask(uint32_t format); // types 2 to 16 only: the non-maskable kind is not offered
// The capabilities as the adapter answers them: the configured ones, less what the backend does not
// carry out.
gpu_caps_t adapter_caps();
// Whether a texture of the format can make its smaller levels itself (AUTOGENMIPMAP): a colour format
// that can be a render target, whose levels the backend makes.
bool autogen_supported(uint32_t format);
} // namespace gpu_internal

} // namespace platform
