#pragma once
// The roles of the render-target set that the application owns (application_t::render_targets),
// as indices: five single targets, then arrays of 2, 2, 2, 3, 3 and 2. Only the first element of an
// array is ever created; the further ones are spares, released with it.
#include <cstdint>

namespace render_target_role {
constexpr uint32_t final_image = 0;       // W x H colour
constexpr uint32_t depth_dummy = 1;       // W x H colour under the depth pass (NULL when offered)
constexpr uint32_t depth_texture = 2;     // W x H readable depth
constexpr uint32_t shadow_map = 3;        // S x S depth
constexpr uint32_t shadow_dummy = 4;      // S x S colour under the shadow pass
constexpr uint32_t half_depth = 5;        // half-size readable depth, + 1 spare
constexpr uint32_t reflection = 7;        // half-size colour (reflection, bloom A), + 1 spare
constexpr uint32_t soft = 9;              // half-size colour (soft, bloom B), + 1 spare
constexpr uint32_t main_depth = 11;       // W x H multisampled depth, + 2 spares
constexpr uint32_t main_colour = 14;      // W x H multisampled colour, + 2 spares
constexpr uint32_t half_linear_depth = 17; // half-size linear depth, + 1 spare
constexpr uint32_t count = 19;
} // namespace render_target_role
