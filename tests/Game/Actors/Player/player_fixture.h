#pragma once
// The ships' test fixture: a started device with the render resources (ship models and their materials
// are made by the tests with the model-file writer), the global game data in arcade single play, the
// input object over the stand-in devices with an active user on pad 0, and a stage built on the stage
// fixture whose still camera looks along +z from 50 units back (the focus plane is z = 0, one flight-plane
// unit is 50 world units, the camera's axes are the world's). Everything process-wide is put back after
// each test.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/random.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/trianglemesh_collider.h"
#include "Game/World/Collision/trimesh_part.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/frontend_state.h"
#include "Gui/input.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Input/pads.h"
#include "Render/material.h"
#include "Render/model_file.h"
#include "Render/render_fixture.h"
#include "Render/resources.h"
#include "support/model_load.h"
#include "support/stage_fixture.h"

// The still camera: its track runs along +x and does not move (speed 0); 50 units back, unturned. The
// ships' orientation keys turn with the track time: yaw 0 at 0 and 90 degrees at 10.
inline constexpr const char* player_camera = R"("kelodrav_camera_t": {"name": "camera", "vel": 0,
    "path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}], "closed": false},
    "camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]},
                             {"pos": [50, 0, 0], "time": 100, "rot": [0, 0, 0]}], "closed": false},
    "player_keys": {"keys": [{"pos": [0, 0, 0], "time": 0, "rot": [0, 0, 0]},
                             {"pos": [0, 0, 0], "time": 10, "rot": [90, 0, 0]}], "closed": false}})";

// A node of a ship model; `parent` is its index.
struct ship_node_t {
    const char* name;
    uint32_t parent = 0;
};

class PlayerTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
        qor3d::resources_init("render");
        reset_records();
        ensure_global_data();
        data().game_mode = 0; // arcade, single play
        create_input(window, false);
        active_user_pad = 0; // the profile system's active user plays on pad 0
        frontend_state = &frontend;
        platform::pad_source(0).connected = true;
        input->poll();
    }
    void TearDown() override {
        fixture.reset();
        destroy_input();
        for (int view : {-1, -2, -3})
            *get_pad(view) = pad_state_t{};
        active_user_pad = -1;
        frontend_state = nullptr;
        platform::reset_input_devices();
        delete kdr_global_data;
        kdr_global_data = nullptr;
        reset_records();
        qor3d::resources_shutdown();
        RenderTest::TearDown();
    }

    static void reset_records() {
        *GetActiveSettings() = cProfileSettings{};
        stage_swapped = false;
        random_seed = 1;
        frontend.last_input_device = 2;
        coop_join_fade = 1.0f;
        progress_data() = kdr_progress_data_t{};
        stage_tracker() = kdr_stage_tracker_t{};
    }
    static kdr_global_data_t& data() { return *kdr_global_data; }
    // The frontend manager's record, as the game reads it.
    static inline frontend_state_t frontend;

    // Builds the stage: the two ships with their members, the still camera and the children given; the
    // camera's view is made before the ships activate, as a stage's start puts its camera first. Not
    // activated.
    void build(const std::string& ship0 = "", const std::string& ship1 = "", const std::string& children = "") {
        fixture.reset();
        fixture = std::make_unique<stage_fixture_t>(std::string(player_camera) + (children.empty() ? "" : ", " + children),
                                                    "", ship0, ship1);
        ASSERT_NE(fixture->stage, nullptr);
        stage = fixture->stage;
        camera = fixture->find<kelodrav_camera_t>("camera");
        ASSERT_NE(camera, nullptr);
        camera->update_view();
        stage->player_count = 1;
    }
    // Builds and activates the stage. With one player the second ship stays off and out of the list.
    void make(const std::string& ship0 = "", const std::string& ship1 = "", const std::string& children = "",
              int32_t players = 1) {
        build(ship0, players == 2 ? ship1 : R"("activate_at_startup": false)", children);
        stage->player_count = players;
        if (players < 2)
            stage->players[1] = nullptr;
        fixture->activate();
    }
    kelodrav_player_t* ship(int i = 0) const { return fixture->find<kelodrav_player_t>(i == 0 ? "player0" : "player1"); }

    // One frame: the devices read, then the stage's tree (the stage advances its clock first).
    void frame(int count = 1) {
        for (int i = 0; i < count; ++i) {
            input->poll();
            stage->update_tree();
        }
    }

    // The pad of the active user: these buttons held (bit numbers), left stick as given (-1..1).
    static void pad(std::initializer_list<int> buttons, float lx = 0.0f, float ly = 0.0f) {
        platform::pad_gamepad_t& g = platform::pad_source(0).gamepad;
        g = {};
        for (int b : buttons)
            g.buttons = uint16_t(g.buttons | (1u << b));
        g.thumb_lx = int16_t(lx * 32767.0f);
        g.thumb_ly = int16_t(ly * 32767.0f);
    }
    static void keys(std::initializer_list<int> down) {
        std::memset(platform::keyboard_source().keys, 0, sizeof platform::keyboard_source().keys);
        for (int k : down)
            platform::set_key(k, true);
    }

    // Registers an empty material record of that name (the swaps only look records up).
    static void add_material(const char* name) {
        stringhash h(name);
        binary_stream_t stream;
        stream.open_memory("{}", 2);
        qor3d::load_material(h, stream);
    }
    // A ship model: a root whose mesh spans `min`..`max` in one part of that material, then the named
    // nodes (parent given, identity local matrix unless `locals` has one for that index).
    static void load_ship_model(const std::string& name, std::initializer_list<ship_node_t> nodes,
                                const float3& min = {-1, -1, -1}, const float3& max = {1, 1, 1},
                                const char* material = "lit_metal.mtl",
                                const std::vector<std::pair<size_t, float4x4>>& locals = {}) {
        model_file_t f;
        f.nodes.resize(1);
        f.nodes[0].name = "root";
        f.nodes[0].mesh.emplace();
        f.nodes[0].mesh->bounds.min = min;
        f.nodes[0].mesh->bounds.max = max;
        model_file_part_t part;
        part.vertex_count = 3;
        part.format = 0x03; // FLOAT3 position
        part.vertex_data.assign(36, 0);
        part.indices = {0, 1, 2};
        part.material = material;
        f.nodes[0].mesh->parts.push_back(part);
        for (const ship_node_t& n : nodes) {
            model_file_node_t node;
            node.name = n.name;
            node.parent = n.parent;
            f.nodes.push_back(node);
        }
        for (const auto& [index, m] : locals)
            f.nodes[index].local = m;
        // Subtree sizes from the parents (children follow their parents).
        for (size_t i = f.nodes.size(); i-- > 1;)
            f.nodes[f.nodes[i].parent].subtree += f.nodes[i].subtree;
        load_model_file(hash_string(name), f);
        ASSERT_NE(qor3d::find_model(hash_string(name)), nullptr) << name;
    }
    // Deletes the clones the stage has queued, newest first: the id table's removal walks the run of the
    // ids after the one removed, so tens of thousands of consecutive ids removed oldest first would cost
    // a walk quadratic in their number.
    void drop_queued_clones() {
        std::vector<spawned_entity_t>& clones = stage->pending_spawns.entries;
        while (!clones.empty()) {
            destroy_tree(clones.back().entity);
            clones.pop_back();
        }
    }
    // The plane list "ships/plane0" .. "ships/plane8".
    static void plane_list() {
        data().arcade_mode_player_plane_list.clear();
        for (int i = 0; i < 9; ++i)
            data().arcade_mode_player_plane_list.push_back("ships/plane" + std::to_string(i));
    }

    // Gives the stage's mesh collider of that name one part, a wall in the plane x = x0 spanning +-h in y
    // and z (both faces count for the sphere test), as a build would, and lets it join the stage's list.
    void give_wall(const char* name, float x0, float h = 500.0f) {
        auto* m = fixture->find<kdr_trianglemesh_collider_t>(name);
        ASSERT_NE(m, nullptr);
        m->deactivate();
        const float3 corners[4] = {{x0, -h, -h}, {x0, h, -h}, {x0, h, h}, {x0, -h, h}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        trimesh_part_t part;
        part.append_piece(reinterpret_cast<const uint8_t*>(corners), sizeof corners, 4, sizeof(float3), indices, 6);
        part.build_tree();
        part.bounds_min = {x0, -h, -h, 0};
        part.bounds_max = {x0, h, h, 0};
        part.collider = m;
        m->parts = {part};
        m->built = true;
        m->activate(false);
    }

    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_scene_t* stage = nullptr;
    kelodrav_camera_t* camera = nullptr;
};
