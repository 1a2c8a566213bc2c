#pragma once
// Where the platform's drawing conventions meet OpenGL's, all in one place:
// - Rows: every image keeps the platform's order in GL memory, its top row first, so texture
//   coordinates, viewports, scissor and copy rectangles pass unchanged (a row number is GL's y). The
//   vertex shader flips y to draw so, which turns the winding: the platform's clockwise triangles are
//   GL's counter-clockwise ones, hence the cull and two-sided stencil faces below.
// - Clip depth: the platform clips z to 0..w, GL to -w..w; z' = 2z - w keeps the depth written (the
//   viewport's depth range maps 0..1 the same way in both).
// - Pixel centres: the platform rasterises with pixel centres on whole coordinates, GL half a pixel
//   further; the vertex shader moves every vertex half a pixel right and down, so a quad the engine
//   offsets by its half-pixel rule lands texel on pixel.
// - Matrices: the engine writes a matrix row by row into consecutive registers and its shaders
//   multiply row vectors; the content build compiles them so (#pragma pack_matrix(row_major), see
//   content/assets/shader_compiler.h) and the backend uploads registers as they are.
// - Alpha test: GL has none; the pixel shader discards as the platform's test would.
// - A pixel shader's position and face registers (compiled code translated to GLSL reads them): vPos
//   is the pixel's column and row with centres on whole numbers, and GL's rows are the platform's
//   (above), so it is gl_FragCoord less half a pixel; vFace is positive on the platform's front faces,
//   which are GL's (gl_front_face).
// - Packed vertex elements: GL reads UDEC3 and DEC3N with four components, w from their top two bits;
//   the platform's w is 1. The vertex shader sets w to 1 in the four-component inputs a uniform names.
// - Point size: the vertex shader's PSIZE output (the translation's kd_v_PSIZE0, or gl_PointSize a
//   program writes), else the POINTSIZE state, clamped to the smallest and largest sizes; a point whose
//   size comes to 0 or less draws nothing (GL leaves such sizes undefined). A uniform carries the state.
// - Depth textures of the plain depth formats compare when read (the hardware shadow map): their 2D
//   samplers are declared as GL's shadow samplers, which the translation reads with the coordinate's z.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Gpu/gl_api.h"

namespace platform {

// The uniforms the adapted shaders read: (1 / viewport width, 1 / viewport height, 0, 0), and the
// alpha test (function 1..8, 0 off; reference 0..255).
constexpr const char* gl_half_pixel_uniform = "kd_half_pixel";
constexpr const char* gl_alpha_test_uniform = "kd_alpha_test";
// Bit N set: the input at attribute location N is read from a UDEC3 or DEC3N element.
constexpr const char* gl_w_one_uniform = "kd_w_one";
// (POINTSIZE, smallest, largest, 1 while points are drawn, else 0).
constexpr const char* gl_point_uniform = "kd_point";

// GLSL expressions of the pixel shader's vPos (a vec4: x, y, then 0, 0) and vFace (a float).
constexpr const char* gl_vpos_glsl = "vec4(gl_FragCoord.xy - vec2(0.5), 0.0, 0.0)";
constexpr const char* gl_vface_glsl = "(gl_FrontFacing ? 1.0 : -1.0)";

// The program text the compiler made, with the conversions above around its main function. Empty when
// the text has no main function to wrap.
std::string gl_adapt_vertex_shader(const std::string& text);
std::string gl_adapt_pixel_shader(const std::string& text);

// The text with the named 2D samplers declared as shadow samplers ("uniform sampler2D NAME;" lines).
std::string gl_compare_samplers(const std::string& text, const std::vector<std::string>& names);

// The face GL calls front, and the faces a cull mode (1 none, 2 clockwise, 3 counter-clockwise) culls:
// 0 for none.
constexpr GLenum gl_front_face = GL_CCW;
GLenum gl_cull_face(uint32_t cull_mode);

} // namespace platform
