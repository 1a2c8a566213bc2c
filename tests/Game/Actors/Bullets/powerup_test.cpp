/*
 * Checks a power-up's life from activation through drift, bounces and pull to being collected or
 * lost. Most tests build a stage with make, add power-ups by document, run frames and then read
 * the power-up, the stage, the global data and the trackers. make gives a new stage with ship 0 at
 * the origin, but the global data lasts for the whole test, so tests that loop over cases set what
 * they depend on again. Distances are in world units: at 60 frames a second, a speed of 600 moves
 * 10 units a frame and a speed of 60 moves one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "App/run_summary.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/Collision/trianglemesh_collider.h"
#include "Game/World/Collision/trimesh_part.h"
#include "Game/World/GlobalData/logic_entities.h"
#include "powerup_fixture.h"

KD_ENTITY_FACTORY(powerup_message_probe_t, entity_t, nullptr) {}

namespace {

constexpr float dt = 1.0f / 60.0f;

// The tolerance allows for the rounding of a normalised direction; what names the power-up when a
// test checks several.
void expect_direction(const kdr_powerup_t* p, float x, float y, const char* what = "") {
    EXPECT_NEAR(p->direction.x, x, 1e-5f) << what;
    EXPECT_NEAR(p->direction.y, y, 1e-5f) << what;
}

// ---- activation and drift

TEST_F(PowerupTest, ActivationTakesTheStartDirectionAndTurnsItBehindAShipFacingLeft) {
    make();
    // The start direction is normalised, so (3, 4) of length 5 gives (0.6, 0.8). A ship facing
    // left flips x alone, for a given direction as well as for the default drift.
    struct case_t {
        const char* members;
        bool ship_faces_left;
        float x, y;
    } cases[] = {
        {R"("startdir": [3, 4])", false, 0.6f, 0.8f},
        {R"("startdir": [0, 0])", false, -1.0f, 0.0f}, // no length: the default drift
        {"", false, -1.0f, 0.0f},
        {"", true, 1.0f, 0.0f},
        {R"("startdir": [3, 4])", true, -0.6f, 0.8f},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.members);
        SCOPED_TRACE(c.ship_faces_left);
        place_ship(0, {0, 0, 0});
        if (c.ship_faces_left) {
            // The opposite of the matrix place_ship sets: axis 2, the facing, points along -x, and
            // axis 0 turns with it to keep the matrix a rotation.
            float4x4 m = float4x4::identity_matrix();
            m.axis(0) = {0, 0, 1};
            m.axis(2) = {-1, 0, 0};
            fixture->player(0)->set_world_matrix(m);
        }
        kdr_powerup_t* p = add(c.members, {20, 10, 30});
        ASSERT_TRUE(p->is_active());
        expect_direction(p, c.x, c.y);
        // Put onto the focus plane along the camera ray: 50 / 80 of the way from the camera's view position.
        EXPECT_NEAR(p->position.x, 20.0f * 50.0f / 80.0f, 1e-3f);
        EXPECT_NEAR(p->position.y, 10.0f * 50.0f / 80.0f, 1e-3f);
        p->deactivate();
    }
}

TEST_F(PowerupTest, WithoutACameraItGoesAtOnce) {
    make();
    // Cleared after make, which needs the camera, and before add, which activates the power-up.
    current_camera = nullptr;
    kdr_powerup_t* p = add("", {0, 0, 0});
    EXPECT_FALSE(p->is_active());
}

TEST_F(PowerupTest, ItDriftsAtItsSpeedInTheCameraPlaneWhileAStaticOneWaits) {
    make();
    kdr_powerup_t* p = add(R"("speed": 6, "startdir": [0, 1])", {20, -5, 0});
    kdr_powerup_t* s = add(R"("speed": 6, "static_powerup": true)", {-20, 5, 7});
    // 60 frames of 1/180 s are a third of a second, so a speed of 6 gives the 2 units checked
    // below.
    fixture->set_frame_time(dt / 3.0f); // a slowed world slows them
    fixture->update(60);
    EXPECT_NEAR(world_of(p).x, 20.0f, 1e-4f);
    EXPECT_NEAR(world_of(p).y, -5.0f + 2.0f, 1e-3f);
    EXPECT_NEAR(world_of(p).z, 0.0f, 1e-5f);
    // The static one keeps its depth of 7 as well: it is not moved onto the focus plane as a
    // drifting one is.
    EXPECT_EQ(world_of(s), float3(-20, 5, 7));
    EXPECT_TRUE(p->is_active());
    EXPECT_TRUE(s->is_active());
}

// ---- collection

// A power-up of that type and value drifting into ship 0 from the right is collected.
struct collect_case_t {
    int type;
    int value;
    // Sets up the global data before the power-up is added; null when the case needs nothing.
    // check runs once the power-up has gone.
    std::function<void(kdr_global_data_t&)> before;
    std::function<void(const kdr_global_data_t&, const kelodrav_scene_t&)> check;
    const char* label; // null: none
};

TEST_F(PowerupTest, CollectingAppliesTheEffectOfItsTypeAndTellsRankSoundHudAndEffect) {
    const std::string labels = R"("child": {"entity_t": {"name": "label_primary", "activate_at_startup": false},
        "entity_t": {"name": "label_secondary", "activate_at_startup": false},
        "entity_t": {"name": "label_gunner", "activate_at_startup": false},
        "entity_t": {"name": "label_time", "activate_at_startup": false},
        "entity_t": {"name": "label_invulnerability", "activate_at_startup": false},
        "entity_t": {"name": "label_extend", "activate_at_startup": false},
        "entity_t": {"name": "label_piano", "activate_at_startup": false}})";
    // Several types come twice, once with room to grow and once at or near the limit: power level
    // 9, secondary pool 5, gunner pool 100. A gunner pool of 80 with 30 more would be 110 and is
    // held at 100. At the top level the power-up still raises the changed flag.
    const collect_case_t cases[] = {
        {0, 700, [](kdr_global_data_t& g) { g.score = 10; },
         [](const kdr_global_data_t& g, const kelodrav_scene_t&) {
             EXPECT_EQ(g.score, 10 + int32_t(700.0f * g.get_score_multiplier(true)));
         }, nullptr},
        {1, 1, [](kdr_global_data_t& g) { g.power_level = 8; },
         [](const kdr_global_data_t& g, const kelodrav_scene_t&) {
             EXPECT_EQ(g.power_level, 9);
             EXPECT_TRUE(g.power_level_changed);
         },
         "label_primary"},
        {1, 1, [](kdr_global_data_t& g) { g.power_level = 9; },
         [](const kdr_global_data_t& g, const kelodrav_scene_t&) {
             EXPECT_EQ(g.power_level, 9);
             EXPECT_TRUE(g.power_level_changed);
         },
         "label_primary"},
        {2, 1, [](kdr_global_data_t& g) { g.secondary_pool = 4; },
         [](const kdr_global_data_t& g, const kelodrav_scene_t&) {
             EXPECT_EQ(g.secondary_pool, 5);
             EXPECT_TRUE(bool(g.secondary_pool_changed));
         },
         "label_secondary"},
        {2, 1, [](kdr_global_data_t& g) { g.secondary_pool = 5; },
         [](const kdr_global_data_t& g, const kelodrav_scene_t&) { EXPECT_EQ(g.secondary_pool, 5); }, "label_secondary"},
        {3, 30, [](kdr_global_data_t& g) { g.gunner_pool = 60.0f; },
         [](const kdr_global_data_t& g, const kelodrav_scene_t&) { EXPECT_EQ(g.gunner_pool, 90.0f); }, "label_gunner"},
        {3, 30, [](kdr_global_data_t& g) { g.gunner_pool = 80.0f; },
         [](const kdr_global_data_t& g, const kelodrav_scene_t&) { EXPECT_EQ(g.gunner_pool, 100.0f); }, "label_gunner"},
        {4, 5, nullptr,
         [](const kdr_global_data_t&, const kelodrav_scene_t& s) {
             EXPECT_EQ(s.time_left, 99.99f); // 96 + 5, held below 100
             ASSERT_EQ(s.time_changes_end, 1u);
             EXPECT_EQ(s.time_changes[0].shown, 1.0f);
             EXPECT_EQ(s.time_changes[0].amount, 5.0f);
         },
         "label_time"},
        {5, 7, nullptr, [](const kdr_global_data_t& g, const kelodrav_scene_t&) { EXPECT_EQ(g.shield, 7.0f); },
         "label_invulnerability"},
        {6, 20, nullptr, [](const kdr_global_data_t& g, const kelodrav_scene_t&) { EXPECT_EQ(g.extra_time, 20.0f); },
         "label_extend"},
    };
    // Not called from the test; what it hears of shows in the tracker's item_picked_up.
    cUIGameScreen hud;
    for (const collect_case_t& c : cases) {
        SCOPED_TRACE(c.type);
        SCOPED_TRACE(c.value);
        // Each case gets a new stage with its labels inactive and the sound list empty. The rank,
        // the changed flags, the tracker's count and the run's figures outlive the stage, so they
        // are set by hand below, after make.
        make("", labels);
        stage->time_left = 96.0f;
        data().rank = 100.0f;
        data().power_level_changed = false;
        data().secondary_pool_changed = false;
        if (c.before)
            c.before(data());
        stage_tracker().item_picked_up = 0;
        game_figures = {};
        kdr_powerup_t* p = add(R"("type": )" + std::to_string(c.type) + R"(, "value": )" + std::to_string(c.value) +
                                   R"(, "speed": 600, "rank_point": 40, "sound_name": "pickup",
                                   "child": {"cloner_t": {"name": "effect"}})",
                               {40, 0, 0});
        // Taken now, while the child is at hand; the cast holds because the document gives the
        // power-up a cloner as its one child.
        auto* effect = static_cast<cloner_t*>(p->first_child);
        // From x = 40 the default drift brings it 10 units nearer each frame, so it meets the ship
        // well within 10 frames. A power-up that is never collected gives -1 and fails here.
        EXPECT_GT(frames_until_gone(p, 10), 0);
        c.check(data(), *stage);
        EXPECT_EQ(data().rank, 140.0f);
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].name, name_hash("pickup"));
        // The sound is asked for at ship 0's place, the origin, and not where the power-up
        // started.
        EXPECT_EQ(sounds[0].at, float3(0, 0, 0));
        // The HUD hears of every pick-up; a score token is no item.
        EXPECT_EQ(stage_tracker().item_picked_up, c.type == 0 ? 0 : 1);
        // The run's figures count it by its kind alone.
        for (int32_t kind = 0; kind < 8; ++kind)
            EXPECT_EQ(game_figures.pickups_collected[kind], kind == c.type ? 1u : 0u) << kind;
        EXPECT_EQ(effect->instant_kill, 1);
        for (const char* name : {"label_primary", "label_secondary", "label_gunner", "label_time",
                                 "label_invulnerability", "label_extend", "label_piano"}) {
            entity_t* label = fixture->player(0)->find_by_name(name);
            ASSERT_NE(label, nullptr);
            // At most one label may be active. The null test comes first because a std::string
            // can't be made from a null pointer.
            EXPECT_EQ(label->is_active(), c.label && std::string(c.label) == name) << name;
        }
    }
}

// Several systems answer one pick-up here, so the starting values are chosen to differ from the
// expected ones: piano_ready starts false and the play time at 500 seconds. The time since the
// last piano then reads 0 only if the pick-up has recorded the present play time.
TEST_F(PowerupTest, ThePianoStopsTheClockShakesRumblesAndClonesItsEffect) {
    make(R"("powerup_message_probe_t": {"name": "controller_vibration_big_trigger"},
            "entity_t": {"name": "PI_A_NO", "activate_at_startup": false})",
         R"("child": {"entity_t": {"name": "label_piano", "activate_at_startup": false}})");
    cUIGameScreen hud;
    stage_tracker().item_picked_up = 0;
    progress_data().words[kdr_progress_data_t::play_seconds_word] = 500;
    stage->piano_ready = false;
    kdr_powerup_t* p = add(R"("type": 7, "value": 3, "speed": 600)", {40, 0, 0});
    EXPECT_GT(frames_until_gone(p, 10), 0);
    EXPECT_TRUE(stage->clock_frozen);
    EXPECT_EQ(progress_data().play_time_since_piano(), 0u);
    auto* rumble = fixture->find<powerup_message_probe_t>("controller_vibration_big_trigger");
    ASSERT_EQ(rumble->messages.size(), 1u);
    EXPECT_EQ(rumble->messages[0], name_hash("trigger"));
    EXPECT_GT(camera->shake_time_left, 0.0f);
    // A shake time above zero alone would not show the strength, so the amplitude in use is
    // compared with the camera's own shake_amp.
    EXPECT_EQ(camera->shake_amplitude, camera->shake_amp);
    // The effect is cloned with no transform and listed by the upkeep.
    ASSERT_EQ(stage->spawned.entries.size(), 1u);
    EXPECT_EQ(stage->spawned.entries[0].prototype.get(), stage->find_by_name("PI_A_NO"));
    EXPECT_EQ(stage->spawned.entries[0].entity->get_world_matrix(), float4x4::identity_matrix());
    EXPECT_TRUE(fixture->player(0)->find_by_name("label_piano")->is_active());
    EXPECT_EQ(stage_tracker().item_picked_up, 1);
    // Going away lets the next piano drop.
    EXPECT_TRUE(stage->piano_ready);
}

TEST_F(PowerupTest, LabelsNeedTheSettingAndASingleView) {
    // Setup 0 meets both conditions and must show the label; setup 1 clears the option bit and
    // setup 2 turns on the second view, so each fails one condition alone.
    for (int setup = 0; setup < 3; ++setup) {
        SCOPED_TRACE(setup);
        make("", R"("child": {"entity_t": {"name": "label_time", "activate_at_startup": false}})");
        // Bit 16 is set in 0x1BA00, and the mask clears just that bit, leaving the other options
        // alike in all three setups.
        GetActiveSettings()->options = setup == 1 ? 0x1BA00u & ~(1u << 16) : 0x1BA00u;
        qorrender::set_two_view(setup == 2);
        kdr_powerup_t* p = add(R"("type": 4, "value": 1, "speed": 600)", {40, 0, 0});
        EXPECT_GT(frames_until_gone(p, 10), 0);
        EXPECT_EQ(fixture->player(0)->find_by_name("label_time")->is_active(), setup == 0);
        qorrender::set_two_view(false);
    }
}

// Type 9 lies beyond the types 0 to 7 that have an effect. Rank and sound don't depend on the
// type, but the score, the labels and the HUD's count must stay as they were.
TEST_F(PowerupTest, AnUnknownTypeGivesRankAndSoundOnly) {
    make("", R"("child": {"entity_t": {"name": "label_primary", "activate_at_startup": false}})");
    cUIGameScreen hud;
    stage_tracker().item_picked_up = 0;
    data().score = 5;
    kdr_powerup_t* p = add(R"("type": 9, "value": 4, "speed": 600, "rank_point": 40, "sound_name": "pickup")", {40, 0, 0});
    EXPECT_GT(frames_until_gone(p, 10), 0);
    EXPECT_EQ(data().rank, 40.0f);
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_EQ(stage_tracker().item_picked_up, 0); // the HUD never heard of it
    EXPECT_EQ(data().score, 5);
    EXPECT_FALSE(fixture->player(0)->find_by_name("label_primary")->is_active());
}

// Game mode 1 leaves the rank at 0 despite the 40 points. In mode 0, 4990 + 40 would be 5030 and
// is held at 5000.
TEST_F(PowerupTest, StoryModeKeepsTheRankAndTheRankHoldsAtItsMaximum) {
    make();
    data().game_mode = 1;
    kdr_powerup_t* p = add(R"("speed": 600, "rank_point": 40)", {40, 0, 0});
    EXPECT_GT(frames_until_gone(p, 10), 0);
    EXPECT_EQ(data().rank, 0.0f);
    data().game_mode = 0;
    data().rank = 4990.0f;
    p = add(R"("speed": 600, "rank_point": 40)", {40, 0, 0});
    EXPECT_GT(frames_until_gone(p, 10), 0);
    EXPECT_EQ(data().rank, 5000.0f);
}

TEST_F(PowerupTest, OneBornInsideTheFirstShipIsCollectedOnlyAfterLeavingItOrOncePulled) {
    make();
    // Born on the ship, drifting left at 10 units a frame: it leaves the circle (about 11.4 units) and is
    // collected only when it comes back.
    kdr_powerup_t* p = add(R"("speed": 600)", {0, 0, 0});
    fixture->update(3);
    ASSERT_TRUE(p->is_active());
    EXPECT_TRUE(p->left_first_ship);
    // Turned round by hand some 30 units out, it covers the way back into the circle within the 5
    // frames allowed.
    p->direction.x = 1.0f;
    EXPECT_GT(frames_until_gone(p, 5), 0);

    // Born on the ship and not moving: never, until the magnet starts.
    kdr_powerup_t* q = add(R"("speed": 0)", {1, 0, 0});
    // Half a second inside the circle without being collected, as left_first_ship is not set by
    // waiting. The magnet lifts that condition, and the next frame collects it.
    fixture->update(30);
    EXPECT_TRUE(q->is_active());
    q->start_magnet();
    EXPECT_EQ(frames_until_gone(q, 1), 1);

    // A static one waits where it is; the ship comes to it.
    kdr_powerup_t* s = add(R"("static_powerup": true)", {30, 0, 0});
    fixture->update(2);
    EXPECT_TRUE(s->is_active());
    // The static one was born 30 units away, outside the circle, so it already counts as having
    // left. With the ship moved to 2 units from it, one frame is enough.
    place_ship(0, {28, 0, 0});
    EXPECT_EQ(frames_until_gone(s, 1), 1);
}

TEST_F(PowerupTest, TheSecondShipCollectsOnceTheFirstHasBeenLeft) {
    make();
    // make leaves player_count at 1 and ship 1 far away, so both are changed afterwards to bring
    // the second ship into play.
    stage->player_count = 2;
    place_ship(1, {0, 20, 0});
    kdr_powerup_t* p = add(R"("speed": 0)", {0, 20, 0});
    EXPECT_EQ(frames_until_gone(p, 1), 1); // outside ship 0: the flag is set in the frame it is tested
    // Inside the first ship and outside the second: only leaving the first counts.
    kdr_powerup_t* q = add(R"("speed": 0)", {0, -5, 0});
    // At y = -5 it lies 5 units from ship 0, within the circle of about 11.4, and 25 units from
    // ship 1. It has no speed, so neither distance changes.
    fixture->update(10);
    EXPECT_TRUE(q->is_active());
    EXPECT_FALSE(q->left_first_ship);
}

// ---- end of play

TEST_F(PowerupTest, AtTheEndOfPlayWhatIsOwedIsPulledToTheFirstShipAndTheRestGoes) {
    // Type 0 is pulled here with a flat drift in mode 0, and type 7 goes in both modes. Type 1 is
    // pulled in mode 0 only when its direction has a y part, but in mode 1 even when flat; type 4
    // is pulled in mode 1 and not in mode 0.
    struct case_t {
        int type;
        float direction_y;
        int game_mode;
        bool pulled;
    } cases[] = {
        {0, 0.0f, 0, true},  {1, 0.0f, 0, false}, {1, 0.5f, 0, true}, {4, 0.0f, 0, false},
        {4, 0.0f, 1, true},  {7, 0.0f, 1, false}, {7, 0.0f, 0, false}, {1, 0.0f, 1, true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.type);
        SCOPED_TRACE(c.direction_y);
        SCOPED_TRACE(c.game_mode);
        make();
        data().game_mode = c.game_mode;
        kdr_powerup_t* p =
            add(R"("type": )" + std::to_string(c.type) + R"(, "value": 1, "startdir": [-1, )" +
                    std::to_string(c.direction_y) + "]",
                {30, 0, 0});
        // Play ends before the first frame, so the power-up is still at x = 30 when the pull
        // starts and the distances below can be exact.
        stage->play_active = false;
        const int score = data().score;
        fixture->update();
        EXPECT_EQ(p->is_active(), c.pulled);
        if (!c.pulled)
            continue;
        EXPECT_TRUE(p->left_first_ship);
        EXPECT_EQ(p->magnet_target.get(), fixture->player(0));
        // The pull speeds up by 12 x the frame time each frame and moves that far, in world units.
        EXPECT_NEAR(world_of(p).x, 30.0f - 0.2f, 1e-4f);
        fixture->update();
        // The second frame raises the speed from 0.2 to 0.4, and 0.2 + 0.4 makes 0.6 in all.
        EXPECT_NEAR(world_of(p).x, 30.0f - 0.6f, 1e-4f);
        // After n frames of pull it has come 0.1 n(n + 1) units, which is 30.6 at n = 17, so the
        // limit of 40 more frames leaves ample room.
        EXPECT_GT(frames_until_gone(p, 40), 0);
        if (c.type == 0) {
            EXPECT_GT(data().score, score);
        }
    }
}

TEST_F(PowerupTest, ThePullJumpsOntoTheTargetOnceFasterThanTheDistance) {
    make();
    stage->play_active = false;
    kdr_powerup_t* p = add("", {0.1f, 0, 0});
    // It is born inside ship 0's circle, so the flag is set by hand.
    p->left_first_ship = true;
    p->start_magnet();
    place_ship(0, {0.1f, 0, 0}); // the target on its own point is reached, not divided by
    fixture->update();
    EXPECT_FALSE(p->is_active());

    p = add("", {30, 0, 0});
    p->start_magnet();
    // The target is about 42.4 units away (30 across and 30 up), less than one step at this speed.
    // It must land on the ship exactly instead of flying past.
    p->magnet_speed = 50.0f;
    place_ship(0, {0, 30, 0});
    EXPECT_EQ(frames_until_gone(p, 1), 1);
    EXPECT_EQ(world_of(p), float3(0, 30, 0));
}

TEST_F(PowerupTest, GameOverFadesItAway) {
    make();
    // Static and 30 units from the ship, it can neither drift off nor be collected, so its going
    // in one frame comes from the game being over.
    kdr_powerup_t* p = add(R"("static_powerup": true)", {30, 0, 0});
    stage->game_over = 1;
    EXPECT_EQ(frames_until_gone(p, 1), 1);
}

// ---- screen edges

TEST_F(PowerupTest, ABounceCountOfTwoBouncesOnceOffAnEdgeAndASecondOutsideLosesIt) {
    make();
    // Any value but 0 would do: losing the token must set the index back to 0.
    data().score_pickup_index = 6;
    // The right edge of the focus plane is at 10.5 playfield units, about 67.4 world units.
    kdr_powerup_t* p = add(R"("speed": 600, "startdir": [1, 0], "collide": true)", {60, 20, 0});
    // The document can only say true, so the count of two is set after activation. The first step
    // goes from x = 60 to 70, past the edge, which gives the bounce in frame 1 and leaves a count
    // of 1. At y = 20 it passes the ship without touching its circle.
    p->collide = 2;
    int bounced_at = -1, lost_at = -1;
    for (int f = 1; f <= 400 && lost_at < 0; ++f) {
        fixture->update();
        if (bounced_at < 0 && p->direction.x < 0.0f)
            bounced_at = f;
        if (!p->is_active())
            lost_at = f;
    }
    EXPECT_EQ(bounced_at, 1);
    EXPECT_EQ(p->collide, 1);
    // Back across the screen (about 13.5 frames) and then a second, 60 frames, beyond the left edge.
    ASSERT_GT(lost_at, 70);
    EXPECT_LE(lost_at, 80);
    EXPECT_LT(world_of(p).x, -67.0f);
    EXPECT_EQ(data().score_pickup_index, 0);
    EXPECT_EQ(stage_tracker().token_missed, 1);
}

TEST_F(PowerupTest, ItIsLostAfterOneSecondOffScreenAndComingBackResetsTheTimer) {
    make();
    data().score_pickup_index = 6;
    kdr_powerup_t* p = add(R"("type": 1, "speed": 0)", {0, 40, 0}); // above the top edge (about 28.9)
    fixture->update(30);
    // The timer runs down from 1: 30 frames of 1/60 s take off half a second.
    EXPECT_NEAR(p->offscreen_timer, 0.5f, 1e-4f);
    p->position = {40.0f, 0.0f}; // back on screen, away from the ship
    fixture->update();
    EXPECT_EQ(p->offscreen_timer, 1.0f);
    p->position = {40.0f, 40.0f};
    const int frames = frames_until_gone(p, 70);
    // A full second is 60 frames; one more is allowed because the repeated subtraction of 1/60 may
    // leave a small remainder.
    EXPECT_GE(frames, 60);
    EXPECT_LE(frames, 61);
    EXPECT_EQ(data().score_pickup_index, 6) << "only a score token restarts the score drops";
    EXPECT_EQ(stage_tracker().token_missed, 0);
}

// ---- level geometry and colliders

class PowerupGeometry : public PowerupTest {
protected:
    // A wall in the plane x = x0 spanning +-h in y and z, as the mesh collider "wall".
    void give_wall(float x0, float h = 500.0f) {
        auto* m = fixture->find<kdr_trianglemesh_collider_t>("wall");
        ASSERT_NE(m, nullptr);
        // The parts are replaced while the collider is off. The tree is built after the piece is
        // appended, and the part gets its bounds and its pointer back to the collider before the
        // mesh is marked built and activated.
        m->deactivate();
        const float3 corners[4] = {{x0, -h, -h}, {x0, h, -h}, {x0, h, h}, {x0, -h, h}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        trimesh_part_t part;
        part.append_piece(reinterpret_cast<const uint8_t*>(corners), sizeof corners, 4, sizeof(float3), indices, 6);
        part.build_tree();
        part.bounds_min = {x0, -h, -h, 0};
        part.bounds_max = {x0, h, h, 0};
        part.collider = m;
        m->parts = {part};
        m->built = true;
        m->activate(false);
    }
};

TEST_F(PowerupGeometry, AWallContactAgainstTheDriftReflectsItAndAGrazingOneChangesNothing) {
    make(R"("kdr_trianglemesh_collider_t": {"name": "wall"})");
    give_wall(30.0f);
    float3 n, pushed;
    // The side the normal points to is asked of the stage, so that the test doesn't depend on the
    // winding of the triangles. The power-ups then start on that side, 4 units from the wall.
    ASSERT_TRUE(stage->sphere_hits_geometry(n, pushed, {27, 0, 0}, 5.0f));
    const float side = n.x > 0.0f ? 1.0f : -1.0f; // the wall's normal along x

    // Into the wall: c = -1, so the direction becomes d - 3c n = -2 d and the speed doubles, held at 66.
    kdr_powerup_t* p = add(R"("speed": 60, "startdir": [1, 0])", {30.0f + side * 4.0f, 0, 0});
    // Set after activation, as the side is known only at run time. Here d = -side and n = side, so
    // d + 3n = 2 side, which is normalised to side; the speed of 60 would become 120 and stops at
    // 66.
    p->direction = {-side, 0.0f};
    fixture->update();
    expect_direction(p, side, 0.0f);
    EXPECT_EQ(p->speed, 66.0f);

    // These two touch the wall as well, but c is 0 for the one moving along it and 1 for the one
    // moving away, and only a negative c reflects.
    kdr_powerup_t* q = add(R"("speed": 2, "startdir": [0, 1])", {30.0f + side * 4.0f, 0, 0});
    kdr_powerup_t* r = add(R"("speed": 2, "startdir": [1, 0])", {30.0f + side * 4.0f, 0, 0});
    r->direction = {side, 0.0f}; // moving away while in contact
    fixture->update();
    expect_direction(q, 0.0f, 1.0f, "along the wall");
    expect_direction(r, side, 0.0f, "away from the wall");
    EXPECT_EQ(q->speed, 2.0f);
    EXPECT_EQ(r->speed, 2.0f);

    // While pulled, geometry is not tested.
    stage->play_active = false;
    kdr_powerup_t* m = add(R"("speed": 60, "startdir": [1, 0])", {30.0f + side * 4.0f, 0, 0});
    m->direction = {-side, 0.0f};
    fixture->update();
    // Had the wall been tested, the speed would be 66, as for the first power-up.
    EXPECT_EQ(m->speed, 60.0f);
}

TEST_F(PowerupGeometry, SphereCollidersBounceItAtTheCameraDistanceSpeed) {
    // Runs the same flight against both kinds of sphere collider; they differ in where contact
    // begins, not in the bounce.
    for (bool three_d : {true, false}) {
        SCOPED_TRACE(three_d);
        make(std::string(R"("kdr_sphere_collider_t": {"name": "ball", "damage": 0, "_3d": )") + (three_d ? "true" : "false") +
             R"(, "spheres": [{"center": [0, 0, 0], "radius": 3}]},
                 "kdr_sphere_collider_t": {"name": "ghost", "player_collider": false,
                     "spheres": [{"center": [0, 0, 0], "radius": 3}]})");
        float4x4 at = float4x4::identity_matrix();
        at.translation() = {20, 0, 0};
        fixture->find<entity_t>("ball")->set_local_matrix(at);
        at.translation() = {-20, 0, 0};
        fixture->find<entity_t>("ghost")->set_local_matrix(at);
        // The bounce speed a: the camera distance 50 / 200 x 66.
        constexpr float a = 16.5f;
        // Ten units from ship 0 is inside its circle, so this one is not collected at the start,
        // and the bounce happens outside the circle. The second flies through the ghost, and the
        // third takes the first one's path without collide.
        kdr_powerup_t* p = add(R"("speed": 60, "startdir": [1, 0], "collide": true)", {10, 0, 0});
        kdr_powerup_t* g = add(R"("speed": 60, "startdir": [1, 0], "collide": true)", {-30, 0, 0});
        kdr_powerup_t* off = add(R"("speed": 60, "startdir": [1, 0])", {10, 0.5f, 0});
        bool bounced = false;
        // Twelve frames of one unit each would carry it from x = 10 to 22, past the ball's centre,
        // so a missed bounce shows.
        for (int f = 0; f < 12 && !bounced; ++f) {
            fixture->update();
            bounced = p->direction.x < 0.0f;
        }
        ASSERT_TRUE(bounced);
        // Inside radius + 1 (3D), or within the projected radius + 0.01 (playfield).
        const float reach = three_d ? 4.0f : 3.0f + 0.01f * camera->virtual3d_scale;
        EXPECT_GT(world_of(p).x, 20.0f - reach - 1e-3f);
        // Contact is noticed after a step of one unit, so it can be at most that far inside the
        // reach.
        EXPECT_LT(world_of(p).x, 20.0f - reach + 1.0f + 1e-3f);
        expect_direction(p, -1.0f, 0.0f);
        EXPECT_EQ(p->speed, a);
        fixture->update(12);
        EXPECT_GT(world_of(g).x, -20.0f) << "a collider that does not stop ships lets it through";
        EXPECT_EQ(g->speed, 60.0f);
        EXPECT_EQ(off->speed, 60.0f) << "without collide there is no bounce";
    }
}

// The box's near face is at x = 30 - 5 = 25, so a power-up of radius 5 touches it with its centre
// at 20. Starting from 15 it steps a unit a frame until it overlaps, and must end at exactly 20,
// in the world matrix and in position alike.
TEST_F(PowerupGeometry, ABoxPushesItOutFirstThenBouncesIt) {
    make(R"("kdr_box_collider_t": {"name": "box", "damage": 0, "extent": [5, 5, 5]})");
    float4x4 at = float4x4::identity_matrix();
    at.translation() = {30, 0, 0};
    fixture->find<entity_t>("box")->set_local_matrix(at);
    kdr_powerup_t* p = add(R"("speed": 60, "startdir": [1, 0], "collide": true)", {15, 0, 0});
    for (int f = 0; f < 10 && p->direction.x > 0.0f; ++f)
        fixture->update();
    expect_direction(p, -1.0f, 0.0f);
    EXPECT_NEAR(world_of(p).x, 20.0f, 1e-4f) << "pushed to touching at radius 5";
    EXPECT_NEAR(p->position.x, 20.0f, 1e-4f);
    EXPECT_EQ(p->speed, 16.5f);
}

// Enemies that push ships out in 3D bounce it off their spheres, radius x scale + 5; others do not.
TEST_F(PowerupGeometry, EnemySpheresThatExcludeIn3DBounceIt) {
    // Both kinds of sphere count when colliders_are_excluders_too is 1, but hit spheres don't once
    // hit_spheres_player is false. A value of 2, or leaving the member out, gives no bounce.
    struct case_t {
        const char* enemy;
        bool bounces;
    } cases[] = {
        {R"("colliders_are_excluders_too": 1, "colli_spheres": [{"center": [0, 0, 0], "radius": 1.5}])", true},
        {R"("colliders_are_excluders_too": 1, "hit_spheres": [{"center": [0, 0, 0], "radius": 1.5}])", true},
        {R"("colliders_are_excluders_too": 1, "hit_spheres": [{"center": [0, 0, 0], "radius": 1.5}],
            "hit_spheres_player": false)", false},
        {R"("colliders_are_excluders_too": 2, "colli_spheres": [{"center": [0, 0, 0], "radius": 1.5}])", false},
        {R"("colli_spheres": [{"center": [0, 0, 0], "radius": 1.5}])", false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.enemy);
        make(std::string(R"("kelodrav_enemy_t": {"name": "e", "model_scale": 2, )") + c.enemy + "}");
        float4x4 at = float4x4::identity_matrix();
        at.translation() = {20, 0, 0};
        fixture->find<entity_t>("e")->set_local_matrix(at);
        // The power-up comes after this frame, so the enemy is in the stage's list from its first
        // step on.
        fixture->update(); // the enemy registers
        ASSERT_EQ(stage->enemies.size(), 1u);
        kdr_powerup_t* p = add(R"("speed": 60, "startdir": [1, 0], "collide": true)", {10, 0, 0});
        bool bounced = false;
        // The reach of 8 begins at x = 12, two units from the start. Twelve frames lead to x = 22,
        // past the enemy's centre, so the cases without a bounce are given every chance to show
        // one.
        for (int f = 0; f < 12 && !bounced; ++f) {
            fixture->update();
            bounced = p->direction.x < 0.0f;
        }
        EXPECT_EQ(bounced, c.bounces);
        if (!bounced)
            continue;
        EXPECT_GT(world_of(p).x, 20.0f - 8.0f - 1e-3f) << "within 1.5 x 2 + 5";
        EXPECT_LT(world_of(p).x, 20.0f - 8.0f + 1.0f + 1e-3f);
        EXPECT_EQ(p->speed, 16.5f);
    }
}

} // namespace
