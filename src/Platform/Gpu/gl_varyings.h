#pragma once
// A vertex and a pixel program's texts made to link as the platform pairs the two stages, whichever
// source gave them (the content build's programs or translated token streams, both naming their
// varyings kd_v_<usage><index>):
// - a pixel-shader input that no vertex-shader output writes reads 0 (its declaration becomes a global
//   of that value), where GL would leave it to whatever the driver holds;
// - with flat shading a triangle's colour inputs (kd_v_COLOR*) are its first vertex's: both stages
//   declare them flat (the backend makes the first vertex GL's provoking one);
// - a pixel-shader input interpolated at the centroid is declared so in the vertex shader too;
// - with point sprites (a point drawn with POINTSPRITEENABLE) every texture coordinate input reads
//   (u, v, 0, 1), u and v running from 0 to 1 across the point from its top left corner, whatever the
//   vertex shader wrote.
// Declarations are lines of their own ("centroid in vec4 kd_v_TEXCOORD0;"), as both sources write them.
#include <cstdint>
#include <string>

namespace platform {

// The name both sources give the varying of a usage (the platform's number) and index: kd_v_TEXCOORD0.
std::string gl_varying_name(uint32_t usage, uint32_t index);

struct gl_linked_texts_t {
    std::string vertex, pixel;
};

gl_linked_texts_t gl_link_varyings(const std::string& vertex, const std::string& pixel, bool flat,
                                   bool sprite = false);

// Whether the pixel program reads a texture coordinate varying (which point sprites replace).
bool gl_reads_texcoord_varyings(const std::string& pixel);

// Whether the pixel program reads a colour varying (whose interpolation flat shading changes).
bool gl_reads_colour_varyings(const std::string& pixel);

// A bit for each colour output (kd_color0 .. kd_color3) the pixel program declares.
uint32_t gl_colour_outputs(const std::string& pixel);

} // namespace platform
