// The default content's stage, played in the test process as the arcade mode starts it (the second
// entry of the global data's stage list), without the frontend and its HUD: the pilot holds fire and
// weaves up and down for the stage's length. Every element of the stage is watched frame by frame: the
// camera path and its checkpoints, the sound and render keyframe triggers, the waves flying in and
// firing their patterns, the homing mine, the cannon on the ocean with its bursting shells, the worm
// chain, the debris stream, the drops, the boss behind the gate, and the stage's end once the boss is
// down. The device refuses nothing and counts no misuse. A damaged copy of the document (a missing
// prototype, a wave of no members and none of time, a negative drop chance) plays through as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Core/entity.h"
#include "Core/file_fixture.h"
#include "Core/memfile.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/Actors/Bullets/powerup.h"
#include "Game/Actors/Enemies/cannon.h"
#include "Game/Actors/Enemies/enemy_wave.h"
#include "Game/Actors/Enemies/homing_mine.h"
#include "Game/Actors/Enemies/spline_enemy.h"
#include "Game/Actors/Enemies/worm_chain.h"
#include "Game/Actors/Paths/debris_stream.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/Machinery/door.h"
#include "Gui/input.h"
#include "Json/bson_writer.h"
#include "Json/json_bson.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Input/pads.h"
#include "Program/main_loop.h"
#include "Render/device.h"
#include "support/default_content_engine.h"

namespace {

constexpr int frames_per_second = 60;
// The stage's length with room to spare: the boss falls near 78 s of steady fire on easy.
constexpr int played_frames = 95 * frames_per_second;
constexpr uint16_t fire_button = 1u << 12; // the pad preset's primary weapon

// What the run showed of the stage, gathered frame by frame.
struct stage_watch_t {
    struct wave_t {
        entity_t* entity = nullptr; // of the stage's tree
        int members = 0;
        std::set<uint32_t> flown;      // members that entered play
        std::set<uint32_t> fired;      // members whose gun ran its pattern
        int kills = 0;
        size_t most_enemy_bullets = 0; // while a member flew
    };
    std::vector<wave_t> waves;
    bool mine_homed = false;
    float mine_travel = 0.0f;
    int cannon_state = 0;
    bool shells = false, rings = false; // the cannon's carriers and what they burst into
    float cannon_tilt = 0.0f;           // largest departure of its up axis from the world's
    size_t worm_segments = 0;
    float worm_trail = 0.0f; // from the head to the last segment, while it flew
    int debris_state = 0;
    int powerups = 0;        // drop clones seen
    bool boss_flew = false, boss_killed = false, boss_fired = false;
    bool boss_bullets_flat = false; // the pools drew flat while the boss flew
    int door_state = -1;
    float path_at_kill = -1.0f, path_after = 0.0f;
    int32_t last_checkpoint = -1;
    bool stage_ended = false;
    std::set<uint32_t> sounds; // names the stage was asked to play
    size_t most_enemy_bullets = 0, most_player_bullets = 0;
};

const kdr_bullet_descriptor_t* kind(const kdr_bullet_controller_t& c, size_t index) {
    const auto& d = c.pools[kdr_bullet_controller_t::enemy_pool].descriptors;
    return index < d.size() ? d[index] : nullptr;
}

class DefaultStage : public testing::Test {
protected:
    void SetUp() override {
        engine_ = std::make_unique<default_content_engine_t>(KELODRAV_CONTENT_DIR);
        app_ = engine_->app.get();
        active_user_pad = 0;
        platform::pad_source(0).connected = true;
    }
    void TearDown() override { engine_.reset(); }

    // As the play menu's arcade entry starts a run: the stage list's arcade stage.
    void start_arcade() {
        kdr_global_data_t& g = *kdr_global_data;
        g.game_mode = 0;
        g.start_new_game(1, -1, -1);
        g.start_play();
    }

    // The pilot holds fire and sweeps up and down, two seconds each way.
    static void pilot(int frame) {
        platform::pad_gamepad_t& pad = platform::pad_source(0).gamepad;
        pad = {};
        pad.buttons = fire_button;
        pad.thumb_ly = int16_t(frame % 240 < 120 ? 12000 : -12000);
    }

