// The closing line: the device's figures, then the game's, each counted word in the singular for one.
#include <gtest/gtest.h>

#include "App/run_summary.h"

namespace {

// One summary is changed in place through the three cases, so a field not set again keeps its
// earlier value.
TEST(RunSummary, TheGameFiguresFollowTheDevicesInSingularAndPlural) {
    run_summary_t s;
    s.frames_presented = 1;
    s.draws = 1;
    s.scene_roots = 1;
    s.sounds_made = 1;
    s.objects_alive = 1;
    s.refused_calls = 1;
    s.misuses = 1;
    // The order is stages started, finished, score, enemies destroyed, players' bullets, enemies'
    // bullets, rewinds used, snapshots saved. The -5 checks that a negative score keeps its sign.
    s.game = {1, 1, -5, 1, 1, 1, 1, 1};
    EXPECT_EQ(format_run_summary(s),
              "kelodrav: 1 frame presented, 1 draw, 1 scene root loaded, 1 sound made, 1 object alive, 1 call refused, "
              "1 misuse; 1 stage started, 1 finished, score -5, 1 enemy destroyed, 1 bullet fired by the players, 1 by "
              "the enemies, 1 rewind used, 1 snapshot saved; 0 content files damaged; profile not saved");

    // Neighbouring values differ, so two swapped neighbours would show in the text.
    s.game = {2, 1, 48210, 37, 2140, 1630, 2, 3102};
    s.content_files_damaged = 1;
    std::string line = format_run_summary(s);
    EXPECT_NE(line.find("; 2 stages started, 1 finished, score 48210, 37 enemies destroyed, 2140 bullets fired by the "
                        "players, 1630 by the enemies, 2 rewinds used, 3102 snapshots saved; 1 content file damaged"),
              std::string::npos)
        << line;
    s.content_files_damaged = 3;
    // This path was left unset above, which gave "profile not saved"; once it is set, the line
    // ends with the path instead.
    s.profile_saved_to = "/home/a/.local/share/KeloDravVN.dat";
    line = format_run_summary(s);
    EXPECT_NE(line.find("; 3 content files damaged; profile saved to /home/a/.local/share/KeloDravVN.dat"),
              std::string::npos)
        << line;
}

} // namespace
