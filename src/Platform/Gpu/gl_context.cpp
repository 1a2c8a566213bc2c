/*
 * Makes an OpenGL context by one of two routes, EGL without a surface or SDL with a hidden window,
 * and hands it back behind one interface. Both creators run the same course: create the context,
 * have it current on the calling thread, wrap it in its owning object, then check the version,
 * which needs a current context. A step that fails gives null and a reason. Afterwards the SDL
 * kind can move between windows, while the EGL kind keeps the interface's empty show and
 * make_current, having no window to move to.
 */
#include "Platform/Gpu/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>

#include "Platform/Gpu/gl_api.h"

namespace platform {
namespace {

class egl_context_t final : public gl_context_t {
public:
    egl_context_t(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    // The display stays initialised: it is the process's one, and terminating it unloads the driver
    // while the driver still holds memory of its own.
    ~egl_context_t() override {
        // EGL puts off destroying a context while it is current, so it is released first and the
        // destroy takes effect at once.
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
    }
    std::string description() const override { return description_; }

    std::string description_;

private:
    EGLDisplay display_;
    EGLContext context_;
};

// Owns the hidden window and the context; the windows passed to show and make_current stay their
// callers'. current_ starts as the hidden window because SDL makes a new context current on the
// window it was created with.
class sdl_context_t final : public gl_context_t {
public:
    sdl_context_t(SDL_Window* own, SDL_GLContext context) : own_(own), context_(context), current_(own) {}
    ~sdl_context_t() override {
        SDL_GL_MakeCurrent(own_, nullptr);
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(own_);
    }
    std::string description() const override { return description_; }
    void make_current(SDL_Window* window) override {
        SDL_Window* target = window ? window : own_;
        // current_ moves only on success, so after a failure the next call tries again instead of
        // taking the switch as done.
        if (target != current_ && SDL_GL_MakeCurrent(target, context_) == 0)
            current_ = target;
    }
    void show(SDL_Window* window) override {
        make_current(window);
        // Swaps only if the switch above worked; null merely returns the context to the hidden
        // window.
        if (window && current_ == window)
            SDL_GL_SwapWindow(window);
    }

    std::string description_;

private:
    SDL_Window* own_;
    SDL_GLContext context_;
    SDL_Window* current_;
};

// The GL driver stays loaded to the end of the process: the window system unloads it at its close,
// and what the driver set up once would then read as lost memory in the sanitizer builds' reports.
void keep_gl_driver_loaded() {
    // RTLD_NOLOAD finds a library only if it is loaded already, and RTLD_NODELETE then marks that
    // copy to stay, so nothing new is brought in. Names are matched from the last slash on, so a
    // folder's name cannot match; an entry without a slash is passed over. Returning 0 continues
    // the walk.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium") ||
                         std::strstr(name, "libGLX_mesa")))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

bool has_extension(const char* list, const char* name) {
    if (!list)
        return false;
    // Spaces at both ends make this a whole-word search, first and last entries included:
    // "EGL_EXT_device" is not found in a list holding just "EGL_EXT_device_enumeration".
    const std::string all = std::string(" ") + list + " ";
    return all.find(std::string(" ") + name + " ") != std::string::npos;
}

// Mesa's surfaceless platform, else the first device of the device platform.
EGLDisplay offscreen_display() {
    // Asked without a display, EGL lists the client's extensions, or gives null where it cannot;
    // has_extension takes null as an empty list, so both routes are then skipped.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (has_extension(client, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr))
            return d;
    }
    if (has_extension(client, "EGL_EXT_device_enumeration") && has_extension(client, "EGL_EXT_platform_device")) {
        auto query_devices =
            reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
        EGLDeviceEXT devices[8];
        EGLint count = 0;
        // At most eight devices are considered, and one that does not initialise gives way to the
        // next, so the result is the first that works.
        if (query_devices && query_devices(8, devices, &count))
            for (EGLint i = 0; i < count; ++i) {
                EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
                if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr))
                    return d;
            }
    }
    return EGL_NO_DISPLAY;
}

} // namespace

bool gl_context_check_version(std::string& description, std::string& error) {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Filled before the version test because the refusal quotes it; 3.2 is refused, while 4.0
    // passes on its major number alone.
    description = std::string(renderer ? renderer : "an unnamed renderer") + ", OpenGL " + (version ? version : "?");
    if (major < 3 || (major == 3 && minor < 3)) {
        error = "OpenGL 3.3 core is needed; the context offers " + description;
        return false;
    }
    return true;
}

std::unique_ptr<gl_context_t> gl_context_create_offscreen(bool debug, std::string& error) {
    EGLDisplay display = offscreen_display();
    if (display == EGL_NO_DISPLAY) {
        error = "no EGL display without a window (neither Mesa's surfaceless platform nor an EGL device)";
        return nullptr;
    }
    // The extension is what allows the context to be made current with no surface below. EGL's
    // default API is OpenGL ES, so desktop OpenGL has to be bound before the context is created.
    if (!has_extension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context") ||
        !eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(display);
        error = "the EGL display cannot make an OpenGL context without a surface";
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 3,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_CONTEXT_OPENGL_DEBUG,
                                 debug ? EGL_TRUE : EGL_FALSE,
                                 EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        char code[16];
        // The error is read before eglTerminate, since each EGL call replaces the stored code.
        std::snprintf(code, sizeof code, "0x%04X", unsigned(eglGetError()));
        eglTerminate(display);
        error = std::string("EGL cannot make an OpenGL 3.3 core context (error ") + code + ")";
        return nullptr;
    }
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        eglDestroyContext(display, context);
        eglTerminate(display);
        error = "the OpenGL context cannot be made current";
        return nullptr;
    }
    // Owned from here, so that a refusal below releases it.
    auto made = std::make_unique<egl_context_t>(display, context);
    std::string description;
    if (!gl_context_check_version(description, error))
        return nullptr;
    made->description_ = description;
    return made;
}

std::unique_ptr<gl_context_t> gl_context_create_for_windows(bool debug, std::string& error) {
    // The framebuffer the game's windows are made with (Platform/Window/sdl_window.cpp).
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    // SDL reads the attributes above as it makes the window and the context, so they have to be
    // set by now. The window is there to give the context something to be current on.
    SDL_Window* own = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                       SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!own) {
        error = std::string("no window for an OpenGL context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(own);
    if (!context) {
        // The message is copied before the window is destroyed, as later SDL calls may replace it.
        error = std::string("SDL cannot make an OpenGL 3.3 core context: ") + SDL_GetError();
        SDL_DestroyWindow(own);
        return nullptr;
    }
    // Owns both from here, so a version refusal below deletes the context and the window. The two
    // calls that follow depend on the context existing: the driver is loaded by now, and the swap
    // interval applies to the current context.
    auto made = std::make_unique<sdl_context_t>(own, context);
    keep_gl_driver_loaded();
    // The game paces its own frames: a swap does not wait for the display.
    SDL_GL_SetSwapInterval(0);
    std::string description;
    if (!gl_context_check_version(description, error))
        return nullptr;
    made->description_ = description;
    return made;
}

} // namespace platform
