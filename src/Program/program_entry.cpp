#include "Program/program_entry.h"

#include <cstdio>

#include "App/application.h"
#include "Core/content_damage.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Core/memfile.h"
#include "Core/package.h"
#include "Core/scene_loader.h"
#include "Core/settings_file.h"
#include "Core/settings_folder.h"
#include "Core/text_database.h"
#include "Frontend/frontend_report.h"
#include "Game/World/GlobalData/global_data.h"
#include "Platform/Input/input_script.h"
#include "Platform/Input/pad_script.h"
#include "Platform/System/backend_choice.h"
#include "Platform/System/files.h"
#include "Platform/System/instance_guard.h"
#include "Platform/System/process.h"
#include "Platform/Window/window.h"
#include "Program/backends.h"
#include "Program/command_line.h"
#include "Program/content_folder.h"
#include "Program/frame_census.h"
#include "Program/layer_links.h"
#include "Program/live_report.h"
#include "Program/logos.h"
#include "Program/main_loop.h"
#include "Program/main_window.h"
#include "Program/online_startup.h"
#include "Program/power_guard.h"
#include "Program/profile_saved.h"
#include "Program/profile_services.h"
#include "Program/scripted_clocks.h"

platform::instance_guard_t* instance_guard = nullptr;

namespace {

// Start-up values from the command line, then the settings file; returns whether the language was
// fixed by "/default:language". The product's platform credentials are taken from the settings
// before the settings object goes away. What either held that the program ignores (a misspelt
// switch or key, a value that is no number) is told on standard error, a line each.
bool read_startup_values(const std::string& command_line, platform_credentials_t& credentials) {
    std::vector<std::string> arguments{platform::module_file_name()};
    for (std::string& token : split_command_line(command_line))
        arguments.push_back(std::move(token));
    std::vector<std::string> told;
    bool default_language = apply_command_line({arguments.begin() + 1, arguments.end()}, &told);
    settings_file_t settings;
    if (settings.load(settings_path(settings_file_name).c_str())) {
        apply_settings_overrides(settings, &told);
        credentials = read_platform_credentials(settings);
    }
    for (const std::string& line : told)
        std::fprintf(stderr, "%s\n", line.c_str());
    return default_language;
}

// Whether the folder holds none of the content's files. The program does not start on such a folder
// (its content choice says why); an engine started on one anyway has nothing to load, and names no
// scene it could not load.
bool no_content_here(bool memfile_loaded) {
    if (memfile_loaded)
        return false;
    for (const char* file : content_files)
        if (platform::file_exists(file))
            return false;
    return true;
}

} // namespace

