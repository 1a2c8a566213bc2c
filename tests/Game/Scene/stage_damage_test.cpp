// The stage's damage and kill services: hits with their guards, shield, effects and weapon loss, the
// contact tests, an enemy's death and escape, the wave's time bonus and the drop table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "Core/random.h"
#include "Game/Actors/Bullets/powerup.h"
#include "Game/Actors/Enemies/enemy_wave.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/global_data.h"
#include "support/stage_fixture.h"

namespace {

using E = kelodrav_enemy_t;

// A camera 50 units behind the origin looking along +z: the focus plane is z = 0.
constexpr const char* still_camera = R"("kelodrav_camera_t": {"name": "camera", "vel": 0,
    "path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}], "closed": false},
    "camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]},
                             {"pos": [50, 0, 0], "time": 100, "rot": [0, 0, 0]}], "closed": false}})";

// SetUp prepares just the global data; each test calls make() itself, so that it can set
// difficulty, shield, rank or play mode before the stage is built. The progress data and the stage
// tracker outlive a test, which is why they are reset both before and after it.
class StageDamage : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_global_data();
        data().game_mode = 0; // arcade: play is on from the begin
        data().difficulty = 1;
        progress_data() = kdr_progress_data_t{};
        stage_tracker() = kdr_stage_tracker_t{};
    }
    // The stage is destroyed while the global data still exists; the shared trackers are cleared
    // last so that the next test starts from zero.
    void TearDown() override {
        fixture.reset();
        delete kdr_global_data;
        kdr_global_data = nullptr;
        progress_data() = kdr_progress_data_t{};
        stage_tracker() = kdr_stage_tracker_t{};
    }
    // Valid between SetUp and TearDown, as it dereferences the global pointer without a check.
    static kdr_global_data_t& data() { return *kdr_global_data; }

    // The still camera, the hit cloner, the shield effect "a_jel" and the primary pick-up unless
    // `bare`, then the children given; activated, the ships held, the clock at 50.
    void make(const std::string& children = "", bool bare = false) {
        // A test may call this several times. Each call replaces the stage, so ship, enemy and
        // effect pointers taken earlier are dead afterwards. Rank, shield, power level and play
        // mode are not touched here and carry over from one stage to the next.
        std::string c = still_camera;
        if (!bare)
            c += R"(, "folder_t": {"name": "playerhit_cloner"}, )" + stage_fixture_t::effect("a_jel") + ", " +
                 stage_fixture_t::powerup("powerup_primary");
        if (!children.empty())
            c += ", " + children;
        fixture = std::make_unique<stage_fixture_t>(c);
        stage = fixture->stage;
        // The counters are cleared after building and before activation, so what a test reads was
        // counted on this stage alone.
        data().hits_taken = data().enemies_killed = data().enemies_missed = 0;
        stage_tracker() = kdr_stage_tracker_t{};
        ASSERT_NE(stage, nullptr);
        fixture->activate();
        fixture->hold_ships();
        fixture->arm_hits(50.0f);
        // Cleared after activation, so that sounds from starting the stage do not mix with those
        // of a hit. Stop requests are filtered out below.
        sounds.clear();
        stage->sound_observer = [this](kelodrav_scene_t::sound_request_t r, const stringhash& name, const float3&) {
            if (r == kelodrav_scene_t::sound_request_t::play)
                sounds.push_back(name);
        };
    }
    kelodrav_player_t* ship(int i) const { return fixture->player(i); }
    // The pick-ups scattered by the last hits (not yet activated by an upkeep).
    std::vector<kdr_powerup_t*> scattered() const {
        // Clones wait in pending_spawns until the next upkeep, so this must be called between the
        // hit and any update. Hits on the same stage add up here. The kind is checked before the
        // cast because shield effects and other clones wait in the same list.
        std::vector<kdr_powerup_t*> out;
        for (const spawned_entity_t& s : stage->pending_spawns.entries)
            if (s.entity->is_kind_of(kdr_powerup_t::static_class_index()))
                out.push_back(static_cast<kdr_powerup_t*>(s.entity));
        return out;
    }

    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_scene_t* stage = nullptr;
    std::vector<stringhash> sounds;
};

