#pragma once
// The display modes the adapter offers. Headless and off screen it keeps its fixed list (1280 x 720,
// 1600 x 900 and 1920 x 1080 at 60 Hz), so those runs and their reports never depend on the machine;
// in a window (KELODRAV_DISPLAY=window) it offers the modes of the display the window opens on, as
// SDL reports them, so the game picks and offers only sizes that display has.
#include <cstdint>
#include <vector>

#include "Platform/Gpu/gpu_types.h"

namespace platform {

// One mode of the display as the adapter lists it: 32-bit colour (and 24-bit) as X8R8G8B8, 16-bit as
// R5G6B5 or X1R5G5B5 (by its layout), at its refresh rate; a rate the display does not tell (0, as a virtual display
// gives) counts as 60 Hz, the rate the game runs a window at. False for a size of 0 or a pixel format
// the adapter does not list (palettes, YUV).
bool display_mode_for_adapter(int width, int height, int refresh_rate, uint32_t sdl_pixel_format,
                              gpu_display_mode_t& out);

// The modes of SDL's first display (the window's), as above, in SDL's order; empty while the window
// backend does not run.
std::vector<gpu_display_mode_t> sdl_display_modes();

// The adapter's list becomes the display's modes; nothing when the display reports none the adapter
// can list. Called once the window backend runs, before the graphics device starts.
void offer_display_modes();

} // namespace platform
