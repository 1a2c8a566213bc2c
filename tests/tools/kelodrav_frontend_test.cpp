// Scripted headless runs of the default content through the frontend: the start screen binds the
// player who presses Enter once the profile has loaded, the main menu opens, Up reaches "Exit" (its last entry)
// and Enter twice answers its question with Yes, and the program ends through the exit state before its
// frame limit, the profile written to the local file and the cloud copy. A damaged local file is
// reported on the start screen and kept aside; a script with a bad line ends the program before it
// starts. With a stage and its HUD scene in place of the content's, a new story goes in game, and the screens
// around the stage (the in-game menu, its questions, the continue screen) lead back to the main menu.
// Over a main menu of its own, the leaderboards entry browses the local service's boards. With a
// global data of its own, a story whose first stage does not exist comes back to the main menu with
// an error dialog, and a story stage over the default in-game scene, which has no layout for the texts
// around a stage, goes through them all the same.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Json/json_value.h"
#include "Json/stringhash.h"
#include "support/scoped_env.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* exit_script = "# Enter on the start screen, Up to Exit (the last entry), Enter, Enter for Yes\n"
                                    "10 key 28 tap\n"
                                    "40 key 200 tap\n"
                                    "60 key 28 tap\n"
                                    "90 key 28 tap\n";
constexpr uint32_t first_tap = 10;
constexpr int frame_limit = 3000;
// Enter five times: the start screen, "Play", "Story", "New game", "Easy" start the story's first stage.
constexpr const char* new_story_script = "10 key 28 tap\n40 key 28 tap\n80 key 28 tap\n120 key 28 tap\n160 key 28 tap\n";

// The HUD scene of the stage runs: the HUD, the in-game menu with a resume and the two exits (each
// entry a title and a description), the dialog box its questions use, and the continue screen's
// elements outside score attack and versus.
constexpr const char* stage_screens_hud = R"({"gui_scene_t": {"name": "hud", "ingame": true, "child": {
    "gui_elem_t": {"name": "game_screen"},
    "gui_menu_t": {"name": "ingame_menu", "child": {"gui_elem_t": {"name": "menuitems", "child": {
        "gui_menuitem_t": {"name": "resume", "target_action": "resume_game", "pos": [0, 0, 0],
                           "child": {"gui_text_t": {"name": "title"}, "gui_text_t": {"name": "desc"}}},
        "gui_menuitem_t": {"name": "exit_to_mainmenu", "target_action": "exit_to_mainmenu", "pos": [0, 48, 0],
                           "child": {"gui_text_t": {"name": "title"}, "gui_text_t": {"name": "desc"}}},
        "gui_menuitem_t": {"name": "exit_game", "target_action": "exit_game", "pos": [0, 96, 0],
                           "child": {"gui_text_t": {"name": "title"}, "gui_text_t": {"name": "desc"}}}}}}},
    "gui_elem_t": {"name": "dialog_box", "child": {
        "gui_text_t": {"name": "title"}, "gui_textformatter_t": {"name": "message"},
        "gui_text_t": {"name": "yes_button"}, "gui_text_t": {"name": "no_button"},
        "gui_text_t": {"name": "ok_centered_button"}}},
    "gui_continuescreen_t": {"name": "game_continue_screen", "gameover_waittime": 1.0, "child": {
        "gui_elem_t": {"name": "elements", "child": {
            "gui_elem_t": {"name": "continue_button"}, "gui_elem_t": {"name": "restart_button"},
            "gui_elem_t": {"name": "mainmenu_button"}, "gui_text_t": {"name": "credits_text"},
            "gui_elem_t": {"name": "game_over_text"}, "gui_elem_t": {"name": "your_time_has_passed"}}}}}}}})";

