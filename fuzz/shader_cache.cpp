// Shader cache: the bytes as the cache files of variants 0 and 1 of a vertex and a pixel shader, served
// from the in-memory file table and loaded on a headless device as two-variant shader objects. An
// object is either whole (every slot repeats a variant with a shader, every range and binding inside
// the profile's registers) or empty (no shader, no code, flags 0). What loads is then drawn with inside
// a frame (a kind that loads nothing is drawn with a working shader of that kind), and the draw must
// make the device refuse nothing.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/memfile.h"
#include "Core/package_entry.h"
#include "Core/startup_values.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Window/window.h"
#include "Render/device.h"
#include "Render/draw_calls.h"
#include "Render/shader_cache.h"
#include "Render/shader_constants.h"
#include "Render/shader_variant.h"
#include "Render/state_cache.h"
#include "Render/vertex_streams.h"
#include "Render/vertexbuffer.h"
#include "fuzz_target.h"
#include "support/fuzz_entries.h"
#include "support/fuzz_files.h"

namespace {

constexpr const char* source = "float4 main() : COLOR { return 1; }";
constexpr const char* entry = "main";

intptr_t procedure(platform::window_t* w, platform::window_message m, uintptr_t wp, intptr_t lp) {
    return platform::default_window_procedure(w, m, wp, lp);
}

// The device, a vertex buffer, and working shaders of both kinds to draw with in place of an input's
// kind that loads no shader (code of one kind never loads as the other).
struct fuzz_device_t {
    std::unique_ptr<vertexbuffer_t> vb;
    std::unique_ptr<qorrender::vertex_shader_t> vertex = std::make_unique<qorrender::vertex_shader_t>();
    std::unique_ptr<qorrender::pixel_shader_t> pixel = std::make_unique<qorrender::pixel_shader_t>();

    fuzz_device_t() {
        platform::register_window_class({"fuzz shader cache", procedure});
        platform::window_t* window = platform::create_window({"fuzz shader cache", "fuzz", 0, 0, 0, 64, 64});
        startup_values.videomode = 1;
        // The start-up writes its settings file into the working folder: a scratch folder for that
        // moment, since the fuzzer's own paths are relative to the folder it started in.
        const std::filesystem::path started_in = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(fuzz_scratch_path("shader_cache")).parent_path());
        const bool started = qorrender::device_init(window);
        std::filesystem::current_path(started_in);
        if (!started)
            __builtin_trap();
        vb = std::make_unique<vertexbuffer_t>(3, 0x03);

        platform::shader_code_layout_t code_layout;
        code_layout.inputs = {{platform::gpu_declusage::position, 0, 0}};
        const std::vector<uint8_t> vs = platform::shader_code_write(code_layout);
        code_layout.vertex = false;
        const std::vector<uint8_t> ps = platform::shader_code_write(code_layout);
        for (uint32_t n : {0u, 1u}) {
            serve(qor3d::shader_cache_file_name("vs_3_0", source, "fallback", n), vs.data(), vs.size());
            serve(qor3d::shader_cache_file_name("ps_3_0", source, "fallback", n), ps.data(), ps.size());
        }
        qor3d::vertex_shader_load(*vertex, source, "fallback", 2);
        qor3d::pixel_shader_load(*pixel, source, "fallback", 2);
        memfile_clear();
        if (!vertex->variants[0].shader || !pixel->variants[0].shader)
            __builtin_trap();
    }
};

// One row of the in-memory file table holding the bytes under the path.
template <class Shader>
bool check_object(const Shader& shader, uint32_t float_registers, uint32_t samplers) {
    const auto& first = shader.variants[0];
    if (!first.shader) {
        if (shader.flags != 0)
            __builtin_trap();
        for (const auto& v : shader.variants)
            if (v.shader || v.code || !v.constant_ranges.empty() || !v.sampler_bindings.empty() ||
                v.first_register != 0 || v.register_count != 0)
                __builtin_trap();
        return false;
    }
    if (!(shader.flags & qorrender::shader_flag::loaded))
        __builtin_trap();
    for (uint32_t j = 0; j < qorrender::shader_variant_count; ++j) {
        const auto& v = shader.variants[j];
        const auto& from = shader.variants[j % 2];
        if (!v.shader || v.shader != from.shader || v.code != from.code)
            __builtin_trap();
        for (const qorrender::constant_range_t& r : v.constant_ranges)
            if (r.count == 0 || uint64_t(r.shader_register) + r.count > float_registers)
                __builtin_trap();
        for (const qorrender::sampler_binding_t& b : v.sampler_bindings)
            if (b.sampler_register >= samplers)
                __builtin_trap();
        if (uint64_t(v.first_register) + v.register_count > float_registers)
            __builtin_trap();
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_device_t device;
    static const qorrender::shader_names_mark_t names = qorrender::shader_names_mark();
    if (size > 0x00FFFFFF)
        return 0;
    // The constant and sampler names of the last input's tables go with it (its shaders are gone).
    qorrender::shader_names_rewind(names);
    memfile_clear();
    for (uint32_t n : {0u, 1u}) {
        serve(qor3d::shader_cache_file_name("vs_3_0", source, entry, n), data, size);
        serve(qor3d::shader_cache_file_name("ps_3_0", source, entry, n), data, size);
    }

    auto vertex = std::make_unique<qorrender::vertex_shader_t>();
    auto pixel = std::make_unique<qorrender::pixel_shader_t>();
    qor3d::vertex_shader_load(*vertex, source, entry, 2);
    qor3d::pixel_shader_load(*pixel, source, entry, 2);
    const bool has_vertex = check_object(*vertex, platform::gpu_vertex_shader_float_registers, 4);
    const bool has_pixel = check_object(*pixel, platform::gpu_pixel_shader_float_registers, 16);
    if (has_vertex) {
        const qorrender::vertex_shader_variant_t& v = vertex->variants[0];
        if (v.signature_id < 0 || uint32_t(v.signature_id) >= qor3d::input_signature_count() ||
            qor3d::input_signature_id(v.input_mask) != v.signature_id)
            __builtin_trap();
    } else if (vertex->variants[0].input_mask != 0 || vertex->variants[0].signature_id != -1) {
        __builtin_trap();
    }

    platform::gpu_device_t& d = *qorrender::device();
    const uint32_t refused = d.counters().refused; // damaged code is refused at creation
    if (has_vertex || has_pixel) {
        if (!qorrender::begin_frame())
            __builtin_trap();
        qorrender::reset_vertex_streams();
        qorrender::set_vertex_stream(*device.vb);
        for (int32_t index : {0, 1}) {
            qorrender::vertex_shader_variant_index = index;
            qorrender::pixel_shader_variant_index = index;
            qorrender::set_vertex_shader(has_vertex ? vertex.get() : device.vertex.get());
            qorrender::set_pixel_shader(has_pixel ? pixel.get() : device.pixel.get());
            qorrender::draw(platform::gpu_pt::triangle_list, 0, 1);
        }
        qorrender::vertex_shader_variant_index = 0;
        qorrender::pixel_shader_variant_index = 0;
        qorrender::reset_vertex_streams();
        qorrender::end_frame(true);
        qorrender::clear_vertex_declarations();
    }
    if (d.counters().refused != refused || d.counters().misuses != 0)
        __builtin_trap();
    memfile_clear();
    return 0;
}
