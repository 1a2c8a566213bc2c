#pragma once
// The OpenGL drawing backend started for a run: the context for the display chosen and the executor
// that carries out what the graphics device accepts (gl_executor.h), installed before any device is
// made. Headless runs start nothing.
#include <string>

#include "Platform/System/backend_choice.h"

namespace platform {

class gl_executor_t;

// Starts drawing for choice.display: off screen, or on the windows of the window backend (started
// first); false with the reason in one line when no OpenGL 3.3 core context can be made or the
// pictures' folder cannot be made. Nothing is started for a display of none.
bool start_gl_backend(const backend_choice_t& choice, std::string& error);
// Writes the last picture, then releases what GL holds and the context, before the window backend
// stops. Safe when nothing started.
void stop_gl_backend();
// The running executor, or null.
gl_executor_t* gl_backend_executor();
// The renderer and version of the running context ("llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 4.5 (Core
// Profile) Mesa 22.3.6"); empty when nothing started.
std::string gl_backend_renderer();

} // namespace platform
