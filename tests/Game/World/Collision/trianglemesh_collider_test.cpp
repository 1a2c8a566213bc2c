/*
 * Checks how a mesh collider turns a loaded model into triangle parts and registers itself with
 * the stage, using a real render device and resource cache. Each test builds a small model in
 * memory, loads it under a name, then creates a stage whose collider names that model and builds
 * on activation. The results are read from the collider's parts, from the stage's list of mesh
 * colliders and from segments cast through the stage. The model has to be loaded before the
 * activation that is meant to build from it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Game/World/Collision/trianglemesh_collider.h"
#include "Platform/Gpu/gpu_system.h"
#include "Render/mesh.h"
#include "Render/model_data.h"
#include "Render/model_file.h"
#include "Render/render_fixture.h"
#include "Render/resources.h"
#include "collision_fixture.h"
#include "support/model_load.h"

namespace {

// A piece of a model mesh: positions in vertices of `stride` bytes (12 position only, 20 with a
// texture coordinate after it, 8 a 2D position).
model_file_part_t piece(const std::vector<float3>& positions, const std::vector<uint16_t>& indices,
                        uint32_t stride = 12) {
    model_file_part_t p;
    p.vertex_count = uint32_t(positions.size());
    p.format = stride == 8 ? 0x02 : stride == 20 ? (0x03 | 0x42 << 8) : 0x03;
    p.vertex_data = vertex_bytes(positions, stride);
    p.indices = indices;
    p.material = "materials/none";
    return p;
}

// A square facing -z in z = 0, corners +-1 around (x, y): four positions and two triangles.
model_file_part_t square_piece(float x, float y, uint32_t stride = 12) {
    std::vector<float3> positions;
    std::vector<uint16_t> indices;
    add_square(positions, indices, 0.0f, 1.0f, {x, y, 0});
    return piece(positions, indices, stride);
}

// The parent is node 0, the root that model_of puts first. The bounds are fixed and wider than the
// pieces, so a test can tell bounds taken from the node from bounds worked out from the vertices.
model_file_node_t mesh_node(const char* name, const float3& at, std::vector<model_file_part_t> pieces) {
    model_file_node_t n;
    n.name = name;
    n.parent = 0;
    n.local.translation() = at;
    n.mesh.emplace();
    n.mesh->bounds.min = {-20, -20, -1};
    n.mesh->bounds.max = {20, 20, 1};
    n.mesh->parts = std::move(pieces);
    return n;
}

// A root without a mesh and the nodes given after it.
model_file_t model_of(std::vector<model_file_node_t> children) {
    model_file_t f;
    f.nodes.resize(1);
    f.nodes[0].name = "root";
    // The count includes the root itself: three children give 4.
    f.nodes[0].subtree = uint32_t(children.size() + 1);
    for (model_file_node_t& n : children)
        f.nodes.push_back(std::move(n));
    return f;
}

// Resources need the started device, so they are set up after it and shut down before it. The
// stage goes first in teardown, while the resources its entities may use still exist.
class TrianglemeshCollider : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
        qor3d::resources_init("render");
    }
    void TearDown() override {
        // A test that stops early at a failed assertion could leave the fault on, so it is cleared
        // before anything else is torn down.
        platform::gpu_faults().fail_lock = false;
        stage.reset();
        qor3d::resources_shutdown();
        RenderTest::TearDown();
    }

    // The assertion returns from this helper alone; the calling test carries on after a failed
    // load.
    static void load(const char* name, const model_file_t& file) {
        load_model_file(stringhash(name), file);
        ASSERT_NE(qor3d::model_record(stringhash(name)), nullptr);
    }
    // A stage with the mesh collider "m" of that model.
    kdr_trianglemesh_collider_t* make(const char* model) {
        // Assigning the new stage directly would construct it while the old one still lived, and
        // the fixture owns process-wide state. Pointers from an earlier make are dead after this.
        // The name passed in has no extension: "models/level" is loaded as such and asked for as
        // "models/level.sph".
        stage.reset();
        stage = std::make_unique<collision_stage_t>(std::string(R"("kdr_trianglemesh_collider_t": {"name": "m",
            "collider_object": ")") + model + ".sph\"}");
        return stage->find<kdr_trianglemesh_collider_t>("m");
    }
    bool segment(float3& point, const float3& from, const float3& to) {
        float3 normal;
        return stage->stage->segment_hits_geometry(point, normal, from, to);
    }

    std::unique_ptr<collision_stage_t> stage;
};

TEST_F(TrianglemeshCollider, OnePartPerMeshedNodeWithItsPiecesPlacedByTheNode) {
    model_file_node_t empty;
    empty.name = "empty";
    empty.parent = 0;
    load("models/level", model_of({mesh_node("wall", {0, 0, 10}, {square_piece(0, 0), square_piece(5, 0, 20)}),
                                   empty, mesh_node("floor", {0, -5, 0}, {square_piece(0, 0)})}));
    kdr_trianglemesh_collider_t* m = make("models/level");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->built);
    ASSERT_EQ(m->parts.size(), 2u);
    EXPECT_EQ(stage->stage->mesh_colliders, (std::vector<kdr_trianglemesh_collider_t*>{m}));
    const trimesh_part_t& wall = m->parts[0];
    EXPECT_EQ(wall.collider, m);
    // The node's offset stays in the part matrix and the vertices stay in node space, so vertex 5
    // below has z 0, not 10. The bounds do include the offset: -1 + 10 = 9.
    EXPECT_EQ(wall.part_matrix.translation(), (float3{0, 0, 10}));
    EXPECT_EQ(wall.vertices.size(), 8u);
    EXPECT_EQ(wall.vertices[5], (float3{-1 + 5, 1, 0})) << "the 20-byte piece read position by position";
    EXPECT_EQ(wall.triangles.size(), 4u);
    EXPECT_EQ(wall.bounds_min.xyz(), (float3{-20, -20, 9}));

    // The second piece's triangles name its own vertices after the first piece's.
    float3 point;
    // At x = 5.5 the segment meets just the second square, which spans 4 to 6; the first spans -1
    // to 1.
    ASSERT_TRUE(segment(point, {5.5f, 0.5f, 0}, {5.5f, 0.5f, 20}));
    expect_near3(point, {5.5f, 0.5f, 10}, 1e-5f);
    ASSERT_TRUE(segment(point, {0.5f, -4.5f, -5}, {0.5f, -4.5f, 5}));
    expect_near3(point, {0.5f, -4.5f, 0}, 1e-5f, "the floor");

    // The collider carries its shape when it moves.
    float4x4 moved = float4x4::identity_matrix();
    moved.translation() = {100, 0, 0};
    m->set_local_matrix(moved);
    EXPECT_FALSE(segment(point, {5.5f, 0.5f, 0}, {5.5f, 0.5f, 20}));
    ASSERT_TRUE(segment(point, {105.5f, 0.5f, 0}, {105.5f, 0.5f, 20}));
    expect_near3(point, {105.5f, 0.5f, 10}, 1e-4f);
}

// A collider without its model stays out of the stage's list, and deactivating it in that state
// must leave the list empty. Loading the model later is not enough by itself: the second activate
// does the build.
TEST_F(TrianglemeshCollider, AnUnknownModelLeavesItUnbuiltAndTheNextActivationTriesAgain) {
    kdr_trianglemesh_collider_t* m = make("models/later");
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->built);
    EXPECT_TRUE(stage->stage->mesh_colliders.empty());
    m->deactivate();
    EXPECT_TRUE(stage->stage->mesh_colliders.empty());

    load("models/later", model_of({mesh_node("wall", {0, 0, 0}, {square_piece(0, 0)})}));
    m->activate(false);
    EXPECT_TRUE(m->built);
    EXPECT_EQ(m->parts.size(), 1u);
    EXPECT_EQ(stage->stage->mesh_colliders.size(), 1u);
}

// Unlike an unknown model, a model without meshes counts as built and is registered, with no parts
// to hit.
TEST_F(TrianglemeshCollider, MeshlessNodesGiveARegisteredColliderNeverHit) {
    model_file_node_t n;
    n.name = "marker";
    n.parent = 0;
    load("models/markers", model_of({n}));
    kdr_trianglemesh_collider_t* m = make("models/markers");
    EXPECT_TRUE(m->built);
    EXPECT_TRUE(m->parts.empty());
    EXPECT_EQ(stage->stage->mesh_colliders.size(), 1u);
    float3 point;
    EXPECT_FALSE(segment(point, {0, 0, -100}, {0, 0, 100}));
}

TEST_F(TrianglemeshCollider, PiecesThatCannotBeReadAreSkipped) {
    // A 2D-position piece (stride 8) between two good ones.
    load("models/mixed", model_of({mesh_node("wall", {0, 0, 0},
                                              {square_piece(0, 0), square_piece(3, 0, 8), square_piece(6, 0)})}));
    kdr_trianglemesh_collider_t* m = make("models/mixed");
    ASSERT_EQ(m->parts.size(), 1u);
    // Two good pieces of four vertices each. The skipped piece adds none, so the third piece's
    // indices are shifted by 4, not 8.
    EXPECT_EQ(m->parts[0].vertices.size(), 8u);
    float3 point;
    EXPECT_TRUE(segment(point, {6.5f, 0, -1}, {6.5f, 0, 1})) << "its indices count past the skipped piece";
    EXPECT_FALSE(segment(point, {3.5f, 0, -1}, {3.5f, 0, 1}));

    // Failing locks: no piece is read, so the part has no triangles and is left out.
    load("models/locked", model_of({mesh_node("wall", {0, 0, 0}, {square_piece(0, 0)})}));
    // The fault is switched on after the load and off right after make, so it covers the
    // collider's build and not the model's creation.
    platform::gpu_faults().fail_lock = true;
    m = make("models/locked");
    platform::gpu_faults().fail_lock = false;
    EXPECT_TRUE(m->built);
    EXPECT_TRUE(m->parts.empty());
}

TEST_F(TrianglemeshCollider, LyingCountsAndIndicesPastTheVerticesReadNothingOutside) {
    load("models/lying", model_of({mesh_node("wall", {0, 0, 0}, {square_piece(0, 0), square_piece(3, 0)})}));
    // Node 0 is the root, so the wall is node 1. The loaded record is altered in place, before the
    // collider reads it.
    qor3d::mesh_t& mesh = *qor3d::model_record(stringhash("models/lying"))->nodes[1].mesh;
    // The first piece claims far more than its buffers hold.
    mesh.parts[0].vertices.vertex_count = 100000;
    mesh.parts[0].indices.index_count = 1000000;
    // The second names vertices it does not have.
    if (uint16_t* indices = mesh.parts[1].indices.lock()) {
        // The piece has vertices 0 to 3, so the triangle 0, 1, 4 is dropped. The triangle 3, 2, 0
        // is kept and shifted by the first piece's four vertices to 7, 6, 4. With the first
        // piece's two triangles that makes three.
        const uint16_t bad[6] = {0, 1, 4, 3, 2, 0};
        std::memcpy(indices, bad, sizeof bad);
        mesh.parts[1].indices.unlock();
    }
    kdr_trianglemesh_collider_t* m = make("models/lying");
    // The true counts of a square go back before the assertions, which may leave the test, so that
    // the resources are shut down with a consistent record.
    mesh.parts[0].vertices.vertex_count = 4;
    mesh.parts[0].indices.index_count = 6;
    ASSERT_EQ(m->parts.size(), 1u);
    EXPECT_EQ(m->parts[0].vertices.size(), 8u);
    ASSERT_EQ(m->parts[0].triangles.size(), 3u);
    EXPECT_EQ(m->parts[0].triangles[2], (trimesh_part_t::triangle_t{7, 6, 4}));
}

TEST_F(TrianglemeshCollider, APieceThatWouldPass65536VerticesIsLeftOutWithThoseAfterIt) {
    // Makes a piece of n + 4 vertices: a square and n filler points that no triangle names.
    // add_square numbers its corners from n, so n is subtracted from the indices and the corners
    // are moved to the front to match.
    auto big = [](uint32_t n, float x) {
        std::vector<float3> positions(n, float3{x, 0, 0});
        std::vector<uint16_t> indices;
        add_square(positions, indices, 0.0f, 1.0f, {x, 0, 0});
        for (uint16_t& i : indices)
            i = uint16_t(i - n);
        // The square's vertices first, so its triangles name 0 to 3.
        std::vector<float3> ordered(positions.end() - 4, positions.end());
        ordered.insert(ordered.end(), positions.begin(), positions.end() - 4);
        return piece(ordered, indices);
    };
    load("models/huge", model_of({mesh_node("wall", {0, 0, 0}, {big(40000, 0), big(30000, 5), square_piece(10, 0)})}));
    kdr_trianglemesh_collider_t* m = make("models/huge");
    ASSERT_EQ(m->parts.size(), 1u);
    // The first piece brings 40,004 vertices. The second would make 70,008, past the limit, so it
    // is refused whole. The last square would still fit at 40,008, yet it is left out as well.
    EXPECT_EQ(m->parts[0].vertices.size(), 40004u);
    float3 point;
    EXPECT_TRUE(segment(point, {0.5f, 0, -1}, {0.5f, 0, 1}));
    EXPECT_FALSE(segment(point, {5.5f, 0, -1}, {5.5f, 0, 1}));
    EXPECT_FALSE(segment(point, {10.5f, 0, -1}, {10.5f, 0, 1})) << "pieces after it are left out too";
}

TEST_F(TrianglemeshCollider, AClonePlacesItsOwnPartsAndOutlivesItsSource) {
    load("models/gate", model_of({mesh_node("wall", {0, 0, 0}, {square_piece(0, 0)})}));
    kdr_trianglemesh_collider_t* m = make("models/gate");
    entity_t* copy = m->clone();
    stage->stage->add_child(copy);
    copy->activate(false);
    auto* c = static_cast<kdr_trianglemesh_collider_t*>(copy);
    // Still one part after the activation: the copied parts are not built a second time on top of
    // themselves.
    ASSERT_EQ(c->parts.size(), 1u);
    EXPECT_EQ(c->parts[0].collider, c);
    // The source is taken out of the stage before it is destroyed, so the stage keeps no pointer
    // to it. The list must then hold the copy alone.
    stage->stage->remove_child(m);
    destroy_tree(m);
    EXPECT_EQ(stage->stage->mesh_colliders, (std::vector<kdr_trianglemesh_collider_t*>{c}));
    float4x4 at = float4x4::identity_matrix();
    at.translation() = {0, 0, 7};
    // The source is gone by now, so a hit at z = 7 shows that the part is placed by the copy's own
    // matrix.
    c->set_local_matrix(at);
    float3 point;
    ASSERT_TRUE(segment(point, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 10}));
    expect_near3(point, {0.5f, 0.5f, 7}, 1e-5f);
}

} // namespace
