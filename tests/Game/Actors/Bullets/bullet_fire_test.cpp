/*
 * Checks what starting a fire action does, both to the bullet it puts in a pool and to the record
 * that fires it. A test takes a record from the pattern stage, starts a named action on it, then
 * reads the pool's newest bullet, the record's last speed and direction, and the number of random
 * draws. The draw count matters as much as the values, since it shows at which point a refused
 * shot was turned away. The random seed and the run's figures are globals, so the tests that loop
 * over rows reset them for each row.
 */
#include <gtest/gtest.h>

#include <string>

#include "App/run_summary.h"
#include "Core/random.h"
#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/bullet_action_terms.h"
#include "Game/Actors/Bullets/bullet_actions.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "pattern_fixture.h"

namespace {

// Radians in one degree: the action texts give angles in degrees, while records hold radians, so a
// dir_max of 90 is checked as 90 * deg.
constexpr float deg = 3.14159265f / 180.0f;

// Googletest builds this fixture anew for each test, so pools and actions start fresh every time.
class BulletFire : public ::testing::Test {
protected:
    // The text repeats its class keys on purpose: each entry is a separate action, told apart by
    // its name, which is what the tests pass to start.
    BulletFire()
        : s(R"("kdr_bullet_fire_t": {"name": "plain", "speed_min": 0, "speed_max": 65535, "dir_min": 0, "dir_max": 90},
            "kdr_bullet_fire_t": {"name": "sequence speed", "speed_min": 0.2, "speed_max": 0.2, "speed_sequence": true,
                                  "rank_speed_multiplier": 0.1},
            "kdr_bullet_action_container_t": {"name": "ring", "repeat_count": 4, "child": {
                "kdr_bullet_fire_t": {"direction_type": 3, "dir_min": 16, "dir_max": 16, "dir_reciprocal_rank": true}}},
            "kdr_bullet_fire_t": {"name": "narrow", "speed_min": 0.3, "speed_max": 0.3, "dir_min": 5, "dir_max": 5,
                                  "max_shooting_range": 90},
            "kdr_bullet_fire_t": {"name": "kind 2", "bullet_index": 2},
            "kdr_bullet_fire_t": {"name": "kind 3", "bullet_index": 3},
            "kdr_bullet_fire_t": {"name": "kind -1", "bullet_index": -1},
            "kdr_bullet_fire_t": {"name": "odd type", "direction_type": 7, "dir_min": 30, "dir_max": 30},
            "kdr_bullet_fire_t": {"name": "relative", "direction_type": 1, "dir_min": 30, "dir_max": 30},
            "kdr_bullet_fire_t": {"name": "aimed", "direction_type": 2, "dir_min": 30, "dir_max": 30},
            "kdr_bullet_fire_t": {"name": "carrier", "child": {
                "kdr_bullet_action_container_t": {"name": "sub", "child": {"probe_action_t": {"name": "sub probe", "block": 5}}}}},
            "kdr_bullet_fire_t": {"name": "not a carrier", "child": {"probe_action_t": {"name": "loose probe"}}},
            "kdr_bullet_action_container_t": {"name": "pair", "child": {
                "kdr_bullet_wait_t": {}, "kdr_bullet_fire_t": {}, "kdr_bullet_fire_t": {}}})") {}

    // Counts the bullets the pool holds now, not those ever fired, so clearing or prefilling the
    // pool changes it.
    size_t fired() const { return s.pool().bullets.size(); }
    // Needs a pool with at least one bullet. The reference points into the vector, so a later shot
    // may leave it dangling; call it again after each start.
    const kdr_bullet_t& last() const { return s.pool().bullets.back(); }

