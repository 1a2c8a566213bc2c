/*
 * Follows a homing mine from sleep through sensing and chase to its end by blast, by gunfire or by
 * running out of time. Each test places one mine at the origin, moves the ships to chosen
 * distances and steps frames until the state changes. Ships have to be placed after the mine is
 * made, because making it moves both far away. Frame counts and speeds are worked out from the
 * fixed step, so they depend on the time scale set for the stage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "App/application.h"
#include "Game/Actors/Enemies/homing_mine.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/World/GlobalData/logic_entities.h"
#include "enemy_fixture.h"

namespace {

// The expected frame counts and clock values are built on this step, so it has to match the one
// that update uses.
constexpr float dt = 1.0f / 60.0f;

class HomingMine : public EnemyTest {
protected:
    // A mine at the origin with a drawn model, a weapon and an "explosion" cloner; the ships far away.
    kdr_homing_mine_t* make_mine(const std::string& props) {
        load_model("models/mine", {});
        // props goes in between two commas, so it needs at least one property and no comma at its
        // end. The cloner starts switched off, which is why its being active later shows a blast.
        make(R"("kdr_homing_mine_t": {"name": "m", "object": "models/mine", )" + props +
             R"(, "child": {)" + emitter("gun") +
             R"(, "cloner_t": {"name": "explosion", "lifetime": -1, "activate_at_startup": false}}})");
        place_ship(0, {1000, 0, 0});
        place_ship(1, {2000, 0, 0});
        return find<kdr_homing_mine_t>("m");
    }
    void place_ship(int i, const float3& p) { player(i)->world_pos = p; }
    // Sets the scale and the step derived from it together: a scale of 1/3 makes the step 1/180 s.
    void set_time_scale(float s) {
        fixture->set_time_scale(s);
        stage->scaled_dt = s * dt;
    }
    bool exploded(kdr_homing_mine_t* m) const { return m->find_by_name("explosion")->is_active(); }
    bool gun_on(kdr_homing_mine_t* m) const { return m->find_by_name("gun")->is_active(); }
};

// Waking and sensing take two updates here because no ship is within range when the mine wakes.
TEST_F(HomingMine, SleepsUnseenUntilTheCameraReachesItThenSensesTheFirstShipStrictlyWithinRange) {
    kdr_homing_mine_t* m = make_mine(R"("spawn_time": 5)");
    update(3);
    EXPECT_EQ(m->mine_state, kdr_homing_mine_t::mine_dormant);
    EXPECT_TRUE(m->has_flag(kelodrav_enemy_t::inactive));
    EXPECT_EQ(m->model.render_list, nullptr);
    EXPECT_FALSE(gun_on(m));

    // Pausing the camera keeps update from moving the path times that are set by hand below.
    camera->flags |= entity_flag_paused;
    camera->state.previous_path_time = 4.0f;
    camera->state.path_time = 5.0f; // reaching it exactly wakes it
    place_ship(0, {35, 0, 0});      // on the sensor's edge: not within
    update();
    EXPECT_EQ(m->mine_state, kdr_homing_mine_t::mine_sensing);
    EXPECT_FALSE(m->has_flag(kelodrav_enemy_t::inactive));
    EXPECT_EQ(m->model.render_list, &application->render_world.models);
    EXPECT_TRUE(gun_on(m));

    // Ship 0 still stands at exactly 35, so targeting ship 1 at 34.9 shows that the edge is left
    // out and the search goes on to the next ship.
    place_ship(1, {0, 34.9f, 0});
    update();
    EXPECT_EQ(m->mine_state, kdr_homing_mine_t::mine_homing);
    EXPECT_EQ(m->target_player, 1);
}

TEST_F(HomingMine, ASpawnTimeOfMinusOneWakesAndSensesOnTheFirstFrame) {
    kdr_homing_mine_t* m = make_mine(R"("spawn_time": -1)");
    place_ship(0, {10, 0, 0});
    update();
    EXPECT_EQ(m->mine_state, kdr_homing_mine_t::mine_homing);
    EXPECT_EQ(m->target_player, 0);
    EXPECT_FLOAT_EQ(m->countdown, 3.0f - dt) << "the chase's first frame already counts";
}

// The chase in slow motion: a third of the pull a frame, drag 0.9^(1/3), three times as many frames.
TEST_F(HomingMine, TheChaseFollowsTheWorldsTimeScale) {
    // The long lifespan keeps the mine from giving up before the chase ends by itself.
    for (float s : {1.0f, 1.0f / 3.0f}) {
        kdr_homing_mine_t* m = make_mine(R"("spawn_time": -1, "lifespan": 100)");
        set_time_scale(s);
        place_ship(0, {0, 0, 20});
        int frames = 0;
        // The velocity is exactly zero until the first pull, so this counts the frames up to it:
        // about 40 at full speed and about 118 at a third. The cap ends the loop if no pull comes.
        while (m->velocity == float3{0, 0, 0} && frames < 1000) {
            update();
            ++frames;
        }
        // The spring pulls once more than 0.65 s of countdown have passed before the frame.
        EXPECT_NEAR(frames, 0.65f / (s * dt) + 1.5f, 1.0f) << s;
        // The pull is added before the drag is applied. At full speed that is 0.1 * 0.9 = 0.09; at
        // a third it is 0.0333 * 0.9655, about 0.0322. The mine then moves by this new velocity in
        // the same frame.
        EXPECT_NEAR(m->velocity.z, 0.1f * s * std::pow(0.9f, s), 1e-6f) << s;
        EXPECT_NEAR(m->get_world_matrix().translation().z, m->velocity.z * s, 1e-6f) << s;
        EXPECT_EQ(m->velocity.x, 0.0f);

        while (m->mine_state == kdr_homing_mine_t::mine_homing && frames < 2000) {
            update();
            ++frames;
        }
        // The count goes on from the first loop and covers the whole 3 s countdown: 180 frames at
        // full speed, 540 at a third.
        EXPECT_NEAR(frames, std::ceil(3.0f / (s * dt)), 1.0f) << s;
    }
}

// Blowing up is an escape that hurts the first ship in range, and only that one.
TEST_F(HomingMine, ItsOwnBlastHurtsOnlyTheFirstShipInRangeAndCountsAsAnEscape) {
    // Without a spring force the mine stays at the origin, so both ships are 30 away, well inside
    // the radius of 50. Distance alone would hit both; the order of the ships decides.
    kdr_homing_mine_t* m = make_mine(R"("spawn_time": -1, "self_exlplosion_time": 0.5, "spring_force": 0,
                                        "explosion_radius": 50, "explosion_damage": 7)");
    place_ship(0, {0, 0, 30});
    place_ship(1, {0, 0, -30});
    int frames = 0;
    // Read before the first frame, since the clock also runs down during the chase: the expected
    // loss is the elapsed frames plus the penalty.
    const float clock = stage->time_left;
    while (m->mine_state != kdr_homing_mine_t::mine_finished && frames < 100) {
        update();
        ++frames;
    }
    ASSERT_EQ(m->mine_state, kdr_homing_mine_t::mine_finished);
    EXPECT_TRUE(exploded(m));
    EXPECT_TRUE(hurt(0));
    EXPECT_FALSE(hurt(1));
    EXPECT_EQ(data().hits_taken, 1u);
    EXPECT_NEAR(stage->time_left, clock - float(frames) * dt - 7.0f, 1e-3f) << "7 s on hard";
    EXPECT_EQ(progress_data().counter(3), 0u) << "no crash";
    EXPECT_TRUE(m->has_flag(kelodrav_enemy_t::counted)) << "counted as escaped";
    EXPECT_FALSE(m->has_flag(kelodrav_enemy_t::killed));
    EXPECT_EQ(m->model.render_list, nullptr);

    // The mine needs one more frame after finishing: it stops the weapons and moves on to state 4,
    // where further updates change nothing.
    update();
    EXPECT_FALSE(gun_on(m)) << "the finished frame stops the weapons";
    EXPECT_EQ(m->mine_state, 4);
    update(5);
    EXPECT_EQ(m->mine_state, 4) << "idle";
}

// The ship stands within the blast radius on purpose, so its staying unhurt is due to the way the
// mine died and not to distance.
TEST_F(HomingMine, ShotDownItExplodesButHurtsNoShip) {
    kdr_homing_mine_t* m = make_mine(R"("spawn_time": -1, "explosion_radius": 50,
                                        "hit_spheres": [{"center": [0, 0, 0], "radius": 1}])");
    place_ship(0, {0, 0, 30});
    update();
    ASSERT_EQ(m->mine_state, kdr_homing_mine_t::mine_homing);
    // Aims at where the mine is now, as the chase has already begun and may move it.
    shoot(m->get_world_matrix().translation(), 1000.0f);
    update();
    EXPECT_EQ(m->mine_state, kdr_homing_mine_t::mine_finished);
    EXPECT_TRUE(m->has_flag(kelodrav_enemy_t::dead));
    EXPECT_TRUE(m->has_flag(kelodrav_enemy_t::killed));
    EXPECT_TRUE(exploded(m));
    EXPECT_FALSE(hurt(0));
}

// The lifespan of 1 s is shorter than the 10 s to the blast, so giving up comes first.
TEST_F(HomingMine, ItGivesUpAfterItsLifespanAndOnTopOfItsTargetStaysFinite) {
    kdr_homing_mine_t* m = make_mine(R"("spawn_time": -1, "lifespan": 1, "self_exlplosion_time": 10)");
    place_ship(0, {0, 0, 0}); // on the mine: no direction to pull in
    int frames = 0;
    // Compares with "less than" so that the loop also ends if the mine is already past the
    // finished state.
    while (m->mine_state < kdr_homing_mine_t::mine_finished && frames < 100) {
        update();
        ++frames;
    }
    EXPECT_NEAR(frames, 60, 1) << "one second of frame times summed, give or take the rounding";
    EXPECT_EQ(m->mine_state, kdr_homing_mine_t::mine_finished);
    EXPECT_TRUE(m->has_flag(kelodrav_enemy_t::counted));
    EXPECT_FALSE(exploded(m)) << "giving up is no blast";
    // Dividing by a distance of zero would put a NaN into the velocity and from there into the
    // position, so both are checked.
    EXPECT_TRUE(std::isfinite(m->velocity.x) && std::isfinite(m->get_world_matrix().translation().x));
    EXPECT_FALSE(hurt(0));
}

} // namespace
