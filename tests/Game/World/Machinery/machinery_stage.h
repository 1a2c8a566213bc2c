#pragma once
// A stage for the machinery tests, on the stage fixture: a parked camera (it never updates; the test
// sets the path times of its last step), the children a test gives, a scaled frame time of 1/64 s
// (exact in binary, so timers land on whole frames) and a record of every sound the stage was asked to
// play or stop. Test models have a root and a node "arm" that the animations move along x from 0 by one
// unit per second.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/binary_stream.h"
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/Actors/Enemies/cannon.h"
#include "Render/model_file.h"
#include "Render/resources.h"
#include "support/model_load.h"
#include "support/stage_fixture.h"

// A cannon of a derived class: kind of cannon, but not exactly one.
class derived_cannon_t : public kdr_cannon_t {
    KD_ENTITY_CLASS(derived_cannon_t)
};

class MachineryStage : public ::testing::Test {
protected:
    static constexpr uint32_t model_level = 3;
    static constexpr float dt = 1.0f / 64.0f;

    struct sound_t {
        kelodrav_scene_t::sound_request_t request;
        stringhash name;
        float3 position;
    };

    void TearDown() override {
        fixture.reset();
        qor3d::release_resources(model_level);
    }

    // Builds the stage (the parked camera first, then the children) and activates it unless asked not to.
    // `script`: the text of the script module, or empty for none.
    void make(const std::string& children, bool activate = true, const std::string& script = "") {
        std::string c = R"("kelodrav_camera_t": {"name": "camera", "activate_at_startup": false})";
        if (!children.empty())
            c += ", " + children;
        fixture.reset();
        sounds.clear();
        fixture = std::make_unique<stage_fixture_t>(c, script);
        stage = fixture->stage;
        ASSERT_NE(stage, nullptr);
        camera = fixture->find<kelodrav_camera_t>("camera");
        ASSERT_NE(camera, nullptr);
        set_time_scale(1.0f);
        stage->sound_observer = [this](kelodrav_scene_t::sound_request_t r, const stringhash& name, const float3& p) {
            sounds.push_back({r, name, p});
        };
        if (activate)
            fixture->activate();
        fixture->hold_ships(); // the ships are fixed marks here
    }
    // The world's time scale (the camera's factor, which the stage's own step reads each frame); the
    // scaled frame time follows it from 1/64 s.
    void set_time_scale(float scale, float player_scale = 1.0f) {
        camera->game_speed = scale;
        stage->time_scale = scale;
        stage->replay_speed = player_scale;
        stage->scaled_dt = dt * scale;
        fixture->app->step = dt;
    }
    // The camera's last step went from p0 to p1.
    void camera_step(float p0, float p1) {
        camera->state.previous_path_time = p0;
        camera->state.path_time = p1;
    }
    template <class T>
    T* find(const char* name) const {
        return fixture->find<T>(name);
    }
    void update(int frames = 1) { fixture->update(frames); }

    // How often the stage was asked to play (or stop) the sound of that name.
    int count(const char* name, kelodrav_scene_t::sound_request_t r = kelodrav_scene_t::sound_request_t::play) const {
        int n = 0;
        for (const sound_t& s : sounds)
            n += s.name == stringhash(name) && s.request == r;
        return n;
    }

