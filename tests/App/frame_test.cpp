// The frame: its passes in order with their targets and colour writes, fast-forward thinning and the
// early returns, the water reflection's conditions, the bloom rounds, the scene constants and
// samplers, the GUI overlay and the cursor fade, and the letterboxed copy into the back buffer.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "App/application_hooks.h"
#include "App/frame.h"
#include "Core/binary_stream.h"
#include "Core/job_system.h"
#include "Core/random.h"
#include "Gui/frontend_state.h"
#include "Gui/input.h"
#include "Platform/Audio/audio_system.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/sm3_assemble.h"
#include "Render/block_setters.h"
#include "Render/camera_state.h"
#include "Render/draw_calls.h"
#include "Render/gamma_values.h"
#include "Render/layers.h"
#include "Render/light.h"
#include "Render/material.h"
#include "Render/render_fixture.h"
#include "Render/render_targets.h"
#include "Render/resources.h"
#include "Render/shader_cache.h"
#include "Render/shader_constants.h"
#include "Render/shader_sources.h"
#include "Render/state_blocks.h"
#include "Render/state_cache.h"
#include "Render/vertex_streams.h"
#include "Render/view_matrices.h"
#include "Sound/sound.h"
#include "support/matrix_expect.h"

namespace {

namespace gpu = platform;
namespace role = render_target_role;

// The layer names known to the tests: probe_in_every_layer() builds its mask from them, and
// passes() turns a draw's number back into one of them. A layer missing here would be printed as
// "layer?".
const char* const scene_layers[] = {"OPAQUE",         "ALPHATEST",          "TRANSPARENT", "BACKTRANSPARENT",
                                    "SOFT",           "POSTOPAQUE",         "HIGHLIGHT",   "POSTPOSTOPAQUE",
                                    "POSTPOSTPOSTOPAQUE", "SHADOWMAP",      "CHEAP"};

// What a scene object saw when it was drawn.
struct seen_t {
    // The values are copied from renderer globals at the moment of the draw, because the frame
    // changes them from pass to pass and resets them at its end.
    uint32_t layer = 0;
    bool cull_flip = false;
    int32_t vertex_variant = 0, pixel_variant = 0;
    uint32_t two_view_width = 0, two_view_height = 0;
};
// Filled in draw order by probe_t::draw and emptied by render(), so an index into it is the
// position of a scene draw within the latest frame.
std::vector<seen_t> seen;
// Called by every probe's draw with its layer (an overlay probe: 2000 + its number).
std::function<void(uint32_t)> probe_hook;
// Enough vertices for the probes' draws, so no draw reads past its stream.
std::unique_ptr<vertexbuffer_t> probe_vertices;
// The probes' own declaration of their stream (a position), for draws before any pass has chosen a
// vertex shader whose commit binds one.
gpu_ref<gpu::gpu_vertex_declaration_t> probe_declaration;

// Binds everything a draw needs by itself, so a probe can be drawn in any pass. The buffer holds 3
// * 2100 vertices, so the primitive count must not go above 2100.
void probe_draw(uint32_t primitives) {
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(*probe_vertices);
    // Made on first use and then shared by the probes; stop() releases it, so the next test makes
    // one on its own device.
    if (!probe_declaration) {
        const gpu::gpu_vertex_element_t position[] = {
            {0, 0, gpu::gpu_decltype::float2, 0, gpu::gpu_declusage::position, 0}, gpu::gpu_decl_end};
        qorrender::device()->create_vertex_declaration(position, probe_declaration.put());
    }
    qorrender::device()->set_vertex_declaration(probe_declaration.get());
    qorrender::draw(gpu::gpu_pt::triangle_list, 0, primitives);
}

// A scene object in the given layers: it notes what it sees and makes one draw whose primitive count
// (1000 + layer) names the layer in the device's records.
struct probe_t : qor3d::renderobject_t {
    // The box is 40 units wide around (0, 0, 200), straight ahead of a camera at the origin. The
    // main view, the spot light along +z and the point light therefore all reach it.
    explicit probe_t(uint32_t layers) {
        layer_mask = layers;
        bounds.min = {-20, -20, 180};
        bounds.max = {20, 20, 220};
    }
    void draw(uint32_t layer) override {
        const qorrender::two_view_t& t = qorrender::two_view();
        // The state is noted before the hook runs, so a hook that looks things up can't alter what
        // is recorded.
        seen.push_back({layer, qorrender::cull_flip(), qorrender::vertex_shader_variant_index,
                        qorrender::pixel_shader_variant_index, t.width, t.height});
        if (probe_hook)
            probe_hook(layer);
        probe_draw(1000 + layer);
    }
};

// A GUI scene's renderer: one draw of 2000 + its number primitives.
struct overlay_probe_t : qor3d::renderobject_t {
    // Numbers must stay at 100 or below, since 2000 plus the number is the primitive count drawn
    // from the shared buffer. The tests use 0 to 5.
    explicit overlay_probe_t(uint32_t n) : number(n) {}
    void draw(uint32_t) override {
        if (probe_hook)
            probe_hook(2000 + number);
        probe_draw(2000 + number);
    }
    uint32_t number;
};

// This text goes into the cache file names written by make_resources() and is also what gets
// loaded as frame.hlsl. The two have to be the same text for the prepared bytecode to be found.
constexpr const char* frame_source = "float4 main() : COLOR { return 1; } // frame passes";
// Each name serves three times: with .mtl it is the material, with ps_ in front the pixel shader's
// entry point, and alone the name that passes() prints.
const char* const fullscreen_materials[] = {"depthtolinear", "upscale", "bloomcut", "gaussian", "fsquad"};
// make_resources() writes this many variants and passes() reads as many back. The pass order test
// needs variant 4, the last.
constexpr int fsquad_variants = 5;

// What the upscale's pixel shader samples: the soft particles and the linear depth unless a test says
// otherwise.
std::vector<const char*> upscale_samplers = {"QOR_TEXTURE_HALFSOFT", "QOR_TEXTURE_HALFDEPTH"};

// Whether the upscale is the content's own: its pixel shader passes the soft particles' texel on,
// added over the main colour; else a shader like the other passes', drawn over it.
bool upscale_adds_its_texel = false;
// The shader does no more than fetch one texel and write it out unchanged. Together with the
// additive state block this makes the pass a plain sum, in which a black texel changes nothing.
constexpr const char* texel_copy_upscale = R"(// Registers:
//
//   Name                 Reg   Size
//   -------------------- ----- ----
//   QOR_TEXTURE_HALFSOFT s0       1
ps_3_0
dcl_texcoord v0.xy
dcl_2d s0
texld r0, v0, s0
mov oC0, r0
)";

// The textures each full-screen pixel shader samples, s0 up; each reads fsquad_uv_transform in c0.
std::vector<const char*> fullscreen_samplers(const std::string& material) {
    if (material == "depthtolinear")
        return {"QOR_TEXTURE_MSAADEPTH"};
    if (material == "upscale")
        return upscale_samplers;
    if (material == "bloomcut")
        return {"QOR_TEXTURE_FRAMEBUFFER"};
    if (material == "gaussian")
        return {"QOR_TEXTURE_BLOOM"};
    return {"QOR_TEXTURE_FRAMEBUFFER", "QOR_TEXTURE_BLOOM"};
}

