// Compiled code without a program of ours, drawn through OpenGL from its translated token stream. Each
// case is a small vs_3_0 / ps_3_0 assembly drawn into a 4 x 4 target; the pixels it must give are
// worked out here from what each instruction is defined to do, never by running the translator.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/sm3_assemble.h"
#include "Platform/Gpu/sm3_translate.h"
#include "gl_test_fixture.h"
#include "sm3_forms.h"

using namespace platform;

namespace {

struct f4 {
    float x = 0, y = 0, z = 0, w = 0;
};

uint32_t colour_of(const f4& c) {
    const auto byte = [](float f) {
        if (!(f >= 0.0f)) // NaN and negatives
            f = 0.0f;
        return uint32_t(std::lround(std::min(f, 1.0f) * 255.0f));
    };
    return byte(c.w) << 24 | byte(c.x) << 16 | byte(c.y) << 8 | byte(c.z);
}

::testing::AssertionResult near(uint32_t got, uint32_t want, int tolerance = 1) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > tolerance)
        {
            char text[64];
            std::snprintf(text, sizeof text, "got 0x%08X, want 0x%08X", got, want);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

std::vector<uint8_t> assemble(const std::string& text) {
    std::vector<uint8_t> code;
    sm3_assembly_error_t error;
    EXPECT_TRUE(sm3_assemble(text, code, &error)) << "line " << error.line << ": " << error.reason << "\n" << text;
    return code;
}

// Passes the position, the texture coordinates (u, v, 0, 1) as TEXCOORD0 and the colour as COLOR0.
constexpr const char* pass_vs = R"(vs_3_0
dcl_position v0
dcl_texcoord v1
dcl_color v2
dcl_position o0
dcl_texcoord o1
dcl_color o2
mov o0, v0
mov o1, v1
mov o2, v2
)";

// Draws the vertex shader's colour.
constexpr const char* colour_ps = R"(ps_3_0
dcl_color v0
mov oC0, v0
)";

float frac(float x) { return x - std::floor(x); }

// What a case sets up besides its shaders.
namespace setup {
constexpr uint32_t no_table = 1;      // the code without its constant table
constexpr uint32_t flat = 2;          // flat shading, the rectangle's corners coloured apart
constexpr uint32_t second_target = 4; // a second colour target bound, both cleared to clear_colour first
} // namespace setup

constexpr uint32_t clear_colour = 0xFF336699;

struct op_case_t {
    const char* name;
    const char* vs; // null: pass_vs
    const char* ps; // null: colour_ps
    std::vector<f4> constants; // c0, c1, ... of the stage whose shader is the case's own
    // The colour at the pixel whose centre has texture coordinates (u, v).
    std::function<f4(float u, float v, uint32_t x, uint32_t y)> expect;
    bool mip_texture = false; // a 4 x 4 texture with three levels on s0
    uint32_t setup = 0;
    const char* before_vs = nullptr; // a draw first with this vertex shader and the case's pixel shader
    // The integer (four a register) and boolean registers the API sets, from 0, of the case's stage.
    std::vector<std::array<int32_t, 4>> integers = {};
    std::vector<int32_t> booleans = {};
};

// The rectangle's corners under flat shading: the first two (the strip's first vertices of its two
// triangles) share a colour, the others differ.
constexpr uint32_t corner_colours[4] = {0xFF4080C0, 0xFF4080C0, 0xFFFF0000, 0xFF00FF00};

const float pi = 3.14159265f;