    // Plays the stage for its length (the first update switches to it), watching it; false when a frame
    // of the loop failed or no stage came.
    bool play(stage_watch_t& w) {
        if (!main_loop_step(*app_, loop_) || !current_stage)
            return false;
        kelodrav_scene_t* stage = current_stage;
        stage->sound_observer = [&w](kelodrav_scene_t::sound_request_t r, const stringhash& name, const float3&) {
            if (r == kelodrav_scene_t::sound_request_t::play)
                w.sounds.insert(name.value);
        };
        for (entity_t* e = stage->first_child; e; e = e->next_sibling)
            if (e->class_index() == enemy_wave_t::static_class_index()) {
                stage_watch_t::wave_t wave;
                wave.entity = e;
                for (entity_t* m = e->first_child; m; m = m->next_sibling)
                    wave.members += m->is_kind_of(spline_enemy_t::static_class_index());
                w.waves.push_back(wave);
            }
        const float3 mine_start = find<kdr_homing_mine_t>("mine") ? find<kdr_homing_mine_t>("mine")->get_world_matrix().translation()
                                                                  : float3{};
        for (int n = 0; n < played_frames; ++n) {
            pilot(n);
            if (!main_loop_step(*app_, loop_) || current_stage != stage)
                return false;
            observe(w, mine_start);
        }
        stage->sound_observer = nullptr;
        return true;
    }

    template <class T>
    T* find(const char* name) const {
        entity_t* e = current_stage ? current_stage->find_by_name(name) : nullptr;
        return e && e->is_kind_of(T::static_class_index()) ? static_cast<T*>(e) : nullptr;
    }

    void observe(stage_watch_t& w, const float3& mine_start) const {
        kelodrav_scene_t& stage = *current_stage;
        const kdr_bullet_controller_t* controller = stage.get_bullet_controller();
        const size_t enemy_bullets = controller ? controller->pools[kdr_bullet_controller_t::enemy_pool].bullets.size() : 0;
        w.most_enemy_bullets = std::max(w.most_enemy_bullets, enemy_bullets);
        if (controller)
            w.most_player_bullets = std::max(w.most_player_bullets,
                                             controller->pools[kdr_bullet_controller_t::player_pool].bullets.size());

        for (stage_watch_t::wave_t& wave : w.waves) {
            wave.kills = 0;
            for (entity_t* m = wave.entity->first_child; m; m = m->next_sibling) {
                if (!m->is_kind_of(spline_enemy_t::static_class_index()))
                    continue;
                auto* s = static_cast<spline_enemy_t*>(m);
                if (s->spline_state == spline_enemy_t::spline_flying) {
                    wave.flown.insert(s->id);
                    wave.most_enemy_bullets = std::max(wave.most_enemy_bullets, enemy_bullets);
                }
                const auto* gun = static_cast<const kdr_bullet_emitter_t*>(m->find_by_name("gun"));
                if (gun && gun->run_state == 1)
                    wave.fired.insert(s->id);
                wave.kills += s->has_flag(kelodrav_enemy_t::killed);
            }
        }

        if (auto* mine = find<kdr_homing_mine_t>("mine")) {
            w.mine_homed |= mine->mine_state == kdr_homing_mine_t::mine_homing;
            w.mine_travel = std::max(w.mine_travel, length(mine->get_world_matrix().translation() - mine_start));
        }
        if (const auto* cannon = find<kdr_cannon_t>("cannon")) {
            w.cannon_state = std::max(w.cannon_state, int(cannon->cannon_state));
            if (cannon->cannon_state == kdr_cannon_t::active) {
                const float3 up = cannon->model.nodes.empty() ? float3{0, 1, 0} : cannon->model.nodes[0].world_matrix.axis(1);
                if (length(up) > 0.0f)
                    w.cannon_tilt = std::max(w.cannon_tilt, length(up / length(up) - float3{0, 1, 0}));
            }
        }
        // The shells and the rings they burst into are kinds of their own.
        if (controller)
            for (const kdr_bullet_t& b : controller->pools[kdr_bullet_controller_t::enemy_pool].bullets) {
                w.shells |= b.descriptor == kind(*controller, 2);
                w.rings |= b.descriptor == kind(*controller, 4);
            }
        if (const auto* chain = find<kdr_kukac_t>("chain")) {
            w.worm_segments = std::max(w.worm_segments, chain->segments.size());
            const auto* worm = find<spline_enemy_t>("worm");
            if (worm && worm->spline_state == spline_enemy_t::spline_flying && chain->segment_positions.size() > 1)
                w.worm_trail = std::max(w.worm_trail, length(chain->segment_positions.back() - chain->segment_positions[0]));
        }
        if (const auto* debris = find<kdr_aaramlatos_szemeet_t>("debris"))
            w.debris_state = std::max(w.debris_state, int(debris->state));
        for (const spawned_entity_t& s : stage.spawned.entries)
            w.powerups += s.entity && s.entity->is_kind_of(kdr_powerup_t::static_class_index()) && s.entity->is_active();

        if (auto* boss = find<spline_enemy_t>("boss")) {
            w.boss_flew |= boss->spline_state == spline_enemy_t::spline_flying;
            if (boss->spline_state == spline_enemy_t::spline_flying)
                w.boss_bullets_flat |= !controller || !controller->bullets_3d;
            for (const char* gun : {"ring", "split"}) {
                const auto* e = static_cast<const kdr_bullet_emitter_t*>(boss->find_by_name(gun));
                w.boss_fired |= e && e->run_state == 1;
            }
            w.boss_killed |= boss->has_flag(kelodrav_enemy_t::killed);
            if (w.boss_killed && w.path_at_kill < 0.0f && current_camera)
                w.path_at_kill = current_camera->state.path_time;
        }
        if (const auto* gate = find<kdr_door_t>("gate"))
            w.door_state = std::max(w.door_state, int(gate->run.state));
        // The furthest the camera came: once the stage has ended, its HUD carries out the end.
        if (current_camera)
            w.path_after = std::max(w.path_after, current_camera->state.path_time);
        w.last_checkpoint = std::max(w.last_checkpoint, stage.last_checkpoint);
        if (const entity_t* end = stage.find_by_name("stage_end"))
            w.stage_ended |= end->is_active();
    }

