// The rewind: the store's counters over the stage's frames, the value trees, the wrap and the bounds of
// the buffer, the save and restore walks and the spawned clones.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet_action.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Bullets/tracer.h"
#include "Core/random.h"
#include "Game/Scene/savers.h"
#include "Game/Scene/snapshot_store.h"
#include "Game/World/Collision/script_entity.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/frontend_state.h"
#include "Json/json_value.h"
#include "support/allocation_counter.h"
#include "support/stage_fixture.h"

// Ballast for the store: its record is `size` bytes made from `value` (and the two words before them);
// its restore counts itself and whether it ran on an active entity. Optionally it raises the rewinding
// request from its update.
class ballast_t : public entity_t {
    KD_ENTITY_CLASS(ballast_t)
public:
    void update() override {
        if (raise_request && current_stage)
            current_stage->set_rewinding(true);
    }
    bool is_finished() override { return !busy; }
    int32_t size = 0;
    int32_t value = 0;
    uint8_t raise_request = 0;
    uint8_t busy = 0;
    int restores = 0;
    bool active_at_restore = false;
};
KD_ENTITY_FACTORY(ballast_t, entity_t, nullptr) {
    add_int_property(this, "size", &ballast_t::size);
    add_int_property(this, "value", &ballast_t::value);
    add_bool_property(this, "raise_request", &ballast_t::raise_request);
    add_bool_property(this, "busy", &ballast_t::busy);
}