const std::vector<op_case_t>& op_cases() {
    static const std::vector<op_case_t> cases = {
        {"add mad sub", nullptr, R"(ps_3_0
dcl_texcoord0 v0
mad r0, v0.xyxy, c0, c1
sub r0.w, r0.w, c2.x
add oC0, r0, c2.y
)",
         {{0.5f, 0.25f, 1, 0.75f}, {0.1f, 0.2f, 0, 0.3f}, {0.2f, 0.05f, 0, 0}},
         [](float u, float v, uint32_t, uint32_t) {
             return f4{u * 0.5f + 0.1f + 0.05f, v * 0.25f + 0.2f + 0.05f, u + 0.05f, v * 0.75f + 0.3f - 0.2f + 0.05f};
         }},
        {"dp3 dp4", nullptr, R"(ps_3_0
dcl_texcoord0 v0
dp3 r0.x, v0.xyx, c0
dp4 r0.y, v0, c0
mov r0.zw, c1
mov oC0, r0
)",
         {{0.25f, 0.5f, 0.125f, 0.1f}, {0, 0, 0.5f, 1}},
         [](float u, float v, uint32_t, uint32_t) {
             return f4{u * 0.25f + v * 0.5f + u * 0.125f, u * 0.25f + v * 0.5f + 0.1f, 0.5f, 1};
         }},
        // rcp and rsq of 0 are the largest value (min keeps 1); rsq takes the magnitude.
        {"rcp rsq", nullptr, R"(ps_3_0
rcp r0.x, c0.x
rcp r0.y, c0.y
rsq r0.z, c0.z
rsq r0.w, c0.x
min oC0, r0, c1.x
)",
         {{0, 2, -4, 0}, {1, 0, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{1, 0.5f, 0.5f, 1}; }},
        // exp is 2 to the power, log the base-2 logarithm of the magnitude (of 0: minus infinity).
        {"exp log", nullptr, R"(ps_3_0
dcl_texcoord0 v0
exp r0.x, c0.x
log r1.y, c0.y
mul r0.y, r1.y, c1.x
log r1.z, c0.z
max r0.z, r1.z, c1.y
exp r1.w, v0.x
mul r0.w, r1.w, c1.z
mov oC0, r0
)",
         {{-1, -4, 0, 0}, {0.25f, 0, 0.5f, 0}},
         [](float u, float, uint32_t, uint32_t) { return f4{0.5f, 0.5f, 0, std::exp2(u) * 0.5f}; }},
        // pow raises the magnitude.
        {"pow", nullptr, R"(ps_3_0
dcl_texcoord0 v0
pow r0.x, c0.x, c0.y
pow r0.y, v0.x, c0.z
mov r0.zw, c1
mov oC0, r0
)",
         {{-0.25f, 0.5f, 2, 0}, {0, 0, 0.25f, 1}},
         [](float u, float, uint32_t, uint32_t) { return f4{0.5f, u * u, 0.25f, 1}; }},
        {"min max slt sge", nullptr, R"(ps_3_0
dcl_texcoord0 v0
min r0.x, v0.x, v0.y
max r0.y, v0.x, v0.y
slt r0.z, v0.x, v0.y
sge r0.w, v0.x, v0.y
mov oC0, r0
)",
         {},
         [](float u, float v, uint32_t, uint32_t) {
             return f4{std::min(u, v), std::max(u, v), u < v ? 1.0f : 0.0f, u >= v ? 1.0f : 0.0f};
         }},
        // cmp chooses its second source where the first is at least 0.
        {"cmp", nullptr, R"(ps_3_0
dcl_texcoord0 v0
add r1, v0, c0
cmp oC0, r1, c1, c2
)",
         {{-0.5f, -0.5f, -0.5f, -0.5f}, {1, 0.75f, 0.5f, 0.25f}, {0, 0.125f, 0.25f, 0.375f}},
         [](float u, float v, uint32_t, uint32_t) {
             return f4{u - 0.5f >= 0 ? 1.0f : 0.0f, v - 0.5f >= 0 ? 0.75f : 0.125f, 0.25f, 0.25f};
         }},
        // lrp: src0 (src1 - src2) + src2; frc: x - floor(x), of negatives too.
        {"lrp frc", nullptr, R"(ps_3_0
dcl_texcoord0 v0
lrp r0.xyz, v0.x, c0, c1
mul r2.w, v0.x, c2.x
frc r0.w, r2.w
mov oC0, r0
)",
         {{1, 0.5f, 0, 0}, {0, 0.25f, 0.75f, 0}, {-3, 0, 0, 0}},
         [](float u, float, uint32_t, uint32_t) {
             return f4{u * 1.0f, u * (0.5f - 0.25f) + 0.25f, u * (0.0f - 0.75f) + 0.75f, frac(-3.0f * u)};
         }},
        // nrm scales all four components by the reciprocal length of the first three.
        {"nrm", nullptr, R"(ps_3_0
nrm r0, c0
mov oC0, r0
)",
         {{3, 0, 4, 2}},
         [](float, float, uint32_t, uint32_t) { return f4{0.6f, 0, 0.8f, 0.4f}; }},
        {"crs", nullptr, R"(ps_3_0
crs r0.xyz, c0, c1
add r0.xyz, r0, c2
mov r0.w, c2.w
mov oC0, r0
)",
         {{0.5f, 0.25f, 0, 0}, {0.5f, 0.75f, 1, 0}, {0.5f, 0.5f, 0.5f, 1}},
         [](float, float, uint32_t, uint32_t) {
             return f4{0.25f * 1 - 0 * 0.75f + 0.5f, 0 * 0.5f - 0.5f * 1 + 0.5f, 0.5f * 0.75f - 0.25f * 0.5f + 0.5f, 1};
         }},
        // Matrices: a row of the result is the dot product with one register each.
        {"m4x4 m3x3 m4x3 m3x4 m3x2", nullptr, R"(ps_3_0
dcl_texcoord0 v0
m4x4 r0, v0, c0
m3x3 r1.xyz, v0, c0
m4x3 r2.xyz, v0, c0
m3x4 r3, v0, c0
m3x2 r4.xy, v0, c0
add r5.x, r0.x, r1.y
add r5.y, r2.z, r3.w
add r5.z, r4.y, r0.w
mov r5.w, r0.z
mul oC0, r5, c4.x
)",
         {{0.5f, 0.25f, 1, 0.1f}, {0.25f, 0.5f, 0.5f, 0.2f}, {0.125f, 0.25f, 0.75f, 0.3f}, {0.1f, 0.2f, 0.3f, 0.4f},
          {0.5f, 0, 0, 0}},
         [](float u, float v, uint32_t, uint32_t) {
             const f4 c[4] = {{0.5f, 0.25f, 1, 0.1f}, {0.25f, 0.5f, 0.5f, 0.2f}, {0.125f, 0.25f, 0.75f, 0.3f},
                              {0.1f, 0.2f, 0.3f, 0.4f}};
             const auto dp4 = [&](int i) { return u * c[i].x + v * c[i].y + 0 * c[i].z + 1 * c[i].w; };
             const auto dp3 = [&](int i) { return u * c[i].x + v * c[i].y + 0 * c[i].z; };
             return f4{(dp4(0) + dp3(1)) * 0.5f, (dp4(2) + dp3(3)) * 0.5f, (dp3(1) + dp4(3)) * 0.5f, dp4(2) * 0.5f};
         }},
        {"negate abs sat", nullptr, R"(ps_3_0
dcl_texcoord0 v0
add r0, v0, c0
mov r1.xy, r0_abs
add r1.z, -r0_abs.x, c1.z
mul_sat r2.w, v0.x, c1.x
mul r1.w, r2.w, c1.y
mov oC0, r1
)",
         {{-0.5f, -0.5f, 0, 0}, {4, 0.5f, 0.75f, 0}},
         [](float u, float v, uint32_t, uint32_t) {
             return f4{std::fabs(u - 0.5f), std::fabs(v - 0.5f), 0.75f - std::fabs(u - 0.5f),
                       std::min(4 * u, 1.0f) * 0.5f};
         }},
        {"swizzles and write masks", nullptr, R"(ps_3_0
mov r0, c0.wzyx
mov r0.yw, c1.x
mov r1, r0.zxyw
mov r1.z, r0.y
mov oC0, r1
)",
         {{0.1f, 0.2f, 0.3f, 0.4f}, {0.9f, 0, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0.2f, 0.4f, 0.9f, 0.9f}; }},
        // def wins over the register the device holds; integer and boolean registers no code defines
        // hold zero (the engine never sets them).
        {"def defi defb", nullptr, R"(ps_3_0
def c1, 0.125, 0.25, 0, 0
defi i0, 3, 0, 0, 0
defb b0, true
mov r0, c1.z
rep i0
add r0.x, r0.x, c1.x
endrep
rep i1
add r0.x, r0.x, c1.x
endrep
mov r0.y, c1.y
if b0
mov r0.z, c0.x
endif
if b1
mov r0.w, c0.x
else
mov r0.w, c0.y
endif
mov oC0, r0
)",
         {{0.5f, 0.75f, 0, 0}, {1, 1, 1, 1}},
         [](float, float, uint32_t, uint32_t) { return f4{0.375f, 0.25f, 0.5f, 0.75f}; }},
        // loop runs its count, from its start by its step, and aL addresses the constants; break_ge
        // leaves a rep.
        {"loop aL rep break", nullptr, R"(ps_3_0
// Registers:
//   Name  Reg Size
//   table c0  8
dcl_texcoord0 v0
defi i0, 3, 1, 2, 0
defi i1, 10, 0, 0, 0
def c10, 0, 0, 0, 1
mov r0, c10
loop aL, i0
add r0.xy, r0, c0[aL]
endloop
rep i1
add r0.z, r0.z, c8.x
break_ge r0.z, v0.y
endrep
mov oC0, r0
)",
         {{1, 1, 1, 1}, {0.1f, 0.05f, 0, 0}, {1, 1, 1, 1}, {0.2f, 0.05f, 0, 0}, {1, 1, 1, 1}, {0.3f, 0.05f, 0, 0},
          {1, 1, 1, 1}, {1, 1, 1, 1}, {0.125f, 0, 0, 0}},
         [](float, float v, uint32_t, uint32_t) {
             float z = 0;
             do
                 z += 0.125f;
             while (z < v);
             return f4{0.6f, 0.15f, z, 1};
         }},
        // A loop's and a rep's count run at most 255 rounds.
        {"loop and rep counts capped", nullptr, R"(ps_3_0
defi i0, 300, 0, 1, 0
defi i1, 100000, 0, 0, 0
def c10, 0, 0, 0, 1
mov r0, c10
loop aL, i0
add r0.x, r0.x, c0.x
endloop
rep i1
add r0.y, r0.y, c0.y
endrep
mov oC0, r0
)",
         {{1.0f / 512, 1.0f / 1024, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{255.0f / 512, 255.0f / 1024, 0, 1}; }},
        {"if else call ret", nullptr, R"(ps_3_0
dcl_texcoord0 v0
defb b0, true
mov r0, c0.x
if_gt v0.x, c1.x
mov r0.x, c1.y
else
mov r0.y, c1.y
endif
call l0
callnz l1, b0
callnz l1, b1
mov oC0, r0
ret
label l0
add r0.z, r0.z, c1.z
ret
label l1
add r0.w, r0.w, c1.w
ret
)",
         {{0, 0, 0, 0}, {0.5f, 1, 0.25f, 0.5f}},
         [](float u, float, uint32_t, uint32_t) {
             return f4{u > 0.5f ? 1.0f : 0.0f, u > 0.5f ? 0.0f : 1.0f, 0.25f, 0.5f};
         }},
        // mova rounds to the nearest; a0's components address the constants relatively.
        {"mova relative a0", R"(vs_3_0
// Registers:
//   Name  Reg Size
//   table c4  4
dcl_position v0
dcl_position o0
dcl_color o1
mova a0.xy, c0
mov o0, v0
mov r0, c4[a0.x]
mov r0.w, c5[a0.x].x
mov r0.z, c6[a0.y].z
mov o1, r0
)",
         nullptr,
         {{1.6f, -0.6f, 0, 0}, {}, {}, {}, {}, {0, 0, 0.375f, 0}, {0.25f, 0.5f, 0.75f, 0}, {0.125f, 0, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0.25f, 0.5f, 0.375f, 0.125f}; }},
        // Vertex-shader instructions: sincos (cosine in x, sine in y), sgn, lit, dst, expp, abs.
        {"sincos sgn", R"(vs_3_0
dcl_position v0
dcl_position o0
dcl_color o1
mov o0, v0
sincos r0.xy, c0.x
mov r2, c0
mov r3, c0
sgn r1, c1, r2, r3
mad r0.zw, r1.xxxz, c2.x, c2.x
mov o1, r0
)",
         nullptr,
         {{pi / 3, 0, 0, 0}, {-2, 0, 0, 3}, {0.5f, 0, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0.5f, std::sqrt(3.0f) / 2, 0, 0.5f}; }},
        {"lit dst expp abs", R"(vs_3_0
dcl_position v0
dcl_position o0
dcl_color o1
mov o0, v0
lit r0, c0
dst r1, c1, c2
expp r2.x, c3.x
abs r2.y, c3.y
mov r3.x, r0.y
mov r3.y, r0.z
add r3.z, r1.y, r2.y
mul r3.w, r1.w, r2.x
mov o1, r3
)",
         nullptr,
         {{0.5f, 0.25f, 0, 2}, {0, 0.5f, 0.25f, 0}, {0, 0.5f, 0, 0.75f}, {-1, -0.25f, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0.5f, 0.0625f, 0.25f + 0.25f, 0.75f * 0.5f}; }},
        {"logp dp2add", nullptr, R"(ps_3_0
dcl_texcoord0 v0
logp r0.x, c0.x
mul r0.x, r0.x, c0.y
dp2add r0.y, v0, c1, c1.z
mov r0.zw, c0.zzzw
mov oC0, r0
)",
         {{-4, 0.25f, 0.5f, 1}, {0.25f, 0.5f, 0.125f, 0}},
         [](float u, float v, uint32_t, uint32_t) { return f4{0.5f, u * 0.25f + v * 0.5f + 0.125f, 0.5f, 1}; }},
        // Predicates: setp compares component by component; a predicated instruction writes where its
        // predicate component holds; if, breakp and callnz test one.
        {"setp and predicated instructions", nullptr, R"(ps_3_0
dcl_texcoord0 v0
def c2, 0, 0, 0, 0
setp_gt p0.xy, v0.xy, c0.x
setp_le p0.zw, v0.xxxy, c0.x
mov r0, c2
(p0) mov r0, c1
(!p0.y) add r0.x, r0.x, c0.y
mov oC0, r0
)",
         {{0.5f, 0.125f, 0, 0}, {0.5f, 0.75f, 0.25f, 1}},
         [](float u, float v, uint32_t, uint32_t) {
             f4 r{u > 0.5f ? 0.5f : 0.0f, v > 0.5f ? 0.75f : 0.0f, u <= 0.5f ? 0.25f : 0.0f, v <= 0.5f ? 1.0f : 0.0f};
             if (!(v > 0.5f))
                 r.x += 0.125f;
             return r;
         }},
        {"if breakp callnz on predicates", nullptr, R"(ps_3_0
dcl vPos.xy
def c2, 0, 0, 0, 0
defi i0, 4, 0, 0, 0
mov r5.xy, vPos
setp_eq p0.x, r5.x, c0.x
setp_ne p0.y, r5.y, c0.x
mov r0, c2
if p0.x
mov r0.x, c1.x
endif
if !p0.y
mov r0.y, c1.y
endif
rep i0
add r0.z, r0.z, c1.z
breakp p0.y
endrep
callnz l0, p0.x
mov oC0, r0
ret
label l0
mov r0.w, c1.w
ret
)",
         {{1, 0, 0, 0}, {1, 1, 0.25f, 0.5f}},
         [](float, float, uint32_t x, uint32_t y) {
             return f4{x == 1 ? 1.0f : 0.0f, y == 1 ? 1.0f : 0.0f, y == 1 ? 1.0f : 0.25f, x == 1 ? 0.5f : 0.0f};
         }},
        // The derivatives along the platform's x and y (rows downwards).
        {"dsx dsy", nullptr, R"(ps_3_0
dcl_texcoord0 v0
mul r0, v0, c0
dsx r1, r0
dsy r2, r0
mul r3.x, r1.x, c1.x
mul r3.y, r2.y, c1.y
add r3.z, r1.y, c1.x
add r3.w, r2.x, c1.x
mov oC0, r3
)",
         {{4, 4, 1, 1}, {0.5f, 0.25f, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0.5f, 0.25f, 0.5f, 0.5f}; }},
        // vPos: the pixel's column and row, centres on whole numbers; vFace positive on front faces.
        {"vPos vFace", nullptr, R"(ps_3_0
dcl vPos.xy
dcl vFace
mul r0.xy, vPos, c0.x
mov r1.x, vFace
mad r0.z, r1.x, c0.y, c0.z
mov r0.w, c0.w
mov oC0, r0
)",
         {{0.25f, 0.25f, 0.5f, 1}},
         [](float, float, uint32_t x, uint32_t y) { return f4{float(x) * 0.25f, float(y) * 0.25f, 0.75f, 1}; }},
        // texld samples at the level the derivatives give (here 0, one texel a pixel), texldp divides
        // by w, texldb adds w to the level, texldl takes w as the level, texldd the gradients given.
        {"texld", nullptr, R"(ps_3_0
dcl_texcoord0 v0
dcl_2d s0
texld oC0, v0, s0
)",
         {},
         nullptr, true},
        {"texldp", nullptr, R"(ps_3_0
dcl_texcoord0 v0
dcl_2d s0
mul r0, v0.xyxy, c0
mov r0.w, c0.x
texldp r1, r0, s0
mov oC0, r1
)",
         {{2, 2, 0, 0}},
         nullptr, true},
        {"texldb", nullptr, R"(ps_3_0
dcl_texcoord0 v0
dcl_2d s0
mov r0, v0
mov r0.w, c0.x
texldb r1, r0, s0
mov oC0, r1
)",
         {{1, 0, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0, 1, 0, 1}; }, true},
        {"texldl", nullptr, R"(ps_3_0
dcl_texcoord0 v0
dcl_2d s0
mov r0, v0
mov r0.w, c0.x
texldl r1, r0, s0
mov oC0, r1
)",
         {{2, 0, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0, 0, 1, 1}; }, true},
        {"texldd", nullptr, R"(ps_3_0
dcl_texcoord0 v0
dcl_2d s0
texldd r1, v0, s0, c0, c1
mov oC0, r1
)",
         {{1, 0, 0, 0}, {0, 1, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0, 0, 1, 1}; }, true},
        // The second gradient alone, of two texels: level 1 (green), read from that gradient.
        {"texldd's gradient along y alone", nullptr, R"(ps_3_0
dcl_texcoord0 v0
dcl_2d s0
texldd r1, v0, s0, c0, c1
mov oC0, r1
)",
         {{0, 0, 0, 0}, {0, 0.5f, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0, 1, 0, 1}; }, true},
        // texkill drops the pixel where a component is below 0.
        {"texkill", nullptr, R"(ps_3_0
dcl_texcoord0 v0
def c1, 1, 1, 1, 1
add r0, v0, c0
texkill r0
mov oC0, c1
)",
         {{-0.5f, -0.5f, 1, 1}},
         [](float u, float v, uint32_t, uint32_t) { return u < 0.5f || v < 0.5f ? f4{} : f4{1, 1, 1, 1}; }},
        // All four components are tested, w too.
        {"texkill of w", nullptr, R"(ps_3_0
dcl_texcoord0 v0
def c1, 1, 1, 1, 1
mov r0, c1
add r0.w, v0.x, c0.w
texkill r0
mov oC0, c1
)",
         {{0, 0, 0, -0.5f}},
         [](float u, float, uint32_t, uint32_t) { return u < 0.5f ? f4{} : f4{1, 1, 1, 1}; }},

        // crs writes the components its mask names of the cross product, one or two as well as three.
        {"crs writing one and two components", nullptr, R"(ps_3_0
crs r0.xy, c0, c1
crs r1.z, c0, c1
add r0.y, r0.y, c2.x
mov r0.z, r1.z
mov r0.w, c2.x
mov oC0, r0
)",
         {{0.5f, 0.25f, 0, 0}, {0.5f, 0.75f, 1, 0}, {1, 0, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0.25f, 0.5f, 0.25f, 1}; }},
        // Relative sources in rcp and rsq with modifiers and _sat, two relative sources in one
        // instruction, nrm of a relative source: whole, however long their GLSL.
        {"relative sources in long instructions", R"(// Registers:
//   Name  Reg Size
//   table c0  18
vs_3_0
dcl_position v0
dcl_position o0
dcl_color o1
mova a0.x, c0.x
mov o0, v0
rcp_sat r0.x, c[a0.x + 10].y
rsq_sat r0.y, -c[a0.x + 10]_abs.z
add_sat r0.z, -c[a0.x + 11]_abs.w, c[a0.x + 12].x
nrm r1, -c[a0.x + 13]_abs
mul r0.w, r1.z, r1.w
mov o1, r0
)",
         nullptr,
         {{4, 0, 0, 0}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {0, 4, -16, 0}, {0, 0, 0, 0.5f},
          {1.25f, 0, 0, 0}, {3, 0, -4, 2}},
         [](float, float, uint32_t, uint32_t) { return f4{0.25f, 0.25f, 0.75f, 0.32f}; }},
        // Skinning as the platform's compiler writes it: m4x3 and dp4 of c[a0.x + n], with modifiers.
        {"skinning through a0", R"(// Registers:
//   Name   Reg Size
//   bones  c0  9
vs_3_0
dcl_position v0
dcl_position o0
dcl_color o1
mova a0.x, c0.x
mov o0, v0
m4x3_sat r0.xyz, -c1_abs, -c[a0.x + 2]_abs
dp4_sat r0.w, -c1_abs.wzyx, -c[a0.x + 5]_abs.wzyx
mov o1, r0
)",
         nullptr,
         {{3, 0, 0, 0}, {1, 0.5f, 0.25f, 1}, {}, {}, {}, {0.5f, 0, 0, 0}, {0, 0.5f, 0, 0.25f}, {0, 0, 4, 1},
          {0.25f, 0, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0.5f, 0.5f, 1, 0.25f}; }},
        {"a subroutine called inside and outside a loop", nullptr, R"(ps_3_0
defi i0, 3, 0, 1, 0
mov r0, c0
call l0
loop aL, i0
call l0
endloop
mov oC0, r0
ret
label l0
add r0, r0, c1
ret
)",
         {{0, 0, 0, 0}, {0.125f, 0.125f, 0.125f, 0.125f}},
         [](float, float, uint32_t, uint32_t) { return f4{0.5f, 0.5f, 0.5f, 0.5f}; }},
        // The written components are scaled by the reciprocal length of the source's x, y and z.
        {"nrm of some of x, y and z", nullptr, R"(ps_3_0
nrm r0.xz, c0
mov r0.yw, c1
mov oC0, r0
)",
         {{1, 2, 2, 0}, {0, 0, 0, 1}},
         [](float, float, uint32_t, uint32_t) { return f4{1.0f / 3, 0, 2.0f / 3, 1}; }},
        // Every source is read before the destination is written.
        {"cmp into one of its sources", nullptr, R"(ps_3_0
mov r0, c0
cmp r0, r0.yxwz, c1, r0
mov oC0, r0
)",
         {{-1, 0.5f, 0.25f, 0.75f}, {0.25f, 0.75f, 1, 1}},
         [](float, float, uint32_t, uint32_t) { return f4{0.25f, 0.5f, 1, 1}; }},
        {"predicated nrm writing w", nullptr, R"(ps_3_0
setp_gt p0, c1, c2
mov r0, c3
(p0) nrm r0, c0
mov oC0, r0
)",
         {{3, 0, 4, 2}, {1, 0, 1, 1}, {0, 0, 0, 0}, {0, 1, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0.6f, 1, 0.8f, 0.4f}; }},
        // texkill tests the components its mask names: w is not among them here.
        {"texkill of x, y and z", nullptr, R"(ps_3_0
dcl_texcoord0 v0
def c1, 1, 1, 1, 1
add r0, v0, c0
texkill r0.xyz
mov oC0, c1
)",
         {{-0.5f, -0.5f, 1, -2}},
         [](float u, float v, uint32_t, uint32_t) { return u < 0.5f || v < 0.5f ? f4{} : f4{1, 1, 1, 1}; }},
        // A second ret at the top level ends nothing more.
        {"ret twice before a label", nullptr, R"(ps_3_0
def c0, 0, 1, 0, 1
mov oC0, c0
ret
ret
label l0
ret
)",
         {},
         [](float, float, uint32_t, uint32_t) { return f4{0, 1, 0, 1}; }},
        // Fog, as every usage, passes four components.
        {"fog output and input of four components", R"(vs_3_0
dcl_position v0
dcl_position o0
dcl_fog o1
mov o0, v0
mov o1, c0
)",
         R"(ps_3_0
