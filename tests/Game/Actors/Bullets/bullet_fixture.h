#pragma once
// The bullet tests' stage: the two ships (held, so they stay where a test puts their circles), a camera
// 50 units behind the origin looking along +z (the focus plane is z = 0, one playfield unit is one
// virtual3d unit) that rides its track along +x at `vel` world units per second, the bullet controller
// "bullets" with the descriptor children a test gives, and the global game data. Actions of the tests'
// own classes drive the records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/entity_metaobject.h"
#include "Game/Actors/Bullets/bullet_action.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "support/stage_fixture.h"

// A camera at rest (vel 0) or riding along +x; 50 units back, unturned.
inline std::string bullet_camera(float vel = 0.0f) {
    return R"("kelodrav_camera_t": {"name": "camera", "vel": )" + std::to_string(vel) + R"(,
    "path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}], "closed": false},
    "camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]},
                             {"pos": [50, 0, 0], "time": 100, "rot": [0, 0, 0]}], "closed": false}})";
}

// Fires a copy of `shot` from the record on each of its first `shots` steps (placed at the record's
// position), blocking until then; counts its steps and the dt they were given.
class test_fire_action_t : public kdr_bullet_action_t {
    KD_ENTITY_CLASS(test_fire_action_t)
public:
    bool step(kdr_bullet_t& record, float dt) const override {
        ++steps;
        last_dt = dt;
        if (fired >= shots || !record.pool)
            return false;
        ++fired;
        kdr_bullet_t n = shot;
        n.pos = n.prev_pos = record.pos;
        record.pool->append(n);
        return fired < shots;
    }
    kdr_bullet_t shot;
    int shots = 1;
    mutable int fired = 0;
    mutable int steps = 0;
    mutable float last_dt = 0.0f;
};

// Blocks for ever and counts its steps.
class test_hold_action_t : public kdr_bullet_action_t {
    KD_ENTITY_CLASS(test_hold_action_t)
public:
    bool step(kdr_bullet_t&, float dt) const override {
        ++steps;
        last_dt = dt;
        return true;
    }
    mutable int steps = 0;
    mutable float last_dt = 0.0f;
};

// A kind derived from the descriptor: not a bullet kind of the controller, which takes its descriptor
// children by exact class.
class derived_descriptor_t : public kdr_bullet_descriptor_t {
    KD_ENTITY_CLASS(derived_descriptor_t)
};

class bullet_stage_t {
public:
    // `descriptors`: members of the controller's child object; `children`: further stage children.
    explicit bullet_stage_t(const std::string& descriptors = "", float camera_vel = 0.0f,
                            const std::string& children = "") {
        ensure_global_data();
        std::string c = bullet_camera(camera_vel) + R"(, "kdr_bullet_controller_t": {"name": "bullets")";
        if (!descriptors.empty())
            c += R"(, "child": {)" + descriptors + "}";
        c += "}";
        if (!children.empty())
            c += ", " + children;
        fixture = std::make_unique<stage_fixture_t>(c);
        stage = fixture->stage;
        if (!stage)
            return;
        camera = fixture->find<kelodrav_camera_t>("camera");
        controller = fixture->find<kdr_bullet_controller_t>("bullets");
        fixture->activate();
        fixture->hold_ships();
        // Ships far off the playfield until a test places them.
        for (int i = 0; i < 2; ++i) {
            fixture->player(i)->hit_circle = {{1000.0f, 1000.0f}, 0.1f};
            fixture->player(i)->graze_circle = {{1000.0f, 1000.0f}, 0.1f};
        }
    }
    ~bullet_stage_t() {
        fixture.reset();
        delete kdr_global_data;
        kdr_global_data = nullptr;
    }
    bullet_stage_t(const bullet_stage_t&) = delete;
    bullet_stage_t& operator=(const bullet_stage_t&) = delete;

    kdr_bullet_system_t& pool(int i) { return controller->pools[i]; }
    kdr_bullet_system_t& enemy() { return pool(kdr_bullet_controller_t::enemy_pool); }
    kdr_bullet_system_t& mine() { return pool(kdr_bullet_controller_t::player_pool); }
    kdr_bullet_descriptor_t* descriptor(const char* name) const { return fixture->find<kdr_bullet_descriptor_t>(name); }

    // A record at pos flying in `direction` at `speed`, of that kind (or none).
    static kdr_bullet_t bullet(float2 pos, float direction = 0.0f, float speed = 0.0f,
                               const kdr_bullet_descriptor_t* d = nullptr) {
        kdr_bullet_t b;
        b.pos = b.prev_pos = pos;
        b.direction = direction;
        b.speed = speed;
        b.descriptor = d;
        b.damage = d ? d->damage : 0.0f;
        return b;
    }
    kdr_bullet_t& add(int pool_index, const kdr_bullet_t& b) {
        pool(pool_index).append(b);
        return pool(pool_index).bullets.back();
    }

    // Frames of the stage: the tree, then the bullet controller.
    void frame(int count = 1) { fixture->update(count); }

    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_scene_t* stage = nullptr;
    kelodrav_camera_t* camera = nullptr;
    kdr_bullet_controller_t* controller = nullptr;
};