namespace {

class ballast_saver_t : public entity_saver_t<ballast_saver_t, ballast_t> {
public:
    static void save_record(ballast_t& b) {
        put_value(b.size);
        put_value(b.value);
        static std::vector<uint8_t> bytes;
        bytes.assign(size_t(b.size), uint8_t(b.value));
        snapshot_ring.stream.put(bytes.data(), bytes.size());
    }
    static void restore_record(ballast_t& b) {
        ++b.restores;
        b.active_at_restore = b.is_active();
        get_value(b.size);
        get_value(b.value);
        skip_none(size_t(b.size));
    }
};
ballast_saver_t ballast_saver;

std::vector<uint8_t> bytes_of(const json_value_t& v) {
    std::vector<uint8_t> out(64);
    snapshot_stream_t s{out.data(), 0, int32_t(out.size()), false};
    EXPECT_TRUE(write_value_tree(s, v));
    out.resize(size_t(s.cursor));
    return out;
}

class Rewind : public ::testing::Test {
protected:
    void make(const std::string& children = "") {
        fixture = std::make_unique<stage_fixture_t>(children);
        stage = fixture->stage;
        ensure_global_data().game_mode = 0;
        fixture->owns_global_data = true;
        enter_saver<ballast_t>(ballast_saver);
        fixture->activate();
        stage->play_active = true;
    }
    void tune(int32_t per_save, int32_t per_load) {
        kdr_global_data->load_save_params.frame_per_save = per_save;
        kdr_global_data->load_save_params.frame_per_load = per_load;
        stage->snapshot_driver.reset_snapshots();
    }
    ballast_t* ballast(const char* name) { return fixture->find<ballast_t>(name); }
    // The bytes the stage saves now, in a scratch buffer (the store is left as it was).
    std::vector<uint8_t> save_now() {
        const snapshot_stream_t kept = snapshot_ring.stream;
        std::vector<uint8_t> out(8 << 20);
        snapshot_ring.stream = {out.data(), 0, int32_t(out.size()), false};
        refresh_world_matrices(*stage);
        stage->snapshot_driver.capture();
        save_snapshot(*stage);
        EXPECT_FALSE(snapshot_ring.stream.failed);
        out.resize(size_t(snapshot_ring.stream.cursor));
        snapshot_ring.stream = kept;
        return out;
    }
    std::vector<uint8_t> held_bytes(uint32_t n) {
        const uint32_t k = n % snapshot_slot_count;
        const uint8_t* b = snapshot_buffer();
        return {b + snapshot_ring.starts[k], b + snapshot_ring.ends[k]};
    }

    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_scene_t* stage = nullptr;
};

TEST(RewindValueTree, ZerosAreTheirTagAloneStringsEndInNulAndNothingKeepsTheTarget) {
    json_value_t f, i, s;
    f.set_float(0.0f);
    i.set_int(0);
    s.set_string("abc");
    EXPECT_EQ(bytes_of(f), (std::vector<uint8_t>{100}));
    EXPECT_EQ(bytes_of(i), (std::vector<uint8_t>{101}));
    EXPECT_EQ(bytes_of(s), (std::vector<uint8_t>{1, 'a', 'b', 'c', 0}));

    uint8_t nothing[] = {4};
    snapshot_stream_t in{nothing, 0, 1, false};
    json_value_t target;
    target.set_int(7);
    EXPECT_TRUE(read_value_tree(in, target));
    EXPECT_EQ(target.as_int(), 7);

    // A tree of every kind comes back equal.
    json_value_t tree;
    json_object_t& o = tree.make_object();
    o.get_or_add("f").set_float(1.5f);
    o.get_or_add("i").set_int(-3);
    o.get_or_add("h").set_hash(99);
    o.get_or_add("b").set_bool(true);
    o.get_or_add("s").set_string("");
    json_array_t& a = o.get_or_add("a").make_array();
    a.elements.resize(2);
    a.elements[0].set_float(0.0f);
    a.elements[1].make_object().get_or_add("n").set_int(0);
    std::vector<uint8_t> bytes = bytes_of(tree);
    snapshot_stream_t back{bytes.data(), 0, int32_t(bytes.size()), false};
    json_value_t copy;
    ASSERT_TRUE(read_value_tree(back, copy));
    EXPECT_EQ(copy, tree);
    EXPECT_EQ(back.cursor, int32_t(bytes.size()));

    // A count the bytes cannot hold, an unknown tag and a string without its end are refused.
    for (std::vector<uint8_t> bad : {std::vector<uint8_t>{6, 0xFF, 0xFF, 0xFF, 0x7F}, std::vector<uint8_t>{7, 0, 0, 0, 1},
                                     std::vector<uint8_t>{9}, std::vector<uint8_t>{1, 'a'}}) {
        snapshot_stream_t s2{bad.data(), 0, int32_t(bad.size()), false};
        json_value_t v;
        EXPECT_FALSE(read_value_tree(s2, v));
    }
}

// The counters over the stage's frames, one table: {per save, per load, what the frames do, held after
// each frame}. 'r' frames run with the request raised, 'l' lower it before the frame, 'p' with the
// frontend holding the game, 'u' a plain frame.
TEST_F(Rewind, TheStoreCountsSavesAndRestoresFrameByFrame) {
    struct case_t {
        const char* what;
        int32_t per_save, per_load;
        std::string frames;
        std::vector<uint32_t> held;
    };
    const std::vector<case_t> cases = {
        {"one in three records on ticks 1, 4, 7", 3, 1, "uuuuuuu", {1, 1, 1, 2, 2, 2, 3}},
        {"below 1 reads 1", 0, 0, "uuu", {1, 2, 3}},
        {"per load 1 steps back one a frame", 1, 1, "uuuurrru", {1, 2, 3, 4, 3, 2, 1, 2}},
        {"per load 2 applies twice and drops on the second", 1, 2, "uuuurrrr", {1, 2, 3, 4, 4, 3, 3, 2}},
        {"a request lowered after the first still gets the second", 1, 2, "uuuurlu", {1, 2, 3, 4, 4, 4, 5}},
        {"the last held is applied forever", 1, 1, "urrrr", {1, 1, 1, 1, 1}},
        {"paused neither saves nor restores", 1, 1, "uuppuprr", {1, 2, 2, 2, 3, 3, 2, 1}},
    };
    for (const case_t& c : cases) {
        make(R"("ballast_t": {"name": "b", "size": 16})");
        frontend_state_t front;
        frontend_state = &front;
        tune(c.per_save, c.per_load);
        std::vector<uint32_t> held;
        for (char f : c.frames) {
            front.audio_pause_mask = f == 'p' ? 1 : 0;
            if (f == 'r')
                stage->set_rewinding(true);
            if (f == 'l' || f == 'u')
                stage->set_rewinding(false);
            fixture->update();
            held.push_back(snapshot_ring.held());
        }
        EXPECT_EQ(held, c.held) << c.what;
        frontend_state = nullptr;
        fixture.reset();
    }
}

TEST_F(Rewind, AtMost150AreHeldAndARequestRaisedDuringTheFrameSuppressesItsSave) {
    make(R"("ballast_t": {"name": "b", "size": 16})");
    tune(1, 1);
    fixture->update(200);
    EXPECT_EQ(snapshot_ring.held(), 150u);
    EXPECT_EQ(snapshot_ring.end, 200u);
    ballast("b")->raise_request = 1;
    fixture->update();
    EXPECT_EQ(snapshot_ring.end, 200u) << "no save in the frame that raised the request";
    EXPECT_TRUE(stage->rewinding);
    // Play off: the next tick empties the store.
    ballast("b")->raise_request = 0;
    stage->set_rewinding(false);
    fixture->update(2);
    stage->play_active = false;
    fixture->update();
    EXPECT_EQ(snapshot_ring.held(), 0u);
}

// Snapshots of 1.5 MiB: the cursor passes 64 MiB and wraps, the held ones that start below 2 MiB go, and
// every one still held restores the state it was saved from (saved again, it gives the same bytes).
TEST_F(Rewind, LargeSnapshotsWrapAndEachHeldOneRestoresItsState) {
    make(R"("ballast_t": {"name": "b", "size": 1572864})");
    tune(1, 1);
    for (int i = 0; i < 60; ++i) {
        ballast("b")->value = i;
        fixture->update();
    }
    EXPECT_GT(snapshot_ring.held(), 0u);
    EXPECT_LT(snapshot_ring.held(), 60u) << "the wrap dropped the oldest";
    for (uint32_t n = snapshot_ring.first; n != snapshot_ring.end; ++n)
        EXPECT_LE(size_t(snapshot_ring.ends[n % 150]), snapshot_buffer_size);
    // Back through every held one, newest first.
    stage->set_rewinding(true);
    const uint32_t first = snapshot_ring.first;
    for (uint32_t n = snapshot_ring.end; n-- > first;) {
        std::vector<uint8_t> held = held_bytes(n);
        snapshot_ring.stream = {snapshot_buffer(), snapshot_ring.starts[n % 150], snapshot_ring.ends[n % 150], false};
        stage->rewinding = true;
        restore_snapshot(*stage);
        EXPECT_FALSE(snapshot_ring.stream.failed);
        EXPECT_EQ(ballast("b")->value, int32_t(n));
        EXPECT_EQ(save_now(), held) << "snapshot " << n;
    }
}

// A save larger than the room left is abandoned (nothing past the buffer), and the next starts at 0.
TEST_F(Rewind, ASaveThatCannotFitIsAbandonedAndTheNextStartsAtZero) {
    make(R"("ballast_t": {"name": "b", "size": 3000000})");
    tune(1, 1);
    fixture->update(22); // the cursor stands short of 64 MiB, with room behind it for one more such
    ASSERT_LE(snapshot_ring.stream.cursor, 64 << 20);
    ASSERT_GT(size_t(snapshot_ring.stream.cursor) + (4 << 20), snapshot_buffer_size);
    // A small one after them, so that the next is not moved to 0 for the size of the newest.
    ballast("b")->size = 1024;
    fixture->update();
    const uint32_t held = snapshot_ring.held();
    const uint32_t abandoned = snapshot_ring.saves_abandoned;
    ballast("b")->size = 4 << 20; // larger than the headroom
    fixture->update();
    EXPECT_EQ(snapshot_ring.saves_abandoned, abandoned + 1);
    EXPECT_EQ(snapshot_ring.held(), held) << "it wrote over none of them";
    EXPECT_EQ(snapshot_ring.stream.cursor, 0);
    ballast("b")->size = 1 << 20;
    fixture->update();
    EXPECT_EQ(snapshot_ring.starts[(snapshot_ring.end - 1) % 150], 0);
    // It wrote over the oldest, which is gone (with every older one).
    EXPECT_EQ(snapshot_ring.held(), held);
    for (uint32_t n = snapshot_ring.first; n + 1 != snapshot_ring.end; ++n)
        EXPECT_GE(snapshot_ring.starts[n % 150], 1 << 20);
}

// Inactive then and active now: deactivated, its subtree unread. Active then and inactive now: activated
// before its savers run.
TEST_F(Rewind, TheTreeWalkFollowsTheSavedActiveBits) {
    make(R"("folder_t": {"name": "off", "activate_at_startup": false, "child": {"ballast_t": {"name": "off_b"}}},
            "folder_t": {"name": "on", "child": {"ballast_t": {"name": "on_b", "value": 5}}})");
    tune(1, 1);
    fixture->update();
    stage->find_by_name("off")->activate_now(false);
    stage->find_by_name("on")->deactivate_now();
    ballast("on_b")->value = 9;
    stage->set_rewinding(true);
    fixture->update();
    EXPECT_FALSE(stage->find_by_name("off")->is_active());
    EXPECT_EQ(ballast("off_b")->restores, 0);
    EXPECT_TRUE(stage->find_by_name("on")->is_active());
    EXPECT_EQ(ballast("on_b")->restores, 1);
    EXPECT_TRUE(ballast("on_b")->active_at_restore);
    EXPECT_EQ(ballast("on_b")->value, 5);
}

// Every restore puts the shared generator back where it stood at the save's submit, so the draws after it
// repeat.
TEST_F(Rewind, ARestoreRepeatsTheDrawsThatFollowedItsSubmit) {
    make(R"("ballast_t": {"name": "b"})");
    tune(1, 1);
    fixture->update();
    std::vector<uint32_t> after;
    for (int i = 0; i < 4; ++i)
        after.push_back(random_next());
    for (int i = 0; i < 2; ++i) {
        stage->set_rewinding(true);
        stage->snapshot_driver.capture();
        snapshot_ring.stream = {snapshot_buffer(), snapshot_ring.starts[0], snapshot_ring.ends[0], false};
        restore_snapshot(*stage);
        std::vector<uint32_t> again;
        for (int k = 0; k < 4; ++k)
            again.push_back(random_next());
        EXPECT_EQ(again, after) << "restore " << i;
    }
}

// The clones: one born after the snapshot vanishes, one gone since returns with its id, parent, matrix,
// flags, stop bit and state, one queued in the frame of the restore goes, and the id map holds only
// the live ones.
TEST_F(Rewind, SpawnedClonesComeBackAsTheyWere) {
    make(R"("folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
                "ballast_t": {"name": "proto", "busy": true, "child": {"ballast_t": {"name": "part"}}}}},
            "folder_t": {"name": "anchor"})");
    tune(1, 1);
    entity_t* proto = stage->find_by_name("proto");
    entity_t* anchor = stage->find_by_name("anchor");
    float4x4 m = float4x4::identity_matrix();
    m.translation() = {1.0f, 2.0f, 3.0f};
    entity_t* kept = stage->spawn_clone(proto, m);
    kept->parent = anchor;
    entity_t* gone = stage->spawn_clone(proto, float4x4::identity_matrix());
    fixture->update(); // listed, then recorded
    const uint32_t kept_id = kept->id, gone_id = gone->id, part_id = gone->first_child->id;
    static_cast<ballast_t*>(gone)->value = 0; // as saved
    gone->flags |= entity_flag_stop_requested;
    fixture->update(); // saved with the stop bit
    static_cast<ballast_t*>(gone)->value = 42;
    stage->set_rewinding(false);
    // Since: the second clone goes, a third is born.
    gone->deactivate();
    fixture->update(2);
    entity_t* born = stage->spawn_clone(proto, float4x4::identity_matrix());
    fixture->update();
    const uint32_t born_id = born->id;
    ASSERT_EQ(entity_id_map_lookup(gone_id), nullptr);
    // Back to the snapshot with the stop bit: 4 frames back.
    stage->set_rewinding(true);
    for (int i = 0; i < 3; ++i)
        fixture->update();
    // This frame's restore: a clone queued now goes too.
    entity_t* queued = stage->spawn_clone(proto, float4x4::identity_matrix());
    const uint32_t queued_id = queued->id;
    fixture->update();
    EXPECT_EQ(entity_id_map_lookup(born_id), nullptr);
    EXPECT_EQ(entity_id_map_lookup(queued_id), nullptr);
    entity_t* back = entity_id_map_lookup(gone_id);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->is_active());
    EXPECT_TRUE(back->flags & entity_flag_stop_requested);
    EXPECT_TRUE(back->flags & entity_flag_spawned);
    EXPECT_EQ(back->first_child ? back->first_child->id : 0u, part_id);
    EXPECT_TRUE(stage->spawned.contains(back));
    entity_t* kept_back = entity_id_map_lookup(kept_id);
    ASSERT_NE(kept_back, nullptr);
    EXPECT_EQ(kept_back->parent, anchor);
    EXPECT_EQ(kept_back->initial_local_matrix.translation().y, 2.0f);
    EXPECT_EQ(kept_back->get_world_matrix().translation().z, 3.0f);
    EXPECT_EQ(stage->spawned.entries.size(), 2u);
    EXPECT_EQ(static_cast<ballast_t*>(back)->value, 0);
    // Applying one snapshot twice gives one state.
    const uint32_t n = snapshot_ring.end; // the one just applied (and dropped), still in the buffer
    auto apply = [&] {
        stage->rewinding = true;
        snapshot_ring.stream = {snapshot_buffer(), snapshot_ring.starts[n % 150], snapshot_ring.ends[n % 150], false};
        restore_snapshot(*stage);
        destroy_queued_trees();
        return save_now();
    };
    const std::vector<uint8_t> once = apply();
    EXPECT_EQ(apply(), once);
    EXPECT_EQ(once, held_bytes(n));
}