// A main menu scene of its own with the leaderboards entry first and the exit, the dialog box, and the
// leaderboard screen: its "do_query" entry first, the three selectors, both panels and a table of three
// rows (the second table with the run's details).
std::string leaderboard_row() {
    return R"("gui_elem_t": {"child": {"gui_elem_t": {"name": "highlight"}, "gui_text_t": {"name": "rank"},
        "gui_text_t": {"name": "name"}, "gui_text_t": {"name": "score"}, "gui_text_t": {"name": "plane_type"},
        "gui_text_t": {"name": "character"}, "gui_text_t": {"name": "gunner"}}})";
}
std::string leaderboard_selector(const char* name, int elements) {
    std::string list;
    for (int i = 0; i < elements; ++i)
        list += std::string(i ? ", " : "") + R"("gui_elem_t": {"name": "list_element"})";
    return R"("gui_menuitem_selector_t": {"name": ")" + std::string(name) + R"(", "target_action": "set", "child": {)" +
           list + "}}";
}
std::string leaderboard_menu_scene() {
    const std::string rows = leaderboard_row() + ", " + leaderboard_row() + ", " + leaderboard_row();
    const std::string table = R"("gui_elem_t": {"child": {"gui_elem_t": {"name": "rows", "child": {)" + rows + "}}}}";
    return R"({"gui_scene_t": {"name": "main_menu_scene", "child": {
    "gui_elem_t": {"name": "start_screen", "child": {"gui_text_t": {"name": "start_text", "text": "Press Enter"}}},
    "gui_menu_t": {"name": "main_menu", "child": {"gui_elem_t": {"name": "menuitems", "child": {
        "gui_menuitem_t": {"name": "leaderboards", "target_action": "initialize_leaderboards", "pos": [0, 0, 0],
                           "child": {"gui_text_t": {"name": "title", "text": "Leaderboards"}}},
        "gui_menuitem_t": {"name": "exit", "target_action": "exit_game", "pos": [0, 48, 0],
                           "child": {"gui_text_t": {"name": "title", "text": "Exit"}}}}}}},
    "gui_elem_t": {"name": "dialog_box", "child": {
        "gui_text_t": {"name": "title"}, "gui_textformatter_t": {"name": "message"},
        "gui_text_t": {"name": "yes_button"}, "gui_text_t": {"name": "no_button"},
        "gui_text_t": {"name": "ok_centered_button"}}},
    "gui_leaderboardscreen_t": {"name": "leaderboard_screen", "child": {
        "gui_elem_t": {"name": "menuitems", "child": {
            "gui_menuitem_t": {"name": "query", "target_action": "do_query", "child": {"gui_text_t": {"name": "title"}}}, )" +
           leaderboard_selector("game_mode_selector", 4) + ", " + leaderboard_selector("difficulty_selector", 4) + ", " +
           leaderboard_selector("stage_selector", 7) + R"(}}, )" + leaderboard_selector("filter_selector", 3) + R"(,
        "gui_text_t": {"name": "retrieving_text"}, "gui_text_t": {"name": "total_records_num"},
        "gui_text_t": {"name": "query_in_progress"},
        "gui_elem_t": {"name": "panels", "child": {"gui_elem_t": {"name": "selection"}, "gui_elem_t": {"name": "results"}}},
        "gui_elem_t": {"name": "tables", "child": {)" +
           table + ", " + table + "}}}}}}}";
}

class KelodravFrontend : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kd_kelodrav_frontend_test_" + std::to_string(getpid()));
        prepare_run_folders(root_, env_);
        env_.set("KELODRAV_QUIT_AFTER_FRAMES", std::to_string(frame_limit));
        env_.set("KELODRAV_FRONTEND_REPORT", (root_ / "frontend.json").string());
        env_.set("KELODRAV_GPU_REPORT", (root_ / "gpu.json").string());
    }
    void TearDown() override { fs::remove_all(root_); }

    tool_result run(const std::string& script) {
        std::ofstream(root_ / "script.txt") << script;
        env_.set("KELODRAV_INPUT_SCRIPT", (root_ / "script.txt").string());
        return run_tool(KELODRAV_PATH, {}, (root_ / "run").string());
    }
    std::unique_ptr<json_object_t> report(const char* name) { return read_json_report((root_ / name).string()); }
    // The scene document `name` written as text and turned into folder/scenes/NAME.bson.
    void place_scene(const fs::path& folder, const std::string& name, const std::string& text) {
        fs::create_directories(folder / "scenes");
        const fs::path json = root_ / (name + ".json");
        std::ofstream(json) << text;
        const tool_result made =
            run_tool(KDTOOL_PATH, {"json2bson", json.string(), (folder / "scenes" / (name + ".bson")).string()});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // The run's file table: the default content's with this global data (and these further documents
    // and scripts, by path below the table) in it.
    void place_content(const std::string& global_data, const std::vector<std::pair<std::string, std::string>>& scenes = {},
                       const std::vector<std::pair<std::string, std::string>>& scripts = {}) {
        const fs::path mem = root_ / "mem";
        fs::copy(fs::path(KELODRAV_CONTENT_STAGE_DIR) / "memfile", mem, fs::copy_options::recursive);
        ASSERT_NO_FATAL_FAILURE(place_scene(mem, "global_data", global_data));
        for (const auto& [name, text] : scenes)
            ASSERT_NO_FATAL_FAILURE(place_scene(mem, name, text));
        for (const auto& [name, text] : scripts)
            std::ofstream(mem / "scripts" / name) << text;
        const tool_result packed = run_tool(KDTOOL_PATH, {"memfile", mem.string(), (root_ / "run" / "memfile.bin").string()});
        ASSERT_EQ(packed.status, 0) << packed.err;
    }

    // The story's first stage and its HUD scene in place of the content's, and a game data document
    // without the story's texts, so the stage starts without a chapter card or monologue.
    void place_stage(const char* stage, const char* hud) {
        place_content(R"({"kdr_global_data_t": {"name": "global_data",
            "logo_screen.fade_time": 0.5, "logo_screen.display_time": 1.5,
            "stages": ["scenes/prologue", "scenes/stage_reef"]}})",
                      {{"prologue", stage}, {"guiscene_ingame", hud}});
    }

    // The run's file table holds this main menu scene in place of the default one.
    void place_main_menu(const std::string& scene) {
        ASSERT_NO_FATAL_FAILURE(place_scene(root_ / "mem", "guiscene_mainmenu", scene));
        const tool_result packed =
            run_tool(KDTOOL_PATH, {"memfile", (root_ / "mem").string(), (root_ / "run" / "memfile.bin").string()});
        ASSERT_EQ(packed.status, 0) << packed.err;
    }

    fs::path root_;
    scoped_env_t env_;
};

