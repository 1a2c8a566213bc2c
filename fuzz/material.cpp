// Materials: the bytes as an mtl package entry through the loader, on a headless device that holds
// two render-state and two sampler-state blocks and a shader source whose cache files (some variants
// missing) are served from the in-memory file table. A material must exist exactly when the document
// parses; every pass must be complete or without block and shaders, point only at registered blocks,
// carry only known flags, and the summary must match passes 0 to 15. Every complete pass is then
// applied and drawn inside a frame, and the device must refuse nothing.
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/memfile.h"
#include "Core/package_entry.h"
#include "Core/startup_values.h"
#include "Json/json_text.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Window/window.h"
#include "Render/device.h"
#include "Render/draw_calls.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/shader_cache.h"
#include "Render/shader_constants.h"
#include "Render/shader_sources.h"
#include "Render/shader_variant.h"
#include "Render/state_blocks.h"
#include "Render/state_cache.h"
#include "Render/vertex_streams.h"
#include "Render/vertexbuffer.h"
#include "fuzz_target.h"
#include "support/fuzz_entries.h"
#include "support/fuzz_files.h"

namespace {

constexpr const char* lit_source = "float4 main() : COLOR { return 1; } // lit";
// The layers the frame names, numbered from 2 before every input.
constexpr const char* frame_layers[] = {"OPAQUE",         "ALPHATEST",   "POSTOPAQUE",      "HIGHLIGHT",
                                        "POSTPOSTOPAQUE", "SOFT",        "BACKTRANSPARENT", "TRANSPARENT",
                                        "REFLECTION",     "DEPTH",       "GUI"};
constexpr uint32_t known_flags = qorrender::shader_flag::loaded | qorrender::shader_flag::samples_diffuse |
                                 qorrender::shader_flag::samples_normal | qorrender::shader_flag::samples_opacity |
                                 qor3d::material_flag_uv_required;

intptr_t procedure(platform::window_t* w, platform::window_message m, uintptr_t wp, intptr_t lp) {
    return platform::default_window_procedure(w, m, wp, lp);
}

std::vector<uint8_t> code(bool vertex, std::vector<const char*> samplers) {
    platform::shader_code_layout_t code_layout;
    code_layout.vertex = vertex;
    if (vertex)
        code_layout.inputs = {{platform::gpu_declusage::position, 0, 0}};
    uint16_t reg = 0;
    for (const char* s : samplers)
        code_layout.constants.push_back({s, platform::register_set::sampler, reg++, 1,
                                         platform::parameter_class::object, platform::parameter_type::sampler2d, 1, 1,
                                         1, {}});
    return platform::shader_code_write(code_layout);
}

void load_block(const char* name, const char* text, bool sampler) {
    binary_stream_t stream;
    stream.open_memory(text, uint32_t(std::strlen(text)));
    stringhash h(name);
    if (sampler)
        qor3d::load_samplerstate_block(h, stream);
    else
        qor3d::load_renderstate_block(h, stream);
}

// The device, the blocks, the source and its cache files, and a vertex buffer, made once.
struct fuzz_world_t {
    vertexbuffer_t vb;

    fuzz_world_t() {
        platform::register_window_class({"fuzz material", procedure});
        platform::window_t* window = platform::create_window({"fuzz material", "fuzz", 0, 0, 0, 64, 64});
        startup_values.videomode = 1;
        // The start-up writes its settings file into the working folder: a scratch folder for that
        // moment, since the fuzzer's own paths are relative to the folder it started in.
        const std::filesystem::path started_in = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(fuzz_scratch_path("material")).parent_path());
        const bool started = qorrender::device_init(window);
        std::filesystem::current_path(started_in);
        if (!started)
            __builtin_trap();

        binary_stream_t stream;
        stream.open_memory(lit_source, uint32_t(std::strlen(lit_source)));
        stringhash source_name("lit.hlsl");
        qor3d::load_hlsl(source_name, stream);
        // vs_main has variants 0 to 3, ps_main 0 and 1, ps_opacity only 0; "other.hlsl" has no source.
        for (uint32_t n = 0; n < 4; ++n)
            serve(qor3d::shader_cache_file_name("vs_3_0", lit_source, "vs_main", n), code(true, {"height_map"}));
        for (uint32_t n = 0; n < 2; ++n)
            serve(qor3d::shader_cache_file_name("ps_3_0", lit_source, "ps_main", n),
                  code(false, {"QOR_TEXTURE_DIFFUSE", "QOR_TEXTURE_NORMAL", "shadow_map"}));
        serve(qor3d::shader_cache_file_name("ps_3_0", lit_source, "ps_opacity", 0),
              code(false, {"QOR_TEXTURE_OPACITY"}));

