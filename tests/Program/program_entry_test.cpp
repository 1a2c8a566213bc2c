/*
 * Calls WinMain in the test process and checks its exit status, the window's frame counts and the
 * globals it leaves behind. The fixture gives a run its own current folder, environment and clock;
 * a test then writes settings, scenes or packages there, starts the program and reads the records
 * afterwards. Probe entities named in scene documents count their callbacks in static members,
 * which outlast the objects. Because this state is shared by the whole process, reset() has to run
 * before a test and after it, and tables a test alters are put back before its checks.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "App/application.h"
#include "App/script_registration.h"
#include "Core/binary_stream.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Core/file_fixture.h"
#include "Core/memfile.h"
#include "Core/package.h"
#include "Core/process_flags.h"
#include "Core/startup_values.h"
#include "Frontend/leaderboard.h"
#include "Frontend/profile_system.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/gui_elem.h"
#include "Json/bson_writer.h"
#include "Json/json_text.h"
#include "Platform/Online/online.h"
#include "Platform/System/clock.h"
#include "Platform/System/instance_guard.h"
#include "Platform/System/power.h"
#include "Platform/Window/window.h"
#include "Program/online_startup.h"
#include "Program/program_entry.h"
#include "support/scoped_env.h"

namespace {

// Stands in the main menu document: notes what the run did with it.
class main_menu_probe_t : public entity_t {
    KD_ENTITY_CLASS(main_menu_probe_t)
public:
    void on_activated() override { ++activations; }
    void update() override {
        ++updates;
        // One update outside the root scene, or without an application, turns this false for good.
        // It also stays true with no updates at all, so it means something only together with
        // their count.
        was_root_child &= application && application->root_scene == parent;
    }
    void on_deactivated() override { ++deactivations; }
    static void reset() {
        activations = updates = deactivations = 0;
        was_root_child = true;
    }
    static inline int activations = 0, updates = 0, deactivations = 0;
    static inline bool was_root_child = true;
};
KD_ENTITY_FACTORY(main_menu_probe_t, entity_t, "Icons\\object.png") {}

// Returned as a string because make_package is given its entries' contents that way; text that
// does not parse gives an empty one.
std::string bson_of(const char* json) {
    std::unique_ptr<json_object_t> document = json_parse_text(json);
    std::vector<uint8_t> bytes;
    if (document)
        json_write_bson(*document, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Runs the program in a folder of its own with its own runtime folder, on a settable clock.
class ProgramEntry : public testing::Test {
protected:
    // The process id in the folder's name keeps test processes running side by side apart. The
    // changed current folder is where a run finds its files, so what the tests write goes under
    // run.
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("kd_program_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(root_ / "run");
        std::filesystem::create_directories(root_ / "runtime");
        previous_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "run");
        env_.set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
        // The profile and its cloud copy stay in the test's folder.
        env_.set("APPDATA", (root_ / "appdata").string());
        env_.set("KELODRAV_CLOUD_DIR", (root_ / "cloud").string());
        env_.set("KELODRAV_QUIT_AFTER_FRAMES", "3");
        reset();
    }
    void TearDown() override {
        std::filesystem::current_path(previous_dir_);
        std::filesystem::remove_all(root_);
        reset();
    }
    // A run leaves kdr_global_data allocated, and tests read it after WinMain. It is freed here,
    // and nulled so that the next call does not free it twice.
    static void reset() {
        platform::reset_window_system();
        platform::online::reset_service();
        platform::reset_power_settings();
        startup_values = {};
        default_gfx_quality = 0;
        quit_requested.store(false);
        app_inactive.store(false);
        auth_state = 0;
        platform_signed_in = 0;
        delete kdr_global_data;
        kdr_global_data = nullptr;
        memfile_clear();
        main_menu_probe_t::reset();
    }
    void write_settings(const std::string& text) {
        std::ofstream(root_ / "run" / "kelodravvn.settings", std::ios::binary) << text;
    }

    std::filesystem::path root_;
    std::filesystem::path previous_dir_;
    scoped_env_t env_;
    platform::manual_clock clock_{0, 10};
    platform::scoped_clock use_clock_{clock_};
};

TEST_F(ProgramEntry, RunsUntilTheFrameLimitAndUndoesEverythingOnTheWayOut) {
    write_settings("videomode=1\r\nwindow_width=800\r\nwindow_height=600\r\nplatform_client_id=123\r\n");
    platform::online::service_faults().language = "french";
    // Set beforehand as the value in force outside the program; the check near the end finds the
    // same 600 after shut-down.
    platform::set_power_timeout(platform::power_timeout::screen_save, 600);

    EXPECT_EQ(WinMain("/forceaa:4 /forceshadow:512"), 0);

    ASSERT_EQ(platform::windows().size(), 1u);
    const platform::window_t& w = *platform::windows()[0];
    EXPECT_EQ(w.frames_presented, 3u);
    EXPECT_EQ(w.width, 800); // the captioned window of the settings
    EXPECT_EQ(w.shows, (std::vector<platform::show_command>{platform::show_command::normal,
                                                            platform::show_command::default_show}));
    EXPECT_EQ(startup_values.force_aa, 0); // read, then taken once by the render targets
    EXPECT_EQ(startup_values.force_shadow, 512);
    EXPECT_EQ(startup_values.window_width, 0);
    EXPECT_EQ(platform_signed_in, 1);
    ASSERT_NE(kdr_global_data, nullptr); // no game data document: the defaults
    // Comes from the service's "french" set above; under /default:language the index is 0, as a
    // later test checks.
    EXPECT_EQ(kdr_global_data->language_index, 4);
    // This test puts none of these packages in the run folder, yet they are listed. Comparing the
    // whole vector also fixes their order and number.
    EXPECT_EQ(loaded_package_names, (std::vector<std::string>{"render.bin", "gui_loading_logos_zkw.bin",
                                                              "gui_texttyper.bin", "kelodrav_data.bin"}));

    // Shut-down: everything started is gone again.
    EXPECT_EQ(application, nullptr);
    EXPECT_EQ(profile_system, nullptr);
    EXPECT_EQ(leaderboard_service, nullptr);
    EXPECT_EQ(platform::find_window_class("Kelo Drav VN"), nullptr);
    EXPECT_EQ(platform::online::get_instance(), nullptr);
    EXPECT_EQ(platform::get_power_timeout(platform::power_timeout::screen_save), 600u);
    // Continuous alone: by the Windows rules this clears earlier requests to keep the system or
    // display awake. A run whose power guard never started leaves 0 instead, as
    // NoWindowEndsWithOne checks.
    EXPECT_EQ(platform::thread_execution_state(), platform::execution_state::continuous);
    EXPECT_EQ(instance_guard, nullptr);
    // Getting a guard of the same name proves that the run let go of its own. It is closed at once
    // so that later tests can start the program.
    platform::instance_guard_result again = platform::create_instance_guard("Kelo Drav VN");
    EXPECT_NE(again.guard, nullptr);
    platform::close_instance_guard(again.guard);
}

TEST_F(ProgramEntry, RunsWithTheGameDataAndLogoDocuments) {
    std::filesystem::create_directories(root_ / "run" / "scenes");
    for (const char* name : {"global_data", "gui_loading_logos_zkw"}) {
        std::unique_ptr<json_object_t> document =
            json_parse_text(R"({"scene_t": {"name": "root", "child": {"folder_t": {"name": "a"}}}})");
        ASSERT_NE(document, nullptr);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(json_write_bson(*document, bytes));
        std::ofstream(root_ / "run" / "scenes" / (std::string(name) + ".bson"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Both trees are released again (the game data's at once, the logos' at shut-down): the leak
    // checker of the sanitizer build sees to that.
    EXPECT_EQ(WinMain(""), 0);
    EXPECT_EQ(platform::windows()[0]->frames_presented, 3u);
}

// The game data loads on the job workers that start-up started, while the logos show.
struct texture_taken {
    uint32_t level;
    std::string bytes;
    bool operator==(const texture_taken&) const = default;
};
// A loader row takes a plain function, which has no place for a test's state, so the textures are
// collected in a global that the test clears first.
std::vector<texture_taken> textures_taken;
void take_texture(stringhash&, binary_stream_t& stream, uint32_t level) {
    std::string bytes(stream.size(), '\0');
    stream.read(bytes.data(), stream.size());
    textures_taken.push_back({level, bytes});
}

TEST_F(ProgramEntry, LoadsTheGameDataBehindTheLogos) {
    std::string big(100000, '\0'); // more than one block on its way through the rings
    // The letters go round every 7 bytes and shift with each 4096-byte stretch, so stretches that
    // change places are noticed: byte 0 is 'a', and byte 4096 is 'c' (4096 % 7 = 1, plus 1 for the
    // second stretch).
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char('a' + i % 7 + (i / 4096) % 5);
    const std::vector<uint8_t> data =
        make_package({{"textures/logo_data.dds", "not a real texture"}, {"textures/big.dds", big}});
    std::ofstream(root_ / "run" / "kelodrav_data.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // The loader table belongs to the process. The run's status is kept in a variable so that the
    // table can be copied back before the first check: a failing ASSERT returns from the test and
    // would leave take_texture installed for later tests.
    package_loader_t saved[package_loader_count];
    std::copy(std::begin(package_loaders), std::end(package_loaders), saved);
    for (package_loader_t& row : package_loaders)
        if (row.extension == name_hash("dds"))
            row.load = take_texture;
    textures_taken.clear();
    // Loading ticks present frames too, as many as the workers take; the limit counts only the main
    // loop's, so the run ends one frame after the load whatever the load took.
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "1");

    const int status = WinMain("");
    std::copy(std::begin(saved), std::end(saved), package_loaders);
    EXPECT_EQ(status, 0);
    const platform::window_t& w = *platform::windows()[0];
    EXPECT_EQ(w.frames_presented - w.loading_frames_presented, 1u);
    ASSERT_EQ(textures_taken.size(), 2u);
    EXPECT_TRUE(textures_taken[0] == (texture_taken{0, "not a real texture"}));
    EXPECT_TRUE(textures_taken[1] == (texture_taken{0, big})); // not printed: 100,000 bytes
}

TEST_F(ProgramEntry, SwitchesToTheMainMenuOfTheFileTable) {
    const std::vector<uint8_t> table = make_package(
        {{"scenes/global_data.bson", bson_of(R"({"scene_t": {"name": "global_data"}})")},
         {"scenes/guiscene_mainmenu.bson", bson_of(R"({"scene_t": {"child": {"main_menu_probe_t": {}}}})")}});
    std::ofstream(root_ / "run" / "memfile.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));

    EXPECT_EQ(WinMain(""), 0);
    EXPECT_EQ(platform::windows()[0]->frames_presented, 3u);
    // Loaded and started by the first update, updated once a frame, stopped at shut-down.
    EXPECT_EQ(main_menu_probe_t::activations, 1);
    EXPECT_EQ(main_menu_probe_t::updates, 3);
    EXPECT_EQ(main_menu_probe_t::deactivations, 1);
    EXPECT_TRUE(main_menu_probe_t::was_root_child);
}

// A logo of the logo scene: notes how bright it was drawn while shown.
class logo_probe_t : public gui_elem_t {
    KD_ENTITY_CLASS(logo_probe_t)
public:
    void update() override {
        if (is_visible()) {
            brightest = std::max(brightest, get_color().w);
            ++shown_updates;
        }
        // Checked in hidden updates too, so a menu started while the logo scene still updates is
        // caught.
        shown_before_menu &= main_menu_probe_t::activations == 0;
    }
    // The fixture's reset does not clear these; the test sets them itself before its run.
    static inline float brightest = 0.0f;
    static inline int shown_updates = 0;
    static inline bool shown_before_menu = true;
};
KD_ENTITY_FACTORY(logo_probe_t, gui_elem_t, "Icons\\gui.png") {}

TEST_F(ProgramEntry, ShowsTheLogosThenSwitchesToTheMainMenu) {
    logo_probe_t::brightest = 0.0f;
    logo_probe_t::shown_updates = 0;
    logo_probe_t::shown_before_menu = true;
    const std::vector<uint8_t> table = make_package(
        {{"scenes/gui_loading_logos_zkw.bson",
          bson_of(R"({"scene_t": {"child": {"gui_logo_changer_t": {"name": "logo_screen",
                      "child": {"gui_elem_t": {"name": "logos", "child": {"logo_probe_t": {}}}}}}}})")},
         {"scenes/guiscene_mainmenu.bson", bson_of(R"({"scene_t": {"child": {"main_menu_probe_t": {}}}})")}});
    std::ofstream(root_ / "run" / "memfile.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    // One logo on the default timings (1 s fades, 2.5 s shown) takes some 270 loading frames; the
    // limit counts the main loop's frames after them.
    env_.set("KELODRAV_QUIT_AFTER_FRAMES", "30");

    EXPECT_EQ(WinMain(""), 0);
    const platform::window_t& w = *platform::windows()[0];
    EXPECT_EQ(w.frames_presented - w.loading_frames_presented, 30u);
    // 1 s of fading in, 2.5 s shown and 1 s of fading out are 4.5 s, which is 270 frames at 60 a
    // second; the bound leaves ten as a margin.
    EXPECT_GE(w.loading_frames_presented, 260u);
    EXPECT_EQ(logo_probe_t::brightest, 1.0f);
    EXPECT_GE(logo_probe_t::shown_updates, 260);
    EXPECT_TRUE(logo_probe_t::shown_before_menu);
    EXPECT_EQ(main_menu_probe_t::activations, 1);
    // Not 30, unlike the frames: the bound allows for up to ten main-loop frames in which the menu
    // does not update.
    EXPECT_GE(main_menu_probe_t::updates, 20);
    EXPECT_EQ(main_menu_probe_t::deactivations, 1);
}

TEST_F(ProgramEntry, ScriptHostThatCannotStartEndsTheRunWithOne) {
    // queue_script_function adds to a table of the process. The old count and group are put back
    // right after the run, which takes the bad declaration out again for the tests that follow.
    const int32_t saved_count = script_function_count;
    const char* saved_group = script_function_group;
    script_function_group = "broken";
    // The parameter's type is registered nowhere, so the script engine has to refuse the
    // declaration. The handler can stay empty, since the run ends before a script could call it.
    queue_script_function("void broken(no_such_type)", [](asIScriptGeneric*) {});
    testing::internal::CaptureStderr();
    const int status = WinMain("");
    const std::string err = testing::internal::GetCapturedStderr();
    script_function_count = saved_count;
    script_function_group = saved_group;

    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("ERROR: refused script declaration: void broken(no_such_type)\n"), std::string::npos) << err;
    EXPECT_EQ(platform::windows()[0]->frames_presented, 0u); // no frame of the game was drawn
    EXPECT_EQ(application, nullptr);
    EXPECT_EQ(instance_guard, nullptr);
}

TEST_F(ProgramEntry, DefaultLanguageAsksNothingOfThePlatform) {
    // The service offers German here; index 0 shows that the switch kept it from counting.
    platform::online::service_faults().language = "german";
    EXPECT_EQ(WinMain("/default:language"), 0);
    EXPECT_EQ(kdr_global_data->language_index, 0);
}

TEST_F(ProgramEntry, SecondCopyWarnsAndEndsWithOne) {
    // The test holds the guard itself and so plays the copy already running. It has to close it at
    // the end, or the name stays taken for later tests.
    platform::instance_guard_result first = platform::create_instance_guard("Kelo Drav VN");
    ASSERT_NE(first.guard, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain(""), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: Kelo Drav VN Application is already running.\n");
    EXPECT_TRUE(platform::windows().empty());
    EXPECT_EQ(platform::online::get_instance(), nullptr); // stopped before the platform
    platform::close_instance_guard(first.guard);
}

TEST_F(ProgramEntry, NoWindowEndsWithOne) {
    platform::window_faults().fail_create = true;
    EXPECT_EQ(WinMain(""), 1);
    EXPECT_EQ(application, nullptr);
    EXPECT_EQ(platform::thread_execution_state(), 0u); // the power guard never started
    platform::close_instance_guard(instance_guard);    // left held, as a process ending would
    // reset() does not touch this pointer, so it would go on pointing to the closed guard.
    instance_guard = nullptr;
}

} // namespace
