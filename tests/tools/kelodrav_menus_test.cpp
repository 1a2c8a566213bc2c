// The information screens of the default content, played by its menus script (play/menus.pad): the
// leaderboards (the local service's score-attack board of stage 1, the one play/score-attack.pad posts
// to, kept in the file KELODRAV_LEADERBOARDS names, browsed and filtered), the achievements and one
// group's details, the settings (the effects volume turned down to its lowest and kept, the display
// mode changed and, at a second visit, changed back), the controller, keyboard and mouse screens, how
// to play, the credits and the encyclopedia (unlocked in the profile the run starts with), and out
// through "Exit". The device report shows the display modes and the audio report the effects volume;
// the device and the audio system have everything back, the saved profile differs from the one the run
// started with by the changed setting and the save time alone, and a second run is the same run and
// writes the same bytes, its sound (KELODRAV_AUDIO_WAV) too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Frontend/profile_data.h"
#include "Json/stringhash.h"
#include "Platform/Online/leaderboards_file.h"
#include "Platform/Online/stats.h"
#include "Platform/System/wall_clock.h"
#include "mode_checks.h"
#include "mode_run.h"

namespace {

using mode_checks::without_save_time;

namespace fs = std::filesystem;
namespace online = platform::online;

// A profile as a player has it after the story: every default but the encyclopedia, which shows in
// the help menu once unlocked.
std::string starting_profile() {
    cPlayerProfileData d;
    d.unlock_state.SetBit(cUnlockState::encyclopedia_bit);
    platform::scoped_wall_clock clock(133000000000000000ull);
    cDataBuffer buffer;
    d.Serialise(buffer);
    return std::string(reinterpret_cast<const char*>(buffer.bytes()), size_t(buffer.length()));
}

// The board the menus script browses: the score attack's on stage 1 (easy and hard runs alike).
constexpr const char* browsed_board = "ScoreAttack_Hard_Stage1";

// Twelve runs on that board, the player's own fifth (the local service's user id).
void write_boards(const fs::path& path) {
    online::reset_leaderboards();
    const char* names[] = {"Ace Rook", "Mira", "Tolvar", "Senna", "Quill", "Brannoc",
                           "Ysolde", "Kaz",  "Pell",   "Orrin", "Vesk",  "Lune"};
    std::vector<online::board_entry_t> entries;
    for (uint32_t k = 0; k < 12; ++k) {
        const uint64_t chronome = k * 5 % 63; // plane, gunner and pilot of the run
        std::vector<uint8_t> details(8, 0);
        details[0] = uint8_t(chronome);
        entries.push_back({k == 4 ? 0x0000'0001'0000'03E9ull : 100 + k, names[k], int32_t(60000 - 4000 * k), details});
    }
    online::set_leaderboard(browsed_board, entries);
    ASSERT_TRUE(online::save_leaderboards_file(path.string()));
    online::reset_leaderboards();
}

std::string read_bytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The lines of `kdtool profile` that differ between two images (a's lines missing from b).
std::vector<std::string> lines_not_in(const std::string& a, const std::string& b) {
    std::vector<std::string> out;
    std::istringstream in(a);
    for (std::string line; std::getline(in, line);)
        if (b.find(line + "\n") == std::string::npos)
            out.push_back(line);
    return out;
}

class KelodravMenus : public testing::Test {
protected:
    // A fresh profile folder and cloud, the profile above in the local file, the boards in their file.
    mode_run_t play() {
        for (const char* folder : {"appdata", "cloud"}) {
            fs::remove_all(runner_.root() / folder);
            fs::create_directories(runner_.root() / folder);
        }
        std::ofstream(runner_.profile_path(), std::ios::binary) << starting_profile();
        write_boards(boards_);
        env_.set("KELODRAV_LEADERBOARDS", boards_.string());
        env_.set("KELODRAV_AUDIO_WAV", sound_.string());
        fs::remove(sound_);
        return runner_.run("menus", false);
    }

    mode_runner_t runner_{"menus"};
    fs::path boards_ = runner_.root() / "leaderboards.txt";
    fs::path sound_ = runner_.root() / "menus.wav";
    scoped_env_t env_;
};

TEST_F(KelodravMenus, TheMenusScriptVisitsEveryInformationScreenAndKeepsTheChangedSetting) {
    const mode_run_t r = play();
    keep_screens_opened("menus", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_end(r)); // ended by its script's Exit

    // Start screen, main menu and the exit; every information screen opened on the way, in the order
    // the script visits them (the saving indicator comes whenever a save runs).
    ASSERT_TRUE(r.frontend);
    EXPECT_EQ(report_column(*r.frontend, "states", 1), (std::vector<int64_t>{1, 3, 14}));
    std::vector<std::string> opened = report_opened(*r.frontend);
    std::erase(opened, "saving_screen");
    EXPECT_EQ(opened, (std::vector<std::string>{"start_screen", "main_menu", "leaderboard_screen", "achievements_screen",
                                                "achievement_details_screen", "settings_menu", "control_options_menu",
                                                "controller_screen", "keyboard_screen", "mouse_screen", "help_menu",
                                                "howtoplay_screen", "howtoplay_details_screen", "credits_screen",
                                                "encyclopedia_screen", "encyclopedia_details_screen", "settings_menu"}));
    EXPECT_TRUE(report_strings(*r.frontend, "stack").empty());
    // The only dialog is the exit's question: the board was fetched without an error, and no screen was
    // left with unkept changes.
    const json_value_t* dialogs = r.frontend->find(stringhash("dialogs"));
    ASSERT_TRUE(dialogs && dialogs->array());
    ASSERT_EQ(dialogs->array()->elements.size(), 1u);
    const json_object_t* exit = dialogs->array()->elements[0].object();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit->find(stringhash("id"))->string(), "MainMenu:ExitGame");
    EXPECT_EQ(*exit->find(stringhash("answer"))->string(), "Yes");
    const json_value_t* sounds = r.frontend->find(stringhash("menu_sounds"));
    ASSERT_TRUE(sounds && sounds->object());
    EXPECT_EQ(report_member(*sounds->object(), "3"), 0); // nothing refused
    // The board's twelve rows, three times: its whole range, the entries around the player, the friends
    // (the local service has none, so the player's own).
    const json_value_t* shown = r.frontend->find(stringhash("leaderboards"));
    ASSERT_TRUE(shown && shown->array());
    ASSERT_EQ(shown->array()->elements.size(), 3u);
    const json_array_t* first = shown->array()->elements[0].array();
    ASSERT_TRUE(first && first->elements.size() == 4);
    EXPECT_EQ(*first->elements[1].string(), browsed_board);
    EXPECT_EQ(first->elements[2].as_int(), 12);

    // The settings' effects: the device went to the mode left of the one it was made in and, at the
    // second visit, back (the default content's full-screen modes, the desktop's the first); the
    // effects group stayed at the lowest volume to the end, the music and voices at the default 60.
    ASSERT_TRUE(r.gpu && r.audio);
    EXPECT_EQ(report_member(*r.gpu, "resets"), 2);
    std::vector<std::pair<int64_t, int64_t>> modes;
    if (const json_value_t* v = r.gpu->find(stringhash("display_modes")); v && v->array())
        for (const json_value_t& m : v->array()->elements)
            if (const json_object_t* o = m.object()) {
                modes.emplace_back(report_member(*o, "width"), report_member(*o, "height"));
                EXPECT_EQ(report_member(*o, "windowed"), 0);
            }
    EXPECT_EQ(modes, (std::vector<std::pair<int64_t, int64_t>>{{1920, 1080}, {1600, 900}, {1920, 1080}}));
    std::vector<std::pair<std::string, double>> volumes;
    if (const json_value_t* v = r.audio->find(stringhash("groups")); v && v->array())
        for (const json_value_t& g : v->array()->elements)
            if (const json_object_t* o = g.object(); o && o->find(stringhash("name")) && o->find(stringhash("volume")))
                volumes.emplace_back(*o->find(stringhash("name"))->string(), o->find(stringhash("volume"))->as_float());
    const std::pair<std::string, double> settings_groups[] = {{"music", 0.6}, {"voice", 0.6}, {"effect", 0.0}};
    for (const auto& [name, volume] : settings_groups) {
        const auto at = std::find_if(volumes.begin(), volumes.end(), [&](const auto& g) { return g.first == name; });
        ASSERT_NE(at, volumes.end()) << name;
        EXPECT_NEAR(at->second, volume, 0.001) << name;
    }

    // The saved profile, read back as `kdtool profile` reads it: the run's only change is the effects
    // volume (and the save time); the cloud copy is the same image.
    const fs::path started = runner_.root() / "started.dat";
    std::ofstream(started, std::ios::binary) << starting_profile();
    const tool_result before = run_tool(KDTOOL_PATH, {"profile", started.string()});
    const tool_result after = run_tool(KDTOOL_PATH, {"profile", runner_.profile_path().string()});
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_NE(after.out.find("encyclopedia yes"), std::string::npos) << after.out;
    const std::vector<std::string> changed = lines_not_in(after.out, before.out);
    ASSERT_EQ(changed.size(), 2u) << after.out; // the volumes, the save time
    EXPECT_EQ(changed[0], "  music volume 60, effect volume 0, voice volume 60");
    EXPECT_EQ(changed[1].rfind("save time ", 0), 0u) << changed[1];
    EXPECT_EQ(r.cloud_profile, r.local_profile);
    // The board file was read, not written: the menus post nothing.
    std::string boards_text;
    {
        online::reset_leaderboards();
        write_boards(runner_.root() / "expected.txt");
        boards_text = read_bytes(runner_.root() / "expected.txt");
    }
    EXPECT_EQ(read_bytes(boards_), boards_text);

    // The run's sound, written as the game's updates go (800 frames of 48 kHz stereo an update): the
    // menu music from the start screen on, the menu sounds, the credits' music; no underrun.
    const std::string sound = read_bytes(sound_);
    ASSERT_GT(sound.size(), 44u);
    EXPECT_EQ(sound.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ((sound.size() - 44) % (800 * 4), 0u) << sound.size();
    EXPECT_GT((sound.size() - 44) / (800 * 4), 2000u); // updates
    double sum = 0;
    for (size_t i = 44; i + 1 < sound.size(); i += 2) {
        const double v = int16_t(uint16_t(uint8_t(sound[i])) | uint16_t(uint8_t(sound[i + 1])) << 8) / 32768.0;
        sum += v * v;
    }
    EXPECT_GT(std::sqrt(sum / double((sound.size() - 44) / 2)), 0.02); // heard, not silence
    ASSERT_TRUE(r.frame);
    EXPECT_EQ(report_member(*r.frame, "audio_underruns"), 0);

    // The same script, the same run, the same profile and the same sound, byte for byte.
    const mode_run_t again = play();
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    mode_checks::expect_identical_runs(r, again);
    EXPECT_TRUE(read_bytes(sound_) == sound) << "the second run's sound differs";
    ASSERT_EQ(again.local_profile.size(), 509u);
    EXPECT_EQ(without_save_time(again.local_profile), without_save_time(r.local_profile));
}

} // namespace