dcl_fog v0
mov oC0, v0
)",
         {{0.25f, 0.5f, 0.75f, 1}},
         [](float, float, uint32_t, uint32_t) { return f4{0.25f, 0.5f, 0.75f, 1}; }},
        // An input no output writes reads 0, whatever an earlier draw's shader wrote there.
        {"an input no output writes", nullptr, R"(ps_3_0
dcl_texcoord5 v0
add oC0, v0, c0
)",
         {{0, 0, 0, 1}},
         [](float, float, uint32_t, uint32_t) { return f4{0, 0, 0, 1}; }, false, 0, R"(vs_3_0
dcl_position v0
dcl_position o0
dcl_texcoord5 o1
def c0, 0.4, 0.4, 0.4, 0.4
mov o0, v0
mov o1, c0
)"},
        // Flat shading: both triangles take their first vertex's colour.
        {"flat shading", nullptr, nullptr, {},
         [](float, float, uint32_t, uint32_t) { return f4{64 / 255.0f, 128 / 255.0f, 192 / 255.0f, 1}; }, false,
         setup::flat},
        // A target the shader does not write keeps its pixels (checked in the loop).
        {"one colour output and two targets", nullptr, R"(ps_3_0
def c0, 0, 1, 0, 1
mov oC0, c0
)",
         {},
         [](float, float, uint32_t, uint32_t) { return f4{0, 1, 0, 1}; }, false, setup::second_target},
        // Usages packed into one register's components, on either side, each pass their own.
        {"packed outputs", R"(vs_3_0
dcl_position v0
dcl_position o0
dcl_texcoord o1.xy
dcl_texcoord1 o1.zw
mov o0, v0
mov o1, c0
)",
         R"(ps_3_0
