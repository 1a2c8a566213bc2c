#pragma once
// Applying render-state and sampler-state blocks to the device. Both compare block pointers with
// what was applied last, so draws that share blocks make no state calls.
#include <cstdint>

namespace qorrender {

struct renderstate_block_t;
struct shader_variant_t;

// Applies the block unless it is the one applied last (null forgets it). Fill mode, cull mode
// (mirrored while the cull flip is on), depth, alpha-to-coverage through the device's switch,
// stencil and blending, each group setting only what its enable needs.
void set_renderstate_block(const renderstate_block_t* block);

// Mirrored passes flip the cull mode; switching forgets the applied block so the next one applies.
void set_cull_flip(bool on);
bool cull_flip();

// Binds the texture and sampler-state block of each of the variant's samplers to stage base +
// sampler register: stage base 0 for a pixel shader (stages 0-15), 257 for a vertex shader (stages
// 257-260). A register past those stages is not bound. A stage that holds the texture or block
// already gets no call.
constexpr uint32_t pixel_sampler_stages = 16;
constexpr uint32_t vertex_sampler_stages = 4;
void apply_sampler_bindings(const shader_variant_t& variant, uint32_t stage_base);

// The state cache's reset: forgets the applied render-state block and the stages' bindings; the
// reset has unbound every stage on the device, so each is known to hold nothing.
void forget_block_bindings();
// Forgets only which blocks were applied (the block registries are being emptied).
void forget_applied_blocks();

} // namespace qorrender
