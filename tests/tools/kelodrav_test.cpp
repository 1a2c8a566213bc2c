#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>
#include <utility>

#include "Core/file_fixture.h"
#include "Json/stringhash.h"
#include "Platform/Audio/mp3_writer.h"
#include "documents.h"
#include "support/scoped_env.h"
#include "tool_runner.h"

extern char** environ;

namespace {

// What a content folder without the main menu's scene says once, as the first update loads it.
const std::string no_menu_told =
    "scene switch: \"scenes/guiscene_mainmenu\" could not be loaded (missing or damaged); it is left out\n";

// What a run stopped from outside has said: the missing main menu, or nothing when it was stopped before
// its first update.
bool at_most_the_missing_menu(const std::string& said) { return said.empty() || said == no_menu_told; }

// Each test runs the program in a folder of its own that holds the least content, a file table of one
// note and no scene, with a runtime folder of its own for the instance guard.
class Kelodrav : public testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("kd_kelodrav_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(root_ / "run");
        std::filesystem::create_directories(root_ / "runtime");
        const std::vector<uint8_t> table = make_package({{"notes/a.txt", "a note"}});
        std::ofstream(root_ / "run" / "memfile.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
        env_.set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
        // The profile and its cloud copy stay in the test's folder.
        env_.set("APPDATA", (root_ / "appdata").string());
        env_.set("KELODRAV_CLOUD_DIR", (root_ / "cloud").string());
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Starts the program without waiting for it; its output goes to files in the root.
    pid_t start(const std::string& name) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (root_ / (name + ".out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, (root_ / (name + ".err")).c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addchdir_np(&actions, (root_ / "run").c_str());
        char* argv[] = {const_cast<char*>(KELODRAV_PATH), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, KELODRAV_PATH, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    static int wait_for(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // data/stage.json becomes the main menu's scene beside arcade-mode global data, and data/ the
    // program's file table.
    void pack_stage_as_main_menu() {
        std::ofstream(root_ / "data" / "global.json") << R"({"kdr_global_data_t": {"game_mode": 0}})";
        for (const auto& [json, scene] :
             {std::pair{"stage", "guiscene_mainmenu"}, std::pair{"global", "global_data"}}) {
            const std::filesystem::path from = root_ / "data" / (std::string(json) + ".json");
            tool_result made = run_tool(
                KDTOOL_PATH,
                {"json2bson", from.string(), (root_ / "data" / "scenes" / (std::string(scene) + ".bson")).string()});
            ASSERT_EQ(made.status, 0) << made.err;
            std::filesystem::remove(from);
        }
        ASSERT_EQ(
            run_tool(KDTOOL_PATH, {"memfile", (root_ / "data").string(), (root_ / "run" / "memfile.bin").string()})
                .status,
            0);
    }
    std::string output(const std::string& name) {
        std::ifstream f(root_ / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // True once some process holds the program's guard (asked without taking it).
    bool guard_held() const {
        int fd = open((root_ / "runtime" / "Kelo Drav VN.lock").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        close(fd);
        return held;
    }
    // Waits for the first copy to reach its guard: a start-up condition, not a timing assumption.
    bool wait_until_guard_held() const {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!guard_held()) {
            if (std::chrono::steady_clock::now() > give_up)
                return false;
            sched_yield();
        }
        return true;
    }

    std::filesystem::path root_;
    scoped_env_t env_;
};

TEST_F(Kelodrav, HeadlessRunEndsAfterTheFrameLimit) {
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "5");
    env_.set("KELODRAV_SCENE_REPORT", (root_ / "scenes.json").string());
    tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, no_menu_told);
    // With no scene to load it still presents its frames, and says so.
    EXPECT_EQ(r.out, "kelodrav: 5 frames presented, 0 draws, 0 scene roots loaded, 0 sounds made, 0 objects alive, "
                     "0 calls refused, 0 misuses"
                         "; 0 stages started, 0 finished, score 0, 0 enemies destroyed, 0 bullets fired by the players, "
                         "0 by the enemies, 0 rewinds used, 0 snapshots saved; 0 content files damaged; profile not "
                         "saved\n");
    // It writes nothing into its folder but the display size the device chose: the desktop's.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(root_ / "run"))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"memfile.bin", "resolution.settings"}));
    EXPECT_EQ(output("run/resolution.settings"), "width=1920\nheight=1080\n");
    EXPECT_EQ(output("scenes.json"), "{\"scenes\": [null]}\n"); // no main menu to load
}

// A played pad script ends the run; the frame limit is left to bound a hang. A line it cannot read ends
// the program before it starts, naming the file and the line.
TEST_F(Kelodrav, APadScriptEndsTheRunOnceItsLastLineIsPlayed) {
    const std::string script = (root_ / "pads.txt").string();
    env_.set("KELODRAV_PAD_SCRIPT", script);
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "100000");
    std::ofstream(script) << "# start, then let go\n1 start\n3 -\n";
    tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, no_menu_told);
    const unsigned long frames = std::strtoul(r.out.c_str() + std::strlen("kelodrav: "), nullptr, 10);
    EXPECT_EQ(r.out.rfind("kelodrav: ", 0), 0u) << r.out;
    EXPECT_GE(frames, 4u) << r.out;
    EXPECT_LT(frames, 100u) << r.out;

    std::ofstream(script) << "1 start\n3 - 0 0 0 40000 0 0\n";
    r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: " + script + ":2: number out of range: 40000\n");
    EXPECT_EQ(r.out, "");

    // A file that is no script (a zip archive's header, a terminal's escapes) is shown escaped: the
    // user's terminal is neither cleared nor recoloured.
    const char not_a_script[] = "PK\x03\x04\x14\x00\x1b[2J\x1b[31m -\n";
    std::ofstream(script, std::ios::binary) << std::string(not_a_script, sizeof not_a_script - 1);
    r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: " + script + ":1: not a number: PK\\x03\\x04\\x14\\x00\\x1b[2J\\x1b[31m\n");
}

// A script with nothing to play is refused at start-up like an unreadable one, rather than ending the
// run after its first update with no word.
TEST_F(Kelodrav, AnEmptyScriptIsRefusedAtStartUp) {
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "100000");
    const std::string script = (root_ / "script.txt").string();
    struct {
        const char* variable;
        const char* text;
        std::string message;
    } cases[] = {
        {"KELODRAV_PAD_SCRIPT", "", "ERROR: " + script + ":0: the script has no lines\n"},
        {"KELODRAV_PAD_SCRIPT", "# nothing yet\n\n",
         "ERROR: " + script + ":0: the script has no lines but blank lines and comments\n"},
        {"KELODRAV_INPUT_SCRIPT", "", "ERROR: " + script + ":0: the script has no lines\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable + std::string(" ") + c.text);
        scoped_env_t env;
        env.set(c.variable, script);
        std::ofstream(script) << c.text;
        const tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
}

// The program runs on past a switch or a settings key it cannot use, as it always did, but says so: a
// line each on standard error, before anything else, and the bytes of a file escaped.
TEST_F(Kelodrav, IgnoredSwitchesAndSettingsKeysAreTold) {
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "2");
    std::ofstream(root_ / "run" / "kelodravvn.settings") << "skip_logos=1\nforce_widht=640\n\x1b[2J=1\n";
    const tool_result r = run_tool(KELODRAV_PATH, {"/forcewidth:-5", "/forcewidht:640", "/forceaa:4"},
                                   (root_ / "run").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "kelodrav: \"/forcewidth:-5\": a size cannot be negative; taken as 0 (not forced)\n"
                     "kelodrav: \"/forcewidht:640\" is not a switch; ignored (kelodrav --help lists them)\n"
                     "kelodrav: kelodravvn.settings: unknown key \"\\x1b[2J\" ignored\n"
                     "kelodrav: kelodravvn.settings: unknown key \"force_widht\" ignored\n" +
                         no_menu_told);
    EXPECT_EQ(r.out.rfind("kelodrav: 2 frames presented", 0), 0u) << r.out;
}

// Help is an answer: the command line and every variable of the environment the README and docs/
// list, on standard output, status 0, and nothing started or written. An option it does not know is a
// mistake (status 2); the game's own switches start with '/'.
TEST_F(Kelodrav, HelpListsTheCommandLineAndAnUnknownOptionIsRefused) {
    std::set<std::string> variables;
    for (const document_t& document : project_documents()) {
        const std::string& text = document.text;
        for (size_t at = text.find("`KELODRAV_"); at != std::string::npos; at = text.find("`KELODRAV_", at + 1))
            variables.insert(text.substr(at + 1, text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", at + 1) - at - 1));
    }
    ASSERT_GE(variables.size(), 9u);
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "5"); // a run, were it started, would end
    for (const char* flag : {"--help", "-h"}) {
        const tool_result r = run_tool(KELODRAV_PATH, {"/forceaa:2", flag}, (root_ / "run").string());
        EXPECT_EQ(r.status, 0) << flag;
        EXPECT_EQ(r.err, "") << flag;
        EXPECT_EQ(r.out.rfind("usage: kelodrav [OPTION...] [SWITCH...] [CONTENT_FOLDER]\n", 0), 0u) << r.out;
        for (const std::string& v : variables)
            EXPECT_NE(r.out.find("  " + v + "="), std::string::npos) << v;
        for (const char* v : {"APPDATA", "XDG_DATA_HOME", "LC_ALL", "XDG_RUNTIME_DIR", "/forcewidth:N"})
            EXPECT_NE(r.out.find(v), std::string::npos) << v;
    }
    for (const char* option : {"--frobnicate", "-x", "--"}) {
        const tool_result r = run_tool(KELODRAV_PATH, {option, "--help"}, (root_ / "run").string());
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_EQ(r.err, "kelodrav: unknown option '" + std::string(option) +
                             "' (kelodrav --help lists the command line)\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_ / "run"), {}), 1); // the table alone
    EXPECT_FALSE(std::filesystem::exists(root_ / "appdata"));
}

// Damaged content is told on standard error (the file, the byte, what is loaded of it) and counted in
// the closing line; the run goes on with what loaded.
TEST_F(Kelodrav, DamagedContentIsToldAndCounted) {
    const std::vector<uint8_t> table = make_package({{"notes/a.txt", "first note"}, {"notes/b.txt", "second note"}});
    const size_t second = 20 + size_t(table[16]);
    const uint32_t stored = table[second + 16];
    const auto put = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream(root_ / "run" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "2");
    const std::string summary_end = " 0 snapshots saved; ";
    // With its content damaged, the main menu's scene is missing too, and the scene switch says so.
    const std::string& no_menu = no_menu_told;
    struct {
        std::vector<uint8_t> memfile, render;
        std::string err, damaged;
    } cases[] = {
        {std::vector<uint8_t>(table.begin(), table.end() - 1), {},
         "kelodrav: memfile.bin: entry at byte offset " + std::to_string(second) + ": stored size " +
             std::to_string(stored) + " runs past the end (" + std::to_string(stored - 1) +
             " bytes left); 1 entry of it is loaded\n",
         "1 content file damaged; profile not saved\n"},
        {{}, {},
         "kelodrav: memfile.bin: the file is empty; nothing of it is loaded\n",
         "1 content file damaged; profile not saved\n"},
        {table, std::vector<uint8_t>(table.begin(), table.begin() + 9),
         "kelodrav: render.bin: entry at byte offset 0: header cut short (9 of 20 bytes); nothing of it is loaded\n",
         "1 content file damaged; profile not saved\n"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(root_ / "run" / "render.bin");
        put("memfile.bin", c.memfile);
        if (!c.render.empty())
            put("render.bin", c.render);
        const tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err + no_menu);
        EXPECT_EQ(r.out.substr(std::min(r.out.size(), r.out.find(summary_end) + summary_end.size())), c.damaged)
            << r.out;
    }
    // Two damaged files, and an empty package beside them.
    put("memfile.bin", {});
    put("render.bin", {});
    const tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(r.err, "kelodrav: memfile.bin: the file is empty; nothing of it is loaded\n"
                     "kelodrav: render.bin: the file is empty; nothing of it is loaded\n" +
                         no_menu);
    EXPECT_NE(r.out.find("; 2 content files damaged; profile not saved\n"), std::string::npos) << r.out;
}

TEST_F(Kelodrav, HeadlessRunPresentsItsFramesAndReleasesEveryDeviceObject) {
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "7");
    env_.set("KELODRAV_GPU_REPORT", (root_ / "gpu.json").string());
    tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, no_menu_told);
    const std::string report = output("gpu.json");
    EXPECT_NE(report.find("\"frames_presented\": 7,"), std::string::npos) << report;
    EXPECT_NE(report.find("\"objects_alive\": 0,"), std::string::npos) << report;
    EXPECT_NE(report.find("\"device_losses\": 0,"), std::string::npos) << report;
    EXPECT_NE(report.find("\"refused_calls\": 0, \"misuses\": 0}"), std::string::npos) << report;
}

TEST_F(Kelodrav, HeadlessRunWritesTheAudioSummaryWithThePackedSoundLoaded) {
    // A sound in a package loaded after the audio system starts.
    std::filesystem::create_directories(root_ / "data" / "sounds");
    const std::vector<uint8_t> mp3 = platform::mp3_write_silence(4, 44100, 2);
    std::ofstream(root_ / "data" / "sounds" / "shot.mp3", std::ios::binary)
        .write(reinterpret_cast<const char*>(mp3.data()), std::streamsize(mp3.size()));
    tool_result packed =
        run_tool(KDTOOL_PATH, {"pack", (root_ / "data").string(), (root_ / "run" / "gui_texttyper.bin").string()});
    ASSERT_EQ(packed.status, 0) << packed.err;

    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "3");
    env_.set("KELODRAV_AUDIO_REPORT", (root_ / "audio.json").string());
    tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(r.status, 0);
    // Content, but no main menu in it: the switch says so.
    EXPECT_EQ(r.err, "scene switch: \"scenes/guiscene_mainmenu\" could not be loaded (missing or damaged); it is left out\n");
    // Made once, and released with every level before the system closed; without a menu no setting
    // has set a group's volume.
    EXPECT_EQ(output("audio.json"),
              "{\"sounds_created\": 1, \"sounds_alive\": 0, \"channels_started\": 0, \"channels_playing\": 0, "
              "\"groups\": [{\"name\": \"master\", \"volume\": 1.00}, {\"name\": \"music\", \"volume\": 1.00}, "
              "{\"name\": \"music_code\", \"volume\": 1.00}, {\"name\": \"local_music\", \"volume\": 1.00}, "
              "{\"name\": \"voice_code\", \"volume\": 1.00}, {\"name\": \"voice\", \"volume\": 1.00}, "
              "{\"name\": \"effect\", \"volume\": 1.00}, {\"name\": \"effect_code_nonplayer\", \"volume\": 1.00}, "
              "{\"name\": \"effect_code_player\", \"volume\": 1.00}, {\"name\": \"menusound\", \"volume\": 1.00}]}\n");
}

// The sound asked for at start: a WAV file that cannot be made ends the run before anything loads
// (status 2, one line); one that can holds 800 frames of 48 kHz stereo for each update the run made,
// game time and not the machine's; an audio device that cannot open is told once and the run goes on.
TEST_F(Kelodrav, TheSoundGoesToAFileOrTheDeviceAsAskedAndAnOutputThatCannotOpenIsTold) {
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "30");
    const std::string nowhere = (root_ / "no_such_folder" / "sound.wav").string();
    env_.set("KELODRAV_AUDIO_WAV", nowhere);
    tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kelodrav: cannot write the sound to " + nowhere + ": No such file or directory\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_ / "run"), {}), 1); // the table alone

    const std::filesystem::path wav = root_ / "sound.wav";
    env_.set("KELODRAV_AUDIO_WAV", wav.string());
    r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, no_menu_told);
    const std::string sound = output("sound.wav");
    ASSERT_EQ(sound.size(), 44u + 30 * 800 * 4) << "30 updates";
    EXPECT_EQ(sound.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(sound.compare(36, 4, "data"), 0);
    EXPECT_EQ(sound.substr(44), std::string(30 * 800 * 4, '\0')); // nothing plays without content

    env_.unset("KELODRAV_AUDIO_WAV");
    env_.set("KELODRAV_AUDIO", "device");
    env_.set("SDL_AUDIODRIVER", "no_such_driver");
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "3");
    env_.set("KELODRAV_FRAME_REPORT", (root_ / "frames.json").string());
    r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.rfind("kelodrav: no sound: SDL's audio cannot start: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("; the run goes on without it\n" + no_menu_told), std::string::npos) << r.err;
    EXPECT_EQ(r.out.rfind("kelodrav: 3 frames presented, ", 0), 0u) << r.out;
    // Without a device nothing is dropped or runs dry.
    EXPECT_NE(output("frames.json").find("\"audio_underruns\": 0, \"audio_frames_dropped\": 0, "), std::string::npos)
        << output("frames.json");
}

TEST_F(Kelodrav, HeadlessRunOverAFileTableMadeByTheTool) {
    // The game data and the main menu as the content tool packs them.
    std::filesystem::create_directories(root_ / "data" / "scenes");
    std::ofstream(root_ / "data" / "global_data.json") << R"({"scene_t": {"name": "global_data"}})";
    std::ofstream(root_ / "data" / "mainmenu.json") << R"({"scene_t": {"name": "main_menu", "child": {"folder_t": {}}}})";
    for (const char* name : {"global_data", "mainmenu"}) {
        const std::string scene = std::string(name) == "mainmenu" ? "guiscene_mainmenu" : name;
        tool_result made = run_tool(KDTOOL_PATH, {"json2bson", (root_ / "data" / (std::string(name) + ".json")).string(),
                                                  (root_ / "data" / "scenes" / (scene + ".bson")).string()});
        ASSERT_EQ(made.status, 0) << made.err;
        std::filesystem::remove(root_ / "data" / (std::string(name) + ".json"));
    }
    tool_result table =
        run_tool(KDTOOL_PATH, {"memfile", (root_ / "data").string(), (root_ / "run" / "memfile.bin").string()});
    ASSERT_EQ(table.status, 0) << table.err;
    tool_result listed = run_tool(KDTOOL_PATH, {"list", (root_ / "run" / "memfile.bin").string()});
    char main_menu[16];
    std::snprintf(main_menu, sizeof main_menu, "0x%08x", stringhash("scenes/guiscene_mainmenu").value);
    ASSERT_NE(listed.out.find(main_menu), std::string::npos) << listed.out;

    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "4");
    env_.set("KELODRAV_SCENE_REPORT", (root_ / "scenes.json").string());
    tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(" 1 scene root loaded,"), std::string::npos) << r.out;
    // The main menu of the table was loaded, whole, and started.
    char expected[96];
    std::snprintf(expected, sizeof expected, "{\"scenes\": [{\"name\": \"0x%08x\", \"entities\": 2, \"active\": true}]}\n",
                  stringhash("main_menu").value);
    EXPECT_EQ(output("scenes.json"), expected);
}