// A run-time enemy fires a pattern whose bullets run actions of the clone: rewound across its
// destruction the clone comes back and the bullets run its rebuilt actions (never the deleted ones);
// rewound while it lives, the same.

constexpr const char* gunship = R"(
    "kdr_bullet_controller_t": {"name": "bullets", "child": {"kdr_bullet_descriptor_t": {"name": "shot"}}},
    "folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
        "folder_t": {"name": "gunship", "child": {"kdr_bullet_emitter_t": {"name": "gun", "child": {
            "kdr_bullet_action_container_t": {"name": "volley", "repeat_count": 0, "child": {
                "kdr_bullet_fire_t": {"bullet_index": 0, "speed_min": 0.01, "speed_max": 0.01, "child": {
                    "kdr_bullet_action_container_t": {"name": "wobble", "repeat_count": 0, "child": {
                        "kdr_bullet_wait_t": {"wait_tick_min": 3, "wait_tick_max": 3}}}}},
                "kdr_bullet_wait_t": {"wait_tick_min": 6, "wait_tick_max": 6}}}}}}}}})";

// Whether the action is an entity of the clone's subtree.
bool runs_actions_of(const kdr_bullet_t& b, const entity_t* clone) {
    for (const entity_t* e = clone; e; e = e->next_in_tree(clone))
        if (e == static_cast<const entity_t*>(b.action.ptr))
            return true;
    return false;
}