// Starts a device, workers, resources, sound and an application for each test. A test places
// probes, overlays and lights, sets fields on app and calls render(), then reads the frame from
// passes(), from seen or from the device's counters. Derived fixtures choose their variations in
// configure(), which runs before the device starts. Much of the renderer's state is global, so
// stop() and TearDown put it back.
class Frame : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // The generator is shared by the whole program and each drawn frame advances it; TearDown
        // puts the old seed back so the order of tests doesn't matter.
        saved_seed_ = random_seed.load();
        // Thinning counts calls in this global. It has to start at 0 for the first call of a test
        // to be one that draws.
        fast_forward_frame_counter = 0;
        skip_next_render = 0;
        loading_tick_active = 0;
        frontend_state = &frontend_;
        saved_hooks_ = application_hooks;
        // Bit 19 is clear in this value. SamplersOfTheScene sets it later to see the other wire
        // texture bound.
        settings_options_ = 0x1BA00;
        // The lambda captures nothing and reads a static member, so a test can change the options
        // between frames without installing the hook again.
        application_hooks.settings_options = [] { return settings_options_; };
        gpu::reset_audio_config();
        // A back buffer of the render size: the present copies without scaling.
        write_text("resolution.settings", "width=1280\nheight=720\n");
        // Comes after the default resolution file, which a derived fixture may overwrite, and
        // before the device, which is started from these settings.
        configure();
        ASSERT_TRUE(start_device());
    }
    // Before the device starts: the render width and shape, whether the frame's resources exist.
    virtual void configure() {}

    void TearDown() override {
        stop();
        application_hooks = saved_hooks_;
        frontend_state = nullptr;
        skip_next_render = 0;
        loading_tick_active = 0;
        random_seed.store(saved_seed_);
        seen.clear();
        RenderTest::TearDown();
        gpu::reset_audio_config();
    }

    // The device, the workers, the resources, the sound system and an application at the render width.
    bool start_device() {
        if (!start())
            return false;
        // The workers, the resources and the sound system are brought up before the application,
        // and stop() takes the workers down before it destroys the application.
        job_system_start();
        qor3d::resources_init("render");
        // Layer ids are handed out by name, so earlier tests' ids are dropped before this test
        // asks for its own.
        qor3d::clear_layer_ids();
        sound_system_init(nullptr);
        if (with_resources)
            make_resources();
        app = std::make_unique<application_t>();
        application = app.get();
        app->set_resolution(width, cinematic);
        probe_vertices = std::make_unique<vertexbuffer_t>(3 * 2100, fullscreen_triangle_format);
        // As init makes it.
        static constexpr float triangle[3][4] = {{-3, 3, -1, -1}, {7, 3, 4, -1}, {-3, -7, -1, 4}};
        // The triangle covers the whole of clip space, and the last two numbers of a vertex are
        // its texture coordinates: u = (x + 1) / 2 and v = (1 - y) / 2. The corner (-3, 3)
        // therefore has (-1, -1), while the visible square from -1 to 1 gets exactly 0 to 1.
        app->fullscreen_triangle = std::make_unique<vertexbuffer_t>(3, fullscreen_triangle_format);
        std::memcpy(app->fullscreen_triangle->lock(sizeof triangle), triangle, sizeof triangle);
        app->fullscreen_triangle->unlock();
        return true;
    }

    // Undoes start_device(). The world and the overlay list hold plain pointers to objects owned
    // by this fixture, so they let go of them first; then the workers end, and only after that are
    // the application and the objects destroyed.
    void stop() {
        // There is no application if the device failed to start, and TearDown still calls this.
        if (app) {
            for (auto& p : probes_)
                app->render_world.remove_object(p.get());
            app->render_world.remove_object(&light_);
            app->gui_overlays.clear();
        }
        job_system_shutdown();
        app.reset();
        probe_vertices.reset();
        // probe_draw() makes a declaration only when there is none, so one left over would be used
        // with the next test's device.
        probe_declaration.reset();
        // A hook may hold references to a test's local variables, which are gone by now.
        probe_hook = nullptr;
        probes_.clear();
        overlays_.clear();
        destroy_input();
        sound_system_shutdown();
        // The two-view request and its sizes are global too. A test that asked for two views would
        // otherwise double the draws of the next one.
        qorrender::set_two_view(false);
        qorrender::set_two_view_params(0, 0, nullptr, nullptr);
        qor3d::resources_shutdown();
        qorrender::vertex_shader_variant_index = 0;
        qorrender::pixel_shader_variant_index = 0;
    }

    // Everything the frame names: five sampler blocks, the five full-screen materials (fsquad with five
    // pixel-shader variants) and the textures.
    void make_resources() {
        // The blocks have the same content; the tests compare which block object is bound, so only
        // the names have to differ.
        for (const char* block : {"clamp_bilinear.ssb", "quality.ssb", "wrap_trilinear.ssb", "clamp_point.ssb",
                                  "wrap_point.ssb"})
            document(block, R"({"SAMP_MINFILTER": "TEXF_LINEAR"})", qor3d::load_samplerstate_block);
        document("fullscreen.rsb", R"({"RS_CULLMODE": "CULL_NONE", "RS_ZENABLE": "ZB_FALSE"})",
                 qor3d::load_renderstate_block);
        // Source and destination factors are both one, so the shader's result is added to what the
        // target holds instead of replacing it.
        document("fullscreen_add.rsb",
                 R"({"RS_CULLMODE": "CULL_NONE", "RS_ZENABLE": "ZB_FALSE", "RS_ALPHABLENDENABLE": "TRUE", )"
                 R"("RS_SRCBLEND": "BLEND_ONE", "RS_DESTBLEND": "BLEND_ONE"})",
                 qor3d::load_renderstate_block);
        stringhash name("frame.hlsl");
        binary_stream_t stream;
        stream.open_memory(frame_source, uint32_t(std::strlen(frame_source)));
        qor3d::load_hlsl(name, stream);
        gpu::shader_code_layout_t vs;
        vs.inputs = {{gpu::gpu_declusage::position, 0, 0}, {gpu::gpu_declusage::texcoord, 0, 1}};
        // The vertex shader is prepared the same way as the pixel shaders below: bytecode written
        // under the name that source, entry point and variant number give.
        folder_.write(qor3d::shader_cache_file_name("vs_3_0", frame_source, "vs_fullscreen", 0),
                      gpu::shader_code_write(vs));
        for (const char* m : fullscreen_materials) {
            const std::string entry = std::string("ps_") + m;
            const int variants = std::string(m) == "fsquad" ? fsquad_variants : 1;
            for (int v = 0; v < variants; ++v) {
                gpu::shader_code_layout_t ps;
                ps.vertex = false;
                // passes() tells the composite's variants apart by shader id, so they must not end
                // up as the same shader.
                ps.filler_instructions = uint32_t(v + 1); // distinct code per variant
                ps.constants.push_back({"fsquad_uv_transform", gpu::register_set::float4, 0, 1,
                                        gpu::parameter_class::vector, gpu::parameter_type::float_, 1, 4, 1, {}});
                // Registers are given out in list order, s0 for the first name. The order in
                // fullscreen_samplers() is therefore the register order.
                uint16_t sampler = 0;
                for (const char* name : fullscreen_samplers(m))
                    ps.constants.push_back({name, gpu::register_set::sampler, sampler++, 1,
                                            gpu::parameter_class::object, gpu::parameter_type::sampler2d, 1, 1, 1, {}});
                std::vector<uint8_t> code = gpu::shader_code_write(ps);
                const bool copy = upscale_adds_its_texel && std::string(m) == "upscale";
                // The assembled shader replaces the generated one but keeps its cache file name,
                // so the material text needs no second form.
                if (copy) {
                    gpu::sm3_assembly_error_t error;
                    EXPECT_TRUE(gpu::sm3_assemble(texel_copy_upscale, code, &error)) << error.reason;
                }
                folder_.write(qor3d::shader_cache_file_name("ps_3_0", frame_source, entry.c_str(), uint32_t(v)), code);
            }
            // Shader and blending change together: the copied texel is only a harmless nothing for
            // an empty soft target if it is added, not drawn over the colour.
            const char* block = upscale_adds_its_texel && std::string(m) == "upscale" ? "fullscreen_add" : "fullscreen";
            const std::string text = std::string(R"({"OPAQUE": {"RENDERSTATEBLOCK": ")") + block +
                                     R"(.rsb", "VERTEXSHADER": ["frame.hlsl", "vs_fullscreen"], "PIXELSHADER": ["frame.hlsl", ")" +
                                     entry + "\", " + std::to_string(variants) + "]}}";
            // A material gets a single pass, OPAQUE, even though it is used for a full-screen
            // draw; passes() looks for the shaders there.
            document((std::string(m) + ".mtl").c_str(), text.c_str(), qor3d::load_material);
        }
        // The textures all have the same default image, since the tests compare texture objects
        // and not their pixels.
        for (const char* t : {"textures/texturewire", "textures/texturewire2", "foam", "textures/c64_0",
                              "textures/c64_1", "textures/dither4x4", "black", "white", "spot", "caustics"})
            texture(t);
    }

    static void document(const char* name, const char* text, void (*loader)(stringhash&, binary_stream_t&)) {
        binary_stream_t stream;
        stream.open_memory(text, uint32_t(std::strlen(text)));
        stringhash h(name);
        loader(h, stream);
    }
    // Level 0 holds what the frame itself needs. A test can load at a higher level and release
    // that one without losing these.
    static void texture(const char* name, uint32_t level = 0) {
        const std::vector<uint8_t> bytes = gpu::dds_write(gpu::dds_image_t{});
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        stringhash h(name);
        qor3d::load_texture(h, stream, level);
    }
    // The name must have been loaded, as the record found is used without a check.
    static gpu::gpu_base_texture_t* named(const char* name) { return qor3d::find_texture(name)->texture.get(); }
    static uint32_t slot(const char* name) { return qorrender::register_sampler(name, 1); }
    static float4 constant(const char* name) { return *qorrender::constant_by_name(name); }
    static uint32_t layer(const char* name) { return uint32_t(qor3d::layer_id(name)); }

    // A scene object in the named layers, in the render world.
    probe_t* probe(std::initializer_list<const char*> layers) {
        // A layer is one bit, at the position of its id, so ids must stay below 32.
        uint32_t mask = 0;
        for (const char* l : layers)
            mask |= 1u << layer(l);
        // The fixture owns the probe and the world keeps only its address; stop() removes it from
        // the world before it is destroyed.
        probes_.push_back(std::make_unique<probe_t>(mask));
        app->render_world.add_object(probes_.back().get());
        return probes_.back().get();
    }
    // Includes SHADOWMAP and CHEAP, so such a probe also appears in the shadow, depth and mirror
    // passes when these run.
    probe_t* probe_in_every_layer() {
        uint32_t mask = 0;
        for (const char* l : scene_layers)
            mask |= 1u << layer(l);
        probes_.push_back(std::make_unique<probe_t>(mask));
        app->render_world.add_object(probes_.back().get());
        return probes_.back().get();
    }
    // A point light reaching the probes.
    void point_light() {
        light_.light_layer = 0;
        light_.world_matrix = float4x4::identity_matrix();
        // The scale of the light's matrix is its radius: 100 here, which the shader constant
        // carries squared as 10000. Centred at z = 200, the light sits in the middle of the
        // probes' box.
        light_.world_matrix.m[0][0] = 100.0f;
        light_.world_matrix.translation() = {0, 0, 200};
        light_.colour = {1, 0.5f, 0.25f, 1};
        app->render_world.add_object(&light_);
    }
    void overlay(uint32_t number, float depth) {
        // Entries join the list in the order of the calls, which decides between scenes of equal
        // depth.
        overlays_.push_back(std::make_unique<overlay_probe_t>(number));
        app->gui_overlays.push_back({overlays_.back().get(), depth});
    }
    // The spot light from the origin along +z: its shadow pass sees the probes.
    void spot_light() {
        // The w of 1 is what switches the spot light on; with w at 0 the frame runs as if there
        // were none.
        app->shadow_light_position = {0, 0, 0, 1};
        app->shadow_light_direction = {0, 0, 1, 0};
    }

    // Each recorded draw as "what@target cwMASK": the probe's layer, a full-screen material (the
    // composite with its variant), an overlay number or "quads"; the target by role.
    std::vector<std::string> passes() {
        // Draws are recorded with object ids only, so names are first collected for the targets,
        // the shaders and the layers. They are looked up afresh on each call because the ids
        // belong to the current device.
        std::map<uint64_t, std::string> targets{{gpu().back_buffer()->id(), "back_buffer"}};
        const std::pair<uint32_t, const char*> roles[] = {
            {role::final_image, "final_image"}, {role::depth_dummy, "depth_dummy"},
            {role::shadow_dummy, "shadow_dummy"}, {role::half_linear_depth, "half_linear_depth"},
            {role::reflection, "reflection"},   {role::soft, "soft"},
            {role::main_colour, "main_colour"}};
        for (auto [r, name] : roles)
            if (app->render_targets[r].surface)
                targets[app->render_targets[r].surface->id()] = name;
        std::map<uint64_t, std::string> shaders;
        for (const char* m : fullscreen_materials) {
            const qor3d::material_t* material = qor3d::find_material((std::string(m) + ".mtl").c_str());
            // Without resources there are no materials, and their names are simply left out of the
            // table.
            if (!material || !material->passes[layer("OPAQUE")].complete())
                continue;
            const auto& variants = material->passes[layer("OPAQUE")].pixel_shader->variants;
            for (int v = 0; v < (std::string(m) == "fsquad" ? fsquad_variants : 1); ++v)
                shaders[variants[size_t(v)].shader->id()] = std::string(m) + (std::string(m) == "fsquad" ? std::to_string(v) : "");
        }
        std::map<uint32_t, std::string> layer_names;
        for (const char* l : scene_layers)
            layer_names[layer(l)] = l;
        std::vector<std::string> out;
        // The primitive count tells who drew. 2003 is overlay 3, 1000 and up is a probe with its
        // layer, and the small count of a full-screen triangle falls through to the shader's id.
        // The larger range has to be tested first, since 2003 is also above 1000.
        for (const gpu::gpu_draw_record_t& r : gpu().recorded_draws()) {
            std::string what;
            if (r.indexed)
                what = "quads";
            else if (r.primitive_count >= 2000)
                what = "gui" + std::to_string(r.primitive_count - 2000);
            else if (r.primitive_count >= 1000)
                what = layer_names.count(r.primitive_count - 1000) ? layer_names[r.primitive_count - 1000] : "layer?";
            else
                what = shaders.count(r.pixel_shader) ? shaders[r.pixel_shader] : "shader?";
            // An id that matches no known object is printed with a question mark, so a wrong
            // target shows up in the comparison instead of being dropped.
            const std::string target = targets.count(r.render_targets[0]) ? targets[r.render_targets[0]] : "target?";
            // The mask has a bit for each channel: 15 writes all four, 7 leaves alpha alone, and 0
            // writes no colour at all, as in passes drawn for depth.
            out.push_back(what + "@" + target + " cw" +
                          std::to_string(r.render_states[gpu::gpu_rs::colorwriteenable]));
        }
        return out;
    }

    // Renders one frame with the device recording.
    bool render(const float4x4* camera = nullptr) {
        // The device's list and seen both start empty here, so after the call they describe this
        // one frame.
        gpu().start_recording();
        seen.clear();
        // The result is what render_frame() returned. That is true for a thinned frame as well, so
        // tests that care about the screen compare presented() before and after.
        const bool presented = app->render_frame(0, nullptr, camera);
        gpu().stop_recording();
        return presented;
    }

    // Counts from the start of the device, not from the last render(), so tests take differences
    // or expect running totals.
    uint64_t presented() { return gpu().counters().frames_presented; }
    uint64_t sound_updates() { return sound_audio_system()->counters().updates; }

    std::unique_ptr<application_t> app;
    qor3d::light_t light_;
    int32_t width = 1280;
    bool cinematic = false;
    bool with_resources = true;

private:
    std::vector<std::unique_ptr<probe_t>> probes_;
    std::vector<std::unique_ptr<overlay_probe_t>> overlays_;
    uint32_t saved_seed_ = 1;
    application_hooks_t saved_hooks_;

protected:
    // The frontend manager's record, the active player's option word and whether a user is at the
    // controls, as the layers above give them.
    frontend_state_t frontend_;
    // Static because the hooks are lambdas without captures and can't reach a fixture object.
    static inline uint32_t settings_options_ = 0;
    static inline bool user_active_ = false;
};