// Whether a user of no group of the file's may run it: it and every folder above it let others in.
bool others_may_run(std::filesystem::path path) {
    for (path = std::filesystem::absolute(path); ; path = path.parent_path()) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            return false;
        if (path == path.root_path())
            return true;
    }
}

// What it cannot play ends the run at once, in one line and status 2, with nothing started, played or
// written: a folder that is not there, one level under the root too (no switch of the game's, and no
// other content played in its place), a loop of symbolic links, a folder the player may not search
// (looked at as a player: root may search any), and no content anywhere.
TEST_F(Kelodrav, WhatCannotBePlayedEndsAtOnceWithTheReason) {
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "30"); // a run that started anyway ends (status 0)
    const std::string top = "/kd_no_such_folder_" + std::to_string(getpid());
    std::filesystem::create_directory_symlink(root_ / "loop", root_ / "loop");
    std::filesystem::create_directories(root_ / "empty");
    std::filesystem::create_directories(root_ / "locked");
    std::filesystem::copy_file(root_ / "run" / "memfile.bin", root_ / "locked" / "memfile.bin");
    ::chmod((root_ / "locked").c_str(), 0);
    struct row_t {
        std::vector<std::string> args;
        const char* working_folder;
        std::string err;
    };
    std::vector<row_t> rows = {
        {{top}, "run", "kelodrav: \"" + top + "\": no such folder\n"},
        {{"/forceaa:2", top}, "run", "kelodrav: \"" + top + "\": no such folder\n"},
        {{"../loop"}, "run", "kelodrav: \"../loop\" cannot be read: Too many levels of symbolic links\n"},
        {{}, "empty",
         "kelodrav: no content in this folder (none of memfile.bin, render.bin, kelodrav_data.bin, "
         "gui_loading_logos_zkw.bin, gui_texttyper.bin) and no default content installed: name a content folder "
         "(kelodrav FOLDER), or scripts/run plays the default content\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.err);
        const tool_result r = run_tool(KELODRAV_PATH, row.args, (root_ / row.working_folder).string());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(root_ / "appdata"));
    EXPECT_TRUE(std::filesystem::is_empty(root_ / "empty"));

    // As root the program looks as nobody does (setpriv takes nobody's ids), where nobody may run it.
    std::string program = KELODRAV_PATH;
    std::vector<std::string> before;
    if (::geteuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0 || !others_may_run(KELODRAV_PATH)) {
            ::chmod((root_ / "locked").c_str(), 0755);
            GTEST_SKIP() << "running as root, and nobody may not run " << KELODRAV_PATH
                         << " through setpriv: the locked folder cannot be looked at as a player";
        }
        program = "/usr/bin/setpriv";
        before = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", KELODRAV_PATH};
    }
    const auto run_as_player = [&](const std::vector<std::string>& args, const char* working_folder) {
        std::vector<std::string> all = before;
        all.insert(all.end(), args.begin(), args.end());
        return run_tool(program, all, (root_ / working_folder).string());
    };
    const tool_result named = run_as_player({"../locked"}, "run");
    const tool_result working = run_as_player({}, "locked");
    ::chmod((root_ / "locked").c_str(), 0755);
    EXPECT_EQ(named.err, "kelodrav: \"../locked\" cannot be read: Permission denied\n");
    EXPECT_EQ(named.status, 2);
    EXPECT_EQ(working.err, "kelodrav: the working folder cannot be read: Permission denied\n");
    EXPECT_EQ(working.status, 2);
}