const json_value_t* find(const json_object_t& o, const char* key) { return o.find(stringhash(key)); }

int64_t int_of(const json_value_t* v) { return v && v->kind() == json_kind_int ? int64_t(v->as_int()) : -1; }

std::string string_of(const json_value_t* v) { return v && v->string() ? *v->string() : "<none>"; }

// The elements of an array member; empty when there is none.
std::vector<const json_value_t*> elements(const json_object_t& o, const char* key) {
    std::vector<const json_value_t*> out;
    if (const json_value_t* v = find(o, key); v && v->array())
        for (const json_value_t& e : v->array()->elements)
            out.push_back(&e);
    return out;
}

// Column n of each [update, ...] row of an array member.
std::vector<int64_t> column(const json_object_t& o, const char* key, size_t n, uint32_t before = UINT32_MAX) {
    std::vector<int64_t> out;
    for (const json_value_t* row : elements(o, key))
        if (row->array() && row->array()->elements.size() > n && int_of(&row->array()->elements[0]) < before)
            out.push_back(int_of(&row->array()->elements[n]));
    return out;
}

// Column 1 of each [update, name] row of "opened".
std::vector<std::string> opened_names(const json_object_t& o) {
    std::vector<std::string> names;
    for (const json_value_t* row : elements(o, "opened"))
        if (row->array() && row->array()->elements.size() > 1)
            names.push_back(string_of(&row->array()->elements[1]));
    return names;
}

std::vector<std::string> strings(const json_object_t& o, const char* key) {
    std::vector<std::string> out;
    for (const json_value_t* e : elements(o, key))
        out.push_back(string_of(e));
    return out;
}

