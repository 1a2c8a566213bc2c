#pragma once
// A stage being played, for the tests of the world and the actors: an application (the fixed step and
// the view settings the camera writes), and a stage scene built from text JSON whose first two children
// are the ships "player0" and "player1", listed as players 0 and 1 (activate() keeps the players as
// listed and the play switch as set, whatever the stage's begin chose by the game mode), followed by the
// children the test
// gives, and optionally a HUD scene. The stage is the current stage; the current stage and camera and
// the application are put back to none at the end, once what was queued for deletion is deleted. With a
// script module, the application's script host starts before the stage is built, so the stage's script
// entities find their functions; it is shut down at the end.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "App/application.h"
#include "Core/deferred_deletion.h"
#include "Core/entity.h"
#include "Core/random.h"
#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/gui_scene.h"

class stage_fixture_t {
public:
    // `children`: members of the stage's "child" object after the two ships, e.g.
    // R"("kelodrav_camera_t": {"name": "camera", "vel": 50})".
    // `script`: the text of the script module, or empty for no script host.
    // `ship0` and `ship1`: further members of each ship's object (its properties and "child"), e.g.
    // R"("speed": 2, "child": {...})".
    explicit stage_fixture_t(const std::string& children = "", const std::string& script = "",
                             const std::string& ship0 = "", const std::string& ship1 = "")
        : stage_fixture_t(nullptr, children, script, ship0, ship1) {}
    // With a window: the application starts on it first, as the program does (the headless render
    // device, the job workers, the script host; no render package), so the stage can be drawn with
    // render_frame; it shuts down once the stage is gone.
    stage_fixture_t(platform::window_t* device_window, const std::string& children, const std::string& script = "",
                    const std::string& ship0 = "", const std::string& ship1 = "") {
        current_stage = nullptr;
        current_camera = nullptr;
        app = std::make_unique<application_t>();
        application = app.get();
        if (device_window) {
            app->init(device_window, device_window, false);
            app_started = true;
        }
        random_seed = 1;
        // As the application's start-up does: id 0 means "none" to scripts, so no entity may take it.
        if (entity_id_map_next_id() == 0)
            entity_id_map_reserve_zero();
        if (!script.empty()) {
            if (!app_started) {
                EXPECT_TRUE(app->script_host.init()) << app->script_host.startup_error;
            }
            compiler_messages().clear();
            script_message_observer = [](const char* line) { compiler_messages() += line; };
            EXPECT_TRUE(app->script_host.build_module_from({{"stage", script}})) << compiler_messages();
            script_message_observer = nullptr;
        }
        auto ship = [](const char* name, const std::string& more) {
            return std::string(R"("kelodrav_player_t": {"name": ")") + name + "\"" + (more.empty() ? "" : ", " + more) + "}";
        };
        std::string text = R"({"kelodrav_scene_t": {"name": "stage", "child": {)" + ship("player0", ship0) + ", " +
                           ship("player1", ship1);
        if (!children.empty())
            text += ", " + children;
        text += "}}}";
        entity_t* root = create_from_text(text);
        EXPECT_NE(root, nullptr) << text;
        if (!root || !root->is_kind_of(kelodrav_scene_t::static_class_index()))
            return;
        stage = static_cast<kelodrav_scene_t*>(root);
        // The ocean has the stage's gain already: its first frame regenerates nothing, and so draws
        // nothing from the shared generator.
        app->ocean.gain = stage->ocean_amplitude;
        list_players();
        current_stage = stage;
    }
    ~stage_fixture_t() {
        // What the test asked to go outside an update (a stop's clones) goes before the stage it names.
        destroy_queued_trees();
        if (stage)
            destroy_tree(stage);
        current_stage = nullptr;
        current_camera = nullptr;
        if (owns_global_data) {
            delete kdr_global_data;
            kdr_global_data = nullptr;
        }
        if (app_started)
            app->shutdown();
        else
            app->script_host.shutdown();
        app.reset();
        application = nullptr;
    }
    stage_fixture_t(const stage_fixture_t&) = delete;
    stage_fixture_t& operator=(const stage_fixture_t&) = delete;

