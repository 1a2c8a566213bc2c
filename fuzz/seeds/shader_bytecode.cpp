/*
 * Describes shaders as shader_code_layout_t values and turns each into a seed with
 * shader_code_write. The first vertex layout is the base: the others are copied from it, directly
 * or through the pixel layout, and then changed, so its constants reach nearly every seed. For the
 * last two, shader_program_write packs a GLSL text first and the result is stored in the layout
 * before that is written.
 */
#include "Platform/Gpu/gpu_types.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/shader_program.h"
#include "seeds/seed_registry.h"

using namespace platform;

// Shaders written by the project's own writer: both kinds, both walks, with and without a table.
KD_FUZZ_SEEDS(shader_bytecode) {
    shader_code_layout_t vs;
    // The float4 ranges follow one another without overlap: worldMtx takes registers 0 to 3, bones
    // 4 to 19 and tint 20. Changing a count means moving the starts after it.
    vs.constants = {
        {"worldMtx", register_set::float4, 0, 4, parameter_class::matrix_columns, parameter_type::float_, 4, 4, 1, {}},
        {"bones", register_set::float4, 4, 16, parameter_class::vector, parameter_type::float_, 1, 4, 16, {}},
        {"QOR_TEXTURE_DIFFUSE", register_set::sampler, 0, 1, parameter_class::object, parameter_type::sampler2d, 1, 1,
         1, {}},
        {"tint", register_set::float4, 20, 1, parameter_class::vector, parameter_type::float_, 1, 4, 1,
         shader_default_floats({1, 1, 1, 1})},
        {"flag", register_set::bool_, 0, 1, parameter_class::scalar, parameter_type::bool_, 1, 1, 1, {}},
        {"loops", register_set::int4, 0, 1, parameter_class::vector, parameter_type::int_, 1, 4, 1, {}},
    };
    vs.inputs = {{gpu_declusage::position, 0, 0}, {gpu_declusage::normal, 0, 1}, {gpu_declusage::texcoord, 1, 2}};
    sink.add("vs_3_0.psc", shader_code_write(vs));

    // Only the kind and the inputs change; the constants stay those of the vertex layout.
    shader_code_layout_t ps = vs;
    ps.vertex = false;
    ps.inputs = {{gpu_declusage::texcoord, 0, 0}, {gpu_declusage::color, 0, 1}};
    sink.add("ps_3_0.psc", shader_code_write(ps));

    shader_code_layout_t old = vs;
    old.major = 1;
    old.minor = 1;
    sink.add("vs_1_1.psc", shader_code_write(old));

    shader_code_layout_t bare = vs;
    bare.constant_table = false;
    sink.add("no_table.psc", shader_code_write(bare));
    // The table is switched back on with nothing to list, which differs from the seed before it,
    // where constants exist but no table is asked for.
    bare.constant_table = true;
    bare.constants.clear();
    bare.inputs.clear();
    sink.add("empty_table.psc", shader_code_write(bare));

    // With the OpenGL program beside the table, as the content build writes it.
    shader_program_t program;
    // The order of the numbers differs from the layout's inputs: {texcoord, 1, 2} there is {2,
    // texcoord, 1} here.
    program.attributes = {{0, gpu_declusage::position, 0}, {1, gpu_declusage::normal, 0}, {2, gpu_declusage::texcoord, 1}};
    program.text = "#version 330\nuniform vec4 kd_vs_c[4];\nlayout(location = 0) in vec4 p;\nvoid main()\n{\n"
                   "    gl_Position = p * mat4(kd_vs_c[0], kd_vs_c[1], kd_vs_c[2], kd_vs_c[3]);\n}\n";
    shader_code_layout_t with_program = vs;
    with_program.program_tag = shader_program_fourcc;
    with_program.program = shader_program_write(program);
    sink.add("vs_program.psc", shader_code_write(with_program));
    program.vertex = false;
    program.attributes.clear();
    program.text = "#version 330\nlayout(location = 0) out vec4 kd_color0;\nvoid main()\n{\n    kd_color0 = vec4(1.0);\n}\n";
    // Assigning the whole layout also replaces the tag and program set for the vertex seed, so
    // both have to be set again.
    with_program = ps;
    with_program.program_tag = shader_program_fourcc;
    with_program.program = shader_program_write(program);
    sink.add("ps_program.psc", shader_code_write(with_program));
}