bool contains(const std::vector<std::string>& list, const char* name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::vector<std::string> dialog_ids(const json_object_t& o) {
    std::vector<std::string> ids;
    for (const json_value_t* d : elements(o, "dialogs"))
        if (d->object())
            ids.push_back(string_of(find(*d->object(), "id")) + " " + string_of(find(*d->object(), "answer")));
    return ids;
}

TEST_F(KelodravFrontend, TheMainMenusExitEndsTheRunWithTheProfileSaved) {
    const tool_result r = run(exit_script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::unique_ptr<json_object_t> gpu = report("gpu.json");
    ASSERT_TRUE(gpu);
    EXPECT_LT(int_of(find(*gpu, "frames_presented")), frame_limit); // ended by the exit, not the limit

    std::unique_ptr<json_object_t> frontend = report("frontend.json");
    ASSERT_TRUE(frontend);
    EXPECT_EQ(column(*frontend, "states", 1), (std::vector<int64_t>{1, 3, 14}));
    EXPECT_EQ(dialog_ids(*frontend), std::vector<std::string>{"MainMenu:ExitGame Yes"});
    // Signed in to the local platform, the profile arrives before the first press.
    EXPECT_EQ(column(*frontend, "profile_events", 1, first_tap), (std::vector<int64_t>{0, 1, 2, 3, 4, 11, 10, 13}));
    const json_value_t* saves = find(*frontend, "saves");
    ASSERT_TRUE(saves && saves->object());
    EXPECT_GE(int_of(find(*saves->object(), "started")), 1);
    EXPECT_EQ(int_of(find(*saves->object(), "failed")), 0);
    EXPECT_TRUE(elements(*frontend, "stack").empty());
    const json_value_t* sounds = find(*frontend, "menu_sounds");
    ASSERT_TRUE(sounds && sounds->object());
    EXPECT_GE(int_of(find(*sounds->object(), "1")), 3); // the press, the choice and the answer
    EXPECT_EQ(int_of(find(*sounds->object(), "2")), 1);  // one move up

    // Both copies are whole images, and the closing line says where they are.
    for (const fs::path& copy : {root_ / "appdata" / "KeloDravVN.dat", root_ / "cloud" / "kelodravvn.bin"}) {
        const tool_result checked = run_tool(KDTOOL_PATH, {"profile", copy.string()});
        EXPECT_EQ(checked.status, 0) << copy << "\n" << checked.out << checked.err;
    }
    const std::string saved = "; 0 content files damaged; profile saved to " +
                              (root_ / "appdata" / "KeloDravVN.dat").string() + " and " +
                              (root_ / "cloud" / "kelodravvn.bin").string() + "\n";
    ASSERT_GT(r.out.size(), saved.size());
    EXPECT_EQ(r.out.substr(r.out.size() - saved.size()), saved) << r.out;
}

TEST_F(KelodravFrontend, ADamagedLocalFileIsReportedAndKeptAside) {
    std::string image(509, '\0');
    image.replace(0, 8, std::string("KDUPF06\0", 8)); // a version the game does not read
    const struct {
        const char* what;
        std::string bytes;
        std::string report;
    } cases[] = {
        {"another version", image,
         R"(profile: local copy: damaged at byte 4: version is not "F05" and a NUL ("F06\x00"))"},
        {"empty", "", "profile: local copy: damaged at byte 0: shorter than the 8-byte header (0)"},
        {"another file", "PK\x03\x04" + image.substr(4),
         R"(profile: local copy: damaged at byte 0: magic is not "KDUP" ("PK\x03\x04"))"},
    };
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "60");
    const fs::path local = root_ / "appdata" / "KeloDravVN.dat";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* folder : {"appdata", "cloud"}) {
            fs::remove_all(root_ / folder);
            fs::create_directories(root_ / folder);
        }
        std::ofstream(local, std::ios::binary) << c.bytes;
        const tool_result r = run("10 key 28 tap\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.report + "\nprofile: the damaged local copy is kept as " + local.string() + ".damaged\n");
        std::unique_ptr<json_object_t> frontend = report("frontend.json");
        ASSERT_TRUE(frontend);
        EXPECT_EQ(dialog_ids(*frontend), std::vector<std::string>{"StartMenu:ProfileDataBroken <none>"});
        EXPECT_TRUE(fs::exists(local.string() + ".damaged"));
        EXPECT_EQ(read_file_bytes(local.string() + ".damaged"), c.bytes);
    }
}

TEST_F(KelodravFrontend, ABadScriptLineEndsTheProgramBeforeItStarts) {
    const tool_result r = run("10 key 28 tap\n# fine so far\n40 key 300 tap\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: " + (root_ / "script.txt").string() + ":3: number out of range: 300\n");
    EXPECT_FALSE(fs::exists(root_ / "frontend.json"));
}

