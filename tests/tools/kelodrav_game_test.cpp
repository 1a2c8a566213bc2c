// The default run plays the game: the content set the build makes, played by its own pad script as
// scripts/run plays it. The script presses start, walks the menus into an arcade run (ship, pilot, the
// rewinding gunner, chronome, difficulty), flies the stage (moving, firing, taking hits, rewinding once,
// picking up a power-up, firing the secondary weapon), and after the evaluation the run returns to the
// main menu; the program ends once the script's last line has been played, and the profile holds the
// run's progress, its last save written as the program ends. The device and the audio
// system have everything back, the stage frames that spawn no clone allocate nothing, a second run
// of the same script is the same run (its closing line, draws included, and its reports), and the
// examples of the closing line in the README and docs/ are this run's. Both bullet pools draw, with
// the flat material and then the 3D one the stage switches to, every notice shows its title and
// text, and the sound it writes is heard through the stage, the evaluation and the notices.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Frontend/profile_data.h"
#include "Game/Scene/progress_data.h"
#include "documents.h"
#include "mode_checks.h"
#include "mode_run.h"
#include "sound_checks.h"
#include "tool_runner.h"

namespace {

using namespace mode_checks;
namespace fs = std::filesystem;

TEST(KelodravGame, TheScriptedRunPlaysAnArcadeStageAndReturnsToTheMainMenu) {
    // The default run's own script, as the build installs it beside the packages, is the arcade mode's.
    const fs::path content = KELODRAV_CONTENT_DIR;
    EXPECT_EQ(read_file_bytes((content / "pad_script.txt").string()), read_file_bytes((content / "play" / "arcade.pad").string()));
    mode_runner_t runner("game");
    const fs::path sound = runner.root() / "arcade.wav";
    runner.set_env("KELODRAV_AUDIO_WAV", sound.string());
    const mode_run_t r = runner.run("arcade");
    keep_screens_opened("arcade", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_end(r)); // ended by the script, not the limit (and texts shown)
    // Both bullet pools drew, flat until the stage's reef sends them into 3D, then in 3D.
    ASSERT_TRUE(r.gpu);
    std::vector<std::pair<std::string, int64_t>> events;
    if (const json_value_t* v = r.gpu->find(stringhash("events")); v && v->array())
        for (const json_value_t& e : v->array()->elements)
            if (const json_object_t* o = e.object(); o && o->find(stringhash("name")))
                events.emplace_back(o->find(stringhash("name"))->c_str(), report_member(*o, "draws"));
    for (const char* material : {"kdrbullet.mtl", "kdrbullet_3d.mtl"}) {
        const auto it = std::find_if(events.begin(), events.end(), [&](const auto& e) { return e.first == material; });
        ASSERT_NE(it, events.end()) << material;
        EXPECT_GT(it->second, 0) << material;
    }

    // Start screen, main menu, the stage loading and played, its evaluation, the unlock notice of the
    // reef's boss met, and back to the main menu. The next stage is unlocked but not announced: the
    // content does not hold it, and the chapters menu shows it locked.
    ASSERT_TRUE(r.frontend);
    EXPECT_EQ(report_column(*r.frontend, "states", 1), (std::vector<int64_t>{1, 3, 4, 7, 9, 11, 12, 3}));
    EXPECT_EQ(notice_titles(*r.frontend), std::vector<std::string>{"Boss training: Acridoidea"});
    EXPECT_EQ(report_strings(*r.frontend, "stack"), (std::vector<std::string>{"start_screen", "main_menu"}));

    ASSERT_NO_FATAL_FAILURE(expect_fresh_figures("arcade", r));
    const game_figures_t& g = r.figures;
    EXPECT_GT(g.player_bullets, 0u) << g.text;
    EXPECT_GT(g.enemy_bullets, 0u) << g.text;
    EXPECT_EQ(g.rewinds, 1u) << g.text;
    EXPECT_GT(g.snapshots, 0u) << g.text;
    // The line ends with the content found damaged (none) and where the profile went.
    EXPECT_NE(r.result.out.find("; 0 content files damaged; profile saved to " + runner.profile_path().string() +
                                " and " + (runner.root() / "cloud" / "kelodravvn.bin").string() + "\n"),
              std::string::npos)
        << r.result.out;
    // The README shows this very line, and so does every page that shows it.
    const std::vector<std::string> documented = documented_closing_lines();
    ASSERT_FALSE(documented.empty());
    for (const std::string& line : documented)
        EXPECT_EQ(r.result.out.substr(0, r.result.out.find("; profile saved to ")), line);

    // Every stage frame that spawned no clone allocated nothing, and the run kept within its memory.
    ASSERT_TRUE(r.frame);
    EXPECT_GT(report_member(*r.frame, "frames_without_clones"), 1000);
    EXPECT_EQ(report_member(*r.frame, "allocating_frames"), 0) << report_member(*r.frame, "allocations")
                                                               << " allocations";
    // Each stage frame was timed (its pass to the next one's start); the figures themselves are the
    // machine's, so only their order is checked.
    const json_value_t* timing = r.frame->find(stringhash("timing"));
    ASSERT_TRUE(timing && timing->object());
    EXPECT_EQ(report_member(*timing->object(), "frames_timed"), report_member(*r.frame, "stage_frames"));
    auto figure = [&](const char* summary, const char* key) {
        const json_value_t* s = timing->object()->find(stringhash(summary));
        const json_value_t* v = s && s->object() ? s->object()->find(stringhash(key)) : nullptr;
        return v ? v->as_float() : -1.0f;
    };
    EXPECT_GT(figure("wall_us", "median"), 0.0f);
    EXPECT_GE(figure("wall_us", "max"), figure("wall_us", "p99"));
    EXPECT_GE(figure("wall_us", "p99"), figure("wall_us", "median"));
    EXPECT_GT(figure("main_cpu_us", "mean"), 0.0f);
    EXPECT_GE(figure("worker_cpu_us", "mean"), 0.0f);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's shadow memory and its instrumented program are resident too: the heap's peak, beside
    // the rewind's static store of 66 MiB, stands for what the program holds.
    EXPECT_LT(report_member(*r.frame, "peak_heap_kb") + 66 * 1024, 256 * 1024);
#else
    EXPECT_LT(report_member(*r.frame, "peak_memory_kb"), 256 * 1024);
#endif

    // The run's progress reached the profile, though the game asks for its last save (returning to the
    // main menu) a moment before the script ends: read back as the game reads it, both copies hold the
    // arcade stage's bit, the pilot's bit, the flags of a stage and of a run completed, and stage 2 open
    // (content that holds it offers it).
    cPlayerProfileData profile;
    ASSERT_NO_FATAL_FAILURE(read_profile(r, profile));
    const kdr_progress_data_t& progress = profile.progress;
    EXPECT_TRUE(progress.stage_word(1) & (1u << 9)) << "the arcade run's bit of stage 1";
    EXPECT_EQ(std::popcount(progress.pilot_bits()), 1) << "the pilot of the run completed";
    EXPECT_TRUE(progress.test_flag(9)) << "a stage completed";
    EXPECT_TRUE(progress.test_flag(10)) << "a stage completed without a restart";
    EXPECT_TRUE(progress.test_flag(29)) << "an arcade run completed without a continue";
    EXPECT_TRUE(profile.unlock_state.IsStageAvailable(2));

    // Heard throughout: the stage's music, the boss's and the fanfare when it is down, the results'
    // music under the evaluation and a chime with each unlock notice.
    sound_checks::expect_heard_throughout(*r.frontend, sound);

    // The same script, the same run, the same sound.
    const std::string heard = read_file_bytes(sound.string());
    const mode_run_t again = runner.run("arcade");
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    expect_identical_runs(r, again);
    EXPECT_TRUE(read_file_bytes(sound.string()) == heard) << "the second run's sound differs";
}

} // namespace
