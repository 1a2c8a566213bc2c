// The random program pairs of tests/support/sm3_program_gen.h: each assembles and is a program the
// platform takes (the reference interpreter's checks), together they reach every kind of statement, and
// a shape left out never appears.
#include <gtest/gtest.h>

#include <regex>

#include "Platform/Gpu/sm3_assemble.h"
#include "support/sm3_interpreter.h"
#include "support/sm3_program_gen.h"

using namespace sm3_oracle;

namespace {

bool takes(const std::string& text, std::string& why) {
    std::vector<uint8_t> code;
    platform::sm3_assembly_error_t error;
    if (!platform::sm3_assemble(text, code, &error)) {
        why = "line " + std::to_string(error.line) + ": " + error.reason;
        return false;
    }
    program_t program;
    return decode(code, program, why);
}

} // namespace

TEST(Sm3ProgramGen, EveryPairAssemblesAndIsAProgramThePlatformTakes) {
    for (const uint32_t shapes : {0u, every_shape}) {
        for (uint64_t seed = 1; seed <= 100; ++seed) {
            const program_pair_t pair = generate_programs(seed, shapes);
            std::string why;
            EXPECT_TRUE(takes(pair.vs, why)) << "seed " << seed << ": " << why << "\n" << pair.vs;
            EXPECT_TRUE(takes(pair.ps, why)) << "seed " << seed << ": " << why << "\n" << pair.ps;
            EXPECT_GE(pair.targets, 1u);
            EXPECT_LE(pair.targets, 4u);
        }
    }
}

TEST(Sm3ProgramGen, ThePairsReachEveryKindOfStatement) {
    const struct {
        const char* what;
        char stage; // v, p, or e: either
        const char* pattern;
    } kinds[] = {
        {"loop", 'e', "\nloop aL, i"},
        {"rep", 'e', "\nrep i"},
        {"if on a comparison", 'e', "\nif_"},
        {"if on the predicate", 'e', "\nif !?p0"},
        {"if on a boolean", 'e', "\nif b"},
        {"else", 'e', "\nelse\n"},
        {"break on a comparison", 'e', "\nbreak_"},
        {"breakp", 'e', "\nbreakp "},
        {"break in an if", 'e', "\nbreak\n"},
        {"call", 'e', "\ncall l"},
        {"callnz on a boolean", 'e', "\ncallnz l[0-9], b"},
        {"callnz on the predicate", 'e', "\ncallnz l[0-9], !?p0"},
        {"a subroutine calling another", 'e', "label l[0-9]\n([^l]|l[^a])*call(nz)? l[0-9]"},
        {"setp", 'e', "\nsetp_"},
        {"a predicated instruction", 'e', "\n\\(!?p0"},
        {"mova", 'v', "\nmova a0"},
        {"a0 relative", 'v', "c\\[a0\\.[xyzw] \\+"},
        {"aL relative in a vertex shader", 'v', "c\\[aL \\+"},
        {"aL relative in a pixel shader", 'p', "c\\[aL \\+"},
        {"texld", 'p', "\ntexld r"},
        {"texldp", 'p', "\ntexldp r"},
        {"texldb", 'p', "\ntexldb r"},
        {"texldl", 'p', "\ntexldl r"},
        {"texldd", 'p', "\ntexldd r"},
        {"texldl in a vertex shader", 'v', "\ntexldl r"},
        {"a sampler's swizzle", 'p', "\ntexld[a-z]* r[0-9], [^\n]*s[01]\\.[xyzw]"},
        {"texkill", 'p', "\ntexkill "},
        {"dsx", 'p', "\ndsx "},
        {"dsy", 'p', "\ndsy "},
        {"sincos", 'e', "\n(\\(!?p0[^)]*\\) )?sincos "},
        {"a matrix", 'e', "\n(\\(!?p0[^)]*\\) )?m[34]x[234]"},
        {"lit", 'v', "\n(\\(!?p0[^)]*\\) )?lit"},
        {"sgn", 'v', "\n(\\(!?p0[^)]*\\) )?sgn"},
        {"expp and logp", 'v', "\n(\\(!?p0[^)]*\\) )?(expp|logp)"},
        {"cmp", 'p', "\n(\\(!?p0[^)]*\\) )?cmp"},
        {"dp2add", 'p', "\n(\\(!?p0[^)]*\\) )?dp2add"},
        {"_sat", 'e', "_sat "},
        {"_pp", 'p', "_pp "},
        {"_abs", 'e', "_abs"},
        {"a vertex-shader output written in the body", 'v', "\n(add|mul|mad|sub|min|max|dp[34]|frc|abs|mov)(_sat)? o[1-9]"},
        {"oC3", 'p', "mov oC3"},
        {"oDepth", 'p', "mov oDepth"},
        {"vPos", 'p', "dcl vPos"},
        {"vFace", 'p', "dcl vFace"},
        {"a constant table", 'e', "// Registers:"},
    };
    std::vector<program_pair_t> pairs;
    uint32_t shapes = 0;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        pairs.push_back(generate_programs(seed, every_shape));
        shapes |= shapes_in(pairs.back());
    }
    for (const auto& k : kinds) {
        const std::regex pattern(k.pattern);
        bool found = false;
        for (size_t i = 0; i < pairs.size() && !found; ++i)
            found = (k.stage != 'p' && std::regex_search(pairs[i].vs, pattern)) ||
                    (k.stage != 'v' && std::regex_search(pairs[i].ps, pattern));
        EXPECT_TRUE(found) << k.what;
    }
    // Each shape is made when asked.
    EXPECT_EQ(shape_names(every_shape & ~shapes), "");
}