dcl_texcoord v0.xy
dcl_texcoord1 v1.xy
mov r0.xy, v0
mov r0.zw, v1.xxxy
mov oC0, r0
)",
         {{0.125f, 0.25f, 0.5f, 0.75f}},
         [](float, float, uint32_t, uint32_t) { return f4{0.125f, 0.25f, 0.5f, 0.75f}; }},
        {"packed inputs", R"(vs_3_0
dcl_position v0
dcl_position o0
dcl_texcoord o1.xy
dcl_texcoord1 o2.xy
mov o0, v0
mov o1.xy, c0
mov o2.xy, c0.zw
)",
         R"(ps_3_0
dcl_texcoord v0.xy
dcl_texcoord1 v0.zw
mov oC0, v0
)",
         {{0.125f, 0.25f, 0.5f, 0.75f}},
         [](float, float, uint32_t, uint32_t) { return f4{0.125f, 0.25f, 0.5f, 0.75f}; }},
        // Relative addressing needs no constant table.
        {"c[aL + n] without a constant table", nullptr, R"(ps_3_0
defi i0, 3, 0, 1, 0
mov r0, c5
loop aL, i0
add r0, r0, c[aL + 1]
endloop
mov oC0, r0
)",
         {{}, {0.1f, 0, 0, 0}, {0, 0.2f, 0, 0}, {0, 0, 0.3f, 0}, {}, {0, 0, 0, 1}},
         [](float, float, uint32_t, uint32_t) { return f4{0.1f, 0.2f, 0.3f, 1}; }, false, setup::no_table},
        {"c10[a0.x] without a constant table", R"(vs_3_0
dcl_position v0
dcl_position o0
dcl_color o1
mova a0.x, c0.x
mov o0, v0
mov o1, c10[a0.x]
)",
         nullptr, {{2, 0, 0, 0}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {0.5f, 0.25f, 0.75f, 1}},
         [](float, float, uint32_t, uint32_t) { return f4{0.5f, 0.25f, 0.75f, 1}; }, false, setup::no_table},
        // A predicated setp reads its predicate whole before it writes p0: (p0.x) writes both
        // components by the p0.x it started with, though its x is written false first.
        {"predicated setp of two components", nullptr, R"(ps_3_0
def c2, 0, 0, 0, 1
setp_gt p0, c0, c1
(p0.x) setp_gt p0.xy, c1, c0
mov r0, c2
(p0.x) mov r0.x, c2.w
(p0.y) mov r0.y, c2.w
mov oC0, r0
)",
         {{1, 0, 0, 0}, {0, 1, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0, 1, 0, 1}; }},
        // What the drivers give where GL leaves it open: 0 to the power 0 is 1; a vector of length 0
        // normalised is 0 (not NaN, which would draw as 0 too: w is 1 minus it).
        {"pow of 0 to 0, nrm of a zero vector", nullptr, R"(ps_3_0
def c1, 1, 1, 1, 1
pow r0.x, c0.x, c0.y
nrm r1, c0
add r0.y, c1.y, -r1.x
mov r0.z, r1.y
add r0.w, c1.w, -r1.w
mov oC0, r0
)",
         {{0, 0, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{1, 1, 0, 1}; }},
        // Integer and boolean registers the API sets: a loop's count, start and step, a rep's count (300
        // taken as 255), an if; a defi or defb register is its literal whatever the API set.
        {"integer and boolean registers the API sets", nullptr, R"(ps_3_0
defi i2, 1, 0, 0, 0
defb b2, false
def c9, 0, 0, 0, 0
mov r0, c9
loop aL, i0
add r0.x, r0.x, c[aL].x
endloop
rep i1
add r0.y, r0.y, c8.y
endrep
rep i2
add r0.y, r0.y, c8.w
endrep
if b0
mov r0.z, c8.z
endif
if b1
mov r0.z, c8.x
endif
if b2
mov r0.z, c8.x
endif
mov r0.w, c8.z
mov oC0, r0
)",
         {{}, {0.125f, 0, 0, 0}, {}, {0.25f, 0, 0, 0}, {}, {0.375f, 0, 0, 0}, {}, {}, {1, 0.001f, 0.75f, 0.1f}},
         [](float, float, uint32_t, uint32_t) { return f4{0.75f, 0.355f, 0.75f, 0.75f}; }, false, 0, nullptr,
         {{3, 1, 2, 0}, {300, 0, 0, 0}, {5, 0, 0, 0}}, {1, 0, 1}},
        // A def register read relatively is its literal, not the file's.
        {"a def read relatively", R"(vs_3_0
dcl_position v0
dcl_position o0
dcl_color o1
def c11, 0.5, 0.25, 0.75, 1
mova a0.x, c0.x
mov o0, v0
mov o1, c10[a0.x]
)",
         nullptr, {{1, 0, 0, 0}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {0, 0, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0.5f, 0.25f, 0.75f, 1}; }},
        // An invocation's loops stop once it has run the 65,535 instructions the platform guarantees:
        // two reps of 255 around a count (1/65536 a round, in blue) and one more instruction, three
        // instructions a round as the translation counts them (fewer than run), stop after 21,817
        // rounds, not 65,025.
        {"loops stop past the executed-instruction bound", nullptr, R"(ps_3_0
defi i0, 255, 0, 0, 0
def c2, 0, 0, 0, 1
mov r0, c2
rep i0
rep i0
add r0.z, r0.z, c0.z
mov r1, r0
endrep
endrep
mov oC0, r0
)",
         {{0, 0, 1.0f / 65536, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{0, 0, 21817.0f / 65536, 1}; }},
        // Within the bound every round runs: 255 and 127 rounds around one instruction (65,283
        // instructions in all) count 32,385 rounds (1/32385 each, in red).
        {"loops within the executed-instruction bound", nullptr, R"(ps_3_0
defi i0, 255, 0, 0, 0
defi i1, 127, 0, 0, 0
def c2, 0, 0, 0, 1
mov r0, c2
rep i0
rep i1
add r0.x, r0.x, c0.x
endrep
endrep
mov oC0, r0
)",
         {{1.0f / 32385, 0, 0, 0}},
         [](float, float, uint32_t, uint32_t) { return f4{1, 0, 0, 1}; }},
    };
    return cases;
}

