/*
 * Drives the render state layer through its selection, commit and draw functions and checks what
 * reaches the device. Setting a shader, texture or constant marks bits in state_dirty_flags; a
 * draw then commits the marked groups and issues the device draw. The tests see the result from
 * three sides: the ordered list in calls, the device's current state and counters, and the draws
 * it recorded after start_recording. The layer's state is global, so a test clears the flags or
 * the call list right before the step it measures. The larger fixture prepares one vertex and one
 * pixel shader, two textures and a vertex stream that most draw tests start from.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Render/indexbuffer.h"
#include "Render/quad_indices.h"
#include "Render/vertexbuffer.h"
#include "state_layer_fixture.h"

namespace {

namespace pt = platform::gpu_pt;
using qorrender::state_dirty_flags;
namespace dirty = qorrender::state_dirty;

// ---- constants and slots without registers

using UnregisteredNames = StateLayerTest;

// A constant or sampler name whose registration fails gets no_register. A shader variant that
// still refers to it must commit without reading a global register or binding a texture for it.
TEST_F(UnregisteredNames, AVariantMappingThemDrawsWithoutThem) {
    const stringhash big = fresh_name("constant_too_big"), sampler = fresh_name("sampler_too_big");
    // The count itself is the first index past the end, so this is the smallest register number
    // that has to be refused. The sampler on the next line is tested at the same boundary.
    ASSERT_EQ(qorrender::register_constant(big, qorrender::constant_register_count), qorrender::no_register);
    ASSERT_EQ(qorrender::register_sampler(sampler, qorrender::sampler_slot_count), qorrender::no_register);

    // No range copied, the slot counted as empty.
    auto vs = make_vertex_shader();
    qorrender::vertex_shader_variant_t v;
    v.shader = vs;
    v.input_mask = position_and_texcoord;
    // A range reads as global register, shader register, count. Here the source is no_register, so
    // there is nothing to copy into c0.
    v.constant_ranges = {{qorrender::no_register, 0, 1}};
    v.sampler_bindings = {{qorrender::no_register, 0}};
    v.first_register = 0;
    // The span is separate from the ranges: one register from c0 is uploaded even though no range
    // fills it. That is why the last call expected below is still vertex_constants 0, 1.
    v.register_count = 1;
    auto shader = vertex_shader_of(v);
    qorrender::set_vertex_shader(shader.get());
    qorrender::commit_state();
    // Vertex sampler 0 is device stage 257. gpu_sampler_slot turns the stage number into an index
    // of the textures array, which cannot be indexed by the stage itself.
    EXPECT_EQ(gpu().state().textures[platform::gpu_sampler_slot(257)], nullptr);
    EXPECT_EQ(calls.back(), (device_call_record_t{device_call::vertex_constants, 0, 1}));
}

// ---- choosing shaders

class ShaderSelection : public StateLayerTest {};

// Selection compares variants, not shader objects or device shaders. Every variant here shares one
// device shader and differs only in its signature id, so a comparison of either of the others
// would miss the change of index.
TEST_F(ShaderSelection, ANewVariantIndexWithTheSameShaderObjectSelectsTheNewVariant) {
    auto code = make_vertex_shader();
    auto shader = std::make_unique<qorrender::vertex_shader_t>();
    for (uint32_t i = 0; i < qorrender::shader_variant_count; ++i) {
        shader->variants[i].shader = code;
        // Ids run from 1, so variant 0 gives 1 and variant 5 gives 6. No id is 0, which makes the
        // id visible in the top byte of the key whichever variant is chosen.
        shader->variants[i].signature_id = int32_t(i) + 1;
    }
    // The key starts with an empty top byte. Selecting a vertex shader writes the signature id
    // there and must keep the lower bytes, which describe the streams: id 1 turns this value into
    // 0x0100000000423303.
    qorrender::vertex_streams.layout_key = 0x0000000000423303;
    qorrender::set_vertex_shader(shader.get());
    EXPECT_EQ(qorrender::current_vertex_variant(), &shader->variants[0]);
    EXPECT_EQ(qorrender::vertex_streams.layout_key, 0x0100000000423303u);

    // Cleared by hand, as no commit runs in this test. Any bit found afterwards was set by the
    // next selection alone.
    state_dirty_flags = 0;
    qorrender::set_vertex_shader(shader.get());
    EXPECT_EQ(state_dirty_flags, 0u) << "the same variant again";

    qorrender::vertex_shader_variant_index = 5;
    qorrender::set_vertex_shader(shader.get());
    EXPECT_EQ(qorrender::current_vertex_variant(), &shader->variants[5]);
    // A new vertex variant marks every group, while the pixel shader further down marks only two.
    // The vertex declaration depends on the vertex shader's inputs, so it has to be chosen again
    // too.
    EXPECT_EQ(state_dirty_flags, dirty::all);
    EXPECT_EQ(qorrender::vertex_streams.layout_key, 0x0600000000423303u);

    // No signature: the top byte of -1.
    shader->variants[7].signature_id = -1;
    // The id is narrowed to one byte: -1 has all bits set, so shifting the key right by 56 leaves
    // 0xFF.
    qorrender::vertex_shader_variant_index = 7;
    qorrender::set_vertex_shader(shader.get());
    EXPECT_EQ(qorrender::vertex_streams.layout_key >> 56, 0xFFu);

    // Pixel shaders mark shaders, constants and samplers, not the declaration.
    auto pixel = std::make_unique<qorrender::pixel_shader_t>();
    state_dirty_flags = 0;
    qorrender::pixel_shader_variant_index = 2;
    qorrender::set_pixel_shader(pixel.get());
    EXPECT_EQ(qorrender::current_pixel_variant(), &pixel->variants[2]);
    EXPECT_EQ(state_dirty_flags, dirty::shaders_constants | dirty::textures_samplers);

    state_dirty_flags = 0;
    qorrender::set_pixel_shader(nullptr);
    EXPECT_EQ(qorrender::current_pixel_variant(), nullptr);
    // Deselecting counts as a change, so something must be marked. The test does not pin down
    // which bits.
    EXPECT_NE(state_dirty_flags, 0u);
}

// ---- committing and drawing

class Draws : public StateLayerTest {
protected:
    // Builds the objects once per test but selects only the vertex stream. Each test picks the
    // shaders, textures and constants itself, usually through select_everything.
    void SetUp() override {
        StateLayerTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the code below would go on to create objects on a fixture that was not set up.
        if (HasFatalFailure())
            return;
        vs = make_vertex_shader();
        ps = make_pixel_shader();
        diffuse = make_texture();
        height = make_texture();
        world = qorrender::engine_shader_names().world_mtx;
        color = qorrender::engine_shader_names().particle_color;
        diffuse_slot = qorrender::engine_shader_names().diffuse_sampler;
        height_slot = qorrender::engine_shader_names().normal_sampler;

        // The vertex shader reads worldMtx into c4-c7 and particle_color into c10; the pixel shader
        // particle_color into c2 and samples the diffuse texture in s0. The vertex shader samples
        // the other texture in vertex sampler 0.
        qorrender::vertex_shader_variant_t v;
        v.shader = vs;
        v.constant_ranges = {{world, 4, 4}, {color, 10, 1}};
        v.first_register = 4;
        // Seven registers from c4 reach c10, so one upload covers both ranges. c8 and c9 lie in
        // the gap and are sent along although no range fills them.
        v.register_count = 7;
        v.sampler_bindings = {{height_slot, 0}};
        v.input_mask = position_and_texcoord;
        v.signature_id = 0;
        vertex = vertex_shader_of(v);

        qorrender::pixel_shader_variant_t p;
        p.shader = ps;
        p.constant_ranges = {{color, 2, 1}};
        p.first_register = 2;
        p.register_count = 1;
        p.sampler_bindings = {{diffuse_slot, 0}};
        pixel = pixel_shader_of(p);

        // Four vertices for each quad the shared index buffer can address, so the largest
        // draw_quads call stays inside the stream.
        vb = std::make_unique<vertexbuffer_t>(4 * qorrender::quad_index_quads, 0x4203);
        qorrender::reset_vertex_streams();
        qorrender::set_vertex_stream(*vb);
    }
    // Releases the shader objects, the buffer and the device references before the base fixture is
    // torn down. Members would otherwise live until the destructor, which runs after TearDown.
    void TearDown() override {
        vertex.reset();
        pixel.reset();
        vb.reset();
        vs.reset();
        ps.reset();
        diffuse.reset();
        height.reset();
        StateLayerTest::TearDown();
    }

    // What one material pass and one object would do before a draw.
    void select_everything() {
        qorrender::set_vertex_shader(vertex.get());
        qorrender::set_pixel_shader(pixel.get());
        qorrender::set_texture(diffuse_slot, diffuse.get(), nullptr);
        qorrender::set_texture(height_slot, height.get(), nullptr);
        // An identity matrix with the translation 10, 20, 30 in its last row. Sixteen floats fill
        // four registers; with the range starting at c4, row 3 arrives in c7, where a test looks
        // for it.
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
        qorrender::set_constants(world, m, 4);
        qorrender::set_constant_float4("particle_color", {0.5f, 0.25f, 1, 1});
    }

    // Reduces the records to their call types for comparing order. Positions in the result match
    // positions in calls only when no sampler state was sent, so tests that index calls directly
    // must count those in.
    static std::vector<device_call> kinds(const std::vector<device_call_record_t>& records) {
        std::vector<device_call> out;
        for (const device_call_record_t& r : records)
            if (r.call != device_call::sampler_state) // seven per block; their order has its own test
                out.push_back(r.call);
        return out;
    }

    gpu_ref<platform::gpu_vertex_shader_t> vs;
    gpu_ref<platform::gpu_pixel_shader_t> ps;
    gpu_ref<platform::gpu_texture_t> diffuse, height;
    std::unique_ptr<qorrender::vertex_shader_t> vertex;
    std::unique_ptr<qorrender::pixel_shader_t> pixel;
    std::unique_ptr<vertexbuffer_t> vb;
    uint32_t world = 0, color = 0, diffuse_slot = 0, height_slot = 0;
};

TEST_F(Draws, TheCommitSendsTheDirtyGroupsInOrder) {
    select_everything();
    // Drops the calls made by the setup, so index 0 is the first call of the commit.
    calls.clear();
    gpu().start_recording();
    qorrender::draw(pt::triangle_list, 0, 2);

    const std::vector<device_call> expected = {
        device_call::texture,            // pixel sampler 0
        device_call::texture,            // vertex sampler 0 (stage 257)
        device_call::vertex_declaration, //
        device_call::vertex_shader,      //
        device_call::pixel_shader,       //
        device_call::vertex_constants,   // c4-c10 in one call
        device_call::pixel_constants,    // c2
        device_call::draw,
    };
    EXPECT_EQ(kinds(calls), expected);
    // Indices into the unfiltered list: texture at 0, its seven sampler states at 1 to 7, the
    // vertex texture at 8, its states at 9 to 15, then declaration 16, shaders 17 and 18,
    // constants 19 and 20, draw 21.
    EXPECT_EQ(calls[0].a, 0u);
    EXPECT_EQ(calls[8].a, 257u) << "after the pixel sampler's seven states";
    EXPECT_EQ(calls[19], (device_call_record_t{device_call::vertex_constants, 4, 7}));
    EXPECT_EQ(calls[20], (device_call_record_t{device_call::pixel_constants, 2, 1}));
    // The commit clears each bit it has handled. A bit left over would make the next identical
    // draw send its group again.
    EXPECT_EQ(state_dirty_flags, 0u);

    // What the draw saw.
    const platform::gpu_device_state_t& s = gpu().state();
    ASSERT_EQ(gpu().recorded_draws().size(), 1u);
    const platform::gpu_draw_record_t& r = gpu().recorded_draws()[0];
    EXPECT_EQ(r.vertex_shader, vs->id());
    EXPECT_EQ(r.pixel_shader, ps->id());
    EXPECT_EQ(r.textures[0], diffuse->id());
    EXPECT_EQ(r.textures[platform::gpu_sampler_slot(257)], height->id());
    EXPECT_NE(r.declaration, 0u);
    EXPECT_EQ(r.primitive_count, 2u);
    const float translation[4] = {10, 20, 30, 1}, particle[4] = {0.5f, 0.25f, 1, 1};
    EXPECT_EQ(std::memcmp(s.vertex_constants[7], translation, 16), 0) << "worldMtx row 3 in c7";
    EXPECT_EQ(std::memcmp(s.vertex_constants[10], particle, 16), 0);
    EXPECT_EQ(std::memcmp(s.pixel_constants[2], particle, 16), 0);
    const std::vector<platform::gpu_vertex_element_t>& elements = s.declaration->elements();
    ASSERT_EQ(elements.size(), 2u) << "position and the texture coordinate the shader reads";
}

TEST_F(Draws, AnIdenticalDrawMakesNoShaderSamplerOrConstantCall) {
    select_everything();
    qorrender::draw(pt::triangle_list, 0, 2);
    // Taken by value, since the counters keep running; a reference would show the later numbers
    // and every comparison below would hold trivially.
    const platform::gpu_counters_t before = gpu().counters();
    calls.clear();

    // The same selections again change nothing.
    qorrender::set_vertex_shader(vertex.get());
    qorrender::set_pixel_shader(pixel.get());
    qorrender::draw(pt::triangle_list, 0, 2);
    const platform::gpu_counters_t& after = gpu().counters();
    EXPECT_EQ(after.set_vertex_shader, before.set_vertex_shader);
    EXPECT_EQ(after.set_pixel_shader, before.set_pixel_shader);
    EXPECT_EQ(after.set_texture, before.set_texture);
    EXPECT_EQ(after.set_sampler_state, before.set_sampler_state);
    EXPECT_EQ(after.set_vertex_shader_constant_f, before.set_vertex_shader_constant_f);
    EXPECT_EQ(after.set_pixel_shader_constant_f, before.set_pixel_shader_constant_f);
    EXPECT_EQ(after.set_vertex_declaration, before.set_vertex_declaration);
    EXPECT_EQ(after.draw_calls(), before.draw_calls() + 1);

    // A constant changed: the whole span of each shader is uploaded again, nothing else.
    qorrender::set_constant_float4("particle_color", {1, 1, 1, 1});
    calls.clear();
    qorrender::draw(pt::triangle_list, 0, 2);
    // Shaders and constants share one dirty group, so changing a constant also sends both shader
    // selections again. Textures and the declaration belong to other groups and stay out of the
    // list.
    EXPECT_EQ(kinds(calls), (std::vector<device_call>{device_call::vertex_shader, device_call::pixel_shader,
                                                      device_call::vertex_constants, device_call::pixel_constants,
                                                      device_call::draw}));
    EXPECT_EQ(calls[2], (device_call_record_t{device_call::vertex_constants, 4, 7}));
}

// An empty draw returns before the commit, so the pending flags survive for the next real draw.
// The last argument of both calls is the primitive count.
TEST_F(Draws, NoPrimitivesCommitNothing) {
    select_everything();
    const uint32_t flags = state_dirty_flags;
    calls.clear();
    qorrender::draw(pt::triangle_list, 0, 0);
    qorrender::draw_indexed(pt::triangle_list, 0, 0, 4, 0, 0);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(state_dirty_flags, flags);
    EXPECT_EQ(gpu().counters().draw_calls(), 0u);
}

TEST_F(Draws, QuadsDrawTwoTrianglesEachOverTheSharedIndices) {
    select_everything();
    EXPECT_EQ(qorrender::draw_quads(0), 0u);
    // A request above the capacity is refused whole, not shortened to what fits. The return value
    // is the number of quads drawn, so 0 means nothing was.
    EXPECT_EQ(qorrender::draw_quads(qorrender::quad_index_quads + 1), 0u);
    EXPECT_EQ(gpu().counters().draw_calls(), 0u);

    gpu().start_recording();
    // The counter is cumulative, so its value is kept here and only the increase over both draws
    // is compared.
    const uint64_t index_bindings = gpu().counters().set_indices;
    EXPECT_EQ(qorrender::draw_quads(qorrender::quad_index_quads), qorrender::quad_index_quads);
    EXPECT_EQ(qorrender::draw_quads(1), 1u);
    ASSERT_EQ(gpu().recorded_draws().size(), 2u);
    const platform::gpu_draw_record_t& all = gpu().recorded_draws()[0];
    EXPECT_TRUE(all.indexed);
    EXPECT_EQ(all.primitive_type, pt::triangle_list);
    // Two triangles per quad make 32768 from 16384 quads, and four vertices per quad make 65536,
    // the full range of a 16-bit index.
    EXPECT_EQ(all.primitive_count, 32768u);
    EXPECT_EQ(all.num_vertices, 65536u);
    EXPECT_EQ(all.base_vertex, 0);
    EXPECT_EQ(all.min_vertex_index, 0u);
    EXPECT_EQ(all.start, 0u);
    EXPECT_EQ(all.indices, qorrender::quad_indexbuffer()->buffer->id());
    EXPECT_EQ(gpu().recorded_draws()[1].primitive_count, 2u);
    EXPECT_EQ(gpu().counters().set_indices, index_bindings + 1) << "bound once";
}

// In two-view mode one draw call becomes two: for each half, a viewport, that view's matrix in
// c0-c3, then the draw. The fixture's shader takes its own constants from c4 up, so the two
// uploads do not overlap.
TEST_F(Draws, TwoViewsDrawTwiceIntoTheirHalves) {
    select_everything();
    float4x4 left = float4x4::identity_matrix(), right = float4x4::identity_matrix();
    left.m[3][0] = -1;
    right.m[3][0] = 1;
    qorrender::set_two_view(true);
    qorrender::set_two_view_params(1280, 720, &left, &right);
    qorrender::draw(pt::triangle_list, 0, 2); // commit out of the way
    // Bound before the list is cleared. Together with the draw above this leaves only the calls
    // repeated per view in the expected list.
    qorrender::set_index_buffer(qorrender::quad_indexbuffer());
    gpu().start_recording();
    calls.clear();
    qorrender::draw_indexed(pt::triangle_list, 0, 0, 4, 0, 2);

    // The target is 1280 wide, so each half is 640: the first viewport starts at x 0, the second
    // at x 640. The viewport records hold x and width.
    EXPECT_EQ(calls, (std::vector<device_call_record_t>{
                         {device_call::viewport, 0, 640},
                         {device_call::vertex_constants, 0, 4},
                         {device_call::draw_indexed, pt::triangle_list, 2, 4},
                         {device_call::viewport, 640, 640},
                         {device_call::vertex_constants, 0, 4},
                         {device_call::draw_indexed, pt::triangle_list, 2, 4},
                     }));
    const auto& draws = gpu().recorded_draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].viewport.x, 0u);
    EXPECT_EQ(draws[0].viewport.width, 640u);
    EXPECT_EQ(draws[0].viewport.height, 720u);
    EXPECT_EQ(draws[1].viewport.x, 640u);
    EXPECT_EQ(draws[1].viewport.width, 640u);
    // The right view is drawn last, so its matrix is what remains in c0-c3. Four registers of four
    // floats are 64 bytes.
    EXPECT_EQ(std::memcmp(gpu().state().vertex_constants[0], &right.m[0][0], 64), 0);

    // Without both matrices the registers are left alone.
    qorrender::set_two_view_params(1280, 720, &left, nullptr);
    calls.clear();
    qorrender::draw(pt::triangle_list, 0, 2);
    EXPECT_EQ(kinds(calls), (std::vector<device_call>{device_call::viewport, device_call::draw,
                                                      device_call::viewport, device_call::draw}));

    // A target width of 0, or the mode off: one draw.
    qorrender::set_two_view_params(0, 720, &left, &right);
    calls.clear();
    qorrender::draw(pt::triangle_list, 0, 2);
    EXPECT_EQ(kinds(calls), std::vector<device_call>{device_call::draw});
    // Valid parameters are put back first, so that only the switched-off mode can account for the
    // single draw.
    qorrender::set_two_view_params(1280, 720, &left, &right);
    qorrender::set_two_view(false);
    calls.clear();
    qorrender::draw(pt::triangle_list, 0, 2);
    EXPECT_EQ(kinds(calls), std::vector<device_call>{device_call::draw});
}

// A vertex shader reading an input no stream supplies would draw undefined vertices (the device's
// debug layer refuses such a draw): the state is committed, the draw is not made, until a stream
// supplies the input; one reading an input no layout carries never draws.
TEST_F(Draws, AnInputNoStreamSuppliesSkipsTheDraw) {
    qorrender::vertex_shader_variant_t v;
    v.shader = make_vertex_shader({{platform::gpu_declusage::position, 0, 0}, {platform::gpu_declusage::normal, 0, 1}});
    v.input_mask = qorrender::shader_input_flag(platform::gpu_declusage::position, 0) |
                   qorrender::shader_input_flag(platform::gpu_declusage::normal, 0);
    // The id goes into the top byte of the layout key. Differing from the fixture's 0, it keeps
    // this shader's input set apart from the fixture's for the same streams.
    v.signature_id = 1;
    auto lit = vertex_shader_of(v);
    select_everything();
    // Replaces only the vertex shader chosen by select_everything; the pixel shader, textures and
    // constants stay selected.
    qorrender::set_vertex_shader(lit.get());
    qorrender::draw(pt::triangle_list, 0, 2);
    qorrender::draw_indexed(pt::triangle_list, 0, 0, 4, 0, 2);
    EXPECT_EQ(gpu().counters().draw_calls(), 0u);
    EXPECT_EQ(gpu().state().vertex_shader, v.shader.get()) << "the state is committed all the same";

    // A second stream with a normal (usage code 3, FLOAT3).
    vertexbuffer_t normals(4 * qorrender::quad_index_quads, 0x33);
    qorrender::set_vertex_stream(normals);
    qorrender::draw(pt::triangle_list, 0, 2);
    // The shader was not selected again: adding the stream alone is enough for the same selection
    // to draw.
    EXPECT_EQ(gpu().counters().draw_calls(), 1u);
    // The shader of the fixture reads what the first stream holds.
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(*vb);
    qorrender::set_vertex_shader(vertex.get());
    qorrender::draw(pt::triangle_list, 0, 2);
    EXPECT_EQ(gpu().counters().draw_calls(), 2u);

    // An input no vertex layout can carry (fog) has no bit in the mask: the shader's mark alone keeps
    // the draw out, whatever the streams hold.
    qorrender::vertex_shader_variant_t f;
    f.shader = make_vertex_shader({{platform::gpu_declusage::position, 0, 0}, {platform::gpu_declusage::fog, 0, 1}});
    f.input_mask = qorrender::shader_input_flag(platform::gpu_declusage::position, 0);
    f.unsupplied_input = true;
    f.signature_id = 2;
    auto foggy = vertex_shader_of(f);
    qorrender::set_vertex_shader(foggy.get());
    qorrender::draw(pt::triangle_list, 0, 2);
    EXPECT_EQ(gpu().counters().draw_calls(), 2u);
    // Shows that the skipped draws were held back by the layer and not passed on for the device to
    // reject.
    EXPECT_EQ(gpu().counters().misuses, 0u);
    qorrender::reset_vertex_streams();
    qorrender::reset_state_cache(); // the shader objects go before the fixture's
}

TEST_F(Draws, ACommitWithoutAVariantSendsNothingForIt) {
    // The draw itself needs a declaration: one bound by hand, since no vertex variant commits it.
    const platform::gpu_vertex_element_t position[] = {
        {0, 0, platform::gpu_decltype::float3, 0, platform::gpu_declusage::position, 0}, platform::gpu_decl_end};
    gpu_ref<platform::gpu_vertex_declaration_t> declaration;
    ASSERT_EQ(gpu().create_vertex_declaration(position, declaration.put()), platform::gpu_ok);
    // Set directly on the device, bypassing the state layer, which is why no declaration call
    // appears in the list expected below.
    gpu().set_vertex_declaration(declaration.get());
    qorrender::set_pixel_shader(pixel.get());
    qorrender::set_texture(diffuse_slot, diffuse.get(), nullptr);
    calls.clear();
    qorrender::draw(pt::triangle_list, 0, 2);
    EXPECT_EQ(kinds(calls), (std::vector<device_call>{device_call::texture, device_call::pixel_shader,
                                                      device_call::pixel_constants, device_call::draw}));
}

TEST_F(Draws, ConstantsStayInsideTheShaderFiles) {
    // Ranges and spans reaching past the 256 vertex and 224 pixel registers, or the 4096 global ones,
    // are cut short; nothing the device would refuse is sent.
    const uint32_t last = qorrender::constant_register_count - 2;
    qorrender::vertex_shader_variant_t v;
    v.shader = vs;
    v.input_mask = position_and_texcoord;
    // From the first range only c250 and c251 get values, as the global file ends there. The
    // second is cut to c254 and c255, and the third starts past the vertex file and copies
    // nothing.
    v.constant_ranges = {{last, 250, 8}, {world, 254, 4}, {world, 300, 4}};
    v.first_register = 250;
    v.register_count = 10;
    qorrender::pixel_shader_variant_t p;
    p.shader = ps;
    p.constant_ranges = {{world, 220, 8}};
    // Eight registers from c220 would end at c227. The pixel file ends at c223, so four are sent;
    // on the vertex side ten from c250 become six.
    p.first_register = 220;
    p.register_count = 8;
    auto vertex_object = vertex_shader_of(v);
    auto pixel_object = pixel_shader_of(p);
    const float two[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    qorrender::set_constants(last, two, 2);
    qorrender::set_vertex_shader(vertex_object.get());
    qorrender::set_pixel_shader(pixel_object.get());
    calls.clear();
    qorrender::draw(pt::triangle_list, 0, 2);
    // Neither variant has sampler bindings, so no texture call precedes the declaration and the
    // raw indices 3 and 4 below are the two constant uploads.
    EXPECT_EQ(kinds(calls), (std::vector<device_call>{device_call::vertex_declaration, device_call::vertex_shader,
                                                      device_call::pixel_shader, device_call::vertex_constants,
                                                      device_call::pixel_constants, device_call::draw}));
    EXPECT_EQ(calls[3], (device_call_record_t{device_call::vertex_constants, 250, 6}));
    EXPECT_EQ(calls[4], (device_call_record_t{device_call::pixel_constants, 220, 4}));
    // The second of the two global registers lands in c251, which shows that the part of the range
    // that does fit is still copied.
    EXPECT_EQ(std::memcmp(gpu().state().vertex_constants[251], two + 4, 16), 0);

    // A span that starts past the file sends nothing.
    v.first_register = 256;
    auto beyond = vertex_shader_of(v);
    qorrender::set_vertex_shader(beyond.get());
    calls.clear();
    qorrender::draw(pt::triangle_list, 0, 2);
    for (const device_call_record_t& c : calls)
        EXPECT_NE(c.call, device_call::vertex_constants);
}

// ---- the reset

TEST_F(Draws, TheResetUnbindsWhatTheFrameBoundAndTheNextDrawSetsEverythingAgain) {
    select_everything();
    qorrender::draw(pt::triangle_list, 0, 2);
    calls.clear();
    qorrender::reset_state_cache();

    std::vector<device_call_record_t> expected;
    // All sixteen pixel stages and the four vertex stages are cleared, although the frame bound
    // only one of each. The reset does not depend on knowing which were in use.
    for (uint32_t stage = 0; stage < 16; ++stage)
        expected.push_back({device_call::texture, stage, 0});
    for (uint32_t stage = 257; stage <= 260; ++stage)
        expected.push_back({device_call::texture, stage, 0});
    for (uint32_t stream = 0; stream < 4; ++stream)
        expected.push_back({device_call::stream_source, stream, 0});
    expected.push_back({device_call::indices});
    expected.push_back({device_call::vertex_declaration});
    expected.push_back({device_call::vertex_shader});
    expected.push_back({device_call::pixel_shader});
    EXPECT_EQ(calls, expected);

    // The device's bindings and the layer's own memory are checked separately. If the layer kept
    // an old selection while the device was unbound, a later identical selection would be skipped
    // and the draw would go out without it.
    const platform::gpu_device_state_t& s = gpu().state();
    EXPECT_EQ(s.textures[0], nullptr);
    EXPECT_EQ(s.textures[platform::gpu_sampler_slot(257)], nullptr);
    EXPECT_EQ(s.streams[0].buffer, nullptr);
    EXPECT_EQ(s.vertex_shader, nullptr);
    EXPECT_EQ(s.pixel_shader, nullptr);
    EXPECT_EQ(state_dirty_flags, dirty::all);
    EXPECT_EQ(qorrender::current_vertex_variant(), nullptr);
    EXPECT_EQ(qorrender::current_pixel_variant(), nullptr);
    EXPECT_EQ(qorrender::slot_texture(diffuse_slot), nullptr);

    // The next frame's draw binds it all again.
    qorrender::reset_vertex_streams();
    // The reset removed the stream from the device as well, so it must be chosen again before the
    // draw; select_everything does not cover streams.
    qorrender::set_vertex_stream(*vb);
    select_everything();
    calls.clear();
    gpu().start_recording();
    qorrender::draw(pt::triangle_list, 0, 2);
    EXPECT_EQ(kinds(calls), (std::vector<device_call>{device_call::texture, device_call::texture,
                                                      device_call::vertex_declaration, device_call::vertex_shader,
                                                      device_call::pixel_shader, device_call::vertex_constants,
                                                      device_call::pixel_constants, device_call::draw}));
    ASSERT_EQ(gpu().recorded_draws().size(), 1u);
    EXPECT_EQ(gpu().recorded_draws()[0].textures[0], diffuse->id());
    EXPECT_EQ(gpu().recorded_draws()[0].vertex_shader, vs->id());
}

TEST_F(Draws, WithoutADeviceTheResetOnlyForgets) {
    select_everything();
    qorrender::draw(pt::triangle_list, 0, 2);
    qorrender::end_frame(false);
    qorrender::device_shutdown();
    // Discards whatever the frame end and the shutdown sent, so the empty list below speaks for
    // the reset alone.
    calls.clear();
    qorrender::reset_state_cache();
    EXPECT_TRUE(calls.empty());
    // Everything is marked even with no device to unbind from, so no group is taken as already
    // sent when drawing resumes.
    EXPECT_EQ(state_dirty_flags, dirty::all);
    EXPECT_EQ(qorrender::current_vertex_variant(), nullptr);
    // Draws without a device do nothing.
    qorrender::draw(pt::triangle_list, 0, 2);
    EXPECT_EQ(qorrender::draw_quads(1), 0u);
    EXPECT_TRUE(calls.empty());
}

} // namespace