TEST_F(StageDamage, TheClockPaysByDifficultyAndPlayerAndTheGuardsHoldEverything) {
    // A row with a negative `paid` expects a hit that is refused and leaves no trace. The others
    // give the seconds taken from the clock: on normal player 2 pays three quarters, 2.0 becoming
    // 1.5, on easy half, while player 1 pays the whole 2.0 on hard. An invulnerability of 0.001
    // shows that any time left is enough to refuse a hit.
    struct row_t {
        const char* what;
        int8_t difficulty;
        int player;
        float damage;
        float paid; // < 0: nothing happens at all
        float invulnerable = 0.0f;
        bool play = true;
        int32_t no_damage = 0;
    } rows[] = {
        {"player 2 on normal", 1, 1, 2.0f, 1.5f},
        {"player 2 on easy", 0, 1, 2.0f, 1.0f},
        {"player 1 on hard", 2, 0, 2.0f, 2.0f},
        {"below a hundredth", 1, 0, 0.005f, -1.0f},
        {"invulnerable", 1, 0, 2.0f, -1.0f, 0.001f},
        {"play off", 1, 0, 2.0f, -1.0f, 0.0f, false},
        {"no damage", 1, 0, 2.0f, -1.0f, 0.0f, true, 1},
        {"the clock stands too", 1, 0, 2.0f, -1.0f, 0.0f, true, 2},
        {"no such player", 1, 2, 2.0f, -1.0f},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        data().difficulty = r.difficulty;
        // Neutral multipliers, so that the amount paid depends on difficulty and player alone.
        data().enemy_bullet_multipliers = {1.0f, 1.0f, 1.0f, 1.0f};
        make();
        // The row with player 2 as its index names a ship that does not exist, so it must not be
        // looked up.
        if (r.player < 2)
            ship(r.player)->invulnerability_left = r.invulnerable;
        stage->play_active = r.play;
        stage->no_damage_state = r.no_damage;
        stage->hit_player(r.player, r.damage, false);
        if (r.paid < 0.0f) {
            EXPECT_EQ(stage->time_left, 50.0f);
            EXPECT_TRUE(sounds.empty());
            EXPECT_FALSE(fixture->was_hit(0) || fixture->was_hit(1));
            EXPECT_EQ(data().hits_taken, 0u);
            EXPECT_EQ(stage_tracker().hit_taken, 0);
            if (r.player < 2) {
                // A refused hit must not restart the invulnerability either; the value set by the
                // row is still there.
                EXPECT_EQ(ship(r.player)->invulnerability_left, r.invulnerable);
            }
            continue;
        }
        EXPECT_FLOAT_EQ(stage->time_left, 50.0f - r.paid);
        // The hit is held as a count of 2 frames, which lets it be seen in this update and the
        // next.
        EXPECT_EQ(stage->hit_frames[r.player], 2);
        EXPECT_EQ(ship(r.player)->invulnerability_left, ship(r.player)->invulnerability_time);
        EXPECT_EQ(ship(r.player)->vibration_time, 0.5f);
        EXPECT_EQ(sounds, (std::vector<stringhash>{stringhash("player_hit")}));
        EXPECT_EQ(data().hits_taken, 1u);
        EXPECT_EQ(stage_tracker().hit_taken, 1) << "the stage tracker notes it";
        // The ring shows the loss.
        EXPECT_EQ(stage->time_changes_end - stage->time_changes_first, 1u);
        // The first and end indices may keep counting past the ring's size; the mask with 63 turns
        // them into a slot from 0 to 63.
        EXPECT_FLOAT_EQ(stage->time_changes[stage->time_changes_first & 63].amount, -r.paid);
    }
    // The document's multiplier scales first.
    data().difficulty = 1;
    // Damage 2 times multiplier 2 is 4, which player 1 pays in full on normal: 50 to 46. The third
    // argument of hit_player marks a crash and raises progress counter 3.
    data().enemy_bullet_multipliers.normal = 2.0f;
    make();
    stage->hit_player(0, 2.0f, true);
    EXPECT_FLOAT_EQ(stage->time_left, 46.0f);
    EXPECT_EQ(progress_data().counter(3), 1u) << "a crash";
}

