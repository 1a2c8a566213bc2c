#include "Render/model_file.h"
#include "seeds/seed_registry.h"

namespace {

float4x4 moved(float x, float y, float z) {
    float4x4 m = float4x4::identity_matrix();
    m.translation() = {x, y, z};
    return m;
}

// FLOAT2 position, UBYTE4N blend weights (at byte 8, where skinning reads them), FLOAT2 texture
// coordinate: 20 bytes.
model_file_part_t part(uint32_t vertices, uint32_t indices, std::vector<uint32_t> bones, const char* material = "fuzz.mtl") {
    model_file_part_t p;
    p.vertex_count = vertices;
    p.format = uint64_t(0x02) | uint64_t(0x19) << 8 | uint64_t(0x42) << 16;
    p.vertex_data.assign(size_t(vertices) * 20, 0);
    for (uint32_t v = 0; v < vertices; ++v) {
        p.vertex_data[size_t(v) * 20 + 8] = 200;
        p.vertex_data[size_t(v) * 20 + 9] = uint8_t(v % 3 == 0 ? 55 : 0);
    }
    for (uint32_t i = 0; i < indices; ++i)
        p.indices.push_back(uint16_t(vertices ? i % vertices : i));
    p.material = material;
    p.bindings = {{"QOR_TEXTURE_DIFFUSE", "textures/fuzz"}, {"QOR_TEXTURE_NORMAL", "textures/missing"}};
    for (uint32_t n : bones) {
        qor3d::mesh_bone_t b;
        b.offset = moved(0, 1, 0);
        b.node = n;
        p.bones.push_back(b);
    }
    return p;
}

model_file_t ship() {
    model_file_t f;
    f.nodes.resize(4);
    f.nodes[0] = {std::nullopt, "root", moved(1, 0, 0), 4, 0xFFFFFFFF};
    f.nodes[1].name = "body";
    f.nodes[1].parent = 0;
    f.nodes[1].subtree = 2;
    f.nodes[1].mesh.emplace();
    f.nodes[1].mesh->bounds.min = {-1, -1, -1};
    f.nodes[1].mesh->bounds.max = {1, 1, 1};
    f.nodes[1].mesh->parts = {part(4, 6, {}), part(3, 3, {2, 3})};
    f.nodes[2] = {std::nullopt, "gun", moved(0, 0, 2), 1, 1};
    f.nodes[3].name = "tail";
    f.nodes[3].parent = 0;
    f.nodes[3].mesh.emplace();
    f.nodes[3].mesh->parts = {part(3, 3, {}, "other.mtl")};
    f.animations = {{"fire", 30, 1, {{2, {{0, 0, 0}, {0, 0, 1}}, {{0, 0, 0, 1}, {0, 0, -0.7071f, -0.7071f}}, {{1, 1, 1}}}}},
                    {"idle", 10, 2, {{0, {{0, 0, 0}}, {{0, 0, 0, 1}}, {{1, 1, 1}, {2, 2, 2}}}, {9, {}, {}, {}}}}};
    return f;
}

} // namespace

// Model files from the writer: nodes with and without meshes, skinned parts, bindings to a loaded and a
// missing texture, two animations; and the edges: no animations, an animation set without animations,
// parts of no vertices or indices, a format with an UNUSED code, a short and a long vertex block, a
// hidden subtree, another version, and a file cut short.
KD_FUZZ_SEEDS(model) {
    sink.add("ship.sph", model_file_write(ship()));

    model_file_t still = ship();
    still.animations.clear();
    sink.add("still.sph", model_file_write(still));
    still.has_animations = true;
    sink.add("empty_animation_set.sph", model_file_write(still));

    model_file_t edges = ship();
    model_file_part_t no_vertices = part(0, 3, {}), no_indices = part(3, 0, {1});
    model_file_part_t unused = part(3, 3, {});
    unused.format = 0x0100;
    unused.vertex_data.assign(12, 0);
    model_file_part_t short_block = part(4, 6, {}), long_block = part(4, 6, {});
    short_block.vertex_data.resize(30);
    long_block.vertex_data.resize(120, 7);
    edges.nodes[3].mesh->parts = {no_vertices, no_indices, unused, short_block, long_block};
    edges.nodes[1].subtree |= 0x80000000u;
    sink.add("edges.sph", model_file_write(edges));

    model_file_t old = ship();
    old.version = 7;
    sink.add("version7.sph", model_file_write(old));

    std::vector<uint8_t> cut = model_file_write(ship());
    cut.resize(cut.size() / 2);
    sink.add("cut.sph", cut);
}
