#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/World/CameraTriggers/path_mover.h"
#include "Json/json_text.h"
#include "support/matrix_expect.h"
#include "support/stage_fixture.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// A path from the first to the last key at times 0, 1, 2 ..., with one rotation (degrees) for every key.
std::string path(const std::string& name, std::initializer_list<float3> keys, float3 rot = {},
                 const std::string& more = "") {
    std::string text = R"("qor_path_t": {"name": ")" + name + R"(", "path": {"keys": [)";
    int t = 0;
    for (const float3& k : keys) {
        char key[160];
        std::snprintf(key, sizeof key, R"(%s{"pos": [%g, %g, %g], "time": %d, "rot": [%g, %g, %g]})", t ? ", " : "",
                      double(k.x), double(k.y), double(k.z), t, double(rot.x), double(rot.y), double(rot.z));
        text += key;
        ++t;
    }
    return text + "]}" + (more.empty() ? "" : ", " + more) + "}";
}

// Along +x, 10 units per unit of path time, to x = 20.
const std::string line = path("line", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});

void expect_near(const float3& a, const float3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

std::unique_ptr<json_object_t> params(const char* text) {
    auto p = json_parse_text(text);
    EXPECT_NE(p, nullptr) << text;
    return p;
}

// A stage holding what the test gives, and its camera, never started, which stands at the path time the
// test sets (0 at first).
class PathMover : public ::testing::Test {
protected:
    void make(const std::string& children, float dt = 0.5f) {
        fixture.reset(); // an earlier stage puts the globals back to none as it goes: before the new one
        fixture = std::make_unique<stage_fixture_t>(children);
        camera = new kelodrav_camera_t();
        camera->activate_at_startup = 0;
        fixture->stage->add_child(camera);
        // The stage begins with a frame of 1/60 s: the movers start once it has begun, at the test's frame
        // time, so the update their activation runs takes it.
        std::vector<entity_t*> movers;
        for (entity_t* e = fixture->stage; e; e = e->next_in_tree(fixture->stage))
            if (e->is_kind_of(kdr_path_mover_t::static_class_index()) && e->activate_at_startup) {
                e->activate_at_startup = 0;
                movers.push_back(e);
            }
        fixture->activate();
        camera->state = {};
        fixture->set_frame_time(dt);
        for (entity_t* e : movers) {
            e->activate_at_startup = 1;
            e->activate_now(false);
        }
    }
    void TearDown() override { fixture.reset(); }
    kdr_path_mover_t* mover(const char* name = "mover") const { return fixture->find<kdr_path_mover_t>(name); }
    entity_t* find(const char* name) const { return fixture->find<entity_t>(name); }
    qor_path_t* path_named(const char* name) const { return fixture->find<qor_path_t>(name); }
    float3 place_of(const char* name) const { return find(name)->get_world_matrix().translation(); }

    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_camera_t* camera = nullptr; // the stage's
};

// A folder moved by a mover with these properties over these children.
std::string carried(const std::string& mover_properties, const std::string& children,
                    const std::string& carrier = "carrier", const std::string& mover = "mover") {
    return R"("folder_t": {"name": ")" + carrier + R"(", "child": {"kdr_path_mover_t": {"name": ")" + mover + R"(", )" +
           mover_properties + R"(, "child": {)" + children + "}}}}";
}

TEST_F(PathMover, ItWaitsForTheCameraToPassItsSpawnTime) {
    make(carried(R"("speed": 1)", line) + ", " + carried(R"("spawn_time": -1)", line, "other", "eager"));
    EXPECT_EQ(mover()->spawn_time, 9999.0f);
    EXPECT_EQ(mover("eager")->path_a_time, 0.5f); // the activation runs one update
    fixture->update(10);
    EXPECT_EQ(mover()->path_a_time, 0.0f);
    EXPECT_EQ(place_of("carrier"), float3(0, 0, 0));
    camera->state.path_time = 9999.0f; // not past it yet
    fixture->update();
    EXPECT_EQ(mover()->path_a_time, 0.0f);
    camera->state.path_time = 10000.0f;
    fixture->update();
    EXPECT_EQ(mover()->path_a_time, 0.5f);
    expect_near(place_of("carrier"), {5, 0, 0});
}

TEST_F(PathMover, AtTheLastKeyItStopsOrWrapsBySubtractingIt) {
    make(carried(R"("spawn_time": -1)", line) + ", " + carried(R"("spawn_time": -1, "looped": true)", line, "other", "looped"));
    fixture->update(4); // 0.5 at activation, then 1.0, 1.5, 2.0 and 2.5
    EXPECT_EQ(mover()->path_a_time, 2.0f);
    expect_near(place_of("carrier"), {20, 0, 0});
    EXPECT_EQ(mover("looped")->path_a_time, 0.5f); // 2.5 - 2
    fixture->update(3);
    EXPECT_EQ(mover()->path_a_time, 2.0f);
    EXPECT_EQ(mover("looped")->path_a_time, 2.0f); // not past the last key yet
    fixture->update();
    EXPECT_EQ(mover("looped")->path_a_time, 0.5f);
    expect_near(place_of("other"), {5, 0, 0});
}

TEST_F(PathMover, AConstantWorldSpeedDividesByThePathsSpeed) {
    make(carried(R"("spawn_time": -1, "has_constant_velocity": true, "constant_velocity": 5)", line) + ", " +
             carried(R"("spawn_time": -1, "has_constant_velocity": true)", path("still", {{3, 3, 3}, {3, 3, 3}}),
                     "standing_carrier", "standing"),
         0.1f);
    EXPECT_NEAR(mover()->path_a_time, 0.05f, 1e-6f); // 0.1 s x 5 units / 10 units per path time
    mover()->handle_message("change speed", params(R"({"speed": 20})").get());
    EXPECT_EQ(mover()->working_velocity, 20.0f);
    fixture->update();
    EXPECT_NEAR(mover()->path_a_time, 0.25f, 1e-6f);
    // A path that does not move keeps its time instead of dividing by nothing.
    fixture->update(5);
    EXPECT_EQ(mover("standing")->path_a_time, 0.0f);
    EXPECT_EQ(place_of("standing_carrier"), float3(3, 3, 3));
}

TEST_F(PathMover, MessagesWithoutWhatTheyNeedChangeNothing) {
    make(carried(R"("spawn_time": -1)", line + R"(, "folder_t": {"name": "not a path"}, )" +
                                            path("other", {{0, 5, 0}, {10, 5, 0}})));
    kdr_path_mover_t* m = mover();
    const char* useless[][2] = {
        {"change path", "{}"},
        {"change path", R"({"path name": "nothing"})"},
        {"change path", R"({"path name": "not a path"})"},
        {"change path", R"({"path name": ["other"]})"},
        {"change speed", "{}"},
        {"change speed", R"({"speed": "fast"})"},
        {"change pathpos", R"({"position": 1})"},
    };
    for (const auto& u : useless) {
        m->handle_message(stringhash(u[0]), params(u[1]).get());
        m->handle_message(stringhash(u[0]), nullptr);
        EXPECT_EQ(m->path_a.get(), path_named("line")) << u[0] << " " << u[1];
        EXPECT_EQ(m->path_b.get(), nullptr) << u[0] << " " << u[1];
        EXPECT_EQ(m->path_a_time, 0.5f) << u[0] << " " << u[1];
        EXPECT_EQ(m->working_velocity, 50.0f) << u[0] << " " << u[1];
        EXPECT_EQ(m->blend_timer, 1.0f) << u[0] << " " << u[1];
    }
    m->handle_message("change pathpos", params(R"({"pathpos": 1.25})").get());
    EXPECT_EQ(m->path_a_time, 1.25f);
    // Every message goes to the entity too.
    m->handle_message("pause", nullptr);
    EXPECT_TRUE(m->flags & entity_flag_paused);
}

TEST_F(PathMover, ChangingPathWithoutOneTakesItAtOnceAndASecondChangeEndsABlend) {
    make(carried(R"("spawn_time": -1)", R"("folder_t": {"name": "rails", "child": {)" + line + ", " +
                                            path("high", {{0, 10, 0}, {10, 10, 0}}) + ", " +
                                            path("low", {{0, -10, 0}, {10, -10, 0}}) + "}}"),
         0.25f);
    kdr_path_mover_t* m = mover();
    EXPECT_EQ(m->path_a.get(), nullptr); // the first child is no path
    m->handle_message("change path", params(R"({"path name": "line", "path loop": true, "blend time": 2})").get());
    EXPECT_EQ(m->path_a.get(), path_named("line"));
    EXPECT_EQ(m->path_b.get(), nullptr);
    EXPECT_EQ(m->path_a_time, 0.0f);
    EXPECT_TRUE(m->looped_a);
    EXPECT_EQ(m->blend_duration, 2.0f);
    fixture->update(); // no blend: it moves on that path straight away
    expect_near(place_of("carrier"), {2.5f, 0, 0});

    m->handle_message("change path", params(R"({"path name": "high", "blend time": 1})").get());
    EXPECT_EQ(m->path_b.get(), path_named("high"));
    fixture->update(2); // half-way: the mean of both places
    expect_near(place_of("carrier"), {(7.5f + 5.0f) / 2.0f, 5, 0});
    m->handle_message("change path", params(R"({"path name": "low", "blend time": 1})").get());
    EXPECT_EQ(m->path_a.get(), path_named("high"));
    EXPECT_EQ(m->path_a_time, 0.5f);
    EXPECT_FALSE(m->looped_a);
    EXPECT_EQ(m->path_b.get(), path_named("low"));
    EXPECT_EQ(m->path_b_time, 0.0f);
    EXPECT_EQ(m->blend_timer, 0.0f);
    fixture->update(5); // the blend ends once its timer passes its length
    EXPECT_EQ(m->path_a.get(), path_named("low"));
    EXPECT_EQ(m->path_b.get(), nullptr);
    EXPECT_EQ(place_of("carrier").y, -10.0f);
}

TEST_F(PathMover, AnglesBlendTheShortWayRound) {
    make(carried(R"("spawn_time": -1)", path("east", {{0, 0, 0}, {10, 0, 0}}, {170, 0, 0}) + ", " +
                                            path("west", {{0, 0, 0}, {10, 0, 0}}, {-170, 0, 0})),
         0.25f);
    mover()->handle_message("change path", params(R"({"path name": "west", "blend time": 1})").get());
    fixture->update(2); // half-way: yaw 180, facing -z; through 0 it would face +z
    const float4x4& w = find("carrier")->get_world_matrix();
    expect_near(w.axis(2), {0, 0, -1});
    float3 angles, position;
    mover()->pose(angles, position);
    EXPECT_NEAR(std::fabs(angles.x), pi, 1e-5f);
    fixture->update(3);
    mover()->pose(angles, position);
    EXPECT_NEAR(angles.x, -170.0f * pi / 180.0f, 1e-5f);
}

TEST_F(PathMover, TheParentKeepsItsScaleAndAModelItsRootNode) {
    make(R"("folder_t": {"name": "carrier", "initial_local_matrix": {"pos": [0, 0, 0], "rot": [0, 0, 0],
             "scale": [2, 2, 2]}, "child": {"kdr_path_mover_t": {"name": "mover", "spawn_time": -1, "child": {)" +
         path("turned", {{0, 0, 0}, {10, 0, 0}}, {90, 0, 0}) + R"(}}}},
         "kelodrav_enemy_t": {"name": "enemy", "model_scale": 3, "child": {"kdr_path_mover_t": {"name": "enemy_mover",
             "spawn_time": -1, "child": {)" + line + R"(}}}},
         "model_t": {"name": "plain", "child": {"kdr_path_mover_t": {"name": "plain_mover", "spawn_time": -1,
             "child": {)" + path("plain_path", {{0, 0, 0}, {10, 0, 0}}) + "}}}}");
    fixture->update(3);
    const float4x4& w = find("carrier")->get_world_matrix();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(length(w.axis(i)), 2.0f, 1e-5f) << i;
    expect_near(w.axis(2), {2, 0, 0}); // yaw 90 turns Z to +x

    // The enemy's and the model's root nodes take the new world matrix, the enemy's axes x its scale.
    for (const char* name : {"enemy", "plain"}) {
        model_t* m = fixture->find<model_t>(name);
        model_node_t root;
        root.name = stringhash("root");
        m->model.nodes.push_back(root);
    }
    fixture->update();
    const model_node_t& enemy_root = fixture->find<model_t>("enemy")->model.nodes[0];
    const float4x4& enemy_world = find("enemy")->get_world_matrix();
    for (int i = 0; i < 3; ++i)
        expect_near(enemy_root.local_matrix.axis(i), enemy_world.axis(i) * 3.0f);
    expect_near(enemy_root.world_matrix.translation(), enemy_world.translation());
    expect_near(enemy_world.translation(), {20, 0, 0});
    const model_node_t& plain_root = fixture->find<model_t>("plain")->model.nodes[0];
    expect_near(plain_root.world_matrix.axis(0), find("plain")->get_world_matrix().axis(0));
    expect_near(plain_root.world_matrix.translation(), {10, 0, 0});
}

TEST_F(PathMover, FacingAlongThePathIsDefinedEverywhere) {
    make(carried(R"("spawn_time": -1, "elore_ajjon": true)", path("up", {{0, 0, 0}, {0, 10, 0}})) + ", " +
         R"("folder_t": {"name": "down_carrier", "child": {"kdr_path_mover_t": {"name": "down", "spawn_time": -1,
             "elore_ajjon": true, "child": {)" + path("down_path", {{0, 0, 0}, {0, -10, 0}}) + R"(}}}},
         "folder_t": {"name": "still_carrier", "child": {"kdr_path_mover_t": {"name": "still", "spawn_time": -1,
             "elore_ajjon": true, "child": {)" + path("still_path", {{4, 4, 4}, {4, 4, 4}}) + R"(}}}},
         "folder_t": {"name": "flat_carrier", "child": {"kdr_path_mover_t": {"name": "flat", "spawn_time": -1,
             "elore_ajjon": true, "child": {)" + path("flat_path", {{0, 0, 0}, {10, 0, 0}}, {45, 0, 0}) + "}}}}");
    const struct {
        const char* mover;
        float3 angles; // yaw, pitch, roll
    } rows[] = {
        {"mover", {0, pi / 2, 0}},
        {"down", {0, -pi / 2, 0}},
        {"still", {0, 0, 0}},     // no direction: facing Z
        {"flat", {pi / 2, 0, 0}}, // along +x, whatever the rotation keys say
    };
    for (const auto& r : rows) {
        float3 angles, position;
        mover(r.mover)->pose(angles, position);
        expect_near(angles, r.angles, 1e-5f);
        EXPECT_FALSE(std::isnan(angles.x + angles.y + angles.z)) << r.mover;
    }
    const float4x4& up = find("carrier")->get_world_matrix();
    expect_near(up.axis(0), {1, 0, 0});
    expect_near(up.axis(1), {0, 0, -1});
    expect_near(up.axis(2), {0, 1, 0});
}

