// scripts/run as a user runs it from a folder of their own, through scripts/launch (scripts/run builds
// first, then hands over to it) over a build folder that stands for build/release: the program, the
// content tool and a copy of the default content set. Paths the user gives in the environment mean
// the user's folder, while the default run plays in the content's folder, where docs/content.md says the
// game writes its own files. A user's own script plays to its last line; the program's switches pass
// through with or without a mode; boss training stops at once on a profile without a boss; the story's
// unlocks play on a profile of their own and offline without the online service; and scripts/run
// refuses an unknown mode before it builds anything. Every run is headless unless the user's
// environment names a display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "Frontend/data_buffer.h"
#include "Frontend/profile_data.h"
#include "support/scoped_env.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;

// From the start screen up to the main menu's "Exit" (the entry above "Play") and "Yes".
constexpr const char* exit_script = "10 start\n11 -\n40 up\n41 -\n60 a\n61 -\n90 a\n91 -\n";

class KelodravLaunch : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kd_kelodrav_launch_test_" + std::to_string(getpid()));
        fs::remove_all(root_);
        for (const char* folder : {"caller", "runtime", "build"})
            fs::create_directories(root_ / folder);
        fs::create_symlink(KELODRAV_PATH, root_ / "build" / "kelodrav");
        fs::create_symlink(KDTOOL_PATH, root_ / "build" / "kdtool");
        fs::copy(KELODRAV_CONTENT_DIR, content(), fs::copy_options::recursive);
        content_files_ = files(content());
        env_.set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
        // Relative, as a user would give them: the profile and its cloud copy in the caller's folder.
        env_.set("APPDATA", "appdata");
        env_.set("KELODRAV_CLOUD_DIR", "cloud");
        env_.unset("KELODRAV_QUIT_AFTER_FRAMES");
        env_.unset("KELODRAV_INPUT_SCRIPT");
        env_.unset("KELODRAV_LEADERBOARDS");
        // The script asks for headless itself, as a user's environment names no display for it; with no
        // display to open a window on, a run that did not ask would end at once.
        env_.unset("KELODRAV_DISPLAY");
        env_.unset("DISPLAY");
        env_.unset("WAYLAND_DISPLAY");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path content() const { return root_ / "build" / "default_content"; }
    fs::path caller() const { return root_ / "caller"; }
    static std::set<std::string> files(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    }
    tool_result launch(std::vector<std::string> args = {}) {
        args.insert(args.begin(), (root_ / "build").string());
        return run_tool(std::string(KD_SOURCE_DIR) + "/scripts/launch", args, caller().string());
    }

    fs::path root_;
    scoped_env_t env_;
    std::set<std::string> content_files_;
};

// The pad leaves the main menu through "Exit" and "Yes", which saves the profile on the way out.
TEST_F(KelodravLaunch, PathsGivenMeanTheCallersFolder) {
    std::ofstream(caller() / "mypad.txt") << exit_script;
    env_.set("KELODRAV_PAD_SCRIPT", "mypad.txt");
    const std::pair<const char*, const char*> reports[] = {{"KELODRAV_FRAME_REPORT", "fr.json"},
                                                           {"KELODRAV_GPU_REPORT", "gpu.json"},
                                                           {"KELODRAV_SCENE_REPORT", "reports/scenes.json"}};
    fs::create_directories(caller() / "reports");
    for (const auto& [variable, file] : reports)
        env_.set(variable, file);
    const tool_result r = launch();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "run: no memfile.bin in " + caller().string() + ": running the default content in " +
                         content().string() + "\n");
    // The caller's script played, not the content's own (which plays a stage for thousands of frames),
    // and the closing line says where the profile went: the caller's folder, for kdtool to read.
    const unsigned long frames = std::strtoul(r.out.c_str() + std::string("kelodrav: ").size(), nullptr, 10);
    EXPECT_LT(frames, 1000u) << r.out;
    EXPECT_NE(r.out.find(" 0 stages started,"), std::string::npos) << r.out;
    const fs::path profile = caller() / "appdata" / "KeloDravVN.dat";
    const std::string saved = "; profile saved to " + profile.string() + " and " +
                              (caller() / "cloud" / "kelodravvn.bin").string() + "\n";
    ASSERT_GT(r.out.size(), saved.size());
    EXPECT_EQ(r.out.substr(r.out.size() - saved.size()), saved) << r.out;
    EXPECT_EQ(run_tool(KDTOOL_PATH, {"profile", profile.string()}).status, 0);
    for (const auto& [variable, file] : reports)
        EXPECT_TRUE(fs::exists(caller() / file)) << variable;
    // Nothing the user asked for went into the content's folder; the game's own display size did.
    std::set<std::string> expected = content_files_;
    expected.insert("resolution.settings");
    EXPECT_EQ(files(content()), expected);
    for (const std::string& name : files(caller()))
        EXPECT_TRUE((std::set<std::string>{"mypad.txt", "fr.json", "gpu.json", "reports", "appdata", "cloud"}.count(name)))
            << name;
}

