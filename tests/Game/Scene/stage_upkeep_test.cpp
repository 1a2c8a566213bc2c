#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/property_types.h"
#include "Game/World/GlobalData/global_data.h"
#include "support/matrix_expect.h"
#include "support/stage_fixture.h"

// Counts what the stage does to it; finishes when told; spawns the stage's "effect" every update when told.
class upkeep_probe_t : public entity_t {
    KD_ENTITY_CLASS(upkeep_probe_t)
public:
    // A spawned effect follows this probe's first child, when it has one.
    void update() override {
        ++updates;
        if (!spawn_each_update || !current_stage)
            return;
        entity_t* effect = current_stage->spawn_clone(current_stage->find_by_name("effect"), float4x4::identity_matrix());
        effect->parent = first_child;
    }
    // Stops the stage from its own activation or deactivation when told (once: the stop deactivates it
    // again while its first deactivation runs).
    // Spawns a clone of the stage's "chain" as it activates, when told, while the budget lasts.
    void on_activated() override {
        if (stop_stage_on_activate && current_stage)
            current_stage->handle_message(name_hash("deactivate"), nullptr);
        if (spawn_chain_on_activate && chain_budget > 0 && current_stage) {
            --chain_budget;
            current_stage->spawn_clone(current_stage->find_by_name("chain"), float4x4::identity_matrix());
        }
    }
    void on_deactivated() override {
        ++deactivated_total;
        if (stop_stage_on_deactivate && !stopped_stage && current_stage) {
            stopped_stage = true;
            current_stage->handle_message(name_hash("deactivate"), nullptr);
        }
    }
    bool is_finished() override { return finished != 0; }

    static inline int deactivated_total = 0;
    static inline int chain_budget = 0;
    int updates = 0;
    bool stopped_stage = false;
    uint8_t finished = 1;
    uint8_t spawn_each_update = 0;
    uint8_t stop_stage_on_activate = 0;
    uint8_t stop_stage_on_deactivate = 0;
    uint8_t spawn_chain_on_activate = 0;
};
KD_ENTITY_FACTORY(upkeep_probe_t, entity_t, nullptr) {
    add_bool_property(this, "finished", &upkeep_probe_t::finished);
    add_bool_property(this, "spawn_each_update", &upkeep_probe_t::spawn_each_update);
    add_bool_property(this, "stop_stage_on_activate", &upkeep_probe_t::stop_stage_on_activate);
    add_bool_property(this, "stop_stage_on_deactivate", &upkeep_probe_t::stop_stage_on_deactivate);
    add_bool_property(this, "spawn_chain_on_activate", &upkeep_probe_t::spawn_chain_on_activate);
}

namespace {

// Prototypes kept inactive in the stage: "effect" (a probe with a probe child), "busy" (one whose child
// has not finished), "spawner" (spawns an effect that follows its child every update), and two that queue
// a clone of themselves as they activate: "chain" (a probe) and "self_cloner" (holds a cloner of itself
// that never stops); and clones that
// stop the stage from their own code: at their first update a message trigger ("stopper"), a range
// trigger around the first ship ("range_stopper") and a collider that player fire hits ("hit_stopper");
// two overlapping sensors ("sensor_stopper") at the stage's sensor pass; and a probe's child as it is
// activated ("activation_stopper") or deactivated ("deactivation_stopper").
constexpr const char* prototypes = R"("folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
    "upkeep_probe_t": {"name": "effect", "child": {"upkeep_probe_t": {"name": "spark"}}},
    "upkeep_probe_t": {"name": "busy", "child": {"upkeep_probe_t": {"name": "smoke", "finished": false}}},
    "upkeep_probe_t": {"name": "spawner", "spawn_each_update": true, "child": {"upkeep_probe_t": {"name": "nozzle"}}},
    "upkeep_probe_t": {"name": "chain", "spawn_chain_on_activate": true},
    "folder_t": {"name": "self_cloner", "child": {"cloner_t": {"prototype_names": ["self_cloner"], "lifetime": -1}}},
    "kdr_message_trigger_t": {"name": "stopper", "trigger_on_activate": true, "receivers": ["scene_entity", "stage"],
                              "message": "deactivate"},
    "kdr_message_range_trigger_t": {"name": "range_stopper", "in.receivers": ["scene_entity", "stage"],
                                    "in.message": "deactivate"},
    "kdr_sphere_collider_t": {"name": "hit_stopper", "kellebulletmessage": true, "message": "deactivate",
                              "receivers": ["stage", "stage"], "spheres": [{"center": [0, 0, 0], "radius": 1}]},
    "kdr_sphere_sensor_t": {"name": "sensor_stopper", "receiver": "stage", "message": "deactivate", "radius": 1},
    "upkeep_probe_t": {"name": "activation_stopper", "child": {"upkeep_probe_t": {"stop_stage_on_activate": true},
                                                               "upkeep_probe_t": {}}},
    "upkeep_probe_t": {"name": "deactivation_stopper", "child": {"upkeep_probe_t": {"stop_stage_on_deactivate": true},
                                                                 "upkeep_probe_t": {}}}}})";

