#pragma once
// The stage fixture for the colliders' tests: a still camera 50 units behind the origin looking along
// +z (the focus plane is z = 0, the eye point the origin, the engine view's axes the world's) and a
// receiver that counts the messages it gets.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/entity_metaobject.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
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

// A stage whose children after the ships are the still camera and what the test gives; activated.
class collision_stage_t : public stage_fixture_t {
public:
    explicit collision_stage_t(const std::string& children = "")
        : stage_fixture_t(std::string(still_camera) + (children.empty() ? "" : ", " + children)) {
        camera = find<kelodrav_camera_t>("camera");
        EXPECT_NE(camera, nullptr);
        if (stage)
            activate();
    }
    // Puts ship i's background sphere (and the ship) at a world point, with its playfield circle.
    void place_ship(int i, const float3& world, float radius = 5.0f) {
        kelodrav_player_t* ship = player(i);
        ship->world_pos = ship->background_sphere_world = world;
        ship->background_colli_sphere.radius = radius;
        ship->background_circle = {camera->world_to_playfield(world), camera->world_size_to_playfield(world, radius)};
    }

    kelodrav_camera_t* camera = nullptr;
};

inline void expect_near3(const float3& a, const float3& b, float eps, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}
