// The entity savers: a round trip per class (save, change every field, restore, saved again equal) with
// the width of each record, the chains of records, and the savers' fix-ups.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Game/Actors/Bullets/bullet_action.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Bullets/powerup.h"
#include "Game/Actors/Bullets/tracer_entity.h"
#include "Game/Actors/Enemies/cannon.h"
#include "Game/Actors/Enemies/homing_mine.h"
#include "Game/Actors/Enemies/spline_enemy.h"
#include "Game/Actors/Paths/debris_stream.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/savers.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/CameraTriggers/trigger.h"
#include "Game/World/CameraTriggers/wobble_cameras.h"
#include "Game/World/Machinery/arm_hatch.h"
#include "Game/World/Machinery/body_rotator.h"
#include "Game/World/Machinery/door.h"
#include "Game/World/Machinery/rotator.h"
#include "Render/model_file.h"
#include "Render/particles.h"
#include "Render/resources.h"
#include "support/model_load.h"
#include "support/stage_fixture.h"

namespace {

std::vector<uint8_t> scratch(16 << 20);

// What the saver of one class (the chain's, when `chain`) writes for the entity now.
std::vector<uint8_t> record(entity_t* e, uint32_t class_index, bool chain = false) {
    snapshot_ring.stream = {scratch.data(), 0, int32_t(scratch.size()), false};
    if (chain)
        save_entity_records(e);
    else
        snapshot_ring.savers[class_index]->save(e);
    EXPECT_FALSE(snapshot_ring.stream.failed);
    return {scratch.begin(), scratch.begin() + snapshot_ring.stream.cursor};
}

void restore(entity_t* e, uint32_t class_index, std::vector<uint8_t> bytes, bool chain = false) {
    snapshot_ring.stream = {bytes.data(), 0, int32_t(bytes.size()), false};
    begin_restore_fixups();
    if (chain)
        restore_entity_records(e);
    else
        snapshot_ring.savers[class_index]->restore(e);
    end_restore_fixups();
    EXPECT_FALSE(snapshot_ring.stream.failed);
    EXPECT_EQ(snapshot_ring.stream.cursor, int32_t(bytes.size())) << "a restore reads what its save wrote";
}

// Models of these tests live in a level of their own, released at the end of each test.
constexpr uint32_t model_level = 3;

// A model "root" with the nodes given as {name, parent index}, parents before children.
void load_nodes_model(const char* name, std::initializer_list<std::pair<const char*, uint32_t>> nodes) {
    model_file_t f;
    f.nodes.resize(1);
    f.nodes[0].name = "root";
    for (const auto& [node_name, parent] : nodes) {
        model_file_node_t node;
        node.name = node_name;
        node.parent = parent;
        f.nodes.push_back(node);
    }
    for (size_t i = f.nodes.size(); i-- > 1;)
        f.nodes[f.nodes[i].parent].subtree += f.nodes[i].subtree;
    load_model_file(stringhash(name), f, model_level);
    ASSERT_NE(qor3d::find_model(stringhash(name)), nullptr) << name;
}

template <class T>
void fill(T& run, uint8_t byte) {
    std::memset(static_cast<void*>(&run), byte, sizeof run);
}

struct case_t {
    const char* json;     // the entity, a child of the stage named "e"
    uint32_t (*class_index)();
    size_t width;
    std::function<void(entity_t*)> change;
};

} // namespace

