// The default run plays the game: the content set the build makes, played by its own pad script as
// scripts/run plays it. The script presses start, walks the menus into an arcade run (ship, pilot, the
// rewinding gunner, chronome, difficulty), flies the stage (moving, firing, taking hits, rewinding once,
// picking up a power-up, firing the secondary weapon), and after the evaluation the run returns to the
// main menu; the program ends once the script's last line has been played, and the profile holds the
// run's progress, its last save written as the program ends. The device and the audio
// system have everything back, the stage frames that spawn no clone allocate nothing, and a second run
// of the same script tells the same game figures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Frontend/profile_data.h"
#include "Frontend/profile_image_check.h"
#include "Game/Scene/progress_data.h"
#include "Json/json_value.h"
#include "Json/stringhash.h"
#include "support/scoped_env.h"
#include "mode_run.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;

// Only a run that hangs meets it: the script ends the run well before.
constexpr int frame_limit = 30000;

class KelodravGame : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kd_kelodrav_game_test_" + std::to_string(getpid()));
        prepare_run_folders(root_, env_);
        env_.set("KELODRAV_QUIT_AFTER_FRAMES", std::to_string(frame_limit));
        env_.set("KELODRAV_PAD_SCRIPT", (root_ / "run" / "pad_script.txt").string());
        const std::pair<const char*, const char*> reports[] = {{"KELODRAV_FRONTEND_REPORT", "frontend"},
                                                               {"KELODRAV_GPU_REPORT", "gpu"},
                                                               {"KELODRAV_AUDIO_REPORT", "audio"},
                                                               {"KELODRAV_FRAME_REPORT", "frame"}};
        for (const auto& [key, name] : reports)
            env_.set(key, (root_ / (std::string(name) + ".json")).string());
        fs::copy_file(fs::path(KELODRAV_CONTENT_DIR) / "play" / "arcade.pad", root_ / "run" / "pad_script.txt");
    }
    void TearDown() override { fs::remove_all(root_); }

    tool_result run() { return run_tool(KELODRAV_PATH, {}, (root_ / "run").string()); }
    std::unique_ptr<json_object_t> report(const char* name) {
        return read_json_report((root_ / (std::string(name) + ".json")).string());
    }

    fs::path root_;
    scoped_env_t env_;
};

int64_t member(const json_object_t& o, const char* key) {
    const json_value_t* v = o.find(stringhash(key));
    return v && v->kind() == json_kind_int ? int64_t(v->as_int()) : -1;
}

// Column n of each [update, ...] row of an array member.
std::vector<int64_t> column(const json_object_t& o, const char* key, size_t n) {
    std::vector<int64_t> out;
    const json_value_t* v = o.find(stringhash(key));
    if (v && v->array())
        for (const json_value_t& row : v->array()->elements)
            if (row.array() && row.array()->elements.size() > n)
                out.push_back(row.array()->elements[n].kind() == json_kind_int ? int64_t(row.array()->elements[n].as_int())
                                                                                : -1);
    return out;
}

std::vector<std::string> strings(const json_object_t& o, const char* key) {
    std::vector<std::string> out;
    const json_value_t* v = o.find(stringhash(key));
    if (v && v->array())
        for (const json_value_t& e : v->array()->elements)
            out.push_back(e.string() ? *e.string() : "<none>");
    return out;
}

