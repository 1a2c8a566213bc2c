// A draw the device's state says changes nothing (gpu_zero_draw.h) changes no pixel when GL draws it:
// a shader passing on the texels of an all-zero texture, over a target of other colours, under each
// state that keeps the target and each that does not. The states said to change the target are drawn
// too, and those of the blend do change it on GL: the check is not merely cautious there.
#include "gl_test_fixture.h"
#include "Platform/Gpu/gpu_zero_draw.h"
#include "Platform/Gpu/sm3_decode.h"
#include "Platform/Gpu/sm3_texel_copy.h"

using namespace platform;

namespace {

// The pixel shader under test: the texel read lands in r0 and leaves through oC0 unmodified, so
// the shader's output equals the texel. It reads s0, which is where the tests below bind their
// texture.
constexpr const char* texel_copy = R"(ps_3_0
dcl_texcoord v0.xy
dcl_2d s0
texld r0, v0, s0
mov oC0, r0
)";

// Assembles and decodes the text, then returns the sampler the decoder's program copies from, or
// -1. The steps use EXPECT because ASSERT cannot be used in a function that returns a value; a
// failed step is recorded and the call goes on.
int32_t copied_sampler(const std::string& assembly) {
    std::vector<uint8_t> code;
    sm3_assembly_error_t error;
    EXPECT_TRUE(sm3_assemble(assembly, code, &error)) << error.line << ": " << error.reason;
    sm3::program_t program;
    EXPECT_TRUE(sm3::decode(code.data(), code.size(), program));
    return sm3::texel_copy_sampler(program);
}

} // namespace

