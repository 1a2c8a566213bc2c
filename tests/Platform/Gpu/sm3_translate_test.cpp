// What the translator refuses, each with its reason: nothing it is given stops the process or reaches GL.
#include <gtest/gtest.h>

#include "Platform/Gpu/sm3_assemble.h"
#include "Platform/Gpu/sm3_translate.h"

using namespace platform;

namespace {

std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int k = 0; k < times; ++k)
        text += line + "\n";
    return text;
}

// `depth` reps around one another, the innermost calling l0 when `call` (whose own reps nest `inner`
// deep); the code ends with l0.
std::string nested_reps(int depth, bool call = false, int inner = 0) {
    std::string text = "ps_3_0\ndefi i0, 2, 0, 0, 0\nmov r0, c0\n" + repeated("rep i0", depth) +
                       (call ? "call l0\n" : "add r0, r0, c1\n") + repeated("endrep", depth) + "mov oC0, r0\n";
    if (call)
        text += "ret\nlabel l0\n" + repeated("rep i0", inner) + "add r0, r0, c1\n" + repeated("endrep", inner) + "ret\n";
    return text;
}

// `depth` if blocks around one another, the innermost calling l0 when `call` (whose own ifs nest
// `inner` deep).
std::string nested_ifs(int depth, bool call = false, int inner = 0) {
    std::string text = "ps_3_0\nmov r0, c0\n" + repeated("if_gt c0.x, c1.x", depth) +
                       (call ? "call l0\n" : "add r0, r0, c1\n") + repeated("endif", depth) + "mov oC0, r0\n";
    if (call)
        text += "ret\nlabel l0\n" + repeated("if b0", inner) + "add r0, r0, c1\n" + repeated("endif", inner) + "ret\n";
    return text;
}

// Subroutines l0 .. l(depth - 1), each calling the next: calls nested `depth` deep.
std::string chained_calls(int depth) {
    std::string text = "ps_3_0\nmov r0, c0\ncall l0\nmov oC0, r0\nret\n";
    for (int l = 0; l < depth; ++l)
        text += "label l" + std::to_string(l) + "\n" + (l + 1 < depth ? "call l" + std::to_string(l + 1) + "\n" : "") +
                "add r0, r0, c1\nret\n";
    return text;
}

// `instructions` lines of `line` in main.
std::string straight(const std::string& line, int instructions) {
    return "ps_3_0\nmov r0, c0\n" + repeated(line, instructions - 2) + "mov oC0, r0\n";
}

// `reads` dependent reads of a cube (llvmpipe compiles each slowly) in main.
std::string cube_reads(int reads) {
    return "ps_3_0\ndcl_cube s0\nmov r0, c0\n" + repeated("texld r0, r0, s0", reads) + "mov oC0, r0\n";
}

// l0 of `pows` pows, called `calls` times.
std::string called_pows(int calls, int pows) {
    return "ps_3_0\nmov r0, c0\n" + repeated("call l0", calls) + "mov oC0, r0\nret\nlabel l0\n" +
           repeated("pow r0, r0.x, c1.y", pows) + "ret\n";
}

std::string many_outputs(int count) {
    std::string text = "vs_3_0\ndcl_position o0\n";
    for (int k = 0; k < count; ++k)
        text += "dcl_texcoord" + std::to_string(k % 16) + " o" + std::to_string(1 + k / 4) + "." + "xyzw"[k % 4] + "\n";
    return text + "mov o0, c0\n";
}

} // namespace