// A shape left out is never made, whatever others are.
TEST(Sm3ProgramGen, AShapeLeftOutNeverAppears) {
    for (uint64_t seed = 1; seed <= 100; ++seed)
        EXPECT_EQ(shape_names(shapes_in(generate_programs(seed, 0))), "") << "seed " << seed;
    for (uint32_t bit = 0; (1u << bit) & every_shape; ++bit)
        for (uint64_t seed = 1; seed <= 25; ++seed) {
            const program_pair_t pair = generate_programs(seed, every_shape & ~(1u << bit));
            EXPECT_FALSE(shapes_in(pair) & (1u << bit)) << shape_names(1u << bit) << ", seed " << seed << "\n"
                                                        << pair.vs << pair.ps;
        }
}

// What finds the shapes, on the least code that shows each.
TEST(Sm3ProgramGen, EachShapeIsFoundWhereItIs) {
    const struct {
        const char* vs;
        const char* ps;
        uint32_t targets;
        bool flat;
        uint32_t shape;
    } cases[] = {
        {"", "crs r0.xy, r1, r2\n", 1, false, crs_partial_mask},
        {"mov r0, c[a0.x + 20]_abs\n// Registers:\n", "", 1, false, long_relative | relative_without_table},
        {"// Registers:\nm4x3 r0.xyz, v0, c[a0.x + 20]\n", "", 1, false, long_relative},
        {"", "loop aL, i0\ncall l0\nendloop\ncall l0\nret\nlabel l0\nret\n", 1, false, subroutine_in_and_out_of_loops},
        {"", "nrm r0.xy, r1\n", 1, false, nrm_partial_mask},
        {"", "cmp r0.x, r1, r0, r2\n", 1, false, cmp_dest_is_source},
        {"", "(p0.x) nrm r0, r1\n", 1, false, predicated_nrm_w},
        {"", "texkill r0.xyz\n", 1, false, texkill_partial_mask},
        {"", "ret\nret\nlabel l0\nret\n", 1, false, second_ret},
        {"dcl_fog o2\n", "dcl_fog v0\n", 1, false, fog_varying},
        {"dcl_texcoord o2\n", "dcl_texcoord1 v0\n", 1, false, unwritten_input},
        {"", "mov oC0, r0\n", 1, true, flat_shading},
        {"", "mov oC0, r0\n", 2, false, unwritten_target},
        {"dcl_texcoord o1.xy\ndcl_texcoord1 o1.zw\n", "dcl_texcoord v0.xy\ndcl_texcoord1 v1.zw\n", 1, false, packed_varyings},
        {"dcl_texcoord o1\n", "dcl_texcoord_centroid v0\n", 1, false, centroid_input},
        {"", "ret\nlabel l0\ncall l1\nret\nlabel l1\nret\n", 1, false, later_subroutine_call},
        {"lit r0.xyz, r1\n", "", 1, false, lit_dst_partial_mask},
        {"", "mov r0, vFace.x\n", 1, false, vface_vector},
        {"// Registers:\nret\nlabel l0\nmov r0, c[aL + 20]\nret\n", "", 1, false, subroutine_loop_counter},
        {"", "ret\nlabel l0\nret\nlabel l1\nloop aL, i0\ncall l0\nendloop\nret\n", 1, false, call_in_subroutine_loop},
        {"loop aL, i0\nmov o[aL + 1], r0\nendloop\n", "", 1, false, relative_io},
        // None of them.
        {"// Registers:\nmov r0, c[a0.x + 20]\nlit r1, r0\ncrs r2.xyz, r0, r1\n",
         "if_lt vFace.x, c0.x\nmov oC0, r0\nendif\nloop aL, i0\ncall l0\nendloop\nret\nlabel l0\nret\n", 1, false, 0},
    };
    for (const auto& c : cases) {
        program_pair_t pair{std::string("vs_3_0\n") + c.vs, std::string("ps_3_0\n") + c.ps, c.targets, c.flat};
        if (pair.ps.find("oC0,") == std::string::npos)
            pair.ps += "mov oC0, r0\n";
        EXPECT_EQ(shape_names(shapes_in(pair)), shape_names(c.shape)) << c.vs << "\n" << c.ps;
    }
}