    // The stage's entity of that name and (at least) that class, or null.
    template <class T>
    T* find(const char* name) const {
        entity_t* e = stage ? stage->find_by_name(name) : nullptr;
        return e && e->is_kind_of(T::static_class_index()) ? static_cast<T*>(e) : nullptr;
    }
    kelodrav_player_t* player(int i) const { return stage ? stage->players[i] : nullptr; }
    // Stops both ships' own updates, for tests that place them by hand as fixed marks.
    void hold_ships() {
        for (int i = 0; i < 2; ++i)
            if (player(i))
                player(i)->flags |= entity_flag_paused;
    }

    // A child member for the constructor: a power-up prototype with that name and drop weight.
    static std::string powerup(const std::string& name, int chance = 100) {
        return R"("kdr_powerup_t": {"name": ")" + name + R"(", "chance": )" + std::to_string(chance) + "}";
    }

    // A child member: an effect prototype that lingers for 100 s of stage time once cloned, so its clones
    // stay listed.
    static std::string effect(const std::string& name) {
        return R"("dologfajta_t": {"name": ")" + name + R"(", "duration": 100})";
    }

    // A child member: the stage's bullet controller, which registers with the stage when it activates.
    static std::string bullet_controller(const std::string& name = "bullets") {
        return R"("kdr_bullet_controller_t": {"name": ")" + name + R"("})";
    }
    // A child member: a sound entity playing that sound (loaded before the stage is built).
    static std::string sound(const std::string& name, const std::string& file) {
        return R"("sound_entity_t": {"name": ")" + name + R"(", "sound_file": ")" + file + R"("})";
    }
    // Gives the stage its HUD: a GUI scene with these children (members as for the constructor), owned
    // by the stage and activated.
    gui_scene_t* load_hud(const std::string& children) {
        entity_t* root = create_from_text(R"({"gui_scene_t": {"name": "hud", "child": {)" + children + "}}}");
        EXPECT_NE(root, nullptr) << children;
        if (!root || !stage)
            return nullptr;
        stage->hud_scene.reset(root);
        root->activate(false);
        return static_cast<gui_scene_t*>(root);
    }

    // The stage's HUD scene, built from text JSON and owned by the stage; give it before activate(),
    // which activates it with the stage.
    entity_t* set_hud(const std::string& text) {
        entity_t* hud = create_from_text(text);
        EXPECT_NE(hud, nullptr) << text;
        stage->hud_scene.reset(hud);
        return hud;
    }

    // Activates the stage's tree (children in order); the players stay as listed before, whatever ships
    // the stage's begin chose by the game mode, and so does the play switch (story mode's begin turns
    // play off until a player-control trigger fires).
    void activate() {
        kelodrav_player_t* const listed[2] = {stage->players[0], stage->players[1]};
        bool armed[2] = {};
        for (int i = 0; i < 2; ++i)
            armed[i] = listed[i] && listed[i]->activate_at_startup;
        const int32_t count = stage->player_count;
        const bool play = stage->play_active;
        stage->activate(false);
        stage->play_active = play;
        for (int i = 0; i < 2; ++i) {
            stage->players[i] = listed[i];
            if (!listed[i])
                continue;
            listed[i]->player_index = i;
            // Versus play starts the third and fourth ships of a stage instead: the listed ones start.
            if (armed[i] && !listed[i]->is_active())
                listed[i]->activate_now(false);
        }
        stage->player_count = count;
    }
    void list_players() {
        for (int i = 0; i < 2; ++i) {
            auto* ship = static_cast<kelodrav_player_t*>(stage->find_by_name(i == 0 ? "player0" : "player1"));
            stage->players[i] = ship;
            if (ship)
                ship->player_index = i;
        }
        stage->player_count = 2;
    }
    // The application's step: the stage's own step makes its scaled frame time from it each frame (this
    // much at a time scale of 1, without a camera or with one at its factor 1).
    void set_frame_time(float dt) {
        app->step = dt;
        stage->scaled_dt = dt;
    }

