// The menu's model: a 40-unit cube with normals and texture coordinates in the lit material, its
// checker texture bound to the diffuse sampler, and an animation "spin" that turns it once around
// its Y axis in four seconds.
#include <cmath>
#include <cstring>

#include "Render/model_file.h"
#include "assets.h"

namespace content {

namespace {

// Position FLOAT3, normal FLOAT3, texture coordinate FLOAT2: 32 bytes.
constexpr vertex_format_t cube_format = 0x423303;
constexpr float half = 20.0f;

struct vertex_t {
    float position[3];
    float normal[3];
    float uv[2];
};

// Four vertices and two triangles per face, wound as the lit material's culling keeps them.
void add_faces(model_file_part_t& part) {
    std::vector<vertex_t> vertices;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f}) {
            const int u_axis = (axis + 1) % 3, v_axis = (axis + 2) % 3;
            const uint16_t first = uint16_t(vertices.size());
            for (int corner = 0; corner < 4; ++corner) {
                const float cu = corner == 1 || corner == 2 ? 1.0f : -1.0f;
                const float cv = corner >= 2 ? 1.0f : -1.0f;
                vertex_t v{};
                v.position[axis] = sign * half;
                v.position[u_axis] = cu * half * sign;
                v.position[v_axis] = cv * half;
                v.normal[axis] = sign;
                v.uv[0] = (cu + 1.0f) * 0.5f;
                v.uv[1] = (1.0f - cv) * 0.5f;
                vertices.push_back(v);
            }
            for (uint16_t i : {0, 1, 2, 0, 2, 3})
                part.indices.push_back(uint16_t(first + i));
        }
    part.vertex_count = uint32_t(vertices.size());
    part.vertex_data.resize(vertices.size() * sizeof(vertex_t));
    std::memcpy(part.vertex_data.data(), vertices.data(), part.vertex_data.size());
}

model_file_animation_t spin() {
    constexpr uint32_t keys = 60;
    model_file_animation_t animation;
    animation.name = "spin";
    animation.rate = 15.0f; // keys per second
    animation.length = float(keys) / animation.rate;
    model_file_track_t track;
    track.node = 0;
    track.positions = {float3(0, 0, 0)};
    track.scales = {float3(1, 1, 1)};
    // One key past the last so the loop closes on the first pose.
    for (uint32_t k = 0; k <= keys; ++k) {
        const float half_angle = 3.14159265f * float(k) / float(keys);
        track.rotations.push_back(float4(0, std::sin(half_angle), 0, std::cos(half_angle)));
    }
    animation.tracks.push_back(track);
    return animation;
}

} // namespace

void make_model(const stage_t& stage) {
    model_file_part_t part;
    part.format = cube_format;
    add_faces(part);
    part.material = "lit.mtl";
    part.bindings.push_back({"QOR_TEXTURE_DIFFUSE", "textures/models/cube"});

    model_file_t model;
    model.nodes.resize(1);
    model.nodes[0].name = "cube";
    model.nodes[0].mesh.emplace();
    model.nodes[0].mesh->bounds = {{-half, -half, -half}, {half, half, half}};
    model.nodes[0].mesh->parts.push_back(part);
    model.has_animations = true;
    model.animations.push_back(spin());
    stage.write(data_package, "models/cube.sph", model_file_write(model));
}

} // namespace content
