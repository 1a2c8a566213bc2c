// Translated shader-model-3 code drawn through OpenGL against the reference interpreter of the
// instruction definitions (tests/support/sm3_interpreter.h): random valid program pairs
// (sm3_program_gen.h), and the cases kept in sm3_differential_cases.txt, each drawn into 8 x 5 float
// targets, and every pixel's every component compared with the value the definitions give, within the
// bound float32 rounding and the instruction set's precision allow. The values the platform leaves
// undefined are left out: NaNs and infinities and what may overflow to them, reciprocals and logarithms
// of what may be 0, logarithms of negative numbers and powers of negative bases, sines outside -pi .. pi,
// comparisons, roundings and texel choices too close to call at float precision, derivatives of values
// not affine over the triangle (or after a branch its neighbours may not take), and registers read before
// any write.
//
// KD_SM3_PROGRAMS=N draws N random pairs (300 by default; thousands in a long run), from the seed
// KD_SM3_SEED (1); the first KD_SM3_SHRINK (5) mismatches are shrunk.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Platform/Gpu/sm3_assemble.h"
#include "Platform/Gpu/sm3_translate.h"
#include "gl_test_fixture.h"
#include "support/sm3_cases.h"
#include "support/sm3_draw.h"
#include "support/sm3_program_gen.h"
#include "support/sm3_shrink.h"

using namespace platform;
using namespace sm3_oracle;