TEST(Sm3Translate, RefusesWithItsReason) {
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"ps_3_0\ncall l0\nret\nlabel l0\ncall l1\nret\nlabel l1\ncall l0\nret\n", "subroutine l0 calls itself"},
        {"ps_3_0\ncall l3\nret\n", "a call to label l3, which no code defines"},
        {"ps_3_0\nbreak\n", "break outside a loop of its own function"},
        {"ps_3_0\ndefi i0, 2, 0, 1, 0\nrep i0\ncall l0\nendrep\nret\nlabel l0\nbreak\nret\n",
         "break outside a loop of its own function"},
        {"ps_3_0\ndef c0, 1, 1, 1, 1\nif_gt c0.x, c0.y\nret\nendif\n", "ret inside a block"},
        {"ps_3_0\nif b0\nlabel l0\nendif\n", "a label inside a block"},
        {"ps_3_0\nif b0\n", "a block without its end"},
        {"ps_3_0\nelse\n", "else without its if"},
        {"ps_3_0\nmov oC0, c0\nret\nmov oC0, c1\n", "an instruction after ret outside a subroutine"},
        {"vs_3_0\ndcl_position o0\ndsx r0, c0\nmov o0, r0\n", "dsx in a vertex shader"},
        {"ps_3_0\ntexld r0, c0, s0\n", "sampler s0 read without its declaration"},
        {"ps_3_0\nmov r0, c[a0.x]\n", "register c[a0.x]: a relative address this register or stage has not"},
        {"ps_3_0\nmov r0, c224\n", "register c224 past the 224 of its file"},
        {"vs_3_0\nm4x4 r0, v0, c253\n", "register c253 and the rows after it past the 256 of its file"},
        {"ps_3_0\ncrs r0, c0, c1\n", "crs writing w"},
        {"ps_3_0\nmov r0, c0\ndcl_texcoord v0\ndcl_texcoord v1\n", "two declarations of one usage and index (v1)"},
        // The platform's static limits: loops and reps nest four deep, through the calls made in them
        // too; calls nest four deep; if blocks 24 deep, through calls too; 512 instruction slots.
        {nested_reps(5), "loops nested deeper than 4"},
        {nested_reps(3, true, 2), "loops nested deeper than 4 through the calls of main"},
        {chained_calls(5), "calls nested deeper than 4 from main"},
        {nested_ifs(25), "if blocks nested deeper than 24"},
        {nested_ifs(20, true, 5), "if blocks nested deeper than 24 through the calls of main"},
        {straight("add r0, r0, c1", 513), "code of more than 512 instruction slots"},
        {straight("m4x4 r0, r0, c1", 130), "code of more than 512 instruction slots"},
        // What GL would take too long to compile, its calls written out (llvmpipe compiles pow slowly).
        {called_pows(2, 100), "code that comes to more than 1536 units of GL's compile time"},
        {cube_reads(140), "code that comes to more than 1536 units of GL's compile time"},
        {many_outputs(16), "more than 15 outputs besides the position, which GL does not carry"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> code;
        sm3_assembly_error_t error;
        ASSERT_TRUE(sm3_assemble(c.text, code, &error)) << error.line << ": " << error.reason << "\n" << c.text;
        sm3_translation_t translation;
        std::string reason;
        EXPECT_FALSE(sm3_translate(code.data(), code.size(), translation, reason)) << c.text;
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    }
    // Within its bounds the same shapes translate.
    for (const std::string& text :
         {nested_reps(4), nested_reps(2, true, 2), chained_calls(4), nested_ifs(24), nested_ifs(20, true, 4),
          straight("add r0, r0, c1", 512), straight("m4x4 r0, r0, c1", 128), called_pows(1, 100),
          straight("pow r0, r0.x, c1.y", 170), cube_reads(139), many_outputs(15)}) {
        std::vector<uint8_t> code;
        ASSERT_TRUE(sm3_assemble(text, code));
        sm3_translation_t translation;
        std::string reason;
        EXPECT_TRUE(sm3_translate(code.data(), code.size(), translation, reason)) << reason;
    }
    // Other shader models, and damage, are named.
    const uint32_t shader_model_2[] = {0xFFFF0200, 0x0000FFFF};
    sm3_translation_t translation;
    std::string reason;
    EXPECT_FALSE(sm3_translate(shader_model_2, sizeof shader_model_2, translation, reason));
    EXPECT_EQ(reason, "shader model 2.0: only vs_3_0 and ps_3_0 code is translated");
    const uint32_t cut[] = {0xFFFF0300, 0x02000001, 0x800F0000};
    EXPECT_FALSE(sm3_translate(cut, sizeof cut, translation, reason));
    EXPECT_EQ(reason, "damaged at byte 4 (instruction past the end)");
}
