// The attract demo's record: made from the content's text of a stage's flight, read from the file table
// or the disk (a damaged one told and left out), and replayed by the stage that begins while the demo
// plays.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/file_fixture.h"
#include "Game/Scene/attract_demo.h"
#include "Gui/input.h"
#include "Platform/Input/pad_script.h"
#include "support/stage_fixture.h"

namespace {

// XInput's bits of the pad's button word.
constexpr uint16_t button_a = 0x1000, button_b = 0x2000, button_x = 0x4000;
constexpr uint16_t left_trigger_bit = 0x0400;

std::unique_ptr<kdr_attract_record_t> record_of(const std::string& text) {
    platform::pad_script_t script;
    platform::pad_script_error_t error;
    EXPECT_TRUE(platform::parse_pad_script(text, script, error)) << error.reason;
    auto record = std::make_unique<kdr_attract_record_t>();
    record->resize(7); // what was there goes
    record->frames[2].buttons = 0xffff;
    attract_record_from_script(script, *record);
    return record;
}

TEST(AttractDemo, EachLineHoldsUntilTheNextAndTheLastEndsTheRecord) {
    const auto r = record_of("5 a+start 255 0 1000 -2000 0 0\n8 b\n8 x\n12 -\n");
    ASSERT_EQ(r->count, 13);
    EXPECT_EQ(r->frames[2].buttons, 0) << "before the first line the pad rests";
    for (int32_t f = 5; f < 8; ++f) {
        EXPECT_EQ(r->frames[f].buttons, button_a | left_trigger_bit) << "never the start button; the trigger's bit";
        EXPECT_EQ(r->frames[f].left_trigger, 255);
        EXPECT_EQ(r->frames[f].left_x, 1000);
        EXPECT_EQ(r->frames[f].left_y, -2000);
    }
    for (int32_t f = 8; f < 12; ++f)
        EXPECT_EQ(r->frames[f].buttons, button_x) << "the later of two lines of one frame";
    EXPECT_EQ(r->frames[12].buttons, 0);

    // A line past the record's room: the one before holds to its end.
    const auto long_one = record_of("10 a\n60000 -\n");
    EXPECT_EQ(long_one->count, kdr_attract_record_t::capacity);
    EXPECT_EQ(long_one->frames[kdr_attract_record_t::capacity - 1].buttons, button_a);
    const auto far = record_of("70000 a\n");
    EXPECT_EQ(far->count, kdr_attract_record_t::capacity);
    EXPECT_EQ(far->frames[kdr_attract_record_t::capacity - 1].buttons, 0);
}

// The content's record of a stage is "demos/NAME.pad"; the file table comes first, then the disk.
TEST(AttractDemo, TheStagesRecordIsReadAndADamagedOneIsToldAndLeftOut) {
    scratch_folder_t dir("attract_demo");
    dir.write("demos/stage_reef.pad", "# the demo\n3 a\n9 -\n");
    dir.write("demos/stage_bad.pad", "3 a\n2 -\n");
    working_folder_t here(dir.path());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(load_attract_demo("scenes/stage_none"));
    EXPECT_FALSE(load_attract_demo("scenes/stage_bad"));
    EXPECT_FALSE(attract_demo_running());
    start_attract_demo();
    EXPECT_FALSE(attract_demo_running()) << "nothing loaded, nothing plays";
    EXPECT_TRUE(load_attract_demo("scenes/stage_reef"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "attract demo: demos/stage_bad.pad:2: frame 2 before 3; no demo\n");
    EXPECT_EQ(attract_demo_record().count, 10);
    EXPECT_EQ(attract_demo_record().frames[3].buttons, button_a);
    start_attract_demo();
    EXPECT_TRUE(attract_demo_running());
    end_attract_demo();
    EXPECT_FALSE(attract_demo_running());
}

// The stage that begins while the demo plays takes its record and replays it; a stage begun after it,
// while the demo still runs or once it has ended, is played from its pad.
TEST(AttractDemo, AStageBegunForTheDemoReplaysItsRecord) {
    scratch_folder_t dir("attract_demo_stage");
    dir.write("demos/stage.pad", "0 b\n1 x\n4 -\n");
    working_folder_t here(dir.path());
    ASSERT_TRUE(load_attract_demo("scenes/stage"));
    start_attract_demo();
    {
        stage_fixture_t fixture;
        kelodrav_scene_t* stage = fixture.stage;
        fixture.activate();
        fixture.hold_ships();
        EXPECT_EQ(stage->visszajatszas, 1);
        EXPECT_EQ(stage->attract_record.count, 5);
        pad_state_t* pad = get_pad(stage->players[0]->pad_index);
        stage->update();
        EXPECT_EQ(pad->buttons, button_b);
        stage->update();
        EXPECT_EQ(pad->buttons, button_x);
        pad->buttons = 0;
    }
    for (const bool ended : {false, true}) {
        SCOPED_TRACE(ended ? "the demo ended" : "the demo still runs");
        if (ended)
            end_attract_demo();
        EXPECT_EQ(attract_demo_running(), !ended);
        stage_fixture_t fixture;
        fixture.activate();
        EXPECT_EQ(fixture.stage->visszajatszas, 0);
        EXPECT_EQ(fixture.stage->attract_record.count, kdr_attract_record_t::capacity);
    }
}

} // namespace
