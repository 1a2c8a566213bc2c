#pragma once
// A render target: a default-pool surface and, for most targets, a texture to read it back. A
// plain target is a one-level texture whose level 0 is the surface; a multisampled colour target is
// a multisampled surface and a one-level texture that resolve() copies it into; a multisampled
// depth target is a surface only. Targets release their objects when the device is lost and make
// them again, with the settings of their last create(), once it is reset.
#include <cstdint>

#include "Render/resetable.h"

namespace platform {
class gpu_texture_t;
class gpu_surface_t;
} // namespace platform

namespace qorrender {

class render_target_t final : public resetable_t {
public:
    // Registered with the device's lost/reset registry; everything zero and null.
    render_target_t() = default;
    ~render_target_t() override;

    // Keeps the settings (negative sizes become 0) and makes the objects. True when a surface exists.
    bool create(int32_t width, int32_t height, uint32_t format, uint32_t usage, uint32_t multisample_type,
                uint32_t tag);
    // Zeroes the settings and releases the objects.
    void release();
    // Copies a multisampled colour surface into its texture; nothing for other targets.
    void resolve();

    void on_lost() override;
    void on_reset() override;

    uint32_t format = 0;
    uint32_t usage = 0;            // render target or depth-stencil
    uint32_t multisample_type = 0; // 0: none
    int32_t width = 0;
    int32_t height = 0;
    platform::gpu_texture_t* texture = nullptr; // owned
    platform::gpu_surface_t* surface = nullptr; // owned
    uint32_t tag = 0;                           // kept for the caller

private:
    void release_objects();
};

} // namespace qorrender
