// The checks of what a run let the player hear: the quiet stretches of a sound (both sides under the
// threshold, long enough) and the spans of a run in which something must be heard (a stage ends at the
// first screen that opens over it and holds it).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Json/json_text.h"
#include "sound_checks.h"

namespace {

using sound_checks::heard_span_t;
using sound_checks::stretch_t;

// Frames of a stereo sound: `count` frames of (left, right).
void append(std::vector<int16_t>& frames, size_t count, int16_t left, int16_t right) {
    for (size_t i = 0; i < count; ++i)
        frames.insert(frames.end(), {left, right});
}

TEST(SoundChecks, AQuietStretchIsBothSidesUnderTheThresholdForLongEnough) {
    std::vector<int16_t> frames;
    append(frames, 10, 5000, -5000);
    append(frames, 100, 103, -103); // quiet: both sides under 104
    append(frames, 1, 104, 0);      // one side at the threshold is heard
    append(frames, 100, 0, 0);
    append(frames, 50, 0, 2000); // the right side alone is heard
    append(frames, 30, -103, 0); // too short
    append(frames, 5, 9000, 9000);
    append(frames, 60, 0, 0); // quiet to the end
    const std::vector<stretch_t> quiet = sound_checks::quiet_stretches(frames, 104, 60);
    ASSERT_EQ(quiet.size(), 3u);
    EXPECT_EQ(quiet[0].first, 10u);
    EXPECT_EQ(quiet[0].end, 110u);
    EXPECT_EQ(quiet[1].first, 111u);
    EXPECT_EQ(quiet[1].end, 211u);
    EXPECT_EQ(quiet[2].first, 296u);
    EXPECT_EQ(quiet[2].end, 356u);
}

TEST(SoundChecks, TheSpansToBeHeardAreTheCardsStagesEvaluationAndNotices) {
    const std::unique_ptr<json_object_t> report = json_parse_text(
        R"({"states": [[0, 1], [10, 3], [20, 4], [21, 5], [50, 6], [60, 7], [200, 8], [230, 9], [300, 11],
                       [340, 12], [341, 3], [400, 4], [401, 7], [500, 12], [501, 3]],
            "opened": [[10, "main_menu"], [60, "game_screen"], [90, "saving_screen"],
                       [100, "achievement_unlocked_screen"], [230, "evaluation_screen"], [401, "game_screen"],
                       [450, "ingame_menu"], [470, "saving_screen"]]})");
    ASSERT_TRUE(report);
    const std::vector<heard_span_t> spans = sound_checks::spans_to_be_heard(*report, 600);
    ASSERT_EQ(spans.size(), 5u);
    const heard_span_t expected[] = {{"the chapter card", 21, 50},
                                     {"the stage", 60, 200},
                                     {"the evaluation", 230, 300},
                                     {"the unlock notices", 300, 340},
                                     {"the stage", 401, 450}}; // the in-game menu holds it
    for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(spans[i].what, expected[i].what) << i;
        EXPECT_EQ(spans[i].from, expected[i].from) << i;
        EXPECT_EQ(spans[i].to, expected[i].to) << i;
    }
    // The last state runs to the end of the sound.
    const std::unique_ptr<json_object_t> open_ended = json_parse_text(R"({"states": [[0, 1], [5, 9]]})");
    ASSERT_TRUE(open_ended);
    const std::vector<heard_span_t> last = sound_checks::spans_to_be_heard(*open_ended, 80);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].to, 80u);
}

} // namespace
