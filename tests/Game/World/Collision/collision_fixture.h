#pragma once
// The stage fixture for the colliders' tests: a still camera 50 units behind the origin looking along
// +z (the focus plane is z = 0, the eye point the origin, the engine view's axes the world's), a
// receiver that counts the messages it gets, and parts built from plain triangle lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Core/entity_metaobject.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/trimesh_part.h"
#include "support/stage_fixture.h"

// A still camera: its track runs along +x, its keys put it 50 units back, unturned.
inline constexpr const char* still_camera = R"("kelodrav_camera_t": {"name": "camera", "vel": 0,
    "path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}], "closed": false},
    "camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]},
                             {"pos": [50, 0, 0], "time": 100, "rot": [0, 0, 0]}], "closed": false}})";

// Counts the messages it is sent.
class message_counter_t : public entity_t {
    KD_ENTITY_CLASS(message_counter_t)
public:
    int handle_message(const stringhash& message, message_params_t* params) override {
        ++count;
        last = message;
        return entity_t::handle_message(message, params);
    }
    int count = 0;
    stringhash last;
};

// A stage whose children after the ships are the still camera, a bullet controller whose pools the
// tests fill, and what the test gives; activated, the ships held.
class collision_stage_t : public stage_fixture_t {
public:
    explicit collision_stage_t(const std::string& children = "")
        : stage_fixture_t(std::string(still_camera) +
                          (children.find("kdr_bullet_controller_t") == std::string::npos ? ", " + bullet_controller()
                                                                                          : std::string()) +
                          (children.empty() ? "" : ", " + children)) {
        camera = find<kelodrav_camera_t>("camera");
        EXPECT_NE(camera, nullptr);
        if (stage) {
            activate();
            hold_ships();
            stage->time_left = 50.0f; // below 100, where the clock holds
        }
    }
    // Puts ship i's background sphere (and the ship) at a world point, with its playfield circle.
    void place_ship(int i, const float3& world, float radius = 5.0f) {
        kelodrav_player_t* ship = player(i);
        ship->world_pos = ship->background_sphere_world = world;
        ship->background_colli_sphere.radius = radius;
        ship->background_circle = {camera->world_to_playfield(world), camera->world_size_to_playfield(world, radius)};
    }

    // A standing player bullet where the world point shows in the playfield.
    kdr_bullet_t* shoot(const float3& at, float damage) {
        return add_player_bullet(camera->world_to_playfield(at), damage);
    }
    size_t live_player_bullets() const { return live_bullets(kdr_bullet_controller_t::player_pool); }

    kelodrav_camera_t* camera = nullptr;
};

// Raw vertex bytes of `stride` bytes per vertex, the position first (as much of it as the stride
// holds) and the rest filled with 0xEE.
inline std::vector<uint8_t> vertex_bytes(const std::vector<float3>& positions, uint32_t stride = 12) {
    std::vector<uint8_t> bytes(positions.size() * stride, 0xEE);
    for (size_t i = 0; i < positions.size(); ++i)
        std::memcpy(bytes.data() + i * stride, &positions[i], std::min<size_t>(stride, sizeof(float3)));
    return bytes;
}

// A part over one piece, with its tree and its bounds taken from the vertices.
inline trimesh_part_t make_part(const std::vector<float3>& positions, const std::vector<uint16_t>& indices) {
    trimesh_part_t part;
    const std::vector<uint8_t> bytes = vertex_bytes(positions);
    EXPECT_EQ(part.append_piece(bytes.data(), bytes.size(), uint32_t(positions.size()), 12, indices.data(),
                                indices.size()),
              trimesh_piece_result::appended);
    part.build_tree();
    float3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const float3& p : positions)
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    part.bounds_min = float4(lo, 0.0f);
    part.bounds_max = float4(hi, 0.0f);
    return part;
}

// A square of two triangles in the plane z = `z`, facing -z (toward the camera), corners +-h.
inline void add_square(std::vector<float3>& positions, std::vector<uint16_t>& indices, float z, float h,
                       float3 offset = {}) {
    const uint16_t base = uint16_t(positions.size());
    for (const float3& p : {float3{-h, -h, z}, float3{-h, h, z}, float3{h, h, z}, float3{h, -h, z}})
        positions.push_back(p + offset);
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        indices.push_back(uint16_t(base + i));
}

inline void expect_near3(const float3& a, const float3& b, float eps, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}
