/*
 * Drives the timer, stage and run trackers the way a play session does and checks what they leave
 * in the progress block, the unlocks, the selections and the notices. The usual path is to set the
 * global data, call `begin_stage`, apply frames or events, then complete the stage and compare.
 * `begin_stage` clears the stage's latches and arms its timers from the global data, so mode, rank
 * and loadout are set before it and latches after it. Most tests are tables whose rows share one
 * fixture, so each row renews the records it checks.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Core/memfile.h"
#include "Core/package_entry.h"
#include "Game/Scene/chronome.h"
#include "progress_fixture.h"

namespace {
// Summing this rounded step need not land exactly on a whole second, so checks close to a
// threshold leave some margin, such as 3.5 s for three counted seconds.
constexpr float frame = 1.0f / 60.0f;

// Steps the stage tracker through `seconds` of frames.
void play(float seconds, bool active = true) {
    // Adding 0.5 rounds to the nearest frame count instead of cutting off: 1.5 s gives 90 frames.
    for (int i = 0, n = int(seconds * 60.0f + 0.5f); i < n; ++i)
        stage_tracker().update(frame, active);
}

// The content as a memfile that holds the scene document `document` (empty), or nothing when it is empty.
void hold_document(const std::string& document) {
    // Whatever an earlier call loaded goes first, so an empty name leaves the content without any
    // document.
    memfile_clear();
    if (document.empty())
        return;
    // The process id keeps test processes that run at the same time from writing the same file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kd_progress_memfile_" + std::to_string(getpid()) + ".bin");
    std::vector<uint8_t> table;
    ASSERT_TRUE(package_entry_write(table, document + ".bson", "{}", 2));
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the load below opens the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    // A failed ASSERT returns from this helper only. Callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(memfile_load(file.string().c_str()));
    std::filesystem::remove(file);
}
} // namespace

TEST_F(ProgressTest, TimerTrackersCountWholeSecondsOfEachStretchBelowTheirTarget) {
    // Counts into counter 11 up to a target of 1200.
    kdr_timer_tracker_t timer{11, 1200};
    timer.arm(true);
    EXPECT_EQ(timer.armed, 1);
    timer.update(1.5f, true);
    EXPECT_EQ(progress.counter(11), 1u);
    timer.update(0.4f, true); // 1.9 s: still one whole second
    EXPECT_EQ(progress.counter(11), 1u);
    timer.update(0.2f, false); // the stretch ends: its fraction is lost
    timer.update(0.9f, true);
    // The new stretch has only 0.9 s. Had the old 0.9 s fraction survived, the sum of 1.8 s would
    // have counted another second.
    EXPECT_EQ(progress.counter(11), 1u);
    timer.update(2.2f, true);
    // 0.9 + 2.2 = 3.1 s in this stretch: three more seconds on top of the one counted before.
    EXPECT_EQ(progress.counter(11), 4u);

    progress.words[kdr_progress_data_t::first_counter_word + 11] = 1200;
    timer.arm(true);
    EXPECT_EQ(timer.armed, 0) << "the target is reached";
    timer.update(5.0f, true);
    EXPECT_EQ(progress.counter(11), 1200u);
    progress.words[kdr_progress_data_t::first_counter_word + 11] = 0;
    // The counter is back below its target, so it is the false argument alone that keeps the timer
    // off.
    timer.arm(false);
    EXPECT_EQ(timer.armed, 0);
}

TEST_F(ProgressTest, TheStageTimersCountByRankGunnerAndMode) {
    const struct {
        int32_t game_mode;
        bool score_attack, boss_training, top_rank, capsule;
        int32_t gunner;
        uint32_t rank_seconds, speed_up, roll_back;
    } rows[] = {
        {0, false, false, true, false, 0, 3, 0, 0},  // an arcade run at rank 3
        {0, true, false, true, false, 0, 3, 0, 0},   // score attack
        {0, false, true, true, false, 0, 0, 0, 0},   // boss training: no rank seconds
        {0, false, false, false, true, 0, 0, 3, 0},  // the speed-up capsule
        {0, false, false, false, true, 1, 0, 0, 3},  // the roll-back capsule
        {0, false, false, false, true, 2, 0, 0, 0},  // the reflection shield counts nothing
        {0, false, false, true, false, 1, 3, 0, 0},  // no capsule running
        {1, false, false, true, true, 1, 0, 0, 3},   // story: the stage's gunner (1), rank 1 always
    };
    for (const auto& row : rows) {
        const std::string at = "row " + std::to_string(&row - rows);
        progress = kdr_progress_data_t{};
        globals->game_mode = row.game_mode;
        globals->score_attack_flag = row.score_attack;
        globals->boss_index = row.boss_training ? 2 : -1;
        globals->arcade_mode_gunner_index = int8_t(row.gunner);
        stage->story_mode_params_start.gunner_index = row.gunner;
        // Differs from the start gunner in the story row, so reading the wrong parameters there
        // would lose the roll-back seconds. The check after the loop relies on this value too.
        stage->story_mode_params_end.gunner_index = 2;
        top_rank(row.top_rank);
        run_tracker().begin_stage();
        // Has to follow `begin_stage`, which clears the capsule latch.
        stage_tracker().capsule_active = row.capsule;
        play(3.5f);
        EXPECT_EQ(progress.counter(5), row.rank_seconds) << at;
        EXPECT_EQ(progress.counter(11), row.speed_up) << at;
        EXPECT_EQ(progress.counter(12), row.roll_back) << at;
    }

    // Swapped into its second scene, a story stage uses the end parameters' gunner.
    stage_swapped = true;
    // The last row's story setup is still in force: start gunner 1, end gunner 2.
    progress = kdr_progress_data_t{};
    run_tracker().begin_stage();
    stage_tracker().capsule_active = 1;
    play(2.0f);
    // Gunner 2 has the reflection shield, which counts nothing. The start gunner 1 would have
    // counted roll-back seconds here.
    EXPECT_EQ(progress.counter(12), 0u);
}

TEST_F(ProgressTest, PlaySecondsAccumulateWhileInactiveTheOtherTimersDoNot) {
    // With top rank on, the rank counter and the rank timer would both move during the inactive
    // frames if activity were not checked.
    top_rank(true);
    run_tracker().begin_stage();
    play(2.5f, false);
    EXPECT_EQ(progress.play_seconds(), 2u);
    EXPECT_EQ(progress.counter(5), 0u);
    EXPECT_FLOAT_EQ(stage_tracker().no_hit_timer, 0.0f);
    EXPECT_FLOAT_EQ(stage_tracker().top_rank_timer, 0.0f);
    play(1.0f, true);
    // The play time is 2.5 + 1.0 = 3.5 s in all, of which three whole seconds are recorded.
    EXPECT_EQ(progress.play_seconds(), 3u);
}

TEST_F(ProgressTest, TheStageTrackersFeats) {
    kdr_stage_tracker_t& st = stage_tracker();
    run_tracker().begin_stage();

    // 200 s without a hit: flag 34 once, then the timer is off.
    play(199.0f);
    // Without the restart the two stretches would add up to 398 s and set the flag early. With it
    // the second one stands at 199 s, and 1.5 s more takes it past 200.
    st.note_hit(); // restarts the timer
    play(199.0f);
    EXPECT_FALSE(progress.test_flag(34));
    play(1.5f);
    EXPECT_TRUE(progress.test_flag(34));
    EXPECT_FLOAT_EQ(st.no_hit_timer, -1.0f);
    st.note_hit();
    EXPECT_FLOAT_EQ(st.no_hit_timer, -1.0f) << "an off timer stays off";
    // Zero is a running timer that has just started, unlike the -1 of one that is off, and a hit
    // leaves it at zero.
    st.no_hit_timer = 0.0f;
    st.note_hit();
    EXPECT_FLOAT_EQ(st.no_hit_timer, 0.0f);
    EXPECT_EQ(st.hit_taken, 1);

    // Rank 3 held 90 s without a break: flag 35.
    top_rank(true);
    play(80.0f);
    top_rank(false);
    // A single frame below rank 3 is enough to drop the 80 s already held. The next stretch must
    // reach 90 s by itself: 89 s is short, 90.5 s is not.
    play(frame);
    EXPECT_FLOAT_EQ(st.top_rank_timer, 0.0f);
    top_rank(true);
    play(89.0f);
    EXPECT_FALSE(progress.test_flag(35));
    play(1.5f);
    EXPECT_TRUE(progress.test_flag(35));
    EXPECT_FLOAT_EQ(st.top_rank_timer, -1.0f);

    // Level 9 again within 5 s of a hit that cost levels: flag 37.
    st.note_weapon_level(9);
    EXPECT_FALSE(progress.test_flag(37)) << "no window open";
    st.start_recollect_window();
    play(4.0f);
    // The window has run 4 s by now, so the next 1.5 s bring it to 5.5 s and past its end. A
    // restart would have left it open at 1.5 s.
    st.start_recollect_window(); // a running window is not restarted
    play(1.5f);
    st.note_weapon_level(9);
    EXPECT_FALSE(progress.test_flag(37)) << "the window closed";
    st.start_recollect_window();
    play(4.5f);
    // Level 8 neither earns the flag nor closes the window: level 9 still counts at the same 4.5
    // s.
    st.note_weapon_level(8);
    EXPECT_FALSE(progress.test_flag(37));
    st.note_weapon_level(9);
    EXPECT_TRUE(progress.test_flag(37));
}

TEST_F(ProgressTest, ABossDestroyed) {
    // Flags 22 and 23 come together in these rows: both are set where the kill bits are 2 and the
    // time is 91 or 95. Neither is set with kill bits 0 and a time of exactly 90.
    const struct {
        int32_t game_mode;
        bool score_attack;
        int32_t boss;
        bool special;
        int32_t kill_bits;
        float time_left;
        bool set_bit, flag_23, flag_22;
        int32_t plane, art_filter; // the reward's unlock, -1 none
    } rows[] = {
        {0, false, 3, false, 0, 10.0f, true, false, false, 7, -1},   // an arcade run: plane 7
        {0, false, 5, false, 2, 91.0f, true, true, true, -1, 2},     // art filter 2
        {0, true, 3, false, 0, 90.0f, true, false, false, -1, -1},   // score attack: no reward
        {0, false, 11, true, 1, 0.0f, false, false, false, 6, -1},   // a special used: no set bit
        {0, false, 4, false, 0, 0.0f, true, false, false, -1, -1},   // a boss without a reward
        {1, false, 12, false, 2, 95.0f, false, true, true, -1, -1},  // story: no set bit, no reward
        {0, false, 13, false, 2, 95.0f, false, false, false, -1, -1}, // no boss fight: nothing
    };
    for (const auto& row : rows) {
        const std::string at = "row " + std::to_string(&row - rows);
        progress = kdr_progress_data_t{};
        unlocks = cUnlockState{};
        globals->game_mode = row.game_mode;
        globals->score_attack_flag = row.score_attack;
        stage->last_kill_hit_flags = row.kill_bits;
        stage->time_at_start = row.time_left;
        kdr_stage_tracker_t& st = stage_tracker();
        // No `begin_stage` runs between the rows, so a special weapon used in row 3 must not spoil
        // the fight of row 4, which expects its set bit.
        st.set_boss(row.boss);
        if (row.special)
            st.note_special_weapon_use();
        st.on_boss_destroyed();
        EXPECT_EQ(progress.counter(9), row.boss == 13 ? 0u : 1u) << at;
        // Set word 1 has one bit for each boss index: boss 5 gives 1 << 5. Score attack records it
        // as well, although it gives no reward.
        EXPECT_EQ(progress.set_word(1), row.set_bit ? 1u << row.boss : 0u) << at;
        EXPECT_EQ(progress.test_flag(23), row.flag_23) << at;
        EXPECT_EQ(progress.test_flag(22), row.flag_22) << at;
        // The expected record is built with the same unlock calls, the boss itself included, and
        // both words are compared whole, so an unlock too many fails as well as a missing one. An
        // index of -1 has to add nothing.
        cUnlockState expected;
        expected.UnlockBoss(row.boss);
        expected.UnlockPlane(row.plane);
        expected.UnlockArtFilter(row.art_filter);
        EXPECT_EQ(unlocks.bits[0], expected.bits[0]) << at;
        EXPECT_EQ(unlocks.bits[1], expected.bits[1]) << at;
        // Destruction ends the fight, so the tracker goes back to having no boss.
        EXPECT_EQ(st.current_boss, kdr_stage_tracker_t::no_boss) << at;
    }
}

TEST_F(ProgressTest, AStageCompleted) {
    // The ratio is kills / (kills + escapes): 3 of 4 is 75 %, 17 of 20 is 85 %. With neither there
    // is no ratio, and flags 14 to 16 stay unset. Flag 19 takes more than picking nothing up: the
    // last row does so at difficulty 2 and misses it, while rows at difficulty 3 get it.
    const struct {
        int32_t game_mode;
        bool score_attack;
        uint16_t kills, escapes, restarts;
        int8_t difficulty;
        bool top_rank, hit, picked_up, extend;
        std::vector<uint32_t> flags; // of 9 to 21
    } rows[] = {
        {0, false, 0, 0, 0, 0, false, true, true, false, {9, 10}},                  // no kills, no escapes
        {0, false, 3, 1, 1, 0, false, true, true, false, {9}},                      // ratio 75: no flag 14
        {0, false, 17, 3, 0, 0, false, true, true, false, {9, 10, 14}},             // ratio 85: flag 14 only
        {0, false, 40, 0, 0, 0, false, true, true, false, {9, 10, 14, 15, 16}},     // 100 %
        {0, false, 0, 0, 0, 3, true, false, false, true, {9, 10, 11, 17, 18, 19, 21}},
        {0, true, 0, 0, 0, 3, false, true, true, false, {9, 10, 18}},               // score attack
        {0, false, 0, 0, 0, 0, true, true, true, false, {9, 10, 17}},
        {0, false, 0, 0, 0, 3, false, false, true, false, {9, 10, 18, 21}},
        {0, true, 0, 0, 0, 3, false, true, false, false, {9, 10, 18, 19}},
        {1, false, 0, 0, 0, 3, true, true, true, false, {9, 10}},                   // story: no arcade flags
        {0, false, 0, 0, 0, 2, false, true, false, true, {9, 10, 11}},
    };
    for (const auto& row : rows) {
        const std::string at = "row " + std::to_string(&row - rows);
        progress = kdr_progress_data_t{};
        globals->game_mode = row.game_mode;
        globals->score_attack_flag = row.score_attack;
        globals->enemies_killed = row.kills;
        globals->enemies_missed = row.escapes;
        globals->restart_count = row.restarts;
        globals->difficulty = row.difficulty;
        top_rank(row.top_rank);
        run_tracker().begin_stage();
        kdr_stage_tracker_t& st = stage_tracker();
        // The latches are written after `begin_stage`, which would otherwise clear them.
        st.hit_taken = row.hit;
        st.item_picked_up = row.picked_up;
        st.extend_used = row.extend;
        st.on_stage_complete();
        // The whole range is checked, so a flag that should not be there fails too. Flags 12, 13
        // and 20 are expected in no row.
        for (uint32_t flag = 9; flag <= 21; ++flag) {
            bool expected = false;
            for (uint32_t f : row.flags)
                expected = expected || f == flag;
            EXPECT_EQ(progress.test_flag(flag), expected) << at << " flag " << flag;
        }
        // A restart count above zero counts as a continue, whatever the number.
        EXPECT_EQ(st.continue_used, row.restarts != 0) << at;
    }
}

TEST_F(ProgressTest, StoryStageBitsAndTheUnlocksOnceEveryStageHoldsThem) {
    globals->game_mode = 1;
    // On route 0, bit 3 is the completion, bits 4 and 5 are difficulties 0 and 1, bit 7 means no
    // special weapon and bit 8 no restart. Row 1 therefore gives bits 3, 5 and 7. Route 1 gives
    // bit 6 and none of the others, even at difficulty 1.
    const struct {
        int32_t route;
        int8_t difficulty;
        bool restart, special;
        uint32_t bits;
    } rows[] = {
        {0, 0, false, false, 1u << 3 | 1u << 4 | 1u << 7 | 1u << 8},
        {0, 1, true, false, 1u << 3 | 1u << 5 | 1u << 7},
        {0, 2, false, true, 1u << 3 | 1u << 8},
        {1, 1, true, true, 1u << 6},
    };
    for (const auto& row : rows) {
        const std::string at = "row " + std::to_string(&row - rows);
        progress = kdr_progress_data_t{};
        globals->story_route = row.route;
        globals->difficulty = row.difficulty;
        globals->story_stage = 4;
        globals->restart_count = row.restart ? 1 : 0;
        run_tracker().begin_stage();
        stage_tracker().special_used = row.special;
        stage_tracker().on_stage_complete();
        EXPECT_EQ(progress.stage_word(4), row.bits) << at;
    }

    // The last of stages 1 to 7 completes each set: the narration, the encyclopedia, flags 26 to 28.
    progress = kdr_progress_data_t{};
    // 0x1F8 is bits 3 to 8, everything a story stage can earn in the rows above. Stage 5 stays
    // empty, so each set lacks one stage.
    for (int32_t s = 1; s <= 7; ++s)
        if (s != 5)
            progress.words[kdr_progress_data_t::first_stage_word + s] = 0x1F8;
    globals->story_route = 0;
    globals->difficulty = 1;
    globals->restart_count = 0;
    globals->story_stage = 4;
    run_tracker().begin_stage();
    stage_tracker().on_stage_complete();
    EXPECT_FALSE(unlocks.TestBit(41)) << "stage 5 is still missing";
    globals->story_stage = 5;
    run_tracker().begin_stage();
    stage_tracker().on_stage_complete();
    EXPECT_TRUE(unlocks.TestBit(41));
    EXPECT_TRUE(unlocks.TestBit(42));
    EXPECT_TRUE(progress.test_flag(27));
    EXPECT_TRUE(progress.test_flag(28));
    // Stage 5 has bits 3, 5, 7 and 8 by now. Flag 26 waits for bit 6, which comes from route 1.
    // The missing bit 4 holds back none of the unlocks and flags checked above.
    EXPECT_FALSE(progress.test_flag(26));
    globals->story_route = 1;
    run_tracker().begin_stage();
    stage_tracker().on_stage_complete();
    EXPECT_TRUE(progress.test_flag(26));
}

TEST_F(ProgressTest, ArcadeStagesRecordTheirBitAndPlaneType) {
    globals->arcade_stage = 3;
    globals->arcade_mode_player_plane_index = 5;
    run_tracker().begin_stage();
    stage_tracker().on_stage_complete();
    // Bit 9 marks the arcade completion, and plane 5 gives type bit 2.
    EXPECT_EQ(progress.stage_word(3), 1u << 9 | 1u << 2);

    globals->score_attack_flag = true; // score attack: the plane type only
    globals->arcade_stage = 2;
    globals->arcade_mode_player_plane_index = 9; // none: no type
    run_tracker().begin_stage();
    stage_tracker().on_stage_complete();
    // Score attack withholds bit 9 and plane 9 has no type, so nothing at all is written.
    EXPECT_EQ(progress.stage_word(2), 0u);
}

TEST_F(ProgressTest, TheRunTracker) {
    // A clean streak of three stages sets flag 38; a missed token starts it again.
    const bool missed[] = {false, true, false, false, false};
    // The streak runs 1, 0, 1, 2, 3. A missed token sets it to 0 and not to 1, otherwise it would
    // end at 4.
    for (bool m : missed) {
        run_tracker().begin_stage();
        stage_tracker().token_missed = m;
        run_tracker().on_stage_complete();
    }
    EXPECT_EQ(tracker.clean_stage_streak, 3u);
    EXPECT_TRUE(progress.test_flag(38));

    // Latches of the stage: a restart and a special weapon.
    globals->restart_count = 1;
    run_tracker().begin_stage();
    stage_tracker().note_special_weapon_use();
    run_tracker().on_stage_complete();
    // Completing the stage carries its latches over into the run's own record, where they outlast
    // the next `begin_stage`.
    EXPECT_EQ(tracker.continue_used, 1);
    EXPECT_EQ(tracker.special_used, 1);

    // Flag 31: an arcade run starts its stage 4 without a continue.
    progress = kdr_progress_data_t{};
    globals->arcade_stage = 4;
    run_tracker().begin_stage();
    EXPECT_FALSE(progress.test_flag(31));
    // The global restart count is still 1 here, so it is the run's latch that decides flag 31:
    // once that is reset, the same stage start earns it.
    tracker.reset();
    EXPECT_EQ(tracker.clean_stage_streak, 0u);
    run_tracker().begin_stage();
    EXPECT_TRUE(progress.test_flag(31));
}

TEST_F(ProgressTest, StagePilotAndChallengeUnlocksByTheRunsMode) {
    // The last column is a position in the challenge order and not a stage index. Completing stage
    // 13 unlocks number 4, and the test of the announcements below unlocks number 1, whose stage
    // index is 6.
    const struct {
        int32_t game_mode;
        bool challenge;
        int32_t stage;
        int32_t unlocked_stage, pilot, challenge_unlocked;
    } rows[] = {
        {1, false, 1, 2, 4, -1},  // story stage 1: stage 2 and pilot 4
        {1, false, 4, 5, -1, -1}, // story stage 4: no pilot
        {1, false, 7, -1, 1, -1}, // the last story stage: no stage 8
        {0, false, 6, 7, -1, -1}, // arcade
        {0, false, 7, -1, -1, -1},
        {0, true, 13, -1, -1, 4},  // challenge 13 is third in the order: the fourth unlocks
        {0, true, 12, -1, -1, -1}, // the last in the order
        {0, true, 15, -1, -1, -1}, // not in the order
    };
    for (const auto& row : rows) {
        const std::string at = "row " + std::to_string(&row - rows);
        unlocks = cUnlockState{};
        selections = cProfileSelections{};
        globals->game_mode = row.game_mode;
        globals->challenge_flag = row.challenge;
        globals->score_attack_flag = row.challenge;
        // Both stage numbers get the same value, so the game mode alone decides which unlocks
        // follow.
        globals->story_stage = row.stage;
        globals->arcade_stage = row.stage;
        run_tracker().begin_stage();
        run_tracker().on_stage_complete();
        cUnlockState expected;
        if (row.unlocked_stage >= 0)
            expected.UnlockStage(row.unlocked_stage);
        if (row.pilot >= 0)
            expected.UnlockCharacter(row.pilot);
        if (row.challenge_unlocked >= 0)
            expected.UnlockChallenge(row.challenge_unlocked);
        EXPECT_EQ(unlocks.bits[0], expected.bits[0]) << at;
        EXPECT_EQ(unlocks.bits[1], expected.bits[1]) << at;
        // The menu selection moves to the newly unlocked challenge. Otherwise it keeps the -1 of a
        // fresh record.
        EXPECT_EQ(selections.challenge, row.challenge_unlocked) << at;
    }
}

TEST_F(ProgressTest, CampaignEnds) {
    // In an arcade run flag 29 needs a run without a continue and flag 30 one without a special
    // weapon, each on its own. A story run looks at the continue only, for flag 28, and records no
    // pilot.
    const struct {
        int32_t game_mode;
        bool continue_used, special_used;
        int8_t pilot;
        std::vector<uint32_t> flags; // of 28 to 30
        uint32_t pilot_bits;
    } rows[] = {
        {1, false, true, 3, {28}, 0},
        {1, true, false, 3, {}, 0},
        {0, false, false, 3, {29, 30}, 1u << 3},
        {0, true, false, 6, {30}, 1u << 6},
        {0, false, true, 0, {29}, 1u},
        {0, false, false, 7, {29, 30}, 0}, // no pilot chosen
    };
    for (const auto& row : rows) {
        const std::string at = "row " + std::to_string(&row - rows);
        progress = kdr_progress_data_t{};
        globals->game_mode = row.game_mode;
        // This index is the pilot of the run and picks the bit: 6 gives 1 << 6, while 7 is past
        // the last pilot and gives none.
        globals->arcade_mode_secondary_weapon_index = row.pilot;
        // The latches are set by hand in place of playing the stages that would have left them.
        tracker.continue_used = row.continue_used;
        tracker.special_used = row.special_used;
        tracker.on_campaign_complete();
        for (uint32_t flag = 28; flag <= 30; ++flag) {
            bool expected = false;
            for (uint32_t f : row.flags)
                expected = expected || f == flag;
            EXPECT_EQ(progress.test_flag(flag), expected) << at << " flag " << flag;
        }
        EXPECT_EQ(progress.pilot_bits(), row.pilot_bits) << at;
    }
}

TEST_F(ProgressTest, TheStoryProloguesCleanRouteGrantsRowElevenAlone) {
    story_prologue();
    kdr_stage_tracker_t& st = stage_tracker();
    // Row 0 meets every condition. The next four rows break one each: a hit, a restart, escapes or
    // another route. The last tries route 0.
    const struct {
        bool hit;
        uint16_t restarts, escapes;
        int32_t route;
        bool granted;
    } rows[] = {
        {false, 0, 0, 1, true}, {true, 0, 0, 1, false}, {false, 1, 0, 1, false},
        {false, 0, 2, 1, false}, {false, 0, 0, 2, false}, {false, 0, 0, 0, false},
    };
    for (const auto& row : rows) {
        const std::string at = "row " + std::to_string(&row - rows);
        // Assigning to the same object renews its content while the fixture's hooks, which hold a
        // pointer to it, still reach it.
        profile = fake_profile_t{};
        progress = kdr_progress_data_t{};
        run_tracker().begin_stage();
        st.hit_taken = row.hit;
        // Written after `begin_stage`, which puts the route back to 2, a value that grants
        // nothing.
        st.prologue_route = row.route;
        globals->restart_count = row.restarts;
        globals->enemies_missed = row.escapes;
        run_tracker().on_stage_complete();
        EXPECT_EQ(profile.unlocked, row.granted ? std::vector<int32_t>{11} : std::vector<int32_t>{}) << at;
        // The flag is recorded although `set_flag` does nothing in the prologue. Flag 9 below
        // shows that the ordinary completion flag stays blocked.
        EXPECT_EQ(progress.test_flag(132), row.granted) << at;
        EXPECT_FALSE(progress.test_flag(9)) << at;
        EXPECT_EQ(tracker.clean_stage_streak, 0u) << at;
    }
}

TEST_F(ProgressTest, StageStart) {
    kdr_stage_tracker_t& st = stage_tracker();
    // Each latch starts at the opposite of its expected value, so one that `begin_stage` forgets
    // would show.
    st.continue_used = st.item_picked_up = st.hit_taken = st.special_used = st.capsule_active = st.token_missed =
        st.extend_used = 1;
    st.prologue_route = 0;
    // Word 1 starts at flag 32, so bits 2 and 3 are flags 34 and 35. Holding them is what starts
    // the two feat timers below at -1, that is off.
    progress.words[1] |= 1u << 2 | 1u << 3; // flags 34 and 35 held
    globals->arcade_mode_player_plane_index = 3;
    globals->arcade_mode_gunner_index = 2;
    globals->arcade_mode_secondary_weapon_index = 4;
    run_tracker().begin_stage();
    EXPECT_EQ(st.continue_used | st.item_picked_up | st.hit_taken | st.special_used | st.capsule_active |
                  st.token_missed | st.extend_used,
              0);
    EXPECT_FLOAT_EQ(st.no_hit_timer, -1.0f);
    EXPECT_FLOAT_EQ(st.top_rank_timer, -1.0f);
    EXPECT_FLOAT_EQ(st.recollect_timer, -1.0f);
    EXPECT_EQ(st.prologue_route, 2);
    EXPECT_EQ(st.top_rank_seconds.armed, 1);
    // Plane 3 enters the index as its type, 1, followed by gunner 2 and pilot 4.
    const int32_t chronome = make_chronome_index(1, 2, 4);
    EXPECT_EQ(st.stage_chronome, uint32_t(chronome));
    EXPECT_TRUE(progress.test_chronome_bit(chronome));

    // Boss training: no rank seconds, its boss fight runs and is unlocked.
    progress = kdr_progress_data_t{};
    globals->boss_index = 6;
    run_tracker().begin_stage();
    // The block was renewed, so flag 34 is no longer held and its timer starts running from zero.
    EXPECT_FLOAT_EQ(st.no_hit_timer, 0.0f);
    EXPECT_EQ(st.top_rank_seconds.armed, 0);
    EXPECT_EQ(st.current_boss, 6);
    EXPECT_TRUE(unlocks.IsBossAvailable(6));

    // Story mode: no chronome; a loadout without a plane records none.
    globals->boss_index = -1;
    globals->game_mode = 1;
    progress = kdr_progress_data_t{};
    run_tracker().begin_stage();
    EXPECT_EQ(st.stage_chronome, 0u);
    EXPECT_EQ(progress.chronome_count(), 0u);
    globals->game_mode = 0;
    globals->arcade_mode_player_plane_index = 9;
    run_tracker().begin_stage();
    EXPECT_EQ(progress.chronome_count(), 0u);
    globals->arcade_mode_player_plane_index = 0;
    // The plane is valid again and now the gunner is the one missing. The block has not been
    // renewed since the story start, so the zero count covers all three starts.
    globals->arcade_mode_gunner_index = 3;
    run_tracker().begin_stage();
    EXPECT_EQ(progress.chronome_count(), 0u);
}

// A challenge met unlocks the next one in the order in the profile either way; a notice announces it
// only when the content holds its document (the challenge menu shows one it lacks locked).
TEST_F(ProgressTest, TheNextChallengeIsAnnouncedOnlyWhereTheContentHoldsIt) {
    // A challenge runs with both flags set, as in the table of unlocks above.
    globals->challenge_flag = globals->score_attack_flag = true;
    globals->arcade_stage = 0; // "Aim 1", the first in the order; challenge 6 comes next
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "lacking");
        ASSERT_NO_FATAL_FAILURE(hold_document(held ? globals->challenge_stages[6] : ""));
        // Renewed so that the second pass unlocks the challenge afresh, and the first pass can't
        // account for what it finds.
        unlocks = cUnlockState{};
        notices.Clear();
        run_tracker().begin_stage();
        run_tracker().on_stage_complete();
        EXPECT_TRUE(unlocks.IsChallengeAvailable(1));
        EXPECT_EQ(selections.challenge, 1);
        const std::vector<cUnlockNotice> announced =
            held ? std::vector<cUnlockNotice>{{cUnlockNotice::challenge, 1}} : std::vector<cUnlockNotice>{};
        EXPECT_EQ(notices.Items(), announced);
    }
    // The loaded content is global and not part of the fixture's teardown, so it is dropped here
    // before other tests run.
    memfile_clear();
}

// A story or arcade stage completed unlocks the next stage in the profile either way; a notice announces
// it only when the content holds its document (the chapters menu shows one it lacks locked). The story's
// pilot is announced either way: the pilot menu offers it with any content.
TEST_F(ProgressTest, TheNextStageIsAnnouncedOnlyWhereTheContentHoldsIt) {
    const struct {
        int32_t game_mode;
        bool held;
        std::vector<cUnlockNotice> announced;
    } rows[] = {
        {1, false, {{cUnlockNotice::pilot, 4}}},
        {1, true, {{cUnlockNotice::stage, 2}, {cUnlockNotice::pilot, 4}}},
        {0, false, {}},
        {0, true, {{cUnlockNotice::stage, 2}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.game_mode == 1 ? "story, " : "arcade, ") + (row.held ? "held" : "lacking"));
        globals->game_mode = row.game_mode;
        // The same number goes to both modes, so stage 2 comes next in every row and `stages[2]`
        // is the document to hold.
        globals->story_stage = globals->arcade_stage = 1; // the reef; Bokumono comes next
        ASSERT_NO_FATAL_FAILURE(hold_document(row.held ? globals->stages[2] : ""));
        unlocks = cUnlockState{};
        notices.Clear();
        run_tracker().begin_stage();
        run_tracker().on_stage_complete();
        EXPECT_TRUE(unlocks.IsStageAvailable(2));
        // The order counts in this comparison: the stage's notice comes before the pilot's.
        EXPECT_EQ(notices.Items(), row.announced);
    }
    memfile_clear();
}
