#include "Program/backends.h"

#include <cstdio>

#include "Program/command_line.h"
#include "Program/renderer_choice.h"

#include "App/application.h"
#include "App/frame.h"
#include "Core/startup_values.h"
#include "Gui/input.h"
#include "Platform/Audio/audio_output.h"
#include "Platform/Gpu/display_modes.h"
#include "Platform/Gpu/gl_backend.h"
#include "Platform/Gpu/gl_executor.h"
#include "Platform/Input/sdl_input.h"
#include "Platform/System/backend_choice.h"
#include "Platform/System/process.h"
#include "Platform/Window/sdl_window.h"
#include "Platform/Window/window.h"
#include "Render/device.h"

namespace {

bool named(const char* variable) { return !platform::environment_variable(variable).value_or("").empty(); }

// The game's cursor space for the pointer: the GUI's size, the band of the window the frame's image
// covers (letterboxed in the back buffer, which the window shows whole), and the cursor now.
bool game_cursor_space(platform::cursor_space_t& out) {
    if (!application || !input || application->gui_width < 1.0f || application->gui_height < 1.0f)
        return false;
    out.width = int32_t(application->gui_width);
    out.height = int32_t(application->gui_height);
    const platform::gpu_present_parameters_t& p = qorrender::present_parameters();
    out.band_top = 0.0f;
    out.band_bottom = 1.0f;
    if (p.back_buffer_width > 0 && p.back_buffer_height > 0) {
        const letterbox_t box = frame_letterbox(p.back_buffer_width, p.back_buffer_height, application->gui_width,
                                                application->gui_height);
        out.band_top = float(box.bar) / float(p.back_buffer_height);
        out.band_bottom = float(box.bar + box.image_height) / float(p.back_buffer_height);
    }
    out.cursor_x = input->mouse.cursor_x;
    out.cursor_y = input->mouse.cursor_y;
    return true;
}

} // namespace

bool start_backends(std::string& error) {
    platform::backend_choice_t& choice = platform::backend_choice();
    if (!platform::read_backend_choice(choice, error))
        return false;
    // The mix written to a file is what the run was asked for: without it the run ends.
    if (!choice.audio_wav.empty() && !platform::audio_open_wav_output(choice.audio_wav, error))
        return false;

    if (choice.display == platform::display_backend::window) {
        if (!platform::sdl_window_start(error)) {
            error = "cannot open a window: " + error;
            // The window was the default, not asked for: say how to play without one.
            if (!choice.display_named)
                error += " (KELODRAV_DISPLAY=none or --headless plays without a display)";
            stop_backends();
            return false;
        }
        // A window on a real display runs at 60 frames a second whatever the display's rate; the
        // simulation's step stays 1/60 s.
        startup_values.software_sync = 1;
        // The display modes the game picks from and offers are that display's.
        platform::offer_display_modes();
        // A script plays the run alone: the real devices are not read, so a scripted run plays in a
        // window as it plays headless. The test aid's virtual pad is a real pad.
        const bool virtual_pad = platform::environment_variable("KELODRAV_TEST_VIRTUAL_PAD").value_or("") == "1";
        const bool scripted = named("KELODRAV_INPUT_SCRIPT") || (named("KELODRAV_PAD_SCRIPT") && !virtual_pad);
        if (!scripted) {
            platform::sdl_input_start();
            platform::set_cursor_space_hook(game_cursor_space);
        }
        if (virtual_pad && !platform::sdl_attach_virtual_pad(error)) {
            error = "cannot attach the virtual pad: " + error;
            stop_backends();
            return false;
        }
    }

    // Drawing, in the window or off screen: without an OpenGL 3.3 context the run ends here.
    if (!platform::start_gl_backend(choice, error)) {
        stop_backends();
        return false;
    }
    // A window drawn in software gets what the processors can draw at the game's pace.
    if (choice.display == platform::display_backend::window) {
        const startup_values_t& v = startup_values;
        const int32_t width = v.videomode != 0 && v.window_width != 0 && v.window_height != 0
                                  ? v.window_width
                                  : platform::screen_width();
        const renderer_choice_t chosen =
            choose_for_renderer(platform::gl_backend_renderer(), width, startup_value_named);
        apply_renderer_choice(chosen);
        if (!chosen.said.empty())
            std::fprintf(stderr, "%s\n", chosen.said.c_str());
    }

    // Without the audio device the game still plays, unheard.
    if (choice.audio_device) {
        std::string why;
        if (!platform::audio_open_device_output(why))
            std::fprintf(stderr, "kelodrav: no sound: %s; the run goes on without it\n", why.c_str());
    }
    return true;
}

// The audio output first, the drawing before the window it draws into: the window's shut-down ends
// SDL once nothing else holds a part of it. A run asked to draw translated shaders says how many it drew
// so, as its backend counted them.
void stop_backends() {
    platform::audio_close_output();
    platform::set_cursor_space_hook(nullptr);
    if (const platform::gl_executor_t* gl = platform::gl_backend_executor();
        gl && platform::backend_choice().translated_shaders)
        std::fprintf(stderr,
                     "kelodrav: shaders drawn from their translated token streams: %llu, from the programs beside "
                     "them: %llu (KELODRAV_SHADERS=translated)\n",
                     static_cast<unsigned long long>(gl->counters().shaders_translated),
                     static_cast<unsigned long long>(gl->counters().shaders_carried));
    platform::stop_gl_backend();
    platform::sdl_window_stop();
}
