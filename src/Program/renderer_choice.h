#pragma once
// What the frame asks of a renderer that draws in software. A software rasteriser (Mesa's llvmpipe,
// softpipe or swrast: its renderer string names it) draws every pixel on the processors, so in a
// window the game is offered what such a device can afford: no multisampling, a shadow map of half
// the size the internal width asks for, and the lower internal resolution (two thirds of the window's
// width), told in one line on standard error. A value the command line or the settings file names
// (force_aa, force_shadow, force_width) wins and is left as it is. Off screen nothing is chosen: an
// off-screen run reports what the headless run does.
#include <cstdint>
#include <functional>
#include <string>

struct renderer_choice_t {
    bool no_multisampling = false; // the adapter offers no multisample type
    int32_t shadow = 0;            // the shadow map's size to force; 0: left alone
    int32_t width = 0;             // the internal width to force; 0: left alone
    std::string said;              // the line that tells it; empty when nothing was chosen
};

// Whether the renderer string names a software rasteriser.
bool software_renderer(const std::string& renderer);

// The choice for `renderer` drawing a window whose back buffer is `window_width` pixels wide; nothing
// for a renderer that is not a software rasteriser. named(key) says whether the user named the value
// of that settings key.
renderer_choice_t choose_for_renderer(const std::string& renderer, int32_t window_width,
                                      const std::function<bool(const std::string&)>& named);

// Makes the adapter offer no multisampling and sets the start-up values chosen.
void apply_renderer_choice(const renderer_choice_t& choice);