// ---- the passes

TEST_F(Frame, PassesDrawInOrderIntoTheirTargetsWithTheirColourWrites) {
    probe_in_every_layer();
    spot_light();
    // The default camera is at height 0, above this water level, which is what brings in the two
    // reflection passes.
    app->mirror_level = -50.0f;
    // The filter mode picks the composite's variant, here fsquad4.
    app->final_filter_mode = 4;
    overlay(0, 0.0f);
    // Taken before the frame so that the last check can tell whether each reference taken during
    // it was given back.
    const uint32_t back_buffer_references = gpu().back_buffer()->reference_count();
    ASSERT_TRUE(render());
    // The order matters because targets are used twice. The reflection target first holds the
    // mirror image and later the bloom; the soft target holds the particles until the upscale has
    // read them, and only then serves the blur. Likewise the depth pass comes before
    // depthtolinear, which reads it, and the composite comes after the last blur.
    const std::vector<std::string> expected = {
        "SHADOWMAP@shadow_dummy cw0",
        "CHEAP@reflection cw15",
        "POSTOPAQUE@reflection cw15",
        "OPAQUE@main_colour cw15",
        "ALPHATEST@main_colour cw7",
        "POSTOPAQUE@main_colour cw15",
        "HIGHLIGHT@main_colour cw7",
        "SHADOWMAP@depth_dummy cw0",
        "depthtolinear@half_linear_depth cw15",
        "SOFT@soft cw15",
        "POSTPOSTOPAQUE@main_colour cw0",
        "POSTPOSTPOSTOPAQUE@main_colour cw15",
        "BACKTRANSPARENT@main_colour cw7",
        "upscale@main_colour cw7",
        "TRANSPARENT@main_colour cw15",
        "bloomcut@reflection cw15",
        "gaussian@soft cw15",
        "gaussian@reflection cw15",
        "gaussian@soft cw15",
        "gaussian@reflection cw15",
        "fsquad4@final_image cw15",
        "gui0@final_image cw15",
    };
    EXPECT_EQ(passes(), expected);

    // What the scene object saw: the mirror flips culling; the depth pass runs vertex variant 0 and
    // every other scene pass the spot light's 1; two views carry each pass's size.
    ASSERT_EQ(seen.size(), 13u);
    // A loop element is a reference into seen, so comparing addresses gives its index: 1 and 2 are
    // the mirror's draws, CHEAP and POSTOPAQUE, and 7 is the SHADOWMAP draw of the depth pass.
    for (const seen_t& s : seen) {
        const bool mirrored = &s == &seen[1] || &s == &seen[2];
        const bool depth_pass = &s == &seen[7];
        SCOPED_TRACE(s.layer);
        EXPECT_EQ(s.cull_flip, mirrored);
        EXPECT_EQ(s.vertex_variant, depth_pass ? 0 : 1);
        EXPECT_EQ(s.pixel_variant & 1, 1);
    }
    // One row for each scene draw, in the order above. The shadow and mirror draws have no second
    // view, hence zeros, and the ninth row is SOFT, drawn into a target of half the width and
    // height.
    const uint32_t sizes[][2] = {{0, 0},     {0, 0},     {0, 0},     {1280, 720}, {1280, 720},
                                 {1280, 720}, {1280, 720}, {1280, 720}, {640, 360}, {1280, 720},
                                 {1280, 720}, {1280, 720}, {1280, 720}};
    for (size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(seen[i].two_view_width, sizes[i][0]) << i;
        EXPECT_EQ(seen[i].two_view_height, sizes[i][1]) << i;
    }
    EXPECT_EQ(qorrender::two_view().width, 0u); // off again after the transparent pass

    // The multisampled main colour is resolved once, and the final image copied to the back buffer.
    EXPECT_EQ(gpu().counters().stretch_rect, 2u);
    EXPECT_EQ(presented(), 1u);
    // The variant indices are globals, so the frame must leave them at 0 for whatever is drawn
    // outside it.
    EXPECT_EQ(qorrender::vertex_shader_variant_index, 0);
    EXPECT_EQ(qorrender::pixel_shader_variant_index, 0);
    // Back to the back buffer, with the references taken for the frame given back.
    EXPECT_EQ(gpu().state().render_targets[0], gpu().back_buffer());
    EXPECT_EQ(gpu().back_buffer()->reference_count(), back_buffer_references);
}

