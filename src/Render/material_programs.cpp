/*
 * Goes through the registered materials and, for each one not yet marked, passes the device the
 * shader pairs of its complete passes. Each shader object's variants are first reduced to distinct
 * device shaders, which are then crossed with one another. The mark lives in the material record,
 * so repeated calls carry on where the last one stopped, and a limit lets a caller spread the work
 * over several calls.
 */
#include "Render/material_programs.h"

#include <array>
#include <cstddef>
#include <type_traits>

#include "Platform/Gpu/gpu_device.h"
#include "Render/device.h"
#include "Render/material.h"
#include "Render/shader_variant.h"

namespace qor3d {
namespace {

// The distinct device shaders of an object's variants (repeated variants share theirs), in slot order.
template <class Device, class Variant>
size_t distinct_shaders(const std::array<Variant, qorrender::shader_variant_count>& variants,
                        std::array<Device*, qorrender::shader_variant_count>& out) {
    size_t n = 0;
    for (const Variant& v : variants) {
        Device* shader = v.shader.get();
        if (!shader)
            continue;
        if constexpr (std::is_same_v<Variant, qorrender::vertex_shader_variant_t>)
            if (v.unsupplied_input) // its draws are left out
                continue;
        size_t i = 0;
        while (i < n && out[i] != shader)
            ++i;
        if (i == n)
            out[n++] = shader;
    }
    return n;
}

void prepare_pass(platform::gpu_device_t& device, const material_pass_t& pass) {
    std::array<platform::gpu_vertex_shader_t*, qorrender::shader_variant_count> vertex{};
    std::array<platform::gpu_pixel_shader_t*, qorrender::shader_variant_count> pixel{};
    const size_t vertex_count = distinct_shaders(pass.vertex_shader->variants, vertex);
    const size_t pixel_count = distinct_shaders(pass.pixel_shader->variants, pixel);
    // Removing repeats first keeps this product small: three distinct vertex shaders and two pixel
    // shaders give six calls, however many variant slots share them.
    for (size_t v = 0; v < vertex_count; ++v)
        for (size_t p = 0; p < pixel_count; ++p)
            device.prepare_shaders(vertex[v], pixel[p]);
}

void prepare_material(platform::gpu_device_t& device, const material_t& material) {
    for (size_t i = 0; i < material.passes.size(); ++i) {
        const material_pass_t& pass = material.passes[i];
        if (!pass.complete())
            continue;
        // The upper passes mostly repeat the lower ones' shaders.
        bool seen = false;
        for (size_t j = 0; j < i && !seen; ++j)
            seen = material.passes[j].vertex_shader == pass.vertex_shader &&
                   material.passes[j].pixel_shader == pass.pixel_shader;
        if (!seen)
            prepare_pass(device, pass);
    }
}

} // namespace

bool prepare_material_programs(uint32_t max_materials) {
    platform::gpu_device_t* device = qorrender::device();
    if (!device)
        return true;
    uint32_t done = 0;
    bool left = false;
    for_each_material([&](material_t& material) {
        if (material.programs_prepared)
            return;
        // Tested only after marked materials are passed over, so the limit counts new work and
        // `left` is set only by a material that still needs it. With a limit of 2 and three
        // unmarked materials, the first call returns false and the second true.
        if (done == max_materials) {
            left = true;
            return;
        }
        prepare_material(*device, material);
        material.programs_prepared = true;
        ++done;
    });
    return !left;
}

} // namespace qor3d
