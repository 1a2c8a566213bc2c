// The story mode played as a whole program: the default content's story script (play/story.pad) starts
// a new story on easy, reads the prologue's chapter card and monologues, chooses the prologue's route
// that shows the controls and reads its instructions, flies the prologue and goes on into Chapter I,
// restarts it through the in-game menu's "Restart run" (the run has not left its first chapter, so the
// chapter's stage starts again), leaves it for the main menu, resumes it with "Continue", flies it to the
// boss, reads the evaluation
// and the unlocks and leaves the program through "Exit". The saved profile, read back with the
// profile's own reader, holds what the story unlocked and its run; the sound it writes is heard
// through each chapter card, stage, the evaluation and the notices; a second run plays, saves and
// sounds the same.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Frontend/profile_data.h"
#include "mode_checks.h"
#include "mode_run.h"
#include "sound_checks.h"
#include "tool_runner.h"

namespace {

using mode_checks::contains;
using mode_checks::without_save_time;

// The presence kinds set in order, and the stage of each story presence (-1 for the others).
struct presence_row_t {
    int64_t kind = -1;
    int64_t stage = -1;
    bool operator==(const presence_row_t&) const = default;
};
std::vector<presence_row_t> presences(const json_object_t& frontend) {
    std::vector<presence_row_t> out;
    const json_value_t* v = frontend.find(stringhash("presence"));
    if (!v || !v->array())
        return out;
    for (const json_value_t& row : v->array()->elements) {
        const json_array_t* r = row.array();
        if (!r || r->elements.size() < 3)
            continue;
        presence_row_t p{r->elements[1].as_int(), -1};
        if (const json_array_t* pairs = r->elements[2].array())
            for (const json_value_t& pair : pairs->elements)
                if (pair.array() && pair.array()->elements.size() == 2 && pair.array()->elements[0].as_int() == 0)
                    p.stage = pair.array()->elements[1].as_int();
        out.push_back(p);
    }
    return out;
}

TEST(KelodravStory, TheStoryRunsFromThePrologueThroughAChapterResumedByContinue) {
    mode_runner_t runner("story");
    const std::filesystem::path sound = runner.root() / "story.wav";
    runner.set_env("KELODRAV_AUDIO_WAV", sound.string());
    const mode_run_t r = runner.run("story");
    keep_screens_opened("story", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_end(r)); // ended by its script's Exit

    // Start screen and main menu; the prologue loads, its chapter card and monologue, the game, its
    // closing monologue; Chapter I loads with its card and monologue and is left for the main menu;
    // "Continue" loads it again with its texts; after it its closing monologue, the evaluation, the
    // unlocks, the main menu and "Exit".
    ASSERT_TRUE(r.frontend);
    const json_object_t& frontend = *r.frontend;
    EXPECT_EQ(report_column(frontend, "states", 1),
              (std::vector<int64_t>{1, 3, 4, 5, 6, 7, 8, 4, 5, 6, 7, 12, 3, 4, 5, 6, 7, 8, 9, 11, 12, 3, 14}));
    const std::vector<std::string> opened = report_opened(frontend);
    for (const char* screen : {"start_screen", "main_menu", "play_menu", "story_menu", "story_difficulty_menu",
                               "missiontext_screen", "game_screen", "ingame_menu", "evaluation_screen",
                               "unlock_screen"})
        EXPECT_TRUE(contains(opened, screen)) << screen;
    // The reef's boss and Chapter I's pilot are announced; the next stage, which the content lacks, is not.
    EXPECT_EQ(mode_checks::notice_titles(frontend), (std::vector<std::string>{"Boss training: Acridoidea", "New pilot: Ronotra Koss"}));
    EXPECT_EQ(report_strings(frontend, "stack"), std::vector<std::string>{}) << "Exit closes every screen";
    // The prologue, Chapter I, the menu; "Continue" resumes Chapter I (story stage 1), not the prologue.
    EXPECT_EQ(presences(frontend), (std::vector<presence_row_t>{{1, -1}, {2, -1}, {3, 1}, {1, -1}, {3, 1}, {1, -1}}));
    EXPECT_EQ(mode_checks::dialog_answers(frontend), (std::vector<std::string>{"IngameMenu:RestartCampaign Yes",
                                                                  "IngameMenu:ExitToMainMenu Yes", "MainMenu:ExitGame Yes"}));
    // The campaign's restart in its first chapter is the stage's, from its start: no stage is loaded.
    EXPECT_EQ(report_text_column(frontend, "restarts", 1), std::vector<std::string>{"stage"});

    // The prologue, Chapter I begun, begun again and left, and Chapter I resumed: four stages begun, two
    // finished.
    ASSERT_NO_FATAL_FAILURE(mode_checks::expect_fresh_figures("story", r));
    const game_figures_t& g = r.figures;
    EXPECT_EQ(g.started, 4u) << g.text;
    EXPECT_EQ(g.finished, 2u) << g.text;
    EXPECT_GT(g.score, 0) << g.text;
    EXPECT_GT(g.destroyed, 0u) << g.text;
    EXPECT_GT(g.player_bullets, 0u) << g.text;
    EXPECT_GT(g.enemy_bullets, 0u) << g.text;

    // No stage frame allocates but those that spawn clones: the route selector, the instructions and the
    // script entities that bring them up included.
    ASSERT_TRUE(r.frame);
    EXPECT_GT(report_member(*r.frame, "frames_without_clones"), 1000);
    EXPECT_EQ(report_member(*r.frame, "allocating_frames"), 0) << report_member(*r.frame, "allocations") << " allocations";

    // The profile that "Exit" saved: Chapter I unlocked the next stage (unannounced) and pilot 4; the
    // saved run went from the prologue to Chapter I and past it, where the default content's campaign ends.
    ASSERT_FALSE(r.local_profile.empty());
    cPlayerProfileData data;
    ASSERT_TRUE(data.Parse(reinterpret_cast<const uint8_t*>(r.local_profile.data()), r.local_profile.size()));
    EXPECT_TRUE(data.unlock_state.IsStageAvailable(2));
    EXPECT_FALSE(data.unlock_state.IsStageAvailable(3));
    EXPECT_TRUE(data.unlock_state.IsCharacterAvailable(4));
    const cSavedRun& run = data.saved_run;
    EXPECT_EQ(run.valid, 0) << "the campaign is complete";
    EXPECT_EQ(run.story, 1);
    EXPECT_EQ(run.first_stage, 1);
    EXPECT_EQ(run.current_stage, 2);
    EXPECT_EQ(run.difficulty(), 0);
    EXPECT_GT(run.score, uint32_t(g.score)) << "the evaluation's total, bonuses included";
    // Chapter I completed on easy with the normal narration; the prologue counts nothing.
    EXPECT_EQ(data.progress.stage_word(1) & 0x18u, 0x18u);
    EXPECT_EQ(data.progress.stage_word(0), 0u);
    EXPECT_GT(data.progress.play_seconds(), 0u);
    if (!r.cloud_profile.empty()) {
        EXPECT_EQ(r.cloud_profile, r.local_profile) << "both copies hold the same save";
    }
    const json_value_t* saves = frontend.find(stringhash("saves"));
    ASSERT_TRUE(saves && saves->object());
    EXPECT_EQ(report_member(*saves->object(), "failed"), 0);

    // Heard throughout: the sea under each chapter card and stage, the stages' music, the boss's, the
    // results' music and the unlock notices' chimes.
    sound_checks::expect_heard_throughout(frontend, sound);

    // The same script, the same run, the same saved profile and the same sound.
    const std::string heard = read_file_bytes(sound.string());
    const mode_run_t again = runner.run("story");
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    mode_checks::expect_identical_runs(r, again);
    EXPECT_EQ(without_save_time(again.local_profile), without_save_time(r.local_profile));
    EXPECT_TRUE(read_file_bytes(sound.string()) == heard) << "the second run's sound differs";
}

} // namespace
