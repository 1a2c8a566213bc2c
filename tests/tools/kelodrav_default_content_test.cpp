// The default run: the content set the build makes (content/) run as scripts/run runs it, from a
// folder of its own. The logo screen shows while the data package loads, then the main menu with its
// spinning model, light, particles, music and a panel holding a text box and a menu. The device
// accepts every call, counts no misuse and has every object back at the end, and the program's
// summary line tells the same as its reports.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Json/json_value.h"
#include "Json/stringhash.h"
#include "Platform/Gpu/gpu_types.h"
#include "support/scoped_env.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;

class KelodravDefaultContent : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kd_kelodrav_default_content_test_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "run");
        fs::create_directories(root_ / "runtime");
        env_.set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
        // The profile and its cloud copy stay in the test's folder.
        env_.set("APPDATA", (root_ / "appdata").string());
        env_.set("KELODRAV_CLOUD_DIR", (root_ / "cloud").string());
        for (const char* package : {"memfile.bin", "render.bin", "gui_loading_logos_zkw.bin", "kelodrav_data.bin"})
            fs::copy_file(fs::path(KELODRAV_CONTENT_DIR) / package, root_ / "run" / package);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::unique_ptr<json_object_t> report(const char* name) { return read_json_report((root_ / name).string()); }

    fs::path root_;
    scoped_env_t env_;
};

uint64_t member(const json_object_t& o, const char* key) {
    const json_value_t* v = o.find(stringhash(key));
    return v && v->kind() == json_kind_int ? uint64_t(v->as_uint()) : ~uint64_t(0);
}

struct target_t {
    uint64_t width, height, format, draws;
};

std::vector<target_t> targets_of(const json_object_t& gpu) {
    std::vector<target_t> targets;
    const json_value_t* list = gpu.find(stringhash("targets"));
    if (list && list->array())
        for (const json_value_t& t : list->array()->elements)
            if (const json_object_t* o = t.object())
                targets.push_back({member(*o, "width"), member(*o, "height"), member(*o, "format"), member(*o, "draws")});
    return targets;
}

// The draws into the n-th target (in order of first draw) of that size and format; 0 when there is none.
uint64_t draws_into(const std::vector<target_t>& targets, uint64_t width, uint64_t height, uint64_t format,
                    int n = 0) {
    for (const target_t& t : targets)
        if (t.width == width && t.height == height && t.format == format && n-- == 0)
            return t.draws;
    return 0;
}