        load_block("opaque.rsb", R"({"RS_ZENABLE": "TRUE"})", false);
        load_block("blend.rsb", R"({"RS_ALPHABLENDENABLE": "TRUE", "RS_CULLMODE": "CULL_NONE"})", false);
        load_block("clamp.ssb", R"({"SAMP_ADDRESSU": "TADDRESS_CLAMP"})", true);
        load_block("point.ssb", R"({"SAMP_MINFILTER": "TEXF_POINT"})", true);
        vb.create(3, 0x03);
    }
};

bool known_block(const qorrender::renderstate_block_t* b) {
    return b == qor3d::find_renderstate_block("opaque.rsb") || b == qor3d::find_renderstate_block("blend.rsb");
}

bool known_sampler_block(const qorrender::samplerstate_block_t* b) {
    return !b || b == qor3d::find_samplerstate_block("clamp.ssb") || b == qor3d::find_samplerstate_block("point.ssb");
}

void check(const qor3d::material_t& m) {
    if (m.name != stringhash("fuzz.mtl"))
        __builtin_trap();
    uint32_t mask = 0, flags = 0;
    for (uint32_t i = 0; i < qor3d::material_pass_count; ++i) {
        const qor3d::material_pass_t& p = m.passes[i];
        const bool any = p.block || p.vertex_shader || p.pixel_shader;
        if (any != p.complete() || (p.block && !known_block(p.block)) || (p.flags & ~known_flags))
            __builtin_trap();
        for (const qor3d::material_sampler_t& s : p.samplers)
            if (!known_sampler_block(s.block) || (s.block && s.slot < 0))
                __builtin_trap();
        if (i < 16) {
            flags |= p.flags;
            if (p.complete())
                mask |= 1u << i;
        }
    }
    if (mask != m.layer_mask || flags != m.flags)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_world_t world;
    static const qorrender::shader_names_mark_t names = qorrender::shader_names_mark();
    if (size > 0xFFFFFFFFu)
        return 0;
    // Each input starts from the same registries and layer numbers; the sampler and constant names an
    // input registers go with it, or 2,048 slots would fill after a million inputs.
    qor3d::clear_materials();
    qor3d::clear_shader_registries();
    qorrender::shader_names_rewind(names);
    qor3d::clear_layer_ids();
    for (const char* layer : frame_layers)
        qor3d::layer_id(layer);

    stringhash name("fuzz.mtl");
    binary_stream_t stream;
    stream.open_memory(data, uint32_t(size));
    qor3d::load_material(name, stream);
    const qor3d::material_t* m = qor3d::find_material("fuzz.mtl");
    const bool parses = json_parse_text(std::string_view(reinterpret_cast<const char*>(data), size)) != nullptr;
    if (parses != (m != nullptr))
        __builtin_trap();
    if (!m)
        return 0;
    check(*m);

    platform::gpu_device_t& d = *qorrender::device();
    if (!qorrender::begin_frame())
        __builtin_trap();
    for (uint32_t i = 0; i < qor3d::material_pass_count; ++i) {
        if (!m->passes[i].complete())
            continue;
        qorrender::vertex_shader_variant_index = int32_t(i);
        qorrender::pixel_shader_variant_index = int32_t(i);
        qor3d::apply_material_pass(m->passes[i]);
        qorrender::reset_vertex_streams();
        qorrender::set_vertex_stream(world.vb);
        qorrender::draw(platform::gpu_pt::triangle_list, 0, 1);
    }
    qorrender::vertex_shader_variant_index = 0;
    qorrender::pixel_shader_variant_index = 0;
    qorrender::reset_vertex_streams();
    qorrender::end_frame(true);
    // The device lives for the process; what only its caches hold goes with each input.
    qorrender::clear_vertex_declarations();
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        __builtin_trap();
    return 0;
}
