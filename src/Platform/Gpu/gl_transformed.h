#pragma once
// Vertices a declaration gives transformed (POSITIONT: x and y in the render target's pixels, z the
// depth, w the reciprocal of the homogeneous w) pass no vertex processing: the vertex shader bound is
// not run, and every other element reaches the pixel shader as the input of its usage and index. Their
// vertex program, in the platform's conventions (gl_conventions.h adapts it like any other): each
// element an attribute at the location of its place in the declaration.
#include <string>
#include <vector>

#include "Platform/Gpu/gpu_types.h"
#include "Platform/Gpu/shader_program.h"

namespace platform {

// (viewport x, y, width, height): the pixels' place in clip space.
constexpr const char* gl_screen_uniform = "kd_screen";

struct gl_transformed_program_t {
    std::string text;
    std::vector<shader_program_attribute_t> attributes;
};

gl_transformed_program_t gl_transformed_vertices(const std::vector<gpu_vertex_element_t>& elements);

} // namespace platform
