#pragma once
// A started device with the render resources, inside a frame, for meshes and models: materials made by
// hand (an empty document registers the record, the test fills its passes), textures from DDS bytes,
// and model files from the model-file writer.
#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Platform/Gpu/dds_format.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/mesh.h"
#include "Render/model_data.h"
#include "Render/model_file.h"
#include "Render/resources.h"
#include "state_layer_fixture.h"

class ModelTest : public StateLayerTest {
protected:
    void SetUp() override {
        StateLayerTest::SetUp();
        qor3d::resources_init("render");
        qorrender::device_call_trace = nullptr;
        opaque = uint32_t(qor3d::layer_id("OPAQUE"));
        transparent = uint32_t(qor3d::layer_id("TRANSPARENT"));
        block_name = fresh_name("model_test.rsb");
        binary_stream_t stream;
        stream.open_memory("{}", 2);
        qor3d::load_renderstate_block(block_name, stream);
        vertex_code = make_vertex_shader();
        pixel_code = make_pixel_shader();
    }
    void TearDown() override {
        qor3d::bone_matrix_source = {};
        qor3d::resources_shutdown();
        qorrender::reset_state_cache(); // forgets the current variants of the shaders freed next
        shaders_.clear();
        pixel_shaders_.clear();
        vertex_code.reset();
        pixel_code.reset();
        StateLayerTest::TearDown();
    }

    // Shader objects over one stand-in shader each; the address of the current variant shows which
    // variant index a draw chose.
    qorrender::vertex_shader_t* vertex_shader(uint32_t flags = 0) {
        auto s = std::make_unique<qorrender::vertex_shader_t>();
        for (auto& v : s->variants) {
            v.shader = vertex_code;
            v.input_mask = 1;
        }
        s->flags = flags;
        shaders_.push_back(std::move(s));
        return shaders_.back().get();
    }
    qorrender::pixel_shader_t* pixel_shader(uint32_t flags = 0) {
        auto s = std::make_unique<qorrender::pixel_shader_t>();
        for (auto& v : s->variants)
            v.shader = pixel_code;
        s->flags = flags;
        pixel_shaders_.push_back(std::move(s));
        return pixel_shaders_.back().get();
    }

    // A material with a complete pass in each layer given, whose shaders sample what `flags` says
    // (2 diffuse, 4 normal, 8 opacity).
    qor3d::material_t& add_material(const std::string& name, std::initializer_list<uint32_t> layers,
                                    uint32_t flags = 0) {
        stringhash h = hash_string(name);
        binary_stream_t stream;
        stream.open_memory("{}", 2);
        qor3d::load_material(h, stream);
        qor3d::material_t* m = qor3d::find_material(h);
        EXPECT_NE(m, nullptr) << "an empty document registers the material";
        qorrender::vertex_shader_t* vs = vertex_shader(flags);
        qorrender::pixel_shader_t* ps = pixel_shader();
        for (uint32_t layer : layers) {
            qor3d::material_pass_t& pass = m->passes[layer];
            pass.block = qor3d::find_renderstate_block(block_name);
            pass.vertex_shader = vs;
            pass.pixel_shader = ps;
            pass.flags = flags | 1;
        }
        m->update_summary();
        return *m;
    }

    static void add_texture(const char* name, uint32_t level = 0) {
        platform::dds_image_t image;
        image.width = image.height = 2;
        const std::vector<uint8_t> bytes = platform::dds_write(image);
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        stringhash h(name);
        qor3d::load_texture(h, stream, level);
    }

    static bool read_model(model_data_t& model, const std::vector<uint8_t>& bytes, bool swap = false) {
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()), swap);
        return model.read(stream);
    }
    static bool read_model(model_data_t& model, const model_file_t& file) {
        return read_model(model, model_file_write(file));
    }

    // A part of `vertices` FLOAT3 positions, all 0, and indices counting through them.
    static model_file_part_t plain_part(const std::string& material, uint32_t vertices = 3, uint32_t indices = 3) {
        model_file_part_t p;
        p.vertex_count = vertices;
        p.format = 0x03; // FLOAT3 position
        p.vertex_data.assign(size_t(vertices) * 12, 0);
        for (uint32_t i = 0; i < indices; ++i)
            p.indices.push_back(uint16_t(i % (vertices ? vertices : 1)));
        p.material = material;
        return p;
    }
    // Vertices of a FLOAT2 (8 bytes), the four blend-weight bytes at byte 8 and a FLOAT2 texture
    // coordinate; vertex i takes weights[i].
    static model_file_part_t skinned_part(const std::string& material, const std::vector<std::array<uint8_t, 4>>& weights,
                                          const std::vector<uint32_t>& bone_nodes) {
        model_file_part_t p;
        p.vertex_count = uint32_t(weights.size());
        // FLOAT2 position, UBYTE4N blend weights, FLOAT2 texture coordinate
        p.format = uint64_t(0x02) | uint64_t(0x19) << 8 | uint64_t(0x42) << 16;
        p.vertex_data.assign(weights.size() * 20, 0);
        for (size_t i = 0; i < weights.size(); ++i)
            std::memcpy(p.vertex_data.data() + 20 * i + 8, weights[i].data(), 4);
        p.indices = {0, 1, 2};
        p.material = material;
        for (uint32_t n : bone_nodes) {
            qor3d::mesh_bone_t b;
            b.offset = float4x4::identity_matrix();
            b.node = n;
            p.bones.push_back(b);
        }
        return p;
    }

    static float4x4 translation(float x, float y, float z) {
        float4x4 m = float4x4::identity_matrix();
        m.translation() = {x, y, z};
        return m;
    }

    uint32_t opaque = 0, transparent = 0;
    stringhash block_name;
    gpu_ref<platform::gpu_vertex_shader_t> vertex_code;
    gpu_ref<platform::gpu_pixel_shader_t> pixel_code;

private:
    std::vector<std::unique_ptr<qorrender::vertex_shader_t>> shaders_;
    std::vector<std::unique_ptr<qorrender::pixel_shader_t>> pixel_shaders_;
};
