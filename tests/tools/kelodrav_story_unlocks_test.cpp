// The story's unlocks played as a whole program. As scripts/launch runs the mode, it plays on a profile
// of its own in which the story's chapters II to VII, which the default content lacks, count as
// completed on normal (kdtool chapters). The script (play/story-unlocks.pad) chooses Chapter I from the
// story's chapter carousel on normal and flies it to its end: with it the whole story is completed on
// normal, which unlocks the alternative narration and the encyclopedia (their notices show). A new story
// then opens the narration choice and takes the other narrator; the prologue is left for the main menu,
// and the encyclopedia's first page is read under "Help" before "Exit". A second run plays and saves the
// same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Frontend/profile_data.h"
#include "mode_checks.h"
#include "mode_run.h"

namespace {

using namespace mode_checks;

// A story stage's word: completed with the normal narration (bit 3), on normal (bit 5).
constexpr uint32_t completed_on_normal = 1u << 3 | 1u << 5;

TEST(KelodravStoryUnlocks, CompletingTheStoryOnNormalOpensTheNarrationChoiceAndTheEncyclopedia) {
    mode_runner_t runner("story_unlocks");
    const mode_run_t r = runner.run("story-unlocks");
    keep_screens_opened("story-unlocks", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_run(r));

    // Chapter I with its texts, its evaluation and unlocks; back in the main menu, the prologue with its
    // texts, left for the main menu; "Exit".
    const json_object_t& frontend = *r.frontend;
    EXPECT_EQ(report_column(frontend, "states", 1),
              (std::vector<int64_t>{1, 3, 4, 5, 6, 7, 8, 9, 11, 12, 3, 4, 5, 6, 7, 12, 3, 14}));
    const std::vector<std::string> opened = report_opened(frontend);
    for (const char* screen : {"story_menu", "chapters_menu", "story_difficulty_menu", "unlock_screen",
                               "story_narration_menu", "ingame_menu", "help_menu", "encyclopedia_screen",
                               "encyclopedia_details_screen"})
        EXPECT_TRUE(contains(opened, screen)) << screen;
    // The new narration and the encyclopedia among Chapter I's notices; not the next stage, which the
    // content lacks.
    EXPECT_EQ(notice_titles(frontend), (std::vector<std::string>{"Boss training: Acridoidea", "New narration",
                                                                 "Encyclopedia", "New pilot: Ronotra Koss"}));
    // Chapter I on normal, then the prologue.
    EXPECT_EQ(presence_pairs(frontend, 3), (std::vector<std::pair<int64_t, int64_t>>{{0, 1}, {3, 1}}));
    EXPECT_EQ(presence_kinds(frontend), (std::vector<int64_t>{1, 3, 1, 2, 1}));
    EXPECT_EQ(report_strings(frontend, "stack"), std::vector<std::string>{});

    ASSERT_NO_FATAL_FAILURE(expect_fresh_figures("story-unlocks", r));

    // The mode's own profile: Chapter I completed on normal completes every story chapter; the new
    // narration and the encyclopedia are open, and the new story was begun with the other narrator.
    cPlayerProfileData profile;
    ASSERT_NO_FATAL_FAILURE(read_profile(r, profile));
    for (int32_t stage = 1; stage <= 7; ++stage)
        EXPECT_EQ(profile.progress.stage_word(stage) & completed_on_normal, completed_on_normal) << stage;
    EXPECT_TRUE(profile.unlock_state.IsAlternativeNarrationAvailable());
    EXPECT_TRUE(profile.unlock_state.IsEncyclopediaAvailable());
    EXPECT_EQ(profile.saved_run.valid, 1) << "the new story is saved at its start";
    EXPECT_EQ(profile.saved_run.current_stage, 0);
    // The profile folder of the other modes is left alone.
    EXPECT_FALSE(std::filesystem::exists(runner.profile_path()));

    // The same script from the same prepared profile, the same run and the same profile.
    const mode_run_t again = runner.run("story-unlocks");
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    expect_identical_runs(r, again);
    EXPECT_EQ(without_save_time(again.local_profile), without_save_time(r.local_profile));
}

} // namespace