TEST_F(KelodravDefaultContent, ShowsTheLogosThenDrawsTheMainMenuAndReleasesEverything) {
    // Enough frames for the logo sequence and a stretch of the main menu.
    constexpr uint64_t frames = 360;
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", std::to_string(frames));
    env_.set("KELODRAV_GPU_REPORT", (root_ / "gpu.json").string());
    env_.set("KELODRAV_AUDIO_REPORT", (root_ / "audio.json").string());
    env_.set("KELODRAV_SCENE_REPORT", (root_ / "scenes.json").string());
    tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");

    std::unique_ptr<json_object_t> gpu = report("gpu.json");
    ASSERT_TRUE(gpu);
    // The limit counts main-loop frames; the frames drawn behind the logos while the data loads come on top.
    const uint64_t presented = member(*gpu, "frames_presented");
    EXPECT_GE(presented, frames);
    EXPECT_EQ(member(*gpu, "objects_alive"), 0u);
    EXPECT_EQ(member(*gpu, "device_losses"), 0u);
    EXPECT_EQ(member(*gpu, "refused_calls"), 0u);
    EXPECT_EQ(member(*gpu, "misuses"), 0u);

    // Every frame of the main menu draws the cube once into the shadow map, and never into the depth
    // texture, which no shader of the default content reads; the main colour takes, in the menu, the
    // cube and the particles' one batch, and never the soft particles' upscale, as none is drawn and it
    // would add only the cleared soft target's zeros; the final image (drawn first: the main colour is
    // not drawn while the logos show) takes the composite every frame, the logo screen's backdrop and
    // logo while they show, and in the menu four GUI draws: the panel, the text box, the start screen's
    // text and its fading cover. The closed screens (the menus, the arcade
    // run's choices, the dialog box and the information screens the main menu merges) wait inactive
    // beside the screen and draw nothing.
    const std::vector<target_t> targets = targets_of(*gpu);
    const uint64_t menu_frames = draws_into(targets, 4096, 4096, platform::gpu_fmt::null_target);
    // The logos play out behind the loading tick, so every main-loop frame draws the menu.
    EXPECT_EQ(menu_frames, frames);
    EXPECT_GT(presented, menu_frames);
    EXPECT_EQ(draws_into(targets, 1920, 1080, platform::gpu_fmt::null_target), 0u);
    EXPECT_EQ(draws_into(targets, 1920, 1080, platform::gpu_fmt::a8r8g8b8, 1), 2 * menu_frames);
    const uint64_t final_image = draws_into(targets, 1920, 1080, platform::gpu_fmt::a8r8g8b8, 0);
    EXPECT_GE(final_image, presented + 4 * menu_frames); // and the logo screen before
    // The start screen takes input from the first frame, so the mouse cursor shows for its idle time
    // (wall-clock milliseconds): at most once a frame.
    EXPECT_LE(final_image, presented + 5 * menu_frames + 2 * (presented - menu_frames));

    // The data package's 41 sounds (the menu's music and its nine menu sounds, the results' music, the
    // evaluation's tick and grade and the unlock notices' chime, the stage's six: its music, the boss's,
    // the fanfare, the surf, the explosion and the alarm, the story's music and the voice-overs of its
    // eight monologues and two attract texts, in English and in the original) were made as it loaded;
    // the music was started by the frontend as the start screen came; all were released with
    // everything before the system closed. The groups hold the profile's default volumes (music, voice and effects at 0.60, the menu sounds
    // at 0.20).
    EXPECT_EQ(read_file_bytes((root_ / "audio.json").string()),
              "{\"sounds_created\": 41, \"sounds_alive\": 0, \"channels_started\": 1, \"channels_playing\": 0, "
              "\"groups\": [{\"name\": \"master\", \"volume\": 1.00}, {\"name\": \"music\", \"volume\": 0.60}, "
              "{\"name\": \"music_code\", \"volume\": 1.00}, {\"name\": \"local_music\", \"volume\": 1.00}, "
              "{\"name\": \"voice_code\", \"volume\": 1.00}, {\"name\": \"voice\", \"volume\": 0.60}, "
              "{\"name\": \"effect\", \"volume\": 0.60}, {\"name\": \"effect_code_nonplayer\", \"volume\": 1.00}, "
              "{\"name\": \"effect_code_player\", \"volume\": 1.00}, {\"name\": \"menusound\", \"volume\": 0.20}]}\n");

    // The main menu, whole and started.
    char menu[96];
    std::snprintf(menu, sizeof menu, "{\"scenes\": [{\"name\": \"0x%08x\", \"entities\": 1593, \"active\": true}]}\n",
                  stringhash("main_menu_scene").value);
    EXPECT_EQ(read_file_bytes((root_ / "scenes.json").string()), menu);

    // The logo scene and the main menu were loaded.
    EXPECT_EQ(r.out, "kelodrav: " + std::to_string(presented) + " frames presented, " +
                         std::to_string(member(*gpu, "draw_calls")) +
                         " draws, 2 scene roots loaded, 41 sounds made, 0 objects alive, 0 calls refused, 0 misuses"
                         "; 0 stages started, 0 finished, score 0, 0 enemies destroyed, 0 bullets fired by the players, "
                         "0 by the enemies, 0 rewinds used, 0 snapshots saved; 0 content files damaged; profile not "
                         "saved\n");
}

} // namespace
