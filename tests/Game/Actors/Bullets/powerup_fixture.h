#pragma once
// The power-ups' test fixture: the global game data in arcade single play, and a stage built on the
// stage fixture whose still camera looks along +z from 50 units back (the eye point is the origin, the
// focus plane z = 0, the camera's axes the world's, one playfield unit 6.4 world units). The ships are
// held and placed by hand; power-ups join the stage by document at a world point. Everything
// process-wide is put back after each test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/powerup.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Render/device.h"
#include "support/stage_fixture.h"

inline constexpr const char* powerup_camera = R"("kelodrav_camera_t": {"name": "camera", "vel": 0,
    "path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}], "closed": false},
    "camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]},
                             {"pos": [50, 0, 0], "time": 100, "rot": [0, 0, 0]}], "closed": false}})";

// Counts the messages it is sent.
class powerup_message_probe_t : public entity_t {
    KD_ENTITY_CLASS(powerup_message_probe_t)
public:
    int handle_message(const stringhash& message, message_params_t* params) override {
        messages.push_back(message);
        return entity_t::handle_message(message, params);
    }
    std::vector<stringhash> messages;
};

class PowerupTest : public testing::Test {
protected:
    void SetUp() override {
        reset_records();
        ensure_global_data();
        data().game_mode = 0; // arcade
    }
    void TearDown() override {
        fixture.reset();
        delete kdr_global_data;
        kdr_global_data = nullptr;
        reset_records();
    }
    static void reset_records() {
        *GetActiveSettings() = cProfileSettings{};
        stage_tracker() = kdr_stage_tracker_t{};
        progress_data() = kdr_progress_data_t{};
        qorrender::set_two_view(false);
    }
    static kdr_global_data_t& data() { return *kdr_global_data; }

    // The stage with the camera, the children given and, on ship 0, these members; activated, the ships
    // held, ship 0 at the origin facing +x (the camera's x) with a background sphere of radius 5 and
    // ship 1 out of the way.
    void make(const std::string& children = "", const std::string& ship0 = "") {
        fixture.reset();
        fixture = std::make_unique<stage_fixture_t>(std::string(powerup_camera) + (children.empty() ? "" : ", " + children),
                                                    "", ship0);
        ASSERT_NE(fixture->stage, nullptr);
        stage = fixture->stage;
        camera = fixture->find<kelodrav_camera_t>("camera");
        ASSERT_NE(camera, nullptr);
        camera->update_view();
        fixture->activate();
        fixture->hold_ships();
        place_ship(0, {0, 0, 0});
        place_ship(1, {0, 1000, 0});
        stage->player_count = 1;
        sounds.clear();
        stage->sound_observer = [this](kelodrav_scene_t::sound_request_t r, const stringhash& name, const float3& at) {
            if (r == kelodrav_scene_t::sound_request_t::play)
                sounds.push_back({name, at});
        };
    }
    // Puts ship i's world position and background circle (world radius) at the point, facing +x.
    void place_ship(int i, const float3& world, float radius = 5.0f) {
        kelodrav_player_t* ship = fixture->player(i);
        ship->world_pos = ship->background_sphere_world = world;
        ship->background_circle = {camera->world_to_playfield(world), camera->world_size_to_playfield(world, radius)};
        float4x4 m = float4x4::identity_matrix();
        m.axis(0) = {0, 0, -1};
        m.axis(2) = {1, 0, 0};
        m.translation() = world;
        ship->set_world_matrix(m);
    }
    // A power-up of these members, added to the stage and activated at the world point.
    kdr_powerup_t* add(const std::string& members, const float3& at) {
        entity_t* e = create_from_text(R"({"kdr_powerup_t": {"activate_at_startup": false)" +
                                       (members.empty() ? "" : ", " + members) + "}}");
        EXPECT_NE(e, nullptr) << members;
        if (!e)
            return nullptr;
        stage->add_child(e);
        e->initial_local_matrix.translation() = at;
        e->activate_now(false);
        return static_cast<kdr_powerup_t*>(e);
    }
    static float3 world_of(kdr_powerup_t* p) { return p->get_world_matrix().translation(); }

    // Stage frames until the power-up has gone or the count is reached; the frames run.
    int frames_until_gone(kdr_powerup_t* p, int limit) {
        for (int f = 1; f <= limit; ++f) {
            fixture->update();
            if (!p->is_active())
                return f;
        }
        return -1;
    }

    struct sound_t {
        stringhash name;
        float3 at;
    };
    std::vector<sound_t> sounds;
    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_scene_t* stage = nullptr;
    kelodrav_camera_t* camera = nullptr;
};