TEST_F(PathMover, TrailingRelativeAndScreenPaths) {
    make(carried(R"("spawn_time": -1, "offset_dist": 5, "start_pos": 1)", line) + ", " +
         R"("folder_t": {"name": "relative_carrier", "child": {"kdr_path_mover_t": {"name": "relative",
             "spawn_time": -1, "child": {)" +
         path("relative_path", {{0, 0, 0}, {10, 0, 0}}, {},
              R"("world_absolute_pathpoints": false, "initial_local_matrix": {"pos": [0, 0, 100], "rot": [0, 0, 0],
                 "scale": [1, 1, 1]})") +
         R"(}}}}, "folder_t": {"name": "screen_carrier", "child": {"kdr_path_mover_t": {"name": "screen",
             "spawn_time": -1, "child": {)" +
         path("screen_path", {{0, 0, 0}, {10, 0, 0}}, {}, R"("screen_relative": true)") + "}}}}");
    expect_near(place_of("carrier"), {10, 0, 0}, 1e-3f); // at 1.5: 15, trailing by 5
    // The keys are taken through the path entity's world matrix.
    expect_near(place_of("relative_carrier"), {5, 0, 100});
    camera->set_virtual3d_to_world(matrix_rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 50, 0, 1}));
    fixture->update();
    expect_near(place_of("screen_carrier"), {20, 50, 0}); // path time 1.0: (10, 0, 0) in virtual3d
}