// A script the caller names but does not have is looked for in the caller's folder, and said to be
// missing there.
TEST_F(KelodravLaunch, AMissingScriptIsNamedInTheCallersFolder) {
    env_.set("KELODRAV_PAD_SCRIPT", "nothere.txt");
    const tool_result r = launch();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "run: no memfile.bin in " + caller().string() + ": running the default content in " +
                         content().string() + "\nERROR: " + (caller() / "nothere.txt").string() +
                         ":0: cannot read the file\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(files(content()), content_files_);
}

// A mode names a script of the content's play/ folder, which plays in place of any script the caller
// gave; a word that names none (or a path) lists the modes and ends with status 2.
TEST_F(KelodravLaunch, AModePlaysItsScriptAndAnUnknownOneListsTheModes) {
    std::ofstream(content() / "play" / "quick.pad") << exit_script;
    env_.set("KELODRAV_PAD_SCRIPT", "nothere.txt");
    const tool_result r = launch({"quick"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "run: the quick mode of the default content in " + content().string() + "\n");
    EXPECT_LT(std::strtoul(r.out.c_str() + std::string("kelodrav: ").size(), nullptr, 10), 1000u) << r.out;

    for (const char* mode : {"nosuchmode", "../play/quick", "quick.pad"}) {
        SCOPED_TRACE(mode);
        const tool_result u = launch({mode});
        EXPECT_EQ(u.status, 2);
        EXPECT_EQ(u.out, "");
        EXPECT_EQ(u.err.rfind("run: no mode \"" + std::string(mode) + "\"; the modes are:\n", 0), 0u) << u.err;
        for (const char* listed : {"  arcade\n", "  menus\n", "  quick\n", "  story\n"})
            EXPECT_NE(u.err.find(listed), std::string::npos) << u.err;
    }
}

// A first argument starting with "/" is a switch of the program, not a mode: it passes through, with
// or without a mode before it.
TEST_F(KelodravLaunch, TheProgramsSwitchesPassThroughWithOrWithoutAMode) {
    std::ofstream(content() / "play" / "quick.pad") << exit_script;
    std::ofstream(caller() / "mypad.txt") << exit_script;
    env_.set("KELODRAV_PAD_SCRIPT", "mypad.txt");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/forcewidth:640"}, std::vector<std::string>{"quick", "/forcewidth:640", "/forceaa:0"}}) {
        SCOPED_TRACE(args[0]);
        const tool_result r = launch(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("no mode"), std::string::npos) << r.err;
        EXPECT_LT(std::strtoul(r.out.c_str() + std::string("kelodrav: ").size(), nullptr, 10), 1000u) << r.out;
    }
}

// A user's own pad script plays to its last line, however long: the frame limit only bounds a run
// that hangs (30000 frames past the script's last update).
TEST_F(KelodravLaunch, AUsersOwnPadScriptPlaysToItsLastLine) {
    // Through the start screen into the main menu, where it idles until its last line at update 5000.
    std::ofstream(caller() / "mypad.txt") << "10 start\n11 -\n5000 -\n";
    env_.set("KELODRAV_PAD_SCRIPT", "mypad.txt");
    const tool_result r = launch();
    ASSERT_EQ(r.status, 0) << r.err;
    // Its updates, and the frames the logos drew while the data loaded.
    const unsigned long frames = std::strtoul(r.out.c_str() + std::string("kelodrav: ").size(), nullptr, 10);
    EXPECT_GT(frames, 5000u) << r.out;
    EXPECT_LT(frames, 6000u) << r.out;
}

