// State blocks: the bytes as a render-state and as a sampler-state package entry through their
// loaders, then both blocks applied through the setters on a headless device, inside a frame with a
// draw whose shaders sample the sampler block, with the cull flip off and on. A block must exist
// exactly when the document parses, the device must hold what the blocks say, and it must refuse
// no call.
#include <filesystem>
#include <string_view>

#include "Core/binary_stream.h"
#include "Core/startup_values.h"
#include "Json/json_text.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Window/window.h"
#include "Render/block_setters.h"
#include "Render/device.h"
#include "Render/draw_calls.h"
#include "Render/shader_constants.h"
#include "Render/shader_variant.h"
#include "Render/state_blocks.h"
#include "Render/state_cache.h"
#include "Render/vertex_streams.h"
#include "Render/vertexbuffer.h"
#include "fuzz_target.h"
#include "support/fuzz_files.h"

namespace {

intptr_t procedure(platform::window_t* w, platform::window_message m, uintptr_t wp, intptr_t lp) {
    return platform::default_window_procedure(w, m, wp, lp);
}

// The device, two shaders that sample the diffuse slot, a texture and a vertex buffer, made once.
struct fuzz_scene_t {
    qorrender::vertex_shader_t vertex;
    qorrender::pixel_shader_t pixel;
    gpu_ref<platform::gpu_texture_t> texture;
    vertexbuffer_t vb;

    fuzz_scene_t() {
        platform::register_window_class({"fuzz state block", procedure});
        platform::window_t* window = platform::create_window({"fuzz state block", "fuzz", 0, 0, 0, 64, 64});
        startup_values.videomode = 1;
        // The start-up writes its settings file into the working folder: a scratch folder for that
        // moment, since the fuzzer's own paths are relative to the folder it started in.
        const std::filesystem::path started_in = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(fuzz_scratch_path("state_block")).parent_path());
        const bool started = qorrender::device_init(window);
        std::filesystem::current_path(started_in);
        if (!started)
            __builtin_trap();
        platform::gpu_device_t& d = *qorrender::device();

        const uint32_t diffuse = qorrender::engine_shader_names().diffuse_sampler;
        platform::shader_code_layout_t code_layout;
        const std::vector<uint8_t> vs = platform::shader_code_write(code_layout);
        code_layout.vertex = false;
        const std::vector<uint8_t> ps = platform::shader_code_write(code_layout);
        qorrender::vertex_shader_variant_t v;
        qorrender::pixel_shader_variant_t p;
        if (platform::gpu_failed(d.create_vertex_shader(vs.data(), vs.size(), v.shader.put())) ||
            platform::gpu_failed(d.create_pixel_shader(ps.data(), ps.size(), p.shader.put())) ||
            platform::gpu_failed(d.create_texture(4, 4, 1, 0, platform::gpu_fmt::a8r8g8b8,
                                                  platform::gpu_pool::managed, texture.put())))
            __builtin_trap();
        v.input_mask = 1; // position
        v.sampler_bindings = {{diffuse, 0}};
        p.sampler_bindings = {{diffuse, 0}};
        vertex.variants.fill(v);
        pixel.variants.fill(p);
        vb.create(3, 0x03);
    }
};

uint32_t render_state(uint32_t state) { return qorrender::device()->state().render_states[state]; }

uint32_t sampler_state(uint32_t stage, uint32_t state) {
    uint32_t value = 0;
    qorrender::device()->get_sampler_state(stage, state, &value);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_scene_t scene;
    if (size > 0xFFFFFFFFu)
        return 0;
    qor3d::clear_state_blocks();
    static const int32_t forced_anisotropy[] = {0, 1, 16};
    startup_values.force_aniso = forced_anisotropy[size % 3];

    stringhash rsb_name("fuzz.rsb"), ssb_name("fuzz.ssb");
    binary_stream_t stream;
    stream.open_memory(data, uint32_t(size));
    qor3d::load_renderstate_block(rsb_name, stream);
    stream.open_memory(data, uint32_t(size));
    qor3d::load_samplerstate_block(ssb_name, stream);
    const qorrender::renderstate_block_t* rsb = qor3d::find_renderstate_block("fuzz.rsb");
    const qorrender::samplerstate_block_t* ssb = qor3d::find_samplerstate_block("fuzz.ssb");
    const bool parses = json_parse_text(std::string_view(reinterpret_cast<const char*>(data), size)) != nullptr;
    if (parses != (rsb != nullptr) || parses != (ssb != nullptr))
        __builtin_trap();

    platform::gpu_device_t& d = *qorrender::device();
    if (!qorrender::begin_frame())
        __builtin_trap();
    for (bool flip : {false, true}) {
        qorrender::set_cull_flip(flip);
        qorrender::set_renderstate_block(rsb);
        if (rsb) {
            if (render_state(platform::gpu_rs::fillmode) != rsb->fill_mode)
                __builtin_trap();
            const uint32_t cull = render_state(platform::gpu_rs::cullmode);
            if (!flip && cull != rsb->cull_mode)
                __builtin_trap();
            if (flip && rsb->cull_mode != 1 && cull != (rsb->cull_mode == 3 ? 2u : 3u))
                __builtin_trap();
        }
        qorrender::set_texture(qorrender::engine_shader_names().diffuse_sampler, scene.texture.get(), ssb);
        qorrender::set_vertex_shader(&scene.vertex);
        qorrender::set_pixel_shader(&scene.pixel);
        qorrender::reset_vertex_streams();
        qorrender::set_vertex_stream(scene.vb);
        qorrender::draw(platform::gpu_pt::triangle_list, 0, 1);
        const qorrender::samplerstate_block_t& block = ssb ? *ssb : qorrender::default_samplerstate_block();
        for (uint32_t stage : {0u, platform::gpu_vertex_texture_sampler0})
            if (sampler_state(stage, platform::gpu_samp::min_filter) != block.min_filter ||
                sampler_state(stage, platform::gpu_samp::max_anisotropy) != block.max_anisotropy)
                __builtin_trap();
    }
    qorrender::set_cull_flip(false);
    qorrender::end_frame(true);
    // The device lives for the process; what only its caches hold goes with each input.
    qorrender::clear_vertex_declarations();
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        __builtin_trap();
    return 0;
}