    // A member of a cannon's "child" object: its weapon, an emitter that stays off until the cannon starts
    // its weapons and whose pattern never comes (its start time lies far ahead), so it stays on.
    static constexpr const char* weapon = R"("kdr_bullet_emitter_t": {"name": "weapon", "activate_at_startup": false,
                                                                         "time": 100000})";
    // The enemy's weapon (its first emitter child), or null.
    static kdr_bullet_emitter_t* weapon_of(const entity_t* enemy) {
        for (entity_t* c = enemy ? enemy->first_child : nullptr; c; c = c->next_sibling)
            if (c->class_index() == kdr_bullet_emitter_t::static_class_index())
                return static_cast<kdr_bullet_emitter_t*>(c);
        return nullptr;
    }
    static bool weapons_running(const entity_t* enemy) {
        const kdr_bullet_emitter_t* w = weapon_of(enemy);
        return w && w->is_active();
    }

    // A model of that name with the animations {name, length in seconds}.
    static void load_model(const char* name, const std::vector<std::pair<const char*, float>>& animations) {
        model_file_t file;
        file.nodes.resize(2);
        file.nodes[0].name = "root";
        file.nodes[0].subtree = 2;
        file.nodes[1].name = "arm";
        file.nodes[1].parent = 0;
        for (const auto& [animation, length] : animations) {
            model_file_animation_t a;
            a.name = animation;
            a.rate = 1.0f;
            a.length = length;
            model_file_track_t t;
            t.node = 1;
            for (int k = 0; k <= int(length) + 1; ++k)
                t.positions.push_back({float(k), 0, 0});
            t.rotations = {{0, 0, 0, 1}};
            t.scales = {{1, 1, 1}};
            a.tracks.push_back(t);
            file.animations.push_back(a);
        }
        file.has_animations = !file.animations.empty();
        load_model_file(stringhash(name), file, model_level);
        ASSERT_NE(qor3d::find_model(stringhash(name)), nullptr) << name;
    }

    // One arm of the oil-rig boss, every name prefixed with p: the arm "<p>arm" turned by the rotator
    // "<p>rot" (with the extra properties given), two hatch cannons "<p>hc1" and "<p>hc2" on the model
    // "models/hatch" each with its hatch "<p>h1" / "<p>h2" and that hatch's laser and aiming effect
    // ("<p>laser1", "<p>aim1", ...), the launchers "<p>l1" and "<p>l2", and the must-destroy cannon
    // "<p>t1", derived cannon "<p>t2", launcher "<p>l1" and a name that finds nothing. Every cannon has its
    // weapon.
    static std::string arm_document(const std::string& p, const std::string& properties = "") {
        auto hatch = [&p](const char* i) {
            return R"("kdr_cannon_t": {"name": ")" + p + "hc" + i + R"(", "object": "models/hatch", "child": {
                "hangarkezelo_t": {"name": ")" + p + "h" + i + R"(", "child": {
                    "entity_t": {"name": ")" + p + "laser" + i + R"(", "activate_at_startup": false},
                    "entity_t": {"name": ")" + p + "aim" + i + R"(", "activate_at_startup": false}}}, )" +
                   weapon + "}}";
        };
        auto cannon = [&p](const char* cls, const char* n) {
            return std::string("\"") + cls + R"(": {"name": ")" + p + n + R"(", "child": {)" + weapon + "}}";
        };
        return R"("entity_t": {"name": ")" + p + R"(arm", "child": {"raketa_hangar_forgato_t": {"name": ")" + p +
               R"(rot", "hangar1": ")" + p + R"(h1", "hangar2": ")" + p + R"(h2", "raketazo1": ")" + p +
               R"(l1", "raketazo2": ")" + p + R"(l2", "muszaj_kiloni": [")" + p + R"(t1", ")" + p + R"(t2", ")" + p +
               R"(l1", ")" + p + R"(missing"])" + (properties.empty() ? "" : ", " + properties) + "}}}, " + hatch("1") +
               ", " + hatch("2") + ", " + cannon("kdr_cannon_t", "l1") + ", " + cannon("kdr_cannon_t", "l2") + ", " +
               cannon("kdr_cannon_t", "t1") + ", " + cannon("derived_cannon_t", "t2");
    }
    // The hatch model: "dooropen-anim" of 0.5 s and "doorclose-anim" of 2 s.
    static void load_hatch_model() { load_model("models/hatch", {{"dooropen-anim", 0.5f}, {"doorclose-anim", 2.0f}}); }

    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_scene_t* stage = nullptr;
    kelodrav_camera_t* camera = nullptr;
    std::vector<sound_t> sounds;
};