TEST_F(Kelodrav, SecondCopyWarnsAndEndsWhileTheFirstKeepsRunning) {
    pid_t first = start("first");
    ASSERT_TRUE(wait_until_guard_held());

    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "1");
    tool_result second = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "WARNING: Kelo Drav VN Application is already running.\n");

    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0); // still running
    EXPECT_TRUE(guard_held());
    kill(first, SIGTERM);
    EXPECT_EQ(wait_for(first), 0); // through its normal shut-down
    EXPECT_TRUE(at_most_the_missing_menu(output("first.err"))) << output("first.err");
    EXPECT_FALSE(guard_held());
}

TEST_F(Kelodrav, CtrlCShutsDownNormally) {
    pid_t pid = start("interrupted");
    ASSERT_TRUE(wait_until_guard_held());
    kill(pid, SIGINT);
    EXPECT_EQ(wait_for(pid), 0);
    EXPECT_TRUE(at_most_the_missing_menu(output("interrupted.err"))) << output("interrupted.err");
}

} // namespace

namespace {

// A stage given as the main menu: a 5 s clock in arcade mode runs out on the 300th update.
TEST_F(Kelodrav, AHeadlessStageEndsItsRunWhenItsClockRunsOut) {
    std::filesystem::create_directories(root_ / "data" / "scenes");
    std::ofstream(root_ / "data" / "stage.json")
        << R"({"kelodrav_scene_t": {"name": "stage", "time_to_complete": 5, "child": {"kelodrav_player_t": {}}}})";
    ASSERT_NO_FATAL_FAILURE(pack_stage_as_main_menu());
    env_.set("KELODRAV_SCENE_REPORT", (root_ / "scenes.json").string());
    for (const auto& [frames, time_left, game_over] : {std::tuple{299, "0.017", 0}, std::tuple{300, "0.000", 1}}) {
        env_.set("KELODRAV_QUIT_AFTER_FRAMES", std::to_string(frames));
        tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        char expected[200];
        std::snprintf(expected, sizeof expected,
                      "{\"scenes\": [{\"name\": \"0x%08x\", \"entities\": 2, \"active\": true, \"time_left\": %s, "
                      "\"game_over\": %d, \"updates\": %d}]}\n",
                      stringhash("stage").value, time_left, game_over, frames);
        EXPECT_EQ(output("scenes.json"), expected);
    }
}

} // namespace