TEST(Savers, EachClassComesBackFromItsRecordOfItsWidth) {
    const std::vector<case_t> cases = {
        {R"("kelodrav_camera_t": {"name": "e"})", kelodrav_camera_t::static_class_index, 108,
         [](entity_t* e) { fill(static_cast<kelodrav_camera_t*>(e)->state, 0x3D); }},
        {R"("kdr_handycam_t": {"name": "e"})", kdr_handycam_t::static_class_index, 84,
         [](entity_t* e) { fill(static_cast<kdr_handycam_t*>(e)->state, 0x3D); }},
        {R"("kdr_game_camera_t": {"name": "e"})", kdr_game_camera_t::static_class_index, 28,
         [](entity_t* e) { fill(static_cast<kdr_game_camera_t*>(e)->state, 0x3D); }},
        {R"("kdr_trigger_t": {"name": "e"})", kdr_trigger_t::static_class_index, 6,
         [](entity_t* e) {
             auto& r = static_cast<kdr_trigger_t*>(e)->run;
             r.countdown = 3.0f;
             r.delay_pending = 1;
             r.fired = 1;
         }},
        {R"("kdr_door_t": {"name": "e"})", kdr_door_t::static_class_index, 13,
         [](entity_t* e) {
             auto& r = static_cast<kdr_door_t*>(e)->run;
             r = {2, 1.0f, 2.0f, 3.0f};
         }},
        {R"("hangarkezelo_t": {"name": "e"})", hangarkezelo_t::static_class_index, 5,
         [](entity_t* e) { static_cast<hangarkezelo_t*>(e)->run = {hatch_firing, 4.0f}; }},
        {R"("egesz_forgato_t": {"name": "e"})", egesz_forgato_t::static_class_index, 13,
         [](entity_t* e) { static_cast<egesz_forgato_t*>(e)->run = {3, 1.0f, 2.0f, 3.0f}; }},
        {R"("raketa_hangar_forgato_t": {"name": "e"})", raketa_hangar_forgato_t::static_class_index, 6,
         [](entity_t* e) { static_cast<raketa_hangar_forgato_t*>(e)->run = {arm_rocket_phase, arm_laser_phase, 5.0f}; }},
        {R"("kelodrav_enemy_t": {"name": "e"})", kelodrav_enemy_t::static_class_index, 14,
         [](entity_t* e) {
             auto* x = static_cast<kelodrav_enemy_t*>(e);
             x->current_hp = 77.0f;
             x->enemy_flags = 0x2A5;
         }},
        {R"("kdr_homing_mine_t": {"name": "e"})", kdr_homing_mine_t::static_class_index, 36,
         [](entity_t* e) {
             auto* x = static_cast<kdr_homing_mine_t*>(e);
             x->mine_state = 2;
             x->life_time = 1.0f;
             x->velocity = {1.0f, 2.0f, 3.0f};
             x->countdown = 4.0f;
             x->local_matrix.translation() = {5.0f, 6.0f, 7.0f};
         }},
        {R"("spline_enemy_t": {"name": "e"})", spline_enemy_t::static_class_index, 6,
         [](entity_t* e) {
             auto* x = static_cast<spline_enemy_t*>(e);
             x->spline_time = 2.5f;
             x->spline_state = spline_enemy_t::spline_finishing;
         }},
        {R"("kdr_cannon_t": {"name": "e"})", kdr_cannon_t::static_class_index, 8,
         [](entity_t* e) {
             auto* x = static_cast<kdr_cannon_t*>(e);
             x->cannon_state = kdr_cannon_t::finishing;
             x->cannon_time = 9.0f;
         }},
        {R"("kdr_tracer_entity_t": {"name": "e"})", kdr_tracer_entity_t::static_class_index, 1 + 2068,
         [](entity_t* e) {
             auto* x = static_cast<kdr_tracer_entity_t*>(e);
             x->countdown = 12;
             x->tracer.ring.count = 3;
             x->tracer.ring.head = 7;
             x->tracer.ring.nodes[8].life = 0.5f;
             x->tracer.ring.fade = 1.0f;
             x->tracer.attached = 0;
         }},
        {R"("kelodrav_player_t": {"name": "e"})", kelodrav_player_t::static_class_index, 85,
         [](entity_t* e) {
             auto* p = static_cast<kelodrav_player_t*>(e);
             p->move_duration = 2.0f;
             p->move_time_left = 1.0f;
             p->move_start = {1.0f, 2.0f};
             p->move_target = {3.0f, 4.0f};
             p->playfield_pos = {5.0f, 6.0f};
             p->frame_velocity = {0.1f, 0.2f};
             p->roll = 0.3f;
             p->roll_target = 0.4f;
             p->invulnerability_left = 0.5f;
             p->blink_flash = 0.25f;
             p->current_accel_rate = 0.7f;
             p->shot_counter = 3;
             p->input_vector = {0.6f, -0.8f};
             p->vibration_time = 0.9f;
             p->vibration_strength = 1.0f;
             p->secondary_state = 2;
             p->invulnerability_effect = entity_ref_t<entity_t>(p->parent); // an entity that is there
         }},
        // Only what the pick-up's play changes beside its drift: the pull's speed and the first ship's
        // circle left.
        {R"("kdr_powerup_t": {"name": "e"})", kdr_powerup_t::static_class_index, 33,
         [](entity_t* e) {
             auto* p = static_cast<kdr_powerup_t*>(e);
             p->magnet_speed = 0.75f;
             p->left_first_ship = true;
         }},
    };
    for (const case_t& c : cases) {
        stage_fixture_t fixture(c.json);
        ASSERT_NE(fixture.stage, nullptr) << c.json;
        entity_t* e = fixture.stage->find_by_name("e");
        ASSERT_NE(e, nullptr) << c.json;
        const uint32_t cls = c.class_index();
        ASSERT_NE(snapshot_ring.savers[cls], nullptr) << c.json;
        const std::vector<uint8_t> before = record(e, cls);
        EXPECT_EQ(before.size(), c.width) << c.json;
        c.change(e);
        const std::vector<uint8_t> changed = record(e, cls);
        EXPECT_NE(changed, before) << c.json;
        restore(e, cls, before);
        EXPECT_EQ(record(e, cls), before) << c.json;
        // Applying it twice gives one state.
        restore(e, cls, before);
        EXPECT_EQ(record(e, cls), before) << c.json;
    }
}

