#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Gpu/gpu_system.h"
#include "Render/render_world.h"
#include "Render/shader_constants.h"
#include "model_fixture.h"
#include "support/matrix_expect.h"

namespace {

namespace gpu = platform;

class Models : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        add_material("hull.mtl", {opaque});
        device_buffers_ = gpu::gpu_census(gpu::gpu_kind::vertex_buffer) + gpu::gpu_census(gpu::gpu_kind::index_buffer);
    }

    // Vertex and index buffers besides the device's own (the dynamic and the quad buffer).
    uint32_t buffers_alive() const {
        return gpu::gpu_census(gpu::gpu_kind::vertex_buffer) + gpu::gpu_census(gpu::gpu_kind::index_buffer) -
               device_buffers_;
    }

    // root (no mesh) > arm (mesh of a plain and a skinned part) > hand; root > tail (mesh); and two
    // animations.
    static model_file_t ship() {
        model_file_t f;
        f.nodes.resize(4);
        f.nodes[0] = {std::nullopt, "root", translation(10, 0, 0), 4, 0xFFFFFFFF};
        f.nodes[1].name = "arm";
        f.nodes[1].local = translation(0, 5, 0);
        f.nodes[1].subtree = 2;
        f.nodes[1].parent = 0;
        f.nodes[1].mesh.emplace();
        f.nodes[1].mesh->bounds.min = {-1, -2, -3};
        f.nodes[1].mesh->bounds.max = {1, 2, 3};
        f.nodes[1].mesh->parts = {plain_part("hull.mtl", 4, 6),
                                  skinned_part("hull.mtl", {{255, 0, 0, 0}, {128, 127, 0, 0}, {0, 0, 0, 0}}, {2})};
        f.nodes[1].mesh->parts[0].bindings = {{"QOR_TEXTURE_DIFFUSE", "textures/hull"}};
        f.nodes[2] = {std::nullopt, "hand", translation(0, 0, 1), 1, 1};
        f.nodes[3].name = "tail";
        f.nodes[3].parent = 0;
        f.nodes[3].mesh.emplace();
        f.nodes[3].mesh->bounds.min = {0, 0, 0};
        f.nodes[3].mesh->bounds.max = {2, 2, 2};
        f.nodes[3].mesh->parts = {plain_part("hull.mtl")};
        f.animations.resize(2);
        f.animations[0].name = "wave";
        f.animations[0].rate = 30;
        f.animations[0].length = 2;
        f.animations[0].tracks.push_back({2, {{0, 0, 1}, {0, 0, 2}}, {{0, 0, 0, 1}}, {{1, 1, 1}}});
        f.animations[1].name = "fold";
        f.animations[1].rate = 10;
        f.animations[1].length = 0.5f;
        return f;
    }

private:
    uint32_t device_buffers_ = 0;
};

