#pragma once
// An OpenGL 3.3 core context for the drawing backend. Off screen it is an EGL context without a
// surface (Mesa's surfaceless platform, else the first EGL device), which needs no display. For the
// window it is made through SDL on a hidden window of the same framebuffer as the game's windows (so
// that it exists, or the run ends, before anything loads) and shows its pictures on the window the
// device presents to. The backend draws into framebuffer objects in every mode. With debug set the
// context is a debug context, so the driver's messages can be reported with the call that caused them.
#include <memory>
#include <string>

struct SDL_Window;

namespace platform {

class gl_context_t {
public:
    virtual ~gl_context_t() = default;
    // The renderer and version, for messages: "llvmpipe (LLVM 15.0.6, 256 bits), 4.5 (Core Profile) Mesa".
    virtual std::string description() const = 0;
    // Shows the window's default framebuffer; the context is made current on the window first. Off
    // screen there is nothing to show.
    virtual void show(SDL_Window*) {}
    // Makes the context current on the window (on its own hidden one for null).
    virtual void make_current(SDL_Window*) {}
};

// Made current on the calling thread; null with the reason in one line when no 3.3 core context can
// be made.
std::unique_ptr<gl_context_t> gl_context_create_offscreen(bool debug, std::string& error);

// Made current on a hidden SDL window (SDL's video started, as the window backend starts it); null
// with the reason in one line when no 3.3 core context can be made.
std::unique_ptr<gl_context_t> gl_context_create_for_windows(bool debug, std::string& error);

// The renderer and version of the current context; false (with the reason) below OpenGL 3.3.
bool gl_context_check_version(std::string& description, std::string& error);

} // namespace platform