namespace {

// A stage whose script entity plays a sound as it starts and, a quarter of a second of stage time
// later, kills the player through its timer: the audio report shows the channel, the scene report the
// run's end at the timer's update.
TEST_F(Kelodrav, AHeadlessStageScriptPlaysASoundAndEndsTheRunByItsTimer) {
    std::filesystem::create_directories(root_ / "data" / "scenes");
    std::filesystem::create_directories(root_ / "data" / "scripts");
    std::filesystem::create_directories(root_ / "sounds" / "sounds");
    const std::vector<uint8_t> mp3 = platform::mp3_write_silence(200, 44100, 2);
    std::ofstream(root_ / "sounds" / "sounds" / "boom.mp3", std::ios::binary)
        .write(reinterpret_cast<const char*>(mp3.data()), std::streamsize(mp3.size()));
    ASSERT_EQ(run_tool(KDTOOL_PATH, {"pack", (root_ / "sounds").string(), (root_ / "run" / "gui_texttyper.bin").string()})
                  .status,
              0);
    std::ofstream(root_ / "data" / "scripts" / "stage.cpp") << R"script(
void start(int self, map &in state, map &in param) {
    play_sfx("boom");
    add_script_timer(self, "void end_run(int)", 0.25f);
}
void end_run(int self) { kill_player(); }
)script";
    std::ofstream(root_ / "data" / "stage.json") << R"({"kelodrav_scene_t": {"name": "stage", "time_to_complete": 50,
        "child": {"kelodrav_player_t": {}, "sound_entity_t": {"name": "boom", "sound_file": "sounds/boom.mp3"},
                  "kdr_script_entity_t": {"name": "director", "init_function": "start"}}}})";
    ASSERT_NO_FATAL_FAILURE(pack_stage_as_main_menu());
    env_.set("KELODRAV_SCENE_REPORT", (root_ / "scenes.json").string());
    env_.set("KELODRAV_AUDIO_REPORT", (root_ / "audio.json").string());
    for (const auto& [frames, game_over] : {std::pair{15, 0}, std::pair{16, 1}}) {
        env_.set("KELODRAV_QUIT_AFTER_FRAMES", std::to_string(frames));
        tool_result r = run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string scenes = output("scenes.json");
        EXPECT_NE(scenes.find("\"game_over\": " + std::to_string(game_over)), std::string::npos) << frames << scenes;
        EXPECT_NE(scenes.find("\"updates\": " + std::to_string(frames)), std::string::npos) << scenes;
        const std::string audio = output("audio.json");
        EXPECT_NE(audio.find("\"channels_started\": 1,"), std::string::npos) << audio;
    }
}

} // namespace