TEST_F(Frame, LitLayersCarryTheGatheredLights) {
    probe_in_every_layer();
    point_light();
    ASSERT_TRUE(render());
    // A layer that is drawn more than once keeps the variant of its last draw.
    std::map<uint32_t, int32_t> pixel_variants;
    for (const seen_t& s : seen)
        pixel_variants[s.layer] = s.pixel_variant;
    // One light: variant 2 in the layers drawn with lights, 0 in those drawn without.
    for (const char* l : {"OPAQUE", "ALPHATEST", "POSTPOSTPOSTOPAQUE", "BACKTRANSPARENT", "TRANSPARENT"})
        EXPECT_EQ(pixel_variants[layer(l)], 2) << l;
    // There is no spot light here, so bit 0 is clear as well and an unlit layer ends at 0.
    for (const char* l : {"POSTOPAQUE", "HIGHLIGHT", "SOFT", "POSTPOSTOPAQUE", "SHADOWMAP"})
        EXPECT_EQ(pixel_variants[layer(l)], 0) << l;
    // The light's position relative to the eye at the origin, with the radius squared.
    EXPECT_EQ(*qorrender::constant_by_name("point_light_pos"), float4(0, 0, 200, 10000));
}

TEST_F(Frame, TwoViewsRequestedNarrowTheSharedProjectionAndDoubleTheDraws) {
    probe({"OPAQUE"});
    qorrender::set_two_view(true);
    ASSERT_TRUE(render());
    float4x4 p;
    // The default field of view is 80 degrees, widened by 1.15 for the 16:9 shape, with near and
    // far planes at 5 and 50000.
    make_perspective_matrix(p, std::tan(1.3962634f * 1.15f * 0.5f), 1.7777778f, 5.0f, 50000.0f);
    float4x4 p2 = p;
    // The horizontal scale is multiplied by 39.2 / 40 = 0.98. With no camera given the view
    // changes nothing, so the combined matrix must equal this projection.
    p2.m[0][0] *= (40.0f - 0.8f) / 40.0f;
    EXPECT_EQ(qor3d::camera_snapshot.view_projection, p2);
    // The main pass draws into both halves.
    const std::vector<std::string> drawn = passes();
    // One probe in one layer gives two records, one for each view.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), std::string("OPAQUE@main_colour cw15")), 2);
}

// ---- thinning and early returns

TEST_F(Frame, FastForwardDrawsOneCallInEightAndStillUpdatesTheSound) {
    create_input(window, false);
    input->keyboard.keys[57] = 0x80; // space
    // Holding space has an effect only while the application allows it, so both are set.
    app->fast_forward_allowed = true;
    probe({"OPAQUE"});
    const uint32_t seed = random_seed.load();
    for (int call = 1; call <= 16; ++call) {
        SCOPED_TRACE(call);
        const uint64_t before = presented();
        EXPECT_TRUE(render());
        // The counter starts at 0 and one call in eight draws, so of sixteen calls these are the
        // first and the ninth.
        const bool drawn = call == 1 || call == 9;
        EXPECT_EQ(presented() - before, drawn ? 1u : 0u);
        EXPECT_EQ(seen.empty(), !drawn);
        // Holds for thinned calls too: a scene left open would make the next frame's beginning
        // fail.
        EXPECT_FALSE(gpu().in_scene());
    }
    EXPECT_EQ(sound_updates(), 16u);
    // Three draws of the shared generator per drawn frame, none per thinned one.
    uint32_t expected = seed;
    // Two drawn frames with three steps each make six. If thinned calls drew numbers too, the
    // sequence would depend on how fast the player runs the game.
    for (int i = 0; i < 6; ++i)
        expected = random_step(expected);
    EXPECT_EQ(random_seed.load(), expected);

    // The loading tick's frames are never thinned.
    loading_tick_active = 1;
    // Space is still held, so only the loading flag can explain that all eight calls reach the
    // screen.
    const uint64_t before = presented();
    for (int call = 0; call < 8; ++call)
        EXPECT_TRUE(render());
    EXPECT_EQ(presented() - before, 8u);
}

TEST_F(Frame, ARequestedSkipReturnsFalseAndDoesNothingElse) {
    probe({"OPAQUE"});
    const uint32_t seed = random_seed.load();
    // The request is good for one call: it is cleared when used, and the render at the end of the
    // test draws again.
    skip_next_render = 1;
    EXPECT_FALSE(render());
    EXPECT_EQ(skip_next_render, 0);
    EXPECT_EQ(presented(), 0u);
    EXPECT_EQ(sound_updates(), 0u);
    // The listener was never placed, so the skip is taken before the sound is touched, unlike a
    // thinned frame, which still updates it.
    EXPECT_FALSE(sound_audio_system()->listener().set);
    EXPECT_TRUE(gpu().recorded_draws().empty());
    EXPECT_EQ(random_seed.load(), seed);
    EXPECT_TRUE(render()); // the next one draws
}