    static void expect_clean_device() {
        const platform::gpu_counters_t& gpu = qorrender::device()->counters();
        EXPECT_EQ(gpu.refused, 0u);
        EXPECT_EQ(gpu.misuses, 0u) << gpu.misuse_summary();
    }

    scratch_folder_t folder_{"default_stage"};
    working_folder_t inside_{folder_.path()};
    std::unique_ptr<default_content_engine_t> engine_;
    application_t* app_ = nullptr;
    main_loop_state_t loop_;
};

TEST_F(DefaultStage, TheArcadeStagePlaysEveryElementThroughToTheBossAndItsEnd) {
    start_arcade();
    stage_watch_t w;
    ASSERT_TRUE(play(w));
    kelodrav_scene_t* stage = current_stage;
    EXPECT_EQ(stage->name, stringhash("stage_reef"));

    // The path, its checkpoints (the start and two more) and its keyframes: fog, light and bloom.
    EXPECT_EQ(stage->checkpoint_count, 3);
    EXPECT_EQ(w.last_checkpoint, 2);
    EXPECT_EQ(stage->keyframe_triggers.size(), 3u);
    for (const auto& [cls, list] : stage->keyframe_triggers)
        EXPECT_GE(list.triggers.size(), 2u) << cls;
    // The stage's music, the boss's from its warning on, and the fanfare once the boss is down.
    for (const char* sound : {"music", "boss_music", "clear_music"})
        EXPECT_TRUE(w.sounds.count(stringhash(sound).value)) << sound;
    EXPECT_FALSE(stage->mesh_colliders.empty()) << "the reef is solid";

    // Three waves: every member flew in and fired, their bullets filled the screen, the pilot shot some.
    ASSERT_EQ(w.waves.size(), 3u);
    int kills = 0;
    for (const stage_watch_t::wave_t& wave : w.waves) {
        EXPECT_GE(wave.members, 4) << &wave - w.waves.data();
        EXPECT_EQ(int(wave.flown.size()), wave.members) << &wave - w.waves.data();
        EXPECT_EQ(int(wave.fired.size()), wave.members) << &wave - w.waves.data();
        EXPECT_GT(wave.most_enemy_bullets, 5u) << &wave - w.waves.data();
        kills += wave.kills;
    }
    EXPECT_GT(kills, 0);
    EXPECT_GT(w.most_player_bullets, 10u);

    // The mine woke, homed and moved; the cannon fought, tilted on the waves and fired shells that burst
    // into rings; the worm trailed its seven segments; the debris drifted through.
    EXPECT_TRUE(w.mine_homed);
    EXPECT_GT(w.mine_travel, 1.0f);
    EXPECT_GE(w.cannon_state, int(kdr_cannon_t::active));
    EXPECT_GT(w.cannon_tilt, 0.005f) << "bobbing on the waves";
    EXPECT_TRUE(w.shells);
    EXPECT_TRUE(w.rings);
    EXPECT_EQ(w.worm_segments, 7u);
    EXPECT_GT(w.worm_trail, 20.0f);
    EXPECT_EQ(w.debris_state, int(kdr_aaramlatos_szemeet_t::finished));

    // Kills dropped power-ups, the score grew.
    EXPECT_GT(w.powerups, 0);
    EXPECT_GT(kdr_global_data->score, 0);

    // The camera halted for the boss behind the gate, the boss fought and fell, the gate opened, the
    // camera flew on, and the stage ended.
    EXPECT_TRUE(w.boss_flew);
    EXPECT_FALSE(w.boss_bullets_flat) << "among the rocks the bullets are drawn 3D";
    EXPECT_TRUE(w.boss_fired);
    EXPECT_TRUE(w.boss_killed);
    EXPECT_EQ(w.door_state, int(door_open));
    // The camera stood behind the gate while the boss fought, and flew on once it opened (soon after,
    // the stage's end fades the HUD out and the evaluation holds the stage).
    EXPECT_GT(w.path_after, w.path_at_kill + 1.0f);
    EXPECT_TRUE(w.stage_ended);
    EXPECT_EQ(stage->game_over, 0) << "the pilot's clock held";

    expect_clean_device();
}

// Boss training starts the reef's boss at its checkpoint, past the trigger that turns the bullets 3D on
// the way there: the checkpoint fires it again at a start there, so the boss looks as it does in arcade.
TEST_F(DefaultStage, BossTrainingDrawsTheBossesBulletsAsArcadeDoes) {
    kdr_global_data_t& g = *kdr_global_data;
    g.game_mode = 0;
    g.start_new_game(-1, -1, 1);
    ASSERT_EQ(g.arcade_stage, 1);
    ASSERT_EQ(g.start_checkpoint, 2);
    g.start_play();
    for (int n = 0; n < 2; ++n)
        ASSERT_TRUE(main_loop_step(*app_, loop_));
    ASSERT_TRUE(current_stage && current_camera);
    EXPECT_GE(current_camera->state.path_time, 50.0f);
    const kdr_bullet_controller_t* controller = current_stage->get_bullet_controller();
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->bullets_3d);
    for (const auto& pool : controller->pools)
        EXPECT_STREQ(pool.material_name, "kdrbullet_3d.mtl");
    expect_clean_device();
}

