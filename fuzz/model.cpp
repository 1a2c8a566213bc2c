// Model files: the bytes as an sph entry through qor3d::load_model at level 1 on a headless device with
// a material and a texture the seeds name, bound into an instance, then world transforms and bounds,
// subtrees hidden and shown, every node drawn in two layers with the instance as the bone-matrix
// source, and the first animations sampled and blended; then the level is released. The model must
// have nodes exactly when the plain reader takes the file (and names nodes), with the same nodes and
// meshes; hiding must stay within the nodes; the device must refuse nothing and see no misuse; and
// releasing the level, then the instance that shares its meshes, must leave no buffer of the model.
#include <cmath>
#include <filesystem>
#include <string>

#include "Core/binary_stream.h"
#include "Core/startup_values.h"
#include "Core/utility.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Window/window.h"
#include "Render/device.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/mesh.h"
#include "Render/model_data.h"
#include "Render/model_file.h"
#include "Render/resources.h"
#include "Render/shader_constants.h"
#include "Render/shader_variant.h"
#include "Render/state_blocks.h"
#include "Render/vertex_streams.h"
#include "fuzz_target.h"
#include "support/fuzz_files.h"

namespace {

intptr_t procedure(platform::window_t* w, platform::window_message m, uintptr_t wp, intptr_t lp) {
    return platform::default_window_procedure(w, m, wp, lp);
}

uint32_t buffers_alive() {
    return platform::gpu_census(platform::gpu_kind::vertex_buffer) +
           platform::gpu_census(platform::gpu_kind::index_buffer);
}

// The device and resources, the material "fuzz.mtl" drawn in OPAQUE whose shaders sample the diffuse,
// normal and opacity slots and read worldMtx and the bone matrices, and the texture "textures/fuzz".
struct fuzz_scene_t {
    qorrender::vertex_shader_t vertex;
    qorrender::pixel_shader_t pixel;
    uint32_t opaque = 0;
    uint32_t device_buffers = 0;

    fuzz_scene_t() {
        // The declaration cache is made on first use: made now, it outlives this scene at exit.
        qorrender::vertex_declaration_count();
        platform::register_window_class({"fuzz model", procedure});
        platform::window_t* window = platform::create_window({"fuzz model", "fuzz", 0, 0, 0, 64, 64});
        startup_values.videomode = 1;
        // The start-up writes its settings file into the working folder: a scratch folder for that
        // moment, since the fuzzer's own paths are relative to the folder it started in.
        const std::filesystem::path started_in = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(fuzz_scratch_path("model")).parent_path());
        const bool started = qorrender::device_init(window);
        std::filesystem::current_path(started_in);
        if (!started)
            __builtin_trap();
        qor3d::resources_init("render");
        platform::gpu_device_t& d = *qorrender::device();

        const qorrender::engine_shader_names_t& names = qorrender::engine_shader_names();
        platform::shader_code_layout_t code_layout;
        code_layout.inputs = {{platform::gpu_declusage::position, 0, 0}};
        const std::vector<uint8_t> vs = platform::shader_code_write(code_layout);
        code_layout.vertex = false;
        code_layout.inputs.clear();
        for (uint16_t s = 0; s < 3; ++s) // the samplers the bindings below fill
            code_layout.constants.push_back({format_to_temp("s%u", unsigned(s)), platform::register_set::sampler, s, 1,
                                             platform::parameter_class::object, platform::parameter_type::sampler2d,
                                             1, 1, 1, {}});
        const std::vector<uint8_t> ps = platform::shader_code_write(code_layout);
        qorrender::vertex_shader_variant_t v;
        qorrender::pixel_shader_variant_t p;
        if (platform::gpu_failed(d.create_vertex_shader(vs.data(), vs.size(), v.shader.put())) ||
            platform::gpu_failed(d.create_pixel_shader(ps.data(), ps.size(), p.shader.put())))
            __builtin_trap();
        v.input_mask = 1; // a position
        v.constant_ranges = {{names.world_mtx, 0, 4}, {names.bone_matrices, 4, 200}};
        v.register_count = 204;
        p.sampler_bindings = {{names.diffuse_sampler, 0}, {names.normal_sampler, 1}, {names.opacity_sampler, 2}};
        vertex.variants.fill(v);
        pixel.variants.fill(p);
        vertex.flags = qorrender::shader_flag::loaded | qorrender::shader_flag::samples_diffuse |
                       qorrender::shader_flag::samples_normal | qorrender::shader_flag::samples_opacity;