TEST_F(StageDamage, AHitRestartsTheCloneerLowersTheRankAndBreaksTheChain) {
    data().rank = 500.0f;
    data().kill_chain = 7;
    data().rank_system_properties.point_loss_player_damage = 100;
    make();
    entity_t* cloner = stage->find_by_name("playerhit_cloner");
    // Switched off beforehand, so finding it active after the hit proves that the hit activated
    // it.
    cloner->deactivate();
    stage->hit_player(0, 1.0f, false);
    EXPECT_TRUE(cloner->is_active()) << "deactivated and activated again";
    // 500 less the 100 points of the rank settings. The kill chain goes from 7 straight to 0
    // instead of being reduced.
    EXPECT_EQ(data().rank, 400.0f);
    EXPECT_EQ(data().kill_chain, 0);
    EXPECT_EQ(progress_data().counter(3), 0u) << "no crash";

    // Without the cloner the hit still counts.
    make("", true);
    stage->hit_player(0, 1.0f, false);
    EXPECT_FLOAT_EQ(stage->time_left, 49.0f);
}

TEST_F(StageDamage, TheStoredShieldTakesPlayerOnesHitWhole) {
    // The shield is stored as seconds. A hit moves the whole amount into the ship's
    // invulnerability, so 3.0 here turns into 3 s of protection and a shield of 0. Clock, weapon
    // level, hit count and even the crash counter stay as they were.
    data().shield = 3.0f;
    data().power_level = 6;
    make();
    stage->hit_player(0, 2.0f, true);
    EXPECT_EQ(stage->time_left, 50.0f);
    EXPECT_EQ(data().power_level, 6);
    EXPECT_EQ(data().shield, 0.0f);
    EXPECT_EQ(ship(0)->invulnerability_left, 3.0f);
    EXPECT_EQ(fixture->clones_of("a_jel"), 1);
    entity_t* effect = ship(0)->invulnerability_effect.get();
    // An ASSERT, because the parent is read through this pointer on the next line.
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->parent, ship(0)) << "it follows the ship";
    EXPECT_TRUE(sounds.empty()) << "no hit effects";
    EXPECT_EQ(data().hits_taken, 0u);
    EXPECT_EQ(progress_data().counter(3), 0u);

    // Once the shield's time has run out, a hit costs time.
    ship(0)->invulnerability_left = 0.0f;
    // The shield is spent by now, so the full 2 seconds are paid: 50 to 48.
    stage->hit_player(0, 2.0f, false);
    EXPECT_FLOAT_EQ(stage->time_left, 48.0f);

    // Player 2 never uses it.
    data().shield = 3.0f;
    stage->hit_player(1, 2.0f, false);
    // Player 2 pays 1.5 of the 2.0 on normal, 48 to 46.5, though a shield is stored.
    EXPECT_FLOAT_EQ(stage->time_left, 46.5f);
    EXPECT_EQ(data().shield, 3.0f);

    // Without "a_jel" the shield still absorbs the hit; nothing shows.
    make("", true);
    data().shield = 3.0f;
    stage->hit_player(0, 2.0f, false);
    EXPECT_EQ(stage->time_left, 50.0f);
    EXPECT_EQ(ship(0)->invulnerability_left, 3.0f);
    EXPECT_EQ(data().shield, 0.0f);
    EXPECT_TRUE(stage->pending_spawns.entries.empty());
}

TEST_F(StageDamage, VersusPlayCostsALifeWithTheEffectsAndLeavesTheClock) {
    // Set before make(), so the stage is already in versus play when it is activated.
    data().multi_mode = 2;
    make();
    ship(1)->versus_lives = 2;
    // The damage of 5 plays no part in versus play; an accepted hit costs one life whatever its
    // size.
    stage->hit_player(1, 5.0f, true);
    EXPECT_EQ(ship(1)->versus_lives, 1);
    EXPECT_EQ(stage->time_left, 50.0f);
    EXPECT_EQ(stage->hit_frames[1], 2);
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_EQ(data().hits_taken, 0u);
    EXPECT_EQ(progress_data().counter(3), 1u) << "crashes count in versus play too";
    // The first hit left the ship invulnerable; without this reset the second would be refused and
    // the last life kept.
    ship(1)->invulnerability_left = 0.0f;
    stage->hit_player(1, 5.0f, false);
    EXPECT_FALSE(stage->play_active) << "no lives left";
    EXPECT_EQ(stage->versus_loser, 1);
}

