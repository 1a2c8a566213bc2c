#pragma once
// The enemies' test fixture: the global game data (hard, arcade single play, drops decided by the score
// pick-up alone), a stage on the stage fixture with a still camera 50 units behind the origin looking
// along +z (the focus plane is z = 0, the engine view's axes the world's), the ships held still as
// fixed marks, a bullet controller whose player pool the tests fill, enemy models built with the model-file writer (nodes only, no device needed) and a
// record of the sounds the stage was asked to play. Everything process-wide is put back after each test.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/entity_metaobject.h"
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Render/device.h"
#include "Render/model_file.h"
#include "Render/resources.h"
#include "support/model_load.h"
#include "support/stage_fixture.h"

// A still camera: its track runs along +x and does not move, 50 units back, unturned.
inline constexpr const char* enemy_camera = R"("kelodrav_camera_t": {"name": "camera", "vel": 0,
    "path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}], "closed": false},
    "camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]},
                             {"pos": [50, 0, 0], "time": 100, "rot": [0, 0, 0]}], "closed": false}})";

// An enemy as the kinds of enemy are: its model drawn again after the activation (so the model's
// update runs in its frame step), and the collision pass after the frame step.
class drawn_enemy_t : public kelodrav_enemy_t {
    KD_ENTITY_CLASS(drawn_enemy_t)
public:
    void on_activated() override;
    void update() override;
    int32_t last_collide = 0;
};

// A node of a test model after the root ("root", node 0): its name, its parent's index and its local
// translation.
struct enemy_node_t {
    const char* name;
    uint32_t parent = 0;
    float3 position{0, 0, 0};
};

class EnemyTest : public ::testing::Test {
protected:
    static constexpr uint32_t model_level = 3;

    void SetUp() override {
        reset_records();
        ensure_global_data();
        data().game_mode = 0; // arcade
        data().difficulty = 2;
        data().powerup_properties.score_powerup_enemy_count = 1; // every allowed drop is a score pick-up
    }
    void TearDown() override {
        fixture.reset();
        qor3d::release_resources(model_level);
        delete kdr_global_data;
        kdr_global_data = nullptr;
        reset_records();
    }
    static void reset_records() {
        *GetActiveSettings() = cProfileSettings{};
        progress_data() = kdr_progress_data_t{};
        qorrender::set_two_view(false);
    }
    static kdr_global_data_t& data() { return *kdr_global_data; }

    // Builds the stage (the camera, a score pick-up prototype, then the children), gives it the HUD when
    // one is given (members of its child object), activates it and holds the ships.
    void make(const std::string& children, const std::string& hud = "") {
        fixture.reset();
        sounds.clear();
        fixture = std::make_unique<stage_fixture_t>(std::string(enemy_camera) + ", " +
                                                    stage_fixture_t::bullet_controller() + ", " +
                                                    stage_fixture_t::powerup("powerup_score_01") +
                                                    (children.empty() ? "" : ", " + children));
        stage = fixture->stage;
        ASSERT_NE(stage, nullptr);
        camera = fixture->find<kelodrav_camera_t>("camera");
        ASSERT_NE(camera, nullptr);
        stage->sound_observer = [this](kelodrav_scene_t::sound_request_t r, const stringhash& name, const float3& p) {
            if (r == kelodrav_scene_t::sound_request_t::play)
                sounds.push_back({name, p});
        };
        if (!hud.empty())
            fixture->set_hud(R"({"gui_scene_t": {"name": "hud", "child": {)" + hud + "}}}");
        fixture->activate();
        fixture->hold_ships();
        stage->piano_ready = false;
        stage->time_left = 50.0f; // below 100, where the clock holds
        // The ships' hit and collision shapes far off, where no sphere reaches them until a test
        // places them.
        for (int i = 0; i < 2; ++i)
            if (kelodrav_player_t* ship = player(i)) {
                const float3 far{1000.0f + 1000.0f * float(i), 1000.0f, 0.0f};
                ship->hit_sphere_world = ship->background_sphere_world = far;
                ship->hit_circle = ship->background_circle = ship->graze_circle = {{1000.0f, 1000.0f}, 0.1f};
            }
    }
    template <class T = kelodrav_enemy_t>
    T* find(const char* name) const {
        return fixture->find<T>(name);
    }
    void update(int frames = 1) { fixture->update(frames); }
    kelodrav_player_t* player(int i) const { return fixture->player(i); }

    // A model "root" with the nodes given (parents before children), the animation "shoot-anim" of that
    // length when it is above 0.
    static void load_model(const char* name, std::initializer_list<enemy_node_t> nodes, float shoot_anim = 0.0f) {
        model_file_t f;
        f.nodes.resize(1);
        f.nodes[0].name = "root";
        for (const enemy_node_t& n : nodes) {
            model_file_node_t node;
            node.name = n.name;
            node.parent = n.parent;
            node.local.translation() = n.position;
            f.nodes.push_back(node);
        }
        for (size_t i = f.nodes.size(); i-- > 1;)
            f.nodes[f.nodes[i].parent].subtree += f.nodes[i].subtree;
        if (shoot_anim > 0.0f) {
            model_file_animation_t a;
            a.name = "shoot-anim";
            a.rate = 1.0f;
            a.length = shoot_anim;
            model_file_track_t t;
            t.node = 0;
            t.positions = {{0, 0, 0}};
            t.rotations = {{0, 0, 0, 1}};
            t.scales = {{1, 1, 1}};
            a.tracks.push_back(t);
            f.animations.push_back(a);
            f.has_animations = true;
        }
        load_model_file(stringhash(name), f, model_level);
        ASSERT_NE(qor3d::find_model(stringhash(name)), nullptr) << name;
    }
    // The index of the first node of that name in the model, -1 for none.
    static int32_t node(const model_data_t& m, const char* name) {
        for (size_t i = 0; i < m.nodes.size(); ++i)
            if (m.nodes[i].name == stringhash(name))
                return int32_t(i);
        return -1;
    }

    // A standing player bullet of that damage where the world point shows in the playfield: the next
    // fire test that reaches it takes it.
    kdr_bullet_t* shoot(const float3& at, float damage) {
        return fixture->add_player_bullet(camera->world_to_playfield(at), damage);
    }
    // Player 0 and player 1 have been hit: they are held, so the invulnerability of a hit stays.
    bool hurt(int i) const { return fixture->hurt(i); }

    // An emitter member of a "child" object, off until switched on; its pattern never comes.
    static std::string emitter(const std::string& name, bool on = false) {
        return R"("kdr_bullet_emitter_t": {"name": ")" + name + R"(", "time": 100000, "activate_at_startup": )" +
               (on ? "true" : "false") + "}";
    }

    struct sound_t {
        stringhash name;
        float3 position;
    };

    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_scene_t* stage = nullptr;
    kelodrav_camera_t* camera = nullptr;
    std::vector<sound_t> sounds;
};
