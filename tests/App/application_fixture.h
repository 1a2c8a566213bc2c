#pragma once
// An application object over a scratch folder of scene documents, with probes that count their hooks,
// and the frontend's part of its update and scene switch recorded through the application's hooks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/application.h"
#include "App/application_hooks.h"
#include "App/script_registration.h"
#include "Core/binary_stream.h"
#include "Core/entity_metaobject.h"
#include "Core/file_fixture.h"
#include "Core/job_system.h"
#include "Core/process_flags.h"
#include "Core/scene_loader.h"
#include "Core/startup_values.h"
#include "Gui/Widgets/gui_logo_changer.h"
#include "Gui/Widgets/logo_sequence.h"
#include "Gui/font.h"
#include "Gui/frontend_state.h"
#include "Gui/input.h"
#include "Json/bson_writer.h"
#include "Json/json_text.h"
#include "Platform/Audio/mp3_writer.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Input/pads.h"
#include "Platform/System/clock.h"
#include "Platform/System/process.h"
#include "Platform/Window/window.h"
#include "Render/device.h"
#include "Render/render_state.h"
#include "Sound/sound.h"
#include "Sound/sound_master_group.h"

// What the application asked of the frontend and the profile services above it.
struct frontend_calls_t {
    int services = 0, start = 0, update = 0, create_screens = 0, destroy_screens = 0;
};
inline frontend_calls_t frontend_calls;

// Counts its hooks and notes the game time it was activated at.
class app_switch_probe_t : public entity_t {
    KD_ENTITY_CLASS(app_switch_probe_t)
public:
    void on_activated() override {
        ++activations;
        activated_at = application ? application->game_time : -1.0f;
    }
    void on_deactivated() override { ++deactivations; }
    void update() override { ++updates; }
    int activations = 0, deactivations = 0, updates = 0;
    float activated_at = -1.0f;
};
KD_ENTITY_FACTORY(app_switch_probe_t, entity_t, "Icons\\object.png") {}

// Closing the window while its document loads.
class app_quit_probe_t : public entity_t {
    KD_ENTITY_CLASS(app_quit_probe_t)
public:
    void post_load() override {
        entity_t::post_load();
        quit_requested.store(true);
    }
};
KD_ENTITY_FACTORY(app_quit_probe_t, entity_t, "Icons\\object.png") {}

inline void ignore_message(asIScriptGeneric*) {}

class Application : public testing::Test {
protected:
    void SetUp() override {
        saved_hooks_ = application_hooks;
        saved_frontend_state_ = frontend_state;
        reset();
        application_hooks.update_services = [] { ++frontend_calls.services; };
        application_hooks.start_frontend = [] { ++frontend_calls.start; };
        application_hooks.update_frontend = [] { ++frontend_calls.update; };
        application_hooks.destroy_screens = [] { ++frontend_calls.destroy_screens; };
        application_hooks.create_screens = [] { ++frontend_calls.create_screens; };
        app = std::make_unique<application_t>();
        application = app.get();
    }
    void TearDown() override {
        app.reset();
        reset();
        application_hooks = saved_hooks_;
        frontend_state = saved_frontend_state_; // the frontend's link, for the tests after these
    }
    static void reset() {
        quit_requested.store(false);
        startup_values = {};
        logos_running = loading_tick_active = skip_next_render = 0;
        frontend_stage_starting = stage_swap_arrived = 0;
        frontend_state = nullptr;
        frontend_calls = {};
        active_user_pad = -1;
        destroy_input();
        qorrender::device_shutdown();
        platform::reset_window_system();
        platform::reset_input_devices();
        qor3d::release_resources(0);
        sound_release_levels(0);
        font_release_levels(0);
        memfile_clear();
    }

    // Writes the document (text JSON) as name.bson below the scratch folder; returns the scene path.
    std::string write_scene(const std::string& name, const std::string& json) {
        std::unique_ptr<json_object_t> document = json_parse_text(json);
        EXPECT_NE(document, nullptr) << json;
        std::vector<uint8_t> bytes;
        if (document) {
            EXPECT_TRUE(json_write_bson(*document, bytes));
        }
        folder_.write(name + ".bson", bytes);
        return folder_.path(name);
    }
    // A scene_t root named after the scene with one probe child named "p".
    std::string probe_scene(const std::string& name, const char* probe_class = "app_switch_probe_t") {
        return write_scene(name, R"({"scene_t": {"name": ")" + name + R"(", "child": {")" + probe_class +
                                     R"(": {"name": "p"}}}})");
    }
    static app_switch_probe_t* probe_of(entity_t* scene) {
        return scene ? static_cast<app_switch_probe_t*>(scene->find_by_name("p")) : nullptr;
    }

    platform::window_t* make_window(int width, int height) {
        platform::register_window_class({"kd_app_test", platform::default_window_procedure});
        return platform::create_window({"kd_app_test", "test", platform::window_style::popup, 0, 0, width, height});
    }

    std::unique_ptr<application_t> app;
    application_hooks_t saved_hooks_;
    decltype(frontend_state) saved_frontend_state_ = nullptr;
    scratch_folder_t folder_{"app_scenes"};
    // The render device writes its settings into the working folder.
    working_folder_t inside_scratch_{folder_.path()};
};

