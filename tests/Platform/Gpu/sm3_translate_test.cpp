// What the translator refuses, each with its reason: nothing it is given stops the process or reaches GL.
#include <gtest/gtest.h>

#include "Platform/Gpu/sm3_assemble.h"
#include "Platform/Gpu/sm3_translate.h"

using namespace platform;

namespace {

// Subroutines l0 .. l(depth - 1), each calling the next twice: 2^depth calls written out.
std::string doubling_calls(int depth) {
    std::string text = "ps_3_0\ncall l0\nmov oC0, r0\nret\n";
    for (int l = 0; l < depth; ++l) {
        text += "label l" + std::to_string(l) + "\n";
        if (l + 1 < depth)
            text += "call l" + std::to_string(l + 1) + "\ncall l" + std::to_string(l + 1) + "\n";
        text += "add r0, r0, c0\nret\n";
    }
    return text;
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
        {doubling_calls(17), "calls that come to more than 65536 instructions written out"},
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
    for (const std::string& text : {doubling_calls(12), many_outputs(15)}) {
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