// The code without its constant table's comment block.
std::vector<uint8_t> without_table(const std::vector<uint8_t>& code) {
    shader_code_t walked;
    EXPECT_TRUE(shader_code_read(code.data(), code.size(), walked));
    for (const shader_code_t::comment_t& c : walked.comments) {
        uint32_t tag = 0;
        std::memcpy(&tag, code.data() + c.first * 4, 4);
        if (tag == shader_ctab_fourcc) {
            std::vector<uint8_t> out = code;
            out.erase(out.begin() + ptrdiff_t(c.first - 1) * 4, out.begin() + ptrdiff_t(c.first + c.length) * 4);
            return out;
        }
    }
    ADD_FAILURE() << "no constant table";
    return code;
}

// Level 0's texel (x, y): red and green from its place; levels 1 and 2 green and blue.
uint32_t mip_texel(uint32_t level, uint32_t x, uint32_t y) {
    if (level == 1)
        return 0xFF00FF00;
    if (level == 2)
        return 0xFF0000FF;
    return 0xFF000080 | (x * 64 + 32) << 16 | (y * 64 + 32) << 8;
}

class GlTranslate : public GlTest {
protected:
    gpu_vertex_shader_t* vertex_code(const std::vector<uint8_t>& c) {
        gpu_vertex_shader_t* s = nullptr;
        EXPECT_EQ(device->create_vertex_shader(c.data(), c.size(), &s), gpu_ok);
        return hold(s);
    }
    gpu_pixel_shader_t* pixel_code(const std::vector<uint8_t>& c) {
        gpu_pixel_shader_t* s = nullptr;
        EXPECT_EQ(device->create_pixel_shader(c.data(), c.size(), &s), gpu_ok);
        return hold(s);
    }