TEST_F(StageDamage, WeaponLevelsScatterOverTheQuarterCircleInSeededDraws) {
    constexpr float pi = std::numbers::pi_v<float>;
    // Each row gives difficulty, weapon level, the level after one hit and the number of pick-ups.
    // That number is the levels lost: 6 to 1 on normal scatters 5, 6 to 0 on hard scatters 6.
    // Level 2 on normal loses nothing, and level 9 on normal falls to 0.
    struct row_t {
        int8_t difficulty, level, after;
        int scattered;
    } rows[] = {{1, 6, 1, 5}, {2, 6, 0, 6}, {0, 7, 1, 6}, {1, 2, 2, 0}, {1, 9, 0, 9}};
    for (const row_t& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.difficulty) << " " << int(r.level));
        data().difficulty = r.difficulty;
        data().power_level = r.level;
        make();
        ship(0)->world_pos = {3, 4, 5};
        // Set right before the hit, as any other draw in between would shift the sequence. The
        // copy in `seed` replays the same steps beside it.
        random_seed = 777;
        uint32_t seed = 777;
        // Mirrors the game's range draw: step the seed, take its low 16 bits as a fraction of
        // 65535 and stretch that over lo to hi. Both ends can be reached.
        auto draw = [&seed](float lo, float hi) {
            seed = random_step(seed);
            return float(seed & 0xFFFF) / 65535.0f * (hi - lo) + lo;
        };
        stage->hit_player(0, 1.0f, false);
        EXPECT_EQ(data().power_level, r.after);
        const std::vector<kdr_powerup_t*> pickups = scattered();
        ASSERT_EQ(int(pickups.size()), r.scattered);
        // A negative timer means that no window is open, which is expected when nothing was
        // scattered.
        EXPECT_EQ(stage_tracker().recollect_timer >= 0.0f, r.scattered > 0) << "the recollect window";
        // The quarter circle from -45 to 45 degrees is divided evenly. With 5 pick-ups a slice is
        // 18 degrees, and the first covers -45 to -27.
        const float slice = pi / 2.0f / float(r.scattered);
        const speed_range_t& speeds = data().kipotyogo_primary_speed[r.difficulty];
        for (int i = 0; i < r.scattered; ++i) {
            const float lo = -pi / 4.0f + slice * float(i);
            // The direction is drawn from the middle half of the slice, so neighbours keep a gap:
            // for the first of 5 that is -40.5 to -31.5 degrees. The direction must be drawn
            // before the speed, or the two sequences part.
            const float d = draw(lo + slice / 4.0f, lo + 3.0f * slice / 4.0f);
            const float speed = draw(speeds.min, speeds.max);
            EXPECT_NEAR(pickups[size_t(i)]->startdir.x, std::cos(d), 1e-5f) << i;
            EXPECT_NEAR(pickups[size_t(i)]->startdir.y, std::sin(d), 1e-5f) << i;
            EXPECT_EQ(pickups[size_t(i)]->speed, speed) << i;
            EXPECT_EQ(pickups[size_t(i)]->collide, 2) << i;
            EXPECT_EQ(pickups[size_t(i)]->initial_local_matrix.translation(), (float3{3, 4, 5}));
        }
        // Also checked when nothing is scattered: the seed must then still be 777, so the hit's
        // other effects may not draw from it.
        EXPECT_EQ(uint32_t(random_seed), seed) << "two draws a pick-up, nothing more";
    }
}

