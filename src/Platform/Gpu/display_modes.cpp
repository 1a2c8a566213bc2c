/*
 * Turns what SDL reports about a display into the adapter's own list of modes. Each SDL mode is
 * checked and translated singly, those that pass are gathered, and the result replaces the
 * configured list only if it holds something, so an empty answer leaves the earlier list standing.
 */
#include "Platform/Gpu/display_modes.h"

#include <SDL.h>

#include "Platform/Gpu/gpu_system.h"
#include "Platform/Window/sdl_window.h"

namespace platform {

bool display_mode_for_adapter(int width, int height, int refresh_rate, uint32_t sdl_pixel_format,
                              gpu_display_mode_t& out) {
    if (width <= 0 || height <= 0 || refresh_rate < 0 || SDL_ISPIXELFORMAT_FOURCC(sdl_pixel_format) ||
        SDL_ISPIXELFORMAT_INDEXED(sdl_pixel_format))
        return false;
    uint32_t format = 0;
    // SDL counts the bits that carry colour, not the storage: XRGB8888 says 24 though it fills
    // four bytes, and XRGB1555 says 15 though it fills two, hence the paired cases. An unknown
    // format (0) has 0 bits and is refused by the default.
    switch (SDL_BITSPERPIXEL(sdl_pixel_format)) {
    case 24:
    case 32:
        format = gpu_fmt::x8r8g8b8;
        break;
    case 15:
    case 16:
        if (SDL_PIXELLAYOUT(sdl_pixel_format) == SDL_PACKEDLAYOUT_565)
            format = gpu_fmt::r5g6b5;
        else if (SDL_PIXELLAYOUT(sdl_pixel_format) == SDL_PACKEDLAYOUT_1555)
            format = gpu_fmt::x1r5g5b5;
        else
            return false;
        break;
    default:
        return false;
    }
    out = {uint32_t(width), uint32_t(height), refresh_rate == 0 ? 60u : uint32_t(refresh_rate), format};
    return true;
}

std::vector<gpu_display_mode_t> sdl_display_modes() {
    std::vector<gpu_display_mode_t> modes;
    if (!sdl_window_running())
        return modes;
    // A failure comes back as a negative count, so the loop runs zero times and the list stays
    // empty.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        gpu_display_mode_t m;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 &&
            display_mode_for_adapter(mode.w, mode.h, mode.refresh_rate, mode.format, m))
            modes.push_back(m);
    }
    return modes;
}

void offer_display_modes() {
    std::vector<gpu_display_mode_t> modes = sdl_display_modes();
    if (!modes.empty())
        gpu_adapter_config().modes = std::move(modes);
}

} // namespace platform
