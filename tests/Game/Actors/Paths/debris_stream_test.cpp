/*
 * Tests a debris stream, a child of a path that drives the mesh nodes of several model copies
 * along that path. Each test first registers a made-up mesh, because the document names it, then
 * loads the stream, usually inside a small stage, and reads its pieces, copies and render-list
 * entries after stepped frames. The expected numbers rest on an update of 1/60 second and, on the
 * usual path, 100 units of line per unit of path time. The random generator's state is global and
 * shared with the streams, so it is restored after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "App/application.h"
#include "App/script_host.h"
#include "Core/binary_stream.h"
#include "Core/random.h"
#include "Core/scene_loader.h"
#include "Core/utility.h"
#include "Game/Actors/Paths/debris_stream.h"
#include "Game/Actors/Paths/path_entity.h"
#include "Render/mesh.h"
#include "Render/model_file.h"
#include "Render/resources.h"
#include "support/model_load.h"
#include "support/stage_fixture.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// A camera that rides its track one path-time unit a second (100 units of track over 100 units of speed).
constexpr const char* moving_camera = R"("kelodrav_camera_t": {"name": "camera", "vel": 100,
    "path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}], "closed": false},
    "camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]},
                             {"pos": [50, 0, 0], "time": 100, "rot": [0, 0, 0]}], "closed": false}})";

// A debris mesh "debris/nN": a root without geometry, then `geometric` nodes with a mesh (bounds
// centred on `centre`, no parts) and `plain` nodes without, all under the root.
void load_debris_model(const std::string& name, int geometric, int plain = 2, float3 centre = {}) {
    model_file_t f;
    f.nodes.resize(1);
    f.nodes[0].name = "root";
    int geometric_left = geometric, plain_left = plain;
    // Seven nodes with a mesh and two without come out as mesh, plain, mesh, mesh, plain, then
    // mesh to the end, so a node's index differs from its rank among the mesh nodes. When one kind
    // runs out the other fills the rest.
    for (int i = 0; geometric_left + plain_left > 0; ++i) {
        model_file_node_t node;
        node.name = format_to_temp("n%d", i);
        node.parent = 0;
        // Plain nodes in between, so the geometric ones are not simply the first.
        if (plain_left > 0 && (i % 3 == 1 || geometric_left == 0)) {
            --plain_left;
        } else {
            --geometric_left;
            node.mesh.emplace();
            node.mesh->bounds.min = centre - float3{1, 1, 1};
            node.mesh->bounds.max = centre + float3{1, 1, 1};
        }
        f.nodes.push_back(node);
    }
    // The root's subtree spans the whole array, itself included, so this has to wait until the
    // last node is pushed.
    f.nodes[0].subtree = uint32_t(f.nodes.size());
    load_model_file(hash_string(name), f);
    ASSERT_NE(qor3d::find_model(hash_string(name)), nullptr) << name;
}

int geometric_nodes(const model_data_t& m) {
    return int(std::count_if(m.nodes.begin(), m.nodes.end(), [](const model_node_t& n) { return bool(n.mesh); }));
}

// `path` and `stream` are borrowed from the entity tree inside `fixture` and dangle once it is
// reset or replaced. make() looks them up again; a test that builds a fixture by hand has to do
// its own lookup.
class DebrisStream : public testing::Test {
protected:
    // The stage goes first, while the models its entities refer to are still loaded. Loading a
    // stream moves the global generator, so its state is put back to 1 for the next test.
    void TearDown() override {
        fixture.reset();
        qor3d::release_resources(0);
        random_seed = 1;
    }

    // A path along +x from the origin to (1000, 0, 0) over path time 0 to 10, turned to face along it
    // (yaw 90 degrees), holding the stream with these members, after the camera and the children given;
    // activated.
    void make(const std::string& stream_members, const std::string& more = "", const std::string& script = "") {
        // Without this, make_unique would build the new stage while the old one was still alive.
        fixture.reset();
        fixture = std::make_unique<stage_fixture_t>(
            std::string(moving_camera) + R"(, "qor_path_t": {"name": "path", "path": {"keys": [
                {"pos": [0, 0, 0], "time": 0, "rot": [90, 0, 0]}, {"pos": [1000, 0, 0], "time": 10, "rot": [90, 0, 0]}]},
                "child": {"kdr_aaramlatos_szemeet_t": {"name": "stream")" +
                (stream_members.empty() ? "" : ", " + stream_members) + "}}}" + (more.empty() ? "" : ", " + more),
            script);
        ASSERT_NE(fixture->stage, nullptr);
        fixture->hold_ships();
        fixture->activate();
        path = fixture->find<qor_path_t>("path");
        stream = fixture->find<kdr_aaramlatos_szemeet_t>("stream");
        ASSERT_NE(path, nullptr);
        ASSERT_NE(stream, nullptr);
    }
    bool listed(const model_data_t& m) const { return m.render_list == &fixture->app->render_world.models; }
    // The stream's copies in the render list.
    int listed_copies(const kdr_aaramlatos_szemeet_t* s) const {
        // Walks every copy slot rather than the first copy_count, so a leftover listing in an
        // unused slot would be counted too.
        int n = 0;
        for (const model_data_t& m : s->copies)
            n += listed(m) ? 1 : 0;
        return n;
    }

    std::unique_ptr<stage_fixture_t> fixture;
    qor_path_t* path = nullptr;
    kdr_aaramlatos_szemeet_t* stream = nullptr;
};

// Starting the generator at 777 shows that loading ignores the earlier state. Both streams get the
// same table, though only one names a mesh. The deleter frees the whole tree, so `a` and `b` are
// valid only while `root` lives.
TEST_F(DebrisStream, EveryStreamResetsTheSharedGeneratorSoTheirTablesAreIdentical) {
    load_debris_model("debris/n7", 7);
    random_seed = 777;
    std::unique_ptr<entity_t, void (*)(entity_t*)> root(
        create_from_text(R"({"qor_path_t": {"name": "p", "child": {
            "kdr_aaramlatos_szemeet_t": {"name": "a", "szemet_darabszam": 7, "cso_atmero": 4,
                "rot_speed_min": 10, "rot_speed_max": 30, "szemet_egy_objektum": "debris/n7"},
            "kdr_aaramlatos_szemeet_t": {"name": "b", "cso_atmero": 4, "rot_speed_min": 10, "rot_speed_max": 30}}}})"),
        destroy_tree);
    ASSERT_NE(root, nullptr);
    auto* a = static_cast<kdr_aaramlatos_szemeet_t*>(root->find_by_name("a"));
    auto* b = static_cast<kdr_aaramlatos_szemeet_t*>(root->find_by_name("b"));
    // The document's 7 does not survive loading: both streams end with 100, whether or not the
    // member was given.
    EXPECT_EQ(a->szemet_darabszam, 100);
    EXPECT_EQ(b->szemet_darabszam, 100);
    // The first entry is drawn from state 1: spin, offset, angle, each lo + (low 16 bits / 65535) x span.
    const uint32_t s1 = random_step(1), s2 = random_step(s1), s3 = random_step(s2);
    // Speeds are written in degrees and stored in radians: 10 to 30 gives a low end of 10 and a
    // span of 20. The tube value 4 gives offsets from -4 to 4, a span of 8, so it acts as a
    // radius.
    const float deg = pi / 180.0f;
    EXPECT_FLOAT_EQ(a->parameters[0].spin_rate, float(s1 & 0xFFFF) / 65535.0f * (20 * deg) + 10 * deg);
    EXPECT_FLOAT_EQ(a->parameters[0].radial_offset, float(s2 & 0xFFFF) / 65535.0f * 8.0f - 4.0f);
    EXPECT_FLOAT_EQ(a->parameters[0].polar_angle, float(s3 & 0xFFFF) / 65535.0f * (2 * pi) - pi);
    for (int i = 0; i < kdr_aaramlatos_szemeet_t::parameter_count; ++i) {
        const auto &p = a->parameters[size_t(i)], &q = b->parameters[size_t(i)];
        ASSERT_EQ(p.spin_rate, q.spin_rate) << i;
        ASSERT_EQ(p.radial_offset, q.radial_offset) << i;
        ASSERT_EQ(p.polar_angle, q.polar_angle) << i;
        ASSERT_GE(p.radial_offset, -4.0f);
        ASSERT_LE(p.radial_offset, 4.0f);
    }
    // The generator goes on from the second reset: 1,536 draws after state 1.
    uint32_t state = 1;
    // Three draws an entry. Had only the first stream reset the generator, the state would be
    // twice as far along.
    for (int i = 0; i < 3 * kdr_aaramlatos_szemeet_t::parameter_count; ++i)
        state = random_step(state);
    EXPECT_EQ(random_seed.load(), state);
}

// The copy count is 100 divided by the mesh's geometric nodes, rounded up and capped at 30; the
// piece count is copies times nodes used. For 7 nodes, 100 / 7 rounds up to 15 copies and 105
// pieces. For 2 nodes the cap cuts 50 copies to 30, leaving 60 pieces. Of 120 nodes just 100 are
// used, in a single copy.
TEST_F(DebrisStream, TheCopiesOfTheMeshGiveAtLeastAHundredPiecesAtMostThirtyCopies) {
    struct case_t {
        int geometric;
        int copies;
        int pieces;
    } cases[] = {{25, 4, 100}, {7, 15, 105}, {100, 1, 100}, {120, 1, 100}, {51, 2, 102}, {2, 30, 60}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.geometric);
        const std::string name = "debris/n" + std::to_string(c.geometric);
        load_debris_model(name, c.geometric, 3);
        make(R"("spawn_time": -1, "idoeltolodas": 0.25, "szemet_egy_objektum": ")" + name + "\"");
        EXPECT_EQ(stream->kind_count, std::min(c.geometric, 100));
        EXPECT_EQ(stream->copy_count, c.copies);
        EXPECT_EQ(stream->piece_count, c.pieces);
        // Piece j drives geometric node j mod a of copy j div a; it starts within the delay range.
        const int a = stream->kind_count;
        for (int j = 0; j < stream->piece_count; ++j) {
            const auto& p = stream->pieces[size_t(j)];
            ASSERT_EQ(int(p.copy), j / a);
            const model_data_t& copy = stream->copies[p.copy];
            ASSERT_TRUE(copy.nodes[p.node].mesh);
            ASSERT_EQ(geometric_nodes(copy), c.geometric);
            // Counting the meshes before the piece's node gives its rank. With 7 nodes, piece 30
            // belongs to copy 4 and must have rank 2, the third node with a mesh, whatever plain
            // nodes lie between.
            int rank = 0;
            for (uint32_t n = 0; n < p.node; ++n)
                rank += copy.nodes[n].mesh ? 1 : 0;
            ASSERT_EQ(rank, j % a);
            ASSERT_GE(p.path_time, 0.0f);
            ASSERT_LE(p.path_time, 0.25f);
            ASSERT_GE(p.spin_angle, -pi);
            ASSERT_LE(p.spin_angle, pi);
        }
        // No frame has run since activation, so even a spawn time of -1 leaves the stream waiting,
        // with its pieces already laid out.
        EXPECT_EQ(stream->state, kdr_aaramlatos_szemeet_t::waiting);
        for (int k = 0; k < kdr_aaramlatos_szemeet_t::max_copies; ++k)
            EXPECT_FALSE(listed(stream->copies[size_t(k)])) << "nothing shows before the start";
    }
}

// Covers a mesh that loads but has no geometry, a name with no mesh behind it, and a good mesh
// under a parent that is no path. A spawn time of -1 starts a working stream in the first frame,
// so the spawn time cannot be what holds these back.
TEST_F(DebrisStream, AMeshWithoutGeometryOrAParentThatIsNoPathShowsNothing) {
    load_debris_model("debris/n0", 0, 4);
    load_debris_model("debris/n9", 9);
    struct case_t {
        const char* document;
    } cases[] = {
        {R"("qor_path_t": {"name": "p", "child": {"kdr_aaramlatos_szemeet_t": {"name": "s", "spawn_time": -1,
            "szemet_egy_objektum": "debris/n0"}}})"},
        {R"("qor_path_t": {"name": "p", "child": {"kdr_aaramlatos_szemeet_t": {"name": "s", "spawn_time": -1,
            "szemet_egy_objektum": "debris/missing"}}})"},
        {R"("folder_t": {"name": "p", "child": {"kdr_aaramlatos_szemeet_t": {"name": "s", "spawn_time": -1,
            "szemet_egy_objektum": "debris/n9"}}})"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.document);
        fixture = std::make_unique<stage_fixture_t>(std::string(moving_camera) + ", " + c.document);
        fixture->hold_ships();
        fixture->activate();
        auto* s = fixture->find<kdr_aaramlatos_szemeet_t>("s");
        ASSERT_NE(s, nullptr);
        fixture->update(200);
        EXPECT_EQ(s->state, kdr_aaramlatos_szemeet_t::waiting);
        EXPECT_EQ(s->piece_count, 0);
        // With no pieces, "every piece is past the end" would hold at once; an empty stream must
        // not take that as its cue to switch the parent off.
        EXPECT_TRUE(fixture->stage->find_by_name("p")->is_active()) << "the parent is never switched off";
        EXPECT_EQ(listed_copies(s), 0);
    }
}

TEST_F(DebrisStream, ItStartsWhenTheCameraPassesTheSpawnTimeOrAtOnceForMinusOne) {
    load_debris_model("debris/n25", 25);
    make(R"("spawn_time": -1, "szemet_egy_objektum": "debris/n25")");
    fixture->update();
    EXPECT_EQ(stream->state, kdr_aaramlatos_szemeet_t::running);
    EXPECT_EQ(listed_copies(stream), 4);

    make(R"("spawn_time": 0.5, "szemet_egy_objektum": "debris/n25")");
    auto* camera = fixture->find<kelodrav_camera_t>("camera");
    const float first_time = stream->pieces[0].path_time;
    int started = -1;
    for (int f = 1; f <= 60 && started < 0; ++f) {
        fixture->update();
        // Open below and closed above, so a camera landing exactly on 0.5 crosses in that frame
        // and not again in the next.
        const bool crossed = camera->state.previous_path_time < 0.5f && 0.5f <= camera->state.path_time;
        if (stream->state == kdr_aaramlatos_szemeet_t::running) {
            started = f;
            EXPECT_TRUE(crossed);
            // The first running step is taken in the starting frame.
            EXPECT_GT(stream->pieces[0].path_time, first_time);
        } else {
            ASSERT_FALSE(crossed);
        }
    }
    // The camera gains 1/60 of a time unit a frame, so 0.5 falls at frame 30, with one frame
    // either way for rounding in the running sum. If the stream never starts, `started` stays -1
    // and fails here.
    EXPECT_GE(started, 29);
    EXPECT_LE(started, 31);
}

// The path's yaw of 90 degrees faces it along +x, so the tube's cross-section lies in the y-z
// plane and a piece's x depends on its path time alone.
TEST_F(DebrisStream, PiecesDriftAlongThePathInTheTubeSpinningAndCentredOnTheirBounds) {
    load_debris_model("debris/c", 25, 2, {0, 0, 2}); // every piece's bounds centred 2 units along its z
    make(R"("spawn_time": -1, "pathonmozgas_sebessege": 60, "cso_atmero": 3, "rot_speed_min": 90,
            "rot_speed_max": 180, "szemet_egy_objektum": "debris/c")");
    const float before[3] = {stream->pieces[0].path_time, stream->pieces[1].path_time, stream->pieces[2].path_time};
    const float spin_before = stream->pieces[0].spin_angle;
    fixture->update();
    for (int j = 0; j < 3; ++j) // 60 units a second along 100 units of line per time unit
        EXPECT_NEAR(stream->pieces[size_t(j)].path_time, before[j] + 0.01f, 1e-5f);
    EXPECT_NEAR(stream->pieces[0].spin_angle, spin_before + stream->parameters[0].spin_rate / 60.0f, 1e-5f);

    float3 mean;
    for (int j = 0; j < stream->piece_count; ++j) {
        const auto& p = stream->pieces[size_t(j)];
        const auto& q = stream->parameters[size_t(j)];
        const float4x4& m = stream->copies[p.copy].nodes[p.node].world_matrix;
        mean += m.translation();
        // The bounds centre (its model z of 2) lands on the point in the tube: at the path position, its
        // distance from the line the radial offset.
        const float3 point = m.translation() + m.axis(2) * 2.0f;
        ASSERT_NEAR(point.x, 100.0f * p.path_time, 1e-3f) << j;
        ASSERT_NEAR(std::hypot(point.y, point.z), std::fabs(q.radial_offset), 1e-3f) << j;
        for (int r = 0; r < 3; ++r)
            ASSERT_NEAR(length(m.axis(r)), 1.0f, 1e-5f);
        ASSERT_NEAR(dot(m.axis(0), m.axis(1)), 0.0f, 1e-5f);
        // The node's bounds follow the drawn piece.
        const aabb_t& b = stream->copies[p.copy].nodes[p.node].bounds;
        ASSERT_NEAR((b.min.x + b.max.x) * 0.5f, point.x, 1e-3f) << j;
    }
    // The stream itself sits at the mean of the nodes' origins, not of their bounds centres, which
    // lie 2 units away from them.
    mean = mean / float(stream->piece_count);
    const float3 at = stream->get_world_matrix().translation();
    EXPECT_NEAR(at.x, mean.x, 1e-3f);
    EXPECT_NEAR(at.y, mean.y, 1e-3f);
    EXPECT_NEAR(at.z, mean.z, 1e-3f);
}

// Pieces start spread over the first 0.5 of path time. One starting at 0.5 needs about 90 frames
// of 0.1 to reach 9.5 and one starting at 0 about 95, so early finishers still have frames in
// which to move.
TEST_F(DebrisStream, WhenEveryPieceHasPassedTheEndItSwitchesItsPathOff) {
    load_debris_model("debris/n25", 25);
    // Half a time unit before the end (9.5) counts as through; 600 units a second is 0.1 a frame.
    make(R"("spawn_time": -1, "idoeltolodas": 0.5, "pathonmozgas_sebessege": 600, "szemet_egy_objektum": "debris/n25")");
    int frames = 0;
    bool finished_piece_moved = false;
    while (path->is_active() && frames < 200) {
        float before[kdr_aaramlatos_szemeet_t::max_pieces];
        for (int j = 0; j < stream->piece_count; ++j)
            before[j] = stream->pieces[size_t(j)].path_time;
        fixture->update();
        ++frames;
        float earliest = 1e9f;
        for (int j = 0; j < stream->piece_count; ++j) {
            const float t = stream->pieces[size_t(j)].path_time;
            earliest = std::min(earliest, t);
            finished_piece_moved |= before[j] > 9.5f && t > before[j];
        }
        // Checked in each frame, so the path must go off in the very frame in which the rearmost
        // piece passes 9.5, neither earlier nor later.
        ASSERT_EQ(path->is_active(), !(earliest > 9.5f)) << frames;
    }
    EXPECT_TRUE(finished_piece_moved) << "finished pieces go on until the last is through";
    EXPECT_GT(frames, 90);
    EXPECT_FALSE(path->is_active());
    EXPECT_FALSE(stream->is_active());
    EXPECT_EQ(stream->state, kdr_aaramlatos_szemeet_t::finished);
    EXPECT_EQ(listed_copies(stream), 0);
    fixture->update(5); // nothing more
    EXPECT_EQ(stream->state, kdr_aaramlatos_szemeet_t::finished);
}

// Both keys lie at the same point, so the tangent has no length and cannot be divided by. With 1
// in its place, a speed of 6 gives 6 / 60 = 0.1 of path time a frame.
TEST_F(DebrisStream, APathThatDoesNotMoveStillLetsThePiecesPass) {
    load_debris_model("debris/n25", 25);
    fixture = std::make_unique<stage_fixture_t>(std::string(moving_camera) + R"(, "qor_path_t": {"name": "path",
        "path": {"keys": [{"pos": [5, 5, 5], "time": 0}, {"pos": [5, 5, 5], "time": 1}]},
        "child": {"kdr_aaramlatos_szemeet_t": {"name": "stream", "spawn_time": -1, "pathonmozgas_sebessege": 6,
            "szemet_egy_objektum": "debris/n25"}}})");
    fixture->hold_ships();
    fixture->activate();
    stream = fixture->find<kdr_aaramlatos_szemeet_t>("stream");
    const float before = stream->pieces[0].path_time;
    fixture->update();
    // The tangent of no length counts as 1: the path time moves on at the speed itself.
    EXPECT_NEAR(stream->pieces[0].path_time, before + 0.1f, 1e-5f);
    EXPECT_TRUE(std::isfinite(stream->get_world_matrix().translation().x));
}

TEST_F(DebrisStream, DeactivationAndDeletionTakeTheCopiesOutOfTheRenderList) {
    load_debris_model("debris/n7", 7);
    make(R"("spawn_time": -1, "szemet_egy_objektum": "debris/n7")");
    // Taken before the first frame, while no copy is listed yet, so it counts only what the rest
    // of the stage draws.
    const size_t others = fixture->app->render_world.models.size();
    fixture->update();
    EXPECT_EQ(listed_copies(stream), 15);
    stream->deactivate();
    EXPECT_EQ(listed_copies(stream), 0);
    stream->activate_now(false);
    fixture->update();
    EXPECT_EQ(fixture->app->render_world.models.size(), others + 15);
    // Detaching comes first so that the path keeps no pointer to a destroyed child when the
    // fixture tears the tree down. After the next line `stream` dangles and must not be read.
    stream->parent->remove_child(stream);
    destroy_tree(stream);
    EXPECT_EQ(fixture->app->render_world.models.size(), others);
}

// Three streams run with 100 / 25 = 4 copies each, hence 12: the document's own and one in each
// spawned clone. The two template paths stay inactive and add none. Ending one clone leaves 8.
TEST_F(DebrisStream, KillTrashStopsTheSpawnedStreamsOnly) {
    load_debris_model("debris/n25", 25);
    make(R"("spawn_time": -1, "szemet_egy_objektum": "debris/n25")",
         R"("qor_path_t": {"name": "trash", "activate_at_startup": false, "path": {"keys": [
                {"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}]}, "child": {
                "kdr_aaramlatos_szemeet_t": {"name": "spawned", "spawn_time": -1, "szemet_egy_objektum": "debris/n25"}}},
            "qor_path_t": {"name": "other", "activate_at_startup": false, "path": {"keys": [
                {"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}]}, "child": {"folder_t": {},
                "kdr_aaramlatos_szemeet_t": {"spawn_time": -1, "szemet_egy_objektum": "debris/n25"}}})",
         "void clear() { kill_trash(); }");
    kelodrav_scene_t* stage = fixture->stage;
    // Ids are kept instead of pointers because this clone is deleted during the test: looking up
    // its id then gives null, where a pointer would dangle.
    const uint32_t trash = stage->spawn_clone(stage->find_by_name("trash"), float4x4::identity_matrix())->id;
    const uint32_t other = stage->spawn_clone(stage->find_by_name("other"), float4x4::identity_matrix())->id;
    const size_t others = fixture->app->render_world.models.size();
    fixture->update(2);
    ASSERT_EQ(stage->spawned.entries.size(), 2u);
    EXPECT_EQ(fixture->app->render_world.models.size(), others + 12);

    script_host_t& host = fixture->app->script_host;
    asIScriptContext* c = host.get_free_context();
    ASSERT_GE(c->Prepare(host.find_function("clear")), 0);
    ASSERT_EQ(c->Execute(), AngelScript::asEXECUTION_FINISHED);
    c->Unprepare();
    // The script call itself switches the clone off but leaves it in existence; the deletion comes
    // with the next frame.
    EXPECT_FALSE(entity_id_map_lookup(trash)->is_active());
    fixture->update();
    EXPECT_EQ(entity_id_map_lookup(trash), nullptr) << "the upkeep deletes it";
    ASSERT_NE(entity_id_map_lookup(other), nullptr) << "its first child is no stream";
    EXPECT_TRUE(entity_id_map_lookup(other)->is_active());
    EXPECT_TRUE(stream->is_active()) << "the document's own stream stays";
    EXPECT_EQ(fixture->app->render_world.models.size(), others + 8);
}

// Random members, paths, time scales and restarts for 600 frames: clean under the sanitizers.
TEST_F(DebrisStream, RandomValuesFor600FramesStayClean) {
    const int kinds[] = {0, 2, 7, 25, 120};
    for (int k : kinds)
        load_debris_model("debris/r" + std::to_string(k), k, 2, {0.5f, -1, 3});
    // The fixed seed gives the same raw numbers in every run, but the standard leaves the
    // distribution's algorithm open, so the floats can differ between standard libraries.
    std::mt19937 rng(151);
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    // Five of the twelve cases give a fixed awkward value, among them NaN, infinity and the -1
    // that starts a stream at once. Every branch must return a float, since the lambda's return
    // type is deduced from them all.
    auto value = [&](float scale) {
        switch (pick(12)) {
        case 0: return 0.0f;
        case 1: return std::numeric_limits<float>::quiet_NaN();
        case 2: return std::numeric_limits<float>::infinity();
        case 3: return -1e30f;
        case 4: return -1.0f;
        default: return std::uniform_real_distribution<float>(-scale, scale)(rng);
        }
    };
    make(R"("spawn_time": -1, "szemet_egy_objektum": "debris/r25")");
    for (int f = 0; f < 600; ++f) {
        SCOPED_TRACE(f);
        if (pick(40) == 0) {
            // A new stream under a new path of random keys, with random members.
            make(R"("szemet_egy_objektum": "debris/r)" + std::to_string(kinds[pick(5)]) + "\"");
            stream->spawn_time = pick(3) == 0 ? -1.0f : value(3.0f);
            stream->cso_atmero = value(20.0f);
            stream->idoeltolodas = value(2.0f);
            stream->pathonmozgas_sebessege = value(500.0f);
            stream->rot_speed_min = value(10.0f);
            stream->rot_speed_max = value(10.0f);
            // The members were overwritten after loading, so the loading step runs again to take
            // them in; the deactivation and activation below then restart the stream on the new
            // values and the new path.
            stream->post_load();
            const uint32_t count = uint32_t(pick(5));
            float3 positions[4], rotations[4];
            float times[4];
            for (uint32_t i = 0; i < count; ++i) {
                positions[i] = {value(500.0f), value(500.0f), value(500.0f)};
                rotations[i] = {value(360.0f), value(360.0f), value(360.0f)};
                // The first key is at 0 and later ones add up to 5 to their index, so the times
                // need not rise: key 1 can land at 5.5 and key 2 at 2.1.
                times[i] = float(i) + (i ? std::uniform_real_distribution<float>(0.0f, 5.0f)(rng) : 0.0f);
            }
            path->path.set_keys(count, positions, rotations, times, pick(2) == 0);
            stream->deactivate();
            stream->activate_now(false);
        }
        if (pick(60) == 0)
            fixture->stage->time_scale = value(3.0f);
        if (pick(80) == 0) {
            stream->deactivate();
            stream->activate_now(false);
        }
        // A finished stream leaves its path switched off, so the path is revived now and then to
        // keep the run from idling.
        if (pick(100) == 0)
            path->activate_now(false);
        fixture->update();
    }
}

} // namespace
