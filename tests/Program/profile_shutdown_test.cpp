// However a run ends (its frame limit, SIGTERM or Ctrl-C, the window closed), a profile save asked for
// in its last second is written before the program returns. The main menu document holds a probe that,
// on its first update, changes the profile, asks for the deferred save and ends the run; the clock
// barely moves, so the save's second never passes inside the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Core/file_fixture.h"
#include "Core/memfile.h"
#include "Core/process_flags.h"
#include "Core/startup_values.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"
#include "Game/World/GlobalData/global_data.h"
#include "Json/bson_writer.h"
#include "Json/json_text.h"
#include "Platform/Online/online.h"
#include "Platform/System/clock.h"
#include "Platform/System/power.h"
#include "Platform/Window/window.h"
#include "Program/online_startup.h"
#include "Program/program_entry.h"
#include "support/scoped_env.h"

namespace {

// How a turn of the test has its run end. With frame_limit the probe does nothing after its save
// request, and the limit in KELODRAV_QUIT_AFTER_FRAMES ends the run.
enum class run_end { frame_limit, sigterm, sigint, window_closed };

// The scene document creates the probe, so the test holds no pointer to it: the way to end goes in
// through the static end, and asked is read after WinMain has returned.
class save_then_end_probe_t : public entity_t {
    KD_ENTITY_CLASS(save_then_end_probe_t)
public:
    void update() override {
        // In the frame-limit run later frames update the probe again; without this the save would
        // be asked for anew in a later frame.
        if (done)
            return;
        done = true;
        cPlayerProfile* user = profile_system ? profile_system->GetUser(0) : nullptr;
        // Without a user, or with data of another type, asked stays false and the test stops there
        // instead of blaming the saved file.
        if (auto* data = user ? dynamic_cast<cPlayerProfileData*>(user->data.get()) : nullptr) {
            data->unlock_state.credits = 77;
            user->RequestSave(false);
            asked = true;
        }
        switch (end) {
        case run_end::frame_limit: break;
        case run_end::sigterm: std::raise(SIGTERM); break;
        case run_end::sigint: std::raise(SIGINT); break;
        case run_end::window_closed:
            platform::post_message(platform::windows().at(0).get(), platform::window_message::close);
            break;
        }
    }
    static inline run_end end = run_end::frame_limit;
    static inline bool done = false;
    static inline bool asked = false;
};
KD_ENTITY_FACTORY(save_then_end_probe_t, entity_t, "Icons\\object.png") {}

// JSON that does not parse gives an empty string. The result is built from a byte range, so zero
// bytes inside the BSON are kept.
std::string bson_of(const char* json) {
    std::unique_ptr<json_object_t> document = json_parse_text(json);
    std::vector<uint8_t> bytes;
    if (document)
        json_write_bson(*document, bytes);
    return std::string(bytes.begin(), bytes.end());
}

class ProfileShutDown : public testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / ("kd_profile_shutdown_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(root_ / "run");
        std::filesystem::create_directories(root_ / "runtime");
        previous_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "run");
        env_.set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
        env_.set("APPDATA", (root_ / "appdata").string());
        env_.set("KELODRAV_CLOUD_DIR", (root_ / "cloud").string());
        reset();
        // A package with the main menu scene as its one entry. The program finds it as memfile.bin
        // in the current folder, which is why the folder is changed above.
        const std::vector<uint8_t> table = make_package(
            {{"scenes/guiscene_mainmenu.bson", bson_of(R"({"scene_t": {"child": {"save_then_end_probe_t": {}}}})")}});
        std::ofstream(root_ / "run" / "memfile.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    }
    void TearDown() override {
        std::filesystem::current_path(previous_dir_);
        std::filesystem::remove_all(root_);
        reset();
    }
    // A run leaves state in globals of the process, and the test makes four runs, which must not
    // see each other's. The pointer is nulled after the delete because the next reset deletes it
    // again. The probe's end is not touched here; the loop sets it.
    static void reset() {
        platform::reset_window_system();
        platform::online::reset_service();
        platform::reset_power_settings();
        startup_values = {};
        quit_requested.store(false);
        app_inactive.store(false);
        auth_state = 0;
        platform_signed_in = 0;
        delete kdr_global_data;
        kdr_global_data = nullptr;
        memfile_clear();
        save_then_end_probe_t::done = false;
        save_then_end_probe_t::asked = false;
    }

    std::filesystem::path root_;
    std::filesystem::path previous_dir_;
    scoped_env_t env_;
    platform::manual_clock clock_{0, 10};
    // Declared after clock_, so it is destroyed first and the clock outlives its use.
    platform::scoped_clock use_clock_{clock_};
};

TEST_F(ProfileShutDown, ASaveAskedForInTheLastSecondIsWrittenHoweverTheRunEnds) {
    const struct {
        const char* what;
        run_end end;
    } ends[] = {
        {"frame limit", run_end::frame_limit},
        {"SIGTERM", run_end::sigterm},
        {"Ctrl-C", run_end::sigint},
        {"window closed", run_end::window_closed},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.what);
        reset();
        // All four runs save the same 77 credits: a file left by the last run, or its cloud copy,
        // could let a run that saved nothing pass.
        std::filesystem::remove_all(root_ / "appdata");
        std::filesystem::remove_all(root_ / "cloud");
        save_then_end_probe_t::end = e.end;
        const bool by_limit = e.end == run_end::frame_limit;
        // Three frames end the first run. For the others 50 is a backstop: if a signal or close
        // message did nothing, WinMain would still return, and the check for fewer than 50 frames
        // would fail.
        env_.set("KELODRAV_QUIT_AFTER_FRAMES", by_limit ? "3" : "50");
        // Without a handler, SIGTERM or SIGINT would by default kill the test process itself.
        if (!by_limit)
            platform::install_quit_signal_handlers();

        EXPECT_EQ(WinMain(""), 0);
        ASSERT_TRUE(save_then_end_probe_t::asked);
        ASSERT_FALSE(platform::windows().empty());
        if (by_limit)
            EXPECT_EQ(platform::windows()[0]->frames_presented, 3u);
        else
            EXPECT_LT(platform::windows()[0]->frames_presented, 50u) << "ended by the probe";

        const std::string path = (root_ / "appdata" / "KeloDravVN.dat").string();
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        cPlayerProfileData saved;
        ASSERT_TRUE(saved.Parse(bytes.data(), bytes.size())) << path;
        EXPECT_EQ(saved.unlock_state.credits, 77);
        EXPECT_EQ(last_profile_save_path(), path);
    }
}

} // namespace