// Boss training needs a boss: on a profile without the reef's it stops before the program starts,
// with one line saying so and status 3; with it, the mode plays.
TEST_F(KelodravLaunch, BossTrainingOnAProfileWithoutABossStopsAtOnce) {
    const tool_result r = launch({"boss-training"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "run: boss-training needs the reef's boss unlocked in the profile in " + (caller() / "appdata").string() +
                         ", as beating it in an arcade or score-attack run leaves it (scripts/run, scripts/run score-attack)\n");
    EXPECT_EQ(files(content()), content_files_);

    // A profile with the reef's boss (as the game writes one) lets it start; the frame limit ends it.
    cPlayerProfileData data;
    data.unlock_state.SetBit(cUnlockState::first_boss_bit + 1);
    cDataBuffer buffer;
    data.Serialise(buffer);
    fs::create_directories(caller() / "appdata");
    std::ofstream(caller() / "appdata" / "KeloDravVN.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(buffer.bytes()), std::streamsize(buffer.length()));
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "5");
    const tool_result played = launch({"boss-training"});
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.err, "run: the boss-training mode of the default content in " + content().string() + "\n");
}

// The story's unlocks play on a profile of their own, made afresh for each run beside the user's, which
// stays as it was; offline plays with the online service's sign-in refused, before whatever faults the
// user names.
TEST_F(KelodravLaunch, StoryUnlocksPlaysOnAProfileOfItsOwnAndOfflineWithoutTheService) {
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "5");
    const fs::path own = caller() / "appdata" / "KeloDravVN.story-unlocks";
    fs::create_directories(own);
    std::ofstream(own / "left.txt") << "from an earlier run";
    const tool_result r = launch({"story-unlocks"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "run: story-unlocks plays on a profile of its own in " + own.string() +
                         ", the story's chapters II to VII (which the default content lacks) completed on normal\n"
                         "run: the story-unlocks mode of the default content in " + content().string() + "\n");
    EXPECT_FALSE(fs::exists(own / "left.txt"));
    EXPECT_FALSE(fs::exists(caller() / "appdata" / "KeloDravVN.dat"));
    const std::string image = read_file_bytes((own / "KeloDravVN.dat").string());
    cPlayerProfileData data;
    ASSERT_TRUE(data.Parse(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
    for (int32_t stage = 2; stage <= 7; ++stage)
        EXPECT_EQ(data.progress.stage_word(stage) & 0x28u, 0x28u) << stage;

    // The user's faults come after the refused sign-in: here the second entry is the one it cannot read.
    env_.set("KELODRAV_ONLINE_FAULTS", "file_read:bogus");
    const tool_result offline = launch({"offline"});
    EXPECT_EQ(offline.status, 0) << offline.err;
    EXPECT_NE(offline.err.find("online faults: KELODRAV_ONLINE_FAULTS: entry 2: the outcome \"bogus\""),
              std::string::npos)
        << offline.err;
}

// scripts/run looks at its mode before it builds: an unknown one lists the modes (of the sources'
// content) and ends with status 2 with nothing but a shell, dirname and sort to run.
TEST_F(KelodravLaunch, RunRefusesAnUnknownModeBeforeBuilding) {
    const fs::path bin = root_ / "bin";
    fs::create_directories(bin);
    for (const char* tool : {"bash", "dirname", "sort"})
        for (const char* folder : {"/usr/bin/", "/bin/"})
            if (fs::exists(std::string(folder) + tool) && !fs::exists(bin / tool))
                fs::create_symlink(std::string(folder) + tool, bin / tool);
    env_.set("PATH", bin.string());
    const tool_result r = run_tool(std::string(KD_SOURCE_DIR) + "/scripts/run", {"nosuchmode"}, caller().string());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("run: no mode \"nosuchmode\"; the modes are:\n", 0), 0u) << r.err;
    for (const char* listed : {"  arcade\n", "  boss-training\n", "  menus\n", "  versus\n"})
        EXPECT_NE(r.err.find(listed), std::string::npos) << r.err;
}

} // namespace
