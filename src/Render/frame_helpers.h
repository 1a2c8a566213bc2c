#pragma once
// Helpers of the application's render code: the picture's aspect and vertical field of view, and
// the named shader inputs that take more than one float4.
#include <cstdint>

#include "Core/Math/matrix.h"
#include "Json/stringhash.h"
#include "Render/shader_constants.h"

namespace platform {
class gpu_base_texture_t;
}

namespace qorrender {

struct samplerstate_block_t;

// 7:3 for the cinematic shape, else 16:9.
inline float render_aspect(bool cinematic) { return cinematic ? 2.3333333f : 1.7777778f; }
// The camera's vertical field of view widened by 1.15 for 16:9.
inline float render_vertical_fov(float fov, bool cinematic) { return fov * (cinematic ? 1.0f : 1.15f); }

// Registers the name with four registers (when new) and stores the matrix there, row after row.
void set_constant_matrix(stringhash name, const float4x4& m);
void set_constant_matrix(const matrix_constant_ref_t& name, const float4x4& m);
// Registers the sampler name with one slot (when new) and stores the texture and block there (a null
// block is the default block, a null texture none).
void set_named_texture(stringhash name, platform::gpu_base_texture_t* texture, const samplerstate_block_t* block);
void set_named_texture(const sampler_ref_t& name, platform::gpu_base_texture_t* texture,
                       const samplerstate_block_t* block);

} // namespace qorrender
