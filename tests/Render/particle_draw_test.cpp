/*
 * Checks how particles become vertices and draw calls. The fixture loads a material, its shader
 * variants and a texture, then records what the device is asked to draw; drawn() finds the quads
 * again through the recorded offsets into the dynamic vertex buffer. Some tests call the helpers
 * for sprite frames, size, fade and colour directly, others place particles in a system and draw
 * it. Shaders, state block and material have to be loaded in that order, and the systems have to
 * be destroyed before the resources they use.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/random.h"
#include "Core/scene_loader.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Render/camera_state.h"
#include "Render/dynamic_vertexbuffer.h"
#include "Render/game_link.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/particle_draw.h"
#include "Render/particles.h"
#include "Render/render_state.h"
#include "Render/resources.h"
#include "Render/shader_cache.h"
#include "Render/shader_constants.h"
#include "Render/shader_sources.h"
#include "Render/state_blocks.h"
#include "Render/state_cache.h"
#include "Render/vertex_streams.h"
#include "render_fixture.h"

namespace {

// A left-handed perspective of 90 degrees, near 5, far 50000.
float4x4 perspective() {
    float4x4 p;
    // Depth comes out as (z * q - q * zn) / z: 0 at z = 5 and 1 at z = 50000. The 1 in row 2,
    // column 3 passes the view depth on as the divisor, and the unit scales on x and y are the
    // cotangent of 45 degrees.
    const float zn = 5, zf = 50000, q = zf / (zf - zn);
    p.m[0][0] = p.m[1][1] = 1;
    p.m[2][2] = q;
    p.m[2][3] = 1;
    p.m[3][2] = -q * zn;
    return p;
}

// This one text is loaded as the shader source and also goes into the names of the shader cache
// files, so the two agree by construction.
constexpr const char* particle_source = "float4 main() : COLOR { return 1; } // particles";

// What one recorded draw wrote: its quads' vertices and the direction points of its second stream.
struct drawn_t {
    // Half the recorded primitive count, as a quad is two triangles over four vertices.
    uint32_t quads = 0;
    std::vector<particle_vertex_t> vertices;
    std::vector<float3> directions; // empty without a second stream
    uint64_t texture = 0;           // at stage 0
    uint64_t vertex_shader = 0, pixel_shader = 0;
};

// A started device inside a recording frame, the render resources with "particle.mtl" (a
// "TRANSPARENT" pass whose vertex and pixel shaders have two variants each; the pixel shader samples
// "QOR_TEXTURE_DIFFUSE" at stage 0) and a texture, and an application in the 16:9 shape.
class ParticleDraw : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
        qor3d::resources_init("render");
        app_ = std::make_unique<render_state_t>();
        render_state = app_.get();
        // False selects the 16:9 shape, in which the picture shape adjustments of HACKFLAGS apply.
        app_->cinematic = false;
        game_clock = nullptr;
        random_seed = 77;
        transparent = uint32_t(qor3d::layer_id("TRANSPARENT"));
        if (transparent >= qor3d::render_layer_count) { // too many names from earlier tests to be queued
            qor3d::clear_layer_ids();
            transparent = uint32_t(qor3d::layer_id("TRANSPARENT"));
        }

        load("particle.hlsl", particle_source, qor3d::load_hlsl);
        // Writes the code of both variants of each shader to the cache folder before the material
        // asks for them. Vertex variant 1 declares one more input, texture coordinate 3, which the
        // direction stream feeds. The pixel variants have the same layout and are told apart by
        // their ids.
        for (uint32_t n = 0; n < 2; ++n) {
            platform::shader_code_layout_t vs;
            vs.inputs = {{platform::gpu_declusage::position, 0, 0}, {platform::gpu_declusage::texcoord, 0, 1},
                         {platform::gpu_declusage::texcoord, 1, 2}, {platform::gpu_declusage::texcoord, 2, 3},
                         {platform::gpu_declusage::color, 0, 4}};
            if (n == 1)
                vs.inputs.push_back({platform::gpu_declusage::texcoord, 3, 5});
            folder_.write(qor3d::shader_cache_file_name("vs_3_0", particle_source, "vs_particle", n),
                          platform::shader_code_write(vs));
            platform::shader_code_layout_t ps;
            ps.vertex = false;
            ps.constants.push_back({"QOR_TEXTURE_DIFFUSE", platform::register_set::sampler, 0, 1,
                                    platform::parameter_class::object, platform::parameter_type::sampler2d, 1, 1, 1, {}});
            folder_.write(qor3d::shader_cache_file_name("ps_3_0", particle_source, "ps_particle", n),
                          platform::shader_code_write(ps));
        }
        // The state block comes before the material because the material refers to it by name.
        load("particle.rsb", R"({"RS_ALPHABLENDENABLE": "TRUE"})", qor3d::load_renderstate_block);
        load("particle.mtl", R"({"TRANSPARENT": {"RENDERSTATEBLOCK": "particle.rsb",
                                                 "VERTEXSHADER": ["particle.hlsl", "vs_particle", 2],
                                                 "PIXELSHADER": ["particle.hlsl", "ps_particle", 2]}})",
             qor3d::load_material);
        material = qor3d::find_material("particle.mtl");
        // Ends the set-up here if a pass part is missing, since the tests read the variants of
        // this pass without further checks.
        ASSERT_TRUE(material && material->passes[transparent].complete());

        platform::dds_image_t image;
        image.width = image.height = 4;
        const std::vector<uint8_t> bytes = platform::dds_write(image);
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        // Registered without an extension, while the systems ask for "textures/fx/smoke.dds" and
        // are expected to get this same texture.
        stringhash h("textures/fx/smoke");
        // The last argument is the resource level, the one a test later passes to
        // release_resources.
        qor3d::load_texture(h, stream, 1);
        qor3d::reset_camera_state();
        qor3d::view_frustum = qor3d::frustum_from_matrix(float4x4::identity_matrix());
        ASSERT_TRUE(qorrender::begin_frame());
        gpu().start_recording();
    }

    // The systems go first, while the application, the material and the texture still exist. The
    // global variant indices are reset so that a test that stopped halfway cannot affect the next
    // one, and the frame is ended only if set-up got as far as a device and a scene.
    void TearDown() override {
        roots_.clear();
        game_clock = nullptr;
        qorrender::vertex_shader_variant_index = 0;
        qorrender::pixel_shader_variant_index = 0;
        qorrender::reset_vertex_streams();
        if (qorrender::device() && gpu().in_scene())
            qorrender::end_frame(false);
        app_.reset();
        render_state = nullptr;
        qor3d::reset_camera_state();
        qor3d::resources_shutdown();
        RenderTest::TearDown();
    }

    static void load(const char* name, const char* text, void (*loader)(stringhash&, binary_stream_t&)) {
        binary_stream_t stream;
        stream.open_memory(text, uint32_t(std::strlen(text)));
        stringhash h(name);
        loader(h, stream);
    }

    // An active system from its properties, without particles.
    particle_system_t* system(const std::string& properties) {
        // The properties are pasted between braces as they stand, so they must be a list of JSON
        // members without a trailing comma. An empty string gives a system with default values.
        entity_t* e = create_from_text(R"({"particle_system_t": {)" + properties + "}}");
        EXPECT_NE(e, nullptr) << properties;
        if (!e)
            return nullptr;
        // Ownership passes to roots_ at once, so the entity tree is destroyed even if the test
        // stops early.
        roots_.push_back(std::unique_ptr<entity_t, tree_deleter>(e));
        auto* s = static_cast<particle_system_t*>(e);
        s->activate(false);
        return s;
    }
    // With the default times, a life of 3 at a life factor of 1 means a particle just born. Tests
    // that need an older one lower life.
    static particle_t particle(const float3& position, float size = 1.0f) {
        particle_t p;
        p.position = position;
        p.size = size;
        p.life = 3.0f;
        p.life_factor = 1.0f;
        p.color = {1, 1, 1, 1};
        return p;
    }

    uint64_t vertex_variant_id(int n) const { return material->passes[transparent].vertex_shader->variants[n].shader->id(); }
    uint64_t pixel_variant_id(int n) const { return material->passes[transparent].pixel_shader->variants[n].shader->id(); }
    // Returns 0 for an unknown or unloaded texture, which is also the value recorded when no
    // texture is bound.
    static uint64_t texture_id(const char* name) {
        const qor3d::texture_record_t* t = qor3d::find_texture(name);
        return t && t->texture ? t->texture->id() : 0;
    }

    // The draws recorded so far, read back from the dynamic buffer.
    std::vector<drawn_t> drawn() {
        // Copies the vertices out of the buffer as it is now, so it has to be called before later
        // writes reuse those bytes.
        std::vector<drawn_t> out;
        const platform::gpu_vertex_buffer_t* dynamic = qorrender::dynamic_vertexbuffer()->buffer;
        for (const platform::gpu_draw_record_t& r : gpu().recorded_draws()) {
            drawn_t d;
            d.quads = r.primitive_count / 2;
            d.texture = r.textures[0];
            d.vertex_shader = r.vertex_shader;
            d.pixel_shader = r.pixel_shader;
            // Particle quads are expected in the shared dynamic buffer, which is what allows the
            // copy below to use the recorded offset on it.
            EXPECT_EQ(r.streams[0].buffer, dynamic->id());
            EXPECT_EQ(r.streams[0].stride, sizeof(particle_vertex_t));
            d.vertices.resize(d.quads * 4);
            std::memcpy(d.vertices.data(), dynamic->bytes() + r.streams[0].offset, d.vertices.size() * sizeof(particle_vertex_t));
            // A zero buffer id means that no second stream was bound. Its points are three floats
            // of 4 bytes, hence the stride of 12, with one point per vertex.
            if (r.streams[1].buffer) {
                EXPECT_EQ(r.streams[1].stride, 12u);
                d.directions.resize(d.quads * 4);
                std::memcpy(d.directions.data(), dynamic->bytes() + r.streams[1].offset, d.directions.size() * 12);
            }
            out.push_back(d);
        }
        return out;
    }
    // One particle drawn alone: its first vertex.
    particle_vertex_t draw_one(particle_system_t* s, const particle_t& p) {
        // Replaces the system's particles and then restarts the recording, so that drawn() sees
        // this draw alone. Where nothing was recorded, a default vertex is returned so the
        // caller's checks fail instead of reading past an empty list.
        s->object.particles = {p};
        gpu().start_recording();
        s->object.draw(transparent);
        const std::vector<drawn_t> d = drawn();
        EXPECT_EQ(d.size(), 1u);
        return d.empty() ? particle_vertex_t{} : d[0].vertices[0];
    }

    struct tree_deleter {
        void operator()(entity_t* e) const { destroy_tree(e); }
    };
    // Declared before roots_ so that, if TearDown has not emptied them, the systems are still
    // destroyed before the application.
    std::unique_ptr<render_state_t> app_;
    std::vector<std::unique_ptr<entity_t, tree_deleter>> roots_;
    qor3d::material_t* material = nullptr;
    uint32_t transparent = 0;
};

// ---- sprite frames

TEST_F(ParticleDraw, SpriteTableOfAThreeByOneSheet) {
    particle_desc_t d;
    d.tilecount_horizontal = 3;
    d.build_sprite_frames();
    // Three tiles take four entries: the table is filled up to a power of two.
    ASSERT_EQ(d.sprite_frames.size(), 4u);
    // Tile edges are fractions of 32767 with the remainder cut: 32767 / 3 gives 10922 and 2 *
    // 32767 / 3 gives 21844.
    const uint16_t u0[] = {0, 10922, 21844}, u1[] = {10922, 21844, 32767};
    for (int j = 0; j < 3; ++j) {
        const int next = (j + 1) % 3;
        const auto& c = d.sprite_frames[j].corners;
        // A corner holds the coordinates in its own frame followed by those in the next one, which
        // the shader can blend between. The corners run top left, top right, bottom right, bottom
        // left, and the last frame's next is frame 0.
        const uint16_t expected[4][4] = {{u0[j], 0, u0[next], 0},
                                         {u1[j], 0, u1[next], 0},
                                         {u1[j], 32767, u1[next], 32767},
                                         {u0[j], 32767, u0[next], 32767}};
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(c[k][i], expected[k][i]) << "frame " << j << " corner " << k << " value " << i;
    }
    // The filling entry repeats the table from its start.
    EXPECT_EQ(std::memcmp(&d.sprite_frames[3], &d.sprite_frames[0], sizeof(sprite_frame_t)), 0);

    // Rows run top to bottom; the table is emptied before every build.
    d.tilecount_horizontal = 2;
    d.tilecount_vertical = 2;
    d.build_sprite_frames();
    ASSERT_EQ(d.sprite_frames.size(), 4u);
    // Frame 2 of a 2 x 2 sheet is the left tile of the second row, so its top edge lies at half of
    // 32767, cut to 16383.
    EXPECT_EQ(d.sprite_frames[2].corners[0][0], 0);
    EXPECT_EQ(d.sprite_frames[2].corners[0][1], 16383);
    EXPECT_EQ(d.sprite_frames[3].corners[2][2], 16383); // frame 3's next is frame 0
    EXPECT_EQ(d.sprite_frames[3].corners[2][3], 16383);

    // Tile counts below 1 act as 1, above 256 as 256.
    struct row {
        int32_t h, v;
        size_t entries;
    } rows[] = {{0, 0, 1}, {-5, 1, 1}, {1, 1, 1}, {5, 1, 8}, {300, 1, 256}, {256, 300, 65536},
                {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 256}};
    // The tile counts are clamped before they are multiplied, then the product goes up to the next
    // power of two: 5 x 1 gives 8, 300 x 1 gives 256, and the extreme pair becomes 256 x 1.
    for (const row& r : rows) {
        d.tilecount_horizontal = r.h;
        d.tilecount_vertical = r.v;
        d.build_sprite_frames();
        EXPECT_EQ(d.sprite_frames.size(), r.entries) << r.h << " x " << r.v;
        EXPECT_EQ(d.sprite_frames.back().corners[2][0] <= 32767, true);
    }
}

TEST_F(ParticleDraw, FramesWrapThroughTheTable) {
    particle_system_t* s = system(R"("particle_desc.tilecount_horizontal": 3)");
    ASSERT_NE(s, nullptr);
    // Frame values 0 to 7 and a fraction: shown frames 0, 1, 2, 0, 0, 1, 2, 0.
    const int shown[] = {0, 1, 2, 0, 0, 1, 2, 0};
    for (int f = 0; f < 8; ++f) {
        particle_t p = particle({0, 0, 0});
        p.frame = float(f) + 0.25f;
        const particle_vertex_t v = draw_one(s, p);
        EXPECT_EQ(v.frame_uv[0], s->particle_desc.sprite_frames[size_t(shown[f])].corners[0][0]) << f;
        EXPECT_EQ(v.frame_uv[2], s->particle_desc.sprite_frames[size_t((shown[f] + 1) % 3)].corners[0][0]) << f;
        // The fraction of the frame value travels with the vertex as the blend weight towards the
        // next frame.
        EXPECT_EQ(v.shape[3], 0.25f);
    }
    // Values no integer holds, and NaN, still land in the table.
    for (float f : {-1.5f, 1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        particle_t p = particle({0, 0, 0});
        p.frame = f;
        // A plain conversion of such a value to an integer is undefined, so the test asks only for
        // texture coordinates within the range the table holds.
        const particle_vertex_t v = draw_one(s, p);
        EXPECT_LE(v.frame_uv[0], 32767) << f;
    }
}

// ---- the quads

TEST_F(ParticleDraw, QuadsCarryThePartsLayout) {
    particle_system_t* s = system(R"("particle_desc.texture": "textures/fx/smoke.dds", "particle_desc.tilecount_horizontal": 2,
        "particle_desc.global_color": [0.5, 0.25, 1, 0.75], "particle_desc.soft_fade_depth": 4,
        "initial_local_matrix": {"p": [1, 2, 3], "r": [0, 0, 0], "s": [1, 1, 1]}, "space": 1)");
    ASSERT_NE(s, nullptr);
    // Needed before the draw: without an update the space matrix checked below would not yet hold
    // the system's translation.
    s->update_tree(); // the space matrix
    particle_t a = particle({1, 2, 3}, 4);
    a.rotation = 0.5f;
    a.frame = 1.75f;
    a.life = 2.5f; // half a second old: fading in
    a.color = {1, 0.5f, 0.25f, 1};
    particle_t b = particle({-1, -2, -3}, 2);
    s->object.particles = {a, b};
    // Values that no variant here uses. The draw picks its own variants through these globals, and
    // the checks after it show that it put the caller's values back.
    qorrender::vertex_shader_variant_index = 6;
    qorrender::pixel_shader_variant_index = 5;
    s->object.draw(transparent);
    EXPECT_EQ(qorrender::vertex_shader_variant_index, 6); // given back
    EXPECT_EQ(qorrender::pixel_shader_variant_index, 5);

    const std::vector<drawn_t> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    ASSERT_EQ(d[0].quads, 2u);
    EXPECT_TRUE(d[0].directions.empty());
    EXPECT_EQ(d[0].texture, texture_id("textures/fx/smoke"));
    EXPECT_EQ(d[0].vertex_shader, vertex_variant_id(0));
    // A sheet of more than one tile takes pixel variant 0, since there are frames to blend; a
    // single tile takes variant 1, checked further down.
    EXPECT_EQ(d[0].pixel_shader, pixel_variant_id(0)); // a 2 x 1 sheet
    // The corner codes run in the order of the sprite corners, but with the second value upwards:
    // the first corner, at the top of the tile, carries 255 there.
    const uint8_t corners[4][4] = {{0, 255, 0, 0}, {255, 255, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}};
    for (int k = 0; k < 4; ++k) {
        const particle_vertex_t& v = d[0].vertices[size_t(k)];
        EXPECT_EQ(v.position[0], 1.0f);
        EXPECT_EQ(v.position[1], 2.0f);
        EXPECT_EQ(v.position[2], 3.0f);
        EXPECT_EQ(v.position[3], 0.5f);
        EXPECT_EQ(v.shape[0], 4.0f);
        // shape holds width, height, fade and frame fraction. The fade is 0.5 because the particle
        // is half a second into a fade-in of one second; the frame value 1.75 gives entry 1 and
        // the fraction 0.75.
        EXPECT_EQ(v.shape[1], 4.0f);
        EXPECT_EQ(v.shape[2], 0.5f);
        EXPECT_EQ(v.shape[3], 0.75f);
        EXPECT_EQ(std::memcmp(v.frame_uv, s->particle_desc.sprite_frames[1].corners[k], 8), 0) << k;
        EXPECT_EQ(std::memcmp(v.corner, corners[k], 4), 0) << k;
        EXPECT_EQ(v.color[0], 255);
        // Channels are scaled by 255 and cut, not rounded: 0.5 gives 127 and 0.25 gives 63.
        EXPECT_EQ(v.color[1], 127);
        EXPECT_EQ(v.color[2], 63);
        EXPECT_EQ(v.color[3], 255);
    }
    // Each quad takes four vertices, so index 4 is the first vertex of the second particle.
    EXPECT_EQ(d[0].vertices[4].position[0], -1.0f);
    EXPECT_EQ(d[0].vertices[4].shape[0], 2.0f);

    // The raw bytes at the Part's offsets.
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(d[0].vertices.data());
    // Reading by byte offset catches a reordered or padded struct, which the checks through member
    // names would miss. The vertex declaration depends on these places: rotation at 12, width at
    // 16, corner codes at 40, colour at 44, with 48 bytes per vertex.
    float f;
    std::memcpy(&f, raw + 12, 4);
    EXPECT_EQ(f, 0.5f); // rotation
    std::memcpy(&f, raw + 16, 4);
    EXPECT_EQ(f, 4.0f); // width
    EXPECT_EQ(raw[40 + 48], 255); // vertex 1's corner code
    EXPECT_EQ(raw[44], 255);      // red first
    EXPECT_EQ(raw[45], 127);

    // Constants: the space matrix, the effect's colour, the reciprocal soft-fade depth.
    const float4* world = qorrender::constant_register(qorrender::register_constant("worldMtx", 4), 4);
    ASSERT_NE(world, nullptr);
    float4x4 m;
    std::memcpy(m.m, world, sizeof m.m);
    EXPECT_EQ(m, s->object.space_matrix);
    EXPECT_EQ(m.translation(), float3(1, 2, 3));
    EXPECT_EQ(*qorrender::constant_by_name("particle_color"), float4(0.5f, 0.25f, 1, 0.75f));
    // The shader gets the reciprocal, 1 / 4 = 0.25. A depth of 0 is uploaded as zeros, as the
    // plain system below shows, so no infinity is formed.
    EXPECT_EQ(*qorrender::constant_by_name("qor_depth_fade_range"), float4(0.25f, 0, 0, 0));

    // soft_fade_depth 0 uploads zeros; a 1 x 1 sheet takes pixel variant 1; no texture binds none.
    particle_system_t* plain = system(R"("particle_desc.texture": "textures/fx/missing")");
    ASSERT_NE(plain, nullptr);
    const particle_vertex_t v = draw_one(plain, particle({0, 0, 0}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v.frame_uv[i], 0); // the top left of the only frame, whose next is itself
    EXPECT_EQ(*qorrender::constant_by_name("qor_depth_fade_range"), float4(0, 0, 0, 0));
    const std::vector<drawn_t> p = drawn();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].pixel_shader, pixel_variant_id(1));
    EXPECT_EQ(p[0].texture, 0u);
}

// The texture's level released while the system lives: it updates and draws with no texture bound.
TEST_F(ParticleDraw, ATextureWhoseLevelIsReleasedDrawsAsNone) {
    particle_system_t* s = system(R"("particle_desc.texture": "textures/fx/smoke.dds")");
    ASSERT_NE(s, nullptr);
    draw_one(s, particle({0, 0, 0}));
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].texture, texture_id("textures/fx/smoke"));
    // texture_id returns 0 when it finds nothing, so without this check the equality above could
    // hold between two zeros.
    EXPECT_NE(drawn()[0].texture, 0u);

    // Releases the level that SetUp loaded the texture at. The system stays alive and its handle
    // has to read as null from then on.
    qor3d::release_resources(1);
    EXPECT_EQ(s->object.texture.get(), nullptr);
    s->update_tree();
    draw_one(s, particle({0, 0, 0}));
    ASSERT_EQ(drawn().size(), 1u);
    EXPECT_EQ(drawn()[0].texture, 0u);
}

TEST_F(ParticleDraw, AutorotateAddsTheDirectionStream) {
    particle_system_t* s = system(R"("particle_desc.autorotate": true)");
    ASSERT_NE(s, nullptr);
    particle_t a = particle({1, 2, 3});
    a.velocity = {10, 0, -1};
    particle_t b = particle({0, 0, 0});
    b.velocity = {0, 5, 0};
    s->object.particles = {a, b};
    // A caller's value that has to survive the draw, which switches to vertex variant 1 for the
    // extra stream.
    qorrender::vertex_shader_variant_index = 3;
    s->object.draw(transparent);
    EXPECT_EQ(qorrender::vertex_shader_variant_index, 3);
    const std::vector<drawn_t> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].vertex_shader, vertex_variant_id(1));
    ASSERT_EQ(d[0].directions.size(), 8u);
    for (int k = 0; k < 4; ++k) {
        // The point is position plus velocity plus 1 along z: 3 - 1 + 1 = 3 for the first particle
        // and 0 + 0 + 1 = 1 for the second. The added 1 keeps the point apart from the position of
        // a particle that stands still. The four vertices of a quad share one point.
        EXPECT_EQ(d[0].directions[size_t(k)], float3(11, 2, 3));
        EXPECT_EQ(d[0].directions[size_t(4 + k)], float3(0, 5, 1));
    }
}

TEST_F(ParticleDraw, SizeAnimation) {
    particle_desc_t d;
    d.size_anim_start = {1, 2};
    d.size_anim_end = {3, 6};
    // The smooth curve t * t * (3 - 2 * t) at t = 0.25, which is 0.15625. By symmetry its value at
    // 0.75 is 1 - s25.
    const float s25 = 0.25f * 0.25f * (3 - 0.5f);
    struct row {
        int32_t loop;
        float phase;
        float s;
    } rows[] = {
        {size_anim_none, 0.0f, 0.0f},       {size_anim_none, 0.5f, 0.5f},    {size_anim_none, 1.5f, 1.0f},
        {size_anim_none, -1.5f, 1.0f},      {size_anim_repeat, 1.25f, s25},
        {size_anim_repeat, 2.5f, 0.5f},     {size_anim_pingpong, 1.25f, 1 - s25}, {size_anim_pingpong, 2.25f, s25},
        {size_anim_pingpong, 0.25f, s25},   {size_anim_none, 1e30f, 1.0f},
    };
    // Without a loop the phase's magnitude is held at 1, so -1.5 and 1e30 both give the end size.
    // Repeat keeps the fraction, so 1.25 acts as 0.25. Ping-pong runs back in odd periods, so 1.25
    // acts as 0.75 and 2.25 as 0.25 again.
    for (const row& r : rows) {
        d.size_anim_loop = r.loop;
        const float2 v = particle_size_scale(d, r.phase);
        EXPECT_FLOAT_EQ(v.x, 1 + 2 * r.s) << r.loop << " at " << r.phase;
        EXPECT_FLOAT_EQ(v.y, 2 + 4 * r.s) << r.loop << " at " << r.phase;
    }
    d.size_anim_start = {1, 1};
    d.size_anim_end = {0, 0};
    d.size_anim_loop = size_anim_pingpong;
    EXPECT_FLOAT_EQ(particle_size_scale(d, 1.25f).x, 0.15625f); // 1 - 0.84375

    // Drawn: the quad's size is the particle's times the scale.
    particle_system_t* s = system(R"("particle_desc.size_anim_start": [1, 1], "particle_desc.size_anim_end": [0.5, 2],
        "particle_desc.size_anim_loop": 0)");
    ASSERT_NE(s, nullptr);
    particle_t p = particle({0, 0, 0}, 10);
    // Past the end of an animation that does not loop, so the end scale (0.5, 2) applies in full:
    // 10 becomes 5 wide and 20 high.
    p.size_phase = 1.5f;
    const particle_vertex_t v = draw_one(s, p);
    EXPECT_EQ(v.shape[0], 5.0f);
    EXPECT_EQ(v.shape[1], 20.0f);
}

TEST_F(ParticleDraw, PictureShapeAdjustmentsOnlyIn16By9) {
    struct row {
        int32_t flags;
        bool cinematic;
        float width, height;
    } rows[] = {{2, false, 0, 0},  {3, false, 0, 0},         {1, false, 10 * 0.88f, 10 * 1.2f},
                {2, true, 10, 10}, {1, true, 10, 10},        {0, false, 10, 10},
                {4, false, 10, 10}};
    // In 16:9, bit 2 shrinks the quad to nothing and wins over bit 1 when both are set; bit 1
    // alone gives 8.8 by 12 from a size of 10. In the cinematic shape neither changes the size,
    // and flag 4 does not in either case, being a matter of the fade.
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.flags << (r.cinematic ? " in 7:3" : " in 16:9"));
        app_->cinematic = r.cinematic;
        particle_system_t* s = system(R"("particle_desc.HACKFLAGS": )" + std::to_string(r.flags));
        ASSERT_NE(s, nullptr);
        const particle_vertex_t v = draw_one(s, particle({0, 0, 0}, 10));
        EXPECT_FLOAT_EQ(v.shape[0], r.width);
        EXPECT_FLOAT_EQ(v.shape[1], r.height);
    }
}

TEST_F(ParticleDraw, FadeOverTheLife) {
    // The default times: in over the first second, held through the second, out over the third.
    particle_desc_t d;
    struct row {
        float age, fade;
    } rows[] = {{0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {1, 1}, {1.5f, 1}, {2, 1}, {2.25f, 0.75f}, {2.75f, 0.25f}, {3, 0}};
    for (const row& r : rows) {
        particle_t p;
        p.life_factor = 1;
        // Age is not stored. It follows from the sum of the three phases, 3 seconds by default,
        // less the life that remains.
        p.life = 3 - r.age;
        EXPECT_NEAR(particle_fade(d, p), r.fade, 1e-6f) << r.age;
    }
    // The life factor scales every phase.
    particle_t half;
    // A factor of 0.5 makes each phase half a second and the whole life 1.5. An age of 0.25 is
    // then halfway through the fade-in, and 1.25 is halfway through the fade-out.
    half.life_factor = 0.5f;
    half.life = 1.5f - 0.25f;
    EXPECT_NEAR(particle_fade(d, half), 0.5f, 1e-6f);
    half.life = 1.5f - 1.25f;
    EXPECT_NEAR(particle_fade(d, half), 0.5f, 1e-6f);

    // HACKFLAGS 4 raises the fade-in to anim_speed.
    d.HACKFLAGS = 4;
    // At an age of 0.5 the linear fade-in would be 0.5; raised to the power 2 it is 0.25.
    d.anim_speed = 2;
    particle_t p;
    p.life_factor = 1;
    p.life = 2.5f;
    EXPECT_NEAR(particle_fade(d, p), 0.25f, 1e-6f);

    // A fade-out of no length: 0, never a division by zero.
    d.HACKFLAGS = 0;
    d.fadeout_time = 0;
    // Without a fade-out the whole life is 2 seconds, and at an age of 2.5 the particle is past
    // its end with a negative remaining life.
    p.life = 2 - 2.5f;
    EXPECT_EQ(particle_fade(d, p), 0.0f);
    d.fadeout_time = 1;
    // A factor of 0 makes the phases zero length, so each of their divisions would have a zero
    // divisor.
    p.life_factor = 0;
    p.life = -1;
    EXPECT_EQ(particle_fade(d, p), 0.0f);
}

TEST_F(ParticleDraw, ColourOverLifeClamped) {
    particle_desc_t d;
    d.color_anim_start = {1, 0, 2, 1};
    d.color_anim_end = {0, 1, 2, -1};
    // The duration is a share of the whole life: half of 3 seconds, so the colour reaches its end
    // value at an age of 1.5 and stays there.
    d.color_anim_duration = 0.5f;
    particle_t p;
    p.life_factor = 1;
    p.color = {1, 1, 1, 1};
    auto bytes = [&](float age) {
        p.life = 3 - age;
        const uint32_t c = particle_color_bytes(d, p);
        // Red sits in the lowest byte and alpha in the highest, the byte order the vertex checks
        // rely on.
        return std::array<uint32_t, 4>{c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF, c >> 24};
    };
    // Over the first half of the life (1.5 s): red falls, green rises; blue stays clamped at 255.
    EXPECT_EQ(bytes(0), (std::array<uint32_t, 4>{255, 0, 255, 255}));
    // Halfway through the animation, red and green are both 0.5, cut to 127. Alpha has gone from 1
    // towards -1 and is exactly 0. The fade is not part of these bytes, as the full alpha at age 0
    // shows.
    EXPECT_EQ(bytes(0.75f), (std::array<uint32_t, 4>{127, 127, 255, 0}));
    EXPECT_EQ(bytes(1.5f), (std::array<uint32_t, 4>{0, 255, 255, 0}));
    EXPECT_EQ(bytes(3), (std::array<uint32_t, 4>{0, 255, 255, 0}));
    EXPECT_EQ(bytes(-1), (std::array<uint32_t, 4>{255, 0, 255, 255})); // before birth: t clamped at 0
    // The particle's own colour multiplies the animated one before clamping. NaN and the huge
    // negative value end at 0. The huge green also ends at 0 here, because the animation starts
    // with a green of 0.
    p.color = {std::nanf(""), 1e30f, -1e30f, 0.5f};
    EXPECT_EQ(bytes(0), (std::array<uint32_t, 4>{0, 0, 0, 127}));
}

TEST_F(ParticleDraw, SortedDrawsFarthestFirst) {
    // The camera at the origin looking down +z.
    const float4x4 camera = float4x4::identity_matrix();
    const float4x4 projection = perspective();
    qor3d::set_camera(&camera, nullptr, &projection, nullptr);

    // The direction stream is switched on as well, so the test can see that the points are written
    // in the sorted order and not in array order.
    particle_system_t* sorted = system(R"("particle_desc.sorting": true, "particle_desc.autorotate": true)");
    particle_system_t* unsorted = system("");
    ASSERT_TRUE(sorted && unsorted);
    const float zs[] = {10, 100, 50, 10.5f, std::nanf("")};
    for (particle_system_t* s : {sorted, unsorted}) {
        s->object.particles.clear();
        for (float z : zs)
            s->object.particles.push_back(particle({0, 0, z}));
        s->object.draw(transparent);
    }
    const std::vector<drawn_t> d = drawn();
    ASSERT_EQ(d.size(), 2u);
    // A NaN key sorts to one end and breaks nothing.
    std::vector<float> order, directions;
    int nans = 0;
    for (size_t i = 0; i < 5; ++i) {
        const float z = d[0].vertices[4 * i].position[2];
        if (std::isnan(z)) {
            ++nans;
            continue;
        }
        // The place of the NaN particle is left open; what matters is that the finite ones around
        // it keep their order, farthest first.
        order.push_back(z);
        directions.push_back(d[0].directions[4 * i].z);
    }
    EXPECT_EQ(nans, 1);
    EXPECT_EQ(order, (std::vector<float>{100, 50, 10.5f, 10}));
    EXPECT_EQ(directions, (std::vector<float>{101, 51, 11.5f, 11})); // in the same order
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(d[1].vertices[4 * i].position[2], zs[i]); // unsorted: array order

    // Many particles on both sides of the near plane, with equal depths among them.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> depth(-1e6f, 1e6f);
    sorted->object.particles.clear();
    // One particle in ten lies at the same depth of 7, so 300 keys are equal, and the random
    // depths reach far behind the camera as well as in front of it.
    for (int i = 0; i < 3000; ++i)
        sorted->object.particles.push_back(particle({0, 0, i % 10 == 0 ? 7.0f : depth(rng)}));
    gpu().start_recording();
    sorted->object.draw(transparent);
    const std::vector<drawn_t> many = drawn();
    ASSERT_EQ(many.size(), 1u);
    ASSERT_EQ(many[0].quads, 3000u);
    // Neighbours may be equal because of the shared depth, so the order is checked as not
    // increasing.
    for (size_t i = 1; i < 3000; ++i)
        ASSERT_GE(many[0].vertices[4 * (i - 1)].position[2], many[0].vertices[4 * i].position[2]) << i;
}

TEST_F(ParticleDraw, NothingIsDrawnWithoutAPassParticlesOrRoom) {
    particle_system_t* s = system("");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->object.material, material);
    EXPECT_EQ(s->object.layer_mask, material->layer_mask);
    EXPECT_NE(s->object.layer_mask & (1u << transparent), 0u);

    s->object.draw(transparent); // no particles
    s->object.particles = {particle({0, 0, 0})};
    s->object.draw(uint32_t(qor3d::layer_id("OPAQUE"))); // no pass
    // Beyond the 32 bits of a layer mask, so the draw has to turn such an index away before using
    // it.
    s->object.draw(40);
    EXPECT_TRUE(drawn().empty());

    // A failed direction reservation draws nothing, and neither does a failed quad reservation.
    qorrender::dynamic_vertexbuffer_t* dynamic = qorrender::dynamic_vertexbuffer();
    // Fills the buffer until 200 bytes remain. One particle with directions needs 4 * 48 + 4 * 12
    // = 240 bytes, so the first reservation succeeds and the second fails.
    const uint32_t left = qorrender::dynamic_vertexbuffer_size - dynamic->write_offset;
    ASSERT_NE(qorrender::dynamic_vb_lock(left - 200, nullptr, nullptr), nullptr); // 200 bytes stay
    qorrender::dynamic_vb_unlock();
    s->particle_desc.autorotate = 1;
    qorrender::vertex_shader_variant_index = 2;
    s->object.draw(transparent); // the quad's 192 bytes fit, the directions' 48 no longer do
    // The quad's space stays taken although nothing was drawn: 200 - 192 = 8. That leaves the next
    // draw, without directions, short for the quad itself.
    EXPECT_EQ(qorrender::dynamic_vertexbuffer_size - dynamic->write_offset, 8u);
    // The variant index has to be given back on the failing path too.
    EXPECT_EQ(qorrender::vertex_shader_variant_index, 2);
    s->particle_desc.autorotate = 0;
    s->object.draw(transparent);
    EXPECT_TRUE(drawn().empty());
}

TEST_F(ParticleDraw, TwentyThousandParticlesAreWrittenButNotDrawn) {
    particle_system_t* s = system("");
    ASSERT_NE(s, nullptr);
    // 20,000 quads are 80,000 vertices, more than the 65,536 a 16-bit index can reach; the limit
    // of 16,384 quads tested below fills that range exactly.
    s->object.particles.assign(20000, particle({0, 0, 0}));
    s->object.particles.back().position = {1, 2, 3};
    const uint32_t before = qorrender::dynamic_vertexbuffer()->write_offset;
    s->object.draw(transparent);
    EXPECT_TRUE(drawn().empty());
    EXPECT_EQ(qorrender::dynamic_vertexbuffer()->write_offset, before + 20000 * 192);
    // The stream records where its vertices were written even though the draw call was left out.
    EXPECT_EQ(s->object.quad_stream.dynamic_offset, before);
    particle_vertex_t last;
    // Reads the last vertex of the last quad: 19,999 quads of 192 bytes, then three vertices of
    // 48. It shows that the particles were written to the end and not cut at the drawing limit.
    std::memcpy(&last, qorrender::dynamic_vertexbuffer()->buffer->bytes() + before + 19999 * 192 + 3 * 48, sizeof last);
    EXPECT_EQ(last.position[2], 3.0f);
    EXPECT_EQ(last.corner[0], 0);

    // 16,384 are drawn in one call.
    s->object.particles.resize(16384);
    s->object.draw(transparent);
    // The recording was not restarted, so the single entry also confirms that the oversized draw
    // above left none.
    const std::vector<drawn_t> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].quads, 16384u);
}

TEST_F(ParticleDraw, TheRenderQueueDrawsTheSystem) {
    particle_system_t* s = system(R"("particle_desc.spawn_freq": 3)");
    ASSERT_NE(s, nullptr);
    // The update spawns the particles this test counts; none are placed by hand here.
    s->update_tree();
    float4x4 camera = float4x4::identity_matrix();
    // Moves the camera back 500 units along z, so the system at the origin lies ahead of it and
    // inside the view frustum that the queue tests against.
    camera.translation() = {0, 0, -500};
    const float4x4 projection = perspective();
    qor3d::set_camera(&camera, nullptr, &projection, nullptr);
    render_queue_t queue;
    const uint32_t mask = 1u << transparent;
    app_->render_world.build_queue(queue, mask, mask, 0, 0, nullptr, qor3d::view_frustum);
    ASSERT_EQ(queue.layers[transparent].size(), 1u);
    EXPECT_EQ(queue.layers[transparent][0].render_object(), &s->object);
    // Goes through the queue's own draw path, where the other tests call the object directly. The
    // quads it records are the four particles present after a single update.
    queue.draw_layer(transparent, 0, nullptr, nullptr, nullptr);
    const std::vector<drawn_t> d = drawn();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].quads, 4u);
}

// Random values for every property, stepped and drawn a few hundred times: no crash, no hang, and
// never more particles than the bound.
TEST_F(ParticleDraw, RandomParametersStayBounded) {
    // A fixed seed makes a failing round repeatable, and the round number in the trace narrows it
    // down.
    std::mt19937 rng(20);
    const float nan = std::nanf(""), inf = std::numeric_limits<float>::infinity();
    // The floats mix ordinary settings with zeros, negatives, values near the limits of the type,
    // infinities and NaN. The integers below surround the clamps of the tile counts and include
    // both ends of the type.
    const std::vector<float> floats = {0, -1, 1, 0.5f, 1e-30f, 1e30f, -1e30f, inf, -inf, nan, 3, 60, -7.5f, 1e9f};
    const std::vector<int32_t> ints = {std::numeric_limits<int32_t>::min(), -1, 0, 1, 2, 3, 255, 256, 257, 70000, 4000,
                                       std::numeric_limits<int32_t>::max()};
    auto f = [&] { return floats[rng() % floats.size()]; };
    auto i = [&] { return ints[rng() % ints.size()]; };
    // The stage's clock and its answers, as the game gives them: a random hit, no entity by name.
    game_clock_t stage;
    game_clock = &stage;
    // The hook lambda captures nothing, so it reaches the generator through this static pointer.
    static std::mt19937* damage_rng;
    damage_rng = &rng;
    stage_hooks.find_entity = [](stringhash) -> entity_t* { return nullptr; };
    stage_hooks.damage_players_near = [](const float3&, float, float) { return (*damage_rng)() % 2 == 0; };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        particle_system_t* s = system(R"("particle_desc.attractor_entity": "self", "collision_params.collider": true,
            "collision_params.receivers": ["self"], "collision_params.message": "stop", "name": "self")");
        ASSERT_NE(s, nullptr);
        stage.time_scale = f();
        stage.replay_speed = f();
        particle_desc_t& d = s->particle_desc;
        for (float* v : {&d.spawn_freq, &d.particle_size_min, &d.particle_size_max, &d.particle_size_velocity,
                         &d.particle_size_damping, &d.rotation_default_min, &d.rotation_default_max, &d.rotation_speed_min,
                         &d.rotation_speed_max, &d.rotation_speed_damping, &d.velocity_min, &d.velocity_max,
                         &d.velocity_damping, &d.gravity, &d.spawn_angle, &d.fadein_time, &d.fadeout_time,
                         &d.maradjonugy_time, &d.lifetime_randomness, &d.anim_default_min, &d.anim_default_max,
                         &d.anim_speed, &d.size_anim_speed, &d.color_anim_duration, &d.inherit_emitter_velocity,
                         &d.attractor_strength, &d.soft_fade_depth, &s->z_sort_shift, &s->collision_params.minden_ennedik,
                         &s->collision_params.size_multiplier, &s->collision_params.damage})
            *v = f();
        for (float3* v : {&d.emitterbox_size, &d.velocity_mask, &d.wind})
            *v = {f(), f(), f()};
        for (float4* v : {&d.global_color, &d.color_random_min, &d.color_random_max, &d.color_anim_start, &d.color_anim_end})
            *v = {f(), f(), f(), f()};
        d.size_anim_start = {f(), f()};
        d.size_anim_end = {f(), f()};
        for (int32_t* v : {&d.emitter_lifespan, &d.tilecount_horizontal, &d.tilecount_vertical, &d.size_anim_loop,
                           &d.HACKFLAGS, &s->space})
            *v = i();
        s->preemit_framecount = int32_t(rng() % 40) - 5; // the hour-long bound has a test of its own
        d.sorting = uint8_t(rng());
        d.autorotate = uint8_t(rng());
        d.player_particle = uint8_t(rng());
        // The tile counts were changed directly, so the frame table has to be rebuilt before the
        // next draw looks frames up in it.
        d.build_sprite_frames();
        float4x4 w = float4x4::identity_matrix();
        w.axis(0) = {f(), 1, 0};
        w.translation() = {f(), f(), f()};
        // The system was activated with its default values when it was created. Taking it down and
        // activating it again makes it start from the random settings and the new matrix.
        s->deactivate();
        s->initial_local_matrix = w;
        s->activate(false);
        for (int step = 0; step < 40; ++step) {
            s->update_tree();
            // The bound is checked after each update, before the draw, so particles spawned in a
            // single step count as well.
            ASSERT_LE(s->object.particles.size(), size_t(particle_limit));
            s->object.draw(transparent);
            // Closes the frame every eighth step, five times a round, so the draws also cross
            // frame boundaries. A new frame has to begin at once, as the next draw expects to be
            // inside one.
            if (step % 8 == 7) {
                qorrender::end_frame(true);
                ASSERT_TRUE(qorrender::begin_frame());
            }
        }
    }
    // The clock is a local, so the global pointer is cleared before it goes out of scope; the
    // hooks are emptied so that later tests do not call these lambdas.
    game_clock = nullptr;
    stage_hooks = {};
}

} // namespace