TEST_F(Models, AVersion8FileFromTheWriterReadsBackWhole) {
    add_texture("textures/hull");
    model_data_t model;
    ASSERT_TRUE(read_model(model, ship()));
    ASSERT_EQ(model.nodes.size(), 4u);
    const char* names[] = {"root", "arm", "hand", "tail"};
    const uint32_t subtrees[] = {4, 2, 1, 1};
    const int32_t parents[] = {-1, 0, 1, 0};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        const model_node_t& n = model.nodes[i];
        EXPECT_EQ(n.name, stringhash(names[i]));
        EXPECT_EQ(n.node_index, i);
        EXPECT_EQ(n.subtree, subtrees[i]);
        EXPECT_EQ(n.parent, parents[i]);
        EXPECT_EQ(n.overrides, nullptr);
        EXPECT_EQ(n.layer_mask, ~(1u << uint32_t(qor3d::layer_id("HIGHLIGHT"))));
    }
    EXPECT_EQ(model.nodes[2].local_matrix, translation(0, 0, 1));
    EXPECT_EQ(model.nodes[0].mesh, nullptr);
    EXPECT_EQ(model.nodes[2].mesh, nullptr);

    const qor3d::mesh_t& arm = *model.nodes[1].mesh;
    EXPECT_EQ(arm.bounds.min, float3(-1, -2, -3));
    EXPECT_EQ(arm.bounds.max, float3(1, 2, 3));
    ASSERT_EQ(arm.parts.size(), 2u);
    EXPECT_EQ(arm.parts[0].vertices.vertex_count, 4u);
    EXPECT_EQ(arm.parts[0].indices.index_count, 6u);
    EXPECT_EQ(arm.parts[0].material, qor3d::find_material("hull.mtl"));
    ASSERT_EQ(arm.parts[0].texture_bindings.size(), 1u);
    EXPECT_EQ(arm.parts[0].texture_bindings[0].texture, qor3d::find_texture("textures/hull")->texture);
    EXPECT_EQ(arm.parts[1].vertices.stride, 20u);
    ASSERT_EQ(arm.parts[1].bones.size(), 1u);
    EXPECT_EQ(arm.parts[1].bones[0].node, 2u);
    EXPECT_EQ(arm.parts[1].influences_minus_one, 1u);
    EXPECT_EQ(arm.bone_nodes, std::vector<uint32_t>{2});
    EXPECT_EQ(model.layer_mask, 1u << opaque);

    ASSERT_NE(model.animations, nullptr);
    EXPECT_EQ(model.animations->animations.size(), 2u);
    EXPECT_EQ(model.animation_length("wave"), 2.0f);
    EXPECT_EQ(model.animation_length("fold"), 0.5f);
    EXPECT_EQ(model.animation_length("missing"), 0.0f);
    const animation_t* wave = model.animations->find("wave");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->rate, 30.0f);
    ASSERT_EQ(wave->tracks.size(), 1u);
    EXPECT_EQ(wave->tracks[0].node, 2u);
    EXPECT_EQ(wave->tracks[0].positions.size(), 2u);
    EXPECT_EQ(wave->tracks[0].positions[1], float3(0, 0, 2));
    EXPECT_EQ(wave->tracks[0].rotations[0], float4(0, 0, 0, 1));

    EXPECT_EQ(model.find_node("tail"), &model.nodes[3]);
    EXPECT_EQ(model.find_node("fin"), nullptr);

    // Without animations the set is absent; the first of two animations of one name is kept.
    model_file_t still = ship();
    still.animations.clear();
    model_data_t plain;
    ASSERT_TRUE(read_model(plain, still));
    EXPECT_EQ(plain.animations, nullptr);
    still.animations = {{"twice", 1, 3, {}}, {"twice", 1, 9, {}}};
    ASSERT_TRUE(read_model(plain, still));
    EXPECT_EQ(plain.animation_length("twice"), 3.0f);

    // An empty name is hash 0, whatever the reader held before.
    still.nodes[3].name.clear();
    still.nodes[3].mesh->parts[0].material.clear();
    ASSERT_TRUE(read_model(plain, still));
    EXPECT_EQ(plain.nodes[3].name, stringhash());
    EXPECT_EQ(plain.nodes[3].mesh->parts[0].material, nullptr);
}

TEST_F(Models, AnotherVersionOrAnEmptyStreamGivesAnEmptyModel) {
    model_file_t old = ship();
    old.version = 7;
    model_data_t model;
    EXPECT_FALSE(read_model(model, old));
    EXPECT_TRUE(model.nodes.empty());
    EXPECT_FALSE(model.bounds.is_valid());
    EXPECT_EQ(model.animations, nullptr);
    EXPECT_FALSE(read_model(model, std::vector<uint8_t>{}));
    EXPECT_TRUE(model.nodes.empty());
    EXPECT_EQ(buffers_alive(), 0u);

    const std::vector<uint8_t> bytes = model_file_write(old);
    binary_stream_t stream;
    stream.open_memory(bytes.data(), uint32_t(bytes.size()));
    qor3d::load_model("models/old", stream, 1);
    EXPECT_NE(qor3d::model_record("models/old"), nullptr);
    EXPECT_EQ(qor3d::find_model("models/old"), nullptr) << "an empty model counts as absent";
}

