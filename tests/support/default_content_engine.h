#pragma once
// The engine started over the default content set the build makes, in the test process, as the
// program starts it: the content's four packages copied into the working folder, the file table, a
// headless 1920 x 1080 window, the application, the global data document, and the logo and data
// packages (the render package loads with the application). Its end shuts the application down and
// puts back every process-wide record the run touched. The steady frame's test, the default stage's
// test and the game frame's bench run on it.
#include <filesystem>
#include <functional>
#include <memory>

#include "App/application.h"
#include "Core/memfile.h"
#include "Core/package.h"
#include "Core/process_flags.h"
#include "Core/scene_loader.h"
#include "Core/startup_values.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/profile_system.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/input.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Window/window.h"

class default_content_engine_t {
public:
    // `content`: the folder the build wrote the default content into. A size other than the screen's
    // makes a windowed device of that size. `configure`, when given, sets start-up values before the
    // application starts (they are put back at the end).
    explicit default_content_engine_t(const std::filesystem::path& content, int width = 1920, int height = 1080,
                                      const std::function<void()>& configure = {}) {
        reset();
        if (width != 1920 || height != 1080)
            startup_values.videomode = 1;
        if (configure)
            configure();
        for (const char* package : {"memfile.bin", "render.bin", "gui_loading_logos_zkw.bin", "kelodrav_data.bin"})
            std::filesystem::copy_file(content / package, package, std::filesystem::copy_options::overwrite_existing);
        memfile_init();
        memfile_load("memfile.bin");
        platform::register_window_class({"kd_default_content", platform::default_window_procedure});
        window = platform::create_window(
            {"kd_default_content", "default content", platform::window_style::popup, 0, 0, width, height});
        app = std::make_unique<application_t>();
        application = app.get();
        app->init(window, window, false);
        if (entity_t* root = load_scene("scenes/global_data"))
            destroy_tree(root);
        ensure_global_data();
        package_load("gui_loading_logos_zkw.bin", 0, nullptr, nullptr, 0.0f);
        package_load("kelodrav_data.bin", 0, nullptr, nullptr, 0.0f);
    }
    ~default_content_engine_t() {
        app->shutdown();
        app.reset();
        application = nullptr;
        reset();
    }
    default_content_engine_t(const default_content_engine_t&) = delete;
    default_content_engine_t& operator=(const default_content_engine_t&) = delete;

    // Every process-wide record a run touches, as at start-up.
    static void reset() {
        quit_requested.store(false);
        startup_values = {};
        logos_running = loading_tick_active = skip_next_render = 0;
        frontend_manager = cUI{};
        ProfileSystem_Destroy();
        platform::reset_window_system();
        platform::reset_input_devices();
        active_user_pad = -1;
        delete kdr_global_data;
        kdr_global_data = nullptr;
        memfile_clear();
    }

    platform::window_t* window = nullptr;
    std::unique_ptr<application_t> app;
};
