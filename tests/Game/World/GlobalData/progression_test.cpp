/*
 * Checks how a run moves between stages: starting it, playing a stage, advancing, continuing from
 * a checkpoint and restarting. The tests put values straight into the shared kdr_global_data_t,
 * call one of its transition methods and read the fields back. start_play also reaches outside
 * that object, handing a scene list to the global application pointer, which the fixture aims at a
 * real application_t so the list can be inspected. The text lists hold strings that carry their
 * own index, so an expected value such as alt_out7 names both the list and the entry picked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "global_data_fixture.h"

namespace {

// Entries "<prefix>0" to "<prefix>7".
std::vector<std::string> numbered(const std::string& prefix) {
    // Eight entries match stage indexes 0 to 7 of the default stage list, so index 8 is the first
    // one without a text.
    std::vector<std::string> list;
    for (int i = 0; i < 8; ++i)
        list.push_back(prefix + std::to_string(i));
    return list;
}

// Owns the application for the length of one test. The numbered texts go into the object data()
// returns during SetUp, so a test that deletes kdr_global_data goes on without them.
class Progression : public GlobalDataTest {
protected:
    void SetUp() override {
        GlobalDataTest::SetUp();
        app_ = std::make_unique<application_t>();
        application = app_.get();
        kdr_global_data_t& g = data();
        g.monologues_out = numbered("out");
        g.monologues_out_heads = numbered("head");
        g.monologues_out_alternative = numbered("alt_out");
        g.monologues_out_alternative_heads = numbered("alt_head");
        g.chaptertexts = numbered("chapter");
        g.arcade_chaptertexts = numbered("arcade_chapter");
        g.monologues = numbered("in");
        g.monologues_heads = numbered("in_head");
        g.monologues_alternative = numbered("alt_in");
        g.monologues_alternative_heads = numbered("alt_in_head");
    }
    void TearDown() override {
        // The global is cleared before the object it points to is destroyed, so it does not dangle
        // while the base fixture tears down.
        application = nullptr;
        app_.reset();
        GlobalDataTest::TearDown();
    }

    // The scene list the application holds: its names and whether all of them load.
    std::vector<std::string> queued() const {
        // Reads through app_ instead of the global, so it does not depend on application being
        // set. Only the first scene_name_count entries form the list.
        return std::vector<std::string>(app_->scene_names, app_->scene_names + app_->scene_name_count);
    }
    // switch_all is a marker in the index field, not a position; passing true as the second
    // argument of set_scene_list leads to it.
    bool loads_all() const { return app_->pending_scene_index == application_t::switch_all; }

    std::unique_ptr<application_t> app_;
};

TEST_F(Progression, StartingARunAndItsFirstStage) {
    kdr_global_data_t& g = data();
    // Start from values that differ from a fresh run, so that a field left alone and a field reset
    // cannot be confused below.
    g.story_stage = 3;
    g.arcade_stage = 5;
    g.arcade_round = 1;
    g.score = g.bonus_score = 500;
    g.kill_chain = 12;
    g.rank = 300;
    g.shield = 2;
    g.score_pickup_index = 4;
    g.checkpoint_snapshot.score = 77;
    // The arguments are stage, checkpoint and boss index; -1 means none was chosen.
    g.start_new_game(-1, -1, -1);
    EXPECT_EQ(g.story_stage, 3); // -1 keeps both stage indexes
    EXPECT_EQ(g.arcade_stage, 5);
    EXPECT_EQ(g.arcade_round, 1);
    EXPECT_EQ(g.score, 0);
    EXPECT_EQ(g.bonus_score, 0);
    EXPECT_EQ(g.kill_chain, 0);
    EXPECT_EQ(g.rank, 0.0f);
    EXPECT_EQ(g.shield, 0.0f);
    EXPECT_EQ(g.score_pickup_index, 0);
    EXPECT_EQ(g.start_checkpoint, -1);
    EXPECT_TRUE(g.power_level_changed);
    EXPECT_TRUE(g.secondary_pool_changed.load());
    // Equality with a default snapshot plus the two starting pools also proves that the old score
    // of 77 is gone.
    checkpoint_snapshot_t snapshot;
    snapshot.secondary_pool = 3;
    snapshot.gunner_pool = 100;
    EXPECT_EQ(g.checkpoint_snapshot, snapshot);
    EXPECT_EQ(g.secondary_pool, 3); // the run-start values
    EXPECT_EQ(g.gunner_pool, 100.0f);

    // The first stage raises the pools once more: 3 + 1, and 100 + 50 held at 100.
    g.set_difficulty(1);
    g.game_mode = 0;
    g.arcade_stage = 1;
    // Set beforehand so that the check after start_play shows the flag being cleared.
    stage_swapped = true;
    g.start_play();
    EXPECT_EQ(g.secondary_pool, 4);
    EXPECT_EQ(g.gunner_pool, 100.0f);
    EXPECT_FALSE(stage_swapped);
    // The snapshot holds 4, not 3, so it is taken after the stage's increase. A stage restart
    // therefore returns the raised pool.
    EXPECT_EQ(g.stage_start_snapshot.secondary_pool, 4);
    EXPECT_EQ(queued(), std::vector<std::string>{"scenes/moneta_point"});
}

TEST_F(Progression, BossTrainingTakesItsStageAndKeepsThePools) {
    kdr_global_data_t& g = data();
    // Values unlike the run-start ones (3 and 100) show that a boss run leaves the player's
    // equipment alone.
    g.power_level = 4;
    g.secondary_pool = 2;
    g.gunner_pool = 30;
    g.start_new_game(-1, -1, 2); // boss 2: stage 1, checkpoint 1
    EXPECT_EQ(g.boss_index, 2);
    EXPECT_EQ(g.story_stage, 1);
    EXPECT_EQ(g.arcade_stage, 1);
    EXPECT_EQ(g.start_checkpoint, 1);
    EXPECT_EQ(g.power_level, 4);
    EXPECT_EQ(g.secondary_pool, 2);
    EXPECT_EQ(g.gunner_pool, 30.0f);
    g.start_play();
    // An ordinary stage start would have given 2 + 1 = 3 and 30 + 50 = 80 here.
    EXPECT_EQ(g.secondary_pool, 2); // no per-stage increase either
    EXPECT_EQ(g.gunner_pool, 30.0f);

    // A boss the table does not hold (8 to 12 with the eight defaults) keeps what was passed.
    g.start_new_game(3, 2, 10);
    EXPECT_EQ(g.boss_index, 10);
    EXPECT_EQ(g.story_stage, 3);
    EXPECT_EQ(g.start_checkpoint, 2);
    // A boss index below -1 must not reach the table either: the passed stage 5 stands.
    g.start_new_game(5, -1, -7);
    EXPECT_EQ(g.story_stage, 5);
}

TEST_F(Progression, SceneListsByModeAndStage) {
    // One case: setup chooses mode and stage, the other members are what start_play must produce.
    // The two text members are compared only when game_mode is 1.
    struct row_t {
        const char* what;
        std::function<void(kdr_global_data_t&)> setup;
        std::vector<std::string> scenes;
        bool load_all;
        std::string monologue_out, head_out; // story only
    };
    // The returned lambda captures by copy because it runs later, in the loop, when these
    // parameters no longer exist.
    auto story = [](int32_t stage, int32_t route, std::string alternative = "") {
        return [=](kdr_global_data_t& g) {
            g.game_mode = 1;
            g.story_stage = stage;
            g.story_route = route;
            g.alternative_story_finish_stage = alternative;
        };
    };
    // Sets challenge_flag and multi_mode in each arcade row, since the rows share one data object.
    // The story rows set neither and rely on coming first.
    auto arcade = [](int32_t stage, bool challenge, int32_t multi) {
        return [=](kdr_global_data_t& g) {
            g.game_mode = 0;
            g.arcade_stage = stage;
            g.challenge_flag = challenge;
            g.multi_mode = multi;
        };
    };
    // In the paired story rows the outgoing text belongs to the scene queued second: stage 4
    // queues its own scene, then that of stage 3, and takes out3. Route 1 switches to the
    // alternative texts and loads the whole list even when no finish stage is named; on route 0 a
    // named finish stage is ignored. Versus arenas count from 0 while their scene names count from
    // 1.
    const row_t rows[] = {
        {"prologue", story(0, 0), {"scenes/prologue"}, false, "out0", "head0"},
        {"stage 1 with 2", story(1, 0), {"scenes/moneta_point", "scenes/bokumono"}, false, "out2", "head2"},
        {"stage 4 with 3", story(4, 0), {"scenes/cardinal_canyon", "scenes/imperial_aiborg_factory"}, false, "out3",
         "head3"},
        {"stage 5 with 6", story(5, 0), {"scenes/last_enkie_city", "scenes/tira"}, false, "out6", "head6"},
        {"stage 7 alone", story(7, 0, "scenes/finale"), {"scenes/siriad"}, false, "out7", "head7"},
        {"stage 7, route 1", story(7, 1, "scenes/finale"), {"scenes/siriad", "scenes/finale"}, true, "alt_out7",
         "alt_head7"},
        {"stage 7, route 1, no alternative", story(7, 1), {"scenes/siriad"}, true, "alt_out7", "alt_head7"},
        {"stage outside the list", story(9, 0), {}, false, "", ""},
        {"arcade 3", arcade(3, false, 0), {"scenes/imperial_aiborg_factory"}, false, "", ""},
        {"arcade outside the list", arcade(8, false, 0), {}, false, "", ""},
        {"challenge 4", arcade(4, true, 0), {"scenes/evade_02"}, false, "", ""},
        {"challenge outside the list", arcade(15, true, 0), {}, false, "", ""},
        {"versus 0", arcade(0, false, 2), {"scenes/versus_1"}, false, "", ""},
        {"versus 2", arcade(2, false, 2), {"scenes/versus_3"}, false, "", ""},
        {"versus 3", arcade(3, false, 2), {}, false, "", ""},
    };
    for (const row_t& r : rows) {
        kdr_global_data_t& g = data();
        // Without this reset the 7 unlocked by an earlier row would still be there when the row
        // for stage 9 expects 0.
        g.story_unlocked_stage_index = g.arcade_unlocked_stage_index = 0;
        g.act_monologue_out = g.monologue_out_head = "";
        // Two leftover scenes make an empty expectation meaningful: the row passes only if
        // start_play replaced them with an empty list.
        application->set_scene_list({"scenes/before_a", "scenes/before_b"}, false);
        r.setup(g);
        g.start_play();
        EXPECT_EQ(queued(), r.scenes) << r.what;
        EXPECT_EQ(loads_all(), r.load_all) << r.what;
        if (g.game_mode == 1) {
            EXPECT_EQ(g.act_monologue_out, r.monologue_out) << r.what;
            EXPECT_EQ(g.monologue_out_head, r.head_out) << r.what;
            // Listed stages raise the unlocked index; one outside the list does not.
            EXPECT_EQ(g.story_unlocked_stage_index, r.scenes.empty() ? 0 : g.story_stage) << r.what;
        } else if (!g.challenge_flag && g.multi_mode != 2) {
            // Challenge and versus rows are left out of this check, because their arcade_stage
            // numbers a challenge or an arena and not a campaign stage.
            EXPECT_EQ(g.arcade_unlocked_stage_index, r.scenes.empty() ? 0 : g.arcade_stage) << r.what;
        }
    }

    // Another mode builds no list and queues nothing.
    application->set_scene_list({"scenes/kept"}, true);
    // The queue was filled with load-all on, so both the names and the flag would show a change.
    data().game_mode = 5;
    data().start_play();
    EXPECT_EQ(queued(), std::vector<std::string>{"scenes/kept"});
    EXPECT_TRUE(loads_all());

    // Without an application the list is built and nothing is queued.
    application = nullptr;
    data().game_mode = 1;
    // Stage 2 takes text 1, in line with the paired rows above. The text proves that the list was
    // still worked out although there was no application to receive it.
    data().story_stage = 2;
    data().start_play();
    EXPECT_EQ(data().act_monologue_out, "out1");
    application = app_.get();
}

TEST_F(Progression, AdvancingInStoryMode) {
    kdr_global_data_t& g = data();
    g.game_mode = 1;
    g.story_stage = 0;
    g.score = 900;
    g.monologue_out_head = "kept";
    // Leaving the prologue starts a fresh run at stage 1.
    EXPECT_TRUE(g.advance_stage(true));
    EXPECT_EQ(g.story_stage, 1);
    EXPECT_EQ(g.score, 0);
    EXPECT_EQ(g.chapter_text, "chapter1");
    EXPECT_EQ(g.act_monologue_in, "in1");
    EXPECT_EQ(g.monologue_in_head, "in_head1");
    EXPECT_EQ(g.act_monologue_out, "");
    // Advancing empties the outgoing monologue but leaves its head as it was; only the incoming
    // pair is filled for the new stage.
    EXPECT_EQ(g.monologue_out_head, "kept");

    // The route selects the alternative incoming texts.
    g.story_route = 1;
    EXPECT_TRUE(g.advance_stage(true));
    EXPECT_EQ(g.story_stage, 2);
    EXPECT_EQ(g.act_monologue_in, "alt_in2");
    EXPECT_EQ(g.monologue_in_head, "alt_in_head2");
    EXPECT_TRUE(g.advance_stage(false)); // keeps the stage, fills its texts
    EXPECT_EQ(g.story_stage, 2);
    // With one entry left, index 2 lies past the end. The text becomes empty instead of keeping
    // the chapter2 of the previous call.
    g.chaptertexts = {"only"};
    EXPECT_TRUE(g.advance_stage(false));
    EXPECT_EQ(g.chapter_text, "");

    // Past the last stage: the campaign is complete and the saved run can no longer be resumed.
    GetActiveSavedRun()->valid = 1;
    // 7 + 1 = 8 equals the length of the stage list, which is what ends the campaign.
    g.story_stage = 7;
    EXPECT_FALSE(g.advance_stage(true));
    EXPECT_EQ(g.story_stage, 8);
    EXPECT_EQ(GetActiveSavedRun()->valid, 0);
    EXPECT_TRUE(progress_data().test_flag(28)); // a story campaign without a continue
}

// A run started (not advanced) on a stage the list lacks, such as a saved run or a chapter of a
// larger campaign than the content holds, plays nothing and completes nothing: no campaign flag, and
// the saved run stays.
TEST_F(Progression, StartingOnAStageTheListLacksCompletesNothing) {
    kdr_global_data_t& g = data();
    GetActiveSavedRun()->valid = 1;
    g.game_mode = 1;
    // The list's size is the first index outside it, the same number an advance from the last
    // stage reaches. Only the argument false tells the two situations apart.
    g.story_stage = int32_t(g.stages.size());
    EXPECT_FALSE(g.advance_stage(false));
    EXPECT_EQ(g.story_stage, int32_t(g.stages.size()));
    EXPECT_EQ(GetActiveSavedRun()->valid, 1);
    g.game_mode = 0;
    g.arcade_stage = int32_t(g.stages.size());
    EXPECT_FALSE(g.advance_stage(false));
    // The arcade branch must not treat this as a finished loop, which would raise the round and go
    // back to stage 1.
    EXPECT_EQ(g.arcade_round, 0);
    for (int32_t flag : {28, 29, 30})
        EXPECT_FALSE(progress_data().test_flag(flag)) << flag;
    EXPECT_EQ(progress_data().pilot_bits(), 0u);
}

TEST_F(Progression, AdvancingInArcadeMode) {
    kdr_global_data_t& g = data();
    g.game_mode = 0;
    // An advance inside the list only moves the stage on, and the chapter text comes from the
    // arcade list. The incoming monologue stays empty in this mode.
    g.arcade_stage = 2;
    EXPECT_TRUE(g.advance_stage(true));
    EXPECT_EQ(g.arcade_stage, 3);
    EXPECT_EQ(g.chapter_text, "arcade_chapter3");
    EXPECT_EQ(g.act_monologue_in, "");

    // Two rounds: the first loop's end starts the second at stage 1, the second's ends the run.
    run_tracker().continue_used = 1;
    g.arcade_stage = 7;
    EXPECT_TRUE(g.advance_stage(true));
    EXPECT_EQ(g.arcade_stage, 1);
    EXPECT_EQ(g.arcade_round, 1);
    EXPECT_EQ(run_tracker().continue_used, 0); // reset between the rounds
    EXPECT_TRUE(progress_data().test_flag(30)); // an arcade campaign without a special weapon
    // Flag 29 stays clear because continue_used was 1 when this loop ended. The reset to 0 lets
    // the second loop earn it below.
    EXPECT_FALSE(progress_data().test_flag(29));
    g.arcade_stage = 7;
    EXPECT_FALSE(g.advance_stage(true));
    // The round goes from 1 to 2, which reaches the number of rounds, so the run ends instead of
    // looping.
    EXPECT_EQ(g.arcade_round, 2);
    EXPECT_TRUE(progress_data().test_flag(29));

    // 0 or fewer rounds end after the first loop.
    for (int32_t rounds : {0, -3}) {
        g.arcade_number_of_rounds = rounds;
        // The same position that began a second loop above, so the round limit alone makes the
        // difference.
        g.arcade_round = 0;
        g.arcade_stage = 7;
        EXPECT_FALSE(g.advance_stage(true)) << rounds;
    }
    g.arcade_number_of_rounds = 2;

    // No chapter text in boss training or versus.
    g.arcade_round = 0;
    g.arcade_stage = 2;
    g.boss_index = 3;
    EXPECT_TRUE(g.advance_stage(false));
    EXPECT_EQ(g.chapter_text, "");
    // Back to no boss, so that versus mode alone accounts for the empty text in the next check.
    g.boss_index = -1;
    g.multi_mode = 2;
    EXPECT_TRUE(g.advance_stage(false));
    EXPECT_EQ(g.chapter_text, "");
    g.multi_mode = 0;

    // A challenge keeps its stage and has no texts.
    g.challenge_flag = true;
    g.arcade_stage = 4;
    // Filler in all five texts shows that a challenge clears them, including the outgoing head
    // that a story advance keeps.
    g.chapter_text = g.act_monologue_in = g.act_monologue_out = g.monologue_in_head = g.monologue_out_head = "x";
    EXPECT_TRUE(g.advance_stage(true));
    EXPECT_EQ(g.arcade_stage, 4);
    for (const std::string* text : {&g.chapter_text, &g.act_monologue_in, &g.act_monologue_out,
                                    &g.monologue_in_head, &g.monologue_out_head})
        EXPECT_EQ(*text, "");

    g.game_mode = 2; // a mode without stages
    EXPECT_FALSE(g.advance_stage(true));
}

// The arena number of versus play is not a place in the stage list: with two stages the third arena
// still starts, and the run does not end or loop.
TEST_F(Progression, AVersusArenaPlaysWhateverTheStageListHolds) {
    kdr_global_data_t& g = data();
    // Arena 2 is the interesting one: as a stage index it would already be past this two-entry
    // list.
    g.stages = {"scenes/prologue", "scenes/stage_reef"};
    g.game_mode = 0;
    g.multi_mode = 2;
    for (int32_t arena = 0; arena < 3; ++arena) {
        g.arcade_round = 0;
        g.arcade_stage = arena;
        EXPECT_TRUE(g.advance_stage(false)) << arena;
        EXPECT_EQ(g.arcade_stage, arena);
        EXPECT_EQ(g.arcade_round, 0);
        // start_play follows advance_stage here as it would in a run: the first decides whether
        // there is something to play, the second queues it.
        g.start_play();
        EXPECT_EQ(queued(), std::vector<std::string>{"scenes/versus_" + std::to_string(arena + 1)}) << arena;
    }
    // Outside versus the same stage number is past the list: the one round is over.
    g.multi_mode = 0;
    g.arcade_number_of_rounds = 1;
    // Ending this loop takes the round from 0 to 1, the limit just set.
    g.arcade_round = 0;
    g.arcade_stage = 2;
    EXPECT_FALSE(g.advance_stage(false));
}

TEST_F(Progression, ContinuesFromTheCheckpoint) {
    // One case: the number of continues before and after a restart. The rows that keep 3 are modes
    // where a restart is free, and the row starting at 0 shows that the count does not go
    // negative.
    struct row_t {
        const char* what;
        std::function<void(kdr_global_data_t&)> setup;
        int16_t before, after;
    };
    const row_t rows[] = {
        {"prologue", [](kdr_global_data_t& g) { g.game_mode = 1, g.story_stage = 0; }, 3, 3},
        {"boss training", [](kdr_global_data_t& g) { g.boss_index = 2; }, 3, 3},
        {"score attack", [](kdr_global_data_t& g) { g.score_attack_flag = true; }, 3, 3},
        {"challenge", [](kdr_global_data_t& g) { g.challenge_flag = g.score_attack_flag = true; }, 3, 3},
        {"versus", [](kdr_global_data_t& g) { g.multi_mode = 2; }, 3, 3},
        {"none left", [](kdr_global_data_t& g) { g.game_mode = 1, g.story_stage = 2; }, 0, 0},
        {"story", [](kdr_global_data_t& g) { g.game_mode = 1, g.story_stage = 2; }, 3, 2},
        {"arcade", [](kdr_global_data_t&) {}, 3, 2},
    };
    for (const row_t& r : rows) {
        // A new object per row keeps one row's mode flags out of the next. The pointer must be
        // null before data() is called, or it would refer to the deleted object.
        delete kdr_global_data;
        kdr_global_data = nullptr;
        kdr_global_data_t& g = data();
        // Arcade is the base case and is set before the row's setup, so that story rows can
        // override it.
        g.game_mode = 0;
        r.setup(g);
        g.continues = r.before;
        g.restart_count = 2;
        g.rank = 2500;
        // In order: power level, secondary pool, gunner pool, enemies killed and missed, score,
        // shield, extra time, and the time at the three rank levels.
        g.checkpoint_snapshot = {5, 2, 40.0f, 11, 3, 1234, 1.5f, 2.5f, {1, 2, 3}};
        g.score = 99999;
        g.kill_chain = 30;
        g.score_pickup_index = g.other_drop_counter = g.score_drop_counter = g.primary_drop_counter = 3;
        g.restart_from_checkpoint();
        EXPECT_EQ(g.continues, r.after) << r.what;
        EXPECT_EQ(g.restart_count, 3) << r.what;
        // A restart costs 1000 rank: 2500 - 1000 = 1500. This and the restart count apply even
        // where no continue is spent.
        EXPECT_EQ(g.rank, 1500.0f) << r.what;
        EXPECT_EQ(g.score, 1234) << r.what;
        // The bonus score is set to the checkpoint's score as well.
        EXPECT_EQ(g.bonus_score, 1234) << r.what;
        EXPECT_EQ(g.power_level, 5) << r.what;
        EXPECT_EQ(g.secondary_pool, 2) << r.what;
        EXPECT_EQ(g.gunner_pool, 40.0f) << r.what;
        EXPECT_EQ(g.enemies_killed, 11) << r.what;
        EXPECT_EQ(g.enemies_missed, 3) << r.what;
        EXPECT_EQ(g.shield, 1.5f) << r.what;
        EXPECT_EQ(g.extra_time, 2.5f) << r.what;
        EXPECT_EQ(g.time_at_rank_level[2], 3.0f) << r.what;
        EXPECT_EQ(g.kill_chain, 0) << r.what;
        EXPECT_EQ(g.score_pickup_index + g.other_drop_counter + g.score_drop_counter + g.primary_drop_counter, 0)
            << r.what;
    }
    // 400 - 1000 would be -600.
    data().rank = 400; // not below 0
    data().restart_from_checkpoint();
    EXPECT_EQ(data().rank, 0.0f);
}

TEST_F(Progression, RestartsFromTheStageStart) {
    kdr_global_data_t& g = data();
    g.power_level = 3;
    g.secondary_pool = 2;
    g.gunner_pool = 60;
    g.shield = 1;
    g.extra_time = 4;
    g.rank = 700;
    g.score = 5000;
    g.kill_chain = 12;
    // Raises the pools first and takes the snapshot afterwards: 2 + 1 = 3, and 60 + 50 = 110 held
    // at 100.
    g.begin_stage();
    const stage_start_snapshot_t taken{3, 3, 100.0f, 1.0f, 4.0f, 700.0f, 12, 5000};
    EXPECT_EQ(g.stage_start_snapshot, taken);

    // Spoil both the fields the snapshot restores and the per-stage counters that a restart sets
    // to zero.
    g.power_level = 9;
    g.score = 1;
    g.rank = 0;
    g.kill_chain = 0;
    g.restart_count = g.enemies_killed = g.enemies_missed = g.hits_taken = 4;
    g.time_at_rank_level[1] = 5;
    g.primary_drop_counter = 5;
    stage_swapped = true;
    g.restart_stage();
    EXPECT_EQ(g.power_level, 3);
    // Still 3, not 4: a restart restores the raised pool without granting the increase again.
    EXPECT_EQ(g.secondary_pool, 3);
    EXPECT_EQ(g.gunner_pool, 100.0f);
    EXPECT_EQ(g.score, 5000);
    EXPECT_EQ(g.rank, 700.0f);
    EXPECT_EQ(g.kill_chain, 12);
    EXPECT_EQ(g.restart_count + g.enemies_killed + g.enemies_missed + g.hits_taken, 0);
    EXPECT_EQ(g.time_at_rank_level[1], 0.0f);
    EXPECT_EQ(g.primary_drop_counter, 0);
    EXPECT_FALSE(stage_swapped);

    // The snapshot keeps the chain in 32 bits; the stage gets its low 16 back.
    g.stage_start_snapshot.kill_chain = 70000;
    g.restart_stage();
    // 70000 - 65536 = 4464, which fits the 16-bit field.
    EXPECT_EQ(g.kill_chain, int16_t(70000 - 65536));

    // Restarting the game grants the run's starting continues again.
    g.continues_at_start = 5;
    g.continues = 1;
    g.restart_game_at_stage(3);
    EXPECT_EQ(g.story_stage, 3);
    EXPECT_EQ(g.continues, 5);
    g.continues = 0;
    g.restart_game_from_first_stage();
    // The first stage of a restarted game is 1; the prologue at index 0 is not replayed.
    EXPECT_EQ(g.story_stage, 1);
    EXPECT_EQ(g.arcade_stage, 1);
    EXPECT_EQ(g.continues, 5);
}

} // namespace
