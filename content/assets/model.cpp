// The menu's model: a 40-unit cube with normals and texture coordinates in the lit material, its
// checker texture bound to the diffuse sampler, and an animation "spin" that turns it once around
// its Y axis in four seconds. The cube hangs under a root node: the root carries the entity's place
// in the scene, so the spin turns the cube's own node.
#include <cmath>

#include "assets.h"
#include "box_mesh.h"

namespace content {

namespace {

constexpr float half = 20.0f;

model_file_animation_t spin() {
    constexpr uint32_t keys = 60;
    model_file_animation_t animation;
    animation.name = "spin";
    animation.rate = 15.0f; // keys per second
    animation.length = float(keys) / animation.rate;
    model_file_track_t track;
    track.node = 1;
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
    add_box(part, {half, half, half});
    part.material = "lit.mtl";
    part.bindings.push_back({"QOR_TEXTURE_DIFFUSE", "textures/models/cube"});

    model_file_t model;
    model.nodes.resize(2);
    model.nodes[0].name = "cube";
    model.nodes[0].subtree = 2;
    model.nodes[1].name = "body";
    model.nodes[1].parent = 0;
    model.nodes[1].mesh.emplace();
    model.nodes[1].mesh->bounds = {{-half, -half, -half}, {half, half, half}};
    model.nodes[1].mesh->parts.push_back(part);
    model.has_animations = true;
    model.animations.push_back(spin());
    stage.write(data_package, "models/cube.sph", model_file_write(model));
}

} // namespace content