namespace {

// What a kept pixel holds: the targets are cleared to this before each draw.
constexpr uint32_t clear_colour = 0x40302010;

uint64_t environment_number(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : fallback;
}

struct outcome_t {
    std::string invalid; // why the interpreter refuses a program (a fault of the generator or the case)
    bool drawn = true;   // false: the backend refused the code and drew nothing
    std::string refusal; // then, why
    size_t compared = 0, left_out = 0, mismatched = 0;
    std::string first; // the first mismatches, described
    bool failed() const { return invalid.empty() && (!drawn || mismatched > 0); }
};

class GlDifferential : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        for (uint32_t n = 0; n < 4; ++n)
            ASSERT_EQ(device->create_render_target(draw_width, draw_height, gpu_fmt::a32b32g32r32f, 0, 0, 0, &targets_[n]),
                      gpu_ok);
        ASSERT_EQ(device->create_depth_stencil_surface(draw_width, draw_height, gpu_fmt::d24s8, 0, 0, 0, &depth_), gpu_ok);
        gpu_vertex_element_t elements[vertex_element_count + 1];
        for (size_t e = 0; e < vertex_element_count; ++e)
            elements[e] = {0, uint16_t(e * 16), gpu_decltype::float4, 0, vertex_elements[e].usage,
                           vertex_elements[e].index};
        elements[vertex_element_count] = gpu_decl_end;
        ASSERT_EQ(device->create_vertex_declaration(elements, &declaration_), gpu_ok);
        ASSERT_EQ(device->create_vertex_buffer(uint32_t(sizeof(draw_vertex_t) * 6), gpu_usage::write_only, 0,
                                               gpu_pool::managed, &vertices_),
                  gpu_ok);
        // The pixel shader's s0 and s1, the vertex shader's s0 (sm3_draw.h), with their levels.
        const uint32_t sizes[3][3] = {{4, 4, 3}, {2, 3, 2}, {4, 2, 3}};
        for (size_t t = 0; t < 3; ++t)
            ASSERT_EQ(device->create_texture(sizes[t][0], sizes[t][1], sizes[t][2], 0, gpu_fmt::a32b32g32r32f,
                                             gpu_pool::managed, &textures_[t]),
                      gpu_ok);
        ASSERT_EQ(device->create_cube_texture(2, 1, 0, gpu_fmt::a32b32g32r32f, gpu_pool::managed, &cube_), gpu_ok);
    }

    void TearDown() override {
        for (gpu_object_t* o : std::initializer_list<gpu_object_t*>{targets_[0], targets_[1], targets_[2], targets_[3],
                                                                   depth_, declaration_, vertices_, textures_[0],
                                                                   textures_[1], textures_[2], cube_})
            if (o)
                o->release();
        GlTest::TearDown();
    }

    static void copy(const gpu_locked_rect_t& locked, const image_t& image) {
        for (uint32_t y = 0; y < image.height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch),
                        &image.texels[size_t(y) * image.width * 4], image.width * 16);
    }

    // A 2D texture's levels, or a cube's faces.
    void fill(gpu_texture_t* t, const texture_t& texture) {
        for (uint32_t level = 0; level < texture.images.size(); ++level) {
            gpu_locked_rect_t locked;
            ASSERT_EQ(t->lock_rect(level, &locked, nullptr, 0), gpu_ok);
            copy(locked, texture.images[level]);
            t->unlock_rect(level);
        }
    }
    void fill(gpu_cube_texture_t* t, const texture_t& texture) {
        for (uint32_t face = 0; face < 6; ++face) {
            gpu_locked_rect_t locked;
            ASSERT_EQ(t->lock_rect(face, 0, &locked, nullptr, 0), gpu_ok);
            copy(locked, texture.images[face]);
            t->unlock_rect(face, 0);
        }
    }

    // The case drawn, and compared with the interpreter's draw.
    outcome_t draw(const shader_case_t& c) {
        outcome_t out;
        std::vector<uint8_t> vs_code, ps_code;
        sm3_assembly_error_t error;
        if (!sm3_assemble(c.vs, vs_code, &error) || !sm3_assemble(c.ps, ps_code, &error)) {
            out.invalid = "does not assemble: line " + std::to_string(error.line) + ": " + error.reason;
            return out;
        }
        program_t vs, ps;
        std::string why;
        if (!decode(vs_code, vs, why) || !decode(ps_code, ps, why)) {
            out.invalid = why;
            return out;
        }
        const draw_data_t data = draw_data(c.seed);
        draw_settings_t settings;
        settings.targets = c.targets;
        settings.flat = c.flat;
        for (const instruction_t& in : ps.code)
            settings.depth_test = settings.depth_test || (in.has_dest && in.dest.type == 9);
        const draw_expectation_t expected = expect_draw(vs, ps, data, settings);

        gpu_vertex_shader_t* vertex_shader = nullptr;
        gpu_pixel_shader_t* pixel_shader = nullptr;
        EXPECT_EQ(device->create_vertex_shader(vs_code.data(), vs_code.size(), &vertex_shader), gpu_ok);
        EXPECT_EQ(device->create_pixel_shader(ps_code.data(), ps_code.size(), &pixel_shader), gpu_ok);
        if (!vertex_shader || !pixel_shader) {
            out.invalid = "the device refuses the code";
            return out;
        }
        device->set_vertex_shader(vertex_shader);
        device->set_pixel_shader(pixel_shader);
        device->set_vertex_shader_constant_f(0, &data.vs_constants[0][0], set_constants);
        device->set_pixel_shader_constant_f(0, &data.ps_constants[0][0], set_constants);
        // Every integer and boolean register, as the API sets them (those the code defines win).
        int32_t vs_booleans[16], ps_booleans[16];
        for (size_t b = 0; b < 16; ++b) {
            vs_booleans[b] = data.vs_registers.booleans[b];
            ps_booleans[b] = data.ps_registers.booleans[b];
        }
        EXPECT_EQ(device->set_vertex_shader_constant_i(0, &data.vs_registers.integers[0][0], 16), gpu_ok);
        EXPECT_EQ(device->set_pixel_shader_constant_i(0, &data.ps_registers.integers[0][0], 16), gpu_ok);
        EXPECT_EQ(device->set_vertex_shader_constant_b(0, vs_booleans, 16), gpu_ok);
        EXPECT_EQ(device->set_pixel_shader_constant_b(0, ps_booleans, 16), gpu_ok);
        fill(textures_[0], data.ps_textures[0]);
        fill(textures_[1], data.ps_textures[1]);
        fill(textures_[2], data.vs_textures[0]);
        fill(cube_, data.ps_textures[2]);
        const struct {
            uint32_t stage;
            gpu_base_texture_t* texture;
        } bound[5] = {{0, textures_[0]},
                      {1, textures_[1]},
                      {2, cube_},
                      {gpu_vertex_texture_sampler0, textures_[2]},
                      {gpu_vertex_texture_sampler0 + 1, cube_}};
        for (const auto& b : bound) {
            device->set_texture(b.stage, b.texture);
            device->set_sampler_state(b.stage, gpu_samp::min_filter, 1); // point
            device->set_sampler_state(b.stage, gpu_samp::mag_filter, 1);
            device->set_sampler_state(b.stage, gpu_samp::mip_filter, data.ps_textures[0].nearest_level ? 1 : 0);
        }
        void* bytes = nullptr;
        EXPECT_EQ(vertices_->lock(0, 0, &bytes, 0), gpu_ok);
        std::memcpy(bytes, data.vertices.data(), sizeof(draw_vertex_t) * 6);
        vertices_->unlock();
        device->set_vertex_declaration(declaration_);
        device->set_stream_source(0, vertices_, 0, sizeof(draw_vertex_t));

        // Each target cleared alone, then all bound.
        for (uint32_t n = 1; n < 4; ++n)
            device->set_render_target(n, nullptr);
        for (uint32_t n = 0; n < c.targets; ++n) {
            device->set_render_target(0, targets_[n]);
            device->clear(0, nullptr, gpu_clear::target, clear_colour, 1.0f, 0);
        }
        device->set_render_target(0, targets_[0]);
        for (uint32_t n = 1; n < 4; ++n)
            device->set_render_target(n, n < c.targets ? targets_[n] : nullptr);
        device->set_depth_stencil_surface(settings.depth_test ? depth_ : nullptr);
        device->set_render_state(gpu_rs::zenable, settings.depth_test);
        device->set_render_state(gpu_rs::zwriteenable, settings.depth_test);
        device->set_render_state(gpu_rs::zfunc, 2); // less
        if (settings.depth_test)
            device->clear(0, nullptr, gpu_clear::zbuffer, 0, data.depth, 0);
        device->set_render_state(gpu_rs::cullmode, 1); // none
        device->set_render_state(gpu_rs::shademode, c.flat ? 1 : 2);

        const uint64_t skipped = executor->counters().skipped_draws;
        EXPECT_EQ(device->begin_scene(), gpu_ok);
        EXPECT_EQ(device->draw_primitive(gpu_pt::triangle_list, 0, 2), gpu_ok);
        EXPECT_EQ(device->end_scene(), gpu_ok);
        out.drawn = executor->counters().skipped_draws == skipped;
        if (!out.drawn)
            out.refusal = refusal(vs_code, ps_code);

        float clear[4] = {float((clear_colour >> 16) & 0xFF) / 255, float((clear_colour >> 8) & 0xFF) / 255,
                          float(clear_colour & 0xFF) / 255, float(clear_colour >> 24) / 255};
        for (uint32_t n = 0; n < c.targets && out.drawn; ++n) {
            const std::vector<float> got = executor->read_float_pixels(*targets_[n]);
            if (got.size() != size_t(draw_width) * draw_height * 4) {
                out.invalid = "the target cannot be read";
                break;
            }
            for (size_t at = 0; at < size_t(draw_width) * draw_height; ++at) {
                const target_pixel_t& want = expected.pixels[n][at];
                for (size_t k = 0; k < 4; ++k) {
                    const double g = got[at * 4 + k];
                    if (want.state == target_pixel_t::left_out || (want.state == target_pixel_t::drawn &&
                                                                   !defined(want.value[k]))) {
                        ++out.left_out;
                        continue;
                    }
                    ++out.compared;
                    const double v = want.state == target_pixel_t::kept ? double(clear[k]) : want.value[k].v;
                    const double bound =
                        want.state == target_pixel_t::kept ? 1e-6 : want.value[k].e + float_ulp * std::fabs(v) + flushed;
                    if (std::fabs(g - v) <= bound)
                        continue;
                    if (++out.mismatched <= 4) {
                        std::ostringstream s;
                        s.precision(9);
                        s << "  target " << n << ", pixel (" << at % draw_width << ", " << at / draw_width << ")."
                          << "xyzw"[k] << ": drawn " << g << ", "
                          << (want.state == target_pixel_t::kept ? "kept " : "defined ") << v << " +- " << bound << "\n";
                        out.first += s.str();
                    }
                }
            }
        }
        device->set_vertex_shader(nullptr);
        device->set_pixel_shader(nullptr);
        vertex_shader->release();
        pixel_shader->release();
        return out;
    }

    // Why the backend drew nothing: the translator's reason (its byte offsets left out, which change as
    // a case shrinks), else GL's refusal of the translation.
    static std::string refusal(const std::vector<uint8_t>& vs, const std::vector<uint8_t>& ps) {
        for (const std::vector<uint8_t>* code : {&vs, &ps}) {
            sm3_translation_t translation;
            std::string why;
            if (!sm3_translate(code->data(), code->size(), translation, why))
                return std::string(code == &vs ? "the vertex" : "the pixel") + " shader is refused: " +
                       why.substr(0, why.find(" (at byte"));
        }
        return "GL refuses the translation (see its messages above)";
    }

    static std::string describe(const shader_case_t& c, const outcome_t& o) {
        std::string s = c.name + ": ";
        if (!o.drawn)
            s += "the backend drew nothing: " + o.refusal + "\n";
        else
            s += std::to_string(o.mismatched) + " of " + std::to_string(o.compared) + " components differ\n" + o.first;
        return s;
    }

    gpu_surface_t* targets_[4] = {};
    gpu_surface_t* depth_ = nullptr;
    gpu_vertex_declaration_t* declaration_ = nullptr;
    gpu_vertex_buffer_t* vertices_ = nullptr;
    gpu_texture_t* textures_[3] = {};
    gpu_cube_texture_t* cube_ = nullptr;
};