    void bind_mip_texture() {
        gpu_texture_t* t = hold(texture(4, 4, 3));
        for (uint32_t level = 0; level < 3; ++level) {
            gpu_locked_rect_t locked;
            ASSERT_EQ(t->lock_rect(level, &locked, nullptr, 0), gpu_ok);
            const uint32_t edge = 4u >> level;
            for (uint32_t y = 0; y < edge; ++y)
                for (uint32_t x = 0; x < edge; ++x) {
                    const uint32_t texel = mip_texel(level, x, y);
                    std::memcpy(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch) + x * 4, &texel, 4);
                }
            t->unlock_rect(level);
        }
        device->set_texture(0, t);
        device->set_sampler_state(0, gpu_samp::min_filter, 1);
        device->set_sampler_state(0, gpu_samp::mag_filter, 1);
        device->set_sampler_state(0, gpu_samp::mip_filter, 1);
    }
};

TEST_F(GlTranslate, EachInstructionCaseDrawsWhatItsDefinitionGives) {
    for (const op_case_t& c : op_cases()) {
        SCOPED_TRACE(c.name);
        const uint64_t skipped = executor->counters().skipped_draws;
        gpu_surface_t* t = target(4, 4);
        gpu_surface_t* second = nullptr;
        if (c.setup & setup::second_target) {
            ASSERT_EQ(device->create_render_target(4, 4, gpu_fmt::a8r8g8b8, 0, 0, 0, &second), gpu_ok);
            hold(second);
            device->set_render_target(1, second);
        }
        const uint32_t clear = c.setup & setup::second_target ? clear_colour : 0;
        device->clear(0, nullptr, gpu_clear::target, clear, 1.0f, 0);
        const bool own_vs = c.vs != nullptr;
        // The case's own shader is checked to translate, for a clear failure.
        std::vector<uint8_t> vs = assemble(own_vs ? c.vs : pass_vs);
        std::vector<uint8_t> ps = assemble(c.ps ? c.ps : colour_ps);
        if (c.setup & setup::no_table)
            (own_vs ? vs : ps) = without_table(own_vs ? vs : ps);
        for (const std::vector<uint8_t>* code : {&vs, &ps}) {
            sm3_translation_t translation;
            std::string why;
            EXPECT_TRUE(sm3_translate(code->data(), code->size(), translation, why)) << why;
        }
        std::vector<float> constants;
        for (const f4& k : c.constants)
            constants.insert(constants.end(), {k.x, k.y, k.z, k.w});
        if (!constants.empty())
            (own_vs ? device->set_vertex_shader_constant_f(0, constants.data(), uint32_t(c.constants.size()))
                    : device->set_pixel_shader_constant_f(0, constants.data(), uint32_t(c.constants.size())));
        // The integer and boolean files as the case sets them, zeros elsewhere (an earlier case's go).
        std::array<std::array<int32_t, 4>, 16> integers{};
        std::array<int32_t, 16> booleans{};
        std::copy(c.integers.begin(), c.integers.end(), integers.begin());
        std::copy(c.booleans.begin(), c.booleans.end(), booleans.begin());
        for (const bool vs_file : {true, false}) {
            const bool set = vs_file == own_vs;
            const std::array<std::array<int32_t, 4>, 16> no_integers{};
            const std::array<int32_t, 16> no_booleans{};
            const int32_t* i = set ? &integers[0][0] : &no_integers[0][0];
            const int32_t* b = set ? booleans.data() : no_booleans.data();
            ASSERT_EQ(vs_file ? device->set_vertex_shader_constant_i(0, i, 16) : device->set_pixel_shader_constant_i(0, i, 16),
                      gpu_ok);
            ASSERT_EQ(vs_file ? device->set_vertex_shader_constant_b(0, b, 16) : device->set_pixel_shader_constant_b(0, b, 16),
                      gpu_ok);
        }
        if (c.mip_texture)
            bind_mip_texture();
        device->set_render_state(gpu_rs::cullmode, 1);
        std::vector<vertex_t> quad = rectangle(-0.5f, -0.5f, 3.5f, 3.5f, 4, 4, 0xFFFFFFFF);
        if (c.setup & setup::flat) {
            device->set_render_state(gpu_rs::shademode, 1);
            for (size_t k = 0; k < 4; ++k)
                quad[k].color = corner_colours[k];
        }
        bind_vertices(quad);
        device->set_pixel_shader(pixel_code(ps));
        if (c.before_vs) {
            device->set_vertex_shader(vertex_code(assemble(c.before_vs)));
            draw_strip();
        }
        device->set_vertex_shader(vertex_code(vs));
        draw_strip();
        device->set_render_state(gpu_rs::shademode, 2);
        const std::vector<uint32_t> got = pixels(t);
        ASSERT_EQ(got.size(), 16u);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                const float u = (float(x) + 0.5f) / 4, v = (float(y) + 0.5f) / 4;
                const uint32_t want = c.expect ? colour_of(c.expect(u, v, x, y)) : mip_texel(0, x, y);
                EXPECT_TRUE(near(got[y * 4 + x], want)) << c.name << " at " << x << ", " << y;
            }
        if (second) {
            for (uint32_t p : pixels(second))
                EXPECT_EQ(p, clear_colour) << "the target the shader does not write";
            device->set_render_target(1, nullptr);
        }
        EXPECT_EQ(executor->counters().skipped_draws, skipped) << c.name;
        EXPECT_EQ(executor->counters().translation_faults, 0u) << c.name;
        device->set_texture(0, nullptr);
    }
}

