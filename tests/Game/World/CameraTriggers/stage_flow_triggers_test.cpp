/*
 * Tests triggers that act on the stage as a whole: cancelling enemy bullets, asking for a stage
 * swap and sending the camera back to repeat a section. Most tests lay a camera step across a
 * trigger's path time, run an update and read what changed, while some effects are checked right
 * after activation. The loop tests also watch the global sound_loop_section_active, lowering it by
 * hand so that the next raise can be seen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/World/CameraTriggers/stage_flow_triggers.h"
#include "trigger_stage.h"

namespace {

class StageFlow : public TriggerStage {};

TEST_F(StageFlow, BulletVanishCancelsThroughTheStagesController) {
    make(R"("kdr_bullet_vanish_trigger_t": {"name": "v", "path_time": 5}, )" + stage_fixture_t::bullet_controller());
    auto* controller = find<kdr_bullet_controller_t>("bullets");
    ASSERT_EQ(stage->get_bullet_controller(), controller);
    // Two standing bullets in view: a live one and one already fading.
    std::vector<kdr_bullet_t>& bullets = controller->pools[kdr_bullet_controller_t::enemy_pool].bullets;
    kdr_bullet_t b;
    controller->pools[kdr_bullet_controller_t::enemy_pool].append(b);
    b.vanish = 5;
    controller->pools[kdr_bullet_controller_t::enemy_pool].append(b);
    camera_step(4, 6);
    update();
    // The fire comes in the tree, the pools' pass after it: the live bullet's fade has taken one step.
    ASSERT_EQ(bullets.size(), 2u);
    // The fade starts at 30 and has lost one step. The bullet already fading goes from 5 to 4, so
    // a cancel does not restart it.
    EXPECT_EQ(bullets[0].vanish, 29);
    EXPECT_EQ(bullets[1].vanish, 4);

    // Without a controller the fire does nothing.
    stage->bullet_controller = {};
    // Made live again: a cancel would leave a nonzero fade, and no update runs to change it
    // otherwise.
    bullets[0].vanish = 0;
    find<kdr_bullet_vanish_trigger_t>("v")->fire();
    EXPECT_EQ(bullets[0].vanish, 0);
}

TEST_F(StageFlow, StageSwapStoresItsPathTimeFilteredOrNotAndRequestsTheSwap) {
    struct row_t {
        const char* properties;
        float stored;
    };
    // A negative time is stored as 0, and a trigger filtered out by its type still stores its
    // time.
    const row_t rows[] = {{R"("path_time": 12.5)", 12.5f},
                          {R"("path_time": -3)", 0.0f},
                          {R"("path_time": 7, "type": 0)", 7.0f}}; // story only, in arcade mode
    for (const row_t& r : rows) {
        // Built without activating, to show that the value is written by the activation and not by
        // loading.
        make(R"("kdr_stage_swap_trigger_t": {"name": "swap", )" + std::string(r.properties) + "}", false);
        EXPECT_EQ(stage->swap_path_time, -2000.0f);
        fixture->activate();
        EXPECT_EQ(stage->swap_path_time, r.stored) << r.properties;
        fixture.reset();
    }

    make(R"("kdr_stage_swap_trigger_t": {"name": "swap", "path_time": 5})");
    EXPECT_FALSE(stage->stage_swap_pending);
    camera_step(4, 6);
    update();
    EXPECT_TRUE(stage->stage_swap_pending);
}

// Left without its closing brace so that each test can add properties. The section is 20 - 12 = 8
// long.
constexpr const char* loop = R"("kdr_loop_section_t": {"name": "loop", "path_time": 20, "section_begin_time": 12)";

TEST_F(StageFlow, ALoopSectionMovesBothPathTimesBackAndFiresAgain) {
    make(std::string(loop) + "}");
    auto* section = find<kdr_loop_section_t>("loop");
    EXPECT_TRUE(sound_loop_section_active);
    // Activation alone has raised the flag; lowering it lets the fire below show that it raises it
    // too.
    sound_loop_section_active = false;

    camera_step(19.5f, 20.5f);
    update();
    // Both times move back by the length 8, so the step keeps its size and its 0.5 overshoot: 20.5
    // becomes 12.5, not 12.
    EXPECT_FLOAT_EQ(camera->state.previous_path_time, 11.5f);
    EXPECT_FLOAT_EQ(camera->state.path_time, 12.5f);
    EXPECT_TRUE(sound_loop_section_active);
    EXPECT_FALSE(section->run.fired);

    // The next step does not reach 20 again at once; coming back to it loops once more.
    camera_step(12.5f, 13.5f);
    update();
    EXPECT_FLOAT_EQ(camera->state.path_time, 13.5f);
    // A step that ends exactly on 20 counts as reaching it: 20 - 8 = 12.
    camera_step(19.9f, 20.0f);
    update();
    EXPECT_FLOAT_EQ(camera->state.path_time, 12.0f);

    section->deactivate();
    EXPECT_FALSE(sound_loop_section_active);
}

TEST_F(StageFlow, ALoopOfNoLengthReArmsEveryFrameAtItsTime) {
    make(R"("kdr_loop_section_t": {"name": "loop", "path_time": 20, "section_begin_time": 20})");
    for (int i = 0; i < 3; ++i) {
        sound_loop_section_active = false;
        // A step of no size, standing on the trigger's time, still fires, and moving back by 20 -
        // 20 = 0 leaves the camera there.
        camera_step(20, 20);
        update();
        EXPECT_TRUE(sound_loop_section_active) << i;
        EXPECT_FALSE(find<kdr_loop_section_t>("loop")->run.fired);
        EXPECT_EQ(camera->state.path_time, 20.0f);
    }
}

TEST_F(StageFlow, CsakHaElStopsLoopingInTheGameOverCountdown) {
    make(std::string(loop) + R"(, "csak_ha_el": true})");
    stage->game_over = 1;
    camera_step(19.5f, 20.5f);
    update();
    EXPECT_FLOAT_EQ(camera->state.path_time, 20.5f);
    // It did fire, but without looping it is not re-armed, so the mark stays set.
    EXPECT_TRUE(find<kdr_loop_section_t>("loop")->run.fired);
    // Without the switch the countdown changes nothing.
    fixture.reset();
    make(std::string(loop) + "}");
    stage->game_over = 1;
    camera_step(19.5f, 20.5f);
    update();
    EXPECT_FLOAT_EQ(camera->state.path_time, 12.5f);
}

TEST_F(StageFlow, AFilteredLoopSectionLeavesTheFlagDown) {
    make(std::string(loop) + R"(, "type": 0})");
    // Filtered out, the section does not become active, so the raise that comes with activation
    // does not happen.
    EXPECT_FALSE(find<kdr_loop_section_t>("loop")->is_active());
    EXPECT_FALSE(sound_loop_section_active);
}

} // namespace
