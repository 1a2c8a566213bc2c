// The reference interpreter of shader-model-3 code (tests/support/sm3_interpreter.h) against values
// worked out by hand from the instruction definitions: it is the oracle the translated code is drawn
// against, so its own cases come first. Each case runs one invocation of a small program.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Platform/Gpu/sm3_assemble.h"
#include "support/sm3_interpreter.h"

using namespace sm3_oracle;

namespace {

constexpr double nan_ = std::numeric_limits<double>::quiet_NaN(); // "undefined" in a case's want

struct interpreter_case_t {
    const char* name;
    const char* code;
    std::vector<std::array<float, 4>> constants;
    std::array<double, 4> want; // oC0 of a pixel shader, else the vertex shader's COLOR0 output
};

bool decoded(const std::string& text, program_t& program, std::string& why) {
    std::vector<uint8_t> code;
    platform::sm3_assembly_error_t error;
    if (!platform::sm3_assemble(text, code, &error)) {
        why = "line " + std::to_string(error.line) + ": " + error.reason;
        return false;
    }
    return decode(code, program, why);
}

// A cube of edge 2 whose face f's texel (x, y) holds 100 f + 10 y + x in red.
texture_t cube_texture() {
    texture_t cube{3, {}, true};
    for (int face = 0; face < 6; ++face) {
        image_t image{2, 2, std::vector<float>(16)};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                image.texels[size_t(y * 2 + x) * 4] = float(100 * face + 10 * y + x);
        cube.images.push_back(image);
    }
    return cube;
}

// Pixel (2, 1) of a triangle over which TEXCOORD0 is (x / 8, y / 4, 0, 1) and COLOR0 (0.5, -0.25, 2, 1);
// a vertex whose POSITION is (1, 2, 3, 1) and TEXCOORD0 (0.25, 0.75, 0, 1). s0 is a 2 x 2 texture
// with a second level of 1 x 1, sampled at the nearest level; s1 the cube above; s2 an 8 x 8 texture of
// four levels, each texel's red its level. The API sets i0 (3, 1, 2, 0), i1 (300, 0, 0, 0), b0 true.
vec4_t run(const program_t& program, const std::vector<std::array<float, 4>>& constants) {
    const texture_t texture{
        2, {{2, 2, {0.1f, 0.2f, 0.3f, 0.4f, 1, 2, 3, 4, -1, -2, -3, -4, 5, 6, 7, 8}}, {1, 1, {9, 10, 11, 12}}}, true};
    const texture_t cube = cube_texture();
    texture_t levels{2, {}, true};
    for (uint32_t level = 0; level < 4; ++level) {
        const uint32_t edge = 8u >> level;
        image_t image{edge, edge, std::vector<float>(size_t(edge) * edge * 4, 0.0f)};
        for (size_t t = 0; t < size_t(edge) * edge; ++t)
            image.texels[t * 4] = float(level);
        levels.images.push_back(image);
    }
    environment_t env;
    env.constants = constants;
    env.textures[0] = &texture;
    env.textures[1] = &cube;
    env.textures[2] = &levels;
    env.integers[0] = {3, 1, 2, 0};
    env.integers[1] = {300, 0, 0, 0};
    env.booleans[0] = true;
    if (program.vertex) {
        const vertex_result_t r = run_vertex(program, env, [](uint32_t usage, uint32_t index, std::array<float, 4>& out) {
            if (usage == 0 && index == 0)
                out = {1, 2, 3, 1};
            else if (usage == 5 && index == 0)
                out = {0.25f, 0.75f, 0, 1};
            else
                return false;
            return true;
        });
        for (const varying_t& v : r.outputs)
            if (v.usage == 10 && v.index == 0)
                return v.value;
        return {undefined(), undefined(), undefined(), undefined()};
    }
    pixel_input_t in;
    in.x = 2;
    in.y = 1;
    in.varying = [](uint32_t usage, uint32_t index) -> vec4_t {
        if (usage == 5 && index == 0)
            return {value_t{2.0 / 8, 0, 1.0 / 8, 0, true}, value_t{1.0 / 4, 0, 0, 1.0 / 4, true}, exact(0), exact(1)};
        if (usage == 10 && index == 0)
            return {exact(0.5), exact(-0.25), exact(2), exact(1)};
        return {exact(0), exact(0), exact(0), exact(0)};
    };
    const pixel_result_t r = run_pixel(program, env, in);
    if (r.undefined || r.killed)
        return {undefined(), undefined(), undefined(), undefined()};
    return r.color[0];
}

const double pi = std::numbers::pi;

const std::vector<interpreter_case_t>& cases() {
    static const std::vector<interpreter_case_t> table = {
        {"mad sub mul add", "ps_3_0\ndcl_texcoord v0\nmad r0, v0.yxyx, c0, c1\nsub r0.y, r0.y, c0.x\nmul r0.z, r0.z, "
                            "-c0.w\nadd oC0, r0, c1.x\n",
         {{2, 4, 1, 0.5f}, {0.125f, 1, 2, 3}},
         {0.25 * 2 + 0.125 + 0.125, 0.25 * 4 + 1 - 2 + 0.125, (0.25 * 1 + 2) * -0.5 + 0.125, 0.25 * 0.5 + 3 + 0.125}},
        // Scalars take their one component and write it to every component of the mask; rsq, log and
        // pow's base take its magnitude.
        {"rcp rsq exp log pow", "ps_3_0\nrcp r0.x, c0.x\nrsq r0.y, c0.y\nexp r0.z, c0.z\nlog r0.w, c0.w\npow r1, "
                                "c1.x, c1.y\nmul r0.w, r0.w, r1.z\nmov oC0, r0\n",
         {{-4, -16, -1.5f, -8}, {-9, 0.5f, 0, 0}},
         {-0.25, 0.25, std::exp2(-1.5), 3 * 3}},
        // Every source is read before the destination is written.
        {"sources read before the write", "ps_3_0\nmov r0, c0\nadd r0.xy, r0.yx, r0.x\ncmp r0, -r0.wzyx, r0.yxzw, "
                                          "r0.wwww\nmov oC0, r0\n",
         {{1, 2, -3, 4}},
         {4, 3, 4, 4}},
        // nrm scales every written component by the reciprocal length of the source's xyz; crs writes
        // what its mask names.
        {"nrm of a mask, crs of one component", "ps_3_0\nmov r2, c2\nnrm r0.xy, c0\nnrm r2.w, c0\ncrs r1.y, c0, "
                                                "c1\nmov r2.xy, r0\nmov r2.z, r1.y\nmov oC0, r2\n",
         {{3, 4, 12, 26}, {1, 2, 3, 0}, {9, 9, 9, 9}},
         {3.0 / 13, 4.0 / 13, 12 * 1 - 3 * 3, 2}},
        {"sincos", "ps_3_0\ndef c1, 0, 0, 0.5, 1\nmov r0, c1\nsincos r0.xy, c0.x\nmov oC0, r0\n",
         {{float(pi / 3), 0, 0, 0}},
         {std::cos(double(float(pi / 3))), std::sin(double(float(pi / 3))), 0.5, 1}},
        {"frc dp2add lrp", "ps_3_0\nfrc r0.x, c0.x\ndp2add r0.y, c0.yz, c1, c1.w\nlrp r0.zw, c0.w, c1, c1.wzyx\nmov "
                           "oC0, r0\n",
         {{-2.25f, 2, 3, 0.25f}, {4, 5, 6, 7}},
         {0.75, 2 * 4 + 3 * 5 + 7, 0.25 * (6 - 5) + 5, 0.25 * (7 - 4) + 4}},
        {"matrices", "ps_3_0\nm4x3 r0.xyz, c0, c1\nm3x2 r1.xy, c0, c1\nmov r0.w, r1.y\nmov oC0, r0\n",
         {{1, 2, 3, 4}, {1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}},
         {5, 10, 15, 2}},
        // Vertex-shader instructions.
        // sgn's scratch registers need not be written before.
        {"lit dst sgn", "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_color o1\nmov o0, v0\nlit r0, c0\ndst r1, "
                        "c1, c2\nsgn r2, c3, r10, r11\nmov r3.x, r0.z\nmov r3.y, r1.y\nadd r3.z, r2.x, r2.y\nmov r3.w, "
                        "r2.z\nmov o1, r3\n",
         {{0.5f, 0.25f, 0, 2}, {0, 3, 0, 0}, {0, 0.5f, 0, 0}, {-2, 0, 3, 0}},
         {0.0625, 1.5, -1, 1}},
        {"expp logp mova relative", "vs_3_0\ndcl_position v0\ndcl_texcoord v1\ndcl_position o0\ndcl_color o1\nmov "
                                    "o0, v0\nexpp r0.x, c0.x\nlogp r0.y, c0.y\nmova a0.xy, c0.zw\nmov r0.z, "
                                    "c2[a0.x].y\nmov r0.w, c[a0.y + 3].w\nmov o1, r0\n",
         {{3, 0.25f, 1.4f, -1.6f}, {9, 8, 7, 6}, {5, 4, 3, 2}, {1, 0.5f, 0.25f, 0.125f}},
         {8, -2, 0.5, 6}},
        // loop: aL from its start by its step, its count times; rep; break_ge; a call inside and outside
        // the loop, where aL is the caller's.
        {"loop rep break call", "ps_3_0\ndefi i0, 3, 1, 2, 0\ndefi i1, 5, 0, 0, 0\ndef c20, 0, 0, 0, 0\nmov r0, "
                                "c20\nloop aL, i0\nadd r0.x, r0.x, c0[aL].x\ncall l0\nendloop\nrep i1\nadd r0.z, r0.z, "
                                "c7.x\nbreak_ge r0.z, c7.y\nendrep\ncall l1\nmov oC0, r0\nret\nlabel l0\nadd r0.y, "
                                "r0.y, c[aL + 1].y\nret\nlabel l1\nadd r0.w, r0.w, c7.z\nret\n",
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 10, 0, 0}, {2, 0, 0, 0}, {0, 20, 0, 0}, {4, 0, 0, 0}, {0, 40, 0, 0},
          {0.5f, 1.25f, 0.75f, 0}},
         {1 + 2 + 4, 10 + 20 + 40, 1.5, 0.75}},
        // Predicates: setp per component; a predicated write per component; if, breakp, callnz on p0.
        {"predicates", "ps_3_0\ndefi i0, 4, 0, 0, 0\nmov r0, c1\nsetp_gt p0, c0, c0.y\n(p0) mov r0, c2\n(!p0.y) add "
                       "r0.y, r0.y, c2.w\nrep i0\nadd r1.x, r0.x, c2.z\nmov r0.x, r1.x\nbreakp p0.x\nendrep\ncallnz "
                       "l0, !p0.z\nmov oC0, r0\nret\nlabel l0\nmov r0.z, c2.y\nret\n",
         {{3, 1, 0.5f, 2}, {0, 0, 0, 0}, {1, 2, 3, 4}},
         {4, 4, 2, 4}},
        // if_gt on a varying, and vPos.
        {"ifc else vPos", "ps_3_0\ndcl_texcoord v0\ndcl vPos.xy\nmov r0, c0\nif_gt v0.x, c0.x\nmov r0.x, vPos.x\nelse\n"
                          "mov r0.x, vPos.y\nendif\nif_lt v0.y, c0.x\nmov r0.y, vPos.y\nendif\nmov oC0, r0\n",
         {{0.125f, 7, 7, 7}},
         {2, 7, 7, 7}},
        // Derivatives of the affine TEXCOORD0 (x / 8, y / 4); of a product of two varying values, none.
        {"dsx dsy", "ps_3_0\ndcl_texcoord v0\nmul r1, v0, c0\ndsx r0.x, r1.x\ndsy r0.y, r1.y\nmul r2, v0.x, v0.x\ndsx "
                    "r0.z, r2.x\nmov r0.w, c0.w\nmov oC0, r0\n",
         {{2, 2, 0, 1}},
         {0.25, 0.5, nan_, 1}},
        // A neighbour whose predicate differs may have written the register: its derivative is not known.
        {"dsx after a predicated write", "ps_3_0\ndcl_texcoord v0\nmov r1, v0\nsetp_gt p0.x, v0.x, c0.x\n(p0.x) mov "
                                         "r1.x, c0.y\ndsx r0.x, r1.x\ndsx r0.y, r1.y\nmov r0.zw, c0\nmov oC0, r0\n",
         {{0.5f, 2, 3, 4}},
         {nan_, 0, 3, 4}},
        // Point sampling, wrapped; the sampler's swizzle applies to the texel.
        {"texld texldp", "ps_3_0\ndcl_2d s0\ntexld r0, c0, s0\ntexldp r1, c1, s0.wzyx\nmov r0.w, r1.x\nmov oC0, r0\n",
         {{0.25f, 1.75f, 0, 0}, {-0.125f, 0.375f, 0, 0.5f}},
         {-1, -2, -3, 8}},
        // texldl's w chooses the nearest level (within its precision of a half, either); an implicit
        // level of detail is known when the coordinates are the same at every pixel (the first level).
        {"texldl levels", "ps_3_0\ndcl_2d s0\ntexldl r0, c0, s0\ntexldl r1, c1, s0\ntexldl r2, c2, s0\nmov r0.z, "
                          "r2.x\nmov r0.w, r1.x\nmov oC0, r0\n",
         {{0.25f, 0.25f, 0, 0.25f}, {0.25f, 0.25f, 0, 1}, {0.25f, 0.25f, 0, 0.5f}},
         {double(0.1f), double(0.2f), nan_, 9}},
        // Coordinates changing a quarter and half a texel a pixel magnify: the first level.
        {"texld of varying coordinates at several levels", "ps_3_0\ndcl_texcoord v0\ndcl_2d s0\nmov r0, "
                                                           "c0\ntexld r1, v0, s0\nmov r0.x, r1.x\nmov oC0, r0\n",
         {{1, 2, 3, 4}},
         {double(0.1f), 2, 3, 4}},
        // A cube's face is its direction's major axis (+x, -y, -z here; three alike: too close to call).
        {"cube faces", "ps_3_0\ndcl_cube s1\ntexld r0, c0, s1\ntexld r1, c1, s1\ntexld r2, c2, s1\ntexld r3, c3, "
                       "s1\nmov r0.y, r1.x\nmov r0.z, r2.x\nmov r0.w, r3.x\nmov oC0, r0\n",
         {{1, 0.5f, -0.5f, 0}, {0.5f, -1, 0.5f, 0}, {-0.5f, 0.5f, -1, 0}, {0.5f, 0.5f, 0.5f, 0}},
         {1, 301, 501, nan_}},
        // texkill tests the components its mask names.
        {"texkill of xyz", "ps_3_0\nmov r0, c0\ntexkill r0.xyz\nmov oC0, c1\n",
         {{1, 1, 1, -1}, {1, 2, 3, 4}},
         {1, 2, 3, 4}},
        // Undefined: a reciprocal of 0, the log of 0, 0 to a negative power, a temporary not written on
        // the path taken.
        {"undefined values", "ps_3_0\nrcp r0.x, c0.x\nlog r0.y, c0.x\npow r0.z, c0.x, c0.y\nif b1\nmov r5, c0\nendif\nmov "
                             "r0.w, r5.x\nmov oC0, r0\n",
         {{0, -2, 0, 0}},
         {nan_, nan_, nan_, nan_}},
        // A relative read of a defined register reads its literal; a vertex shader's read past the file, 0.
        {"relative reads of a def and past the file", "vs_3_0\ndcl_position v0\ndcl_position o0\ndcl_color o1\ndef c1, "
                                                      "0.25, 1, 1, 1\nmov o0, v0\nmova a0.x, c0.x\nmov r0, c0\nmov r0.x, "
                                                      "c[a0.x].x\nmov r0.y, c[a0.x + 255].x\nmov o1, r0\n",
         {{1, 7, 0.5f, 0}, {9, 9, 9, 9}},
         {0.25, 0, 0.5, 0}},
        // A predicated setp reads its predicate whole before it writes: p0.x, written false, still lets
        // p0.y be written.
        {"predicated setp", "ps_3_0\nsetp_gt p0, c0, c1\n(p0.x) setp_gt p0.xy, c1, c0\nmov r0, c2\n(p0.x) mov r0.x, "
                            "c2.w\n(p0.y) mov r0.y, c2.w\nmov oC0, r0\n",
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}},
         {0, 1, 0, 1}},
        // 0 to the power 0 is 1, a vector of length 0 normalised 0 (as the drivers give them).
        {"pow of 0 to 0, nrm of 0", "ps_3_0\npow r0.x, c0.x, c0.y\nnrm r1, c0\nmov r0.yzw, r1.xyz\nmov oC0, r0\n",
         {{0, 0, 0, 0}},
         {1, 0, 0, 0}},
        // Integer and boolean registers the API sets: a loop's count, start and step, a rep's count
        // (300, taken as 255), a condition.
        {"integer and boolean registers the API sets", "ps_3_0\ndef c9, 0, 0, 0, 0\nmov r0, c9\nloop aL, i0\nadd "
                                                       "r0.x, r0.x, c[aL].x\nendloop\nrep i1\nadd r0.y, r0.y, c8.y\nendrep\nif "
                                                       "b0\nmov r0.z, c8.z\nendif\nif b1\nmov r0.w, c8.z\nendif\nmov oC0, r0\n",
         {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}, {4, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
          {0, 0.25f, 3, 0}},
         {7, 63.75, 3, 0}},
        // An invocation runs at most 65,535 instructions: two reps of 255 around two instructions run
        // more (130,560 and the rest), two of 100 fewer.
        {"executed instructions past the bound", "ps_3_0\ndefi i2, 255, 0, 0, 0\nmov r0, c0\nrep i2\nrep i2\nadd "
                                                 "r0.x, r0.x, c0.w\nendrep\nendrep\nmov oC0, r0\n",
         {{0, 0, 0, 1}},
         {nan_, nan_, nan_, nan_}},
        {"executed instructions within the bound", "ps_3_0\ndefi i2, 100, 0, 0, 0\nmov r0, c0\nrep i2\nrep i2\nadd "
                                                   "r0.x, r0.x, c0.w\nendrep\nendrep\nmov oC0, r0\n",
         {{0, 0, 0, 1}},
         {10000, 0, 0, 1}},
        // The level of detail of the coordinates' derivatives in texels of s2's first level, along one
        // texture axis: exact. TEXCOORD0.x changes 1/8 a pixel along x, one texel; scaled by 2 (c0.x)
        // and 8 (c0.y) the level is 1 and 3; texldb's bias of 2 makes 0 level 2; texldd's gradient of
        // 4 texels along u gives 2.
        {"levels of detail", "ps_3_0\ndcl_texcoord v0\ndcl_2d s2\ndef c1, 0.0625, 0.0625, 0, 2\ndef c2, 0.5, 0, 0, "
                             "0\nmov r6, c1.xyzz\nmad r1, v0.x, c0.xzzz, r6\ntexld r2, r1, s2\nmad r1, v0.x, c0.yzzz, "
                             "r6\ntexld r3, r1, s2\nmov r6, c1\nmad r1, v0.x, c0.wzzz, r6\ntexldb r4, r1, s2\ntexldd "
                             "r5, c1, s2, c2, c1.z\nmov r0.x, r2.x\nmov r0.y, r3.x\nmov r0.z, r4.x\nmov r0.w, r5.x\n"
                             "mov oC0, r0\n",
         {{2, 8, 0, 1}},
         {1, 3, 2, 2}},
    };
    return table;
}

} // namespace

