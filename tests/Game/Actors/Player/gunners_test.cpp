/*
 * Steps whole stage frames with an ability button held or released and checks what the three
 * ability classes do to the energy pool, the rank, the kill chain, the stage and the bullets. A
 * test builds its ship and stage with make_with, which has to come before the first frame, and
 * then calls frame_held once per frame. The first held frame starts an ability, the following ones
 * drain the pool, and a release or an empty pool ends it. Pool, rank and difficulty are reached
 * through data() rather than the ability, so tests that loop over cases set them afresh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "App/run_summary.h"
#include "Game/Actors/Bullets/bullet_action.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Player/gunners.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Sound/sound.h"
#include "player_fixture.h"
#include "player_probes.h"

namespace {

constexpr int pad_gunner = 11; // the pad preset's ability button
constexpr int key_gunner = 42; // the keyboard preset's (Left Shift)

class Gunners : public PlayerTest {
protected:
    // The base class sets up first, so these are the values a test starts from: a pool of 100,
    // enough for about a second of holding at a drain of 100 a second, and a rank of 0 that a gain
    // shows against.
    void SetUp() override {
        PlayerTest::SetUp();
        data().gunner_pool = 100.0f;
        data().rank = 0.0f;
    }

    // Player 0 with the ability (members of its object, after its class), on a stage with a bullet
    // controller, the shield and invulnerability prototypes and the rewind's screen effect.
    void make_with(const std::string& ability_class, const std::string& members = "") {
        // The ability's class name becomes the JSON key, so one helper builds all three kinds. The
        // comma before the members is left out when there are none, since a trailing comma would
        // spoil the object.
        make(R"("child": {"folder_t": {"name": "gunners", "child": {")" + ability_class +
                 R"(": {"name": "ability", "sound_effect": "power")" + (members.empty() ? "" : ", " + members) +
                 "}}}}",
             "",
             stage_fixture_t::bullet_controller() + R"(,
                 "kdr_bullet_descriptor_t": {"name": "anchored", "_3d": true},
                 "folder_t": {"name": "reflection_shield", "activate_at_startup": false},
                 "folder_t": {"name": "a_jel", "activate_at_startup": false},
                 "update_probe_t": {"name": "rewind_post"},
                 "kdr_slow_down_gunner_t": {"name": "loose"})");
        // Records play requests alone; requests of another sort would upset the counts that tests
        // compare with plays.size().
        stage->sound_observer = [this](kelodrav_scene_t::sound_request_t r, const stringhash& name, const float3& p) {
            if (r == kelodrav_scene_t::sound_request_t::play)
                plays.push_back({name, p});
        };
        // Both checks guard the tests' direct use of ability(): it has to be found by name and to
        // have the ship as its owner, without which it stays idle, as the stage's ownerless
        // "loose" one does.
        ASSERT_NE(ability(), nullptr);
        ASSERT_EQ(ability()->owner.get(), ship());
    }
    kdr_gunner_t* ability() const { return fixture->find<kdr_gunner_t>("ability"); }
    kdr_bullet_controller_t* bullets() const { return fixture->find<kdr_bullet_controller_t>("bullets"); }
    std::vector<kdr_bullet_t>& enemy() { return bullets()->pools[kdr_bullet_controller_t::enemy_pool].bullets; }
    std::vector<kdr_bullet_t>& player() { return bullets()->pools[kdr_bullet_controller_t::player_pool].bullets; }

    // A frame with the ability button of the pad down or up; the kill chain set beforehand.
    void frame_held(bool held) {
        // An empty list lets the pad's button go, so a press does not carry over from the frame
        // before.
        if (held)
            pad({pad_gunner});
        else
            pad({});
        // Rewritten before the step, so a chain of 0 afterwards means that this very frame broke
        // it, and a 9 that it did not.
        data().kill_chain = 9;
        frame();
    }

    struct play_t {
        stringhash name;
        float3 position;
    };
    // Filled by the observer set in make_with; it grows across frames and rebuilt stages until a
    // test clears it.
    std::vector<play_t> plays;
};

TEST_F(Gunners, StartingTakesTheButtonPlayAndMoreThanATwentiethOfASecondsDrain) {
    // Lets a row reach the starts column, which comes after setup, without a change to the stage.
    const auto none = [](kelodrav_scene_t&) {};
    // The defaults let a row name just what differs: left alone it is a slow-down with a full pool
    // on an untouched stage, expected to start.
    const struct {
        const char* name;
        const char* ability = "kdr_slow_down_gunner_t";
        float pool = 100.0f;
        std::function<void(kelodrav_scene_t&)> setup = [](kelodrav_scene_t&) {};
        bool starts = true;
    } cases[] = {
        {"a full pool"},
        {"the pool at a twentieth of the drain", "kdr_slow_down_gunner_t", 5.0f, none, false},
        {"just above", "kdr_slow_down_gunner_t", 5.001f},
        {"the prologue drains 0.3 times: at its twentieth", "kdr_slow_down_gunner_t", 1.5f,
         [](kelodrav_scene_t&) { kdr_global_data->game_mode = 1, kdr_global_data->story_stage = 0; }, false},
        {"just above in the prologue", "kdr_slow_down_gunner_t", 1.501f,
         [](kelodrav_scene_t&) { kdr_global_data->game_mode = 1, kdr_global_data->story_stage = 0; }},
        {"outside the prologue the same pool is too little", "kdr_slow_down_gunner_t", 1.501f,
         [](kelodrav_scene_t&) { kdr_global_data->game_mode = 1, kdr_global_data->story_stage = 2; }, false},
        {"no play", "kdr_slow_down_gunner_t", 100.0f, [](kelodrav_scene_t& s) { s.play_active = false; }, false},
        {"ability switched off", "kdr_slow_down_gunner_t", 100.0f, [](kelodrav_scene_t& s) { s.gunner_enabled = false; },
         false},
        {"clock run out", "kdr_slow_down_gunner_t", 100.0f, [](kelodrav_scene_t& s) { s.game_over = 1; }, false},
        {"clock run out, a rewind", "kdr_rewind_gunner_t", 100.0f, [](kelodrav_scene_t& s) { s.game_over = 1; }},
        {"clock run out, a rewind, the piano freeze", "kdr_rewind_gunner_t", 100.0f,
         [](kelodrav_scene_t& s) { s.game_over = 1, s.clock_frozen = true; }, false},
        {"clock run out, the piano freeze", "kdr_slow_down_gunner_t", 100.0f,
         [](kelodrav_scene_t& s) { s.game_over = 1, s.clock_frozen = true; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Some rows switch to mode 1, so the mode goes back to 0 before the next stage is built.
        data().game_mode = 0;
        make_with(c.ability);
        // The tracker is compared with absolute numbers below, so what the previous case counted
        // has to go first, and the recorded plays with it.
        reset_records();
        plays.clear();
        // A frame with the button up comes first, so the held frame below is a fresh press.
        frame_held(false);
        // Starting needs strictly more than a twentieth of a second's drain. At 100 a second that
        // is 100 / 20 = 5, so 5.0 is refused and 5.001 accepted; the prologue's factor of 0.3
        // makes it 30 / 20 = 1.5.
        data().gunner_pool = c.pool;
        // The row's condition goes in after the idle frame, so the start frame is the first to
        // meet it.
        c.setup(*stage);
        frame_held(true);
        EXPECT_EQ(ability()->gunner_state, c.starts ? 1 : 0);
        EXPECT_EQ(stage_tracker().special_used, c.starts ? 1 : 0);
        EXPECT_EQ(stage_tracker().capsule_active, c.starts ? 1 : 0);
        EXPECT_EQ(plays.size(), c.starts ? 1u : 0u);
        EXPECT_EQ(data().gunner_pool, c.pool) << "the start frame drains nothing";
        stage->game_over = 0; // the rewind's flag back for the next case
        stage->set_rewinding(false);
    }
}

// The run's figures count each start by the ability's kind; holding on is no new start.
TEST_F(Gunners, EachStartCountsForItsKindInTheRunsFigures) {
    const char* const kinds[] = {"kdr_slow_down_gunner_t", "kdr_rewind_gunner_t", "kdr_reflection_shield_gunner_t"};
    // The kinds stand in the order of the indices of abilities_started, so k picks both the class
    // to build and the counter that has to move.
    for (int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(kinds[k]);
        make_with(kinds[k]);
        game_figures = {};
        // The button goes down twice, in the first and the fifth frame, which makes two starts;
        // the second and third frames merely hold on and must add nothing.
        for (const bool held : {true, true, true, false, true, false})
            frame_held(held);
        // The other two counters are checked as well, so a start booked under the wrong kind shows
        // up.
        for (int32_t other = 0; other < 3; ++other)
            EXPECT_EQ(game_figures.abilities_started[other], other == k ? 2u : 0u) << other;
        stage->set_rewinding(false);
    }
}

TEST_F(Gunners, AnActiveAbilityDrainsByDifficultyBreaksTheKillChainAndFeedsTheRank) {
    // Drains by difficulty; outside 0 to 3 the nearer end's.
    const struct {
        int difficulty;
        float drain;
    } cases[] = {{0, 60.0f}, {1, 120.0f}, {2, 240.0f}, {3, 480.0f}, {-1, 60.0f}, {7, 480.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difficulty);
        // The drains double from one difficulty to the next, so a value taken from the wrong one
        // cannot match by chance: -1 has to give the easy 60 and 7 the insane 480.
        make_with("kdr_slow_down_gunner_t", R"("ilyen_gyorsan_fogyasztja_a_poolt_easy": 60,
            "ilyen_gyorsan_fogyasztja_a_poolt_normal": 120, "ilyen_gyorsan_fogyasztja_a_poolt_hard": 240,
            "ilyen_gyorsan_fogyasztja_a_poolt_insane": 480)");
        data().difficulty = int8_t(c.difficulty);
        data().gunner_pool = 100.0f;
        data().rank = 0.0f;
        frame_held(false);
        EXPECT_EQ(ability()->drain_for_difficulty(), c.drain);
        frame_held(true); // starts
        // The start frame leaves the chain at the 9 that frame_held wrote; it breaks from the
        // first draining frame on.
        EXPECT_EQ(data().kill_chain, 9);
        // Followed by hand alongside the real pool: at 480 a second a frame takes 480 / 60 = 8, so
        // the three frames leave 92, 84 and 76.
        float pool = 100.0f;
        for (int f = 1; f <= 3; ++f) {
            frame_held(true);
            pool -= c.drain / 60.0f;
            EXPECT_NEAR(data().gunner_pool, pool, 1e-4f);
            EXPECT_EQ(data().kill_chain, 0);
            // The rank grows by 10 per unit of energy, truncated each frame.
            EXPECT_EQ(data().rank, float(f) * std::trunc(10.0f * c.drain / 60.0f));
            // Held time counts from the frame after the start: one draining frame gives 1/60 s,
            // three give 3/60 s.
            EXPECT_NEAR(ability()->held_time, float(f) / 60.0f, 1e-6f);
        }
    }

    // Below a tenth of a unit a frame the rank gets nothing.
    make_with("kdr_slow_down_gunner_t", R"("ilyen_gyorsan_fogyasztja_a_poolt_easy": 5)");
    // A drain of 5 a second is 5 / 60 = 0.083 a frame, and ten times that, 0.83, truncates to 0.
    // The fractions are not saved up, so two draining frames after the start still add nothing.
    data().difficulty = 0;
    data().rank = 0.0f;
    frame_held(true);
    frame_held(true);
    frame_held(true);
    EXPECT_EQ(ability()->gunner_state, 1);
    EXPECT_EQ(data().rank, 0.0f);
}

TEST_F(Gunners, AnAbilityEndsOnReleaseOutOfPlayOrEnergyAndOnlyARewindOrThePianoOutlastsTheClock) {
    // The change is applied to a stage on which the ability already runs, and released says
    // whether the button goes up in the same frame. Rows that hold on show that the change itself,
    // and not a release, ends the ability.
    const struct {
        const char* name;
        const char* ability = "kdr_slow_down_gunner_t";
        std::function<void(kelodrav_scene_t&)> change;
        bool ends;
        bool released = false;
    } cases[] = {
        {"released", "kdr_slow_down_gunner_t", [](kelodrav_scene_t&) {}, true, true},
        {"no play", "kdr_slow_down_gunner_t", [](kelodrav_scene_t& s) { s.play_active = false; }, true},
        {"switched off (only starting asks)", "kdr_slow_down_gunner_t",
         [](kelodrav_scene_t& s) { s.gunner_enabled = false; }, false},
        {"clock run out", "kdr_slow_down_gunner_t", [](kelodrav_scene_t& s) { s.game_over = 1; }, true},
        // The piano's freeze stops play in the stage's own step, which ends any ability.
        {"clock run out, the piano freeze", "kdr_slow_down_gunner_t",
         [](kelodrav_scene_t& s) { s.game_over = 1, s.clock_frozen = true; }, true},
        {"clock run out, a rewind", "kdr_rewind_gunner_t", [](kelodrav_scene_t& s) { s.game_over = 1; }, false},
        {"clock run out, a rewind, the piano freeze", "kdr_rewind_gunner_t",
         [](kelodrav_scene_t& s) { s.game_over = 1, s.clock_frozen = true; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_with(c.ability);
        reset_records();
        data().gunner_pool = 100.0f;
        frame_held(false);
        // Two held frames: the first starts the ability and the second drains, so the change meets
        // an ability that is under way.
        frame_held(true);
        frame_held(true);
        ASSERT_EQ(ability()->gunner_state, 1);
        c.change(*stage);
        frame_held(!c.released);
        EXPECT_EQ(ability()->gunner_state, c.ends ? 0 : 1);
        EXPECT_EQ(stage_tracker().capsule_active, c.ends ? 0 : 1);
        // Counter 1 goes up when the pool runs empty, as the next test shows; an end for another
        // reason must leave it at 0.
        EXPECT_EQ(progress_data().counter(1), 0u) << "the pool was not emptied";
        stage->game_over = 0;
        stage->clock_frozen = false;
        stage->set_rewinding(false);
    }
}

TEST_F(Gunners, TheFrameThatEmptiesThePoolEndsTheAbilityAndCountsIt) {
    make_with("kdr_slow_down_gunner_t");
    data().gunner_pool = 5.5f; // 100 a second: 1.67 a frame, four active frames to below 0
    frame_held(true);
    // Three draining frames take 5 of the 5.5 units, so 0.5 is left and the ability still runs.
    for (int f = 1; f <= 3; ++f) {
        frame_held(true);
        EXPECT_NEAR(data().gunner_pool, 5.5f - float(f) * 100.0f / 60.0f, 1e-5f);
        EXPECT_EQ(ability()->gunner_state, 1);
    }
    // The fourth would take the pool to about -1.17. It stops at exactly 0, and the ability ends
    // in that same frame although the button is still down.
    frame_held(true);
    EXPECT_EQ(data().gunner_pool, 0.0f);
    EXPECT_EQ(ability()->gunner_state, 0);
    EXPECT_EQ(progress_data().counter(1), 1u);
    EXPECT_EQ(stage->time_scale, 1.0f) << "its end ran";
    frame_held(true); // held on: the empty pool starts nothing
    EXPECT_EQ(ability()->gunner_state, 0);
}

TEST_F(Gunners, TheKeyboardHoldsAsWellAndOnlyPlayerZerosAbilityInAShipRuns) {
    make_with("kdr_slow_down_gunner_t");
    // Plain frame() goes with the keyboard here, because frame_held would also write the pad's
    // state and the kill chain.
    keys({key_gunner});
    frame();
    EXPECT_EQ(ability()->gunner_state, 1);
    // make_with puts this one directly under the stage, so its owner stays null and it remains
    // idle even though the same key is down.
    EXPECT_EQ(fixture->find<kdr_gunner_t>("loose")->gunner_state, 0) << "outside a ship it does nothing";
    EXPECT_EQ(fixture->find<kdr_gunner_t>("loose")->owner.get(), nullptr);
    keys({});
    frame();
    EXPECT_EQ(ability()->gunner_state, 0);

    // The same ability in a ship that is not player 0's.
    ship()->player_index = 1;
    // Two frames, as the first would start the ability and the second drain if the ship's player
    // index did not matter.
    frame_held(true);
    frame_held(true);
    EXPECT_EQ(ability()->gunner_state, 0);
}

TEST_F(Gunners, ADeactivatedAbilityRunsNoEndAndStartsIdleAgain) {
    make_with("kdr_slow_down_gunner_t", R"("game_speed": 0.25)");
    frame_held(true);
    ASSERT_EQ(stage->time_scale, 0.25f);
    // Deactivation skips the end step: the stage keeps its 0.25 and the state stays 1, even over
    // another held frame. The reset to 0 comes with the next activation.
    ability()->deactivate();
    frame_held(true);
    EXPECT_EQ(stage->time_scale, 0.25f);
    EXPECT_EQ(ability()->gunner_state, 1);
    ability()->activate_now(false);
    EXPECT_EQ(ability()->gunner_state, 0);
}

TEST_F(Gunners, TheRewindRaisesTheRewindRequestKeepsVoicesQuietAndRunsItsScreenEffectTwice) {
    // Started first, because the test reads the stop count of the voice group.
    ASSERT_TRUE(sound_system_init(nullptr));
    make_with("kdr_rewind_gunner_t");
    auto* post = fixture->find<update_probe_t>("rewind_post");
    const uint32_t stops = sound_groups.voice->stop_count();
    // An idle frame first, so the update count read next is a baseline to which a plain frame adds
    // one.
    frame_held(false);
    const int idle_updates = post->updates;
    frame_held(true);
    EXPECT_TRUE(stage->snapshot_driver.rewinding_requested());
    EXPECT_EQ(sound_groups.voice->stop_count(), stops + 1);
    EXPECT_EQ(post->updates, idle_updates + 2) << "its own update and one more";
    // Two more held frames bring the totals to three stops and 3 * 2 = 6 updates. The release
    // frame adds no stop and just the probe's own update, which makes 7.
    frame_held(true);
    frame_held(true);
    EXPECT_EQ(sound_groups.voice->stop_count(), stops + 3) << "again every held frame";
    EXPECT_EQ(post->updates, idle_updates + 6);
    frame_held(false);
    EXPECT_FALSE(stage->snapshot_driver.rewinding_requested());
    EXPECT_EQ(sound_groups.voice->stop_count(), stops + 3);
    EXPECT_EQ(post->updates, idle_updates + 7);
    // The drain raises the rank every held frame, but each rewinding frame first goes back to the one
    // snapshot held from before the hold: one frame's drain is left.
    EXPECT_EQ(data().rank, 16.0f);
    sound_system_shutdown();

    // Without the sound system or a screen effect it rewinds all the same.
    stage->remove_child(post);
    // The probe was unlinked from the stage before being freed here, so the stage keeps no pointer
    // to a dead child. The ability's reference then reads as null, which the last check relies on.
    destroy_tree(post);
    frame_held(true);
    EXPECT_TRUE(stage->snapshot_driver.rewinding_requested());
    EXPECT_EQ(static_cast<kdr_rewind_gunner_t*>(ability())->rewind_post.get(), nullptr);
}

TEST_F(Gunners, TheSlowDownWritesItsGameSpeedEveryHeldFrameAndOneOnRelease) {
    make_with("kdr_slow_down_gunner_t");
    frame_held(true);
    // The start frame already writes the speed, a third by default, and plays the sound named in
    // make_with once.
    EXPECT_EQ(stage->time_scale, 0.33333334f);
    EXPECT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].name, stringhash("power"));
    EXPECT_EQ(plays[0].position, float3(0, 0, 0));
    // Overwritten between frames: finding a third again after the next one shows that the speed is
    // written anew while held, not just at the start.
    stage->time_scale = 0.9f;
    frame_held(true);
    EXPECT_EQ(stage->time_scale, 0.33333334f);
    frame_held(false);
    EXPECT_EQ(stage->time_scale, 1.0f);
}

// Shield tests begin with a built stage, a stopped bullet controller and r measured, so bullets
// can be placed relative to r right away. A test that calls make_with again gets a new stage and
// has to stop the new controller itself where that matters.
class ReflectionShield : public Gunners {
protected:
    void SetUp() override {
        Gunners::SetUp();
        make_with("kdr_reflection_shield_gunner_t");
        // The pools' own pass, which would move the bullets on and run their actions, is held (an
        // inactive controller is not updated) so each case reads what the shield left.
        bullets()->deactivate();
        frame_held(false);
        // The ship sits at the centre of the playfield; the circle is the radius at the ability.
        ASSERT_EQ(ship()->screen_pos, float2(0, 0));
        // Bullet positions are in playfield units, so the shield's 14 world units are converted,
        // at the ability's own position.
        r = camera->world_size_to_playfield(ability()->get_world_matrix().translation(), 14.0f);
        ASSERT_GT(r, 0.0f);
    }
    // The values differ from those of a reflected bullet (speed 0.25, damage 1, no lerps, no
    // action), so what the shield changes can be seen. The returned reference points into the
    // pool's vector and holds until the next append, which may move the elements.
    kdr_bullet_t& add_enemy(float2 pos, float damage, const kdr_bullet_descriptor_t* descriptor = nullptr) {
        kdr_bullet_t b;
        b.pos = pos;
        b.direction = 1.0f;
        b.speed = 0.6f;
        b.damage = damage;
        b.speed_lerp_on = b.direction_lerp_on = 1;
        b.descriptor = descriptor;
        // Static, so the pointer stored in the bullet stays valid after this function returns.
        static const kdr_bullet_action_t some_action; // never run: the shield only keeps or drops it
        b.action = &some_action;
        bullets()->pools[kdr_bullet_controller_t::enemy_pool].append(b);
        return enemy().back();
    }
    kdr_reflection_shield_gunner_t* shield() const { return static_cast<kdr_reflection_shield_gunner_t*>(ability()); }
    float r = 0.0f;
};

TEST_F(ReflectionShield, BulletsWithinTheRadiusLeaveStraightAwayAsWeakPlayerBullets) {
    auto* anchored = fixture->find<kdr_bullet_descriptor_t>("anchored");
    frame_held(true); // starts
    ASSERT_EQ(ability()->gunner_state, 1);
    // The damages tell the bullets apart: the shield overwrites the damage of those it takes, so
    // the one left behind is known by its 8.
    add_enemy({r, 0.0f}, 7.0f);                 // on the rim
    // The next float above r is the smallest step outside, which pins the comparison as including
    // exactly r.
    add_enemy({std::nextafter(r, 2 * r), 0.0f}, 8.0f); // just outside
    add_enemy({0.0f, -r * 0.5f}, 9.0f);            // inside, below
    // Stored far off, but anchored to a world point whose playfield place is inside.
    kdr_bullet_t& a = add_enemy({100.0f, 100.0f}, 10.0f, anchored);
    // The anchor's playfield place is added to the stored position: x is 100 + (-100 - r / 2) = -r
    // / 2 and y is 100 - 100 = 0. The bullet therefore counts as inside, on the left, although it
    // is stored at (100, 100).
    a.anchor = camera->virtual3d_to_world({-100.0f - r * 0.5f, -100.0f, 0.0f});
    ASSERT_LT(std::fabs(a.effective_position(camera).x + r * 0.5f), 1e-3f);
    frame_held(true);

    ASSERT_EQ(enemy().size(), 1u);
    EXPECT_EQ(enemy()[0].damage, 8.0f);
    ASSERT_EQ(player().size(), 3u);
    // Away from the ship: right for the one on the rim, left for the anchored one, down for the other.
    for (float direction : {0.0f, 3.1415927f, -1.5707964f}) {
        SCOPED_TRACE(direction);
        const kdr_bullet_t* found = nullptr;
        // Cosine and sine are compared instead of the angles, so a direction that is off by a full
        // turn still matches, and the order of the bullets in the player's pool does not matter.
        for (const kdr_bullet_t& b : player())
            if (std::fabs(std::cos(b.direction) - std::cos(direction)) < 1e-4f &&
                std::fabs(std::sin(b.direction) - std::sin(direction)) < 1e-4f)
                found = &b;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->speed, 0.25f);
        EXPECT_EQ(found->damage, 1.0f);
        EXPECT_EQ(found->reflected, 1);
        EXPECT_EQ(found->action, nullptr);
        EXPECT_EQ(found->speed_lerp_on, 0);
        EXPECT_EQ(found->direction_lerp_on, 0);
        // The bullet's pointer to its pool has to change along with its move from the enemy's pool
        // to the player's.
        EXPECT_EQ(found->pool, &bullets()->pools[kdr_bullet_controller_t::player_pool]);
    }
    EXPECT_EQ(progress_data().counter(13), 3u);
    EXPECT_GE(ship()->invulnerability_left, 0.1f - 1.0f / 60.0f) << "held up each frame, less the ship's step";
}

TEST_F(ReflectionShield, TheShipIsInvulnerableWhileHeldAndTheShieldEffectShowsMeanwhile) {
    frame_held(true);
    entity_t* effect = shield()->shield_effect.get();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->parent, ability());
    EXPECT_TRUE(stage->spawned.contains(effect));
    // The value is exactly 0.1 after a held frame, so nothing of the ship's own countdown shows by
    // the time the frame ends.
    for (int i = 0; i < 5; ++i) {
        frame_held(true);
        EXPECT_EQ(ship()->invulnerability_left, 0.1f);
    }
    EXPECT_TRUE(effect->is_active());
    // The id is kept because the effect is gone after the release: a lookup by id answers null,
    // while the old pointer must no longer be followed.
    const uint32_t effect_id = effect->id;
    frame_held(false);
    EXPECT_EQ(entity_id_map_lookup(effect_id), nullptr) << "deactivated, and so gone with the stage's upkeep";
    EXPECT_EQ(shield()->shield_effect.get(), nullptr);
    EXPECT_EQ(ship()->invulnerability_effect.get(), nullptr) << "there was none to bring back";
    frame_held(false);
    EXPECT_LT(ship()->invulnerability_left, 0.1f);
}

TEST_F(ReflectionShield, AHiddenInvulnerabilityEffectReturnsOnlyWithMoreThanATenthOfASecondLeft) {
    // 2.0 s stays far above the limit for the few frames played. 0.1 + 1/60 s is down to about 0.1
    // after a single frame's countdown, so by the end there is no longer more than a tenth left.
    for (float left : {2.0f, 0.1f + 1.0f / 60.0f}) {
        SCOPED_TRACE(left);
        make_with("kdr_reflection_shield_gunner_t");
        // The pools' own pass, which would move the bullets on and run their actions, is held (an
        // inactive controller is not updated) so each case reads what the shield left.
        bullets()->deactivate();
        frame_held(false);
        // Spawned and given a frame, so the effect is running and listed by the stage before the
        // ship refers to it.
        entity_t* old_effect = stage->spawn_clone(stage->invulnerability_effect_prototype(), float4x4::identity_matrix());
        frame_held(false);
        ASSERT_TRUE(old_effect->is_active());
        ship()->invulnerability_effect = entity_ref_t<entity_t>(old_effect);
        ship()->invulnerability_left = left;
        const uint32_t old_id = old_effect->id;
        // The start takes the running effect down and notes it in had_invulnerability_effect. What
        // may return at the end is a new clone, not the old entity.
        frame_held(true);
        EXPECT_TRUE(shield()->had_invulnerability_effect);
        EXPECT_EQ(entity_id_map_lookup(old_id), nullptr) << "deactivated, and so gone with the stage's upkeep";
        EXPECT_EQ(ship()->invulnerability_effect.get(), nullptr);
        frame_held(true);
        frame_held(false); // ends: the ship's step has taken two frames off first
        entity_t* back = ship()->invulnerability_effect.get();
        if (left > 1.0f) {
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->parent, ship());
            EXPECT_TRUE(stage->spawned.contains(back));
        } else {
            EXPECT_EQ(back, nullptr) << "0.1 s or less left";
        }
    }
}

TEST_F(ReflectionShield, WithoutItsPrototypesItStillReflects) {
    make_with("kdr_reflection_shield_gunner_t");
    frame_held(false);
    // Taken out before the ability starts, because the effect is cloned at the start.
    entity_t* prototype = stage->find_by_name("reflection_shield");
    stage->remove_child(prototype);
    destroy_tree(prototype);
    frame_held(true);
    EXPECT_EQ(shield()->shield_effect.get(), nullptr);
    // Right at the ship's centre, where the offset has no direction of its own. This new stage's
    // controller runs on, so the test counts the reflected bullet and leaves its motion alone.
    add_enemy({0.0f, 0.0f}, 3.0f);
    frame_held(true);
    EXPECT_EQ(player().size(), 1u);
    frame_held(false);
    EXPECT_EQ(ability()->gunner_state, 0);
}

} // namespace