class StageUpkeep : public ::testing::Test {
protected:
    void SetUp() override {
        fixture = std::make_unique<stage_fixture_t>(std::string(prototypes) + ", " + stage_fixture_t::bullet_controller());
        stage = fixture->stage;
        fixture->activate();
    }
    entity_t* prototype(const char* name) const { return stage->find_by_name(name); }
    upkeep_probe_t* spawn(const char* name, const float4x4& at = float4x4::identity_matrix()) {
        return static_cast<upkeep_probe_t*>(stage->spawn_clone(prototype(name), at));
    }
    static bool alive(uint32_t id) { return entity_id_map_lookup(id) != nullptr; }

    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_scene_t* stage = nullptr;
};

TEST_F(StageUpkeep, TheClockSumsTheScaledFrameTimesFromEachActivation) {
    ensure_global_data().gamespeed_multiplier = 15.0f; // 0.25 s a frame
    fixture->update(3);
    EXPECT_EQ(stage->stage_time, 0.75f);
    stage->deactivate();
    fixture->update(); // an inactive stage stands
    EXPECT_EQ(stage->stage_time, 0.75f);
    fixture->activate();
    EXPECT_EQ(stage->stage_time, 0.0f);
    stage->flags |= entity_flag_paused;
    fixture->update();
    EXPECT_EQ(stage->stage_time, 0.0f);
    delete kdr_global_data;
    kdr_global_data = nullptr;
}

TEST_F(StageUpkeep, AQueuedCloneIsActivatedMarkedAndListedAtTheUpkeep) {
    const float4x4 at = matrix_rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
    uint32_t id = 0;
    EXPECT_EQ(stage->spawn_clone_id(id, prototype("effect"), at), id);
    upkeep_probe_t* clone = static_cast<upkeep_probe_t*>(entity_id_map_lookup(id));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, prototype("effect"));
    EXPECT_EQ(clone->parent, nullptr);
    EXPECT_FALSE(clone->is_active());
    EXPECT_EQ(clone->initial_local_matrix, at);
    ASSERT_EQ(stage->pending_spawns.entries.size(), 1u);
    EXPECT_EQ(stage->pending_spawns.entries[0].prototype.get(), prototype("effect"));
    EXPECT_EQ(stage->spawn_clone(nullptr, at), nullptr);

    stage->update_spawned();
    EXPECT_TRUE(stage->pending_spawns.entries.empty());
    ASSERT_EQ(stage->spawned.entries.size(), 1u);
    EXPECT_EQ(stage->spawned.entries[0].entity, clone);
    EXPECT_TRUE(clone->is_active());
    EXPECT_EQ(clone->get_world_matrix(), at);
    EXPECT_EQ(clone->updates, 1); // listed clones run in the upkeep of their activation
    for (entity_t* e = clone; e; e = e->next_in_tree(clone))
        EXPECT_TRUE(e->flags & entity_flag_spawned);
    EXPECT_FALSE(prototype("effect")->flags & entity_flag_spawned);

    fixture->update(2);
    EXPECT_EQ(clone->updates, 3);
    EXPECT_TRUE(alive(id)); // not stopped: it stays
}

TEST_F(StageUpkeep, AnUpkeepActivatesOnlyTheClonesQueuedBeforeItBegan) {
    // What an activation queues waits for the next upkeep, so a clone that queues its own kind as it
    // activates adds one clone a frame instead of looping. The probe's budget ends a loop of old.
    upkeep_probe_t::chain_budget = 100;
    spawn("chain");
    for (size_t frame = 1; frame <= 3; ++frame) {
        fixture->update();
        EXPECT_EQ(stage->spawned.entries.size(), frame);
        EXPECT_EQ(stage->pending_spawns.entries.size(), 1u);
    }
    upkeep_probe_t::chain_budget = 0;
    stage->deactivate();
    destroy_queued_trees();

    fixture->activate();
    stage->spawn_clone(prototype("self_cloner"), float4x4::identity_matrix());
    for (size_t frame = 1; frame <= 3; ++frame) {
        fixture->update();
        EXPECT_EQ(stage->spawned.entries.size(), frame);
        ASSERT_EQ(stage->pending_spawns.entries.size(), 1u);
        // Each follows the cloner of the one before it.
        EXPECT_EQ(stage->pending_spawns.entries[0].entity->parent, stage->spawned.entries[frame - 1].entity->first_child);
    }
}