TEST(Sm3Interpreter, EachCaseGivesWhatTheDefinitionsGive) {
    for (const interpreter_case_t& c : cases()) {
        SCOPED_TRACE(c.name);
        program_t program;
        std::string why;
        ASSERT_TRUE(decoded(c.code, program, why)) << why;
        std::vector<std::array<float, 4>> constants = c.constants;
        constants.resize(256);
        const vec4_t got = run(program, constants);
        for (size_t k = 0; k < 4; ++k) {
            if (std::isnan(c.want[k])) {
                EXPECT_FALSE(defined(got[k])) << "component " << k << " = " << got[k].v;
                continue;
            }
            ASSERT_TRUE(defined(got[k])) << "component " << k;
            EXPECT_NEAR(got[k].v, c.want[k], 1e-6 * (1 + std::fabs(c.want[k]))) << "component " << k;
            EXPECT_LE(got[k].e, 0.01 * (1 + std::fabs(c.want[k]))) << "component " << k;
        }
    }
}

// Too close to call: a comparison within the bounds of its sides, a fraction at a whole number, a
// mova at a half; exact values compare exactly.
TEST(Sm3Interpreter, ComparisonsAndRoundingsTooCloseToCallAreUndefined) {
    const value_t third = mul(exact(double(1.0f / 3)), exact(3)); // rounded: carries a bound
    EXPECT_GT(third.e, 0.0);
    EXPECT_EQ(compare(third, exact(1), compare_op::ge), truth::unknown);
    EXPECT_EQ(compare(exact(1), exact(1), compare_op::ge), truth::yes);
    EXPECT_EQ(compare(add(exact(0.5), exact(0.25)), exact(0.75), compare_op::eq), truth::yes);
    EXPECT_FALSE(defined(fraction(third)));
    EXPECT_EQ(fraction(exact(-2)).v, 0.0);
    int32_t a = 0;
    EXPECT_FALSE(round_to_nearest(exact(1.5), a));
    ASSERT_TRUE(round_to_nearest(exact(-1.6), a));
    EXPECT_EQ(a, -2);
    // A sum whose terms span more than float32's 24 bits is rounded; one within them is exact.
    const value_t wide[2] = {exact(1 << 24), exact(1)};
    EXPECT_GT(sum(wide).e, 0.0);
    const value_t narrow[2] = {exact(1 << 20), exact(1)};
    EXPECT_EQ(sum(narrow).e, 0.0);
}