TEST_F(KelodravGame, TheScriptedRunPlaysAnArcadeStageAndReturnsToTheMainMenu) {
    const tool_result r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    std::unique_ptr<json_object_t> gpu = report("gpu");
    ASSERT_TRUE(gpu);
    EXPECT_LT(member(*gpu, "frames_presented"), frame_limit); // ended by the script, not the limit
    EXPECT_EQ(member(*gpu, "objects_alive"), 0);
    EXPECT_EQ(member(*gpu, "refused_calls"), 0);
    EXPECT_EQ(member(*gpu, "misuses"), 0);
    std::unique_ptr<json_object_t> audio = report("audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ(member(*audio, "sounds_alive"), 0);

    // Start screen, main menu, the stage loading and played, its evaluation, the unlock notice of the
    // arcade run completed, and back to the main menu.
    std::unique_ptr<json_object_t> frontend = report("frontend");
    ASSERT_TRUE(frontend);
    EXPECT_EQ(column(*frontend, "states", 1), (std::vector<int64_t>{1, 3, 4, 7, 9, 11, 12, 3}));
    EXPECT_EQ(strings(*frontend, "stack"), (std::vector<std::string>{"start_screen", "main_menu"}));

    game_figures_t g;
    ASSERT_TRUE(parse_figures(r.out, g)) << r.out;
    EXPECT_EQ(g.started, 1u) << g.text;
    EXPECT_EQ(g.finished, 1u) << g.text;
    EXPECT_GT(g.score, 0) << g.text;
    EXPECT_GT(g.destroyed, 0u) << g.text;
    EXPECT_GT(g.player_bullets, 0u) << g.text;
    EXPECT_GT(g.enemy_bullets, 0u) << g.text;
    EXPECT_EQ(g.rewinds, 1u) << g.text;
    EXPECT_GT(g.snapshots, 0u) << g.text;
    // The line ends with the content found damaged (none) and where the profile went.
    EXPECT_NE(r.out.find("; 0 content files damaged; profile saved to " + (root_ / "appdata" / "KeloDravVN.dat").string() +
                         " and " + (root_ / "cloud" / "kelodravvn.bin").string() + "\n"),
              std::string::npos)
        << r.out;

    // Every stage frame that spawned no clone allocated nothing, and the run kept within its memory.
    std::unique_ptr<json_object_t> frames = report("frame");
    ASSERT_TRUE(frames);
    EXPECT_GT(member(*frames, "frames_without_clones"), 1000);
    EXPECT_EQ(member(*frames, "allocating_frames"), 0) << member(*frames, "allocations") << " allocations";
    // Each stage frame was timed (its pass to the next one's start); the figures themselves are the
    // machine's, so only their order is checked.
    const json_value_t* timing = frames->find(stringhash("timing"));
    ASSERT_TRUE(timing && timing->object());
    EXPECT_EQ(member(*timing->object(), "frames_timed"), member(*frames, "stage_frames"));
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
    EXPECT_LT(member(*frames, "peak_heap_kb") + 66 * 1024, 256 * 1024);
#else
    EXPECT_LT(member(*frames, "peak_memory_kb"), 256 * 1024);
#endif

    // The run's progress reached the profile, though the game asks for its last save (returning to the
    // main menu) a moment before the script ends: read back as the game reads it, both copies hold the
    // arcade stage's bit, the pilot's bit, the flags of a stage and of a run completed, and stage 2 open.
    const std::string local = read_file_bytes((root_ / "appdata" / "KeloDravVN.dat").string());
    EXPECT_EQ(read_file_bytes((root_ / "cloud" / "kelodravvn.bin").string()), local);
    const auto* image = reinterpret_cast<const uint8_t*>(local.data());
    EXPECT_EQ(check_profile_image(image, local.size()).status, profile_image_status::whole);
    cPlayerProfileData profile;
    ASSERT_TRUE(profile.Parse(image, local.size()));
    const kdr_progress_data_t& progress = profile.progress;
    EXPECT_TRUE(progress.stage_word(1) & (1u << 9)) << "the arcade run's bit of stage 1";
    EXPECT_EQ(std::popcount(progress.pilot_bits()), 1) << "the pilot of the run completed";
    EXPECT_TRUE(progress.test_flag(9)) << "a stage completed";
    EXPECT_TRUE(progress.test_flag(10)) << "a stage completed without a restart";
    EXPECT_TRUE(progress.test_flag(29)) << "an arcade run completed without a continue";
    EXPECT_TRUE(profile.unlock_state.IsStageAvailable(2));

    // The same script, the same game.
    fs::remove_all(root_ / "appdata");
    fs::remove_all(root_ / "cloud");
    const tool_result again = run();
    ASSERT_EQ(again.status, 0) << again.err;
    game_figures_t second;
    ASSERT_TRUE(parse_figures(again.out, second)) << again.out;
    EXPECT_EQ(second.text, g.text);
}

} // namespace
