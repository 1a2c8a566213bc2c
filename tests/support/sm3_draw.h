#pragma once
// One draw worked out with the reference interpreter (sm3_interpreter.h), as the platform carries it
// out: a target of 8 x 5 pixels covered by two triangles (a list of six vertices), the vertex shader run
// on each vertex, its outputs interpolated to each pixel centre and linked to the pixel shader's inputs
// by usage and index, the pixel shader run on each pixel, a discard or the depth test keeping the
// target's pixel. What the draw uses besides the code (constants, vertices, textures, the winding of the
// second triangle, the depth a test compares with) comes from a seed, so a case is its two programs and
// that seed.
//
// The interpolation's bound: the vertices' bounds, plus float32 rounding of the plane through the three
// values (a few units in the last place of the largest). The triangles' shared edge passes through no
// pixel centre (8 is even and 5 odd), so every pixel lies in one triangle. An input no vertex-shader
// output writes reads 0, as on the platform's drivers; with flat shading, colour inputs take the first
// vertex's value.
#include <array>
#include <cstdint>
#include <vector>

#include "sm3_interpreter.h"

namespace sm3_oracle {

constexpr uint32_t draw_width = 8, draw_height = 5;

// The elements of every vertex, by usage and index: position, texture coordinates 0-3, normal, colours
// 0 and 1, blend weights; four floats each.
struct vertex_element_t {
    uint8_t usage, index;
};
constexpr vertex_element_t vertex_elements[] = {{0, 0}, {5, 0}, {5, 1}, {5, 2}, {5, 3}, {3, 0}, {10, 0}, {10, 1}, {1, 0}};
constexpr size_t vertex_element_count = sizeof vertex_elements / sizeof vertex_elements[0];
using draw_vertex_t = std::array<std::array<float, 4>, vertex_element_count>;

// Registers c0..c15 hold values within -2.5 .. 2.5 (mova of them stays within -3 .. 3), c16..c63 any.
constexpr uint32_t set_constants = 64;

// The integer and boolean registers the API sets (all sixteen of each), from the seed apart from the
// draw's other numbers: each integer register a loop's count (0 to 4), start and step, its counter
// within 0 .. 12 (as the generator keeps its own literals, sm3_program_gen.h).
struct api_registers_t {
    std::array<std::array<int32_t, 4>, 16> integers{};
    std::array<bool, 16> booleans{};
};
api_registers_t api_registers(uint64_t seed, bool vertex);

struct draw_data_t {
    std::vector<std::array<float, 4>> vs_constants, ps_constants; // c0..c63
    std::array<draw_vertex_t, 6> vertices;
    texture_t ps_textures[3]; // s0: 4 x 4 of three levels, s1: 2 x 3 of two, s2: a cube of edge 2
    texture_t vs_textures[2]; // s0: 4 x 2 of three levels, s1: the pixel shader's cube
    api_registers_t vs_registers, ps_registers;
    bool second_back_facing = false;
    float depth = 0.5f; // the depth buffer's value before the draw; the test passes below it
};

draw_data_t draw_data(uint64_t seed);

struct draw_settings_t {
    uint32_t targets = 1; // colour targets bound, 1..4
    bool flat = false;    // flat shading
    bool depth_test = false;
};

// What a target's pixel must be after the draw.
struct target_pixel_t {
    enum state_t : uint8_t { left_out, kept, drawn } state = left_out; // kept: its value before the draw
    vec4_t value;                                                       // drawn
};

struct draw_expectation_t {
    // [target][y * width + x]
    std::array<std::vector<target_pixel_t>, 4> pixels;
};

draw_expectation_t expect_draw(const program_t& vs, const program_t& ps, const draw_data_t& data,
                               const draw_settings_t& settings);

// The position of a vertex of the two triangles (clip space; the platform's pixel centres on whole
// window coordinates, the target's corners at -0.5 and width - 0.5).
std::array<float, 4> draw_position(size_t vertex, bool second_back_facing);

} // namespace sm3_oracle
