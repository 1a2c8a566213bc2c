#pragma once
// The engine-wide shader constants and sampler slots, addressed by the name hash of the names the
// shaders use. A name gets its registers (or slots) on first use and keeps them for the life of the
// process; values set stay set until changed, and the state cache commits them before each draw.
// Shader variants map their own registers onto these (see shader_variant.h).
#include <cstdint>

#include "Core/Math/vector.h"
#include "Core/named_lookup.h"
#include "Json/stringhash.h"

namespace platform {
class gpu_base_texture_t;
}

namespace qorrender {

struct samplerstate_block_t;

constexpr uint32_t constant_register_count = 4096;
constexpr uint32_t sampler_slot_count = 2048;
// The register or slot of a name that did not fit: writes to it are dropped and ranges to it skipped.
constexpr uint32_t no_register = 0xFFFFFFFF;

// The first of `count` registers kept for the name: allocated from a running counter on the name's
// first use; later calls return the same register whatever their count. A first use that would
// pass the 4096 registers gets no_register, and the name keeps it.
uint32_t register_constant(stringhash name, uint32_t count);
// The same for sampler slots (2048).
uint32_t register_sampler(stringhash name, uint32_t count);
// Registers and slots handed out so far.
uint32_t constant_registers_used();
uint32_t sampler_slots_used();

// For tests and fuzz targets, so that each case starts from the same registries: a mark of what
// both registries hold, and the return to it, which forgets every name registered since and hands
// its registers and slots out again (its slots emptied). Registers and slots looked up since the
// mark and kept bare (in a function-local static, a loaded shader or material) must not be used
// after the return, so take the mark once everything that keeps one is set up, and empty what holds
// them (materials, shaders, models) before returning; the look-ups below register their names again.
struct shader_names_mark_t {
    uint32_t constant_names = 0, constant_registers = 0;
    uint32_t sampler_names = 0, sampler_slots = 0;
};
shader_names_mark_t shader_names_mark();
void shader_names_rewind(const shader_names_mark_t& mark);
// Moves at every return to a mark.
uint32_t shader_names_revision();

// register_constant with one register and with four (a matrix), register_sampler with one slot.
uint32_t vector_register_of(stringhash name);
uint32_t matrix_register_of(stringhash name);
uint32_t sampler_slot_of(stringhash name);
// A name's register or slot kept across frames: registered once, and again only after a return to a
// mark, so the frame's writers address their inputs without a search.
using constant_ref_t = named_lookup_t<uint32_t, vector_register_of, shader_names_revision>;
using matrix_constant_ref_t = named_lookup_t<uint32_t, matrix_register_of, shader_names_revision>;
using sampler_ref_t = named_lookup_t<uint32_t, sampler_slot_of, shader_names_revision>;

// ---- constants (every write marks the constants for the next commit)

// Registers the name with one register when new and stores the value.
void set_constant_float4(stringhash name, const float4& value);
// The same through a kept look-up.
void set_constant_float4(const constant_ref_t& name, const float4& value);
// `count` registers of four floats from `values` into the registers from `first` on; what would lie
// past the last register is dropped.
void set_constants(uint32_t first, const float* values, uint32_t count);
// The registers from `first` for `count` registers, or null when they do not all exist. Writers
// through the pointer call mark_constants_dirty themselves.
float4* constant_register(uint32_t first, uint32_t count = 1);
// The register of the name (registered with one register when new); null when the name has none.
float4* constant_by_name(stringhash name);
void mark_constants_dirty();

// ---- sampler slots (every write marks the textures and samplers for the next commit)

// The texture (not owned) and the sampler-state block of the slot; a null block means the default
// block. Writes to a slot that does not exist are dropped.
void set_texture(uint32_t slot, platform::gpu_base_texture_t* texture, const samplerstate_block_t* block);
void set_sampler_block(uint32_t slot, const samplerstate_block_t* block);
// What the slot holds: null for an empty slot and for a slot that does not exist.
platform::gpu_base_texture_t* slot_texture(uint32_t slot);
const samplerstate_block_t* slot_sampler_block(uint32_t slot);
// Empties every slot (the state cache's reset).
void clear_sampler_slots();
// Drops the slots' blocks (the block registries are being emptied).
void clear_slot_blocks();

} // namespace qorrender