// Damage in the node list itself: a node after the first whose parent does not come before it,
// or a bone naming a node the model does not have, would make the world pass and the skinning
// index outside the nodes.
TEST_F(Models, ParentsAfterTheirChildrenAndBonesOutsideTheNodesAreDamage) {
    struct row_t {
        const char* name;
        uint32_t node, parent, bone;
        bool whole;
    };
    const row_t rows[] = {
        {"the file as written", 2, 1, 2, true},
        {"the root may name anything", 0, 77, 2, true},
        {"its own index", 2, 2, 2, false},
        {"a later node", 1, 3, 2, false},
        {"no parent after the root", 3, 0xFFFFFFFF, 2, false},
        {"a bone past the last node", 2, 1, 4, false},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.name);
        model_file_t f = ship();
        f.nodes[r.node].parent = r.parent;
        f.nodes[1].mesh->parts[1].bones[0].node = r.bone;
        model_data_t model;
        EXPECT_EQ(read_model(model, f), r.whole);
        EXPECT_EQ(model.nodes.empty(), !r.whole);
        if (!r.whole) {
            EXPECT_EQ(model.animations, nullptr);
            EXPECT_EQ(buffers_alive(), 0u) << "what was read before the damage is gone";
        }
        model_file_t plain;
        EXPECT_EQ(model_file_read(model_file_write(f).data(), model_file_write(f).size(), plain) ==
                      model_file_status::ok,
                  r.whole)
            << "the plain reader agrees";
    }
}