// The stage's document with faults a content author may make: the effect every kill clones and the
// primary drop are missing, a wave has no members and another no time to give, and a drop chance is
// negative. It plays through, as the stage's own decisions say.
TEST_F(DefaultStage, ADamagedCopyOfTheStagePlaysWithoutAFault) {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    ASSERT_TRUE(memfile_find_path("scenes/stage_reef.bson", &bytes, &size));
    std::unique_ptr<json_object_t> document = json_read_bson(bytes.get(), size);
    ASSERT_TRUE(document && document->size() == 1);
    json_object_t* scene = document->members[0].value.object();
    ASSERT_TRUE(scene);
    json_value_t* child = scene->find(stringhash("child"));
    ASSERT_TRUE(child && child->object());
    std::vector<json_member_t>& members = child->object()->members;
    auto named = [&members](const char* name) {
        return std::find_if(members.begin(), members.end(), [name](const json_member_t& m) {
            const json_value_t* n = m.value.object() ? m.value.object()->find(stringhash("name")) : nullptr;
            return n && n->string() && *n->string() == name;
        });
    };
    for (const char* gone : {"fx_explosion", "powerup_primary"}) {
        ASSERT_NE(named(gone), members.end()) << gone;
        members.erase(named(gone));
    }
    named("powerup_subweapon")->value.object()->get_or_add(stringhash("chance")).set_int(-30);
    for (const char* key : {"maxtimebonus", "maxtimebonus_easy", "maxtimebonus_normal"})
        named("wave2")->value.object()->get_or_add(stringhash(key)).set_float(0.0f);
    json_member_t empty_wave{stringhash("enemy_wave_t"), {}};
    json_object_t& wave0 = empty_wave.value.make_object();
    wave0.get_or_add(stringhash("name")).set_string("wave0");
    wave0.get_or_add(stringhash("maxtimebonus")).set_int(0);
    members.insert(members.begin(), empty_wave);

    // Beside the content, where the loader looks after the file table.
    std::vector<uint8_t> out;
    ASSERT_TRUE(json_write_bson(*document, out));
    std::filesystem::create_directories(folder_.path("scenes"));
    std::ofstream(folder_.path("scenes/stage_damaged.bson"), std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    kdr_global_data->stages = {"scenes/prologue", "scenes/stage_damaged"};

    start_arcade();
    stage_watch_t w;
    ASSERT_TRUE(play(w));
    kelodrav_scene_t* stage = current_stage;
    EXPECT_EQ(stage->name, stringhash("stage_reef"));
    // The drop table counts the negative weight as none: the time pick-up takes every slot.
    EXPECT_EQ(stage->powerup_prototype(1), nullptr);
    EXPECT_EQ(std::count(std::begin(stage->drop_table), std::end(stage->drop_table), 2), 0);
    EXPECT_EQ(std::count(std::begin(stage->drop_table), std::end(stage->drop_table), 4), 100);
    EXPECT_EQ(w.waves.size(), 4u);
    EXPECT_GT(w.waves[2].kills, 0) << "a wave without time still counts its kills";
    EXPECT_TRUE(w.boss_killed);
    EXPECT_TRUE(w.stage_ended);
    expect_clean_device();
}

} // namespace