// A pick-up a hit throws out of the ship has not left the ship's circle yet; rewound to then, it has
// not again (else the ship would collect it at once), and a pull comes back at the speed it had.
TEST(Savers, APickUpComesBackInsideTheShipsCircleAndAtItsPullsSpeed) {
    stage_fixture_t fixture(R"("kdr_powerup_t": {"name": "p"})");
    auto* p = fixture.find<kdr_powerup_t>("p");
    ASSERT_NE(p, nullptr);
    const uint32_t cls = kdr_powerup_t::static_class_index();
    struct row_t {
        bool left;
        float speed;
    } rows[] = {{false, 0.0f}, {true, 0.5f}};
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.left);
        p->left_first_ship = r.left;
        p->magnet_speed = r.speed;
        const std::vector<uint8_t> saved = record(p, cls);
        p->left_first_ship = !r.left;
        p->magnet_speed = 3.0f;
        restore(p, cls, saved);
        EXPECT_EQ(p->left_first_ship, r.left);
        EXPECT_EQ(p->magnet_speed, r.speed);
    }
}

// A stage that never began holds no timers, and no room for them: its record and its restore copy
// nothing (and read nothing from no memory).
TEST(Savers, AStageWithoutTimersWritesAndReadsAnEmptyList) {
    stage_fixture_t fixture;
    kelodrav_scene_t* s = fixture.stage;
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->script_timers.capacity(), 0u);
    const uint32_t cls = kelodrav_scene_t::static_class_index();
    const std::vector<uint8_t> saved = record(s, cls);
    EXPECT_EQ(saved.size(), 4 + 4 + 4 + 4 + 5 + 4 + 4 + 4u);
    s->script_timers.push_back({1.0f, 2, 3});
    restore(s, cls, saved);
    EXPECT_TRUE(s->script_timers.empty());
    std::vector<kelodrav_scene_t::script_timer_t>().swap(s->script_timers);
    restore(s, cls, saved);
    EXPECT_EQ(record(s, cls), saved);
}

// Chains: one record per saved class, most derived first.
TEST(Savers, AChainWritesTheMostDerivedRecordFirst) {
    stage_fixture_t fixture(R"("kdr_cannon_t": {"name": "c"}, "kdr_homing_mine_t": {"name": "m"})");
    for (const char* name : {"c", "m"}) {
        entity_t* e = fixture.stage->find_by_name(name);
        std::vector<uint8_t> parts;
        for (uint32_t cls : {e->class_index(), kelodrav_enemy_t::static_class_index(), model_t::static_class_index()}) {
            const std::vector<uint8_t> r = record(e, cls);
            parts.insert(parts.end(), r.begin(), r.end());
        }
        EXPECT_EQ(record(e, 0, true), parts) << name;
    }
    // A model playing nothing and without nodes writes its mode alone.
    EXPECT_EQ(record(fixture.stage->find_by_name("c"), model_t::static_class_index()).size(), 1u);
}

