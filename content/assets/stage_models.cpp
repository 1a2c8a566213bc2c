// The models of the default stage ("scenes/stage_reef"), built of boxes in the lit material: the
// player's ship and the second player's, the enemies (a flyer with a gun mount, a mine, a cannon with intact and damaged
// geometry, a worm whose segments are bones, the boss with two gun mounts and a flash node), the
// gate that opens once the boss is down, the reef (drawn, and the triangle-mesh collider's geometry),
// the debris pieces and the sea around them.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets.h"
#include "box_mesh.h"

namespace content {

namespace {

struct box_t {
    float3 half;
    float3 centre{0, 0, 0};
};

// A node with a mesh of those boxes, one part in the lit material (or another) with that texture.
model_file_node_t box_node(const std::string& name, std::initializer_list<box_t> boxes, const char* texture,
                           uint32_t parent = 0xFFFFFFFF, const float3& at = {0, 0, 0},
                           const char* material = "lit.mtl") {
    model_file_part_t part;
    aabb_t bounds;
    for (const box_t& b : boxes) {
        add_box(part, b.half, b.centre);
        bounds.merge({b.centre - b.half, b.centre + b.half});
    }
    part.material = material;
    part.bindings.push_back({"QOR_TEXTURE_DIFFUSE", texture});
    model_file_node_t node;
    node.name = name;
    node.parent = parent;
    node.local.translation() = at;
    node.mesh.emplace();
    node.mesh->bounds = bounds;
    node.mesh->parts.push_back(part);
    return node;
}

// A node without geometry: a mount, a bone or a marker.
model_file_node_t marker(const std::string& name, uint32_t parent, const float3& at) {
    model_file_node_t node;
    node.name = name;
    node.parent = parent;
    node.local.translation() = at;
    return node;
}

// Subtree sizes from the parents (parents come before their children).
void close_tree(model_file_t& m) {
    for (model_file_node_t& n : m.nodes)
        n.subtree = 1;
    for (size_t i = m.nodes.size(); i-- > 1;)
        if (m.nodes[i].parent < i)
            m.nodes[m.nodes[i].parent].subtree += m.nodes[i].subtree;
}

void write_model(const stage_t& stage, const char* name, model_file_t m) {
    close_tree(m);
    stage.write(data_package, name, model_file_write(m));
}

constexpr const char* hull = "textures/stage/hull";
constexpr const char* enemy = "textures/stage/enemy";
constexpr const char* rock = "textures/stage/rock";

// The ship flies along +x: a long body, two wings and a tail fin.
model_file_t ship() {
    model_file_t m;
    m.nodes.push_back(box_node("ship", {{{6, 1.5f, 2}}, {{2, 0.4f, 6}, {-1, 0, 0}}, {{1.5f, 2, 0.3f}, {-5, 2, 0}}}, hull));
    return m;
}

// The plane the second ship of co-op and versus play flies (plane 8): the game shows it at a third of its
// size, so it is built three times as large as the ship, with a wider body and two gun pods. Its metal
// material takes the player's paint colour in versus play.
model_file_t gunship() {
    model_file_t m;
    m.nodes.push_back(box_node("gunship",
                               {{{18, 5, 7}}, {{7, 1.2f, 19}, {-3, 0, 0}}, {{4.5f, 6, 1}, {-15, 6, 0}},
                                {{6, 2, 2}, {6, -4, 15}}, {{6, 2, 2}, {6, -4, -15}}},
                               hull, 0xFFFFFFFF, {0, 0, 0}, "lit_metal.mtl"));
    return m;
}

// The enemies face -x, towards the ship; "weapon01" is their gun mount at the nose.
model_file_t flyer() {
    model_file_t m;
    m.nodes.push_back(box_node("flyer", {{{4, 1.5f, 3}}, {{1, 0.3f, 6}, {1, 0, 0}}}, enemy));
    m.nodes.push_back(marker("weapon01", 0, {-5, 0, 0}));
    return m;
}

model_file_t mine() {
    model_file_t m;
    m.nodes.push_back(box_node("mine", {{{3, 3, 3}}, {{4.5f, 0.8f, 0.8f}}, {{0.8f, 4.5f, 0.8f}}, {{0.8f, 0.8f, 4.5f}}}, enemy));
    return m;
}

// A gun on a raft: the intact turret "ep01" is swapped for "damaged01" when shot down.
model_file_t cannon() {
    model_file_t m;
    m.nodes.push_back(box_node("raft", {{{8, 1, 8}}}, rock));
    m.nodes.push_back(box_node("ep01", {{{3, 3, 3}, {0, 4, 0}}, {{4, 0.8f, 0.8f}, {-5, 5, 0}}}, enemy, 0));
    m.nodes.push_back(box_node("damaged01", {{{3, 1, 3}, {0, 2, 0}}}, rock, 0));
    m.nodes.push_back(marker("weapon01", 0, {-9, 5, 0}));
    return m;
}

// A head and six segments, each a bone of its own under the root, trailing along +x.
model_file_t worm() {
    model_file_t m;
    m.nodes.push_back(marker("worm", 0xFFFFFFFF, {0, 0, 0}));
    for (int i = 0; i < 7; ++i) {
        const float r = i == 0 ? 3.5f : 3.0f - 0.25f * float(i);
        m.nodes.push_back(box_node("seg" + std::to_string(i), {{{r, r, r}}}, enemy, 0, {7.0f * float(i), 0, 0}));
    }
    return m;
}

// The boss: a hull with two gun mounts and the flash node that lights when it takes fire.
model_file_t boss() {
    model_file_t m;
    m.nodes.push_back(box_node("boss", {{{10, 6, 8}}, {{4, 10, 2}, {4, 0, 0}}}, enemy));
    m.nodes.push_back(marker("weapon01", 0, {-11, 4, 0}));
    m.nodes.push_back(marker("weapon02", 0, {-11, -4, 0}));
    m.nodes.push_back(box_node("villog01", {{{2, 2, 2}, {-10, 0, 0}}}, hull, 0));
    return m;
}

// Two leaves that slide apart vertically over two seconds ("open").
model_file_t gate() {
    model_file_t m;
    m.nodes.push_back(marker("gate", 0xFFFFFFFF, {0, 0, 0}));
    m.nodes.push_back(box_node("upper", {{{4, 20, 20}}}, rock, 0, {0, 20, 0}));
    m.nodes.push_back(box_node("lower", {{{4, 20, 20}}}, rock, 0, {0, -20, 0}));
    model_file_animation_t open;
    open.name = "open";
    open.rate = 10.0f;
    open.length = 2.0f;
    for (uint32_t node : {1u, 2u}) {
        model_file_track_t t;
        t.node = node;
        const float sign = node == 1 ? 1.0f : -1.0f;
        for (int k = 0; k <= 20; ++k)
            t.positions.push_back({0, sign * (20.0f + 2.0f * float(k)), 0});
        t.rotations = {{0, 0, 0, 1}};
        t.scales = {{1, 1, 1}};
        open.tracks.push_back(t);
    }
    m.has_animations = true;
    m.animations.push_back(open);
    return m;
}

// The reef under and above the flight: a long floor with ridges and a few pillars, drawn and used as
// the stage's solid geometry. It breaks off for open water from 2,800 to 3,600 (28 to 36 s of flight),
// where the cannon floats.
model_file_t reef() {
    model_file_t m;
    m.nodes.push_back(marker("reef", 0xFFFFFFFF, {0, 0, 0}));
    for (int i = 0; i < 12; ++i) {
        if (i == 4)
            continue;
        const float x = 800.0f * float(i);
        const float ridge = 6.0f + 4.0f * std::fabs(std::sin(float(i) * 1.7f));
        m.nodes.push_back(box_node("floor" + std::to_string(i),
                                   {{{400, 5, 20}, {x, -40, 0}}, {{40, ridge, 18}, {x + 200, -35 + ridge, 0}},
                                    {{6, 12, 6}, {x + 500, 32, 20}}},
                                   rock, 0));
    }
    return m;
}

// A flat grid in the plane y = 0, x from x0 and z from z0 in steps of `step`, `columns` by `rows`
// cells, wound as the culling keeps it seen from above; its positions alone.
model_file_part_t grid(float x0, float z0, float step, uint32_t columns, uint32_t rows, const char* material) {
    model_file_part_t part;
    part.format = 0x03; // position FLOAT3
    std::vector<float> positions;
    for (uint32_t r = 0; r <= rows; ++r)
        for (uint32_t c = 0; c <= columns; ++c)
            positions.insert(positions.end(), {x0 + step * float(c), 0.0f, z0 + step * float(r)});
    part.vertex_count = uint32_t(positions.size() / 3);
    part.vertex_data.resize(positions.size() * sizeof(float));
    std::memcpy(part.vertex_data.data(), positions.data(), part.vertex_data.size());
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c) {
            const uint16_t a = uint16_t(r * (columns + 1) + c), b = uint16_t(a + columns + 1);
            for (uint16_t i : {a, b, uint16_t(b + 1), a, uint16_t(b + 1), uint16_t(a + 1)})
                part.indices.push_back(i);
        }
    part.material = material;
    return part;
}

// The sea the stage flies over, drawn with the ocean's material (the model is placed at the water's
// level): a fine grid near the flight, whose vertices the waves raise, and a coarse one from 200 on to
// past the fog's end, where the eye is farther than the waves reach (ocean.hlsl flattens them beyond
// 300), so the two meet without a crack. Tiles along the flight, so that the frame draws only those in
// view; each node's bounds leave room for the waves.
model_file_t sea() {
    model_file_t m;
    m.nodes.push_back(marker("sea", 0xFFFFFFFF, {0, 0, 0}));
    const auto tile = [&](const std::string& name, float x0, float z0, float step, uint32_t columns, uint32_t rows) {
        model_file_node_t node;
        node.name = name;
        node.parent = 0;
        node.mesh.emplace();
        node.mesh->bounds = {{x0, -30, z0}, {x0 + step * float(columns), 30, z0 + step * float(rows)}};
        node.mesh->parts.push_back(grid(x0, z0, step, columns, rows, "ocean.mtl"));
        m.nodes.push_back(std::move(node));
    };
    for (int i = 0; i < 60; ++i)
        tile("near" + std::to_string(i), -3000.0f + 250.0f * float(i), -150.0f, 10.0f, 25, 35);
    for (int i = 0; i < 6; ++i)
        tile("far" + std::to_string(i), -3000.0f + 2500.0f * float(i), 200.0f, 250.0f, 10, 6);
    return m;
}

// Eight rock pieces of different shapes.
model_file_t debris() {
    model_file_t m;
    m.nodes.push_back(marker("debris", 0xFFFFFFFF, {0, 0, 0}));
    for (int i = 0; i < 8; ++i) {
        const float a = 1.0f + 0.3f * float(i % 3), b = 1.0f + 0.4f * float((i + 1) % 4);
        m.nodes.push_back(box_node("rock" + std::to_string(i), {{{a, b, 1.5f}}, {{b * 0.6f, a * 0.5f, 2}, {0.5f, 0, 0}}},
                                   rock, 0, {float(i) * 6.0f, 0, 0}));
    }
    return m;
}

} // namespace

void make_stage_models(const stage_t& stage) {
    write_model(stage, "models/stage/ship.sph", ship());
    write_model(stage, "models/stage/gunship.sph", gunship());
    write_model(stage, "models/stage/flyer.sph", flyer());
    write_model(stage, "models/stage/mine.sph", mine());
    write_model(stage, "models/stage/cannon.sph", cannon());
    write_model(stage, "models/stage/worm.sph", worm());
    write_model(stage, "models/stage/boss.sph", boss());
    write_model(stage, "models/stage/gate.sph", gate());
    write_model(stage, "models/stage/reef.sph", reef());
    write_model(stage, "models/stage/debris.sph", debris());
    write_model(stage, "models/stage/sea.sph", sea());
}

} // namespace content