TEST_F(StageUpkeep, AQueuedCloneFollowingAnInactiveEntityIsDeletedUnseen) {
    upkeep_probe_t* clone = spawn("effect");
    const uint32_t id = clone->id;
    clone->parent = prototype("prototypes"); // follows without being a child; inactive
    stage->update_spawned();
    EXPECT_FALSE(alive(id));
    EXPECT_TRUE(stage->spawned.entries.empty());

    upkeep_probe_t* follower = spawn("effect");
    follower->parent = fixture->player(0); // an active one: it is activated and follows
    fixture->player(0)->set_world_position({10, 0, 0});
    stage->update_spawned();
    EXPECT_TRUE(follower->is_active());
    EXPECT_EQ(follower->get_world_matrix().translation(), float3(10, 0, 0));
}

TEST_F(StageUpkeep, AStoppedCloneGoesOnceEveryActiveEntityOfItHasFinished) {
    upkeep_probe_t* done = spawn("effect");
    upkeep_probe_t* busy = spawn("busy");
    const uint32_t done_id = done->id, busy_id = busy->id;
    stage->update_spawned();
    done->flags |= entity_flag_stop_requested;
    busy->flags |= entity_flag_stop_requested;
    fixture->update();
    EXPECT_FALSE(alive(done_id));
    EXPECT_TRUE(alive(busy_id)); // its smoke has not finished
    EXPECT_EQ(stage->spawned.entries.size(), 1u);

    // An inactive entity is not asked: the walk does not enter it.
    busy->first_child->deactivate();
    fixture->update();
    EXPECT_FALSE(alive(busy_id));
    EXPECT_TRUE(stage->spawned.entries.empty());
}

TEST_F(StageUpkeep, WhatFollowsAStoppedCloneKeepsItsPlaceInTheWorld) {
    const float4x4 far = matrix_rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1});
    upkeep_probe_t* leader = spawn("spawner", far);
    stage->update_spawned(); // listed; its update queues a follower of its nozzle
    fixture->update();       // that follower is listed, and another is queued
    ASSERT_EQ(stage->spawned.entries.size(), 2u);
    entity_t* first = stage->spawned.entries[1].entity;
    EXPECT_EQ(first->parent, leader->first_child);
    EXPECT_EQ(first->get_world_matrix().translation(), float3(3, 0, 0));

    // The leader is stopped and deleted in one upkeep, after it queued a third follower: nothing is
    // left naming it or its nozzle.
    const uint32_t leader_id = leader->id;
    leader->flags |= entity_flag_stop_requested;
    const uint32_t third_id = entity_id_map_next_id();
    fixture->update();
    EXPECT_FALSE(alive(leader_id));
    EXPECT_FALSE(alive(third_id));
    EXPECT_TRUE(stage->pending_spawns.entries.empty());
    ASSERT_EQ(stage->spawned.entries.size(), 2u);
    for (const spawned_entity_t& s : stage->spawned.entries) {
        EXPECT_EQ(s.entity->parent, nullptr);
        EXPECT_TRUE(s.entity->is_active());
        EXPECT_EQ(s.entity->get_world_matrix().translation(), float3(3, 0, 0));
    }
    fixture->update();
    EXPECT_EQ(first->get_world_matrix().translation(), float3(3, 0, 0));

    // A follower of a deactivated part of a live clone lets go at its next update.
    upkeep_probe_t* host = spawn("effect", far);
    stage->update_spawned();
    upkeep_probe_t* rider = spawn("effect");
    rider->parent = host->first_child;
    stage->update_spawned();
    host->first_child->deactivate();
    fixture->update();
    EXPECT_EQ(rider->parent, nullptr);
    EXPECT_TRUE(rider->is_active());
    EXPECT_EQ(rider->get_world_matrix().translation(), float3(3, 0, 0));
}