TEST_F(Frame, AFrameThatCannotBeginReturnsFalseHavingDrawnNothing) {
    probe({"OPAQUE"});
    overlay(0, 0.0f);
    const uint32_t seed = random_seed.load();
    // With a reset pending the device can't begin a frame, so the call gets past the early checks
    // and stops at that point.
    qorrender::request_device_reset();
    EXPECT_FALSE(render());
    EXPECT_TRUE(gpu().recorded_draws().empty());
    EXPECT_EQ(presented(), 0u);
    EXPECT_EQ(random_seed.load(), seed);
    // The sound was updated once, which shows that its update comes before the attempt to begin
    // drawing.
    EXPECT_EQ(sound_updates(), 1u);
}

TEST_F(Frame, ABlackPostColourDrawsOnlyTheOverlayAndPresents) {
    probe_in_every_layer();
    overlay(0, 0.0f);
    const uint32_t seed = random_seed.load();
    // A channel counts as black up to and including 0.00390625, which is 1/256. The two colours
    // have different alphas, so alpha plays no part in the choice.
    for (const float4& colour : {float4(0, 0, 0, 1), float4(0.00390625f, 0.00390625f, 0.00390625f, 0)}) {
        app->post_color = colour;
        EXPECT_TRUE(render());
        EXPECT_EQ(passes(), std::vector<std::string>{"gui0@final_image cw15"});
    }
    EXPECT_EQ(presented(), 2u);
    // The seed hasn't moved: the short frame ends before the random scene constant is made.
    EXPECT_EQ(random_seed.load(), seed);
    // Just above the threshold in one channel is a whole frame.
    app->post_color = {0, 0, 0.0040f, 1};
    EXPECT_TRUE(render());
    EXPECT_GT(passes().size(), 1u);
}

// ---- the water reflection

TEST_F(Frame, NoReflectionBelowTheWaterOrWithoutWater) {
    // Both layers are drawn in the mirror, but only POSTOPAQUE is also drawn in the main view, so
    // one probe shows both cases.
    probe({"CHEAP", "POSTOPAQUE"});
    struct {
        float level, camera_y;
        bool reflects;
    } rows[] = {{-50.0f, 0.0f, true}, {-50.0f, -50.0f, false}, {0.0f, -10.0f, false}, {FLT_MAX, 0.0f, false}};
    // The camera must be strictly above the water: at -50 over a level of -50 nothing is
    // reflected. FLT_MAX is the level that means no water, since no camera is above it.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.level);
        app->mirror_level = row.level;
        float4x4 camera = float4x4::identity_matrix();
        camera.translation().y = row.camera_y;
        ASSERT_TRUE(render(&camera));
        const std::vector<std::string> p = passes();
        EXPECT_EQ(std::count(p.begin(), p.end(), std::string("CHEAP@reflection cw15")), row.reflects ? 1 : 0);
        EXPECT_EQ(std::count(p.begin(), p.end(), std::string("POSTOPAQUE@reflection cw15")), row.reflects ? 1 : 0);
        // The main view draws the layer in each row, so a zero above means a missing reflection
        // and not a probe out of sight.
        EXPECT_EQ(std::count(p.begin(), p.end(), std::string("POSTOPAQUE@main_colour cw15")), 1);
    }
}

// ---- bloom

class FrameBloom : public Frame, public testing::WithParamInterface<std::pair<int32_t, int>> {
protected:
    // The parameter is a render width with its number of blur rounds; the width has to be set
    // before the application is given its resolution.
    void configure() override { width = GetParam().first; }
};

TEST_P(FrameBloom, BlursInRoundsForTheRenderWidth) {
    ASSERT_TRUE(render());
    std::vector<std::string> bloom;
    for (const std::string& p : passes())
        if (p.rfind("bloomcut", 0) == 0 || p.rfind("gaussian", 0) == 0)
            bloom.push_back(p.substr(0, p.find(' ')));
    // The blur goes back and forth between two targets, and a round is one draw into each. It
    // therefore ends in the reflection target, where the composite looks for the bloom.
    std::vector<std::string> expected = {"bloomcut@reflection"};
    for (int i = 0; i < GetParam().second; ++i) {
        expected.push_back("gaussian@soft");
        expected.push_back("gaussian@reflection");
    }
    EXPECT_EQ(bloom, expected);
}

// Each round blurs twice as far as the one before: fsquad_uv_transform steps 1, 2, 4, ... across, then
// down, as the gaussian shader reads them.
TEST_P(FrameBloom, EachRoundDoublesTheBlurStep) {
    ASSERT_TRUE(render());
    std::vector<float4> steps;
    for (const gpu::gpu_draw_record_t& r : gpu().recorded_draws()) {
        // The gaussian draws are picked out by the id of their only pixel shader variant; the cut
        // and the composite use others.
        const qor3d::material_t* gaussian = qor3d::find_material("gaussian.mtl");
        if (r.pixel_shader != gaussian->passes[layer("OPAQUE")].pixel_shader->variants[0].shader->id())
            continue;
        const float* c = gpu().draw_constant(r, true, 0);
        ASSERT_NE(c, nullptr);
        steps.push_back({c[0], c[1], c[2], c[3]});
    }
    const float hw = app->half_size.x, hh = app->half_size.y;
    std::vector<float4> expected;
    for (int i = 0; i < GetParam().second; ++i) {
        // The steps are powers of two: with three rounds at a width of 1920 they are 1, 2 and 4.
        // Doubling widens the blur quickly with few draws. The last two components are half a
        // texel of the half-size target, 0.5 / 640 across at a width of 1280.
        const float step = float(1 << i);
        expected.push_back({step, 0, 0.5f / hw, 0.5f / hh});
        expected.push_back({0, step, 0.5f / hw, 0.5f / hh});
    }
    EXPECT_EQ(steps, expected);
}

// Wider images take more rounds so the glow keeps its relative size, but 640 shows that there are
// never fewer than two among these widths.
INSTANTIATE_TEST_SUITE_P(Widths, FrameBloom,
                         testing::Values(std::pair{1280, 2}, std::pair{1920, 3}, std::pair{3840, 4}, std::pair{640, 2}));

// ---- constants and samplers

