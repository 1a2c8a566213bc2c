/*
 * Applies render-state blocks and sampler bindings to a recording device and compares the calls
 * that come out, in order, with lists written by hand. The trace in `calls` is shared by a whole
 * test, so it is cleared right before the step being measured and then filtered by kind of call.
 * Where the trace shows what was asked for, the device's held state and call counters show what
 * arrived. The setters leave out work that is already done, so the order of steps inside a test is
 * part of what it checks.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "state_layer_fixture.h"

namespace {

namespace rs = platform::gpu_rs;
using qorrender::renderstate_block_t;
using qorrender::samplerstate_block_t;
using state_value = std::pair<uint32_t, uint32_t>;

// These codes travel as ordinary render-state values. The first two go to `pointsize` to turn
// alpha to coverage on or off; `atoc` goes to `adaptivetess_y` when the device uses that switch
// instead, where off is plain 0.
constexpr uint32_t a2m1 = platform::make_fourcc('A', '2', 'M', '1');
constexpr uint32_t a2m0 = platform::make_fourcc('A', '2', 'M', '0');
constexpr uint32_t atoc = platform::make_fourcc('A', 'T', 'O', 'C');

class BlockSetters : public StateLayerTest {
protected:
    // Keeps the trace's order, so comparing the result with a list checks the sequence as well as
    // the values. Field `a` of a record is the state and `b` its value.
    std::vector<state_value> render_state_calls() const {
        std::vector<state_value> out;
        for (const device_call_record_t& c : calls)
            if (c.call == device_call::render_state)
                out.push_back({c.a, c.b});
        return out;
    }
    // Applies the block on a clean trace and returns the render states it set.
    std::vector<state_value> apply(const renderstate_block_t* block) {
        // Without this, calls from an earlier block would be counted again. An empty result
        // therefore means that this application made no render-state call at all.
        calls.clear();
        qorrender::set_renderstate_block(block);
        return render_state_calls();
    }
    // Checks final values, so a list naming one state twice with different values would fail here:
    // the device keeps just the last one.
    void expect_device_holds(const std::vector<state_value>& states) {
        for (const auto& [state, value] : states)
            EXPECT_EQ(gpu().state().render_states[state], value) << "render state " << state;
    }
};

// ---- render-state blocks

TEST_F(BlockSetters, ARenderStateBlockSetsItsGroupsInOrderAndOnlyWhatEachEnableNeeds) {
    renderstate_block_t everything;
    everything.fill_mode = 2;
    everything.cull_mode = 2;
    everything.alpha_to_coverage = 1;
    everything.z_enable = 1, everything.z_write_enable = 0, everything.z_func = 2;
    // The values inside the stencil group differ from one another, so a field sent to its
    // neighbour's state shows up in the comparison. For example, fail 2 must reach state 53 and
    // zfail 3 state 54.
    everything.stencil_enable = 1, everything.stencil_fail = 2, everything.stencil_zfail = 3;
    everything.stencil_pass = 4, everything.stencil_func = 5, everything.stencil_ref = 6;
    everything.stencil_mask = 7, everything.stencil_write_mask = 8;
    everything.two_sided_stencil_mode = 1, everything.ccw_stencil_fail = 5, everything.ccw_stencil_zfail = 6;
    everything.ccw_stencil_pass = 7, everything.ccw_stencil_func = 3;
    everything.alpha_blend_enable = 1, everything.blend_factor = 0x80808080, everything.src_blend = 5;
    everything.blend_op = 2, everything.dest_blend = 6;
    everything.separate_alpha_blend_enable = 1, everything.src_blend_alpha = 4, everything.blend_op_alpha = 3;
    everything.dest_blend_alpha = 9;
    // Never applied: the frame sets colour writes and depth bias itself.
    everything.color_write_enable = 1, everything.slope_scale_depth_bias = 5, everything.depth_bias = 6;

    // Being a copy, this block still carries the counter-clockwise stencil and separate alpha
    // values. None of them may appear in its expected calls, because their two switches are 0.
    renderstate_block_t one_sided_no_separate = everything;
    one_sided_no_separate.two_sided_stencil_mode = 0;
    one_sided_no_separate.separate_alpha_blend_enable = 0;
    one_sided_no_separate.alpha_to_coverage = 0;
    one_sided_no_separate.z_enable = 2; // z as written

    // The depth function, stencil and blend values stay filled in here too, yet each group shrinks
    // to its enable with value 0. Alpha to coverage is still 1, which is why this case expects
    // `a2m1` after the depth enable.
    renderstate_block_t z_off = everything;
    z_off.z_enable = 0;
    z_off.stencil_enable = 0;
    z_off.alpha_blend_enable = 0;

    const struct {
        const char* name;
        const renderstate_block_t* block;
        std::vector<state_value> expected;
    } cases[] = {
        {"defaults",
         nullptr,
         {{rs::fillmode, 3}, {rs::cullmode, 3}, {rs::zenable, 0}, {rs::pointsize, a2m0}, {rs::stencilenable, 0},
          {rs::alphablendenable, 0}}},
        {"everything",
         &everything,
         {{rs::fillmode, 2},
          {rs::cullmode, 2},
          {rs::zenable, 1},
          {rs::zwriteenable, 0},
          {rs::zfunc, 2},
          {rs::pointsize, a2m1},
          {rs::stencilenable, 1},
          {53, 2}, {54, 3}, {55, 4}, {56, 5}, {57, 6}, {58, 7}, {59, 8},
          {rs::twosidedstencilmode, 1},
          {186, 5}, {187, 6}, {188, 7}, {189, 3},
          {rs::alphablendenable, 1},
          {rs::blendfactor, 0x80808080},
          {rs::srcblend, 5},
          {rs::blendop, 2},
          {rs::destblend, 6},
          {rs::separatealphablendenable, 1},
          {rs::srcblendalpha, 4},
          {rs::blendopalpha, 3},
          {rs::destblendalpha, 9}}},
        {"one-sided stencil, blending without separate alpha",
         &one_sided_no_separate,
         {{rs::fillmode, 2},
          {rs::cullmode, 2},
          {rs::zenable, 2},
          {rs::zwriteenable, 0},
          {rs::zfunc, 2},
          {rs::pointsize, a2m0},
          {rs::stencilenable, 1},
          {53, 2}, {54, 3}, {55, 4}, {56, 5}, {57, 6}, {58, 7}, {59, 8},
          {rs::twosidedstencilmode, 0},
          {rs::alphablendenable, 1},
          {rs::blendfactor, 0x80808080},
          {rs::srcblend, 5},
          {rs::blendop, 2},
          {rs::destblend, 6},
          {rs::separatealphablendenable, 0}}},
        {"z, stencil and blending off",
         &z_off,
         {{rs::fillmode, 2}, {rs::cullmode, 2}, {rs::zenable, 0}, {rs::pointsize, a2m1}, {rs::stencilenable, 0},
          {rs::alphablendenable, 0}}},
    };
    const renderstate_block_t defaults;
    for (const auto& c : cases) {
        // A null entry in the table stands for the default block. Null must not be passed on to
        // the setter, since it would forget the current block and make no call.
        const std::vector<state_value> set = apply(c.block ? c.block : &defaults);
        EXPECT_EQ(set, c.expected) << c.name;
        // Looks just at the states this case lists. The others still hold what earlier cases set:
        // after the last case, for instance, the depth function is left from the one before.
        expect_device_holds(c.expected);
    }
}

TEST_F(BlockSetters, TheAdaptiveTessellationSwitchBringsTheAlphaTest) {
    // The format is added between shutdown and start, so the device comes up with it in the
    // adapter's list and the switch becomes `adaptivetess_y`. The open frame has to end first and
    // a new one has to begin before blocks are applied.
    qorrender::end_frame(false);
    qorrender::device_shutdown();
    platform::gpu_adapter_config().formats.insert(platform::gpu_fmt::atoc);
    ASSERT_TRUE(start());
    ASSERT_TRUE(qorrender::begin_frame());
    ASSERT_EQ(qorrender::alpha_to_coverage_switch().state, rs::adaptivetess_y);

    renderstate_block_t on, off;
    on.alpha_to_coverage = 1;
    // The two initialisers run left to right, so `on` is applied before `off`. Swapping them would
    // change which block follows which.
    const std::vector<state_value> on_calls = apply(&on), off_calls = apply(&off);
    const std::vector<state_value> on_expected = {{rs::alphatestenable, 1}, {rs::alphafunc, 7}, {rs::alpharef, 0},
                                                  {rs::adaptivetess_y, atoc}};
    const std::vector<state_value> off_expected = {{rs::alphatestenable, 0}, {rs::adaptivetess_y, 0}};
    // Three calls come first (fill, cull and depth enable 0), then the four of the switch, then
    // stencil and blending off: 3 + 4 + 2 = 9. The switch's calls are thus at indices 3 to 6.
    ASSERT_EQ(on_calls.size(), 3 + on_expected.size() + 2);
    EXPECT_EQ(std::vector<state_value>(on_calls.begin() + 3, on_calls.begin() + 7), on_expected);
    // Turning off needs two calls, not four, because the alpha function and reference have no
    // effect with the alpha test disabled: 3 + 2 + 2 = 7.
    ASSERT_EQ(off_calls.size(), 3 + off_expected.size() + 2);
    EXPECT_EQ(std::vector<state_value>(off_calls.begin() + 3, off_calls.begin() + 5), off_expected);
    EXPECT_EQ(gpu().state().render_states[rs::pointsize], 0x3F800000u) << "the point size is left alone";
}

TEST_F(BlockSetters, TheCullFlipMirrorsClockwiseAndCounterClockwise) {
    // Modes 2 and 3 trade places under the flip, while 1 stays 1 either way.
    const struct {
        bool flip;
        uint32_t cull, applied;
    } cases[] = {
        {false, 1, 1}, {false, 2, 2}, {false, 3, 3}, {true, 1, 1}, {true, 2, 3}, {true, 3, 2},
    };
    for (const auto& c : cases) {
        // The flip must be set before the block is applied, as the mirroring shows in the value
        // sent: a block with cull 2 goes out as 3.
        qorrender::set_cull_flip(c.flip);
        EXPECT_EQ(qorrender::cull_flip(), c.flip);
        renderstate_block_t block;
        block.cull_mode = c.cull;
        const std::vector<state_value> set = apply(&block);
        // Fill mode is the first call and cull mode the second, so index 1 needs at least two
        // entries. The assertion stops the test before it reads past a shorter list.
        ASSERT_GE(set.size(), 2u);
        EXPECT_EQ(set[1], state_value(rs::cullmode, c.applied)) << "flip " << c.flip << ", cull " << c.cull;
    }
}

TEST_F(BlockSetters, TheSameBlockAgainMakesNoCallUntilForgotten) {
    renderstate_block_t a, b;
    b.cull_mode = 2;
    EXPECT_FALSE(apply(&a).empty());
    const uint64_t before = gpu().counters().set_render_state;
    EXPECT_TRUE(apply(&a).empty());
    EXPECT_EQ(gpu().counters().set_render_state, before);

    // Null forgets the block; another block replaces it.
    EXPECT_TRUE(apply(nullptr).empty());
    // The device still holds the values of `a`, but with the block forgotten they are all sent
    // again.
    EXPECT_FALSE(apply(&a).empty());
    EXPECT_FALSE(apply(&b).empty());
    // Only the latest block counts as current: `a` was applied before `b`, and that does not spare
    // its calls now.
    EXPECT_FALSE(apply(&a).empty());

    // Switching the flip forgets it, so the same block applies again, mirrored.
    qorrender::set_cull_flip(true);
    // A default block has cull mode 3, so with the flip on the expected value below is 2.
    std::vector<state_value> set = apply(&a);
    ASSERT_GE(set.size(), 2u);
    EXPECT_EQ(set[1], state_value(rs::cullmode, 2));
    EXPECT_TRUE(apply(&a).empty());

    // So does the end of a frame.
    qorrender::end_frame(false);
    ASSERT_TRUE(qorrender::begin_frame());
    EXPECT_FALSE(apply(&a).empty());
}

// ---- sampler bindings

class SamplerBindings : public StateLayerTest {
protected:
    // Textures and sampler states stay in one list, so a test also sees that the texture call
    // comes before the states of its stage.
    std::vector<device_call_record_t> sampler_calls() const {
        std::vector<device_call_record_t> out;
        for (const device_call_record_t& c : calls)
            if (c.call == device_call::sampler_state || c.call == device_call::texture)
                out.push_back(c);
        return out;
    }
    // The tests rely on getting a slot that nothing else has filled, since a texture or block left
    // in it would change the calls they expect.
    static uint32_t fresh_slot() { return qorrender::register_sampler(fresh_name("binding_test_sampler"), 1); }
    // The full set of states sent for a block, in sending order. The block has further fields,
    // such as the border colour, that do not reach the device. `stage` is the device's number, so
    // a vertex register must already have its base added.
    static std::vector<device_call_record_t> block_calls(uint32_t stage, const samplerstate_block_t& b) {
        namespace samp = platform::gpu_samp;
        return {
            {device_call::sampler_state, stage, samp::address_u, b.address_u},
            {device_call::sampler_state, stage, samp::address_v, b.address_v},
            {device_call::sampler_state, stage, samp::address_w, b.address_w},
            {device_call::sampler_state, stage, samp::min_filter, b.min_filter},
            {device_call::sampler_state, stage, samp::mag_filter, b.mag_filter},
            {device_call::sampler_state, stage, samp::mip_filter, b.mip_filter},
            {device_call::sampler_state, stage, samp::max_anisotropy, b.max_anisotropy},
        };
    }
    // A refused read marks the test as failed but lets it go on, and `value` starts at 0 so that
    // the result is defined even then.
    uint32_t device_sampler_state(uint32_t stage, uint32_t state) {
        uint32_t value = 0;
        EXPECT_EQ(gpu().get_sampler_state(stage, state, &value), platform::gpu_ok);
        return value;
    }
};

TEST_F(SamplerBindings, SevenStatesMinBeforeMagForEachStageThatNeedsThem) {
    auto texture = make_texture();
    const uint32_t pixel_slot = fresh_slot(), vertex_slot = fresh_slot();
    const samplerstate_block_t clamp{3, 3, 4, 99, 1, 3, 2, 5, 6, 8, 1};
    qorrender::set_texture(pixel_slot, texture.get(), &clamp);
    qorrender::set_texture(vertex_slot, texture.get(), nullptr);

    qorrender::pixel_shader_variant_t pixel;
    // A binding pairs a sampler slot with a shader register. The stage is the base passed to
    // `apply_sampler_bindings` plus the register: 0 + 2 here, and 257 + 1 = 258 for the vertex
    // shader.
    pixel.sampler_bindings = {{pixel_slot, 2}};
    qorrender::vertex_shader_variant_t vertex;
    vertex.sampler_bindings = {{vertex_slot, 1}};

    calls.clear();
    qorrender::apply_sampler_bindings(pixel, 0);
    std::vector<device_call_record_t> expected = {{device_call::texture, 2, 1}};
    for (const device_call_record_t& c : block_calls(2, clamp))
        expected.push_back(c);
    EXPECT_EQ(sampler_calls(), expected);
    EXPECT_EQ(gpu().state().textures[2], texture.get());
    EXPECT_EQ(device_sampler_state(2, platform::gpu_samp::min_filter), 3u);
    EXPECT_EQ(device_sampler_state(2, platform::gpu_samp::border_color), 0u) << "not applied";

    // Vertex samplers start at stage 257; a slot without a block gets the default block.
    calls.clear();
    qorrender::apply_sampler_bindings(vertex, platform::gpu_vertex_texture_sampler0);
    expected = {{device_call::texture, 258, 1}};
    for (const device_call_record_t& c : block_calls(258, qorrender::default_samplerstate_block()))
        expected.push_back(c);
    EXPECT_EQ(sampler_calls(), expected);
    // Vertex stage numbers are not indices into the device's texture table; `gpu_sampler_slot`
    // translates them.
    EXPECT_EQ(gpu().state().textures[platform::gpu_sampler_slot(258)], texture.get());
    EXPECT_EQ(device_sampler_state(258, platform::gpu_samp::mag_filter), 2u);

    // What the stages hold already makes no call, whichever slot brings it.
    const uint32_t other_slot = fresh_slot();
    qorrender::set_texture(other_slot, texture.get(), &clamp);
    qorrender::pixel_shader_variant_t same;
    same.sampler_bindings = {{other_slot, 2}};
    // Read after the first bindings and before the repeats, so any call that gets through moves a
    // counter.
    const uint64_t textures = gpu().counters().set_texture, states = gpu().counters().set_sampler_state;
    calls.clear();
    qorrender::apply_sampler_bindings(pixel, 0);
    qorrender::apply_sampler_bindings(same, 0);
    qorrender::apply_sampler_bindings(vertex, platform::gpu_vertex_texture_sampler0);
    EXPECT_TRUE(sampler_calls().empty());
    EXPECT_EQ(gpu().counters().set_texture, textures);
    EXPECT_EQ(gpu().counters().set_sampler_state, states);

    // A new block alone sets the states, not the texture.
    const samplerstate_block_t wrap;
    // Replaces the block and leaves the slot's texture alone. All seven states are then expected
    // for stage 2, with no texture call before them.
    qorrender::set_sampler_block(pixel_slot, &wrap);
    calls.clear();
    qorrender::apply_sampler_bindings(pixel, 0);
    EXPECT_EQ(sampler_calls(), block_calls(2, wrap));
}

TEST_F(SamplerBindings, EachShaderKindHasItsOwnStagesAndRegistersPastThemAreNotBound) {
    // One texture per shader kind, so the table shows which shader filled a stage.
    auto a = make_texture(), b = make_texture();
    const uint32_t slot_a = fresh_slot(), slot_b = fresh_slot();
    qorrender::set_texture(slot_a, a.get(), nullptr);
    qorrender::set_texture(slot_b, b.get(), nullptr);

    qorrender::pixel_shader_variant_t pixel;
    // Registers 9 and 15 are bound; 16 and 100 lie past the last pixel stage and are skipped.
    pixel.sampler_bindings = {{slot_a, 9}, {slot_a, 15}, {slot_a, 16}, {slot_a, 100}};
    qorrender::vertex_shader_variant_t vertex;
    // Vertex shaders have registers 0 to 3, which are stages 257 to 260. Register 4 would be stage
    // 261 and is skipped, as is 8.
    vertex.sampler_bindings = {{slot_b, 1}, {slot_b, 3}, {slot_b, 4}, {slot_b, 8}};
    qorrender::apply_sampler_bindings(pixel, 0);
    qorrender::apply_sampler_bindings(vertex, platform::gpu_vertex_texture_sampler0);

    const auto& textures = gpu().state().textures;
    EXPECT_EQ(textures[9], a.get());
    EXPECT_EQ(textures[15], a.get());
    EXPECT_EQ(textures[platform::gpu_sampler_slot(258)], b.get()) << "a pixel register 9 is not vertex stage 1";
    EXPECT_EQ(textures[platform::gpu_sampler_slot(260)], b.get());
    // Counting the whole table also catches a texture put in a stage that the checks above do not
    // name. Two pixel and two vertex stages make 4.
    int bound = 0;
    for (const auto* t : textures)
        bound += t != nullptr;
    EXPECT_EQ(bound, 4);
    // The fixture fails the test if the device refused a call (a stage past 15 or 260).
}

TEST_F(SamplerBindings, TheResetUnbindsEveryStageTheBindingsUse) {
    auto texture = make_texture();
    const uint32_t slot = fresh_slot();
    qorrender::set_texture(slot, texture.get(), nullptr);
    qorrender::pixel_shader_variant_t pixel;
    pixel.sampler_bindings = {{slot, 9}, {slot, 3}, {slot, 15}};
    qorrender::vertex_shader_variant_t vertex;
    vertex.sampler_bindings = {{slot, 1}, {slot, 3}};
    qorrender::apply_sampler_bindings(pixel, 0);
    qorrender::apply_sampler_bindings(vertex, platform::gpu_vertex_texture_sampler0);
    // Confirms that there is something to unbind; otherwise the null checks after the reset would
    // prove nothing.
    ASSERT_EQ(gpu().state().textures[9], texture.get());
    ASSERT_EQ(gpu().state().textures[platform::gpu_sampler_slot(260)], texture.get());

    // Nothing stays bound on the device, so the next binding of the empty slot needs no call.
    qorrender::reset_state_cache();
    EXPECT_EQ(qorrender::slot_texture(slot), nullptr);
    for (const auto* t : gpu().state().textures)
        EXPECT_EQ(t, nullptr);
    // The one reference left is the test's own handle, so neither the slot nor any device stage
    // still holds the texture.
    EXPECT_EQ(texture.get()->reference_count(), 1u);
    // Drops the calls made by the reset itself, which would otherwise be taken for calls of the
    // next bindings.
    calls.clear();
    qorrender::apply_sampler_bindings(pixel, 0);
    qorrender::apply_sampler_bindings(vertex, platform::gpu_vertex_texture_sampler0);
    // Rules out texture calls alone. Sampler states may still be sent after a reset.
    for (const device_call_record_t& c : calls)
        EXPECT_NE(c.call, device_call::texture) << c.a;
}

} // namespace
