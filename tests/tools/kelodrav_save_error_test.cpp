// A save error whose dialog goes unanswered holds no later stage, played as a whole program. Every save
// fails (a folder stands where each copy's whole-file write puts its temporary file), and the score
// post is refused 300 pumps after it is sent (KELODRAV_ONLINE_FAULTS). The run plays score attack on
// the reef as play/score-attack.pad does, answering the save error at the stage's start with Continue;
// at the evaluation the save fails again and its dialog opens, and the refused post's dialog takes its
// place before anyone answers it. After the evaluation the run goes straight into the first challenge
// from the main menu, before the main menu's own save fails: that stage must play without the in-game
// menu. (The script runs in updates, and a scripted run's saves come a second of updates after they are
// asked for, so every dialog comes at the same update in every run.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mode_checks.h"
#include "mode_run.h"
#include "tool_runner.h"

namespace {

using namespace mode_checks;
namespace fs = std::filesystem;

// Updates of play/score-attack.pad's run: "Easy" asks for a save at 380, which fails a second later.
constexpr int stage_save_fails = 440;
// The stage's part of the script ends before its evaluation presses.
constexpr int stage_script_end = 5250;

int frame_of(const std::string& line) { return std::atoi(line.c_str()); }

// play/score-attack.pad up to its stage's end, with the save error at the stage's start answered
// (B: Continue) and the in-game menu left (A: Resume), then the pad as it was held; then `tail`.
std::string script_with_answers(const std::vector<std::string>& tail) {
    std::ifstream in(fs::path(KELODRAV_CONTENT_DIR) / "play" / "score-attack.pad");
    std::vector<std::string> lines;
    std::string held;
    bool answered = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const int frame = frame_of(line);
        if (frame >= stage_script_end)
            break;
        if (frame > stage_save_fails && !answered) {
            for (const char* answer : {"441 -", "450 b", "451 -", "460 a", "461 -"})
                lines.push_back(answer);
            lines.push_back("462" + held.substr(held.find(' ')));
            answered = true;
        }
        if (frame <= stage_save_fails)
            held = line;
        lines.push_back(line);
    }
    lines.insert(lines.end(), tail.begin(), tail.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The run's faults and its script (below root()), and a fresh profile whose copies cannot be written.
fs::path prepare(mode_runner_t& runner) {
    // The refused post's dialog comes 300 updates after the evaluation opens (5372), well after the
    // evaluation's save has failed (a second, 60 updates, after it opened).
    runner.set_env("KELODRAV_ONLINE_FAULTS", "set_leaderboard_score:refuse:300");
    const std::vector<std::string> tail = {
        // The refused post: "No" (B). Then A closes the evaluation, the top ten (the evaluation leaves
        // with it) and the boss's notice.
        "5700 b", "5701 -", "5750 a", "5751 -", "5850 a", "5851 -", "5950 a", "5951 -", "6050 a", "6051 -",
        // Back in the main menu at 6070, whose save fails at 6129: "Play", down three times to
        // "Challenge", and its first entry, at once.
        "6075 a", "6076 -", "6080 down", "6081 -", "6083 down", "6084 -", "6086 down", "6087 -", "6090 a", "6091 -",
        "6096 a", "6097 -",
        // The challenge plays a few updates, the player firing, and the script ends before that save.
        "6100 a", "6125 -"};
    const fs::path script = runner.root() / "save_errors.pad";
    std::ofstream(script) << script_with_answers(tail);

    // A fresh profile whose copies cannot be written: a plain file stands where each folder goes, so
    // there is no copy to load and no file can be made in either.
    for (const char* folder : {"appdata", "cloud"}) {
        fs::remove_all(runner.root() / folder);
        std::ofstream(runner.root() / folder) << "not a folder";
    }
    return script;
}

TEST(KelodravSaveError, AnUnansweredSaveErrorHoldsNoLaterStage) {
    mode_runner_t runner("save_error");
    const mode_run_t r = runner.run_script(prepare(runner), false);
    EXPECT_EQ(r.result.status, 0) << r.result.err;
    ASSERT_TRUE(r.frontend);
    const json_object_t& frontend = *r.frontend;

    // The score-attack stage and its evaluation, the unlock notice, the main menu, then the challenge
    // loaded and played.
    const std::vector<int64_t> states = report_column(frontend, "states", 1);
    ASSERT_EQ(states, (std::vector<int64_t>{1, 3, 4, 7, 9, 11, 12, 3, 4, 7}));
    const int64_t second_stage = report_column(frontend, "states", 0).back();

    // The save errors as planned: the stage's first, answered; the evaluation's, replaced by the refused
    // post's dialog before it was answered.
    const json_value_t* dialogs = frontend.find(stringhash("dialogs"));
    ASSERT_TRUE(dialogs && dialogs->array());
    std::vector<std::string> seen;
    for (const json_value_t& d : dialogs->array()->elements) {
        const json_value_t* id = d.object() ? d.object()->find(stringhash("id")) : nullptr;
        const json_value_t* answer = d.object() ? d.object()->find(stringhash("answer")) : nullptr;
        seen.push_back((id && id->string() ? *id->string() : "?") + " " +
                       (answer && answer->string() ? *answer->string() : "none"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"UI::Save/Error Continue", "UI::Save/Error Broken",
                                              "UI::Leaderboard/Error No"}));
    expect_texts_shown(frontend); // each of them with its title and message
    EXPECT_EQ(report_member(*frontend.find(stringhash("saves"))->object(), "failed"), 2);

    // The second stage plays: the in-game menu is never opened over it, and the stack holds its HUD.
    const json_value_t* opened = frontend.find(stringhash("opened"));
    ASSERT_TRUE(opened && opened->array());
    for (const json_value_t& row : opened->array()->elements) {
        const json_array_t* a = row.array();
        if (a && a->elements.size() == 2 && a->elements[0].as_int() >= second_stage && a->elements[1].string()) {
            EXPECT_NE(*a->elements[1].string(), "ingame_menu") << "at update " << a->elements[0].as_int();
        }
    }
    EXPECT_EQ(report_strings(frontend, "stack"), (std::vector<std::string>{"game_screen"}));
    ASSERT_TRUE(r.figures_read) << r.result.out;
    EXPECT_EQ(r.figures.started, 2u) << r.figures.text;
    EXPECT_EQ(r.figures.finished, 1u) << r.figures.text;

    // Nothing was saved, and nothing was written over.
    EXPECT_TRUE(r.local_profile.empty());
    EXPECT_TRUE(r.cloud_profile.empty());
}

// The run's threaded part, for the ThreadSanitizer build: the same faults and script up to its stage
// and on for a stretch of stage frames, past the save error that holds the stage at its start and its
// answer, so the packages load on the workers behind the logos and the stage's snapshots and the
// ocean's steps run as jobs beside the held frontend and its dialog. The saves and the score post
// run on the main thread; the whole run, with every check of its flow, runs in the sanitizer build.
TEST(KelodravSaveErrorThreads, PlaysItsHeldStageWithItsJobsOnTheWorkers) {
    constexpr int stage_frames = 600;
    mode_runner_t runner("threads_save_error");
    runner.set_env("KELODRAV_QUIT_AFTER_STAGE_FRAMES", std::to_string(stage_frames));
    const mode_run_t r = runner.run_script(prepare(runner), false);
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(r.result.err.find("ThreadSanitizer"), std::string::npos) << r.result.err;
    ASSERT_TRUE(r.frame && r.gpu && r.audio && r.frontend);
    EXPECT_EQ(report_member(*r.frame, "stage_frames"), stage_frames);
    ASSERT_TRUE(r.figures_read) << r.result.out;
    EXPECT_GT(r.figures.snapshots, 0u) << r.figures.text;
    // The save error came over the stage and was answered before the run ended.
    const json_value_t* dialogs = r.frontend->find(stringhash("dialogs"));
    ASSERT_TRUE(dialogs && dialogs->array() && !dialogs->array()->elements.empty());
    const json_object_t* first = dialogs->array()->elements[0].object();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first->find(stringhash("id"))->string(), "UI::Save/Error");
    EXPECT_EQ(*first->find(stringhash("answer"))->string(), "Continue");
    EXPECT_EQ(report_member(*r.gpu, "objects_alive"), 0);
    EXPECT_EQ(report_member(*r.gpu, "refused_calls"), 0);
    EXPECT_EQ(report_member(*r.gpu, "misuses"), 0);
    EXPECT_EQ(report_member(*r.audio, "sounds_alive"), 0);
}

} // namespace
