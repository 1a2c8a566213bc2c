// The default run plays the game: the content set the build makes, played by its own pad script as
// scripts/run plays it. The script presses start, walks the menus into an arcade run (ship, pilot, the
// rewinding gunner, chronome, difficulty), flies the stage (moving, firing, taking hits, rewinding once,
// picking up a power-up, firing the secondary weapon), and after the evaluation the run returns to the
// main menu; the program ends once the script's last line has been played. The device and the audio
// system have everything back, the stage frames that spawn no clone allocate nothing, and a second run
// of the same script tells the same game figures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Json/json_value.h"
#include "Json/stringhash.h"
#include "support/scoped_env.h"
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
        fs::copy_file(fs::path(KELODRAV_CONTENT_DIR) / "pad_script.txt", root_ / "run" / "pad_script.txt");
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

// The game's part of the closing line, between the device's and the content's.
struct game_figures_t {
    std::string text;
    unsigned started = 0, finished = 0, rewinds = 0;
    int64_t score = -1;
    uint64_t destroyed = 0, player_bullets = 0, enemy_bullets = 0, snapshots = 0;
};

// The eight numbers of "N stage(s) started, N finished, score N, N enem(y|ies) destroyed, N bullet(s)
// fired by the players, N by the enemies, N rewind(s) used, N snapshot(s) saved", in that order.
bool parse_figures(const std::string& out, game_figures_t& g) {
    const size_t at = out.find("; ");
    if (at == std::string::npos)
        return false;
    g.text = out.substr(at + 2, out.find("; ", at + 2) - at - 2);
    while (!g.text.empty() && g.text.back() == '\n')
        g.text.pop_back();
    std::vector<int64_t> numbers;
    std::istringstream words(g.text);
    for (std::string word; words >> word;) {
        if (!word.empty() && word.back() == ',')
            word.pop_back();
        char* end = nullptr;
        const long long n = std::strtoll(word.c_str(), &end, 10);
        if (!word.empty() && *end == '\0')
            numbers.push_back(n);
    }
    if (numbers.size() != 8 || g.text.find(" by the enemies, ") == std::string::npos)
        return false;
    g.started = unsigned(numbers[0]);
    g.finished = unsigned(numbers[1]);
    g.score = numbers[2];
    g.destroyed = uint64_t(numbers[3]);
    g.player_bullets = uint64_t(numbers[4]);
    g.enemy_bullets = uint64_t(numbers[5]);
    g.rewinds = unsigned(numbers[6]);
    g.snapshots = uint64_t(numbers[7]);
    return true;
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
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's shadow memory and its instrumented program are resident too: the heap's peak, beside
    // the rewind's static store of 66 MiB, stands for what the program holds.
    EXPECT_LT(member(*frames, "peak_heap_kb") + 66 * 1024, 256 * 1024);
#else
    EXPECT_LT(member(*frames, "peak_memory_kb"), 256 * 1024);
#endif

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
