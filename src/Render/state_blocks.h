#pragma once
// Render-state and sampler-state blocks: the fixed-function state that materials name, read from
// small text JSON package entries (rsb and ssb) whose values are the platform's enumerator names
// without their prefix ("CULL_NONE", "BLEND_SRCALPHA") or numbers. The render keyword table turns
// those names into the platform's numbers. Blocks are registered by the name hash of their file
// name and live until the render resources shut down; pointers to them stay valid until then.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "Core/named_lookup.h"
#include "Json/stringhash.h"

class binary_stream_t;

namespace qorrender {

// ---- the render keyword table

struct keyword_row_t {
    const char* name;
    int32_t value;
};
// Every keyword in insertion order.
std::span<const keyword_row_t> keyword_rows();

// Built by the device start-up, emptied by its shutdown. A keyword already present keeps its value.
void build_keyword_table();
void clear_keyword_table();
std::optional<int32_t> find_keyword(stringhash name);
size_t keyword_count();

// ---- blocks

// Field 3 switches alpha-to-coverage, not the alpha test. Fields 0, 7 and 8 are read and kept, and the
// render-state setter does not apply them: the frame sets colour writes and depth bias itself.
struct renderstate_block_t {
    uint32_t color_write_enable = 15;
    uint32_t fill_mode = 3; // solid
    uint32_t cull_mode = 3; // counter-clockwise
    uint32_t alpha_to_coverage = 0;
    uint32_t z_enable = 0;
    uint32_t z_write_enable = 1;
    uint32_t z_func = 4; // less or equal
    uint32_t slope_scale_depth_bias = 0; // float bits, as the device takes it
    uint32_t depth_bias = 0;             // float bits
    uint32_t stencil_enable = 0;
    uint32_t stencil_fail = 1; // keep
    uint32_t stencil_zfail = 1;
    uint32_t stencil_pass = 1;
    uint32_t stencil_func = 8; // always
    uint32_t stencil_ref = 0;
    uint32_t stencil_mask = 0xFFFFFFFF;
    uint32_t stencil_write_mask = 0xFFFFFFFF;
    uint32_t two_sided_stencil_mode = 0;
    uint32_t ccw_stencil_fail = 1;
    uint32_t ccw_stencil_zfail = 1;
    uint32_t ccw_stencil_pass = 1;
    uint32_t ccw_stencil_func = 8;
    uint32_t alpha_blend_enable = 0;
    uint32_t blend_factor = 0xFFFFFFFF;
    uint32_t src_blend = 2;  // one
    uint32_t blend_op = 1;   // add
    uint32_t dest_blend = 1; // zero
    uint32_t separate_alpha_blend_enable = 0;
    uint32_t src_blend_alpha = 2;
    uint32_t blend_op_alpha = 1;
    uint32_t dest_blend_alpha = 1;

    bool operator==(const renderstate_block_t&) const = default;
};

// The sampler states 1 to 11 in their order. Only the addressing, the three filters and the maximum
// anisotropy reach the device.
struct samplerstate_block_t {
    uint32_t address_u = 1; // wrap
    uint32_t address_v = 1;
    uint32_t address_w = 1;
    uint32_t border_color = 0;
    uint32_t mag_filter = 2; // linear
    uint32_t min_filter = 2;
    uint32_t mip_filter = 1; // point
    uint32_t mipmap_lod_bias = 0; // float bits
    uint32_t max_mip_level = 0;
    uint32_t max_anisotropy = 1;
    uint32_t srgb_texture = 0;

    bool operator==(const samplerstate_block_t&) const = default;
};

// Stands in wherever a sampler slot has no block.
const samplerstate_block_t& default_samplerstate_block();

// A number field's value: the number truncated toward zero, keeping the low 32 bits for values from
// -2^31 up to 2^32 (so -1 is all bits, as a mask written -1 expects); values below are clamped to
// -2^31, values above to 2^32 - 1, and NaN gives 0.
uint32_t number_field_value(float value);

} // namespace qorrender

namespace qor3d {

// Package-entry loaders (called with the entry's file-name hash). The document is read from the
// stream's position to its end. A document that does not parse registers and changes nothing;
// otherwise the block of that name (created with the defaults when new) takes each known key, the
// last valid occurrence winning. A keyword key whose value is not a string or not a keyword, and a
// number key whose value is not a number, leave the field as it was.
void load_renderstate_block(stringhash& name, binary_stream_t& stream);
void load_samplerstate_block(stringhash& name, binary_stream_t& stream);

// The registered block, or null.
qorrender::renderstate_block_t* find_renderstate_block(stringhash name);
qorrender::samplerstate_block_t* find_samplerstate_block(stringhash name);
// Moves whenever a block name is added to either registry and when they are emptied.
uint32_t state_block_revision();
// A sampler-state block held by name across frames: looked up once, and again only after blocks came or went.
using samplerstate_ref_t =
    named_lookup_t<qorrender::samplerstate_block_t*, find_samplerstate_block, state_block_revision>;
size_t renderstate_block_count();
size_t samplerstate_block_count();

// Empties both registries (the render resources' shutdown); the state cache forgets the blocks first.
void clear_state_blocks();

} // namespace qor3d