// The particles come back to the count saved; the rotator's parent takes the saved orientation and stays
// where it is.
TEST(Savers, ParticlesAreResizedAndTheRotatorsParentKeepsItsPosition) {
    stage_fixture_t fixture(R"("particle_system_t": {"name": "p"},
                               "folder_t": {"name": "turned", "child": {"kdr_rotate_t": {"name": "r"}}})");
    fixture.activate();
    auto* p = fixture.find<particle_system_t>("p");
    p->object.particles.resize(3);
    p->object.particles[1].life = 2.0f;
    const uint32_t pcls = particle_system_t::static_class_index();
    const std::vector<uint8_t> saved = record(p, pcls);
    EXPECT_EQ(saved.size(), 4 + 36 + 4 + 3 * 72u);
    p->object.particles.resize(10);
    restore(p, pcls, saved);
    ASSERT_EQ(p->object.particles.size(), 3u);
    EXPECT_EQ(p->object.particles[1].life, 2.0f);

    entity_t* turned = fixture.stage->find_by_name("turned");
    entity_t* r = fixture.stage->find_by_name("r");
    float4x4 pose = float4x4::identity_matrix();
    pose.axis(0) = {0.0f, 1.0f, 0.0f};
    pose.axis(1) = {-1.0f, 0.0f, 0.0f};
    pose.translation() = {9.0f, 9.0f, 9.0f};
    turned->set_world_matrix(pose);
    const uint32_t rcls = kdr_rotate_t::static_class_index();
    const std::vector<uint8_t> bytes = record(r, rcls);
    EXPECT_EQ(bytes.size(), 20 + 64u);
    float4x4 moved = float4x4::identity_matrix();
    moved.translation() = {1.0f, 2.0f, 3.0f};
    turned->set_world_matrix(moved);
    restore(r, rcls, bytes);
    const float4x4& w = turned->get_world_matrix();
    EXPECT_EQ(w.axis(0).y, 1.0f);
    EXPECT_EQ(w.axis(1).x, -1.0f);
    EXPECT_EQ(w.translation().x, 1.0f);
    EXPECT_EQ(w.translation().z, 3.0f);
}

// The pools come back with their records; every ribbon of the present goes back to the controller before
// the records go, and each saved ribbon takes a slot again.
TEST(Savers, TheBulletPoolsReturnTheirRibbonsAndTakeSlotsForTheSavedOnes) {
    stage_fixture_t fixture(stage_fixture_t::bullet_controller() +
                            R"(, "kdr_bullet_descriptor_t": {"name": "traced", "tracer_params.tracer": true})");
    fixture.activate();
    kdr_bullet_controller_t* c = fixture.stage->get_bullet_controller();
    ASSERT_NE(c, nullptr);
    const kdr_bullet_descriptor_t* d = fixture.find<kdr_bullet_descriptor_t>("traced");
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 5; ++i) {
        kdr_bullet_t* b = fixture.add_bullet(kdr_bullet_controller_t::enemy_pool, {float(i), 0.0f}, {float(i), 1.0f});
        b->descriptor = d;
        b->set_tracer(c->allocate_tracer(d->tracer_block(false)));
        b->tracer->add_point({float(i), 0.0f, 0.0f});
    }
    fixture.add_bullet(kdr_bullet_controller_t::player_pool, {0.0f, 0.0f}, {1.0f, 1.0f});
    const uint32_t cls = kdr_bullet_controller_t::static_class_index();
    const std::vector<uint8_t> saved = record(c, cls);
    EXPECT_EQ(saved.size(), 4 + 5 * (kdr_bullet_saved_run_size + 2068) + 4 + kdr_bullet_saved_run_size);
    const uint32_t in_use = c->tracers_in_use;
    for (int k = 0; k < 3; ++k) {
        restore(c, cls, saved);
        EXPECT_EQ(c->tracers_in_use, in_use) << "restore " << k;
        EXPECT_EQ(c->pools[0].bullets.size(), 5u);
        EXPECT_EQ(c->pools[1].bullets.size(), 1u);
        EXPECT_EQ(c->pools[0].bullets[3].pos.x, 3.0f);
        ASSERT_NE(c->pools[0].bullets[3].tracer, nullptr);
        EXPECT_EQ(c->pools[0].bullets[3].tracer->node_count(), 1u);
        EXPECT_EQ(record(c, cls), saved);
    }
}