// Every instruction form the assembler takes draws: GL compiles and links each one's translation.
TEST_F(GlTranslate, EveryInstructionFormCompilesAndLinks) {
    target(4, 4);
    device->set_vertex_shader(vertex_code(assemble(sm3_forms::vertex)));
    device->set_pixel_shader(pixel_code(assemble(sm3_forms::pixel)));
    device->set_render_state(gpu_rs::cullmode, 1);
    bind_vertices(rectangle(-0.5f, -0.5f, 3.5f, 3.5f, 4, 4));
    draw_strip();
    EXPECT_EQ(executor->counters().draws, 1u);
    EXPECT_EQ(executor->counters().skipped_draws, 0u);
    EXPECT_EQ(executor->counters().translation_faults, 0u);
}

// Flat shading holds for the content build's programs as for translated code.
TEST_F(GlTranslate, FlatShadingTakesTheFirstVertexForProgramsToo) {
    gpu_surface_t* t = target(4, 4);
    device->clear(0, nullptr, gpu_clear::target, 0, 1.0f, 0);
    device->set_vertex_shader(vertex_shader(pass_through));
    device->set_pixel_shader(pixel_shader(vertex_colour));
    device->set_render_state(gpu_rs::cullmode, 1);
    device->set_render_state(gpu_rs::shademode, 1);
    std::vector<vertex_t> quad = rectangle(-0.5f, -0.5f, 3.5f, 3.5f, 4, 4);
    for (size_t k = 0; k < 4; ++k)
        quad[k].color = corner_colours[k];
    bind_vertices(quad);
    draw_strip();
    for (uint32_t p : pixels(t))
        EXPECT_EQ(p, corner_colours[0]);
    // Gouraud again: the corners' colours blend.
    device->set_render_state(gpu_rs::shademode, 2);
    draw_strip();
    EXPECT_NE(pixels(t)[15], corner_colours[0]);
}

// The stream with a comment block tagged 'KDGL' (the program) after its version token.
std::vector<uint8_t> with_program(const std::vector<uint8_t>& code, const shader_program_t& program) {
    std::vector<uint8_t> block = shader_program_write(program);
    std::vector<uint8_t> out(code.begin(), code.begin() + 4);
    const uint32_t words = uint32_t(1 + block.size() / 4);
    const uint32_t head[2] = {0xFFFEu | words << 16, shader_program_fourcc};
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(head), reinterpret_cast<const uint8_t*>(head) + 8);
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), code.begin() + 4, code.end());
    return out;
}

// A pixel shader's program that draws green.
shader_program_t green_program() {
    shader_program_t program;
    program.vertex = false;
    program.text = "#version 330\nlayout(location = 0) out vec4 kd_color0;\n"
                   "void main()\n{\n    kd_color0 = vec4(0.0, 1.0, 0.0, 1.0);\n}\n";
    return program;
}

// Our own content's program wins over the token stream it sits beside.
TEST_F(GlTranslate, TheProgramTheCodeCarriesWinsOverItsTokenStream) {
    gpu_surface_t* t = target(2, 2);
    device->clear(0, nullptr, gpu_clear::target, 0, 1.0f, 0);
    const shader_program_t program = green_program();
    const std::vector<uint8_t> red = assemble("ps_3_0\ndef c0, 1, 0, 0, 1\nmov oC0, c0\n");
    device->set_vertex_shader(vertex_code(assemble(pass_vs)));
    device->set_pixel_shader(pixel_code(with_program(red, program)));
    device->set_render_state(gpu_rs::cullmode, 1);
    bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2));
    draw_strip();
    for (uint32_t p : pixels(t))
        EXPECT_EQ(p, 0xFF00FF00u);
    // The same stream alone draws red: it was the program that won.
    device->set_pixel_shader(pixel_code(red));
    draw_strip();
    for (uint32_t p : pixels(t))
        EXPECT_EQ(p, 0xFFFF0000u);
}

// Asked for translated shaders (KELODRAV_SHADERS=translated), the backend draws every shader from its
// token stream: the code above, its program beside it, draws red, and both shaders count as translated.
class GlTranslatedOnly : public GlTranslate {
protected:
    void SetUp() override {
        gl_options.translated_shaders = true;
        GlTranslate::SetUp();
    }
};

TEST_F(GlTranslatedOnly, TheTokenStreamIsDrawnThoughTheCodeCarriesAProgram) {
    gpu_surface_t* t = target(2, 2);
    device->clear(0, nullptr, gpu_clear::target, 0, 1.0f, 0);
    const std::vector<uint8_t> red = assemble("ps_3_0\ndef c0, 1, 0, 0, 1\nmov oC0, c0\n");
    device->set_vertex_shader(vertex_code(assemble(pass_vs)));
    device->set_pixel_shader(pixel_code(with_program(red, green_program())));
    device->set_render_state(gpu_rs::cullmode, 1);
    bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2));
    draw_strip();
    for (uint32_t p : pixels(t))
        EXPECT_EQ(p, 0xFFFF0000u);
    EXPECT_EQ(executor->counters().shaders_translated, 2u);
    EXPECT_EQ(executor->counters().shaders_carried, 0u);
}

