/*
 * Drives a kdr_door_t from waiting through closed and opening to open, and checks what moves it
 * on: the camera's step over its spawn time, the enemies inside it, its countdown and its
 * animation length. Each test builds a door with make_door, sets the camera's step where the spawn
 * time matters, then counts frames with update. The pose of the model's arm gives the animation
 * time, and the camera's speed target shows which triggers have fired.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Game/Actors/Enemies/spline_enemy.h"
#include "Game/World/CameraTriggers/camera_trigger.h"
#include "Game/World/Machinery/door.h"
#include "machinery_stage.h"

namespace {

class Door : public MachineryStage {
protected:
    // Loaded once per test, since make_door may rebuild the stage several times; TearDown releases
    // it after the last stage is gone.
    void SetUp() override { load_model("models/door", {{"open", 1.0f}}); }

    // A door "d" with the properties and children given.
    void make_door(const std::string& properties, const std::string& children = "") {
        std::string d = R"("kdr_door_t": {"name": "d", "object": "models/door")";
        if (!properties.empty())
            d += ", " + properties;
        // Added only when the test names no animation itself, so a test can pass an empty or
        // unknown name.
        if (properties.find("door_open_anim") == std::string::npos)
            d += R"(, "door_open_anim": "open")";
        if (!children.empty())
            d += R"(, "child": {)" + children + "}";
        make(d + "}");
        door = find<kdr_door_t>("d");
        ASSERT_NE(door, nullptr);
    }
    // Looks for the address of this door's own model, so other models in the render world don't
    // count.
    bool rendered() const {
        const auto& models = fixture->app->render_world.models;
        return std::find(models.begin(), models.end(), &door->model) != models.end();
    }
    // Node 1 is "arm", which moves one unit per second, so its x equals the animation time in
    // seconds.
    float arm_x() const { return door->model.nodes[1].local_matrix.translation().x; }

    kdr_door_t* door = nullptr;
};

TEST_F(Door, AppearsWhenTheCameraStepReachesItsSpawnTimeAndOpensAtOnceWithNothingInside) {
    // A spawn time of 5 is reached when p0 < 5 <= p1: the step 4 to 5 counts and 5 to 6 does not,
    // so two steps in a row can't both reach it.
    struct case_t {
        float spawn_time, p0, p1;
        bool appears;
    } cases[] = {
        {5, 4, 5, true},   // equal to this frame's path time
        {5, 5, 6, false},  // equal to the previous one
        {5, 6, 4, false},  // only forward steps
        {-1, 0, 0, true},  // at once
        {-1, 7, 9, true},
    };
    for (const case_t& c : cases) {
        make_door(R"("spawn_time": )" + std::to_string(c.spawn_time));
        EXPECT_EQ(door->run.state, door_waiting);
        EXPECT_FALSE(rendered());
        camera_step(c.p0, c.p1);
        update();
        EXPECT_EQ(rendered(), c.appears) << c.spawn_time << " " << c.p0 << " " << c.p1;
        // With no enemy inside it starts opening on the frame it appears.
        EXPECT_EQ(door->run.state, c.appears ? door_opening : door_waiting) << c.spawn_time << " " << c.p0;
    }
}

TEST_F(Door, ExactCannonsAndSplineEnemiesHoldItUntilTheyLeavePlay) {
    // The cannon sits one level down in a folder, so the door has to search its whole subtree for
    // enemies.
    make_door(R"("spawn_time": 1)", R"("folder_t": {"name": "deck", "child": {"kdr_cannon_t": {"name": "c"}}},
                                       "spline_enemy_t": {"name": "s"},
                                       "derived_cannon_t": {"name": "derived"})");
    auto* c = find<kdr_cannon_t>("c");
    auto* s = find<spline_enemy_t>("s");
    camera_step(0, 2);
    update();
    ASSERT_EQ(door->run.state, door_closed);
    EXPECT_EQ(door->run.open_countdown, 999999.0f - dt);
    // Pose at the start of the opening animation.
    EXPECT_EQ(arm_x(), 0.0f);

    // Neither value is out of play yet: the door lets go of a cannon at 2 and of a spline enemy at
    // 4.
    c->cannon_state = 1;
    s->spline_state = 3;
    update(3);
    EXPECT_EQ(door->run.state, door_closed);
    c->cannon_state = 2;
    update();
    EXPECT_EQ(door->run.state, door_closed); // the spline enemy still flies
    s->spline_state = 4;
    update();
    EXPECT_EQ(door->run.state, door_opening); // the derived cannon, still waiting, holds nothing
}

TEST_F(Door, TheCountdownOpensItWithEnemiesLeftInScaledTime) {
    make_door(R"("spawn_time": -1, "egyes_ajto_nyijj_ki": 0.25)", R"("kdr_cannon_t": {"name": "c"})");
    set_time_scale(0.5f); // 1/128 s a frame: the countdown lasts 32 frames
    int frames = 0;
    // The limit of 100 turns a door that never opens into a wrong count instead of an endless
    // loop.
    while (door->run.state != door_opening && frames < 100) {
        update();
        ++frames;
    }
    // The frame it appears counts; it opens once the countdown is below 0.
    EXPECT_EQ(frames, 33);
}

TEST_F(Door, CameraTriggersAfterTheOpeningOrAtItsStart) {
    // The speeds 250 and 7 differ, so the camera's speed target tells which trigger fired.
    const std::string triggers = R"("camera_trigger_t": {"name": "t", "path_time": 1000, "vel": 250},
        "kdr_camera_shake_trigger_t": {"name": "shake"},
        "folder_t": {"name": "f", "child": {"camera_trigger_t": {"name": "nested", "path_time": 1000, "vel": 7}}})";
    for (bool before : {false, true}) {
        const std::string properties = R"("spawn_time": -1, "elotte_ne_pedig_utana": )";
        make_door(properties + (before ? "true" : "false"), triggers);
        // Read again for each new stage; with the triggers set to fire afterwards it must hold
        // until the door is open.
        const float speed_target = camera->state.blend_target[camera_speed];
        update();
        ASSERT_EQ(door->run.state, door_opening);
        EXPECT_EQ(door->run.anim_length, 1.0f);
        EXPECT_EQ(camera->state.blend_target[camera_speed], before ? 250.0f : speed_target) << before;
        // The frame that starts the opening adds no animation time, so 63 more give 63/64 s and
        // the 64th reaches the full 1 s.
        update(63);
        EXPECT_EQ(door->run.state, door_opening);
        EXPECT_EQ(arm_x(), 63.0f / 64.0f); // posed at the animation time
        EXPECT_EQ(camera->state.blend_target[camera_speed], before ? 250.0f : speed_target) << before;
        update();
        EXPECT_EQ(door->run.state, door_open);
        EXPECT_EQ(door->run.anim_time, 1.0f);
        EXPECT_EQ(arm_x(), 1.0f);
        // Only direct children of exactly the camera trigger class; the nested one never.
        EXPECT_EQ(camera->state.blend_target[camera_speed], 250.0f) << before;
        update(5);
        EXPECT_EQ(door->run.state, door_open);
    }
}

TEST_F(Door, WithoutItsAnimationItOpensInNoAnimationTime) {
    // An empty name and one the model lacks both give a length of 0, so the next frame ends the
    // opening.
    for (const char* properties :
         {R"("spawn_time": -1, "door_open_anim": "")", R"("spawn_time": -1, "door_open_anim": "gone")"}) {
        make_door(properties);
        update();
        ASSERT_EQ(door->run.state, door_opening);
        EXPECT_EQ(door->run.anim_length, 0.0f);
        update();
        EXPECT_EQ(door->run.state, door_open);
        EXPECT_EQ(door->run.anim_time, 0.0f);
    }
}

TEST_F(Door, ReactivationWaitsAgainAndACopyKeepsItsRun) {
    make_door(R"("spawn_time": -1)");
    // The first frame starts the opening and the second advances it, so the copy has a nonzero
    // animation time to keep.
    update(2);
    ASSERT_EQ(door->run.state, door_opening);
    entity_t* copy = door->get_metaobject()->clone(*door);
    EXPECT_EQ(static_cast<kdr_door_t*>(copy)->run.state, door_opening);
    EXPECT_EQ(static_cast<kdr_door_t*>(copy)->run.anim_time, door->run.anim_time);
    destroy_tree(copy);
    door->deactivate();
    EXPECT_FALSE(rendered());
    door->activate_now(false);
    // No update has run since the activation: even with a spawn time of -1 the door appears only
    // in an update.
    EXPECT_EQ(door->run.state, door_waiting);
    EXPECT_FALSE(rendered());
}

} // namespace