        stringhash block("fuzz.rsb"), material("fuzz.mtl");
        binary_stream_t stream;
        stream.open_memory("{}", 2);
        qor3d::load_renderstate_block(block, stream);
        stream.open_memory("{}", 2);
        qor3d::load_material(material, stream);
        qor3d::material_t* m = qor3d::find_material(material);
        if (!m)
            __builtin_trap();
        opaque = uint32_t(qor3d::layer_id("OPAQUE"));
        qor3d::material_pass_t& pass = m->passes[opaque];
        pass.block = qor3d::find_renderstate_block(block);
        pass.vertex_shader = &vertex;
        pass.pixel_shader = &pixel;
        pass.flags = vertex.flags;
        m->update_summary();

        platform::dds_image_t image;
        image.width = image.height = 2;
        const std::vector<uint8_t> dds = platform::dds_write(image);
        stream.open_memory(dds.data(), uint32_t(dds.size()));
        stringhash texture("textures/fuzz");
        qor3d::load_texture(texture, stream, 0);
        device_buffers = buffers_alive();
    }
    // Before the graphics stand-in's own state goes at exit.
    ~fuzz_scene_t() {
        qor3d::resources_shutdown();
        qorrender::device_shutdown();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_scene_t scene;
    static const qorrender::shader_names_mark_t names = qorrender::shader_names_mark();
    if (size > 0xFFFFFFFFu)
        return 0;
    // The sampler names of the last input's meshes go with it (its model was released).
    qorrender::shader_names_rewind(names);
    const platform::gpu_device_t& d = *qorrender::device();
    binary_stream_t stream;
    stream.open_memory(data, uint32_t(size));
    qor3d::load_model("models/fuzz", stream, 1);

    model_file_t plain;
    const bool accepted = model_file_read(data, size, plain) == model_file_status::ok && !plain.nodes.empty();
    model_data_t instance;
    if (qor3d::bind_model(instance, "models/fuzz") != accepted)
        __builtin_trap();
    if (instance.nodes.size() != (accepted ? plain.nodes.size() : 0))
        __builtin_trap();
    for (size_t i = 0; i < instance.nodes.size(); ++i) {
        const model_node_t& n = instance.nodes[i];
        if (n.node_index != i || (n.mesh != nullptr) != plain.nodes[i].mesh.has_value() ||
            (n.mesh && n.mesh->parts.size() != plain.nodes[i].mesh->parts.size()))
            __builtin_trap();
        if (n.mesh)
            for (uint32_t b : n.mesh->bone_nodes)
                if (b >= instance.nodes.size())
                    __builtin_trap();
    }

    instance.update_transforms(false);
    const uint32_t count = uint32_t(instance.nodes.size());
    if (count > 0) {
        // Hiding stays within the nodes and showing undoes it.
        std::vector<uint32_t> words;
        for (const model_node_t& n : instance.nodes)
            words.push_back(n.subtree);
        for (uint32_t at : {0u, count / 2, count - 1, count, 0xFFFFFFFFu}) {
            instance.hide_subtree(at);
            if (at < count && !instance.nodes[at].hidden())
                __builtin_trap();
        }
        for (uint32_t at : {0u, count / 2, count - 1})
            instance.show_subtree(at);
        for (uint32_t i = 0; i < count; ++i)
            if ((instance.nodes[i].subtree & node_subtree_mask) != (words[i] & node_subtree_mask))
                __builtin_trap();
    }

    if (!qorrender::begin_frame())
        __builtin_trap();
    qor3d::bone_matrix_source = instance.nodes;
    for (const model_node_t& n : instance.nodes) {
        n.draw(scene.opaque);
        n.draw(scene.opaque + 1);
    }
    qor3d::bone_matrix_source = {};
    qorrender::end_frame(true);

    if (instance.animations) {
        const animation_set_t& set = *instance.animations;
        const stringhash first = set.animations.empty() ? stringhash() : set.animations.begin()->first;
        const stringhash last = set.animations.empty() ? stringhash() : set.animations.rbegin()->first;
        for (float time : {0.0f, 0.37f, 1e9f, -2.0f})
            for (bool loop : {false, true}) {
                instance.animate(first, time, loop, last, time * 0.5f, 0.5f, !loop);
                instance.animate(first, time, loop, stringhash(), 0, 0, false);
            }
        instance.update_transforms(false);
    }

    qor3d::release_resources(1);
    if (qor3d::model_record("models/fuzz"))
        __builtin_trap();
    instance.clear();
    if (buffers_alive() != scene.device_buffers)
        __builtin_trap();
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        __builtin_trap();
    return 0;
}
