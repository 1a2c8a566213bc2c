/*
 * Turns a name into a register or sampler slot and stores the value there; the hash overloads
 * register the name on every call, while the reference overloads take the number from the
 * reference.
 */
#include "Render/frame_helpers.h"

#include "Render/shader_constants.h"

namespace qorrender {

void set_constant_matrix(stringhash name, const float4x4& m) {
    set_constants(register_constant(name, 4), &m.m[0][0], 4);
}

void set_constant_matrix(const matrix_constant_ref_t& name, const float4x4& m) {
    set_constants(name.get(), &m.m[0][0], 4);
}

void set_named_texture(stringhash name, platform::gpu_base_texture_t* texture, const samplerstate_block_t* block) {
    set_texture(register_sampler(name, 1), texture, block);
}

void set_named_texture(const sampler_ref_t& name, platform::gpu_base_texture_t* texture,
                       const samplerstate_block_t* block) {
    set_texture(name.get(), texture, block);
}

} // namespace qorrender