// A record's action stack is saved only while it runs a pattern: the record running one gets its stack
// back, one without comes back with an empty stack, whatever stale frames it held.
TEST(Savers, ABulletsActionStackComesBackOnlyWithItsPattern) {
    stage_fixture_t fixture(stage_fixture_t::bullet_controller() +
                            R"(, "kdr_bullet_action_container_t": {"name": "pattern", "repeat_count": 0})");
    fixture.activate();
    kdr_bullet_controller_t* c = fixture.stage->get_bullet_controller();
    const auto* pattern = fixture.find<kdr_bullet_action_t>("pattern");
    ASSERT_TRUE(c && pattern);
    kdr_bullet_t* running = fixture.add_bullet(kdr_bullet_controller_t::enemy_pool, {0.0f, 0.0f}, {1.0f, 0.0f});
    running->bind_action(pattern);
    running->depth = 1;
    running->frames[1].repeat = 3;
    running->frames[1].child = pattern;
    kdr_bullet_t* plain = fixture.add_bullet(kdr_bullet_controller_t::enemy_pool, {2.0f, 0.0f}, {3.0f, 0.0f});
    plain->frames[2].wait = 9;
    const uint32_t cls = kdr_bullet_controller_t::static_class_index();
    const std::vector<uint8_t> saved = record(c, cls);
    // The running one's last direction and speed fired go with its stack.
    EXPECT_EQ(saved.size(), 4 + 2 * kdr_bullet_saved_run_size + 2 * sizeof(float) + sizeof running->frames + 4);

    c->pools[0].bullets[0].frames[1].repeat = 0;
    c->pools[0].bullets[1].frames[2].wait = 4;
    restore(c, cls, saved);
    const kdr_bullet_t& back = c->pools[0].bullets[0];
    EXPECT_EQ(back.frames[1].repeat, 3);
    EXPECT_EQ(back.frames[1].child.ptr, pattern);
    EXPECT_EQ(back.depth, 1);
    EXPECT_EQ(c->pools[0].bullets[1].frames[2].wait, 0) << "no pattern, no stack";
    EXPECT_EQ(back.pool, &c->pools[0]) << "a pool's record points at the pool";
    EXPECT_EQ(record(c, cls), saved);
}

// The cannon's record comes before the enemy's: the geometry it shows follows the dead flag the cannon
// has before the enemy record restores the flags, so a snapshot of the intact cannon applied to the
// shot-down one shows the damage until it is applied again.
TEST(Savers, TheCannonShowsItsGeometryFromTheFlagsItHeldBefore) {
    load_nodes_model("models/saver_cannon", {{"ep01", 0}, {"barrel", 1}, {"damaged01", 0}, {"wreck", 3}});
    {
        stage_fixture_t fixture(R"("kdr_cannon_t": {"name": "c", "object": "models/saver_cannon", "manual": true})");
        fixture.activate();
        auto* c = fixture.find<kdr_cannon_t>("c");
        ASSERT_NE(c, nullptr);
        const model_data_t& m = c->model;
        ASSERT_EQ(m.nodes.size(), 5u);
        // Intact shows ep01 and its barrel; damaged shows damaged01 and its wreck.
        auto intact_shown = [&] {
            return !m.nodes[1].hidden() && !m.nodes[2].hidden() && m.nodes[3].hidden() && m.nodes[4].hidden();
        };
        auto damage_shown = [&] {
            return m.nodes[1].hidden() && m.nodes[2].hidden() && !m.nodes[3].hidden() && !m.nodes[4].hidden();
        };
        ASSERT_TRUE(intact_shown());
        const std::vector<uint8_t> alive = record(c, 0, true);
        // Shot down: dead, the damage shown.
        c->set_flag(kelodrav_enemy_t::dead, true);
        c->model.hide_subtree(1);
        c->model.show_subtree(3);
        const std::vector<uint8_t> dead = record(c, 0, true);

        restore(c, 0, alive, true);
        EXPECT_FALSE(c->has_flag(kelodrav_enemy_t::dead));
        EXPECT_TRUE(damage_shown()) << "shown from the dead flag held before the enemy record";
        restore(c, 0, alive, true);
        EXPECT_TRUE(intact_shown()) << "applied again, from the restored flags";

        restore(c, 0, dead, true);
        EXPECT_TRUE(c->has_flag(kelodrav_enemy_t::dead));
        EXPECT_TRUE(intact_shown());
        restore(c, 0, dead, true);
        EXPECT_TRUE(damage_shown());
        EXPECT_EQ(record(c, 0, true), dead);
    }
    qor3d::release_resources(model_level);
}