TEST_F(StageDamage, WeaponLevelsStayWhenTheHitEndsTheRunAndGoEvenWithoutThePrototype) {
    data().power_level = 6;
    make();
    // One second is left and the hit costs two. The hit itself leaves the clock at -1 and does not
    // end the run, but it already treats the player as lost and keeps the levels.
    stage->time_left = 1.0f;
    stage->hit_player(0, 2.0f, false);
    EXPECT_EQ(stage->time_left, -1.0f) << "the clock's update ends the run";
    EXPECT_EQ(data().power_level, 6);
    EXPECT_TRUE(scattered().empty());

    // A stored extension keeps the player alive: the levels go.
    data().extra_time = 10.0f;
    // The same hit again, now with 10 s in store: the clock drops below zero once more, yet 6
    // falls to 1 and five pick-ups appear.
    stage->time_left = 1.0f;
    ship(0)->invulnerability_left = 0.0f;
    stage->hit_player(0, 2.0f, false);
    EXPECT_EQ(data().power_level, 1);
    EXPECT_EQ(scattered().size(), 5u);

    // Player 2 loses none.
    data().power_level = 6;
    // The clock is refilled so that the kept levels are due to the player's index and not to a run
    // about to end.
    stage->time_left = 50.0f;
    stage->hit_player(1, 2.0f, false);
    EXPECT_EQ(data().power_level, 6);

    // Without the "powerup_primary" prototype there is nothing to clone. The level still drops to
    // 1, and no spawn is left waiting.
    make("", true);
    data().power_level = 6;
    stage->hit_player(0, 1.0f, false);
    EXPECT_EQ(data().power_level, 1);
    EXPECT_TRUE(stage->pending_spawns.entries.empty());
}

// ---- contacts

TEST_F(StageDamage, ContactsAreStrictAndNeedPlayAndTheNearTestReportsOverlapAlone) {
    make();
    kelodrav_player_t* p = ship(0);
    // Player 2's shapes are moved far away, so that a contact below can come from player 1 alone.
    ship(1)->hit_circle = {{100, 100}, 0.1f};
    ship(1)->hit_sphere_world = {1000, 0, 0};
    ship(1)->background_circle = {{100, 100}, 0.1f};
    // The player's radius is 1 and the tests use 2, so contact begins below a distance of 3:
    // exactly 3 misses and 2.99 hits.
    p->hit_circle = {{0, 0}, 1.0f};
    p->hit_sphere_world = {0, 0, 0};
    p->hit_sphere.radius = 1.0f;
    int32_t who = -1;
    EXPECT_FALSE(stage->touch_players_2d({3, 0}, 2.0f, 1.0f, who)) << "touching circles miss";
    EXPECT_FALSE(stage->touch_players_3d({0, 3, 0}, 2.0f, 1.0f, who)) << "touching spheres miss";
    EXPECT_EQ(who, -1);
    EXPECT_TRUE(stage->touch_players_3d({0, 2.99f, 0}, 2.0f, 1.0f, who));
    EXPECT_EQ(who, 0);
    EXPECT_FLOAT_EQ(stage->time_left, 49.0f);
    EXPECT_EQ(progress_data().counter(3), 1u) << "a contact is a crash";
    EXPECT_FALSE(stage->touch_players_2d({2.99f, 0}, 2.0f, 1.0f, who)) << "an invulnerable player is skipped";
    // Each accepted contact makes the ship invulnerable, so the time is cleared before the next
    // one is tried.
    p->invulnerability_left = 0.0f;
    EXPECT_TRUE(stage->touch_players_2d({2.99f, 0}, 2.0f, 1.0f, who));
    p->invulnerability_left = 0.0f;
    stage->play_active = false;
    // The shapes share a centre here, so a miss can be due to nothing but play being off.
    EXPECT_FALSE(stage->touch_players_2d({0, 0}, 2.0f, 1.0f, who));
    EXPECT_FALSE(stage->touch_players_3d({0, 0, 0}, 2.0f, 1.0f, who));

    // The near test compares the collision circle with the world sphere taken into the playfield.
    kelodrav_camera_t* camera = fixture->find<kelodrav_camera_t>("camera");
    ASSERT_NE(camera, nullptr);
    // The player's circle is the projection of a unit sphere at the origin. It is measured with
    // the camera's own conversion, so the distances below can be given in world units, with 3
    // again as the sum of the radii.
    p->background_circle = {camera->world_to_playfield({0, 0, 0}), camera->world_size_to_playfield({0, 0, 0}, 1.0f)};
    stage->play_active = true;
    // Sets the clock back to 50 and clears the hit from the contacts above; otherwise was_hit
    // would still report it.
    fixture->arm_hits(50.0f);
    EXPECT_TRUE(stage->damage_players_near({2.5f, 0, 0}, 2.0f, 0.0f)) << "overlap with no damage";
    EXPECT_FALSE(fixture->was_hit(0));
    EXPECT_FALSE(stage->damage_players_near({3.5f, 0, 0}, 2.0f, 5.0f));
    EXPECT_TRUE(stage->damage_players_near({2.5f, 0, 0}, 2.0f, 5.0f));
    EXPECT_TRUE(fixture->was_hit(0));
    // One of the three calls has paid: 50 less 5. The overlap without damage and the miss left the
    // clock alone.
    EXPECT_FLOAT_EQ(stage->time_left, 45.0f);
}

