// The programs OpenGL draws the default content with are made while a scene loads, not in play: the
// arcade's stage, played in the test process off screen (llvmpipe under the test command) with fire held
// and the ship weaving until its boss falls, links no program in any frame after the switch that loaded
// it, while its bullets, explosions, pick-ups, sea and boss are drawn for the first time.
#include <gtest/gtest.h>

#include <cstdint>

#include "App/application.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/input.h"
#include "Platform/Gpu/gl_executor.h"
#include "Platform/Input/pads.h"
#include "gl_content_fixture.h"

namespace {

constexpr uint16_t fire_button = 0x1000; // A: the pad preset's primary weapon
constexpr int stage_updates = 6000;      // the boss falls near 78 s of steady fire on easy
constexpr int draw_every = 6;

class GlPrograms : public GlContentTest {
protected:
    GlPrograms() : GlContentTest("gl_programs", 320, 180) {}
};

TEST_F(GlPrograms, AStagesFramesLinkNoProgram) {
    active_user_pad = 0;
    platform::pad_source(0).connected = true;
    kdr_global_data_t& g = *kdr_global_data;
    g.game_mode = 0;
    g.start_new_game(1, -1, -1);
    g.start_play();
    ASSERT_TRUE(app_->update()) << "the switch into the stage";
    ASSERT_NE(current_stage, nullptr);
    const uint64_t made = executor_->counters().links;
    EXPECT_GT(made, 10u) << "the content's programs, made by the switch";

    const uint64_t draws_before = executor_->counters().draws;
    int played = 0;
    for (; played < stage_updates && current_stage && !current_stage->game_over; ++played) {
        platform::pad_gamepad_t& pad = platform::pad_source(0).gamepad;
        pad = {};
        pad.buttons = fire_button;
        pad.thumb_ly = int16_t(played % 240 < 120 ? 12000 : -12000);
        ASSERT_TRUE(app_->update());
        if (played % draw_every == 0) {
            app_->render_frame();
            ASSERT_EQ(executor_->counters().links, made) << "update " << played;
        }
    }
    EXPECT_GT(played, 3000) << "the stage played on";
    EXPECT_GT(executor_->counters().draws - draws_before, 10000u);
}

} // namespace