TEST_F(Frame, SceneConstantsFromTheApplication) {
    // Nearly every field gets a value of its own, so a constant filled from the wrong field is
    // caught.
    app->game_time = 2.75f;
    app->fog_color = {1.0f, 0.5f, 0.25f, 0.6f};
    app->fog_planes[0] = 100.0f;
    app->fog_planes[1] = 500.0f;
    app->volumetric_b = 0.01f;
    app->volumetric_c = 2.0f;
    app->bloom_exposure = 0.3f;
    app->bloom_intensity = 0.7f;
    app->grayscale_mode = 0.5f;
    app->image_brightness = 1.1f;
    app->image_saturation = 1.2f;
    app->blur_brightness = 1.3f;
    app->blur_saturation = 1.4f;
    app->post_color = {0.9f, 0.8f, 0.7f, 1.0f};
    app->caustics_scale = 0.01f;
    app->caustics_phase = 3.25f;
    app->caustics_strength = 0.5f;
    app->light_color = {0.2f, 0.3f, 0.4f, 1};
    app->ambient_color = {0.1f, 0.1f, 0.1f, 1};
    float4x4 camera = float4x4::identity_matrix();
    camera.translation() = {0, 30, 0};
    const uint32_t seed = random_seed.load();
    ASSERT_TRUE(render(&camera));

    // The second component is the fraction of the time: 2.75 gives 0.75, which lets shaders repeat
    // every second without losing precision.
    EXPECT_EQ(constant("qor_time"), float4(2.75f, 0.75f, 2.75f, 2.75f));
    // The three steps are the ones a drawn frame takes. Only the ranges of the numbers are
    // checked, while the seed has to match exactly.
    const uint32_t s = random_step(random_step(random_step(seed)));
    const float4 r = constant("qor_random");
    EXPECT_GE(r.x, -1.0f);
    EXPECT_LE(r.x, 1.0f);
    EXPECT_GE(r.y, 0.0f);
    EXPECT_LE(r.y, 1.0f);
    EXPECT_EQ(r.w, 0.0f);
    EXPECT_EQ(random_seed.load(), s);
    EXPECT_EQ(constant("qor_constant_bloom"), float4(0.3f, 0.7f, 0.5f, 0));
    EXPECT_EQ(constant("qor_constant_post"), float4(1.1f, 1.2f, 1.3f, 1.4f));
    EXPECT_EQ(constant("qor_constant_postcolor"), float4(0.9f, 0.8f, 0.7f, 1.0f));
    // Only the fraction of the phase is passed on, 3.25 becoming 0.25.
    EXPECT_EQ(constant("qor_caustics"), float4(0.01f, 0.25f, 0.5f, 0));
    // The size of a pixel, followed by half a pixel, which moves a position to the pixel's centre.
    // The next constant is the same for the half-size targets.
    EXPECT_EQ(constant("qor_vpos_to_uv"), float4(1.0f / 1280, 1.0f / 720, 0.5f / 1280, 0.5f / 720));
    EXPECT_EQ(constant("qor_vpos_to_uv_half"), float4(1.0f / 640, 1.0f / 360, 0.5f / 640, 0.5f / 360));
    EXPECT_EQ(constant("qor_fog_color"), float4(1.0f, 0.5f, 0.25f, 0.6f));
    // The first two turn a depth d into (d - 100) / 400, so fog runs from 0 at the near plane to 1
    // at the far one. The last takes the camera's height into account: 2 * exp(-30 * 0.01) is
    // about 1.48, and it shrinks as the camera rises.
    EXPECT_EQ(constant("qor_fog_planes"), float4(1.0f / 400, -100.0f / 400, 0.01f, 2.0f * std::exp(-30 * 0.01f)));
    EXPECT_EQ(constant("light_color"), float4(0.2f, 0.3f, 0.4f, 1));
    EXPECT_EQ(constant("ambient_color"), float4(0.1f, 0.1f, 0.1f, 1));
    EXPECT_EQ(constant("fxaa0"), float4(-0.5f / 640, -0.5f / 360, 0.5f / 640, 0.5f / 360));
    EXPECT_EQ(constant("fxaa3"), float4(1, -1, 0.25f, -0.25f));

    // The inverse projection and the terms that turn depth linear.
    float4x4 p;
    make_perspective_matrix(p, std::tan(1.3962634f * 1.15f * 0.5f), 1.7777778f, 5.0f, 50000.0f);
    float4x4 inverse;
    inverse.invert(p);
    // Only these three terms of the inverse are needed to get a linear depth from a stored one, so
    // the shader is spared the whole matrix.
    EXPECT_EQ(constant("depth_to_linear"), float4(inverse.m[3][2], inverse.m[2][3], inverse.m[3][3], 0));
    // The matrix takes four registers in a row, so it is compared as one block of memory.
    const float4* inv = qorrender::constant_register(qorrender::register_constant("invProjMtx", 4), 4);
    EXPECT_EQ(std::memcmp(inv, inverse.m, sizeof inverse.m), 0);

    // The fog colour clears the main target, as XRGB bytes (the resolved copy shows it).
    const gpu::gpu_texture_t* resolved = app->render_targets[role::main_colour].texture;
    // Channels are cut off, not rounded: 0.5 * 255 = 127.5 gives 7F and 0.25 * 255 = 63.75 gives
    // 3F.
    EXPECT_EQ(resolved->level(0)->pixel(0, 0), 0x00FF7F3Fu);
}

// The composite raises the scene's colours to the player's gamma: the 2D value, the 3D one while two
// views are drawn; a value that is no positive number changes nothing.
TEST_F(Frame, TheCompositeTakesThePlayersGamma) {
    // The gamma values are global and have to be put back at the end of the first half.
    const float kept[2] = {gamma_values[0], gamma_values[1]};
    gamma_values[0] = 0.42f;
    gamma_values[1] = 2.38f;
    ASSERT_TRUE(render());
    EXPECT_EQ(constant("qor_constant_gamma"), float4(0.42f, 0.42f, 0.42f, 1));
    // Requesting two views is enough to switch from the first value to the second.
    qorrender::set_two_view(true);
    ASSERT_TRUE(render());
    EXPECT_EQ(constant("qor_constant_gamma"), float4(2.38f, 2.38f, 2.38f, 1));
    qorrender::set_two_view(false);
    gamma_values[0] = kept[0];
    gamma_values[1] = kept[1];

    // Zero, negative numbers, NaN and infinity all come out as 1, the exponent that leaves colours
    // as they are.
    const struct {
        float value;
        float gamma;
    } rows[] = {{1.0f, 1.0f}, {0.5f, 0.5f}, {0.0f, 1.0f}, {-2.0f, 1.0f}, {NAN, 1.0f}, {INFINITY, 1.0f}};
    for (const auto& r : rows) {
        // The second entry, 0.25, is in none of the rows, so reading the wrong one of the pair
        // can't pass unnoticed.
        const float values[2] = {r.value, 0.25f};
        EXPECT_EQ(frame_gamma(values, false), r.gamma) << r.value;
    }
}

TEST(FrameClearColour, ChannelsAreHeldToAByte) {
    EXPECT_EQ(frame_clear_colour(1.0f, 0.5f, 0.25f), 0x00FF7F3Fu);
    EXPECT_EQ(frame_clear_colour(2.0f, -1.0f, 0.0f), 0x00FF0000u);
    // NaN becomes 0 and the infinities go to the nearest end, so green is FF and the other two are
    // 0. Converting such values to an integer unchecked would be undefined in C++.
    EXPECT_EQ(frame_clear_colour(NAN, INFINITY, -INFINITY), 0x0000FF00u);
    // 0.999 * 255 = 254.7 is cut to FE, while 1/255 must still arrive as 01.
    EXPECT_EQ(frame_clear_colour(0.999f, 1.0f / 255, 0), 0x00FE0100u);
}

TEST_F(Frame, ProjectionFollowsTheShape) {
    for (bool cinematic : {false, true}) {
        SCOPED_TRACE(cinematic);
        app->set_resolution(1280, cinematic);
        app->fov = 1.0f;
        ASSERT_TRUE(render());
        // The 16:9 shape widens the angle by 1.15 and the cinematic one uses it as it is, with its
        // own aspect of 7:3.
        const float t = cinematic ? std::tan(0.5f) : std::tan(1.15f * 0.5f);
        const float a = cinematic ? 2.3333333f : 1.7777778f;
        const float4x4& p = qor3d::projection_matrix;
        EXPECT_FLOAT_EQ(p.m[0][0], 1.0f / (t * a));
        EXPECT_FLOAT_EQ(p.m[1][1], 1.0f / t);
        // These are the terms of a left-handed projection with depth from 0 to 1: far / (far -
        // near), and -near times that.
        EXPECT_FLOAT_EQ(p.m[2][2], 50000.0f / 49995.0f);
        EXPECT_FLOAT_EQ(p.m[3][2], -5.0f * 50000.0f / 49995.0f);
        EXPECT_EQ(p.m[2][3], 1.0f);
    }
}