// The vertex shader reads its inputs by usage and index, in whatever order it declares them; the pixel
// shader reads the vertex shader's outputs by usage and index, whatever registers either gives them.
TEST_F(GlTranslate, InputsAndOutputsPairByUsageAndIndex) {
    gpu_surface_t* t = target(2, 2);
    device->clear(0, nullptr, gpu_clear::target, 0, 1.0f, 0);
    device->set_vertex_shader(vertex_code(assemble(R"(vs_3_0
dcl_color v0
dcl_texcoord v1
dcl_position v2
dcl_texcoord3 o0
dcl_normal o1
dcl_position o2
dcl_color1 o3
mov o2, v2
mov o0, v0
mov o1, v1
mov o3, c0
)")));
    device->set_pixel_shader(pixel_code(assemble(R"(ps_3_0
dcl_color1 v0
dcl_texcoord3 v1
dcl_normal v2
mov r0.x, v1.x
mov r0.y, v2.y
mov r0.z, v0.z
mov r0.w, v1.w
mov oC0, r0
)")));
    const float c0[4] = {0, 0, 0.5f, 0};
    device->set_vertex_shader_constant_f(0, c0, 1);
    device->set_render_state(gpu_rs::cullmode, 1);
    // Colour 0x80402010: x = red 0x40; the texture coordinates (u, v) with v = 0 at the top row.
    std::vector<vertex_t> quad = rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2, 0x80402010);
    for (vertex_t& q : quad)
        q.v = 0.25f;
    bind_vertices(quad);
    draw_strip();
    for (uint32_t p : pixels(t))
        EXPECT_TRUE(near(p, 0x80404080u)) << std::hex << p; // r from COLOR0, g from TEXCOORD0.y, b from c0
}

// vFace is negative on the platform's back faces (counter-clockwise on screen).
TEST_F(GlTranslate, VFaceIsNegativeOnBackFaces) {
    gpu_surface_t* t = target(2, 2);
    device->clear(0, nullptr, gpu_clear::target, 0, 1.0f, 0);
    device->set_vertex_shader(vertex_code(assemble(pass_vs)));
    device->set_pixel_shader(pixel_code(assemble(R"(ps_3_0
dcl vFace
def c0, 0.25, 0.5, 0, 1
mov r1.x, vFace
mad r0, r1.x, c0.x, c0.y
mov r0.w, c0.w
mov oC0, r0
)")));
    device->set_render_state(gpu_rs::cullmode, 1);
    std::vector<vertex_t> quad = rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2);
    std::swap(quad[0], quad[1]);
    std::swap(quad[2], quad[3]);
    bind_vertices(quad);
    draw_strip();
    for (uint32_t p : pixels(t))
        EXPECT_TRUE(near(p, colour_of({0.25f, 0.25f, 0.25f, 1}))) << std::hex << p;
}

// oDepth is the depth tested and written; oC1 is the second target's colour.
TEST_F(GlTranslate, ODepthAndASecondColourOutput) {
    gpu_surface_t* t0 = target(4, 1);
    gpu_surface_t* t1 = nullptr;
    ASSERT_EQ(device->create_render_target(4, 1, gpu_fmt::a8r8g8b8, 0, 0, 0, &t1), gpu_ok);
    hold(t1);
    gpu_surface_t* depth = nullptr;
    ASSERT_EQ(device->create_depth_stencil_surface(4, 1, gpu_fmt::d24s8, 0, 0, 0, &depth), gpu_ok);
    hold(depth);
    device->set_render_target(1, t1);
    device->set_depth_stencil_surface(depth);
    device->clear(0, nullptr, gpu_clear::target | gpu_clear::zbuffer, 0, 1.0f, 0);
    device->set_render_state(gpu_rs::zenable, 1);
    device->set_render_state(gpu_rs::zwriteenable, 1);
    device->set_render_state(gpu_rs::zfunc, 2); // less
    device->set_render_state(gpu_rs::cullmode, 1);
    device->set_vertex_shader(vertex_code(assemble(pass_vs)));
    // The depth is u: 0.125, 0.375, 0.625, 0.875 across the row.
    device->set_pixel_shader(pixel_code(assemble(R"(ps_3_0
dcl_texcoord0 v0
def c0, 1, 0, 0, 1
def c1, 0, 0, 1, 1
mov oC0, c0
mov oC1, c1
mov oDepth, v0.x
)")));
    bind_vertices(rectangle(-0.5f, -0.5f, 3.5f, 0.5f, 4, 1));
    draw_strip();
    EXPECT_EQ(pixels(t1), std::vector<uint32_t>(4, 0xFF0000FFu));
    // A quad at depth 0.5 passes where the written depth is greater.
    device->set_render_target(1, nullptr);
    device->set_pixel_shader(pixel_code(assemble("ps_3_0\ndef c0, 0, 1, 0, 1\nmov oC0, c0\n")));
    bind_vertices(rectangle(-0.5f, -0.5f, 3.5f, 0.5f, 4, 1, 0xFFFFFFFF, 0.5f));
    draw_strip();
    EXPECT_EQ(pixels(t0), (std::vector<uint32_t>{0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00}));
}

// Samplers take the texture type their declaration gives: a cube map by direction, a volume by depth.
TEST_F(GlTranslate, CubeAndVolumeSamplersAsDeclared) {
    gpu_surface_t* t = target(2, 1);
    device->clear(0, nullptr, gpu_clear::target, 0, 1.0f, 0);
    gpu_cube_texture_t* cube = nullptr;
    ASSERT_EQ(device->create_cube_texture(1, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &cube), gpu_ok);
    hold(cube);
    for (uint32_t face = 0; face < 6; ++face) {
        gpu_locked_rect_t locked;
        ASSERT_EQ(cube->lock_rect(face, 0, &locked, nullptr, 0), gpu_ok);
        const uint32_t colour = 0xFF000000u | (face * 40 + 20) << 16;
        std::memcpy(locked.bits, &colour, 4);
        cube->unlock_rect(face, 0);
    }
    gpu_volume_texture_t* volume = nullptr;
    ASSERT_EQ(device->create_volume_texture(1, 1, 2, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &volume), gpu_ok);
    hold(volume);
    gpu_locked_box_t box;
    ASSERT_EQ(volume->lock_box(0, &box, nullptr, 0), gpu_ok);
    const uint32_t slices[2] = {0xFF000010, 0xFF000090};
    std::memcpy(box.bits, &slices[0], 4);
    std::memcpy(static_cast<uint8_t*>(box.bits) + box.slice_pitch, &slices[1], 4);
    volume->unlock_box(0);
    device->set_texture(0, cube);
    device->set_texture(1, volume);
    device->set_vertex_shader(vertex_code(assemble(pass_vs)));
    // Left pixel (u 0.25): the cube's -y face (3) and the volume's first slice; right: +z (4), second.
    device->set_pixel_shader(pixel_code(assemble(R"(ps_3_0
dcl_texcoord0 v0
dcl_cube s0
dcl_volume s1
def c0, 0.5, 0, 0, 0
def c1, 0, -1, 0, 0
def c2, 0, 0, 1, 0
if_lt v0.x, c0.x
mov r0, c1
else
mov r0, c2
endif
texld r1, r0, s0
mov r2.xy, c0.x
mov r2.z, v0.x
texld r3, r2, s1
mov r1.z, r3.z
mov oC0, r1
)")));
    device->set_render_state(gpu_rs::cullmode, 1);
    bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 0.5f, 2, 1));
    draw_strip();
    EXPECT_EQ(pixels(t), (std::vector<uint32_t>{0xFF8C0010, 0xFFB40090}));
}

} // namespace