// ---- deaths, escapes and the wave bonus

class StageKills : public StageDamage {
protected:
    // A wave "w" of the bonus given (normal) holding the enemies "a" and "b", and the enemy "loner".
    void make_wave(float bonus, const std::string& a_properties = "") {
        // The bonus goes in under the normal difficulty's key, matching the difficulty set in
        // SetUp. Enemies "a" and "b" share one key in the same object, so the reader has to keep
        // repeated keys; the bonus test relies on this with its count of two. Extra properties for
        // "a" are pasted in after its name.
        make(R"("enemy_wave_t": {"name": "w", "maxtimebonus_normal": )" + std::to_string(bonus) + R"(, "child": {
                  "kelodrav_enemy_t": {"name": "a")" + (a_properties.empty() ? "" : ", " + a_properties) + R"(},
                  "kelodrav_enemy_t": {"name": "b"}}},
              "kelodrav_enemy_t": {"name": "loner"})");
        a = fixture->find<E>("a");
        loner = fixture->find<E>("loner");
        ASSERT_TRUE(a && loner);
    }
    // Both point into the current stage and are looked up again by each make_wave(). A plain
    // make() leaves them dangling.
    E* a = nullptr;
    E* loner = nullptr;
};

TEST_F(StageKills, ADeathCountsOnceAndItsBlastHurtsStrictlyInside) {
    make_wave(4.7f, R"("robbannyal_fel_ha_kilonek": true, "explosion_radius": 5, "explosion_damage": 3,
                       "rank_point": 40)");
    // The enemy stands at the origin with a blast radius of 5. Player 1 at 4.99 is inside, while
    // player 2 at exactly 5.0 is not, because the comparison is strict.
    ship(0)->world_pos = {0, 4.99f, 0};
    ship(1)->world_pos = {0, 5.0f, 0};
    data().rank = 0.0f;
    stage->on_enemy_destroyed(a);
    EXPECT_TRUE(a->has_flag(E::counted));
    EXPECT_TRUE(fixture->was_hit(0));
    EXPECT_FALSE(fixture->was_hit(1));
    EXPECT_EQ(data().enemies_killed, 1u);
    EXPECT_EQ(data().rank, 40.0f);
    // 3 for the blast, then back 4.7 / 2 = 2.35, cut to 2.3.
    EXPECT_FLOAT_EQ(stage->time_left, 50.0f - 3.0f + 2.3f);
    // The counted flag set by the first call turns this one into a no-op: no second blast, bonus
    // or rank gain.
    stage->on_enemy_destroyed(a);
    EXPECT_EQ(data().enemies_killed, 1u) << "once";
    EXPECT_EQ(data().rank, 40.0f);

    // Outside a wave: counted, and nothing more.
    stage->on_enemy_destroyed(loner);
    EXPECT_TRUE(loner->has_flag(E::counted));
    EXPECT_EQ(data().enemies_killed, 1u);
    // Still 1 from "a": the enemy outside the wave did not raise the progress counter.
    EXPECT_EQ(progress_data().counter(0), 1u);

    // Once the run has ended: counted, nothing more.
    E* b = fixture->find<E>("b");
    // Set by hand to stand for a finished run. The enemy is still flagged as counted, so it cannot
    // be counted later, but the kill total stays.
    stage->game_over = 1;
    stage->on_enemy_destroyed(b);
    EXPECT_TRUE(b->has_flag(E::counted));
    EXPECT_EQ(data().enemies_killed, 1u);
}