TEST_F(Frame, SamplersOfTheScene) {
    // The slots as the last scene draw (TRANSPARENT) and the overlay see them; the frame's end empties them.
    struct binding_t {
        // Plain pointers are enough, because the comparison asks whether it is the same object and
        // never uses it after the frame.
        gpu::gpu_base_texture_t* texture = nullptr;
        const qorrender::samplerstate_block_t* block = nullptr;
    };
    std::map<std::string, binding_t> bound;
    const char* const samplers[] = {"QOR_TEXTURE_REFCUBE",  "QOR_TEXTURE_WIRETEXTURE2", "QOR_TEXTURE_FOAM",
                                    "QOR_TEXTURE_C64_0",    "QOR_TEXTURE_C64_1",        "QOR_TEXTURE_DITHER4X4",
                                    "QOR_TEXTURE_CAUSTICS", "QOR_TEXTURE_MSAADEPTH",    "QOR_TEXTURE_HALFDEPTH",
                                    "QOR_TEXTURE_HALFSOFT", "QOR_TEXTURE_FRAMEBUFFER",  "QOR_TEXTURE_BLOOM"};
    probe({"TRANSPARENT"});
    overlay(0, 0.0f);
    probe_hook = [&](uint32_t l) {
        // Bindings are read at two moments, during the TRANSPARENT draw and during the overlay;
        // other draws are passed over.
        if (l != layer("TRANSPARENT") && l != 2000)
            return;
        // The bloom and framebuffer slots are read only at the overlay, after the composite has
        // used them. While the scene is being drawn the reflection target doesn't hold the bloom
        // yet. The remaining slots are read during the scene draw.
        for (const char* sampler : samplers)
            if ((l == 2000) == (std::string(sampler) == "QOR_TEXTURE_BLOOM" ||
                                std::string(sampler) == "QOR_TEXTURE_FRAMEBUFFER"))
                bound[sampler] = {qorrender::slot_texture(slot(sampler)), qorrender::slot_sampler_block(slot(sampler))};
    };
    const auto expect = [&](const char* sampler, gpu::gpu_base_texture_t* texture, const char* block) {
        SCOPED_TRACE(sampler);
        // The name must have been noted at all; otherwise the map would quietly make an empty
        // entry that equals a null texture.
        ASSERT_TRUE(bound.count(sampler));
        EXPECT_EQ(bound[sampler].texture, texture);
        EXPECT_EQ(bound[sampler].block, qor3d::find_samplerstate_block(block));
    };
    ASSERT_TRUE(render());
    // Before a stage sets its own, there is no reflection cube, and black stands in for the
    // caustics with point sampling.
    expect("QOR_TEXTURE_REFCUBE", nullptr, "clamp_bilinear.ssb");
    expect("QOR_TEXTURE_WIRETEXTURE2", named("textures/texturewire2"), "quality.ssb");
    expect("QOR_TEXTURE_FOAM", named("foam"), "wrap_trilinear.ssb");
    expect("QOR_TEXTURE_C64_0", named("textures/c64_0"), "clamp_point.ssb");
    expect("QOR_TEXTURE_C64_1", named("textures/c64_1"), "clamp_point.ssb");
    expect("QOR_TEXTURE_DITHER4X4", named("textures/dither4x4"), "wrap_point.ssb");
    expect("QOR_TEXTURE_CAUSTICS", named("black"), "clamp_point.ssb");
    expect("QOR_TEXTURE_MSAADEPTH", app->render_targets[role::depth_texture].texture, "clamp_point.ssb");
    expect("QOR_TEXTURE_HALFDEPTH", app->render_targets[role::half_linear_depth].texture, "clamp_point.ssb");
    expect("QOR_TEXTURE_HALFSOFT", app->render_targets[role::soft].texture, "clamp_bilinear.ssb");
    expect("QOR_TEXTURE_FRAMEBUFFER", app->render_targets[role::main_colour].texture, "clamp_bilinear.ssb");
    expect("QOR_TEXTURE_BLOOM", app->render_targets[role::reflection].texture, "clamp_bilinear.ssb");

    // The option bit changes which wire texture goes into the same slot; the other bits are kept.
    settings_options_ |= 1u << 19;
    app->caustics_texture.bind("caustics");
    app->reflection_cube.bind("spot");
    // Emptied before each frame so that a value from the one before can't satisfy a check.
    bound.clear();
    ASSERT_TRUE(render());
    expect("QOR_TEXTURE_WIRETEXTURE2", named("textures/texturewire"), "quality.ssb");
    expect("QOR_TEXTURE_CAUSTICS", named("caustics"), "wrap_trilinear.ssb");
    expect("QOR_TEXTURE_REFCUBE", named("spot"), "clamp_bilinear.ssb");

    // A stage's own textures: once their level is released the frame binds what it binds without them.
    texture("stage/caustics", 2);
    // Level 2 can be released on its own and leaves the frame's textures at level 0 in place.
    texture("stage/cube", 2);
    app->caustics_texture.bind("stage/caustics");
    app->reflection_cube.bind("stage/cube");
    bound.clear();
    ASSERT_TRUE(render());
    expect("QOR_TEXTURE_CAUSTICS", named("stage/caustics"), "wrap_trilinear.ssb");
    expect("QOR_TEXTURE_REFCUBE", named("stage/cube"), "clamp_bilinear.ssb");
    // The application still refers to both by name, but their textures are gone. The frame must
    // notice this and fall back to black and to no cube, together with the matching sampler block.
    qor3d::release_resources(2);
    bound.clear();
    ASSERT_TRUE(render());
    expect("QOR_TEXTURE_CAUSTICS", named("black"), "clamp_point.ssb");
    expect("QOR_TEXTURE_REFCUBE", nullptr, "clamp_bilinear.ssb");
}

TEST_F(Frame, ASpotLightChoosesVariantOneForTheScene) {
    probe({"POSTOPAQUE"});
    for (bool spot : {false, true}) {
        // Only w changes between the two frames, so it alone decides whether there is a spot
        // light.
        app->shadow_light_position.w = spot ? 1.0f : 0.0f;
        ASSERT_TRUE(render());
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].vertex_variant, spot ? 1 : 0);
        EXPECT_EQ(seen[0].pixel_variant, spot ? 1 : 0);
    }
}

// ---- what is missing still renders

// The depth texture and the linear depth are drawn only where a loaded shader samples them: here the
// upscale samples what the row names (the linear depth pass itself reads the depth texture).
struct depth_readers_row_t {
    // A row has the samplers of the upscale's pixel shader and which of the two passes should then
    // be drawn.
    std::vector<const char*> upscale_reads;
    bool depth_pass, linear_depth_pass;
};

class FrameDepthReaders : public Frame, public testing::WithParamInterface<depth_readers_row_t> {
protected:
    // The list is a global read by make_resources(), so it has to be set before the device starts,
    // and TearDown puts the usual pair back for other tests.
    void configure() override { upscale_samplers = GetParam().upscale_reads; }
    void TearDown() override {
        Frame::TearDown();
        upscale_samplers = {"QOR_TEXTURE_HALFSOFT", "QOR_TEXTURE_HALFDEPTH"};
    }
};

TEST_P(FrameDepthReaders, DrawsTheDepthPassesOnlyForAReader) {
    probe_in_every_layer();
    // The second frame shows that the choice is stable and not just the state of a first frame.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(render());
        const std::vector<std::string> p = passes();
        // The other draws come to seventeen: ten scene draws, of which SHADOWMAP goes into the
        // shadow target even without a spot light, then the upscale, the cut, four blurs and the
        // composite. There is no water, so CHEAP isn't drawn.
        const auto count = [&](const char* what) { return std::count(p.begin(), p.end(), std::string(what)); };
        EXPECT_EQ(count("SHADOWMAP@depth_dummy cw0"), GetParam().depth_pass ? 1 : 0);
        EXPECT_EQ(count("depthtolinear@half_linear_depth cw15"), GetParam().linear_depth_pass ? 1 : 0);
        // Every other pass as before.
        EXPECT_EQ(p.size(), 17u + GetParam().depth_pass + GetParam().linear_depth_pass);
        EXPECT_EQ(count("SHADOWMAP@shadow_dummy cw0"), 1);
        EXPECT_EQ(count("SOFT@soft cw15"), 1);
        EXPECT_EQ(count("upscale@main_colour cw7"), 1);
        EXPECT_EQ(count("fsquad0@final_image cw15"), 1);
    }
}

// The last row reads only the linear depth and still needs both passes, since depthtolinear takes
// the depth texture as its input. The third reads the depth texture directly and needs only the
// first pass.
INSTANTIATE_TEST_SUITE_P(
    Readers, FrameDepthReaders,
    testing::Values(depth_readers_row_t{{"QOR_TEXTURE_HALFSOFT", "QOR_TEXTURE_HALFDEPTH"}, true, true},
                    depth_readers_row_t{{"QOR_TEXTURE_HALFSOFT"}, false, false},
                    depth_readers_row_t{{"QOR_TEXTURE_HALFSOFT", "QOR_TEXTURE_MSAADEPTH"}, true, false},
                    depth_readers_row_t{{"QOR_TEXTURE_HALFDEPTH"}, true, true}));

// The content's upscale, which only adds the soft particles' texels, is left out of a frame that drew
// no soft particle (it would add the cleared target's zeros) and drawn in one that drew some.
class FrameSoftUpscale : public Frame {
protected:
    // Changes both the shader and the blending that make_resources() gives the upscale, so the
    // frame can see that the pass only adds.
    void configure() override { upscale_adds_its_texel = true; }
    void TearDown() override {
        Frame::TearDown();
        upscale_adds_its_texel = false;
    }
    int64_t upscales() {
        const std::vector<std::string> p = passes();
        return std::count(p.begin(), p.end(), std::string("upscale@main_colour cw7"));
    }
};

