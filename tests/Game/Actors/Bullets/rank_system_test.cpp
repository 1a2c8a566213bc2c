/*
 * Checks how the arcade rank moves with stage time, shots, hits, secondary weapons and gunner
 * drain, and where it is held. The adjusters are static and work on the shared global data, so
 * they can be called without activating the stage; the tests of growth and registration activate
 * it first. Rank starts at 100 under a maximum of 5000, and most expected numbers follow from that
 * pair. A last test runs outside the fixture, with no global data at all.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "Game/Actors/Bullets/rank_system.h"
#include "Game/World/GlobalData/global_data.h"
#include "support/stage_fixture.h"

namespace {

class RankSystem : public ::testing::Test {
protected:
    void SetUp() override {
        fixture = std::make_unique<stage_fixture_t>(R"("kdr_rank_system_t": {"name": "rank"})");
        fixture->hold_ships();
        data = &ensure_global_data();
        data->game_mode = 0; // arcade
        data->rank_system_properties.max_rank_point = 5000;
        data->rank = 100;
    }
    void TearDown() override {
        // The stage goes while the global data still exists. Clearing the pointer afterwards lets
        // the next SetUp start afresh and gives RankSystemWithoutData the null it asserts.
        fixture.reset();
        delete kdr_global_data;
        kdr_global_data = nullptr;
    }
    kdr_rank_system_t* rank_entity() const { return fixture->find<kdr_rank_system_t>("rank"); }

    std::unique_ptr<stage_fixture_t> fixture;
    kdr_global_data_t* data = nullptr;
};

TEST_F(RankSystem, RegistersWithTheStageWhenItActivatesAndIsForgottenWhenTheStageBeginsAgain) {
    EXPECT_EQ(fixture->stage->rank_system.get(), nullptr);
    fixture->activate();
    EXPECT_EQ(fixture->stage->rank_system.get(), rank_entity());
    fixture->stage->begin_stage_triggers();
    EXPECT_EQ(fixture->stage->rank_system.get(), nullptr);
}

TEST_F(RankSystem, InStoryModeNothingMovesTheRankAndTheLevelStaysOne) {
    data->game_mode = 1;
    data->rank = 1500;
    fixture->activate();
    fixture->update(10);
    // Any one of these calls getting through would show: add_rank alone would make 1600.
    kdr_rank_system_t::add_rank(100);
    kdr_rank_system_t::apply_hit_penalty();
    kdr_rank_system_t::on_shot_fired(0);
    kdr_rank_system_t::on_secondary_weapon_used();
    kdr_rank_system_t::on_gunner_drain(50.0f);
    EXPECT_EQ(data->rank, 1500.0f);
    EXPECT_EQ(data->get_rank_level(), 1);
    EXPECT_EQ(fixture->stage->rank_system.get(), rank_entity()); // activation still registers
}

TEST_F(RankSystem, GrowsPerSecondOfScaledStageTime) {
    data->rank_system_properties.point_increase_per_second = 60;
    data->rank = 0;
    fixture->activate();
    // 60 frames of 1/60 s make one second, so 60 points. At 1/180 s the same 60 frames make a
    // third of a second and add 20, giving 80.
    fixture->set_frame_time(1.0f / 60.0f);
    fixture->update(60);
    EXPECT_NEAR(data->rank, 60.0f, 1e-3f);
    // The slow-down's time scale of 1/3: a real second of frames adds a third.
    fixture->set_frame_time(1.0f / 180.0f);
    fixture->update(60);
    EXPECT_NEAR(data->rank, 80.0f, 1e-3f);
    // Held at the maximum.
    data->rank = 4999.9f;
    // One frame at 1/180 s adds a third of a point, which would pass 5000.
    fixture->update(1);
    EXPECT_EQ(data->rank, 5000.0f);
}

TEST_F(RankSystem, AddRankHoldsOnlyTheTopAndTheNextClampedAdjusterRestoresZero) {
    kdr_rank_system_t::add_rank(-500);
    EXPECT_EQ(data->rank, -400.0f);
    EXPECT_EQ(data->get_rank_level(), 1);
    // -400 + 1 is still below zero, so the lower clamp gives 0, not -399.
    kdr_rank_system_t::on_shot_fired(1); // +1 at power level 0
    EXPECT_EQ(data->rank, 0.0f);
    kdr_rank_system_t::add_rank(99999);
    EXPECT_EQ(data->rank, 5000.0f);
}

TEST_F(RankSystem, EachAdjusterAddsItsTuningAndClampsToZeroAndTheMaximum) {
    auto& p = data->rank_system_properties;
    p.point_loss_player_damage = 30;
    p.point_increase_per_subweapon = 7;
    p.point_increase_per_gunner_percentage = 10;
    // 100 - 30 = 70; the checks below carry on from the running value without resetting it.
    kdr_rank_system_t::apply_hit_penalty();
    EXPECT_EQ(data->rank, 70.0f);
    kdr_rank_system_t::on_secondary_weapon_used();
    EXPECT_EQ(data->rank, 77.0f);
    kdr_rank_system_t::on_gunner_drain(0.09f); // 0.9 truncates to nothing
    EXPECT_EQ(data->rank, 77.0f);
    kdr_rank_system_t::on_gunner_drain(0.25f); // 2.5 gives 2
    EXPECT_EQ(data->rank, 79.0f);
    kdr_rank_system_t::on_gunner_drain(-0.25f); // -2.5 gives -2
    EXPECT_EQ(data->rank, 77.0f);
    // NaN has no integer value, so it must count as no points.
    kdr_rank_system_t::on_gunner_drain(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(data->rank, 77.0f);
    kdr_rank_system_t::on_gunner_drain(1e30f); // saturates, then held at the maximum
    EXPECT_EQ(data->rank, 5000.0f);
    // 5000 - 6000 would be -1000; the penalty stops at zero.
    p.point_loss_player_damage = 6000;
    kdr_rank_system_t::apply_hit_penalty();
    EXPECT_EQ(data->rank, 0.0f);
    // A value above a lowered maximum is pulled down by the next adjuster, even one adding nothing.
    data->rank = 4000;
    p.max_rank_point = 3000;
    p.point_increase_per_subweapon = 0;
    kdr_rank_system_t::on_secondary_weapon_used();
    EXPECT_EQ(data->rank, 3000.0f);
}

TEST_F(RankSystem, AShotAddsTheEntryOfThePowerLevel) {
    auto& table = data->rank_system_properties.point_increase_per_bullet;
    table = {5, 6, 7};
    struct row_t {
        int8_t power_level;
        float added;
    };
    // Past the end the last entry; a negative level entry 0.
    for (const row_t row : {row_t{0, 5}, row_t{2, 7}, row_t{9, 7}, row_t{-3, 5}}) {
        // Reset for each row, so that additions don't pile up: level 9 gives 107 and level -3
        // gives 105.
        data->rank = 100;
        data->power_level = row.power_level;
        kdr_rank_system_t::on_shot_fired(1);
        // The cast prints the level as a number; an int8_t would be streamed as a character.
        EXPECT_EQ(data->rank, 100 + row.added) << int(row.power_level);
    }
    // An emptied table reads the built-in one (1 to 6).
    table.clear();
    data->rank = 100;
    // Entry 4 of 1 to 6, counted from zero, is 5, hence 105.
    data->power_level = 4;
    kdr_rank_system_t::on_shot_fired(0);
    EXPECT_EQ(data->rank, 105.0f);
}

TEST(RankSystemWithoutData, AdjustersDoNothingWithoutTheGlobalData) {
    // Holds after the fixture's tests in the same process because their TearDown nulls the
    // pointer.
    ASSERT_EQ(kdr_global_data, nullptr);
    kdr_rank_system_t::add_rank(5);
    kdr_rank_system_t::apply_hit_penalty();
    kdr_rank_system_t::on_shot_fired(0);
    kdr_rank_system_t::on_secondary_weapon_used();
    kdr_rank_system_t::on_gunner_drain(1.0f);
    // The adjusters must not create the data on demand either.
    EXPECT_EQ(kdr_global_data, nullptr);
}

} // namespace
