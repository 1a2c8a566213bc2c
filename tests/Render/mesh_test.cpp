/*
 * Checks how meshes are built from model file data and how they draw, using googletest and a
 * device that records draws and counts its live objects. The tests register materials and textures
 * by name, describe parts, wrap them with one_mesh and pass the result to read_model, because
 * names are resolved to materials and textures while reading. They then inspect the resulting
 * parts or call draw and look at slots, constant registers and recorded draws. Drawing also
 * depends on global state, namely the bone matrix source, the vertex shader variant index and the
 * state cache, so tests that change it put it back or reset it before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Platform/Gpu/gpu_system.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Render/device.h"
#include "Render/shader_cache.h"
#include "Render/shader_constants.h"
#include "model_fixture.h"

namespace {

namespace gpu = platform;

using Meshes = ModelTest;

// One node with a mesh of the given parts (bones may name nodes up to `extra_nodes`).
model_file_t one_mesh(std::vector<model_file_part_t> parts, uint32_t extra_nodes = 0) {
    // Builds a flat tree: node 0 is the root and holds the mesh, and the extra nodes are its
    // direct children. The root's subtree count includes itself, so extra_nodes = 3 gives four
    // nodes and a subtree of 4.
    model_file_t f;
    f.nodes.resize(1 + extra_nodes);
    f.nodes[0].subtree = 1 + extra_nodes;
    f.nodes[0].mesh.emplace();
    f.nodes[0].mesh->bounds.min = {-1, -1, -1};
    f.nodes[0].mesh->bounds.max = {1, 1, 1};
    f.nodes[0].mesh->parts = std::move(parts);
    for (uint32_t i = 1; i <= extra_nodes; ++i)
        f.nodes[i].parent = 0;
    return f;
}

// A model of a lower level keeps drawing a texture of a higher level that a scene switch released.
TEST_F(Meshes, ABindingKeepsItsTextureWhenTheTexturesLevelIsReleased) {
    add_material("plain.mtl", {opaque}, 0);
    // The texture belongs to level 1 while the material is added without a level, so releasing
    // level 1 below takes away only the texture's registration.
    add_texture("textures/scenery", 1);
    model_file_part_t part = plain_part("plain.mtl");
    part.bindings = {{"detail_map", "textures/scenery"}};
    model_data_t model;
    ASSERT_TRUE(read_model(model, one_mesh({part})));
    // Counted after reading, so the baseline already includes the scenery texture and any default
    // texture the reading created.
    const uint32_t textures = gpu::gpu_census(gpu::gpu_kind::texture);
    qor3d::release_resources(1);
    EXPECT_EQ(qor3d::find_texture("textures/scenery"), nullptr);
    EXPECT_EQ(gpu::gpu_census(gpu::gpu_kind::texture), textures) << "the binding still holds the texture";
    // Drawing puts the texture in its sampler slot, which is a second hold on it besides the
    // part's binding. Both have to go before the count can drop: clear() ends the binding, and the
    // cache reset ends the slot's use.
    model.nodes[0].mesh->draw(opaque);
    EXPECT_NE(qorrender::slot_texture(qorrender::register_sampler("detail_map", 1)), nullptr);
    model.clear();
    qorrender::reset_state_cache(); // the end of the frame unbinds it from the device
    EXPECT_EQ(gpu::gpu_census(gpu::gpu_kind::texture), textures - 1);
}

// Bindings from the file come first, in file order, and defaults for required samplers that are
// still unbound follow. The file names three textures, one is dropped because it isn't loaded, and
// two defaults are added, which makes four.
TEST_F(Meshes, RequiredSamplersLeftUnboundGetTheDefaultTextureAfterTheFileBindings) {
    // The mask 2 | 8 marks two samplers as required, and the results below show them to be diffuse
    // and opacity. The normal map isn't required, yet it is still bound because the file names it.
    add_material("needs_diffuse_opacity.mtl", {opaque}, 2 | 8);
    add_texture("textures/normal");
    add_texture("textures/detail");
    model_file_part_t part = plain_part("needs_diffuse_opacity.mtl");
    part.bindings = {{"QOR_TEXTURE_NORMAL", "textures/normal"},
                     {"QOR_TEXTURE_OPACITY", "textures/missing"}, // not loaded: dropped, the default fills in
                     {"detail_map", "textures/detail"}};
    model_data_t model;
    ASSERT_TRUE(read_model(model, one_mesh({part})));
    const qor3d::mesh_part_t& p = model.nodes[0].mesh->parts[0];
    const uint32_t diffuse = qorrender::register_sampler("QOR_TEXTURE_DIFFUSE", 1);
    const uint32_t normal = qorrender::register_sampler("QOR_TEXTURE_NORMAL", 1);
    const uint32_t opacity = qorrender::register_sampler("QOR_TEXTURE_OPACITY", 1);
    const uint32_t detail = qorrender::register_sampler("detail_map", 1);
    ASSERT_EQ(p.texture_bindings.size(), 4u);
    EXPECT_EQ(p.texture_bindings[0].slot, normal);
    EXPECT_EQ(p.texture_bindings[0].texture, qor3d::find_texture("textures/normal")->texture);
    EXPECT_EQ(p.texture_bindings[1].slot, detail);
    EXPECT_EQ(p.texture_bindings[1].texture, qor3d::find_texture("textures/detail")->texture);
    EXPECT_EQ(p.texture_bindings[2].slot, diffuse);
    EXPECT_EQ(p.texture_bindings[2].texture, qor3d::default_texture().texture);
    EXPECT_EQ(p.texture_bindings[3].slot, opacity);
    EXPECT_EQ(p.texture_bindings[3].texture, qor3d::default_texture().texture);

    // Drawing binds each texture to its slot.
    model.nodes[0].mesh->draw(opaque);
    EXPECT_EQ(qorrender::slot_texture(normal), qor3d::find_texture("textures/normal")->texture.get());
    EXPECT_EQ(qorrender::slot_texture(diffuse), qor3d::default_texture().texture.get());

    // Without a material nothing is required and nothing is drawn.
    model_data_t bare;
    // No material of this name was added. The read must still succeed, leaving a null material
    // that later code has to tolerate.
    ASSERT_TRUE(read_model(bare, one_mesh({plain_part("not_loaded.mtl")})));
    EXPECT_EQ(bare.nodes[0].mesh->parts[0].material, nullptr);
    EXPECT_TRUE(bare.nodes[0].mesh->parts[0].texture_bindings.empty());
}

// Bone lists of all parts merge into one list per mesh without duplicates: {2, 1}, {1, 3}, {3} and
// {} give {2, 1, 3}. The influence count is the largest number of nonzero weights found in a
// vertex, stored minus one, so {5, 7, 0, 0} gives 1 and four nonzero weights give 3.
TEST_F(Meshes, BoneNodesAreListedOnceInFirstSeenOrderAndInfluencesComeFromTheWeights) {
    add_material("skin.mtl", {opaque});
    const std::vector<model_file_part_t> parts = {
        skinned_part("skin.mtl", {{1, 0, 0, 0}, {5, 7, 0, 0}, {0, 0, 0, 0}}, {2, 1}),
        skinned_part("skin.mtl", {{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {1, 3}),
        skinned_part("skin.mtl", {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {3}),
        skinned_part("skin.mtl", {{1, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {}),
    };
    model_data_t model;
    ASSERT_TRUE(read_model(model, one_mesh(parts, 3)));
    const qor3d::mesh_t& mesh = *model.nodes[0].mesh;
    EXPECT_EQ(mesh.bone_nodes, (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_EQ(mesh.parts[0].influences_minus_one, 1u);
    EXPECT_EQ(mesh.parts[1].influences_minus_one, 3u);
    // All weights are zero here, so the stored value must stop at 0; subtracting one from a count
    // of zero would wrap around in an unsigned field.
    EXPECT_EQ(mesh.parts[2].influences_minus_one, 0u) << "no weights";
    EXPECT_EQ(mesh.parts[3].influences_minus_one, 0u) << "no bones";
    // The weights are looked at only with bones: the buffer was locked once to fill it.
    EXPECT_EQ(mesh.parts[3].vertices.buffer->lock_count, 1u);
    // One lock fills the buffer and a second reads the weights back, which happens because this
    // part has bones.
    EXPECT_EQ(mesh.parts[0].vertices.buffer->lock_count, 2u);

    // Vertices too small to hold weights at byte 8 are not looked at.
    model_file_part_t narrow = skinned_part("skin.mtl", {{1, 1, 0, 0}}, {0});
    // Four weight bytes starting at byte 8 need a vertex of at least 12 bytes. With 8-byte
    // vertices the read would run past the end of this single-vertex buffer, so the lock count
    // must stay at 1.
    narrow.format = 0x02; // FLOAT2: 8 bytes
    narrow.vertex_data.resize(8);
    // Only vertex 0 is left after the resize, so the indices have to be cut down to it as well.
    narrow.indices = {0, 0, 0};
    model_data_t small;
    ASSERT_TRUE(read_model(small, one_mesh({narrow})));
    EXPECT_EQ(small.nodes[0].mesh->parts[0].influences_minus_one, 0u);
    EXPECT_EQ(small.nodes[0].mesh->parts[0].vertices.buffer->lock_count, 1u);
}

TEST_F(Meshes, TheLayerMaskIsTheOrOfThePartMaterials) {
    // This reference is used again after b.mtl is added, so adding a material must not move the
    // ones already stored.
    qor3d::material_t& a = add_material("a.mtl", {opaque});
    add_material("b.mtl", {transparent});
    model_data_t model;
    ASSERT_TRUE(read_model(model, one_mesh({plain_part("a.mtl"), plain_part("b.mtl"), plain_part("none.mtl")})));
    qor3d::mesh_t& mesh = *model.nodes[0].mesh;
    // The part whose material isn't loaded adds no bits. With a single mesh in the tree, the
    // model's mask equals the mesh's.
    EXPECT_EQ(mesh.layer_mask, (1u << opaque) | (1u << transparent));
    EXPECT_EQ(model.layer_mask, mesh.layer_mask);
    // A swapped material shows once the flags are recomputed.
    mesh.parts[1].material = &a;
    mesh.update_material_flags();
    EXPECT_EQ(mesh.layer_mask, 1u << opaque);
}

// Skinned parts of 1 to 50 bones write offset x world of each bone's node into "bone_matrices" and
// draw with the caller's variant OR twice their influences minus one; more bones, or no instance
// being drawn, leave the registers as they were.
TEST_F(Meshes, SkinnedPartsUploadBoneMatricesAndChooseTheirVariantForTheDraw) {
    add_material("skin.mtl", {opaque});
    // Two nonzero weights store an influence value of 1, which contributes 2 to the variant index
    // when this part draws.
    model_file_part_t two = skinned_part("skin.mtl", {{9, 9, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {1, 2});
    two.bones[0].offset = translation(100, 0, 0);
    two.bones[1].offset.m[0][0] = 2;
    // The limit concerns the length of a part's bone list, not distinct nodes, so 51 entries
    // alternating between nodes 1 and 2 are enough to exceed it.
    std::vector<uint32_t> many(51);
    for (uint32_t i = 0; i < 51; ++i)
        many[i] = 1 + i % 2;
    const model_file_part_t fifty_one = skinned_part("skin.mtl", {{9, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, many);

    model_file_t file = one_mesh({two}, 2);
    file.nodes[1].local = translation(1, 2, 3);
    file.nodes[2].local = translation(0, 0, 7);
    model_data_t model;
    ASSERT_TRUE(read_model(model, file));
    model_data_t crowd;
    ASSERT_TRUE(read_model(crowd, one_mesh({fifty_one}, 2)));

    // 200 registers hold 50 matrices of four float4 rows each, the full size of the bone array.
    float4* bones = qorrender::constant_register(qorrender::engine_shader_names().bone_matrices, 200);
    ASSERT_NE(bones, nullptr);
    // No expected matrix contains a row of -1, so a register that still reads -1 was not written.
    auto poison = [&] { std::fill_n(bones, 200, float4(-1, -1, -1, -1)); };
    const qor3d::material_t* skin = qor3d::find_material("skin.mtl");
    const qorrender::vertex_shader_t* shader = skin->passes[opaque].vertex_shader;

    gpu().start_recording();
    qorrender::vertex_shader_variant_index = 4;
    poison();
    qor3d::bone_matrix_source = model.nodes;
    model.nodes[0].mesh->draw(opaque);
    // The part's own variant bits apply only during its draw. The caller's 4 must come back, or
    // the next part would inherit 4 | 2 = 6.
    EXPECT_EQ(qorrender::vertex_shader_variant_index, 4) << "restored after the draw";
    EXPECT_EQ(qorrender::current_vertex_variant(), &shader->variants[4 | 2]);
    float4x4 first, second;
    // One matrix is 64 bytes, or four registers, so the second bone starts at register 4 and
    // register 8 is the first that two bones leave alone.
    std::memcpy(first.m, bones, 64);
    std::memcpy(second.m, bones + 4, 64);
    // The bone's offset of 100 along x and its node's translation of (1, 2, 3) combine to (101, 2,
    // 3).
    EXPECT_EQ(first, translation(101, 2, 3));
    float4x4 expected = translation(0, 0, 7);
    expected.m[0][0] = 2;
    EXPECT_EQ(second, expected);
    EXPECT_EQ(bones[8], float4(-1, -1, -1, -1));

    poison();
    crowd.update_transforms(false);
    qor3d::bone_matrix_source = crowd.nodes;
    crowd.nodes[0].mesh->draw(opaque);
    EXPECT_EQ(bones[0], float4(-1, -1, -1, -1)) << "51 bones upload nothing";
    // The variant moving from 6 to 4 proves the part was drawn with its single influence, even
    // though no matrices were uploaded.
    EXPECT_EQ(qorrender::current_vertex_variant(), &shader->variants[4 | 0]);

    qor3d::bone_matrix_source = {};
    model.nodes[0].mesh->draw(opaque);
    EXPECT_EQ(bones[0], float4(-1, -1, -1, -1)) << "no instance being drawn";
    EXPECT_EQ(gpu().recorded_draws().size(), 3u) << "each part draws all the same";
    // The index is global, so leaving 4 here would change the variant chosen in later tests.
    qorrender::vertex_shader_variant_index = 0;
}

// The engine's skinning constant (float4x4 bone_matrices[50], 3,200 bytes) sits in a constant table
// of about a hundred bytes: the shader loads from its cache file, and a skinned part draws with its
// bone matrices in the registers the shader reads.
TEST_F(Meshes, ASkinnedShaderFromTheCacheDrawsWithTheBoneMatrices) {
    constexpr const char* source = "float4 main() : POSITION { return 0; } // skinned";
    gpu::shader_code_layout_t layout;
    // The array covers 50 elements of 4 registers, starting at register 4, so it occupies c4 to
    // c203.
    layout.constants = {{"bone_matrices", gpu::register_set::float4, 4, 200, gpu::parameter_class::matrix_columns,
                         gpu::parameter_type::float_, 4, 4, 50, {}}};
    layout.inputs = {{gpu::gpu_declusage::position, 0, 0},
                     {gpu::gpu_declusage::blendweight, 0, 1},
                     {gpu::gpu_declusage::texcoord, 0, 2}};
    // The file has to exist before the load below, under a name made from the same source text and
    // entry point; a difference in either would miss it.
    folder_.write(qor3d::shader_cache_file_name("vs_3_0", source, "vs_skinned", 0), gpu::shader_code_write(layout));
    auto skinned = std::make_unique<qorrender::vertex_shader_t>();
    qor3d::vertex_shader_load(*skinned, source, "vs_skinned", 1);
    ASSERT_NE(skinned->flags & qorrender::shader_flag::loaded, 0u);
    ASSERT_TRUE(skinned->variants[0].shader);
    ASSERT_EQ(skinned->variants[0].constant_ranges.size(), 1u);
    EXPECT_EQ(skinned->variants[0].constant_ranges[0].global_register,
              qorrender::engine_shader_names().bone_matrices);
    EXPECT_EQ(skinned->variants[0].constant_ranges[0].count, 200u);

    qor3d::material_t& material = add_material("skinned.mtl", {opaque});
    // The pass keeps a plain pointer, so the shader object must stay alive for as long as this
    // material is drawn.
    material.passes[opaque].vertex_shader = skinned.get();
    // One nonzero weight per vertex keeps the influence value at 0, which selects variant 0, the
    // one taken from the cache file.
    model_file_part_t part = skinned_part("skinned.mtl", {{255, 0, 0, 0}, {255, 0, 0, 0}, {255, 0, 0, 0}}, {1});
    part.bones[0].offset = translation(0, 0, 5);
    model_file_t file = one_mesh({part}, 1);
    file.nodes[1].local = translation(1, 2, 3);
    model_data_t model;
    ASSERT_TRUE(read_model(model, file));
    model.update_transforms(false);

    gpu().start_recording();
    qor3d::bone_matrix_source = model.nodes;
    model.nodes[0].draw(opaque);
    qor3d::bone_matrix_source = {};
    ASSERT_EQ(gpu().recorded_draws().size(), 1u);
    const gpu::gpu_draw_record_t& draw = gpu().recorded_draws()[0];
    EXPECT_EQ(draw.vertex_shader, skinned->variants[0].shader->id());
    const float* last_row = gpu().draw_constant(draw, false, 7); // c4-c7: the first bone, its translation last
    ASSERT_NE(last_row, nullptr);
    // The offset (0, 0, 5) and the node's translation (1, 2, 3) add up to (1, 2, 8), with 1 as the
    // last component.
    EXPECT_EQ(float4(last_row[0], last_row[1], last_row[2], last_row[3]), float4(1, 2, 8, 1));
    EXPECT_NE(gpu().draw_constant(draw, false, 203), nullptr) << "all fifty bones are read";
    EXPECT_EQ(gpu().draw_constant(draw, false, 204), nullptr);
    qorrender::reset_state_cache(); // the shader object goes before the fixture's
}

// The triangle count is rounded down: 7 indices give 2 triangles with one index left over, and 2
// indices give none, which skips the draw.
TEST_F(Meshes, APartDrawsItsIndexCountOverThreeTrianglesOnlyInLayersWithAPass) {
    add_material("opaque.mtl", {opaque});
    model_data_t model;
    ASSERT_TRUE(read_model(model, one_mesh({plain_part("opaque.mtl", 5, 7), plain_part("opaque.mtl", 4, 2)})));
    gpu().start_recording();
    model.nodes[0].mesh->draw(transparent);
    model.nodes[0].mesh->draw(40); // no such pass at all
    EXPECT_TRUE(gpu().recorded_draws().empty());
    model.nodes[0].mesh->draw(opaque);
    ASSERT_EQ(gpu().recorded_draws().size(), 1u) << "two indices make no triangle, so no draw";
    const gpu::gpu_draw_record_t& d = gpu().recorded_draws()[0];
    EXPECT_TRUE(d.indexed);
    EXPECT_EQ(d.primitive_type, gpu::gpu_pt::triangle_list);
    EXPECT_EQ(d.primitive_count, 2u);
    EXPECT_EQ(d.num_vertices, 5u);
    EXPECT_EQ(d.base_vertex, 0);
    EXPECT_EQ(d.start, 0u);
    // Both parts share a material, so the buffer ids confirm that the one recorded draw came from
    // the first part.
    EXPECT_EQ(d.indices, model.nodes[0].mesh->parts[0].indices.buffer->id());
    EXPECT_EQ(d.streams[0].buffer, model.nodes[0].mesh->parts[0].vertices.buffer->id());
    EXPECT_EQ(d.streams[0].stride, 12u);
}

// An UNUSED code inside a format takes no bytes and no element; a part without vertices or indices
// makes no call the device would refuse. (Indices without vertices are damage: each reaches past.)
TEST_F(Meshes, UnusedCodesAndPartsWithoutBuffersDrawWithoutRefusals) {
    add_material("opaque.mtl", {opaque});
    model_file_part_t gap = plain_part("opaque.mtl", 3, 3);
    // Codes are read from the low end of the value upwards, so the zero code comes before the 1.
    gap.format = 0x0100; // UNUSED, then a FLOAT1 position
    // Twelve bytes are three vertices of 4 bytes, which matches the stride checked below, where
    // UNUSED adds nothing.
    gap.vertex_data.assign(12, 0);
    model_file_part_t no_vertices = plain_part("opaque.mtl", 0, 0);
    model_file_part_t no_indices = plain_part("opaque.mtl", 3, 0);
    model_data_t model;
    ASSERT_TRUE(read_model(model, one_mesh({gap, no_vertices, no_indices})));
    EXPECT_EQ(model.nodes[0].mesh->parts[1].vertices.buffer, nullptr);
    gpu().start_recording();
    model.nodes[0].mesh->draw(opaque);
    ASSERT_EQ(gpu().recorded_draws().size(), 1u);
    EXPECT_NE(gpu().recorded_draws()[0].declaration, 0u);
    EXPECT_EQ(gpu().recorded_draws()[0].streams[0].stride, 4u);
    // The draw count alone would not reveal a call that the device turned down, so the refusal and
    // misuse counters are checked too.
    EXPECT_EQ(gpu().counters().refused, 0u);
    EXPECT_EQ(gpu().counters().misuses, 0u);
}

} // namespace
