/*
 * Checks the boss, chapter, challenge and versus carousels from opening to choice. Opening a
 * screen fills its entries from the texture tables and the unlock state and picks the current
 * entry; choosing either refuses with a sound or stores the selection, sets up the run in global
 * and moves on. The tests set current directly and then choose, so the refusal is checked in the
 * choice itself and not in the navigation. Entry index, stage number and challenge number differ
 * between screens, and much of the checking is about that mapping.
 */
#include <gtest/gtest.h>

#include <string>

#include "Frontend/Screens/boss_screen.h"
#include "Frontend/Screens/challenge_screen.h"
#include "Frontend/Screens/chapters_screen.h"
#include "Frontend/Screens/versus_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Frontend/Screens/frontend_textures.h"
#include "choice_fixture.h"

namespace {

using Carousels = ChoiceTest;

// Rows hold hashes of full texture paths, so the expected names get the folder put in front before
// hashing.
stringhash h(const std::string& name) { return stringhash(("textures/gui/frontend/" + name).c_str()); }

TEST(FrontendTextures, FourTablesOfFourNamesARow) {
    // The sizes match the entry counts the screens report below: 13 bosses, 8 chapters in story,
    // 15 challenges and 3 arenas.
    EXPECT_EQ(boss_textures().size(), 13u);
    EXPECT_EQ(stage_textures().size(), 8u);
    EXPECT_EQ(challenge_textures().size(), 15u);
    EXPECT_EQ(versus_textures().size(), 3u);
    // Names are in the order small, small locked, big, big locked. Challenge and versus rows have
    // no "_big" in their big names, unlike bosses and stages.
    const struct {
        const frontend_texture_row_t& row;
        const char* names[4];
    } cases[] = {
        {boss_textures()[0], {"boss_kolobok_small", "boss_kolobok_small_locked", "boss_kolobok_big", "boss_kolobok_big_locked"}},
        {boss_textures()[5], {"boss_papacarlo_small", "boss_papacarlo_small_locked", "boss_papacarlo_big", "boss_papacarlo_big_locked"}},
        {boss_textures()[9], {"boss_zepelin_small", "boss_zepelin_small_locked", "boss_zepelin_big", "boss_zepelin_big_locked"}},
        {boss_textures()[12], {"boss_ophanim_small", "boss_ophanim_small_locked", "boss_ophanim_big", "boss_ophanim_big_locked"}},
        {stage_textures()[0], {"stage_prologue_small", "stage_prologue_small_locked", "stage_prologue_big", "stage_prologue_big_locked"}},
        {stage_textures()[7], {"stage_siriad_small", "stage_siriad_small_locked", "stage_siriad_big", "stage_siriad_big_locked"}},
        {challenge_textures()[0], {"ch_aim_01_small", "ch_aim_01_small_locked", "ch_aim_01", "ch_aim_01_locked"}},
        {challenge_textures()[14], {"ch_survive_03_small", "ch_survive_03_small_locked", "ch_survive_03", "ch_survive_03_locked"}},
        {versus_textures()[2], {"ch_versus_3_small", "ch_versus_3_small_locked", "ch_versus_3", "ch_versus_3_locked"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.row.small, h(c.names[0])) << c.names[0];
        EXPECT_EQ(c.row.small_locked, h(c.names[1])) << c.names[0];
        EXPECT_EQ(c.row.big, h(c.names[2])) << c.names[0];
        EXPECT_EQ(c.row.big_locked, h(c.names[3])) << c.names[0];
    }
}

// Locked bosses show their locked pictures and "character:locked" and are refused; without a profile
// the first unlocked boss opens, with one the boss chosen last (the last unlocked at first); a choice
// starts the boss's run and goes on to the planes. Entries past the big pictures get none.
TEST_F(Carousels, TheBossCarouselOffersTheUnlockedBosses) {
    start_with(carousel("boss_menu", 5, 4), false);
    // Stands in for a profile's unlocks while no user is active. The screen reaches it through a
    // plain pointer to this local, so the pointer must be cleared before the test returns.
    cUnlockState local;
    for (int b : {2, 4, 7})
        local.UnlockBoss(b);
    active_profile_records.unlock_state = &local;
    auto* boss = static_cast<cUIBossScreen*>(open("boss_menu"));
    EXPECT_EQ(boss->entry_count, 13);
    // Without a profile the first unlocked of 2, 4 and 7 opens; with one, below, the last of them
    // does and is stored as the selection.
    EXPECT_EQ(boss->current, 2);
    EXPECT_EQ(boss->textures[0], boss_textures()[0].small_locked);
    EXPECT_EQ(boss->textures[2], boss_textures()[2].small);
    EXPECT_EQ(big_texture(boss, 0), boss_textures()[0].big_locked);
    EXPECT_EQ(big_texture(boss, 2), boss_textures()[2].big);
    EXPECT_EQ(text_of(boss->texts[0].get()), "character:locked");
    EXPECT_EQ(text_of(boss->texts[2].get()), "");
    frontend_manager.PopScreen();
    updates(30);
    // Cleared before a user becomes active, so that the second half reads the profile's own
    // unlocks, copied from local.
    active_profile_records.unlock_state = nullptr;

    profile_system->SetActiveUser(0, 0);
    unlocks() = local;
    open("boss_menu");
    EXPECT_EQ(data().selections.boss, 7);
    EXPECT_EQ(boss->current, 7);

    // Boss 3 is locked: the choice plays sound 3, stays on the screen and leaves boss_index at -1.
    boss->current = 3;
    boss->ChooseCurrentEntry();
    EXPECT_EQ(sounds(3), 1u);
    EXPECT_EQ(top(), "boss_menu");
    EXPECT_EQ(global->boss_index, -1);

    boss->current = 4;
    boss->ChooseCurrentEntry();
    EXPECT_EQ(sounds(1), 1u);
    EXPECT_EQ(top(), "plane_menu");
    EXPECT_EQ(data().selections.boss, 4);
    EXPECT_EQ(global->boss_index, 4);
    // The run starts at the stage of the boss's checkpoint, not at the boss's number.
    EXPECT_EQ(global->story_stage, global->boss_checkpoints[4].x);
}

// Arcade offers stages 1-7, story the prologue too; a stored prologue outside story opens on the
// first entry; a choice starts the run there and leads by mode.
TEST_F(Carousels, TheChapterCarouselFollowsTheMode) {
    root_children["chapters_menu"] = carousel_children(5, 8);
    start_with("");
    auto* chapters = static_cast<cUIChaptersScreen*>(screen("chapters_menu"));
    // In mode 0 the prologue is left out, so entry i is stage i + 1: entry 0 shows row 1 of the
    // stage textures and entry 1 shows row 2.
    global->game_mode = 0;
    open("chapters_menu");
    EXPECT_EQ(chapters->entry_count, 7);
    EXPECT_EQ(text_of(chapters->texts[0].get()), "stage:i");
    EXPECT_EQ(chapters->textures[0], stage_textures()[1].small);
    EXPECT_EQ(text_of(chapters->texts[1].get()), "character:locked"); // stage 2 is locked at first
    EXPECT_EQ(chapters->textures[1], stage_textures()[2].small_locked);
    // The selection holds a stage number, not an entry, so stage 1 opens entry 0 here.
    EXPECT_EQ(data().selections.chapter, 1); // the last unlocked stage
    EXPECT_EQ(chapters->current, 0);

    chapters->current = 1;
    chapters->ChooseCurrentEntry();
    EXPECT_EQ(sounds(3), 1u);
    chapters->current = 0;
    chapters->ChooseCurrentEntry();
    EXPECT_EQ(top(), "plane_menu");
    EXPECT_EQ(global->arcade_stage, 1);
    // Two screens are on top by now: the planes, then the chapters under them.
    frontend_manager.PopScreen();
    frontend_manager.PopScreen();
    updates(30);

    // In mode 1 the prologue is entry 0, so entry and stage number are equal and the stored stage
    // 3 opens entry 3.
    global->game_mode = 1;
    unlocks().UnlockStage(3);
    data().selections.chapter = 3;
    open("chapters_menu");
    EXPECT_EQ(chapters->entry_count, 8);
    EXPECT_EQ(text_of(chapters->texts[0].get()), "stage:prologue:tutorial");
    EXPECT_EQ(text_of(chapters->texts[3].get()), "stage:iii");
    EXPECT_EQ(chapters->current, 3);
    // Set to a nonzero value so that the check below shows the choice puts the route back to 0.
    global->story_route = 1;
    chapters->ChooseCurrentEntry();
    EXPECT_EQ(top(), "story_difficulty_menu");
    EXPECT_EQ(global->story_route, 0);
    EXPECT_EQ(global->story_stage, 3);
    frontend_manager.PopScreen();
    updates(30);
    // With this unlocked, a story choice leads to the narration menu instead of the difficulty
    // menu.
    unlocks().UnlockAlternativeNarration();
    chapters->current = 0;
    chapters->ChooseCurrentEntry();
    EXPECT_EQ(top(), "story_narration_menu");
    EXPECT_EQ(data().selections.chapter, 0);
    frontend_manager.PopScreen();
    frontend_manager.PopScreen();
    updates(30);

    // The prologue stored, opened in arcade: entry 0.
    global->game_mode = 0;
    // Stage 0 would map to entry -1 in this mode, so the screen has to fall back to entry 0.
    open("chapters_menu");
    EXPECT_EQ(chapters->current, 0);
}

// Position 1 shows challenge 6 and is unlocked by its own bit; without a profile the first unlocked
// position opens, with one the challenge chosen last; a choice starts the challenge at once.
TEST_F(Carousels, TheChallengeCarouselGoesByPosition) {
    start_with(carousel("challenge_menu", 5, 15), false);
    cUnlockState local;
    local.UnlockChallenge(1);
    local.UnlockChallenge(5);
    active_profile_records.unlock_state = &local;
    auto* challenges = static_cast<cUIChallengeScreen*>(open("challenge_menu"));
    EXPECT_EQ(challenges->entry_count, 15);
    // Only positions 1 and 5 were unlocked above, so a new cUnlockState must already hold position
    // 0.
    EXPECT_EQ(challenges->current, 0);
    // Unlocks and selections go by position, pictures and stages by challenge number: position 1
    // is row 6 and position 2 is row 7.
    EXPECT_EQ(challenges->textures[1], challenge_textures()[6].small);
    EXPECT_EQ(big_texture(challenges, 1), challenge_textures()[6].big);
    // Descriptions carry their key inside a <k/...> tag, while the text elements of bosses and
    // chapters hold the bare key.
    EXPECT_EQ(text_of(challenges->descriptions[1].get()), "<k/challenge:maneuver1:desc>");
    EXPECT_EQ(challenges->textures[2], challenge_textures()[7].small_locked);
    EXPECT_EQ(big_texture(challenges, 2), challenge_textures()[7].big_locked);
    EXPECT_EQ(text_of(challenges->descriptions[2].get()), "<k/character:locked>");
    EXPECT_EQ(text_of(challenges->descriptions[0].get()), "<k/challenge:aim1:desc>");
    frontend_manager.PopScreen();
    updates(30);
    active_profile_records.unlock_state = nullptr;

    profile_system->SetActiveUser(0, 0);
    unlocks() = local;
    open("challenge_menu");
    // The last unlocked position is stored at the first opening with a profile, just as for
    // bosses.
    EXPECT_EQ(data().selections.challenge, 5);
    EXPECT_EQ(challenges->current, 5);
    challenges->current = 2;
    challenges->ChooseCurrentEntry();
    EXPECT_EQ(sounds(3), 1u);

    global->game_mode = 0;
    global->score_attack_flag = true;
    global->challenge_flag = true;
    // This value and the two below are set to what a start must change: the used continue goes
    // back to 0, the save timer becomes positive and the requested state leaves the main menu.
    data().run_tracker.continue_used = 1;
    user().save_timer = -1.0f;
    frontend_manager.requested_state = cUI::MainMenu;
    challenges->current = 1;
    challenges->ChooseCurrentEntry();
    EXPECT_EQ(data().selections.challenge, 1);
    // The selection keeps position 1 while the run gets challenge number 6.
    EXPECT_EQ(global->arcade_stage, 6);
    EXPECT_EQ(data().run_tracker.continue_used, 0);
    EXPECT_GT(user().save_timer, 0.0f);
    EXPECT_NE(frontend_manager.requested_state, cUI::MainMenu);
}

// The arenas are unlocked from the start; the carousel reopens on the arena chosen last and resets
// the versus frame counter.
TEST_F(Carousels, TheVersusCarouselRemembersTheArena) {
    start_with(carousel("versus_menu", 5, 2));
    // last_choice is static and outlives the screen and the test, so it is set to 0 before use and
    // again at the end; otherwise other tests would open on arena 2.
    cUIVersusScreen::last_choice = 0;
    // Any nonzero value would do: opening the menu has to bring it to 0.
    versus_frame_counter = 12;
    auto* versus = static_cast<cUIVersusScreen*>(open("versus_menu"));
    EXPECT_EQ(versus_frame_counter, 0);
    EXPECT_EQ(versus->entry_count, 3);
    EXPECT_EQ(versus->current, 0);
    EXPECT_EQ(versus->textures[2], versus_textures()[2].small);
    EXPECT_EQ(big_texture(versus, 1), versus_textures()[1].big);
    EXPECT_EQ(text_of(versus->descriptions[1].get()), "<k/versus2:desc>");

    global->game_mode = 0;
    global->multi_mode = 2;
    versus->current = 2;
    versus->ChooseCurrentEntry();
    EXPECT_EQ(cUIVersusScreen::last_choice, 2);
    // For arenas the entry index is used as the stage directly, with no offset.
    EXPECT_EQ(global->arcade_stage, 2);
    frontend_manager.PopScreen();
    updates(30);
    open("versus_menu");
    EXPECT_EQ(versus->current, 2);
    cUIVersusScreen::last_choice = 0;
}

// What the content lacks is shown locked and refused whatever the profile unlocked: a stage of the list
// without its document, a challenge, a boss whose stage is missing, an arena. The carousels open on
// the last entry they can play.
TEST_F(Carousels, WhatTheContentLacksIsLockedWhateverTheProfileUnlocked) {
    root_children["chapters_menu"] = carousel_children(5, 8);
    start_with(carousel("challenge_menu", 5, 15) + ", " + carousel("boss_menu", 5, 13) + ", " +
               carousel("versus_menu", 5, 3));
    // The profile unlocks the missing entries as well as playable ones, so a locked picture below
    // can come only from the missing content.
    for (int32_t stage : {2, 3})
        unlocks().UnlockStage(stage);
    unlocks().UnlockChallenge(1);
    for (int32_t boss : {1, 5})
        unlocks().UnlockBoss(boss);
    // Stage 3 and its boss, challenge 6 (position 1) and the third arena are not in the content.
    ASSERT_EQ(global->boss_checkpoints[5].x, 3);
    // Boss 1 belongs to stage 1, which stays in the content, so it is the playable counterpart to
    // boss 5.
    ASSERT_EQ(global->boss_checkpoints[1].x, 1);
    // The listed documents are the ones left out of the content; the rest stay available.
    hold_documents({global->stages[3], global->challenge_stages[6], "scenes/versus_3"});
    global->game_mode = 0;

    auto* chapters = static_cast<cUIChaptersScreen*>(open("chapters_menu"));
    // The profile's last unlocked stage is 3, but its document is missing, so the screen goes back
    // to stage 2, which is entry 1 in this mode.
    EXPECT_EQ(chapters->current, 1); // stage 2, the last one held
    EXPECT_EQ(chapters->textures[2], stage_textures()[3].small_locked);
    EXPECT_EQ(text_of(chapters->texts[2].get()), "character:locked");
    chapters->current = 2;
    chapters->ChooseCurrentEntry();
    EXPECT_EQ(sounds(3), 1u);
    EXPECT_EQ(top(), "chapters_menu");
    frontend_manager.PopScreen();
    updates(30);

    auto* challenges = static_cast<cUIChallengeScreen*>(open("challenge_menu"));
    // Position 1 is unlocked but lacks its document, which leaves position 0 as the last playable
    // one.
    EXPECT_EQ(challenges->current, 0);
    EXPECT_EQ(challenges->textures[1], challenge_textures()[6].small_locked);
    EXPECT_EQ(text_of(challenges->descriptions[1].get()), "<k/character:locked>");
    EXPECT_FALSE(challenges->IsEntrySelectable(1));
    frontend_manager.PopScreen();
    updates(30);

    auto* boss = static_cast<cUIBossScreen*>(open("boss_menu"));
    // Boss 5 is the last one unlocked but needs the missing stage 3, so the screen opens on boss
    // 1.
    EXPECT_EQ(boss->current, 1);
    EXPECT_EQ(boss->textures[5], boss_textures()[5].small_locked);
    EXPECT_FALSE(boss->IsEntrySelectable(5));
    EXPECT_TRUE(boss->IsEntrySelectable(1));
    frontend_manager.PopScreen();
    updates(30);

    // The arena choice is not kept in the profile, so it is reset here by hand.
    cUIVersusScreen::last_choice = 0;
    auto* versus = static_cast<cUIVersusScreen*>(open("versus_menu"));
    EXPECT_EQ(versus->textures[2], versus_textures()[2].small_locked);
    EXPECT_EQ(text_of(versus->descriptions[2].get()), "<k/character:locked>");
    versus->current = 2;
    versus->ChooseCurrentEntry();
    // The count is 1 again although the chapter refusal above played the same sound, so earlier
    // plays are not included.
    EXPECT_EQ(sounds(3), 1u);
    EXPECT_EQ(top(), "versus_menu");
}

} // namespace
