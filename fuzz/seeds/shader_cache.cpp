/*
 * Describes shaders as layouts, turns each into bytes with shader_code_write and hands them to the
 * sink under a file name. The constants declared first are shared by several layouts, and later
 * layouts are copies of earlier ones with a few fields changed, so an edit to vs or ps also
 * reaches the seeds derived from it. Two entries skip the layout step: a prefix of finished vertex
 * code and an empty buffer.
 */
#include "Platform/Gpu/gpu_types.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "seeds/seed_registry.h"

using namespace platform;

// Cache files as the shader writer makes them: both kinds with constants the cache maps and skips,
// engine samplers, inputs up to the top of the mask, registers at and past the profile's end, and
// codes without a table or with an empty one.
KD_FUZZ_SEEDS(shader_cache) {
    const shader_layout_constant_t matrix{"worldMtx", register_set::float4, 0, 4, parameter_class::matrix_columns,
                                        parameter_type::float_, 4, 4, 1, {}};
    // The element count, 200, deliberately differs from the register count, 60: the range covers
    // registers 4 to 63 while the type claims far more rows.
    const shader_layout_constant_t bones{"bone_matrices", register_set::float4, 4, 60, parameter_class::vector,
                                       parameter_type::float_, 1, 4, 200, {}};
    const shader_layout_constant_t tint{"tint", register_set::float4, 70, 1, parameter_class::vector,
                                      parameter_type::float_, 1, 3, 1, shader_default_floats({1, 1, 1})};
    const shader_layout_constant_t fade{"qor_depth_fade_range", register_set::float4, 252, 1, parameter_class::scalar,
                                      parameter_type::float_, 1, 1, 1, {}};
    const shader_layout_constant_t flag{"flag", register_set::bool_, 0, 1, parameter_class::scalar,
                                      parameter_type::bool_, 1, 1, 1, {}};
    const shader_layout_constant_t loops{"loops", register_set::int4, 0, 1, parameter_class::vector,
                                       parameter_type::int_, 1, 4, 1, {}};
    // A defaulted array: only a default takes bytes of the table.
    shader_layout_constant_t padding{"padding", register_set::float4, 100, 1, parameter_class::vector,
                                   parameter_type::float_, 1, 4, 256, {}};
    // 256 elements of four 4-byte floats make 4096, zero-filled by the resize. The size has to
    // follow the constant's columns and elements if those change.
    padding.default_value.resize(4 * 4 * 256);
    auto sampler = [](const char* name, uint16_t index) {
        return shader_layout_constant_t{name, register_set::sampler, index, 1, parameter_class::object,
                                      parameter_type::sampler2d, 1, 1, 1, {}};
    };

    shader_code_layout_t vs;
    vs.constants = {matrix, bones, tint, fade, flag, loops, padding, sampler("height_map", 3)};
    // The last number runs through input registers 0 to 5. Only the final entry has a usage index
    // other than 0.
    vs.inputs = {{gpu_declusage::position, 0, 0}, {gpu_declusage::blendweight, 0, 1},
                 {gpu_declusage::blendindices, 0, 2}, {gpu_declusage::normal, 0, 3},
                 {gpu_declusage::texcoord, 0, 4}, {gpu_declusage::sample, 11, 5}};
    sink.add("skinned_vs.psc", shader_code_write(vs));

    shader_code_layout_t ps;
    ps.vertex = false;
    // Sampler 15 is the last of the sixteen in a ps_3_0 profile, and light_color fills 220 to 223,
    // the last of its 224 float registers.
    ps.constants = {sampler("QOR_TEXTURE_DIFFUSE", 0), sampler("QOR_TEXTURE_NORMAL", 1),
                    sampler("QOR_TEXTURE_OPACITY", 15),
                    {"light_color", register_set::float4, 220, 4, parameter_class::vector, parameter_type::float_, 1,
                     4, 4, {}},
                    {"particle_color", register_set::float4, 0, 1, parameter_class::vector, parameter_type::float_, 1,
                     4, 1, {}},
                    padding};
    ps.inputs = {{gpu_declusage::texcoord, 0, 0}, {gpu_declusage::color, 0, 1}};
    sink.add("textured_ps.psc", shader_code_write(ps));

    // The copy keeps the pixel flag and the inputs, so only the constants differ from textured_ps.
    shader_code_layout_t edges = ps;
    // Each entry breaks one limit: sampler 16 is one past the end, registers 222 to 225 start
    // inside and finish two past 223, and the last range is zero registers long.
    edges.constants = {sampler("past_the_samplers", 16),
                       {"past_the_registers", register_set::float4, 222, 4, parameter_class::vector,
                        parameter_type::float_, 1, 4, 4, {}},
                       {"no_registers", register_set::float4, 10, 0, parameter_class::vector, parameter_type::float_, 1,
                        4, 1, {}}};
    sink.add("edges_ps.psc", shader_code_write(edges));

    shader_code_layout_t bare;
    bare.constant_table = false;
    bare.inputs = {{gpu_declusage::position, 0, 0}};
    sink.add("no_table_vs.psc", shader_code_write(bare));
    // With the flag back on and still no constants, the same layout now yields a table with
    // nothing in it.
    bare.constant_table = true;
    sink.add("empty_table_vs.psc", shader_code_write(bare));

    shader_code_layout_t old = vs;
    old.major = 2;
    sink.add("vs_2_0.psc", shader_code_write(old));

    // These are the bytes of skinned_vs.psc again, cut to the first half, so the header is intact
    // but what it describes is not.
    const std::vector<uint8_t> whole = shader_code_write(vs);
    sink.add("truncated_vs.psc", std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(whole.size() / 2)));
    sink.add("empty.psc", std::vector<uint8_t>{});
}
