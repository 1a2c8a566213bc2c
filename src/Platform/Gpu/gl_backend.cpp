#include "Platform/Gpu/gl_backend.h"

#include <filesystem>
#include <memory>

#include "Platform/Gpu/gl_context.h"
#include "Platform/Gpu/gl_executor.h"
#include "Platform/Gpu/gpu_backend.h"

namespace platform {
namespace {

#ifdef KD_GL_DEBUG_OUTPUT
constexpr bool debug_output = true; // the sanitizer builds report the driver's own messages
#else
constexpr bool debug_output = false;
#endif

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
    if (choice.display == display_backend::window) {
        error = "this build cannot open a window yet";
        return false;
    }
    if (!choice.pictures.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(choice.pictures, ec);
        if (ec || !std::filesystem::is_directory(choice.pictures)) {
            error = "KELODRAV_PICTURES=" + choice.pictures + ": the folder cannot be made";
            return false;
        }
    }
    running_t& r = running();
    std::string why;
    r.context = gl_context_create_offscreen(debug_output, why);
    if (!r.context) {
        error = "no OpenGL 3.3 context: " + why;
        return false;
    }
    gl_options_t options;
    options.debug_output = debug_output;
    options.pictures = choice.pictures;
    options.picture_every = choice.picture_every;
    r.executor = std::make_unique<gl_executor_t>(options);
    set_gpu_backend(r.executor.get());
    return true;
}

void stop_gl_backend() {
    running_t& r = running();
    if (!r.executor)
        return;
    set_gpu_backend(nullptr);
    r.executor.reset();
    r.context.reset();
}

gl_executor_t* gl_backend_executor() { return running().executor.get(); }

} // namespace platform