int WinMain(const std::string& command_line) {
    link_layers();
    platform_credentials_t credentials;
    const bool default_language = read_startup_values(command_line, credentials);
    force_link_factories();

    // Headless runs: scripted input, refused whole before anything starts, and the frontend's report.
    platform::input_script_t script;
    if (const auto path = platform::environment_variable("KELODRAV_INPUT_SCRIPT"); path && !path->empty()) {
        platform::input_script_error_t error;
        if (!platform::load_input_script(*path, script, error)) {
            std::fprintf(stderr, "%s\n", platform::input_script_message(*path, error).c_str());
            return 1;
        }
    }
    platform::pad_script_t pad_script;
    bool pad_script_given = false;
    if (const auto path = platform::environment_variable("KELODRAV_PAD_SCRIPT"); path && !path->empty()) {
        platform::pad_script_error_t error;
        if (!platform::load_pad_script(*path, pad_script, error)) {
            std::fprintf(stderr, "%s\n", platform::pad_script_message(*path, error).c_str());
            return 1;
        }
        pad_script_given = true;
    }
    frontend_report_start_from_environment();

    platform::instance_guard_result guard = platform::create_instance_guard(product_name);
    if (!guard.guard || guard.already_exists) {
        platform::show_message_box("Kelo Drav VN Application is already running.", "WARNING");
        return 1;
    }
    instance_guard = guard.guard;

    // A real window, drawing or sound was asked for: it starts before anything loads, or the run ends.
    std::string backend_error;
    if (!start_backends(backend_error)) {
        std::fprintf(stderr, "kelodrav: %s\n", backend_error.c_str());
        platform::close_instance_guard(instance_guard);
        instance_guard = nullptr;
        return 2;
    }

    start_online_platform(credentials);
    credentials = {};

    platform::window_t* window = create_main_window();
    if (!window) {
        stop_backends();
        return 1;
    }

    power_guard_begin();

    memfile_init();
    const bool no_content = no_content_here(memfile_load(memfile_name));

    application = new application_t();
    // Without content nothing can load.
    application->report_unloaded_scenes = !no_content;
    application->init(window, window, false);

    // Loading the document fills the global game data; the tree itself is not kept.
    if (entity_t* root = load_scene("scenes/global_data"))
        destroy_tree(root);
    // The game data's defaults stay when its document is missing: never a null object.
    ensure_global_data();

    const int32_t language = query_game_language(default_language);
    kdr_global_data->language_index = language;
    text_database.load(text_language_stems[language]);

    // A scripted run plays the same every time: its loading screens draw a frame per entry loaded,
    // not by the clock, and what the game times by the clock counts its updates.
    const bool scripted = pad_script_given || !script.commands.empty();
    package_pace_callbacks_by_entries(scripted ? 1 : 0);
    if (scripted)
        use_update_clocks();
    else if (!platform::backend_choice().audio_wav.empty())
        use_update_clock_for_sound();
    package_load("gui_loading_logos_zkw.bin", 0, nullptr, nullptr, 1.0f / 70.0f);
    package_load("gui_texttyper.bin", 0, nullptr, nullptr, 1.0f / 70.0f);
    application->logo_scene = load_scene("scenes/gui_loading_logos_zkw");
    run_logos(*application);

    kdr_global_data->start_new_game(-1, -1, -1);
    application->set_scene_list({"scenes/guiscene_mainmenu"}, false);
    const profile_files_t profile_before = look_at_profile_files();
    startup_profile_services(1, scripted);

    platform::show_window(window, platform::show_command::default_show);
    platform::update_window(window);

    platform::input_script_play(std::move(script));
    if (pad_script_given)
        platform::pad_script_play(std::move(pad_script));
    live_report_start_from_environment();
    const uint64_t stage_limit = stage_frame_limit();
    const bool census = frame_report_requested() || stage_limit != 0;
    if (census || live_report_requested())
        run_main_loop(*application, [stage_limit, census](bool before) {
            if (before) {
                if (census)
                    frame_census_before(*application);
                return;
            }
            if (census) {
                frame_census_after(*application);
                if (stage_limit != 0 && stage_frames_counted() == stage_limit)
                    platform::post_quit_message(0);
            }
            live_report_update();
        });
    else
        run_main_loop(*application);
    live_report_stop();
    platform::pad_script_stop();
    platform::input_script_stop();

    // A script host that could not start ended the run before it began.
    const int exit_code = application->script_host.startup_error.empty() ? 0 : 1;
    application->shutdown();
    shutdown_profile_services(true);
    // The stand-ins are headless: the run's figures are all it shows, and then where the profile went
    // (the profile system is gone, its last save done).
    application->summary.content_files_damaged = content_files_damaged();
    application->summary.profile_saved_to = profile_saved_where(profile_before, look_at_profile_files());
    std::printf("%s\n", format_run_summary(application->summary).c_str());
    std::fflush(stdout);
    frontend_report_stop();
    write_frame_report();
    delete application;
    application = nullptr;
    platform::unregister_window_class(product_name);
    shutdown_online_platform();
    power_guard_end();
    stop_backends();
    platform::close_instance_guard(instance_guard);
    instance_guard = nullptr;
    return exit_code;
}