TEST_F(FrameSoftUpscale, IsLeftOutWhereNoSoftParticleWasDrawn) {
    // Transparent layers on both sides of the upscale are drawn, so it is left out for the lack of
    // a SOFT draw and not for an empty scene.
    probe({"OPAQUE", "TRANSPARENT", "BACKTRANSPARENT"});
    ASSERT_TRUE(render());
    EXPECT_EQ(upscales(), 0);
    EXPECT_EQ(presented(), 1u);
    probe({"SOFT"});
    ASSERT_TRUE(render());
    EXPECT_EQ(upscales(), 1);
}

class FrameWithoutResources : public Frame {
protected:
    // Skips make_resources(), so there are no materials, sampler blocks or textures under the
    // names the frame asks for.
    void configure() override { with_resources = false; }
};

TEST_F(FrameWithoutResources, StillRenders) {
    probe_in_every_layer();
    // The water adds the mirror's CHEAP and POSTOPAQUE draws to the ten of the scene, which makes
    // the twelve expected below. Three frames show that nothing breaks on a repeat.
    app->mirror_level = -50.0f;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(render());
    // The scene's own draws are there but the depth pass's, whose texture no shader reads; no
    // full-screen pass has a material to draw with.
    EXPECT_EQ(passes().size(), 12u);
    EXPECT_EQ(presented(), 3u);
}

// ---- the overlay

TEST_F(Frame, OverlayDrawsTheGuiScenesByDepth) {
    overlay(1, 3.0f);
    overlay(2, -1.0f);
    overlay(3, 2.0f);
    // A depth that is not a number can't be put in order. The scene must still be drawn once and
    // must not upset the order of the others.
    overlay(4, NAN);
    overlay(5, 2.0f); // after the scene of its depth that joined first
    ASSERT_TRUE(render());
    std::vector<std::string> gui;
    for (const std::string& p : passes())
        if (p.rfind("gui", 0) == 0)
            gui.push_back(p.substr(0, 4));
    // Five are counted before overlay 4 is taken out, so its draw is required while its place is
    // left open. The rest go from the smallest depth to the largest, with 3 before 5 at equal
    // depth.
    ASSERT_EQ(gui.size(), 5u);
    gui.erase(std::find(gui.begin(), gui.end(), "gui4"));
    EXPECT_EQ(gui, (std::vector<std::string>{"gui2", "gui3", "gui5", "gui1"}));
}

TEST_F(Frame, CursorFadesInWhileAUserIsActiveAndOut) {
    create_input(window, false);
    // A position away from the centre, so that the move to the centre can be seen.
    input->mouse.cursor_x = 10;
    input->mouse.cursor_y = 20;
    application_hooks.user_active = [] { return user_active_; };
    user_active_ = true;
    for (int i = 1; i <= 16; ++i) {
        ASSERT_TRUE(render());
        // A frame adds a fifteenth, so the fifteenth frame reaches 1 and the sixteenth shows that
        // it stops there.
        EXPECT_FLOAT_EQ(app->cursor_alpha, std::min(1.0f, float(i) / 15.0f)) << i;
    }
    EXPECT_EQ(app->cursor_alpha, 1.0f);
    // Centred once, when it was invisible.
    EXPECT_EQ(input->mouse.cursor_x, 640);
    EXPECT_EQ(input->mouse.cursor_y, 360);
    // Moved again to show that the position is left alone while the cursor is visible or fading
    // out. Sixteen frames are one more than the fifteen steps.
    input->mouse.cursor_x = 5;
    user_active_ = false;
    for (int i = 1; i <= 16; ++i)
        ASSERT_TRUE(render());
    EXPECT_EQ(app->cursor_alpha, 0.0f);
    EXPECT_EQ(input->mouse.cursor_x, 5);
}

// ---- the copy into the back buffer

TEST(FrameLetterbox, BarsKeepTheGuiShape) {
    // The image fills the width and its height follows the GUI's shape: 1920 * 720 / 1280 = 1080
    // in 1200 rows leaves 60 above and below. A shape of 0 x 0 and one taller than the screen,
    // 1280 x 800 on 1920 x 1080, use the full height. For 721 rows the single spare one can't be
    // halved, so the bar is 0 while the image stays at 720.
    struct {
        uint32_t width, height;
        float gui_width, gui_height;
        uint32_t bar, image_height;
    } rows[] = {
        {1920, 1200, 1280, 720, 60, 1080}, {1280, 720, 1280, 720, 0, 720},   {1920, 1080, 1280, 544, 132, 816},
        {1920, 1080, 1280, 720, 0, 1080},  {1280, 1024, 1280, 720, 152, 720}, {800, 600, 0, 0, 0, 600},
        {1920, 1080, 1280, 800, 0, 1080},  {1280, 721, 1280, 720, 0, 720},
    };
    for (const auto& r : rows) {
        const letterbox_t box = frame_letterbox(r.width, r.height, r.gui_width, r.gui_height);
        EXPECT_EQ(box.bar, r.bar) << r.width << " x " << r.height << " for " << r.gui_height;
        EXPECT_EQ(box.image_height, r.image_height) << r.width << " x " << r.height << " for " << r.gui_height;
    }
}

// The size of the back buffer, the shape of the picture and the rows of black expected at the top
// and again at the bottom.
struct letterbox_case {
    uint32_t width, height;
    bool cinematic;
    uint32_t bar;
};

class FrameBackBuffer : public Frame, public testing::WithParamInterface<letterbox_case> {
protected:
    // The size has to be among the adapter's modes as well as in the settings file, and this file
    // replaces the one SetUp wrote. The render width stays at 1280, so in the larger cases the
    // copy also has to scale.
    void configure() override {
        const letterbox_case& c = GetParam();
        gpu::gpu_adapter_config().modes.push_back({c.width, c.height, 60, gpu::gpu_fmt::x8r8g8b8});
        write_text("resolution.settings",
                   "width=" + std::to_string(c.width) + "\nheight=" + std::to_string(c.height) + "\n");
        cinematic = c.cinematic;
    }
};

TEST_P(FrameBackBuffer, FinalImageFillsTheWidthBetweenBlackBars) {
    const letterbox_case& c = GetParam();
    gpu::gpu_surface_t* back = gpu().back_buffer();
    // If the device had chosen another size, the rows checked below would mean nothing, so the
    // test stops here.
    ASSERT_EQ(back->desc().width, c.width);
    ASSERT_EQ(back->desc().height, c.height);
    // The final image's colour stays as it is: nothing is rasterised.
    ASSERT_EQ(gpu().color_fill(app->render_targets[role::final_image].surface, nullptr, 0xFF336699u), gpu::gpu_ok);
    ASSERT_TRUE(render());
    const uint32_t black = 0xFF000000u, image = 0xFF336699u;
    // The two edge columns and the middle one, to catch an image that doesn't reach the full
    // width.
    for (uint32_t x : {0u, c.width / 2, c.width - 1}) {
        if (c.bar > 0) {
            // The first and last row of both bars are checked. With 1200 rows and bars of 60 these
            // are 0, 59, 1140 and 1199, and the image must begin at row 60 and end at 1139.
            EXPECT_EQ(back->pixel(x, 0), black);
            EXPECT_EQ(back->pixel(x, c.bar - 1), black);
            EXPECT_EQ(back->pixel(x, c.height - c.bar), black);
            EXPECT_EQ(back->pixel(x, c.height - 1), black);
        } else {
            EXPECT_EQ(back->pixel(x, 0), image);
            EXPECT_EQ(back->pixel(x, c.height - 1), image);
        }
        EXPECT_EQ(back->pixel(x, c.bar), image);
        EXPECT_EQ(back->pixel(x, c.height - c.bar - 1), image);
    }
    // Each bar is one fill, so with the test's own there are three; without bars the frame must
    // not fill at all.
    EXPECT_EQ(gpu().counters().color_fill, c.bar > 0 ? 3u : 1u); // with the test's own fill
}

// The cinematic case matches the 544-row GUI of the table above: 816 rows of image in 1080 leave
// 132 on each side.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameBackBuffer,
                         testing::Values(letterbox_case{1920, 1200, false, 60}, letterbox_case{1280, 720, false, 0},
                                         letterbox_case{1920, 1080, true, 132}));

} // namespace
