/*
 * Builds the pair that draws with OpenGL, a context and the executor working on it, and registers
 * the executor as the GPU backend. Both live in one function-local static that start fills and
 * stop empties, and the two query functions read it. For a window, the executor also gets two
 * callbacks that reach back into the context, one to aim drawing at the window and one to present
 * it; that link fixes the order of release.
 */
#include "Platform/Gpu/gl_backend.h"

#include <filesystem>
#include <memory>

#include "Platform/Gpu/gl_api.h"
#include "Platform/Gpu/gl_context.h"
#include "Platform/Gpu/gl_executor.h"
#include "Platform/Gpu/gpu_backend.h"
#include "Platform/Window/sdl_window.h"

namespace platform {
namespace {

#ifdef KD_GL_DEBUG_OUTPUT
constexpr bool debug_output = true; // the sanitizer builds report the driver's own messages
#else
constexpr bool debug_output = false;
#endif

// The executor is declared last so that it is also destroyed first if this goes away with both
// set: its callbacks point at the context.
struct running_t {
    std::unique_ptr<gl_context_t> context;
    std::unique_ptr<gl_executor_t> executor;
};

running_t& running() {
    static running_t r;
    return r;
}

} // namespace

bool start_gl_backend(const backend_choice_t& choice, std::string& error) {
    if (choice.display == display_backend::none)
        return true;
    if (choice.display == display_backend::window && !sdl_window_running()) {
        error = "the window's drawing needs the window backend started";
        return false;
    }
    if (!choice.pictures.empty()) {
        std::error_code ec;
        // The return value is no guide here, being false for a folder that already exists; the
        // error code and the directory test decide.
        std::filesystem::create_directories(choice.pictures, ec);
        if (ec || !std::filesystem::is_directory(choice.pictures)) {
            error = "KELODRAV_PICTURES=" + choice.pictures + ": the folder cannot be made";
            return false;
        }
    }
    running_t& r = running();
    std::string why;
    const bool window = choice.display == display_backend::window;
    r.context = window ? gl_context_create_for_windows(debug_output, why) : gl_context_create_offscreen(debug_output, why);
    if (!r.context) {
        error = "no OpenGL 3.3 context: " + why;
        return false;
    }
    gl_options_t options;
    options.debug_output = debug_output;
    options.pictures = choice.pictures;
    options.picture_every = choice.picture_every;
    options.translated_shaders = choice.translated_shaders;
    if (window) {
        // The context drawn into the window's own framebuffer, then swapped in.
        gl_context_t* context = r.context.get();
        // A false return means there is nothing to draw into: no SDL window, or a drawable without
        // area. The outputs are set only on success, with framebuffer 0 being the window's own.
        options.show.begin = [context](window_t* shown, GLuint& framebuffer, uint32_t& width, uint32_t& height) {
            SDL_Window* sdl = sdl_window_of(shown);
            int w = 0, h = 0;
            if (!sdl || !sdl_drawable_size(shown, w, h) || w <= 0 || h <= 0)
                return false;
            context->make_current(sdl);
            framebuffer = 0;
            width = uint32_t(w);
            height = uint32_t(h);
            return true;
        };
        options.show.end = [context](window_t* shown) { context->show(sdl_window_of(shown)); };
    }
    r.executor = std::make_unique<gl_executor_t>(options);
    set_gpu_backend(r.executor.get());
    return true;
}

void stop_gl_backend() {
    running_t& r = running();
    if (!r.executor)
        return;
    // Unregistered first, so that the backend pointer does not outlive the executor it names.
    set_gpu_backend(nullptr);
    r.context->make_current(nullptr); // off the game's windows, which may be going
    r.executor.reset();
    r.context.reset();
}

gl_executor_t* gl_backend_executor() { return running().executor.get(); }

std::string gl_backend_renderer() { return running().context ? running().context->description() : std::string(); }

} // namespace platform