// An index past its part's vertices would have the device read past the vertex buffer (three
// vertices and the index 60000 read 720 KB beyond them): both readers call the file damaged.
TEST_F(Models, IndicesPastTheirPartsVerticesAreDamage) {
    const struct {
        const char* name;
        uint32_t vertices;
        std::vector<uint16_t> indices;
        bool whole;
    } rows[] = {
        {"the last vertex", 4, {0, 1, 3}, true},
        {"one past the last", 4, {0, 1, 4}, false},
        {"far past", 3, {0, 1, 60000}, false},
        {"past, after the drawn triangles", 3, {0, 1, 2, 3}, false},
        {"indices without vertices", 0, {0, 0, 0}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        model_file_t f = ship();
        f.nodes[3].mesh->parts[0] = plain_part("hull.mtl", r.vertices, 0);
        f.nodes[3].mesh->parts[0].indices = r.indices;
        model_data_t model;
        EXPECT_EQ(read_model(model, f), r.whole);
        EXPECT_EQ(model.nodes.empty(), !r.whole);
        if (!r.whole) {
            EXPECT_EQ(buffers_alive(), 0u) << "what was read before the damage is gone";
        }
        const std::vector<uint8_t> bytes = model_file_write(f);
        model_file_t plain;
        model_file_error_t error;
        EXPECT_EQ(model_file_read(bytes.data(), bytes.size(), plain, &error) == model_file_status::ok, r.whole)
            << "the plain reader agrees";
        if (!r.whole) {
            EXPECT_NE(error.reason.find("reaches past its " + std::to_string(r.vertices) + " vertices"),
                      std::string::npos)
                << error.reason;
        }
    }
}

TEST_F(Models, WorldMatricesComeFromOnePassDownTheNodes) {
    model_file_t f = ship();
    f.nodes[0].local = translation(10, 0, 0);
    f.nodes[0].local.m[0][0] = f.nodes[0].local.m[1][1] = f.nodes[0].local.m[2][2] = 2;
    model_data_t model;
    ASSERT_TRUE(read_model(model, f));
    EXPECT_EQ(model.nodes[0].world_matrix, model.nodes[0].local_matrix);
    EXPECT_EQ(model.nodes[1].world_matrix.translation(), float3(10, 10, 0)); // local x parent world
    EXPECT_EQ(model.nodes[2].world_matrix.translation(), float3(10, 10, 2));
    EXPECT_EQ(model.nodes[3].world_matrix.translation(), float3(10, 0, 0));

    // keep_world leaves the world matrices and recomputes the bounds from them.
    model.nodes[0].local_matrix = translation(0, 0, 0);
    model.nodes[3].world_matrix = translation(100, 0, 0);
    model.update_transforms(true);
    EXPECT_EQ(model.nodes[1].world_matrix.translation(), float3(10, 10, 0));
    EXPECT_EQ(model.nodes[3].bounds.min, float3(100, 0, 0));
    model.update_transforms(false);
    EXPECT_EQ(model.nodes[3].world_matrix, translation(0, 0, 0));

    // A node built by hand without an earlier parent is a root.
    model_data_t hand;
    hand.nodes.resize(2);
    hand.nodes[1].local_matrix = translation(1, 2, 3);
    hand.update_transforms(false);
    EXPECT_EQ(hand.nodes[1].world_matrix, translation(1, 2, 3));
}

// Node bounds are the mesh box moved by the world matrix, or for a skinned mesh the cubes of half
// size 60 around its bone nodes; nodes whose mesh box is empty do not count.
TEST_F(Models, BoundsComeFromMeshBoxesOrCubesAroundTheBones) {
    model_file_t f = ship();
    f.nodes[1].mesh->parts.pop_back(); // the arm is not skinned
    model_data_t model;
    ASSERT_TRUE(read_model(model, f));
    EXPECT_EQ(model.nodes[1].bounds.min, float3(9, 3, -3));
    EXPECT_EQ(model.nodes[1].bounds.max, float3(11, 7, 3));
    EXPECT_EQ(model.nodes[3].bounds.min, float3(10, 0, 0));
    EXPECT_EQ(model.bounds.min, float3(9, 0, -3));
    EXPECT_EQ(model.bounds.max, float3(12, 7, 3));

    // An empty mesh box leaves the node's bounds alone and out of the model's.
    model.nodes[3].mesh->bounds = aabb_t();
    model.nodes[3].bounds.min = {-500, -500, -500};
    model.update_transforms(false);
    EXPECT_EQ(model.nodes[3].bounds.min, float3(-500, -500, -500));
    EXPECT_EQ(model.bounds.min, float3(9, 3, -3));

    // Skinned: a cube around the hand (world translation 10, 5, 1), rotated and scaled with it.
    model_data_t skinned;
    model_file_t s = ship();
    s.nodes[2].local = translation(0, 0, 1);
    s.nodes[2].local.m[0][0] = 0.5f;
    ASSERT_TRUE(read_model(skinned, s));
    EXPECT_EQ(skinned.nodes[1].bounds.min, float3(10 - 30, 5 - 60, 1 - 60));
    EXPECT_EQ(skinned.nodes[1].bounds.max, float3(10 + 30, 5 + 60, 1 + 60));
}

TEST_F(Models, TheTwoExemptPlayerModelsTakeTheirMeshBoxesThoughSkinned) {
    const std::vector<uint8_t> bytes = model_file_write(ship());
    for (const char* name : {"objects/playerfighters/playerfighter_b/playerfighter_b",
                             "objects/playerfighters/playerfighter_b/playerfighter_b_black", "objects/enemy"}) {
        SCOPED_TRACE(name);
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        qor3d::load_model(name, stream, 1);
        model_data_t instance;
        ASSERT_TRUE(qor3d::bind_model(instance, name));
        instance.update_transforms(false);
        const bool exempt = std::string(name) != "objects/enemy";
        EXPECT_EQ(instance.nodes[1].bounds.min, exempt ? float3(9, 3, -3) : float3(-50, -55, -59));
    }
    qor3d::release_resources(1);
}

TEST_F(Models, HidingASubtreeMarksTheNodeAndTheRestOfItsSubtreeWithinTheNodes) {
    model_data_t model;
    model.nodes.resize(5);
    const uint32_t words[] = {5, 3, 1, 1, 100};
    for (uint32_t i = 0; i < 5; ++i)
        model.nodes[i].subtree = words[i];
    auto hidden = [&] {
        std::string h;
        for (const model_node_t& n : model.nodes)
            h += n.hidden() ? 'x' : '.';
        return h;
    };
    model.hide_subtree(1);
    EXPECT_EQ(hidden(), ".xxx.");
    EXPECT_EQ(model.nodes[1].subtree & node_subtree_mask, 3u) << "the size stays";
    model.show_subtree(1);
    EXPECT_EQ(hidden(), ".....");
    model.hide_subtree(4); // says 100: stops at the last node
    EXPECT_EQ(hidden(), "....x");
    model.nodes[2].subtree = 0; // says 0: the node itself
    model.hide_subtree(2);
    EXPECT_EQ(hidden(), "..x.x");
    model.hide_subtree(5);
    model.hide_subtree(0xFFFFFFFF);
    EXPECT_EQ(hidden(), "..x.x");
    model.show_subtree(0);
    EXPECT_EQ(hidden(), ".....");
}

TEST_F(Models, ARenderListMoveSwapsTheLastInstanceIntoThePlaceLeft) {
    render_world_t world;
    model_data_t a, b, c;
    for (model_data_t* m : {&a, &b, &c})
        m->set_render_list(&world.models);
    a.set_render_list(nullptr);
    EXPECT_EQ(world.models, (std::vector<model_data_t*>{&c, &b}));
    EXPECT_EQ(c.render_index, 0u);
    EXPECT_EQ(a.render_index, 0u);
    EXPECT_EQ(a.render_list, nullptr);
    render_world_t other;
    b.set_render_list(&other.models);
    EXPECT_EQ(world.models, std::vector<model_data_t*>{&c});
    EXPECT_EQ(other.models, std::vector<model_data_t*>{&b});
    EXPECT_EQ(b.render_index, 0u);
    for (model_data_t* m : {&b, &c})
        m->set_render_list(nullptr);
}

TEST_F(Models, ACopySharesMeshesAndAnimationsButNotTheList) {
    model_data_t loaded;
    ASSERT_TRUE(read_model(loaded, ship()));
    loaded.object_marker = {1, 2, 3, 4};
    render_world_t world;
    loaded.set_render_list(&world.models);
    const uint32_t alive = buffers_alive();
    {
        model_data_t copy = loaded;
        EXPECT_EQ(copy.nodes[1].mesh, loaded.nodes[1].mesh);
        EXPECT_EQ(copy.animations, loaded.animations);
        EXPECT_EQ(copy.object_marker, loaded.object_marker);
        EXPECT_EQ(copy.layer_mask, loaded.layer_mask);
        EXPECT_EQ(copy.render_list, nullptr);
        copy.nodes[2].local_matrix = translation(0, 0, 9);
        copy.update_transforms(false);
        EXPECT_EQ(loaded.nodes[2].world_matrix.translation(), float3(10, 5, 1)) << "transforms are the copy's own";
        copy.clear();
        EXPECT_EQ(copy.animations, nullptr);
    }
    EXPECT_EQ(buffers_alive(), alive) << "a copy frees nothing";

    // Whichever goes last frees them: the reader's model cleared first leaves them with the copy.
    model_data_t copy = loaded;
    loaded.set_render_list(nullptr);
    loaded.clear();
    EXPECT_EQ(buffers_alive(), alive);
    ASSERT_NE(copy.animations, nullptr);
    EXPECT_NE(copy.animations->find("wave"), nullptr);
    copy.clear();
    EXPECT_EQ(buffers_alive(), 0u);
}

// An instance holds its meshes and animations by counted reference: with its model's level released
// it still animates and draws what it shows (nothing freed is read), and the device buffers go with
// the instance.
TEST_F(Models, AnInstanceKeepsWhatItShowsThroughTheReleaseOfItsModelsLevel) {
    const std::vector<uint8_t> bytes = model_file_write(ship());
    binary_stream_t stream;
    stream.open_memory(bytes.data(), uint32_t(bytes.size()));
    qor3d::load_model("models/stage", stream, 2);
    auto instance = std::make_unique<model_data_t>();
    ASSERT_TRUE(qor3d::bind_model(*instance, "models/stage"));
    render_world_t world;
    instance->set_render_list(&world.models);
    const uint32_t alive = buffers_alive();
    ASSERT_EQ(alive, 6u);

    qor3d::release_resources(2);
    EXPECT_EQ(qor3d::model_record("models/stage"), nullptr);
    EXPECT_EQ(buffers_alive(), alive);
    EXPECT_TRUE(instance->animate("wave", 0.5f, true, stringhash(), 0, 0, false));
    instance->update_transforms(false);
    gpu().start_recording();
    qor3d::bone_matrix_source = instance->nodes;
    for (const model_node_t& node : instance->nodes)
        node.draw(opaque);
    EXPECT_EQ(gpu().recorded_draws().size(), 3u) << "the arm's two parts and the tail's";

    instance->set_render_list(nullptr);
    qor3d::bone_matrix_source = {};
    qorrender::reset_state_cache(); // the device lets go of the last part's buffers
    EXPECT_EQ(buffers_alive(), alive);
    instance.reset();
    EXPECT_EQ(buffers_alive(), 0u);
}

// Releasing a level destroys its models' meshes (their device buffers) and animation sets; so
// does the resources' shutdown for level 0.
TEST_F(Models, ReleasingALevelDestroysItsModelsMeshesAndShutdownLeavesNothing) {
    const std::vector<uint8_t> bytes = model_file_write(ship());
    for (auto [name, level] : {std::pair{"models/kept", 0u}, std::pair{"models/dropped", 2u}}) {
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        qor3d::load_model(name, stream, level);
    }
    ASSERT_NE(qor3d::find_model("models/dropped"), nullptr);
    EXPECT_EQ(buffers_alive(), 2 * 6u); // three parts with vertices and indices in each model
    qor3d::release_resources(1);
    EXPECT_EQ(qor3d::model_record("models/dropped"), nullptr);
    EXPECT_EQ(buffers_alive(), 6u);
    qor3d::resources_shutdown();
    EXPECT_EQ(buffers_alive(), 0u);
    EXPECT_EQ(qor3d::model_record("models/kept"), nullptr);
    // The fixture's tear-down shuts the device down and finds no device object left.
}

// The node draw puts its world matrix into "worldMtx" and each override into its register for the
// mesh's draw, and gives every overridden register back afterwards.
TEST_F(Models, TheNodeDrawSetsTheWorldMatrixAndOverridesAndGivesTheRegistersBack) {
    model_data_t model;
    ASSERT_TRUE(read_model(model, ship()));
    const uint32_t tint = qorrender::register_constant(fresh_name("tint"), 1);
    const uint32_t glow = qorrender::register_constant(fresh_name("glow"), 1);
    qorrender::constant_register(tint)[0] = {1, 1, 1, 1};
    qorrender::constant_register(glow)[0] = {2, 2, 2, 2};
    float4 tint_block[2] = {{0.5f, 0, 0, 1}, {}};
    float4 glow_block[2] = {{9, 9, 9, 9}, {}};
    float4 again_block[2] = {{7, 7, 7, 7}, {}};
    const shader_constant_overrides_t overrides = {{tint, tint_block}, {glow, glow_block}, {tint, again_block}};
    model_node_t& arm = model.nodes[1];
    arm.overrides = &overrides;

    // The vertex shader reads worldMtx into registers 0-3 and the two names into 4 and 5.
    const qor3d::material_t* hull = qor3d::find_material("hull.mtl");
    const uint32_t world = qorrender::engine_shader_names().world_mtx;
    for (auto& v : hull->passes[opaque].vertex_shader->variants) {
        v.constant_ranges = {{world, 0, 4}, {tint, 4, 1}, {glow, 5, 1}};
        v.first_register = 0;
        v.register_count = 6;
    }
    qor3d::bone_matrix_source = model.nodes;
    arm.draw(opaque);
    const auto& uploaded = gpu().state().vertex_constants;
    float4x4 sent;
    std::memcpy(sent.m, uploaded[0], 64);
    EXPECT_EQ(sent, arm.world_matrix);
    EXPECT_EQ(float4(uploaded[4][0], uploaded[4][1], uploaded[4][2], uploaded[4][3]), float4(7, 7, 7, 7));
    EXPECT_EQ(float4(uploaded[5][0], uploaded[5][1], uploaded[5][2], uploaded[5][3]), float4(9, 9, 9, 9));

    EXPECT_EQ(qorrender::constant_register(tint)[0], float4(1, 1, 1, 1)) << "given back, the first saving last";
    EXPECT_EQ(qorrender::constant_register(glow)[0], float4(2, 2, 2, 2));
    EXPECT_EQ(tint_block[1], float4(1, 1, 1, 1));
    EXPECT_EQ(glow_block[1], float4(2, 2, 2, 2));
    float4x4 world_now;
    std::memcpy(world_now.m, qorrender::constant_register(world, 4), 64);
    EXPECT_EQ(world_now, arm.world_matrix);

    // A node without a mesh still sets its matrix; its draw draws nothing.
    gpu().start_recording();
    model.nodes[0].draw(opaque);
    EXPECT_TRUE(gpu().recorded_draws().empty());
    std::memcpy(world_now.m, qorrender::constant_register(world, 4), 64);
    EXPECT_EQ(world_now, model.nodes[0].world_matrix);
}

// Every truncation, lying counts and flipped bytes of a model file, read under the sanitizers: the
// game's reader takes exactly the files the plain reader takes, and a damaged one leaves nothing.
TEST_F(Models, MutatedFilesAreReadWholeOrNotAtAll) {
    add_texture("textures/hull");
    const std::vector<uint8_t> good = model_file_write(ship());
    auto check = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
        model_file_t plain;
        const bool accepted = model_file_read(bytes.data(), bytes.size(), plain) == model_file_status::ok;
        model_data_t model;
        const bool whole = read_model(model, bytes);
        EXPECT_EQ(whole, accepted) << what;
        if (whole) {
            ASSERT_EQ(model.nodes.size(), plain.nodes.size()) << what;
            for (size_t i = 0; i < plain.nodes.size(); ++i)
                ASSERT_EQ(model.nodes[i].mesh != nullptr, plain.nodes[i].mesh.has_value()) << what;
            // Whatever was read can be transformed, animated and drawn.
            model.update_transforms(false);
            model.animate("wave", 0.7f, true, "fold", 0.2f, 0.5f, false);
            qor3d::bone_matrix_source = model.nodes;
            for (const model_node_t& n : model.nodes)
                n.draw(opaque);
            qor3d::bone_matrix_source = {};
            qorrender::reset_state_cache(); // the device lets go of the buffers it has bound
        } else {
            EXPECT_TRUE(model.nodes.empty()) << what;
        }
        model.clear();
        EXPECT_EQ(buffers_alive(), 0u) << what;
    };
    for (size_t n = 0; n < good.size(); ++n)
        check(std::vector<uint8_t>(good.begin(), good.begin() + long(n)), "cut to " + std::to_string(n));
    for (size_t at = 0; at + 4 <= good.size(); ++at)
        for (uint32_t lie : {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, 1u}) {
            std::vector<uint8_t> bytes = good;
            uint32_t v;
            std::memcpy(&v, bytes.data() + at, 4);
            v = lie == 1u ? v + 1 : lie;
            std::memcpy(bytes.data() + at, &v, 4);
            check(bytes, "word at " + std::to_string(at) + " := " + std::to_string(v));
        }
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0xFF;
        check(bytes, "byte " + std::to_string(at) + " flipped");
    }
    EXPECT_EQ(gpu().counters().misuses, 0u);
}

} // namespace