// ---- kdr_transarctica_t

// The camera's track and the mover's path run along +x at 100 units per time unit; the mover stands at
// path time 2.5 (x = 250).
class Transarctica : public PathMover {
protected:
    void make_train(const std::string& trainer_properties) {
        make(R"("kdr_path_mover_t": {"name": "path_mover", "spawn_time": -1, "speed": 0, "start_pos": 2.5,
                "constant_velocity": 50, "child": {)" +
                 path("rails", {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {300, 0, 0}, {400, 0, 0}}) +
                 R"(}}, "kdr_transarctica_t": {"name": "trainer", )" + trainer_properties + "}",
             1.0f / 60.0f);
        const float3 positions[2] = {{0, 0, 0}, {2000, 0, 0}}, rotations[2] = {};
        const float times[2] = {0, 20};
        camera->path.set_keys(2, positions, rotations, times, false);
        camera->state.blend_target[camera_speed] = 50.0f;
        trainer = fixture->find<kdr_transarctica_t>("trainer");
    }
    float target() const { return camera->state.blend_target[camera_speed]; }
    void follow(const char* parameters) { trainer->handle_message("kovesd a vonatot", params(parameters).get()); }

    kdr_transarctica_t* trainer = nullptr;
};

TEST_F(Transarctica, ItStepsTheTargetSpeedByAccelAFrameAndOvershootsByOneStep) {
    make_train(R"("path_mover": "path_mover", "dist_list": [50, 100], "accel": 7)");
    EXPECT_EQ(trainer->mover.get(), mover("path_mover"));
    fixture->update(3);
    EXPECT_EQ(target(), 50.0f); // not started
    follow(R"({"train index": 1.9})");
    EXPECT_EQ(trainer->distance_index, 1);
    EXPECT_EQ(trainer->base_speed, 50.0f);
    const float ahead[] = {57, 64, 71, 78, 85, 85, 85}; // the limit is 50 + 30
    for (float expected : ahead) {
        fixture->update();
        EXPECT_EQ(target(), expected);
    }
    // Whatever the frame time, a step a frame.
    fixture->set_frame_time(0.5f);
    camera->state.path_time = 3.0f; // x = 300: the point 100 behind the train (150) is behind the camera
    const float behind[] = {78, 71, 64, 57, 50, 43, 36, 29, 22, 15, 15};
    for (float expected : behind) {
        fixture->update();
        EXPECT_EQ(target(), expected);
    }
    // A second call changes the distance only; the base stays.
    camera->state.blend_target[camera_speed] = 200.0f;
    follow(R"({"train index": -4})");
    EXPECT_EQ(trainer->distance_index, 0);
    EXPECT_EQ(trainer->base_speed, 50.0f);
}

TEST_F(Transarctica, WithoutDistancesOrAMoverItLeavesTheCameraAlone) {
    make_train(R"("path_mover": "path_mover", "accel": 7)");
    follow(R"({"train index": 0})");
    EXPECT_TRUE(trainer->active);
    fixture->update(5);
    EXPECT_EQ(target(), 50.0f);

    make_train(R"("path_mover": "rails", "dist_list": [50])"); // a path, not a mover
    EXPECT_EQ(trainer->mover.get(), nullptr);
    follow(R"({"train index": 0})");
    fixture->update(5);
    EXPECT_EQ(target(), 50.0f);

    // Without "train index" the message is the entity's: the trainer stays idle.
    make_train(R"("path_mover": "path_mover", "dist_list": [50])");
    trainer->handle_message("kovesd a vonatot", nullptr);
    follow(R"({"index": 1})");
    follow(R"({"train index": "one"})");
    EXPECT_FALSE(trainer->active);
    trainer->handle_message("pause", nullptr);
    EXPECT_TRUE(trainer->flags & entity_flag_paused);
}

} // namespace
