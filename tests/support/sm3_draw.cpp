/*
 * Makes the inputs of a small two-triangle draw from a seed and predicts each target pixel on the
 * CPU. draw_data draws the numbers; expect_draw runs the vertex program on six vertices, maps them
 * to window pixels, finds the triangle over each pixel centre, interpolates the outputs there and
 * runs the pixel program. Values carry an error bound along the way. Where coverage, a depth
 * comparison or a program's result cannot be decided, the pixel stays left_out, so that a
 * comparison makes no claim about it.
 */
#include "sm3_draw.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

namespace sm3_oracle {
namespace {

constexpr uint32_t usage_color = 10;
constexpr uint32_t color_out = 8, depth_out = 9;

// The interpolation's rounding, relative to the largest of the three vertices' values.
constexpr double interpolation_precision = 0x1p-18;
// The depth buffer's precision (24 bits), and the edge of a triangle within which coverage is left to
// the rasteriser's rounding.
constexpr double depth_precision = 0x1p-20, edge_margin = 1e-4;

// Numbers from a seed: the generator's sequence is fixed by the standard; the mapping to values is ours.
struct numbers_t {
    std::mt19937_64 engine;
    // The top 53 bits fill a double's mantissa exactly, giving 0 up to but not including 1.
    double unit() { return double(engine() >> 11) * 0x1p-53; }
    // Half of the values small multiples of 1/16 (sums and products of them stay exact), half any float.
    float value(double range) {
        if (engine() & 1) {
            // A range of 2 gives 32 steps, so whole numbers from -32 to 32 and values from -2 to 2
            // in sixteenths.
            const int steps = int(range * 16);
            return float(int(engine() % uint64_t(2 * steps + 1)) - steps) / 16.0f;
        }
        return float((unit() * 2 - 1) * range);
    }
    image_t image(uint32_t w, uint32_t h) {
        image_t t{w, h, std::vector<float>(size_t(w) * h * 4)};
        for (float& f : t.texels)
            f = value(2);
        return t;
    }
};

// A vertex in window pixels, with its clip-space w kept for the perspective correction.
struct screen_vertex_t {
    double x = 0, y = 0, w = 1;
};

} // namespace

std::array<float, 4> draw_position(size_t vertex, bool second_back_facing) {
    // Corners in window pixels: top left, top right, bottom left, bottom right.
    const double left = -0.5, top = -0.5, right = draw_width - 0.5, bottom = draw_height - 0.5;
    // The top left corner becomes clip x -0.5 / 8 * 2 - 1 = -1.125 and y 1.2, which expect_draw
    // maps back to -0.5, -0.5.
    const double corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    // Swapping the last two corners of the second triangle reverses its winding and leaves its
    // area the same.
    static constexpr size_t front[6] = {0, 1, 2, 2, 1, 3}, back[6] = {0, 1, 2, 2, 3, 1};
    const size_t c = (second_back_facing ? back : front)[vertex];
    return {float(corners[c][0] / draw_width * 2 - 1), float(1 - corners[c][1] / draw_height * 2), 0.5f, 1.0f};
}

api_registers_t api_registers(uint64_t seed, bool vertex) {
    // A generator of its own for each shader stage, so that these registers take no numbers from
    // the sequence draw_data uses.
    std::mt19937_64 engine(seed * 0x9E3779B97F4A7C15ull + (vertex ? 1 : 2));
    const auto between = [&](int low, int high) { return low + int(engine() % uint64_t(high - low + 1)); };
    api_registers_t r;
    for (auto& i : r.integers) {
        // One register in twenty or so has a count of 0, a loop whose body does not run.
        const int count = engine() % 20 == 0 ? 0 : between(1, 4), step = between(-2, 2);
        const int spread = step * (std::max(count, 1) - 1);
        // The start leaves room for the whole walk: with count 4 and step -2 the spread is -6, so
        // the start lies in 6 to 12 and the last counter value in 0 to 6.
        i = {count, between(0 - std::min(0, spread), 12 - std::max(0, spread)), step, 0};
    }
    for (bool& b : r.booleans)
        b = engine() & 1;
    return r;
}

// All numbers here but the API registers come from one sequence, so the order of the calls is part
// of what a seed means: a new number taken in the middle changes everything after it.
draw_data_t draw_data(uint64_t seed) {
    numbers_t n{std::mt19937_64(seed)};
    draw_data_t d;
    d.second_back_facing = n.engine() & 1;
    d.depth = float(0.25 + n.unit() * 0.5);
    for (auto* constants : {&d.vs_constants, &d.ps_constants}) {
        constants->resize(set_constants);
        for (auto& c : *constants)
            for (float& f : c)
                f = n.value(2.5);
    }
    for (size_t k = 0; k < d.vertices.size(); ++k) {
        for (auto& element : d.vertices[k])
            for (float& f : element)
                f = n.value(2);
        // Element 0 is the position. Its random numbers are drawn first and then overwritten, so
        // they still count in the sequence.
        d.vertices[k][0] = draw_position(k, d.second_back_facing);
    }
    d.ps_textures[0].images = {n.image(4, 4)};
    d.ps_textures[1].images = {n.image(2, 3)};
    d.vs_textures[0].images = {n.image(4, 2)};
    // The smaller levels and the cube after what came first, so that older seeds keep their numbers.
    d.ps_textures[0].images.push_back(n.image(2, 2));
    d.ps_textures[0].images.push_back(n.image(1, 1));
    d.ps_textures[1].images.push_back(n.image(1, 1));
    d.vs_textures[0].images.push_back(n.image(2, 1));
    d.vs_textures[0].images.push_back(n.image(1, 1));
    d.ps_textures[2].type = 3;
    for (int face = 0; face < 6; ++face)
        d.ps_textures[2].images.push_back(n.image(2, 2));
    // A third of the draws sample the nearest level; the rest the first alone.
    const bool nearest_level = n.unit() < 1.0 / 3;
    for (texture_t* t : {&d.ps_textures[0], &d.ps_textures[1], &d.ps_textures[2], &d.vs_textures[0]})
        t->nearest_level = nearest_level;
    // Copied after the loop above, so the vertex shader's cube has the same level choice as the
    // pixel shader's.
    d.vs_textures[1] = d.ps_textures[2];
    d.vs_registers = api_registers(seed, true);
    d.ps_registers = api_registers(seed, false);
    return d;
}

namespace {

// Looks through the code without running it, so a write in a branch that is not taken still
// counts. Instructions with opcode 31 do not count as writes.
bool writes(const program_t& p, uint32_t type, uint32_t number) {
    for (const instruction_t& in : p.code)
        if (in.has_dest && in.dest.type == type && in.dest.number == number && in.opcode != 31)
            return true;
    return false;
}

const varying_t* find(const vertex_result_t& r, uint32_t usage, uint32_t index) {
    for (const varying_t& v : r.outputs)
        if (v.usage == usage && v.index == index)
            return &v;
    return nullptr;
}

// A triangle's coverage of a pixel centre and the weights of its vertices there.
struct coverage_t {
    // At most one of the two is set; with neither, the pixel is outside.
    bool inside = false, unsure = false;
    double weight[3] = {};
    bool front = true;
};

coverage_t cover(const screen_vertex_t (&v)[3], double px, double py) {
    coverage_t c;
    // Twice the signed area. A triangle without area covers nothing and returns before the
    // divisions below.
    const double area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    if (area == 0)
        return c;
    c.front = area > 0; // clockwise on the screen (rows downwards)
    double b[3];
    for (size_t k = 0; k < 3; ++k) {
        const screen_vertex_t& a = v[(k + 1) % 3];
        const screen_vertex_t& e = v[(k + 2) % 3];
        // Weight k comes from the edge opposite vertex k. Dividing by the signed area makes all
        // three positive inside the triangle for either winding.
        b[k] = ((e.x - a.x) * (py - a.y) - (px - a.x) * (e.y - a.y)) / area;
    }
    bool inside = true, unsure = false;
    for (size_t k = 0; k < 3; ++k) {
        inside = inside && b[k] > 0;
        // An edge's distance in pixels (the barycentric's height over that edge).
        const screen_vertex_t& a = v[(k + 1) % 3];
        const screen_vertex_t& e = v[(k + 2) % 3];
        const double length = std::hypot(e.x - a.x, e.y - a.y);
        // Multiplying by the area gives back the cross product, and dividing by the edge's length
        // makes it a distance. It is measured to the whole line, so a pixel near an edge's
        // extension is unsure too.
        unsure = unsure || std::fabs(b[k] * area / length) <= edge_margin;
    }
    c.unsure = unsure;
    c.inside = inside && !unsure;
    // Interpolation as the platform does it, corrected for perspective.
    double total = 0;
    for (size_t k = 0; k < 3; ++k)
        total += b[k] / v[k].w;
    // Dividing by the sum makes the weights add up to 1. With equal thirds and w of 1, 1 and 2
    // they become 0.4, 0.4 and 0.2.
    for (size_t k = 0; k < 3; ++k)
        c.weight[k] = b[k] / v[k].w / total;
    return c;
}

// One varying's component over a triangle, at a pixel.
value_t interpolate(const value_t (&a)[3], const coverage_t& c, const screen_vertex_t (&v)[3], bool affine) {
    double value = 0, bound = 0, largest = 0;
    for (size_t k = 0; k < 3; ++k) {
        if (!defined(a[k]))
            return undefined();
        value += c.weight[k] * a[k].v;
        // Inside the triangle the weights are positive and add up to 1, so the weighted error
        // cannot exceed the largest of the three.
        bound = std::max(bound, a[k].e);
        largest = std::max(largest, std::fabs(a[k].v));
    }
    value_t out{value, bound + interpolation_precision * largest + flushed, 0, 0, affine};
    if (affine) {
        // The plane through the three values.
        const double area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
        const double d1 = a[1].v - a[0].v, d2 = a[2].v - a[0].v;
        // The change for one pixel to the right, and below it for one row down. Values 0, 8 and 0
        // at the top left, top right and bottom left of the target give 8 * 5 / 40 = 1 and 0.
        out.dx = (d1 * (v[2].y - v[0].y) - d2 * (v[1].y - v[0].y)) / area;
        out.dy = (d2 * (v[1].x - v[0].x) - d1 * (v[2].x - v[0].x)) / area;
    }
    return out;
}

} // namespace

draw_expectation_t expect_draw(const program_t& vs, const program_t& ps, const draw_data_t& data,
                               const draw_settings_t& settings) {
    draw_expectation_t out;
    const size_t pixels = size_t(draw_width) * draw_height;
    // Every pixel starts as left_out, so each early return below makes no claim about the whole
    // draw. Targets past settings.targets stay that way.
    for (auto& target : out.pixels)
        target.assign(pixels, {});

    environment_t vs_env, ps_env;
    vs_env.constants = data.vs_constants;
    ps_env.constants = data.ps_constants;
    vs_env.integers = data.vs_registers.integers;
    vs_env.booleans = data.vs_registers.booleans;
    ps_env.integers = data.ps_registers.integers;
    ps_env.booleans = data.ps_registers.booleans;
    for (size_t s = 0; s < 2; ++s)
        vs_env.textures[s] = &data.vs_textures[s];
    for (size_t s = 0; s < 3; ++s)
        ps_env.textures[s] = &data.ps_textures[s];

    std::array<vertex_result_t, 6> vertices;
    std::array<screen_vertex_t, 6> screen;
    for (size_t k = 0; k < vertices.size(); ++k) {
        // Finds the element by usage and index, and returns false for one the draw's vertices do
        // not have.
        vertices[k] = run_vertex(vs, vs_env, [&](uint32_t usage, uint32_t index, std::array<float, 4>& element) {
            for (size_t e = 0; e < vertex_element_count; ++e)
                if (vertex_elements[e].usage == usage && vertex_elements[e].index == index) {
                    element = data.vertices[k][e];
                    return true;
                }
            return false;
        });
        const vec4_t& p = vertices[k].position;
        if (vertices[k].undefined)
            return out; // every pixel left out
        for (const value_t& c : p)
            if (!defined(c) || c.e != 0)
                return out; // where the triangles lie is not exactly known
        // Only w and depth are checked. An x or y outside the clip range is normal here, as
        // draw_position itself puts the left corners at -1.125.
        if (!(p[3].v > 0) || p[2].v < 0 || p[2].v > p[3].v)
            return out; // clipped
        // Pixel centres fall on whole coordinates, which is why the loops below pass x and y to
        // cover unchanged.
        screen[k] = {(p[0].v / p[3].v + 1) * draw_width / 2, (1 - p[1].v / p[3].v) * draw_height / 2, p[3].v};
    }

    // Decided once for the program, not by what a single pixel's run reaches.
    std::array<bool, 4> colour_written{};
    for (uint32_t n = 0; n < 4; ++n)
        colour_written[n] = writes(ps, color_out, n);
    const bool depth_written = writes(ps, depth_out, 0);

    for (uint32_t y = 0; y < draw_height; ++y)
        for (uint32_t x = 0; x < draw_width; ++x) {
            const size_t at = size_t(y) * draw_width + x;
            std::optional<size_t> triangle;
            coverage_t coverage;
            bool unsure = false;
            for (size_t t = 0; t < 2; ++t) {
                const screen_vertex_t v[3] = {screen[3 * t], screen[3 * t + 1], screen[3 * t + 2]};
                const coverage_t c = cover(v, x, y);
                unsure = unsure || c.unsure;
                if (c.inside) {
                    // A vertex shader may move the triangles over each other; a pixel inside both
                    // is left out rather than settled by drawing order.
                    unsure = unsure || triangle.has_value();
                    triangle = t;
                    coverage = c;
                }
            }
            if (unsure)
                continue; // left out
            if (!triangle) {
                for (uint32_t n = 0; n < settings.targets; ++n)
                    out.pixels[n][at].state = target_pixel_t::kept;
                continue;
            }
            const size_t first = 3 * *triangle;
            const screen_vertex_t v[3] = {screen[first], screen[first + 1], screen[first + 2]};
            // With equal w a varying is linear across the screen, so one pair of derivatives holds
            // for the whole triangle.
            const bool affine = v[0].w == v[1].w && v[1].w == v[2].w;
            pixel_input_t input;
            input.x = x;
            input.y = y;
            input.front = coverage.front;
            input.varying = [&](uint32_t usage, uint32_t index) -> vec4_t {
                const varying_t* from[3] = {find(vertices[first], usage, index), find(vertices[first + 1], usage, index),
                                            find(vertices[first + 2], usage, index)};
                // Only the first vertex is checked, which relies on the three vertices listing the
                // same outputs.
                if (!from[0])
                    return {exact(0), exact(0), exact(0), exact(0)}; // no output writes it
                vec4_t value;
                for (size_t k = 0; k < 4; ++k) {
                    // The first vertex's value is taken whole, with no interpolation error added.
                    // Being constant over the triangle, it has derivatives of 0.
                    if (settings.flat && usage == usage_color) {
                        value[k] = from[0]->value[k];
                        value[k].dx = value[k].dy = 0;
                        value[k].affine = defined(value[k]);
                        continue;
                    }
                    const value_t a[3] = {from[0]->value[k], from[1]->value[k], from[2]->value[k]};
                    value[k] = interpolate(a, coverage, v, affine);
                }
                return value;
            };
            const pixel_result_t r = run_pixel(ps, ps_env, input);
            if (r.undefined)
                continue;
            // A discarded pixel skips the depth test, so its depth may be undefined without the
            // pixel being left out.
            bool kept = r.killed;
            if (!kept && settings.depth_test) {
                // Without a depth output the test uses 0.5, the depth draw_position gives. A
                // buffer value of 0.6 then lets the pixel through, and 0.3 keeps the target's.
                value_t depth = depth_written ? r.depth : exact(0.5);
                if (!defined(depth))
                    continue;
                // Clamping cannot move two values further apart, so the error bound still holds.
                depth = {std::clamp(depth.v, 0.0, 1.0), depth.e};
                const truth t = compare(depth, value_t{data.depth, depth_precision}, compare_op::lt);
                if (t == truth::unknown)
                    continue;
                kept = t == truth::no;
            }
            for (uint32_t n = 0; n < settings.targets; ++n) {
                target_pixel_t& p = out.pixels[n][at];
                if (kept || !colour_written[n]) {
                    p.state = target_pixel_t::kept; // a target the shader does not write keeps its pixels
                    continue;
                }
                p.state = target_pixel_t::drawn;
                p.value = r.color[n];
            }
        }
    return out;
}

} // namespace sm3_oracle