    // The world's time scale as the stage's own step makes it each frame (with a camera at its factor 1):
    // the global game data's speed multiplier (the data made for this fixture when missing).
    void set_time_scale(float scale) {
        stage->time_scale = scale;
        if (!kdr_global_data) {
            ensure_global_data().game_mode = 0;
            owns_global_data = true;
        }
        kdr_global_data->gamespeed_multiplier = scale;
    }

    // One world update as the stage runs it while it rewinds (a snapshot has been applied, so nothing of
    // the frame's driver runs but the world), at a replay pace of `replay` frames a step: the snapshot
    // store's countdown is set to give it.
    void rewind_update(int32_t replay = 1) {
        if (replay > 1 && !kdr_global_data) {
            ensure_global_data().game_mode = 0;
            owns_global_data = true;
        }
        if (kdr_global_data)
            kdr_global_data->load_save_params.frame_per_load = replay;
        snapshot_ring.load_countdown = (replay - 2 + replay) % replay;
        stage->rewinding = true;
        entity_update_scope_t scope;
        stage->entity_t::update_tree();
        stage->update_spawned();
    }

    // Ready for hits: play on, the clock at `clock` (below 100: the clock holds at 99.99 above it),
    // neither ship invulnerable nor marked hit. A hit then shows as the ship's hit mark (2, counted down
    // by each world update), its invulnerability and the clock's loss.
    void arm_hits(float clock = 50.0f) {
        stage->play_active = true;
        stage->time_left = clock;
        for (int i = 0; i < 2; ++i) {
            stage->hit_frames[i] = 0;
            if (player(i))
                player(i)->invulnerability_left = 0.0f;
        }
    }
    bool was_hit(int i) const { return stage->hit_frames[i] > 0; }
    // A held ship keeps the invulnerability a hit gave it: it was hit since arm_hits.
    bool hurt(int i) const { return player(i)->invulnerability_left > 0.0f; }
    // The run-time clones spawned from the prototype of that name, listed or still queued.
    int clones_of(const char* name) const {
        entity_t* prototype = stage->find_by_name(name);
        int n = 0;
        for (const auto* list : {&stage->pending_spawns, &stage->spawned})
            for (const spawned_entity_t& s : list->entries)
                n += prototype && s.prototype.id() == prototype->id;
        return n;
    }

    // The newest of those clones, or null.
    entity_t* last_clone_of(const char* name) const {
        entity_t* prototype = stage->find_by_name(name);
        entity_t* last = nullptr;
        for (const auto* list : {&stage->spawned, &stage->pending_spawns})
            for (const spawned_entity_t& s : list->entries)
                if (prototype && s.prototype.id() == prototype->id)
                    last = s.entity;
        return last;
    }

    // Appends a bullet to the stage's bullet controller's pool (player or enemy) moving from `from` to
    // `to` in this frame's step (standing when they are equal), with that damage; null without a
    // controller.
    kdr_bullet_t* add_bullet(int pool, const float2& from, const float2& to, float damage = 1.0f) {
        kdr_bullet_controller_t* controller = stage->get_bullet_controller();
        if (!controller)
            return nullptr;
        kdr_bullet_t b;
        b.prev_pos = from;
        b.pos = to;
        b.damage = damage;
        controller->pools[pool].append(b);
        return &controller->pools[pool].bullets.back();
    }
    kdr_bullet_t* add_player_bullet(const float2& at, float damage = 1.0f) {
        return add_bullet(kdr_bullet_controller_t::player_pool, at, at, damage);
    }
    // The live bullets of that pool.
    size_t live_bullets(int pool) const {
        kdr_bullet_controller_t* controller = stage->get_bullet_controller();
        size_t n = 0;
        if (controller)
            for (const kdr_bullet_t& b : controller->pools[pool].bullets)
                n += b.vanish == 0;
        return n;
    }

    // Updates of the stage's tree, one per frame.
    void update(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            stage->update_tree();
    }

    std::unique_ptr<application_t> app;
    kelodrav_scene_t* stage = nullptr;
    bool owns_global_data = false;
    bool app_started = false;

private:
    static std::string& compiler_messages() {
        static std::string text;
        return text;
    }
};