// From the main menu into the story: Play, Story, New game (no saved run to continue), Easy. The
// frontend starts the story's first stage (a headless stage in place of the content's prologue, with its
// HUD scene) with the saved run armed and goes in game; the save asked a second later (the loop paced by
// software_sync) writes the run into the profile file.
TEST_F(KelodravFrontend, ANewStoryStartsFromTheMainMenuWithItsRunSaved) {
    std::ofstream(root_ / "run" / "kelodravvn.settings") << "software_sync=1\n";
    ASSERT_NO_FATAL_FAILURE(place_stage(
        R"({"kelodrav_scene_t": {"name": "prologue", "time_to_complete": 50, "child": {"kelodrav_player_t": {}}}})",
        R"({"gui_scene_t": {"name": "hud", "ingame": true, "child": {"gui_elem_t": {"name": "game_screen"}}}})"));
    env_.set("KELODRAV_SCENE_REPORT", (root_ / "scenes.json").string());
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "400");
    const tool_result r = run(new_story_script);
    EXPECT_EQ(r.status, 0) << r.err;
    std::unique_ptr<json_object_t> frontend = report("frontend.json");
    ASSERT_TRUE(frontend);
    // The stage has no chapter text or monologue: straight in game.
    EXPECT_EQ(column(*frontend, "states", 1), (std::vector<int64_t>{1, 3, 4, 7}));
    EXPECT_EQ(strings(*frontend, "stack"), std::vector<std::string>{"game_screen"});
    const std::vector<std::string> opened = opened_names(*frontend);
    for (const char* name : {"play_menu", "story_menu", "story_difficulty_menu"})
        EXPECT_TRUE(contains(opened, name)) << name;
    EXPECT_TRUE(dialog_ids(*frontend).empty());
    const json_value_t* saves = find(*frontend, "saves");
    ASSERT_TRUE(saves && saves->object());
    EXPECT_GE(int_of(find(*saves->object(), "ended")), 1);
    EXPECT_EQ(int_of(find(*saves->object(), "failed")), 0);

    // The stage root is the one being played.
    const std::string played = read_file_bytes((root_ / "scenes.json").string());
    char root[64];
    std::snprintf(root, sizeof root, "{\"name\": \"0x%08x\", \"entities\": 2, \"active\": true", stringhash("prologue").value);
    EXPECT_NE(played.find(root), std::string::npos) << played;

    const tool_result profile = run_tool(KDTOOL_PATH, {"profile", (root_ / "appdata" / "KeloDravVN.dat").string()});
    EXPECT_EQ(profile.status, 0) << profile.err;
    EXPECT_NE(profile.out.find("valid 1, first stage 0, current stage 0, difficulty 0, multi mode 0"), std::string::npos)
        << profile.out;
}

