/*
 * Recognises a software rasteriser by its renderer string and works out cheaper settings for it.
 * Choosing only fills a renderer_choice_t; applying it writes the adapter's configuration and the
 * start-up values, so it affects only what reads those afterwards.
 */
#include "Program/renderer_choice.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "App/application.h"
#include "Core/startup_values.h"
#include "Platform/Gpu/gpu_system.h"

bool software_renderer(const std::string& renderer) {
    std::string lower = renderer;
    // Goes through unsigned char because tolower is undefined for negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (lower.find(name) != std::string::npos)
            return true;
    return false;
}

renderer_choice_t choose_for_renderer(const std::string& renderer, int32_t window_width,
                                      const std::function<bool(const std::string&)>& named) {
    renderer_choice_t c;
    // An unknown or empty window width also yields the empty choice.
    if (!software_renderer(renderer) || window_width <= 0)
        return c;
    std::string chose;
    const auto add = [&](const std::string& what) { chose += (chose.empty() ? "" : ", ") + what; };
    // In 64 bits: the width comes from the settings file, up to the largest int.
    const int32_t width = int32_t(std::max<int64_t>(int64_t(window_width) * 2 / 3, 1));
    if (!named("force_aa")) {
        c.no_multisampling = true;
        add("no multisampling");
    }
    if (!named("force_width")) {
        c.width = width;
        add(std::to_string(width) + " pixels wide inside the window");
    }
    if (!named("force_shadow")) {
        // With a window of 1280 the width is 853, and the shadow map is half of what
        // shadow_size_for_width gives for 853, but at least 1.
        const int32_t internal = named("force_width") ? window_width : width;
        const uint32_t largest = platform::gpu_adapter_config().caps.max_texture_width;
        c.shadow = std::max(shadow_size_for_width(internal, int32_t(std::min<uint32_t>(largest, INT32_MAX))) / 2, 1);
        add("a shadow map of " + std::to_string(c.shadow) + " x " + std::to_string(c.shadow));
    }
    if (chose.empty())
        return c;
    // When the marker is absent, find gives npos and substr keeps the whole string.
    const size_t end = renderer.find(", OpenGL");
    c.said = "kelodrav: OpenGL draws in software here (" + renderer.substr(0, end) + "): the game draws with " +
             chose + " to keep its pace (force_aa, force_width and force_shadow in kelodravvn.settings choose "
             "otherwise)";
    return c;
}

void apply_renderer_choice(const renderer_choice_t& choice) {
    if (choice.no_multisampling) {
        platform::gpu_adapter_config_t& adapter = platform::gpu_adapter_config();
        adapter.default_multisample_mask = 0;
        adapter.multisample_masks.clear();
    }
    // Zero means not chosen, so a value the user named is not overwritten.
    if (choice.width > 0)
        startup_values.force_width = choice.width;
    if (choice.shadow > 0)
        startup_values.force_shadow = choice.shadow;
}