TEST_F(Rewind, BulletsOfARunTimeEnemyRunItsRebuiltActions) {
    for (const bool destroyed : {true, false}) {
        make(gunship);
        tune(1, 1);
        fixture->hold_ships();
        // Away from the ships, which the bullets would hit.
        float4x4 place = float4x4::identity_matrix();
        place.translation() = {8.0f, 4.0f, 0.0f};
        entity_t* clone = stage->spawn_clone(stage->find_by_name("gunship"), place);
        const uint32_t clone_id = clone->id;
        fixture->update(20);
        kdr_bullet_controller_t* c = stage->get_bullet_controller();
        ASSERT_GT(c->pools[0].bullets.size(), 0u);
        ASSERT_TRUE(runs_actions_of(c->pools[0].bullets[0], clone));
        if (destroyed) {
            clone->deactivate();
            fixture->update(3); // deleted; its bullets let their patterns go
            ASSERT_EQ(entity_id_map_lookup(clone_id), nullptr);
        } else {
            fixture->update(3);
        }
        stage->set_rewinding(true);
        fixture->update(5);
        stage->set_rewinding(false);
        entity_t* back = entity_id_map_lookup(clone_id);
        ASSERT_NE(back, nullptr) << destroyed;
        size_t running = 0;
        for (const kdr_bullet_t& b : c->pools[0].bullets)
            if (b.action.ptr) {
                EXPECT_TRUE(runs_actions_of(b, back)) << destroyed;
                ++running;
            }
        EXPECT_GT(running, 0u) << destroyed;
        // Played on: the bullets step through the rebuilt actions.
        fixture->update(20);
        fixture.reset();
    }
}

