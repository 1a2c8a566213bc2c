#pragma once
// The arcade's stage over the build's default content, started in a folder of its own as the play
// menu's arcade entry starts it, headless or through the GPU backend installed beforehand; its pilot
// holds fire and weaves the stick up and down two seconds each way, as the stage test flies it.
// Everything is put back at the end.
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Platform/Input/pads.h"
#include "Program/main_loop.h"
#include "support/default_content_engine.h"

inline void arcade_pilot(int frame) {
    platform::pad_gamepad_t& pad = platform::pad_source(0).gamepad;
    pad = {};
    pad.buttons = 1u << 12;
    pad.thumb_ly = int16_t(frame % 240 < 120 ? 12000 : -12000);
}

class arcade_run_t {
public:
    // `name` names the run's folder in the temporary folder (with the process's id); the back buffer
    // is width x height (a window of that size where it is not the desktop's 1920 x 1080).
    // `configure` sets start-up values before the application starts.
    explicit arcade_run_t(const std::string& name, int width = 1920, int height = 1080,
                          const std::function<void()>& configure = {}) {
        folder_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        engine_ = std::make_unique<default_content_engine_t>(KELODRAV_CONTENT_DIR, width, height, configure);
        engine_->window->quit_after_frames = 0;
        active_user_pad = 0;
        platform::pad_source(0).connected = true;
        kdr_global_data_t& g = *kdr_global_data;
        g.game_mode = 0;
        g.start_new_game(1, -1, -1);
        g.start_play();
        arcade_pilot(0);
        ok_ = main_loop_step(*engine_->app, loop_) && current_stage;
    }
    ~arcade_run_t() {
        engine_.reset();
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }
    arcade_run_t(const arcade_run_t&) = delete;
    arcade_run_t& operator=(const arcade_run_t&) = delete;

    bool ok() const { return ok_ && current_stage; }
    // One pass of the main loop with the pilot's input of that frame.
    bool frame() {
        arcade_pilot(frames_++);
        return main_loop_step(*engine_->app, loop_);
    }
    // The application's update alone: the stage's time moved on a frame without drawing it.
    bool update() {
        arcade_pilot(frames_++);
        return engine_->app->update();
    }
    // The stage's update alone, as the application's update runs it.
    void stage_update() {
        arcade_pilot(frames_++);
        current_stage->update_tree();
    }
    int frames() const { return frames_; }
    // Enemies on the stage and bullets in both pools: how busy the frame is.
    static size_t load() {
        const kelodrav_scene_t* stage = current_stage;
        const kdr_bullet_controller_t* c = stage ? stage->get_bullet_controller() : nullptr;
        size_t n = stage ? 10 * stage->enemies.size() : 0;
        if (c)
            n += c->pools[0].bullets.size() + c->pools[1].bullets.size();
        return n;
    }

private:
    std::filesystem::path folder_, previous_;
    std::unique_ptr<default_content_engine_t> engine_;
    main_loop_state_t loop_;
    int frames_ = 0;
    bool ok_ = false;
};

// The frame at which the stage is busiest (the most enemies and bullets at once) within its first 80
// seconds, up to just after its boss, found by flying it once; remembered for the process.
inline int arcade_busiest_frame(const std::string& name) {
    static int found = -1;
    if (found >= 0)
        return found;
    arcade_run_t run{name};
    size_t most = 0;
    found = 0;
    while (run.ok() && run.frames() < 80 * 60 && run.frame())
        if (const size_t l = arcade_run_t::load(); l > most) {
            most = l;
            found = run.frames();
        }
    return found;
}