TEST_F(GlDifferential, RandomProgramsDrawWhatTheDefinitionsGive) {
    const uint64_t count = environment_number("KD_SM3_PROGRAMS", 300), first = environment_number("KD_SM3_SEED", 1);
    // A shrink draws up to 1500 pairs: a long run of a fault found everywhere shrinks its first few.
    const uint64_t shrunk = environment_number("KD_SM3_SHRINK", 5);
    size_t compared = 0, left_out = 0, failures = 0;
    for (uint64_t seed = first; seed < first + count; ++seed) {
        const program_pair_t pair = generate_programs(seed);
        shader_case_t c{"seed " + std::to_string(seed), seed, pair.targets, pair.flat, pair.vs, pair.ps};
        const outcome_t o = draw(c);
        ASSERT_TRUE(o.invalid.empty()) << "seed " << seed << ": " << o.invalid << "\n" << pair.vs << "\n" << pair.ps;
        compared += o.compared;
        left_out += o.left_out;
        if (o.failed() && ++failures > shrunk) {
            ADD_FAILURE() << describe(c, o) << "(not shrunk: KD_SM3_SEED=" << seed << " KD_SM3_PROGRAMS=1 shrinks it)";
        } else if (o.failed()) {
            // Shrunk while it fails the same way.
            const shader_case_t small = shrink(c, [&](const shader_case_t& k) {
                const outcome_t r = draw(k);
                return r.failed() && r.drawn == o.drawn && r.refusal == o.refusal;
            });
            const std::string text = describe(small, draw(small)) + write_case(small);
            ADD_FAILURE() << text;
            std::ofstream("sm3_mismatches.txt", std::ios::app) << text << "\n";
        }
    }
    std::printf("%llu program pairs: %zu components compared, %zu left out, %zu pairs mismatched\n",
                static_cast<unsigned long long>(count), compared, left_out, failures);
    // Most of what is drawn is compared: a comparison that left everything out would pass on anything.
    EXPECT_GT(compared, 2 * left_out);
}

// The cases kept: every mismatch found, shrunk, and a few written by hand.
TEST_F(GlDifferential, KeptCasesDrawWhatTheDefinitionsGive) {
    const char* override_path = std::getenv("KD_SM3_CASES");
    const std::string path =
        override_path && *override_path ? override_path : KD_SOURCE_DIR "/tests/Platform/Gpu/sm3_differential_cases.txt";
    std::ifstream file(path);
    ASSERT_TRUE(file.good()) << path;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<shader_case_t> cases;
    std::string why;
    ASSERT_TRUE(read_cases(text, cases, why)) << path << ": " << why;
    for (const shader_case_t& c : cases) {
        const outcome_t o = draw(c);
        EXPECT_TRUE(o.invalid.empty()) << c.name << ": " << o.invalid;
        EXPECT_FALSE(o.failed()) << describe(c, o);
    }
}

} // namespace