// The programs the platform refuses are refused with the reason.
TEST(Sm3Interpreter, ProgramsThePlatformRefusesAreRefused) {
    const struct {
        const char* code;
        const char* reason;
    } refused[] = {
        {"ps_3_0\nif_gt c0.x, c1.x\nmov oC0, c0\n", "left open"},
        {"ps_3_0\nmov oC0, v0\n", "without its declaration"},
        {"ps_3_0\nlit r0, c0\nmov oC0, r0\n", "other stage"},
        {"vs_3_0\ndcl_position o0\ndsx r0, c0\nmov o0, r0\n", "other stage"},
        {"ps_3_0\nmov r0, c0[aL]\nmov oC0, r0\n", "aL used outside a loop"},
        {"ps_3_0\ncall l1\nmov oC0, c0\nret\nlabel l0\nret\n", "no label names"},
        {"ps_3_0\nrcp r0, c0\nmov oC0, r0\n", "replicate swizzle"},
        {"ps_3_0\ndefi i0, 1, 0, 0, 0\nbreak\nmov oC0, c0\n", "break outside a loop"},
        {"vs_3_0\ndcl_texcoord o1\nmov o1, c0\n", "position output"},
        {"vs_3_0\ndcl_position o0\nmov o1, c0\n", "without its declaration"},
        {"vs_3_0\ndcl_position o0\nmov r0, c0\n", "never writes its position"},
        {"ps_3_0\nmov r0, c0\n", "writes no colour"},
        {"ps_3_0\nadd r0, r0, c0\nmov oC0, r0\n", "r0 read before any instruction writes it"},
        {"ps_3_0\nm4x4 r0, c0, r1\nmov oC0, r0\n", "r1 read before"},
        {"vs_3_0\ndcl_position o0\nmov o0, c[a0.x + 2]\n", "a0 read before any mova"},
        {"ps_3_0\n(p0) mov oC0, c0\n", "p0 read before any setp"},
        {"ps_3_0\ndcl vFace\nmov oC0, vFace\n", "replicate swizzle"},
        // The static limits: loops nest 4 deep through calls, calls 4 deep, ifs 24 deep, 512 slots.
        {"ps_3_0\ndefi i0, 1, 0, 0, 0\nmov r0, c0\nrep i0\nrep i0\nrep i0\ncall l0\nendrep\nendrep\nendrep\nmov oC0, "
         "r0\nret\nlabel l0\nrep i0\nrep i0\nadd r0, r0, c1\nendrep\nendrep\nret\n",
         "loops nested past 4"},
        {"ps_3_0\nmov r0, c0\ncall l0\nmov oC0, r0\nret\nlabel l0\ncall l1\nret\nlabel l1\ncall l2\nret\nlabel "
         "l2\ncall l3\nret\nlabel l3\ncall l4\nret\nlabel l4\nadd r0, r0, c1\nret\n",
         "calls nested past 4"},
        {"ps_3_0\nmov r0, c0\ncall l0\nmov oC0, r0\nret\nlabel l0\ncall l0\nret\n", "calls itself"},
    };
    std::string ifs = "ps_3_0\nmov r0, c0\n", slots = ifs;
    for (int k = 0; k < 25; ++k)
        ifs += "if b0\n";
    ifs += "add r0, r0, c1\n";
    for (int k = 0; k < 25; ++k)
        ifs += "endif\n";
    for (int k = 0; k < 511; ++k)
        slots += "add r0, r0, c1\n";
    const struct {
        std::string code;
        const char* reason;
    } limits[] = {{ifs + "mov oC0, r0\n", "if blocks nested past 24"}, {slots + "mov oC0, r0\n", "more than 512"}};
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& r : refused)
        all.push_back({r.code, r.reason});
    for (const auto& r : limits)
        all.push_back({r.code, r.reason});
    for (const auto& [code, reason] : all) {
        program_t program;
        std::string why;
        EXPECT_FALSE(decoded(code, program, why)) << code;
        EXPECT_NE(why.find(reason), std::string::npos) << code << ": " << why;
    }
    // At the limits, taken.
    std::string deep = "ps_3_0\nmov r0, c0\n", most = deep;
    for (int k = 0; k < 24; ++k)
        deep += "if b0\n";
    deep += "add r0, r0, c1\n";
    for (int k = 0; k < 24; ++k)
        deep += "endif\n";
    for (int k = 0; k < 510; ++k)
        most += "add r0, r0, c1\n";
    for (const std::string& code : {deep + "mov oC0, r0\n", most + "mov oC0, r0\n"}) {
        program_t program;
        std::string why;
        EXPECT_TRUE(decoded(code, program, why)) << why;
    }
}