// A running debris stream files every copy of its mesh in the render world's model list; a record of
// any other mode takes them out. The pieces come back to their places along the path.
TEST(Savers, ARunningDebrisStreamFilesItsCopiesInTheMainRenderList) {
    // Two nodes with geometry under the root: the pieces take 30 copies.
    model_file_t f;
    f.nodes.resize(3);
    f.nodes[0].name = "root";
    f.nodes[0].subtree = 3;
    for (size_t i = 1; i < 3; ++i) {
        f.nodes[i].name = i == 1 ? "a" : "b";
        f.nodes[i].parent = 0;
        f.nodes[i].mesh.emplace();
        f.nodes[i].mesh->bounds.min = {-1, -1, -1};
        f.nodes[i].mesh->bounds.max = {1, 1, 1};
    }
    load_model_file(stringhash("models/saver_debris"), f, model_level);
    ASSERT_NE(qor3d::find_model(stringhash("models/saver_debris")), nullptr);
    {
        stage_fixture_t fixture(R"("qor_path_t": {"name": "path", "path": {"keys": [
            {"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}]},
            "child": {"kdr_aaramlatos_szemeet_t": {"name": "s", "spawn_time": -1,
                      "szemet_egy_objektum": "models/saver_debris"}}})");
        fixture.hold_ships();
        fixture.activate();
        auto* d = fixture.find<kdr_aaramlatos_szemeet_t>("s");
        ASSERT_NE(d, nullptr);
        fixture.update();
        ASSERT_EQ(d->state, kdr_aaramlatos_szemeet_t::running);
        ASSERT_GT(d->copy_count, 1);
        const model_render_list_t* main = &fixture.app->render_world.models;
        auto listed = [&] {
            int n = 0;
            for (const model_data_t& m : d->copies)
                n += m.render_list == main ? 1 : 0;
            return n;
        };
        ASSERT_EQ(listed(), d->copy_count);
        const uint32_t cls = kdr_aaramlatos_szemeet_t::static_class_index();
        const std::vector<uint8_t> running = record(d, cls);
        EXPECT_EQ(running.size(), 4 + size_t(d->piece_count) * 8);
        const float path_time = d->pieces[5].path_time;

        d->state = kdr_aaramlatos_szemeet_t::finished;
        const std::vector<uint8_t> finished = record(d, cls);
        EXPECT_EQ(finished.size(), 4u);
        restore(d, cls, finished);
        EXPECT_EQ(listed(), 0);

        d->pieces[5].path_time = path_time + 1.0f;
        restore(d, cls, running);
        EXPECT_EQ(d->state, kdr_aaramlatos_szemeet_t::running);
        EXPECT_EQ(listed(), d->copy_count);
        EXPECT_EQ(d->pieces[5].path_time, path_time);
        EXPECT_EQ(record(d, cls), running);
        // Applied twice: each copy is filed once.
        restore(d, cls, running);
        size_t filed = 0;
        for (const model_data_t* m : *main)
            filed += m >= &d->copies[0] && m < &d->copies[0] + kdr_aaramlatos_szemeet_t::max_copies ? 1 : 0;
        EXPECT_EQ(filed, size_t(d->copy_count));
    }
    qor3d::release_resources(model_level);
}