// The head declares s3 rather than s0, so an expected 3 cannot be met by a sampler number left at
// zero. The rows expecting -1 each spoil the plain copy in one way: swizzle, negation, saturation,
// a partial mask, another register, arithmetic, a second output, depth, a kill, a repeated read,
// or no read at all. An unused def does not spoil it.
TEST(Sm3TexelCopy, OnlyATexelWrittenAsReadIsACopy) {
    const std::string head = "ps_3_0\ndcl_texcoord v0.xy\ndcl_2d s3\n";
    const struct {
        const char* body;
        int32_t sampler;
    } cases[] = {
        {"texld r1, v0, s3\nmov oC0, r1\n", 3},
        {"texldp r1, v0, s3\nmov oC0, r1\n", 3}, // any coordinate reads a zero texel of a zero texture
        {"def c0, 1, 1, 1, 1\ntexld r1, v0, s3\nmov oC0, r1\n", 3},
        {"texld r1, v0, s3\nmov oC0, r1.zyxw\n", -1},
        {"texld r1, v0, s3\nmov oC0, -r1\n", -1},
        {"texld r1, v0, s3\nmov_sat oC0, r1\n", -1},
        {"texld r1, v0, s3\nmov oC0.xyz, r1\n", -1},
        {"texld r1, v0, s3\nmov oC0, r2\n", -1},
        {"def c0, 1, 1, 1, 1\ntexld r1, v0, s3\nadd oC0, r1, c0\n", -1},
        {"texld r1, v0, s3\nmov oC0, r1\nmov oC1, r1\n", -1},
        {"texld r1, v0, s3\nmov oC0, r1\nmov oDepth, r1.x\n", -1},
        {"texld r1, v0, s3\ntexkill v0\nmov oC0, r1\n", -1},
        {"texld r1, v0, s3\ntexld r1, v0, s3\nmov oC0, r1\n", -1},
        {"mov oC0, v0\n", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(copied_sampler(head + c.body), c.sampler) << c.body;
    // A vertex shader that merely moves its input is no texel copy either. It brings its own text
    // because the shared head starts a pixel shader.
    EXPECT_EQ(copied_sampler("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n"), -1);
}

class GlZeroDraw : public GlTest {
protected:
    // The background's four channels all differ from zero (alpha 80, red 40, green 20, blue 10 in
    // hex), so a zero written to one of them is seen.
    static constexpr uint32_t size = 8, background = 0x80402010;

    // One case: states laid over the baseline, an address mode and two expectations. With both
    // flags false the check calls the draw a change, and what GL did to the pixels is left
    // unasserted.
    struct row_t {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> states; // render states over the baseline
        uint32_t address = gpu_taddress_clamp;
        bool nothing; // what the check says
        bool changed; // the target after GL drew it, where the check says something changes
    };
    // Used above its declaration: a default member initialiser is resolved as if the enclosing
    // class were already complete.
    static constexpr uint32_t gpu_taddress_clamp = 3, gpu_taddress_border = 4;

    // The target cleared to the background, the copy over the zero texture drawn with the row's states;
    // the check's answer, and whether a pixel changed.
    std::pair<bool, bool> draw_row(const row_t& row, gpu_surface_t* surface, gpu_texture_t* zero,
                                   gpu_pixel_shader_t* shader) {
        // The target is cleared before each draw, so a pixel changed by an earlier row is not
        // counted against this one.
        device->set_render_target(0, surface);
        device->clear(0, nullptr, gpu_clear::target, background, 1.0f, 0);
        // The device keeps its states between draws, so each state a row may alter is set back
        // here first. The baseline adds source and target, both at full weight: 0 + background
        // leaves the background. A new row that touches another state needs that state added here.
        const std::pair<uint32_t, uint32_t> baseline[] = {
            {gpu_rs::cullmode, 1},          {gpu_rs::alphablendenable, 1}, {gpu_rs::srcblend, 2},
            {gpu_rs::destblend, 2},         {gpu_rs::blendop, 1},          {gpu_rs::separatealphablendenable, 0},
            {gpu_rs::srcblendalpha, 2},     {gpu_rs::destblendalpha, 2},   {gpu_rs::blendopalpha, 1},
            {gpu_rs::zenable, 0},           {gpu_rs::zwriteenable, 0},     {gpu_rs::stencilenable, 0},
            {gpu_rs::srgbwriteenable, 0}};
        for (const auto& [state, value] : baseline)
            device->set_render_state(state, value);
        // Applied after the baseline, so the row's value wins where both set the same state.
        for (const auto& [state, value] : row.states)
            device->set_render_state(state, value);
        device->set_sampler_state(0, gpu_samp::address_u, row.address);
        device->set_sampler_state(0, gpu_samp::address_v, row.address);
        // The border is white, unlike the texels. With a border of zeros a read past the edge
        // would change nothing and could not be told from a clamped one.
        device->set_sampler_state(0, gpu_samp::border_color, 0xFFFFFFFF);
        device->set_texture(0, zero);
        device->set_pixel_shader(shader);
        // Asked once all states, the texture and the shader are set and before the draw, so the
        // answer is about the same device state that GL then draws with.
        const bool nothing = draw_changes_nothing_over(device->state(), zero);
        // Coordinates past the texture's edges, so that a border would be read.
        std::vector<vertex_t> quad = rectangle(0, 0, float(size), float(size), size, size);
        // A coordinate of 0 moves to -0.5 and one of 1 moves to 1.5, so the quad reaches half a
        // texture beyond each edge.
        for (vertex_t& v : quad) {
            v.u = v.u * 2.0f - 0.5f;
            v.v = v.v * 2.0f - 0.5f;
        }
        bind_vertices(quad);
        draw_strip();
        bool changed = false;
        // One differing pixel is enough, since the check promises that the whole target stays as
        // it was.
        for (uint32_t p : pixels(surface))
            changed |= p != background;
        return {nothing, changed};
    }
};

TEST_F(GlZeroDraw, WhatTheCheckSaysChangesNothingChangesNoPixel) {
    gpu_surface_t* surface = target(size, size);
    gpu_texture_t* zero = hold(texture(4, 4));
    ASSERT_NE(zero, nullptr);
    gpu_locked_rect_t locked;
    ASSERT_EQ(zero->lock_rect(0, &locked, nullptr, 0), gpu_ok);
    // Four texels of 4 bytes make the 16 bytes cleared in each row. The step between rows is the
    // pitch, which may be larger than 16.
    for (uint32_t y = 0; y < 4; ++y)
        std::memset(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch), 0, 16);
    ASSERT_EQ(zero->unlock_rect(0), gpu_ok);
    device->set_vertex_shader(vertex_shader_code(assembled(assembled_pass_vs)));
    gpu_pixel_shader_t* copy = pixel_shader_code(assembled(texel_copy));
    // Asserted before the rows run: were the copy not recognised, the rows expecting "nothing"
    // would fail for a reason unrelated to blending.
    ASSERT_EQ(copy->texel_copy_sampler(), 0);

    // The source is zero in colour and alpha, which settles each blend. Weighed by its alpha it
    // gives 0 * 0 + target * (1 - 0), the target. Taken from the target it gives target - 0; the
    // other way round, 0 - target clamps to 0, and the smaller of the two is 0 as well. "Both
    // source alpha" sets destblend to the zero weight yet keeps the target, because that source
    // factor decides both weights. "Alpha weighed zero" loses just the alpha: 0x80402010 becomes
    // 0x00402010.
    const row_t rows[] = {
        {"added", {}, gpu_taddress_clamp, true, false},
        {"blended by its alpha", {{gpu_rs::srcblend, 5}, {gpu_rs::destblend, 6}}, gpu_taddress_clamp, true, false},
        {"both source alpha", {{gpu_rs::srcblend, 12}, {gpu_rs::destblend, 1}}, gpu_taddress_clamp, true, false},
        {"taken from the target", {{gpu_rs::blendop, 3}}, gpu_taddress_clamp, true, false},
        {"by one less its colour", {{gpu_rs::srcblend, 9}, {gpu_rs::destblend, 4}}, gpu_taddress_clamp, true, false},
        {"no blend", {{gpu_rs::alphablendenable, 0}}, gpu_taddress_clamp, false, true},
        {"the target weighed zero", {{gpu_rs::destblend, 1}}, gpu_taddress_clamp, false, true},
        {"both inverse source alpha", {{gpu_rs::srcblend, 13}}, gpu_taddress_clamp, false, true},
        {"the target taken from", {{gpu_rs::blendop, 2}}, gpu_taddress_clamp, false, true},
        {"the smaller", {{gpu_rs::blendop, 4}}, gpu_taddress_clamp, false, true},
        {"alpha weighed zero",
         {{gpu_rs::separatealphablendenable, 1}, {gpu_rs::destblendalpha, 1}},
         gpu_taddress_clamp,
         false,
         true},
        {"a border read", {}, gpu_taddress_border, false, true},
        {"sRGB written", {{gpu_rs::srgbwriteenable, 1}}, gpu_taddress_clamp, false, false},
    };
    for (const row_t& row : rows) {
        const auto [nothing, changed] = draw_row(row, surface, zero, copy);
        EXPECT_EQ(nothing, row.nothing) << row.name;
        // The two directions differ in strictness. An answer of "nothing" must hold on GL in any
        // row, while an answer of "change" is compared with the pixels just where the row asks for
        // it.
        if (nothing) {
            EXPECT_FALSE(changed) << row.name << ": said to change nothing, GL changed the target";
        } else if (row.changed) {
            EXPECT_TRUE(changed) << row.name << ": GL keeps the target";
        }
    }

    // The texture is not the zero one; the shader does more than copy; a second target is bound.
    const row_t added = rows[0];
    gpu_texture_t* other = hold(texture(4, 4));
    device->set_texture(0, other);
    EXPECT_FALSE(draw_changes_nothing_over(device->state(), zero));
    EXPECT_FALSE(draw_changes_nothing_over(device->state(), nullptr));
    // Adds 0.5 to each colour channel, so the target changes although the texels are zero and the
    // blend states are those of a row that keeps it.
    gpu_pixel_shader_t* brighter =
        pixel_shader_code(assembled("ps_3_0\ndef c0, 0.5, 0.5, 0.5, 0\ndcl_texcoord v0.xy\ndcl_2d s0\n"
                                    "texld r0, v0, s0\nadd oC0, r0, c0\n"));
    EXPECT_TRUE(draw_row(added, surface, zero, brighter).second);
    EXPECT_FALSE(draw_changes_nothing_over(device->state(), zero));
    // Drawn for the state it leaves behind, with the result dropped: the "added" states and the
    // plain copy are back, and the check answers true. The second target bound next is then the
    // one thing that can turn the answer.
    draw_row(added, surface, zero, copy);
    EXPECT_TRUE(draw_changes_nothing_over(device->state(), zero));
    gpu_surface_t* second = target(size, size);
    device->set_render_target(0, surface);
    device->set_render_target(1, second);
    EXPECT_FALSE(draw_changes_nothing_over(device->state(), zero));
    // Unbound again so that the draw below has a single target.
    device->set_render_target(1, nullptr);

    // A format without alpha reads an alpha of 1 from its zero bytes: blended by it, the target goes.
    gpu_texture_t* opaque = hold(texture(4, 4, 1, 0, gpu_fmt::x8r8g8b8));
    ASSERT_EQ(opaque->lock_rect(0, &locked, nullptr, 0), gpu_ok);
    for (uint32_t y = 0; y < 4; ++y)
        std::memset(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch), 0, 16);
    ASSERT_EQ(opaque->unlock_rect(0), gpu_ok);
    // The opaque texture is passed as the zero one. With a source alpha of 1 the blend gives 0 * 1
    // + target * (1 - 1) = 0, where the same row with an alpha of 0 kept the target.
    const auto [opaque_nothing, opaque_changed] = draw_row(rows[1], surface, opaque, copy);
    EXPECT_FALSE(opaque_nothing);
    EXPECT_TRUE(opaque_changed) << "GL reads the alpha X8R8G8B8 lacks as 1";
}