// In the stage Esc opens the in-game menu, which holds the game; Down to "exit_to_mainmenu", Enter and
// Enter for Yes fade the stage out and return to the main menu, whose "Exit" (Up) and Yes end the run. The
// pause bits of the menu and the HUD are given back on the way.
TEST_F(KelodravFrontend, TheInGameMenuReturnsToTheMainMenuWhoseExitEndsTheRun) {
    ASSERT_NO_FATAL_FAILURE(place_stage(
        R"({"kelodrav_scene_t": {"name": "prologue", "time_to_complete": 50, "child": {"kelodrav_player_t": {}}}})",
        stage_screens_hud));
    const tool_result r = run(std::string(new_story_script) +
                              "300 key 1 tap\n320 key 208 tap\n340 key 28 tap\n370 key 28 tap\n"
                              "560 key 200 tap\n580 key 28 tap\n610 key 28 tap\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::unique_ptr<json_object_t> gpu = report("gpu.json");
    ASSERT_TRUE(gpu);
    EXPECT_LT(int_of(find(*gpu, "frames_presented")), frame_limit); // ended by the exit, not the limit

    std::unique_ptr<json_object_t> frontend = report("frontend.json");
    ASSERT_TRUE(frontend);
    EXPECT_EQ(column(*frontend, "states", 1), (std::vector<int64_t>{1, 3, 4, 7, 12, 3, 14}));
    EXPECT_EQ(dialog_ids(*frontend), (std::vector<std::string>{"IngameMenu:ExitToMainMenu Yes", "MainMenu:ExitGame Yes"}));
    EXPECT_TRUE(contains(opened_names(*frontend), "ingame_menu"));
    EXPECT_TRUE(elements(*frontend, "stack").empty());
    EXPECT_EQ(int_of(find(*frontend, "audio_pause_mask")), 0);
}

// A stage of 5 s whose play starts as it begins runs out: the run is over, and after the stage's wait
// the continue screen opens over the HUD; Esc there leaves for the main menu through the stage's fade.
TEST_F(KelodravFrontend, AStageLeftToRunOutOpensTheContinueScreenWhoseEscReturnsToTheMainMenu) {
    ASSERT_NO_FATAL_FAILURE(place_stage(R"({"kelodrav_scene_t": {"name": "prologue", "time_to_complete": 5, "child": {
        "kelodrav_player_t": {},
        "kdr_playercontrol_trigger_t": {"name": "go", "trigger_on_activate": true, "enable_player_control": true}}}})",
                                        stage_screens_hud));
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "1000");
    const tool_result r = run(std::string(new_story_script) + "700 key 1 tap\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::unique_ptr<json_object_t> frontend = report("frontend.json");
    ASSERT_TRUE(frontend);
    const std::vector<int64_t> states = column(*frontend, "states", 1);
    EXPECT_EQ(states, (std::vector<int64_t>{1, 3, 4, 7, 12, 3}));
    // Opened once the 5 s clock and the 2 s wait behind it have run, before the Esc.
    const std::vector<int64_t> in_game = column(*frontend, "states", 0);
    int64_t continue_opened = -1;
    for (const json_value_t* row : elements(*frontend, "opened"))
        if (row->array() && row->array()->elements.size() > 1 &&
            string_of(&row->array()->elements[1]) == "game_continue_screen")
            continue_opened = int_of(&row->array()->elements[0]);
    ASSERT_EQ(in_game.size(), states.size());
    EXPECT_GE(continue_opened, in_game[3] + 420);
    EXPECT_LT(continue_opened, 700);
    EXPECT_EQ(strings(*frontend, "stack"), (std::vector<std::string>{"start_screen", "main_menu"}));
    EXPECT_EQ(int_of(find(*frontend, "audio_pause_mask")), 0);
}

// The main menu's leaderboards entry over the local service, whose boards are empty in a fresh process:
// the leaderboard screen opens on its selection view, "do_query" fetches the story board and the answer
// shows the results view with no records, where Tab moves the filter to the entries around the player
// (a move sound; none in the selection view); Esc back to the selection, Esc back to the main menu,
// whose exit ends the run. No error dialog on the way.
TEST_F(KelodravFrontend, TheLeaderboardsEntryBrowsesAnEmptyBoardAndComesBack) {
    ASSERT_NO_FATAL_FAILURE(place_main_menu(leaderboard_menu_scene()));
    const tool_result r = run("10 key 28 tap\n"   // the start screen
                              "40 key 28 tap\n"   // Leaderboards
                              "100 key 28 tap\n"  // do_query
                              "160 key 15 tap\n"  // the filter
                              "200 key 1 tap\n"   // back to the selection
                              "260 key 1 tap\n"   // back to the main menu
                              "320 key 208 tap\n" // Exit
                              "340 key 28 tap\n"
                              "370 key 28 tap\n"); // Yes
    EXPECT_EQ(r.status, 0) << r.err;
    std::unique_ptr<json_object_t> gpu = report("gpu.json");
    ASSERT_TRUE(gpu);
    EXPECT_LT(int_of(find(*gpu, "frames_presented")), frame_limit); // ended by the exit, not the limit

    std::unique_ptr<json_object_t> frontend = report("frontend.json");
    ASSERT_TRUE(frontend);
    EXPECT_EQ(column(*frontend, "states", 1), (std::vector<int64_t>{1, 3, 14}));
    EXPECT_TRUE(contains(opened_names(*frontend), "leaderboard_screen"));
    EXPECT_EQ(dialog_ids(*frontend), std::vector<std::string>{"MainMenu:ExitGame Yes"});
    EXPECT_TRUE(elements(*frontend, "stack").empty());
    const json_value_t* sounds = find(*frontend, "menu_sounds");
    ASSERT_TRUE(sounds && sounds->object());
    EXPECT_EQ(int_of(find(*sounds->object(), "3")), 0); // nothing refused: the query was sent
    EXPECT_EQ(int_of(find(*sounds->object(), "2")), 2); // the filter in the results, Down to Exit
}

