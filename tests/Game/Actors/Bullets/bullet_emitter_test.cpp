/*
 * Checks when, from where and with which pattern an emitter fires, by building a stage from text,
 * stepping it frame by frame and counting the bullets in the pools. Each emitter runs an action
 * container or a single action, either its own child or one found by name elsewhere in the stage,
 * and keeps its place in a record; bullets may carry a pattern of their own and run it the same
 * way. Several tests rest on that sharing: many records can point into one tree, so deleting part
 * of it has to reach each of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Game/Actors/Bullets/bullet_actions.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/Scene/kelodrav_scene.h"
#include "pattern_fixture.h"

namespace {

constexpr float pi = 3.14159265f;

// Patterns elsewhere in the stage that emitters name.
constexpr const char* named_patterns = R"("kdr_bullet_fire_t": {"name": "single"},
    "kdr_bullet_action_container_t": {"name": "wait two then fire", "child": {
        "kdr_bullet_wait_t": {"wait_tick_min": 2, "wait_tick_max": 2}, "kdr_bullet_fire_t": {}}},
    "kdr_bullet_action_container_t": {"name": "fire, wait, fire", "child": {
        "kdr_bullet_fire_t": {}, "kdr_bullet_wait_t": {"wait_tick_min": 100, "wait_tick_max": 100}, "kdr_bullet_fire_t": {}}},
    "kdr_bullet_action_container_t": {"name": "fire twice", "child": {"kdr_bullet_fire_t": {}, "kdr_bullet_fire_t": {}}},
    "folder_t": {"name": "plain"})";

// Builds one emitter as a JSON member without outer braces, so callers join several with ", ". The
// members and child texts are pasted in unchanged and must be valid member lists themselves; an
// empty one leaves out its comma or its "child" key.
std::string emitter(const std::string& name, const std::string& members, const std::string& child = "") {
    return R"("kdr_bullet_emitter_t": {"name": ")" + name + "\"" + (members.empty() ? "" : ", " + members) +
           (child.empty() ? "" : R"(, "child": {)" + child + "}") + "}";
}

class BulletEmitter : public ::testing::Test {
protected:
    void make(const std::string& more) {
        s.reset(); // one stage at a time: a fixture's end clears the current stage
        s = std::make_unique<pattern_stage_t>(named_patterns, more);
        stage = s->fixture->stage;
    }
    kdr_bullet_emitter_t* get(const char* name) const { return s->find<kdr_bullet_emitter_t>(name); }
    void frame(int n = 1) const { s->fixture->update(n); }
    size_t fired(int pool = kdr_bullet_controller_t::enemy_pool) const { return s->pool(pool).bullets.size(); }

    std::unique_ptr<pattern_stage_t> s;
    kelodrav_scene_t* stage = nullptr;
};

TEST_F(BulletEmitter, StartsAfterItsTimeOfStageClockWhateverTheTimeScale) {
    for (const float scale : {1.0f, 1.0f / 3.0f}) {
        make(emitter("e", R"("time": 2, "bullet_pattern": "single")"));
        s->fixture->set_time_scale(scale);
        stage->scaled_dt = (1.0f / 60.0f) * scale;
        // The frame in which the clock, summed as the stage sums it, reaches 2 s.
        int expected = 0;
        // Adds up the step in float just as the clock does, because rounding can move the crossing
        // by a frame from the exact 2 x 60 = 120, or 360 at a third of the speed. The test can
        // then demand silence in the frame before and a bullet in the very next one.
        for (float t = 0.0f; !(t >= 2.0f); t += stage->scaled_dt)
            ++expected;
        EXPECT_NEAR(expected, 120.0f / scale, 1.0f);
        frame(expected - 1);
        EXPECT_EQ(fired(), 0u) << scale;
        EXPECT_TRUE(get("e")->is_active());
        frame();
        EXPECT_EQ(fired(), 1u) << scale;
        EXPECT_FALSE(get("e")->is_active()) << "a single fire ends its pattern in the frame it fires";
    }
}

TEST_F(BulletEmitter, ChoosesItsContainerChildOverTheNamedPatternAndNeedsAnAction) {
    make(emitter("child wins", R"("bullet_pattern": "single")",
                 R"("kdr_bullet_action_container_t": {"child": {"kdr_bullet_fire_t": {"bullet_index": 1}}})") +
         ", " + emitter("nothing named", R"("bullet_pattern": "nowhere")") + ", " +
         emitter("not an action", R"("bullet_pattern": "plain")") + ", " +
         emitter("later", R"("bullet_pattern": "nowhere", "time": 1)") + ", " +
         emitter("loose child", R"("bullet_pattern": "single")", R"("kdr_bullet_fire_t": {"bullet_index": 2})"));
    frame();
    // Only "child wins" and "loose child" fire. The first runs its own container, whose
    // bullet_index 1 picks d1. The second has a bare fire as its child, which is passed over for
    // the named "single" and so gives d0, not d2. An emitter that finds no action goes inactive
    // without firing.
    ASSERT_EQ(fired(), 2u);
    EXPECT_EQ(s->pool().bullets[0].descriptor, s->find<kdr_bullet_descriptor_t>("d1"));
    EXPECT_EQ(s->pool().bullets[1].descriptor, s->find<kdr_bullet_descriptor_t>("d0")); // a fire child is no pattern
    for (const char* name : {"child wins", "nothing named", "not an action", "loose child"})
        EXPECT_FALSE(get(name)->is_active()) << name;
    EXPECT_TRUE(get("later")->is_active()); // not running yet
}

TEST_F(BulletEmitter, FiresFromTheEnemysWeaponPointOrItself) {
    make(R"("probe_enemy_t": {"name": "enemy", "child": {)" + emitter("mount 5", R"("weapon_index": 5, "bullet_pattern": "single")") +
         ", " + emitter("mount -1", R"("weapon_index": -1, "bullet_pattern": "single")") + ", " +
         emitter("player", R"("weapon_index": 1, "bullet_pattern": "single", "player_emitter": true, "player_index": 1)") + "}}");
    auto* enemy = s->find<probe_enemy_t>("enemy");
    ASSERT_NE(enemy, nullptr);
    // Nodes by hand, each its own root: 0 the model root, 1 and 2 weapons facing along y and -x.
    enemy->model.nodes.resize(3);
    const float4x4 mounts[3] = {
        float4x4::identity_matrix(),
        {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 2, 0, 1}}},
        {{{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {3, 4, 0, 1}}}};
    // Both matrices are set alike, so each node stands where the test puts it whether its world
    // matrix is read directly or worked out again from the local one.
    for (int i = 0; i < 3; ++i)
        enemy->model.nodes[size_t(i)].local_matrix = enemy->model.nodes[size_t(i)].world_matrix = mounts[i];
    enemy->model.nodes[0].local_matrix = enemy->model.nodes[0].world_matrix = enemy->get_world_matrix();
    // Maps a weapon index to a node index. An index past the end takes the last entry, so 5 means
    // node 2 here, and -1 means the emitter's own place.
    enemy->weapon_points = {0, 1, 2};
    float4x4 own = float4x4::identity_matrix();
    own.translation() = {-1, -2, 0};
    for (const char* name : {"mount -1", "player"})
        get(name)->set_local_matrix(own);

    frame();
    EXPECT_EQ(get("mount 5")->record.pos, (float2{3, 4})); // entry min(5, 2)
    // The direction is the angle of the node's third axis in the xy plane. Node 2 has (0, 1, 0)
    // there, which gives a quarter turn.
    EXPECT_NEAR(get("mount 5")->record.direction, pi / 2.0f, 1e-6f);
    EXPECT_EQ(get("mount -1")->record.pos, (float2{-1, -2}));
    EXPECT_EQ(get("player")->record.pos, (float2{-1, -2})); // players fire from their guns
    EXPECT_EQ(fired(kdr_bullet_controller_t::enemy_pool), 2u);
    EXPECT_EQ(fired(kdr_bullet_controller_t::player_pool), 1u);
    EXPECT_EQ(s->pool().bullets[0].pos, (float2{3, 4}));
    EXPECT_EQ(enemy->fired, 2) << "the two enemy emitters, not the player's";
}

TEST_F(BulletEmitter, OnlyALiveEnemyHearsItsEmittersOwnFires) {
    make(R"("probe_enemy_t": {"name": "enemy", "child": {)" +
         emitter("e", R"("bullet_pattern": "carrier")") + "}}, " +
         R"("folder_t": {"child": {"kdr_bullet_action_container_t": {"name": "carrier", "repeat_count": 0, "child": {
             "kdr_bullet_fire_t": {"child": {"kdr_bullet_action_container_t": {"child": {"kdr_bullet_fire_t": {}}}}},
             "kdr_bullet_wait_t": {"wait_tick_min": 1, "wait_tick_max": 1}}}}})");
    auto* enemy = s->find<probe_enemy_t>("enemy");
    frame();
    // The pattern repeats and waits one tick, so each frame adds two bullets: one from the emitter
    // and one from the pattern that bullet carries. The enemy is told of the first alone, so its
    // count rises by one a frame.
    EXPECT_EQ(fired(), 2u); // the carrier and the bullet it fired at once, which is no emitter's
    EXPECT_EQ(enemy->fired, 1);
    frame();
    EXPECT_EQ(fired(), 4u);
    EXPECT_EQ(enemy->fired, 2);
    // Death silences the reports, not the emitter: two more frames still add four bullets while
    // the enemy's count stays at 2.
    enemy->set_flag(kelodrav_enemy_t::dead, true);
    frame(2);
    EXPECT_EQ(fired(), 8u);
    EXPECT_EQ(enemy->fired, 2);
}

TEST_F(BulletEmitter, APlayerEmitterAtAimZeroSnapsToAQuarterTurnAndStepsAtDtOne) {
    struct row_t {
        float angle;
        float aim;
        float direction;
    };
    // With aim 0 the angle goes to the nearest quarter turn: 0.5 is 0.32 of one and becomes 0, 1.0
    // is 0.64 and becomes pi / 2, 3.0 is 1.91 and becomes pi. -3.0 lands on the same half turn and
    // is given as pi, not -pi. With any other aim, as in the 0.25 row, the angle stays as it is.
    const row_t rows[] = {{0.5f, 0.0f, 0.0f},  {1.0f, 0.0f, pi / 2}, {3.0f, 0.0f, pi},
                          {-1.0f, 0.0f, -pi / 2}, {1.0f, 0.25f, 1.0f}, {-3.0f, 0.0f, pi}};
    std::string more;
    for (size_t i = 0; i < std::size(rows); ++i)
        more += (i ? ", " : "") + emitter("gun" + std::to_string(i), R"("player_emitter": true, "bullet_pattern": "wait two then fire")");
    more += ", " + emitter("enemy gun", R"("bullet_pattern": "wait two then fire")");
    make(more);
    s->fixture->set_time_scale(1.0f / 3.0f);
    for (size_t i = 0; i < std::size(rows); ++i) {
        kdr_bullet_emitter_t* g = get(("gun" + std::to_string(i)).c_str());
        float4x4 m = float4x4::identity_matrix();
        m.axis(2) = {std::cos(rows[i].angle), std::sin(rows[i].angle), 0};
        m.axis(0) = {0, 0, 1};
        g->set_local_matrix(m);
        g->aim_angle = rows[i].aim;
    }
    frame();
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_NEAR(get(("gun" + std::to_string(i)).c_str())->record.direction, rows[i].direction, 1e-5f) << i;
    frame(2);
    EXPECT_EQ(fired(kdr_bullet_controller_t::player_pool), std::size(rows)); // two ticks at dt 1: the third frame
    EXPECT_EQ(fired(kdr_bullet_controller_t::enemy_pool), 0u);
    // The enemy gun steps by a third of a tick, so its two ticks take six frames and it fires in
    // the seventh: 1 + 2 + 4 frames so far. The player guns, stepping by whole ticks, were done by
    // the third.
    frame(4);
    EXPECT_EQ(fired(kdr_bullet_controller_t::enemy_pool), 1u); // at a third: the seventh frame
}

TEST_F(BulletEmitter, ReactivationRestartsThePattern) {
    make(emitter("e", R"("bullet_pattern": "fire, wait, fire")"));
    frame(5);
    EXPECT_EQ(fired(), 1u);
    get("e")->stop();
    EXPECT_FALSE(get("e")->is_active());
    frame();
    get("e")->start();
    EXPECT_TRUE(get("e")->is_active());
    // The pattern was a few ticks into a wait of 100, so a second bullet in this frame can only
    // come from starting over, not from resuming.
    frame();
    EXPECT_EQ(fired(), 2u);
}

TEST_F(BulletEmitter, RecordsRunningATreeThatGoesDropItAndFlyOn) {
    make(emitter("e", R"("bullet_pattern": "doomed")") + R"(, "folder_t": {"name": "holder", "child": {
        "kdr_bullet_action_container_t": {"name": "doomed", "repeat_count": 0, "child": {
            "kdr_bullet_fire_t": {"child": {"kdr_bullet_action_container_t": {"child": {
                "kdr_bullet_wait_t": {"wait_tick_min": 50, "wait_tick_max": 50}, "kdr_bullet_fire_t": {}}}}},
            "kdr_bullet_wait_t": {"wait_tick_min": 1, "wait_tick_max": 1}}}}})");
    frame(6);
    const size_t before = fired();
    ASSERT_GE(before, 3u);
    for (const kdr_bullet_t& b : s->pool().bullets)
        EXPECT_NE(b.action, nullptr);
    entity_t* holder = stage->find_by_name("holder");
    // The holder is unlinked from its parent before it is destroyed, so the stage is not left with
    // a child that no longer exists.
    holder->parent->remove_child(holder);
    destroy_tree(holder);
    frame(); // each record lets go of it before it would run it again
    for (const kdr_bullet_t& b : s->pool().bullets)
        EXPECT_EQ(b.action, nullptr);
    // Longer than the 50 ticks the carried pattern waits before firing, so a bullet still running
    // it would have fired by now and raised the count.
    frame(60);
    EXPECT_FALSE(get("e")->is_active());
    EXPECT_EQ(fired(), before); // they stay, without firing
}

TEST_F(BulletEmitter, PartsOfARunningTreeDeletedInTurnAreNeverReachedAgain) {
    // The emitter runs "tree"; every bullet runs "carried", a part of the same tree, from its fire.
    make(emitter("e", R"("bullet_pattern": "tree")") + R"(, "folder_t": {"name": "holder", "child": {
        "kdr_bullet_action_container_t": {"name": "tree", "repeat_count": 0, "child": {
            "kdr_bullet_action_container_t": {"name": "first part", "repeat_count": 0, "child": {
                "kdr_bullet_fire_t": {"child": {
                    "kdr_bullet_action_container_t": {"name": "carried", "repeat_count": 0, "child": {
                        "kdr_bullet_wait_t": {"wait_tick_min": 3, "wait_tick_max": 3},
                        "kdr_bullet_action_container_t": {"name": "inner", "child": {
                            "kdr_bullet_wait_t": {"wait_tick_min": 2, "wait_tick_max": 2}}}}}}},
                "kdr_bullet_wait_t": {"wait_tick_min": 4, "wait_tick_max": 4}}},
            "kdr_bullet_wait_t": {"name": "second part", "wait_tick_min": 1, "wait_tick_max": 1}}}}})");
    // Deletes one named part of a running tree, unlinking it first. A failed ASSERT leaves only
    // this lambda, not the test.
    auto remove = [&](const char* name) {
        entity_t* part = stage->find_by_name(name);
        ASSERT_NE(part, nullptr) << name;
        part->parent->remove_child(part);
        destroy_tree(part);
    };
    // Counts the bullets that still have a pattern; one that has dropped it stays in the pool with
    // a null action.
    auto running = [&] {
        size_t n = 0;
        for (const kdr_bullet_t& b : s->pool().bullets)
            n += b.action != nullptr;
        return n;
    };
    frame(30);
    ASSERT_GE(fired(), 6u);
    ASSERT_EQ(running(), fired());

    // A part of the bullets' pattern: those inside it drop their pattern, the others run on without it.
    remove("inner");
    // Long enough for a bullet to get through the 3 tick wait that comes before the deleted part.
    // Bullets that were inside "inner" lose their pattern, while the emitter's loop of a fire and
    // a 4 tick wait goes on adding bullets that carry what is left of it.
    frame(12);
    EXPECT_TRUE(get("e")->is_active());
    const size_t before = fired();
    EXPECT_GE(before, 9u) << "the emitter's part is whole";
    EXPECT_GT(running(), 0u);

    // The part the emitter runs, which holds the bullets' pattern: every record drops it.
    remove("first part");
    // "carried" hangs under the fire inside "first part", so this one deletion takes away both
    // what the emitter runs and what the bullets run. A single frame must be enough for all the
    // records to notice.
    frame();
    EXPECT_FALSE(get("e")->is_active());
    EXPECT_EQ(running(), 0u);
    frame(10);
    EXPECT_EQ(fired(), before);

    // The child goes before its parent, since destroying "tree" would take "second part" with it
    // and leave nothing to find by that name. The frames after it show that no record still steps
    // into the deleted parts.
    remove("second part");
    remove("tree");
    frame(3);
    EXPECT_EQ(fired(), before);
}

} // namespace