TEST_F(StageKills, TheCountersGoByTypeOnlyForTheHitRatio) {
    // The columns are the expected values of progress counters 0, 6, 4 and 10 after one kill. An
    // enemy may have several types and raises a counter for each. When "hitratioba_kell_e" is
    // false none of these counters moves, even for a ship.
    struct row_t {
        const char* properties;
        uint32_t c0, c6, c4, c10;
    } rows[] = {
        {R"("type_ship": true)", 1, 1, 0, 0},
        {R"("type_stationary": true, "type_flying": true)", 1, 0, 1, 1},
        {R"("type_ship": true, "hitratioba_kell_e": false)", 0, 0, 0, 0},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.properties);
        progress_data() = kdr_progress_data_t{};
        make_wave(0.0f, r.properties);
        // Read after make_wave(), because building the stage sets the kill count back to 0.
        const uint16_t killed = data().enemies_killed;
        stage->on_enemy_destroyed(a);
        EXPECT_EQ(progress_data().counter(0), r.c0);
        EXPECT_EQ(progress_data().counter(6), r.c6);
        EXPECT_EQ(progress_data().counter(4), r.c4);
        EXPECT_EQ(progress_data().counter(10), r.c10);
        EXPECT_EQ(data().enemies_killed, killed + r.c0);
    }
}

TEST_F(StageKills, TheWaveBonusIsCutToTenthsAndCappedWithItsRingEntry) {
    // The bonus is shared by the wave's two enemies, then cut to tenths. 4.7 gives 2.35, then 2.3.
    // 0.08 gives 0.04, cut to 0, so the clock and the ring stay as they are. 10 gives 5, and 98
    // plus 5 stops at the cap of 99.99.
    struct row_t {
        float bonus, clock, after;
        bool ringed;
    } rows[] = {{4.7f, 50.0f, 52.3f, true}, {0.08f, 50.0f, 50.0f, false}, {10.0f, 98.0f, 99.99f, true}};
    for (const row_t& r : rows) {
        make_wave(r.bonus);
        stage->time_left = r.clock;
        const enemy_wave_t* w = fixture->find<enemy_wave_t>("w");
        // The expected values above assume a share of one half, so the count is checked first.
        ASSERT_EQ(w->enemy_count, 2);
        stage->add_enemy_time_bonus(w);
        EXPECT_FLOAT_EQ(stage->time_left, r.after) << r.bonus;
        EXPECT_EQ(stage->time_changes_end - stage->time_changes_first, r.ringed ? 1u : 0u) << r.bonus;
    }
    // A null wave is accepted and leaves the clock where the last row put it.
    stage->add_enemy_time_bonus(nullptr);
    EXPECT_FLOAT_EQ(stage->time_left, 99.99f);
}