// What the pools hold, read apart from their saver: each bullet's place, heading and speed, the last
// direction and speed it fired while it runs a pattern, and its ribbon's points.
std::string pools_now(const kdr_bullet_controller_t& c) {
    std::ostringstream out;
    out << std::hexfloat;
    for (const kdr_bullet_system_t& pool : c.pools)
        for (const kdr_bullet_t& b : pool.bullets) {
            out << b.pos.x << ' ' << b.pos.y << ' ' << b.direction << ' ' << b.speed;
            if (b.action.ptr)
                out << " fired " << b.last_direction << ' ' << b.last_speed;
            if (b.tracer) {
                out << " ribbon " << b.tracer->node_count();
                if (b.tracer->node_count() > 0)
                    out << ' ' << b.tracer->newest().position.x << ' ' << b.tracer->newest().position.y;
            }
            out << '\n';
        }
    return out.str();
}

// Rewound and played on, a bullet goes as it went the first time: one running a pattern fires on from
// the direction and speed it last fired (the sequence neither starts again nor skips), one the pass gave
// a ribbon has it back with its points.
TEST_F(Rewind, ABulletRewoundAndPlayedOnGoesAsItWentTheFirstTime) {
    struct case_t {
        const char* what;
        bool pattern, ribbon;
    };
    for (const case_t& k : {case_t{"pattern", true, false}, case_t{"ribbon", false, true}, case_t{"both", true, true}}) {
        make(R"("kdr_bullet_controller_t": {"name": "bullets", "child": {
                    "kdr_bullet_descriptor_t": {"name": "plain", "kepernyo_szeletol_nem_megijedo": true},
                    "kdr_bullet_descriptor_t": {"name": "traced", "tracer_params.tracer": true,
                                                "kepernyo_szeletol_nem_megijedo": true}}},
                "kdr_bullet_action_container_t": {"name": "spiral", "repeat_count": 0, "child": {
                    "kdr_bullet_fire_t": {"direction_type": 3, "dir_min": 10, "dir_max": 10, "speed_min": 0.001,
                                          "speed_max": 0.001, "speed_sequence": true},
                    "kdr_bullet_wait_t": {"wait_tick_min": 1, "wait_tick_max": 1}}})");
        tune(1, 1);
        fixture->hold_ships();
        const kdr_bullet_controller_t* c = stage->get_bullet_controller();
        ASSERT_NE(c, nullptr);
        // Away from the ships, which it would hit.
        kdr_bullet_t* b = fixture->add_bullet(kdr_bullet_controller_t::enemy_pool, {20.0f, 20.0f}, {20.0f, 20.0f});
        b->direction = 0.3f;
        b->speed = 0.01f;
        b->descriptor = fixture->find<kdr_bullet_descriptor_t>(k.ribbon ? "traced" : "plain");
        if (k.pattern) {
            const auto* spiral = fixture->find<kdr_bullet_action_t>("spiral");
            ASSERT_NE(spiral, nullptr);
            b->bind_action(spiral);
            spiral->start(*b, 1.0f);
        }
        std::vector<std::string> first;
        for (int i = 0; i < 8; ++i) {
            fixture->update();
            first.push_back(pools_now(*c));
        }
        const kdr_bullet_t& shooter = c->pools[kdr_bullet_controller_t::enemy_pool].bullets[0];
        EXPECT_EQ(shooter.action.ptr != nullptr, k.pattern) << k.what;
        EXPECT_EQ(shooter.tracer != nullptr, k.ribbon) << k.what;
        EXPECT_GT(c->pools[kdr_bullet_controller_t::enemy_pool].bullets.size(), k.pattern ? 3u : 0u) << k.what;

        stage->set_rewinding(true);
        fixture->update(4);
        stage->set_rewinding(false);
        // A frame of the first pass, exactly: from there the frames after it go again.
        const auto back = std::find(first.begin(), first.end(), pools_now(*c));
        ASSERT_NE(back, first.end()) << k.what << ": rewound to no frame played\n" << pools_now(*c);
        ASSERT_LT(back - first.begin(), 6) << k.what;
        for (auto then = back + 1; then != first.end(); ++then) {
            fixture->update();
            EXPECT_EQ(pools_now(*c), *then) << k.what << ", frame " << (then - first.begin());
        }
        fixture.reset();
    }
}