    pattern_stage_t s;
};

TEST_F(BulletFire, DrawsSpeedThenDirectionAndPreparesTheNewBullet) {
    kdr_bullet_t r = s.record({2, 1}, 0.0f);
    r.owner = entity_ref_t<entity_t>(s.fixture->stage);
    s.start(r, "plain", 0.5f);
    ASSERT_EQ(fired(), 1u);
    const kdr_bullet_t& n = last();
    EXPECT_EQ(draws_made(), 2);
    // The first draw is the speed and the second the direction; swapping them would change every
    // pattern's result for a given seed.
    EXPECT_EQ(n.speed, draw_range(1, 0, 65535));
    EXPECT_EQ(r.last_speed, n.speed);
    EXPECT_NEAR(n.direction, draw_range(2, 0, 90 * deg), 1e-6f);
    EXPECT_EQ(r.last_direction, n.direction);
    EXPECT_EQ(n.owner.id(), s.fixture->stage->id);
    EXPECT_EQ(n.pos, (float2{2, 1}));
    EXPECT_EQ(n.prev_pos, (float2{2.0f - 0.01f, 1.0f - 0.01f}));
    EXPECT_EQ(n.pool, &s.pool());
    EXPECT_EQ(n.descriptor, s.find<kdr_bullet_descriptor_t>("d0"));
    EXPECT_EQ(n.damage, 1.0f);
    EXPECT_EQ(n.action, nullptr);
    EXPECT_EQ(n.depth, 0);
    EXPECT_EQ(n.vanish, 0);
    // The new bullet begins with its own defaults here; the speed and direction just drawn are
    // remembered on the firing record, not on the shot.
    EXPECT_EQ(n.last_direction, 0.0f);
    EXPECT_EQ(n.last_speed, 0.1f);
    EXPECT_EQ(n.world, (float3{2, 1, 0})); // the playfield itself without a camera
    EXPECT_EQ(n.prev_world, (float3{2.0f - 0.01f, 1.0f - 0.01f, 0}));
}

TEST_F(BulletFire, DeadAndFadingRecordsAndKindsOutsideTheListFireNothingAndDrawNothing) {
    for (uint8_t vanish : {uint8_t(1), uint8_t(10)}) {
        kdr_bullet_t r = s.record();
        r.vanish = vanish;
        s.start(r, "plain");
        EXPECT_EQ(fired(), 0u);
    }
    kdr_bullet_t r = s.record();
    s.start(r, "kind 3");
    s.start(r, "kind -1");
    // With no pool there is nowhere to put a bullet, so even an otherwise valid action must stop
    // before drawing.
    r.pool = nullptr;
    s.start(r, "plain");
    EXPECT_EQ(fired(), 0u);
    EXPECT_EQ(r.last_speed, 0.1f);
    EXPECT_EQ(draws_made(), 0);
}

TEST_F(BulletFire, SpeedSequenceRankKindAndDirectionTypes) {
    s.set_rank_level(3);
    kdr_bullet_t r = s.record();
    s.start(r, "sequence speed");
    EXPECT_NEAR(last().speed, 0.2f + 0.1f + 0.3f, 1e-6f); // drawn, then the last speed, then L x 0.1
    // The second shot builds on the first one's full result, 0.6, rank share included: 0.2 + 0.6 +
    // 0.3 = 1.1.
    s.start(r, "sequence speed");
    EXPECT_NEAR(last().speed, 0.2f + 0.6f + 0.3f, 1e-6f);

    s.start(r, "kind 2"); // the third descriptor, other children between them not counted
    EXPECT_EQ(last().descriptor, s.find<kdr_bullet_descriptor_t>("d2"));
    EXPECT_EQ(last().hits_left, 44); // hp 300 in eight bits
    EXPECT_EQ(last().damage, 7.0f);

    struct row_t {
        const char* name;
        float2 pos;
        float expected;
    };
    const float thirty = 30.0f / 57.295776f;
    // An unknown type keeps the plain 30 degrees, the relative one adds the record's heading of
    // 0.5, and the aimed one adds the angle to the player: from (10, -4) to (10, 0) is straight
    // up, so 30 + 90 = 120 degrees.
    for (const row_t row : {row_t{"odd type", {0, 0}, thirty}, row_t{"relative", {0, 0}, thirty + 0.5f},
                            row_t{"aimed", {10, -4}, thirty + 90.0f * deg}}) {
        kdr_bullet_t q = s.record(row.pos, 0.5f);
        // A value that would show up in the result if any of these types added the last direction.
        q.last_direction = 2.0f;
        random_seed = 1;
        s.start(q, row.name);
        EXPECT_NEAR(last().direction, row.expected, 1e-5f) << row.name;
        EXPECT_EQ(draws_made(), 2) << row.name;
    }
}

TEST_F(BulletFire, ReciprocalRankSpreadsARepeatedSequenceFire) {
    kdr_bullet_t r = s.record();
    s.start(r, "ring");
    // The start and this one step run all four repeats. A value of 16 taken reciprocally is 360 /
    // 16 = 22.5 degrees, added to the last direction each time: 22.5, 45, 67.5, 90.
    EXPECT_FALSE(pattern_stage_t::step_action(r));
    ASSERT_EQ(fired(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(s.pool().bullets[i].direction, 22.5f * deg * float(i + 1), 1e-5f) << i;
}

TEST_F(BulletFire, TheRangeGateFiresNothingButKeepsTheNewLastSpeed) {
    kdr_bullet_t r = s.record({0, 0}, 3.14159265f); // facing away from player 0 at (10, 0)
    r.last_direction = 1.5f;
    s.start(r, "narrow");
    EXPECT_EQ(fired(), 0u);
    EXPECT_EQ(r.last_speed, 0.3f);
    // The speed is stored before the gate and the direction only after it, so a refused shot
    // changes one and not the other. The gate looks at the record's heading, 180 degrees off, not
    // at the shot's own 5 degrees.
    EXPECT_EQ(r.last_direction, 1.5f);
    EXPECT_EQ(draws_made(), 2);
    // 44 degrees off, within half of 90: fires; the difference is taken round the circle.
    r.direction = 44.0f * deg + 6.2831855f * 3.0f;
    s.start(r, "narrow");
    EXPECT_EQ(fired(), 1u);
    EXPECT_NEAR(r.last_direction, 5.0f * deg, 1e-6f);
}

TEST_F(BulletFire, TheAnchorComesFromA3dRecordElseFromTheCamerasEyePoint) {
    kelodrav_camera_t camera; // the current camera while it lives
    float4x4 v = float4x4::identity_matrix();
    v.translation() = {100, 200, 300};
    camera.set_virtual3d_to_world(v);
    kdr_bullet_t r = s.record({1, 1});
    s.start(r, "plain");
    EXPECT_EQ(last().anchor, (float3{100, 200, 300}));
    EXPECT_EQ(last().world, camera.playfield_to_world({1, 1}));

    kdr_bullet_descriptor_t anchored;
    anchored._3d = 1;
    // The camera is still current, so the next shot shows that the firing record's anchor wins
    // over the eye point.
    r.descriptor = &anchored;
    r.anchor = {7, 8, 9};
    s.start(r, "plain");
    EXPECT_EQ(last().anchor, (float3{7, 8, 9}));
}

TEST_F(BulletFire, AContainerFirstChildBecomesTheNewBulletsPatternStartedOnIt) {
    kdr_bullet_t r = s.record();
    s.start(r, "carrier", 0.25f);
    ASSERT_EQ(fired(), 1u);
    EXPECT_EQ(last().action, s.action("sub"));
    EXPECT_EQ(last().depth, 0);
    ASSERT_EQ(probe_action_t::log().size(), 1u);
    EXPECT_EQ(probe_action_t::log()[0].kind, 's');
    EXPECT_EQ(probe_action_t::log()[0].value, 0.25f);
    EXPECT_EQ(last().frames[1].child, s.action("sub probe"));
    EXPECT_EQ(last().frames[1].wait, 5); // the probe's count, set on the new record
    EXPECT_EQ(r.frames[1].wait, 0);

    s.start(r, "not a carrier");
    // The bullet fired before had an action, so a null here also proves that a new one was added;
    // the loose probe is neither attached nor started.
    EXPECT_EQ(last().action, nullptr);
    EXPECT_EQ(probe_action_t::log().size(), 1u);
}

TEST_F(BulletFire, APoolAtItsLimitTakesNoMore) {
    s.pool().bullets.resize(bullet_pool_limit);
    kdr_bullet_t r = s.record();
    s.start(r, "plain");
    EXPECT_EQ(fired(), bullet_pool_limit);
    // The limit is tested after both draws, unlike the refusals for dead records or missing kinds,
    // so a full pool doesn't shift the random sequence.
    EXPECT_EQ(draws_made(), 2);
    s.pool().bullets.clear();
}

TEST_F(BulletFire, TheLimitCountsWhatABulletFiresDuringItsPoolsPass) {
    // One short of the limit, the last bullet firing twice in its step (the wait lets the pass run it).
    kdr_bullet_t plain = s.record();
    plain.descriptor = s.find<kdr_bullet_descriptor_t>("d0");
    s.pool().bullets.assign(bullet_pool_limit - 2, plain);
    kdr_bullet_t r = plain;
    s.start(r, "pair");
    // Added only after the start, so the copy in the pool carries the pattern already waiting and
    // fires both shots within the pass.
    s.pool().bullets.push_back(r);
    ASSERT_EQ(fired(), bullet_pool_limit - 1);
    s.pool().update(false);
    // The pool goes in at the limit less one, so the first shot fills it and the second is
    // dropped.
    EXPECT_EQ(fired(), bullet_pool_limit);
    s.pool().bullets.clear();
}

// The run's closing line counts each pool's new bullets, and apart those that a gun of the second
// ship fired: by the ship that holds the firing emitter, however deep, not by the pool alone.
TEST_F(BulletFire, TheRunCountsThePoolsBulletsAndTheSecondShipsApart) {
    kelodrav_scene_t* stage = s.fixture->stage;
    ASSERT_NE(stage, nullptr);
    // Puts the gun two levels below its parent, so the ship can only be found by climbing past the
    // folder.
    auto gun_on = [](entity_t* parent) {
        entity_t* folder = create_from_text(R"({"folder_t": {"name": "Playerloves 1"}})");
        entity_t* gun = create_from_text(R"({"kdr_bullet_emitter_t": {"name": "gun", "player_emitter": true}})");
        parent->add_child(folder);
        folder->add_child(gun);
        return gun;
    };
    entity_t* first = gun_on(stage->players[0]);
    entity_t* second = gun_on(stage->players[1]);
    entity_t* loose = create_from_text(R"({"kdr_bullet_emitter_t": {"name": "loose", "player_emitter": true}})");
    stage->add_child(loose);

    struct row_t {
        const char* what;
        entity_t* owner;
        int pool;
        uint64_t players, second_player, enemies;
    };
    // A shot from the second ship counts in both player figures, as its own is a part of the
    // total; in the enemy pool it counts for the enemies alone.
    const row_t rows[] = {
        {"the first ship's gun", first, kdr_bullet_controller_t::player_pool, 1, 0, 0},
        {"the second ship's gun", second, kdr_bullet_controller_t::player_pool, 1, 1, 0},
        {"a player gun on no ship", loose, kdr_bullet_controller_t::player_pool, 1, 0, 0},
        {"no owner", nullptr, kdr_bullet_controller_t::player_pool, 1, 0, 0},
        {"the second ship's gun into the enemy pool", second, kdr_bullet_controller_t::enemy_pool, 0, 0, 1},
    };
    for (const row_t& row : rows) {
        // The figures add up across shots, so each row starts from zero.
        game_figures = {};
        kdr_bullet_t r = s.record();
        r.pool = &s.pool(row.pool);
        r.owner = entity_ref_t<entity_t>(row.owner);
        s.start(r, "plain");
        EXPECT_EQ(game_figures.player_bullets_fired, row.players) << row.what;
        EXPECT_EQ(game_figures.second_player_bullets_fired, row.second_player) << row.what;
        EXPECT_EQ(game_figures.enemy_bullets_fired, row.enemies) << row.what;
        s.pool(row.pool).bullets.clear();
    }
    // Leaves no counts behind for tests that run later in the same process.
    game_figures = {};
}

} // namespace