TEST_F(StageUpkeep, NothingIsSpawnedWhileTheWorldRewinds) {
    upkeep_probe_t* spawner = spawn("spawner");
    stage->update_spawned(); // its first update queues an effect
    EXPECT_EQ(stage->pending_spawns.entries.size(), 1u);
    const uint32_t queued = stage->pending_spawns.entries[0].entity->id;
    stage->rewinding = true; // as a restore leaves it for the frame
    stage->update_spawned();
    EXPECT_EQ(spawner->updates, 2);
    EXPECT_TRUE(stage->pending_spawns.entries.empty());
    EXPECT_EQ(stage->spawned.entries.size(), 2u); // the spawner and the effect queued before the rewind
    EXPECT_TRUE(alive(queued));
    stage->rewinding = false;
    stage->update_spawned();
    EXPECT_EQ(stage->spawned.entries.size(), 2u);
    EXPECT_EQ(stage->pending_spawns.entries.size(), 1u);
}

TEST_F(StageUpkeep, TheStopDeactivatesTheActiveClonesAndDeletesEveryOne) {
    upkeep_probe_t* listed = spawn("effect");
    stage->update_spawned();
    upkeep_probe_t* queued = spawn("effect");
    const uint32_t listed_id = listed->id, spark_id = listed->first_child->id, queued_id = queued->id;
    const int deactivated = upkeep_probe_t::deactivated_total;
    stage->deactivate();
    EXPECT_EQ(upkeep_probe_t::deactivated_total - deactivated, 2); // the listed clone and its spark
    EXPECT_FALSE(alive(listed_id));
    EXPECT_FALSE(alive(spark_id));
    EXPECT_FALSE(alive(queued_id));
    EXPECT_TRUE(stage->spawned.entries.empty());
    EXPECT_TRUE(stage->pending_spawns.entries.empty());
    EXPECT_EQ(queued_tree_count(), 2u); // deleted at the next safe point
    destroy_queued_trees();

    // A stage deleted while it plays takes its clones with it (the leak check sees any left).
    fixture->activate();
    spawn("effect");
    stage->update_spawned();
    spawn("busy");
}

TEST_F(StageUpkeep, AStageDeletedWithItsClonesStillQueuedDeletesThemFirst) {
    // A clone spawned while the stage stood is dropped by its next start, outside any update: it waits,
    // queued, and its collider names the stage as it goes.
    stage->deactivate();
    stage->spawn_clone(prototype("hit_stopper"), float4x4::identity_matrix());
    fixture->activate();
    EXPECT_EQ(queued_tree_count(), 1u);
    destroy_tree(stage);
    fixture->stage = nullptr;
    EXPECT_EQ(queued_tree_count(), 0u);
}

TEST_F(StageUpkeep, ACloneThatStopsTheStageFromItsOwnCodeGoesOnlyAfterThatCodeReturns) {
    // Sensors meet in the playfield: the stage's camera maps the world's z = 0 plane onto it one to one,
    // and stands.
    auto* camera = new kelodrav_camera_t();
    camera->activate_at_startup = 0; // never started: it stands where it is placed
    stage->add_child(camera);
    auto place_camera = [camera] {
        camera->set_virtual3d_to_world(float4x4::identity_matrix());
        camera->vanishing_point = {};
        camera->focus_distance = 9.0f;
        camera->tan_half_fov = 0.5f;
    };
    application->view = matrix_rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -9, 1});
    fixture->hold_ships(); // the first ship stays at the origin, inside every clone placed there

    const struct {
        const char* prototype;
        int clones;
        bool stop_requested; // the clone winds down, so the upkeep deactivates it
    } cases[] = {{"stopper", 1, false},           {"range_stopper", 1, false},       {"hit_stopper", 1, false},
                 {"sensor_stopper", 2, false},    {"activation_stopper", 1, false}, {"deactivation_stopper", 1, true}};
    const float4x4 wide = matrix_rows({10, 0, 0, 0, 0, 10, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prototype);
        fixture->activate();
        place_camera();
        ASSERT_TRUE(stage->is_active());
        // Player fire where the clones stand, for the collider.
        ASSERT_NE(fixture->add_player_bullet({0, 0}), nullptr);
        std::vector<uint32_t> ids;
        for (int i = 0; i < c.clones; ++i) {
            entity_t* clone = stage->spawn_clone(prototype(c.prototype), wide);
            ids.push_back(clone->id);
            if (c.stop_requested)
                clone->flags |= entity_flag_stop_requested;
        }
        for (int frame = 0; frame < 3 && stage->is_active(); ++frame)
            fixture->update();
        EXPECT_FALSE(stage->is_active()); // the stop holds at once
        EXPECT_EQ(queued_tree_count(), 0u); // deleted as the stage's update returned
        for (uint32_t id : ids)
            EXPECT_FALSE(alive(id));
        EXPECT_TRUE(stage->spawned.entries.empty());
        EXPECT_TRUE(stage->pending_spawns.entries.empty());
    }
}

} // namespace