// Nothing is drawn here. The test asks the check again after changing one state at a time, so each
// answer is due to the last change.
TEST_F(GlZeroDraw, DepthOrStencilWrittenIsAChange) {
    gpu_surface_t* surface = target(size, size);
    gpu_surface_t* depth = nullptr;
    ASSERT_EQ(device->create_depth_stencil_surface(size, size, gpu_fmt::d24s8, 0, 0, false, &depth), gpu_ok);
    hold(depth);
    gpu_texture_t* zero = hold(texture(4, 4));
    device->set_vertex_shader(vertex_shader_code(assembled(assembled_pass_vs)));
    gpu_pixel_shader_t* copy = pixel_shader_code(assembled(texel_copy));
    device->set_render_target(0, surface);
    device->set_depth_stencil_surface(depth);
    device->set_texture(0, zero);
    device->set_pixel_shader(copy);
    // The additive blend keeps the colour target, which leaves depth and stencil to decide the
    // answers below.
    device->set_render_state(gpu_rs::alphablendenable, 1);
    device->set_render_state(gpu_rs::srcblend, 2);
    device->set_render_state(gpu_rs::destblend, 2);
    device->set_render_state(gpu_rs::zenable, 1);
    device->set_render_state(gpu_rs::zwriteenable, 1);
    EXPECT_FALSE(draw_changes_nothing_over(device->state(), zero)) << "depth written";
    // Whether the depth test passes or fails, the colour stays and the depth is not written, so
    // the draw still changes nothing.
    device->set_render_state(gpu_rs::zwriteenable, 0);
    EXPECT_TRUE(draw_changes_nothing_over(device->state(), zero)) << "depth only tested";
    // Enabling stencil is enough for the check to answer "change"; no stencil operation is set
    // here.
    device->set_render_state(gpu_rs::stencilenable, 1);
    EXPECT_FALSE(draw_changes_nothing_over(device->state(), zero)) << "stencil on";
    // Stencil is still enabled at this point, but with no surface bound there is nothing for it to
    // write.
    device->set_depth_stencil_surface(nullptr);
    EXPECT_TRUE(draw_changes_nothing_over(device->state(), zero)) << "no depth-stencil surface bound";
}