// The story's first stage names a document that does not exist: the scene switch and the frontend say
// so on standard error and the run returns through the menu's loading to the main menu, where the error
// dialog waits for OK; Up to Exit, Enter and Enter for Yes end it.
TEST_F(KelodravFrontend, AStoryWhoseStageDoesNotLoadReturnsToTheMainMenuWithADialog) {
    ASSERT_NO_FATAL_FAILURE(place_content(R"({"kdr_global_data_t": {"name": "global_data",
        "logo_screen.fade_time": 0.5, "logo_screen.display_time": 1.5, "stages": ["scenes/kd_no_such_stage"]}})"));
    const tool_result r = run(std::string(new_story_script) +
                              "220 key 28 tap\n"                                          // OK
                              "250 key 200 tap\n270 key 28 tap\n300 key 28 tap\n"); // Exit, Yes
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("scene switch: \"scenes/kd_no_such_stage\" could not be loaded"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("frontend: the stage did not load; back to the main menu\n"), std::string::npos) << r.err;
    std::unique_ptr<json_object_t> frontend = report("frontend.json");
    ASSERT_TRUE(frontend);
    EXPECT_EQ(column(*frontend, "states", 1), (std::vector<int64_t>{1, 3, 4, 12, 3, 14}));
    EXPECT_EQ(dialog_ids(*frontend), (std::vector<std::string>{"UI::Stage/Error OK", "MainMenu:ExitGame Yes"}));
    EXPECT_EQ(int_of(find(*frontend, "audio_pause_mask")), 0);
}

// A story stage with its chapter text, opening and closing monologues over the default in-game scene,
// which has no "missiontext_screen": each text opens and closes at once and takes its Enter (pressed
// every 20 updates), the stage (a script ends it after 2.5 s) plays in between, and as the run's only
// stage it leads back to the main menu, where the Enters that follow start it again.
TEST_F(KelodravFrontend, TextsWithoutTheirLayoutGoOnAroundAStoryStage) {
    ASSERT_NO_FATAL_FAILURE(place_content(
        R"({"kdr_global_data_t": {"name": "global_data", "logo_screen.fade_time": 0.5, "logo_screen.display_time": 1.5,
            "stages": ["scenes/kd_story_stage"], "chaptertexts": ["chapter:kd"], "monologues": ["monologue:kd"],
            "monologues_out": ["monologue:kd:out"]}})",
        {{"kd_story_stage", R"({"kelodrav_scene_t": {"name": "kd_story_stage", "time_to_complete": 50, "child": {
            "kelodrav_player_t": {},
            "kdr_playercontrol_trigger_t": {"name": "go", "trigger_on_activate": true, "enable_player_control": true},
            "kdr_script_entity_t": {"name": "end", "activate_at_startup": true, "init_function": "kd_story_stage_begins"}}}})"}},
        {{"kd_story_stage.cpp", "void kd_story_stage_begins(int self, map &in state, map &in param) {\n"
                                "    add_script_timer(self, \"void kd_story_stage_ends(int)\", 2.5);\n}\n"
                                "void kd_story_stage_ends(int self) { stage_completed(); }\n"}}));
    std::string script = new_story_script;
    for (int frame = 180; frame < 800; frame += 20)
        script += std::to_string(frame) + " key 28 tap\n";
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "800");
    const tool_result r = run(script);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("frontend:"), std::string::npos) << r.err;
    std::unique_ptr<json_object_t> frontend = report("frontend.json");
    ASSERT_TRUE(frontend);
    const std::vector<int64_t> states = column(*frontend, "states", 1);
    ASSERT_GE(states.size(), 9u) << read_file_bytes((root_ / "frontend.json").string());
    EXPECT_EQ(std::vector<int64_t>(states.begin(), states.begin() + 9), (std::vector<int64_t>{1, 3, 4, 5, 6, 7, 8, 12, 3}));
    // The chapter text, the opening and the closing monologue of that first pass.
    const uint32_t back_in_menu = uint32_t(column(*frontend, "states", 0)[8]);
    int texts = 0;
    for (const json_value_t* row : elements(*frontend, "opened"))
        if (row->array() && row->array()->elements.size() > 1 && int_of(&row->array()->elements[0]) < back_in_menu &&
            string_of(&row->array()->elements[1]) == "missiontext_screen")
            ++texts;
    EXPECT_EQ(texts, 3);
}

} // namespace