TEST_F(StageKills, EscapesCountOnceAndTheEndOfTheStageCountsTheSeenLeftovers) {
    make_wave(0.0f);
    E* b = fixture->find<E>("b");
    stage->mark_enemy_escaped(a);
    // The second call finds the enemy already counted and changes nothing.
    stage->mark_enemy_escaped(a);
    EXPECT_EQ(data().enemies_missed, 1u);
    stage->mark_enemy_escaped(loner);
    EXPECT_EQ(data().enemies_missed, 1u) << "outside a wave: counted, not missed";
    EXPECT_TRUE(loner->has_flag(E::counted));

    // The end: b was seen, a clone of it too; an unseen one, a dead one and an inactive subtree are not.
    make(R"("enemy_wave_t": {"name": "w", "child": {
              "kelodrav_enemy_t": {"name": "seen"}, "kelodrav_enemy_t": {"name": "unseen"},
              "kelodrav_enemy_t": {"name": "dead"},
              "folder_t": {"name": "off", "activate_at_startup": false,
                           "child": {"kelodrav_enemy_t": {"name": "hidden"}}}}},
            "kelodrav_enemy_t": {"name": "prototype", "activate_at_startup": false})");
    (void)b;
    // These belong to the new stage; `a`, `b` and `loner` went away with the old one.
    E* seen = fixture->find<E>("seen");
    E* unseen = fixture->find<E>("unseen");
    E* dead = fixture->find<E>("dead");
    E* hidden = fixture->find<E>("hidden");
    // Each enemy differs from "seen" in one respect. "dead" and "hidden" are marked as seen too,
    // so what keeps them out is the dead flag and the inactive folder, not a missing seen flag.
    seen->set_flag(E::seen, true);
    dead->set_flag(E::seen, true);
    dead->set_flag(E::dead, true);
    hidden->set_flag(E::seen, true);
    auto* clone = static_cast<E*>(stage->spawn_clone(fixture->find<E>("prototype"), float4x4::identity_matrix()));
    // The clone waits in the spawn list until this call activates it; an inactive one would be
    // passed over like "hidden".
    stage->update_spawned();
    ASSERT_TRUE(clone->is_active());
    clone->set_flag(E::seen, true);
    const uint16_t missed = data().enemies_missed;
    stage->count_unkilled_enemies();
    EXPECT_TRUE(seen->has_flag(E::counted));
    EXPECT_FALSE(unseen->has_flag(E::counted));
    EXPECT_FALSE(dead->has_flag(E::counted));
    EXPECT_FALSE(hidden->has_flag(E::counted));
    EXPECT_TRUE(clone->has_flag(E::counted));
    // Two enemies are flagged here, "seen" and the clone. The clone has no wave, so the missed
    // count rises by one.
    EXPECT_EQ(data().enemies_missed, missed + 1) << "only the one in a wave is missed";
}

// ---- the drop table

TEST_F(StageDamage, TheDropTableSharesInWholePercentTheRestToTheFavourite) {
    // `last` is the kind at entry 99. With weights 1, 1, 1 each kind gets 33 entries, and the one
    // left over goes to the favourite at the very end: kind 2, the first of the equal ones, has 34
    // and is last. With 50, 30, 20 nothing is left over, so the table ends with kind 4. Two
    // weights of 2000000000 already exceed 32 bits when added, and still have to share evenly.
    struct row_t {
        const char* what;
        std::vector<std::pair<const char*, int>> prototypes;
        std::vector<std::pair<uint8_t, int>> counts; // kind, entries
        uint8_t last;
    } rows[] = {
        {"50 30 20", {{"powerup_subweapon", 50}, {"powerup_gunner", 30}, {"powerup_time", 20}},
         {{2, 50}, {3, 30}, {4, 20}}, 4},
        {"1 1 1", {{"powerup_subweapon", 1}, {"powerup_gunner", 1}, {"powerup_time", 1}}, {{2, 34}, {3, 33}, {4, 33}}, 2},
        {"none", {}, {{0, 100}}, 0},
        {"a negative weight counts 0",
         {{"powerup_time", -50}, {"powerup_piano", 1}},
         {{7, 100}},
         7},
        {"all 0: the first present is the favourite", {{"powerup_gunner", 0}, {"powerup_time_extend", 0}}, {{3, 100}}, 3},
        {"huge weights in 64 bits", {{"powerup_subweapon", 2000000000}, {"powerup_invulnerability", 2000000000}},
         {{2, 50}, {5, 50}}, 5},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        std::string children;
        for (const auto& [name, chance] : r.prototypes)
            children += (children.empty() ? "" : ", ") + stage_fixture_t::powerup(name, chance);
        // Built bare, so that the document holds no pick-up prototype besides those of the row.
        make(children, true);
        int counts[8] = {};
        for (uint8_t k : stage->drop_table) {
            // Checked before use, because the kind indexes an array of 8.
            ASSERT_LT(k, 8);
            ++counts[k];
        }
        // The counts listed in each row add up to 100, so a stray kind would show up as a
        // shortfall in one of them.
        for (const auto& [kind, n] : r.counts)
            EXPECT_EQ(counts[kind], n) << int(kind);
        EXPECT_EQ(stage->drop_table[99], r.last);
    }
}

} // namespace