// A recorded frame (the stage's update and its save) allocates nothing: the savers write into the static
// buffer, whatever the stage holds (clones, bullets with ribbons, particles, a script entity's state,
// enemies, a camera).
TEST_F(Rewind, ARecordedFrameAllocatesNothing) {
    make(R"("kelodrav_camera_t": {"name": "camera"},
            "kdr_bullet_controller_t": {"name": "bullets", "child": {
                "kdr_bullet_descriptor_t": {"name": "traced", "tracer_params.tracer": true}}},
            "particle_system_t": {"name": "smoke", "particle_desc.spawn_freq": 20, "particle_desc.emitter_lifespan": -1},
            "kelodrav_enemy_t": {"name": "e1", "child": {"kdr_bullet_emitter_t": {"time": 100000}}},
            "kdr_script_entity_t": {"name": "script"},
            "folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
                "kelodrav_enemy_t": {"name": "clone_enemy", "child": {"kdr_bullet_emitter_t": {"time": 100000}}}}})");
    tune(1, 1);
    stage->time_left = 99.0f;
    for (int i = 0; i < 3; ++i)
        stage->spawn_clone(stage->find_by_name("clone_enemy"), float4x4::identity_matrix());
    kdr_bullet_controller_t* c = stage->get_bullet_controller();
    ASSERT_NE(c, nullptr);
    const auto* traced = fixture->find<kdr_bullet_descriptor_t>("traced");
    for (int i = 0; i < 200; ++i) {
        kdr_bullet_t* b = fixture->add_bullet(kdr_bullet_controller_t::enemy_pool, {float(i % 40) * 0.25f, 0.0f},
                                              {float(i % 40) * 0.25f, 0.01f});
        if (i < 20) {
            b->descriptor = traced;
            b->set_tracer(c->allocate_tracer(traced->tracer_block(false)));
        }
    }
    fixture->find<kdr_script_entity_t>("script")->state.get_or_add("frame").set_int(3);
    fixture->update(10); // listed, warmed
    const uint32_t end = snapshot_ring.end;
    allocation_counter_t counter;
    fixture->update(3);
    EXPECT_EQ(snapshot_ring.end, end + 3);
    EXPECT_EQ(counter.bytes(), 0u) << counter.allocations() << " allocations";
}

} // namespace
