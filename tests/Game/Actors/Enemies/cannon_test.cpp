/*
 * Drives a cannon through its life: waking by the camera or by message, running out of lifespan,
 * dying, leaving smoke behind and tilting with the ocean. A test builds its scene from JSON text,
 * then steps the cannon alone with c->update() when a single transition matters, or runs whole
 * frames with update() when the stage's work must take part. Results are read from the cannon's
 * state and flags, its model's nodes and the stage's queue of pending spawns. That queue has to be
 * read before stage->update_spawned() works through it. The ocean tests write the application's
 * height grid by hand and use ocean_normal_at() both as subject and as reference.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "App/application.h"
#include "Game/Actors/Enemies/cannon.h"
#include "Game/World/GlobalData/logic_entities.h"
#include "Json/json_text.h"
#include "Render/ocean.h"
#include "enemy_fixture.h"

namespace {

using E = kelodrav_enemy_t;
using C = kdr_cannon_t;

// The scene is built anew by each make_cannon() and c is looked up again, so child pointers and
// model references must be fetched after the call and not carried over from the cannon before.
class Cannon : public EnemyTest {
protected:
    // The cannon "c" with an emitter, an "explosion" cloner (off until its death) and the stage's smoke
    // prototype "smoke".
    void make_cannon(const std::string& properties = "") {
        // The order of the children is part of the contract: gun_running() takes the emitter as
        // the first child and explosion() takes its next sibling. Extra properties follow
        // spawn_time with a comma of their own, so callers pass them without a leading one.
        make(R"("folder_t": {"name": "smoke", "activate_at_startup": false},
                "kdr_cannon_t": {"name": "c", "spawn_time": 1)" +
             (properties.empty() ? "" : ", " + properties) + R"(, "child": {)" + emitter("gun") +
             R"(, "cloner_t": {"name": "explosion", "activate_at_startup": false}}})");
        c = find<C>("c");
        ASSERT_NE(c, nullptr);
    }
    // One frame of the cannon alone after the camera stepped from p to q.
    void step(float p, float q) {
        // Both ends of the camera's move are written by hand, so the row alone decides whether the
        // spawn time is crossed, and only the cannon is stepped.
        camera->state.previous_path_time = p;
        camera->state.path_time = q;
        c->update();
    }
    bool gun_running() const { return c->first_child->is_active(); }
    entity_t* explosion() const { return c->first_child->next_sibling; }
    // Compares which list the model is assigned to. It says nothing about hidden nodes, which the
    // tests check separately.
    bool drawn() const { return c->model.render_list == &application->render_world.models; }
    void send(const char* message) {
        std::unique_ptr<json_object_t> p = json_parse_text("{}");
        c->handle_message(stringhash(message), p.get());
    }
    // The smoke clones queued this frame.
    std::vector<entity_t*> smoke() const {
        // Reads clones that are still waiting in the stage's queue, matched by name hash. The
        // pointers belong to the stage.
        std::vector<entity_t*> out;
        for (const spawned_entity_t& s : stage->pending_spawns.entries)
            if (s.entity->name == stringhash("smoke"))
                out.push_back(s.entity);
        return out;
    }

    C* c = nullptr;
};

// The rows fit one rule for spawn time 1: the move may begin on it but must end strictly past it,
// in either direction. So 1 to 2 and 1 to 0 wake the cannon, while 0 to 1 and 2 to 1 stop on it
// and do not. 2 to 3 never crosses it.
TEST_F(Cannon, WakesWhenTheCameraPassesItsSpawnTimeEitherWay) {
    load_model("models/cannon", {{"x"}});
    struct row_t {
        float p, q;
        bool wakes;
    } rows[] = {
        {0.0f, 1.0f, false}, // exactly on it: one frame later
        {1.0f, 2.0f, true},  {0.5f, 1.5f, true}, {1.0f, 1.0f, false}, {2.0f, 1.0f, false},
        {1.0f, 0.0f, true},  {1.5f, 0.5f, true}, {2.0f, 3.0f, false},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(testing::Message() << r.p << " -> " << r.q);
        make_cannon(R"("object": "models/cannon")");
        // Checked before the step, so that a cannon awake from the start cannot satisfy the rows
        // that expect waking.
        EXPECT_TRUE(c->has_flag(E::inactive));
        EXPECT_FALSE(drawn());
        step(r.p, r.q);
        EXPECT_EQ(c->cannon_state, r.wakes ? C::active : C::waiting);
        EXPECT_EQ(!c->has_flag(E::inactive), r.wakes);
        EXPECT_EQ(c->has_flag(E::seen), r.wakes);
        EXPECT_EQ(gun_running(), r.wakes);
        EXPECT_EQ(drawn(), r.wakes);
        // It fights in the frame it wakes.
        EXPECT_FLOAT_EQ(c->cannon_time, r.wakes ? stage->scaled_dt : 0.0f);
    }
}

// A manual cannon ignores the camera: it is active and drawn at once, yet keeps the inactive flag
// and a silent gun until "start" arrives. autostart gives the same result without the message.
TEST_F(Cannon, ManualWaitsForStartUnlessItStartsByItself) {
    load_model("models/cannon", {{"x"}});
    make_cannon(R"("object": "models/cannon", "manual": true)");
    EXPECT_EQ(c->cannon_state, C::active);
    EXPECT_TRUE(c->has_flag(E::seen));
    EXPECT_TRUE(drawn());
    // Three idle frames show that time alone does not start it.
    update(3);
    EXPECT_TRUE(c->has_flag(E::inactive));
    EXPECT_FALSE(gun_running());
    send("start");
    EXPECT_FALSE(c->has_flag(E::inactive));
    EXPECT_TRUE(gun_running());

    make_cannon(R"("object": "models/cannon", "manual": true, "autostart": true)");
    EXPECT_FALSE(c->has_flag(E::inactive));
    EXPECT_TRUE(gun_running());
}

TEST_F(Cannon, ItsLifespanOverItEscapesAndWithdraws) {
    load_model("models/cannon", {{"x"}});
    make_cannon(R"("object": "models/cannon", "manual": true, "autostart": true, "lifespan": 0.05)");
    // Two frames of 1/60 s put the cannon's clock at about 0.033, still short of 0.05. Another
    // frame step or lifespan would move the frame in which it ends.
    update(2);
    EXPECT_EQ(c->cannon_state, C::active);
    update(); // 3 / 60 > 0.05
    EXPECT_EQ(c->cannon_state, C::finishing);
    // An escape sets dead and counted but not killed. The model stays listed for the finishing
    // frame and is withdrawn on the next, and the explosion never goes off.
    EXPECT_TRUE(c->has_flag(E::dead));
    EXPECT_FALSE(c->has_flag(E::killed));
    EXPECT_TRUE(c->has_flag(E::counted)) << "counted as escaped";
    EXPECT_TRUE(drawn());
    update();
    EXPECT_EQ(c->cannon_state, C::done);
    EXPECT_FALSE(gun_running());
    EXPECT_FALSE(drawn());
    EXPECT_FALSE(explosion()->is_active());
}

TEST_F(Cannon, DeathShowsTheDamageAndLeavesSmokeThatFollows) {
    // The number after a name is the parent's index, 0 being the root and the listed nodes
    // counting from 1. barrel therefore hangs under ep02 and wreck under damaged02, which lets the
    // test see that showing and hiding reach the children too.
    load_model("models/cannon", {{"ep02"}, {"barrel", 1}, {"damaged02"}, {"wreck", 3}});
    struct row_t {
        bool by_message;
    } rows[] = {{false}, {true}};
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.by_message ? "kill" : "shot down");
        make_cannon(R"("object": "models/cannon", "manual": true, "autostart": true, "damage_index": 2,
                       "smoke_particle": "smoke", "smoke_particle_pos": [1, 2, 3])");
        const model_data_t& m = c->model;
        const int32_t ep = node(m, "ep02"), barrel = node(m, "barrel"), dmg = node(m, "damaged02"),
                      wreck = node(m, "wreck");
        // With damage_index 2 the intact "ep02" branch shows at first and the "damaged02" branch
        // is hidden. Death swaps the two.
        EXPECT_FALSE(m.nodes[ep].hidden());
        EXPECT_FALSE(m.nodes[barrel].hidden());
        EXPECT_TRUE(m.nodes[dmg].hidden());
        EXPECT_TRUE(m.nodes[wreck].hidden());
        update();
        if (r.by_message)
            send("kill");
        else
            c->apply_damage(100.0f, false, E::cause_fire, 0);
        // The blow or message marks the cannon dead at once; its own next update moves it to
        // finishing, swaps the geometry and queues the smoke. Both ways of dying share that path,
        // but only being shot down sets off the explosion.
        ASSERT_TRUE(c->has_flag(E::dead));
        c->update();
        EXPECT_EQ(c->cannon_state, C::finishing);
        EXPECT_EQ(explosion()->is_active(), !r.by_message);
        EXPECT_TRUE(m.nodes[ep].hidden());
        EXPECT_TRUE(m.nodes[barrel].hidden());
        EXPECT_FALSE(m.nodes[dmg].hidden());
        EXPECT_FALSE(m.nodes[wreck].hidden());
        EXPECT_TRUE(drawn());
        const std::vector<entity_t*> s = smoke();
        ASSERT_EQ(s.size(), 1u);
        // The parent pointer is set while the child list stays untouched, so walking the cannon's
        // children does not reach the smoke.
        EXPECT_EQ(s[0]->parent, c);
        EXPECT_TRUE(s[0]->flags & entity_flag_stop_requested);
        for (entity_t* k = c->first_child; k; k = k->next_sibling)
            EXPECT_NE(k, s[0]) << "not one of its children";
        const float4x4& at = s[0]->initial_local_matrix;
        // A quarter turn about x: the x axis stays, y goes to -z and z goes to +y. The translation
        // is smoke_particle_pos as given.
        EXPECT_EQ(at.axis(0), (float3{1, 0, 0}));
        EXPECT_EQ(at.axis(1), (float3{0, 0, -1}));
        EXPECT_EQ(at.axis(2), (float3{0, 1, 0}));
        EXPECT_EQ(at.translation(), (float3{1, 2, 3}));
        update(2);
        EXPECT_EQ(c->cannon_state, C::done);
        EXPECT_FALSE(gun_running());
        EXPECT_TRUE(drawn()) << "the damaged geometry stays";
    }
}

// The smoke follows its cannon by pointer without being its child. A cannon that is part of a run-time
// clone goes before its smoke when the clone goes: the stage's upkeep lets the smoke go in place first,
// so nothing follows a deleted cannon.
TEST_F(Cannon, SmokeOutlivesACannonThatGoesWithItsClone) {
    load_model("models/cannon", {{"x"}});
    make(R"("folder_t": {"name": "smoke", "activate_at_startup": false},
            "folder_t": {"name": "battery", "activate_at_startup": false, "child": {
                "kdr_cannon_t": {"name": "c", "object": "models/cannon", "manual": true, "autostart": true,
                                 "smoke_particle": "smoke", "smoke_particle_pos": [1, 2, 3]}}})");
    float4x4 at = float4x4::identity_matrix();
    at.translation() = {10, 0, 0};
    // The battery folder is only a prototype. Its clone is queued here and becomes active in the
    // update_spawned() that follows.
    entity_t* battery = stage->spawn_clone(find<entity_t>("battery"), at);
    stage->update_spawned();
    ASSERT_TRUE(battery->is_active());
    C* cannon = static_cast<C*>(battery->first_child);
    cannon->apply_damage(100.0f, false, E::cause_fire, 0);
    cannon->update();
    const std::vector<entity_t*> s = smoke();
    ASSERT_EQ(s.size(), 1u);
    entity_t* follower = s[0];
    EXPECT_EQ(follower->parent, cannon);
    follower->flags &= ~entity_flag_stop_requested; // still smoking when its cannon goes
    stage->update_spawned();
    ASSERT_TRUE(follower->is_active());
    const float3 where = follower->get_world_matrix().translation();
    // The clone stands at x = 10, the cannon has no offset within it and the smoke sits 1 further
    // along, which makes 11.
    EXPECT_EQ(where.x, 11.0f);

    // Ids are noted while the entities still exist, since the battery and cannon pointers must not
    // be used after the deletion. The id map then tells who is left.
    const uint32_t battery_id = battery->id, cannon_id = cannon->id, smoke_id = follower->id;
    battery->deactivate(); // the clone stops: its upkeep deletes it, cannon and all
    update(3);
    EXPECT_EQ(entity_id_map_lookup(battery_id), nullptr);
    EXPECT_EQ(entity_id_map_lookup(cannon_id), nullptr);
    ASSERT_EQ(entity_id_map_lookup(smoke_id), follower);
    // Letting go clears the parent yet keeps the world position, so the cannon's placement has to
    // be folded into the smoke before the cannon disappears.
    EXPECT_EQ(follower->parent, nullptr);
    EXPECT_EQ(follower->get_world_matrix().translation(), where);
}

TEST_F(Cannon, WithoutDamagedGeometryItDisappearsOnlyWhenAskedTo) {
    load_model("models/cannon", {{"x"}});
    for (bool disappear : {true, false}) {
        SCOPED_TRACE(disappear);
        // The smoke name matches no entity, so the death must complete with nothing queued.
        make_cannon(std::string(R"("object": "models/cannon", "manual": true, "autostart": true,
                                    "smoke_particle": "nothing_by_that_name", "eltunnyonehameghalik": )") +
                    (disappear ? "true" : "false"));
        update();
        c->apply_damage(100.0f, false, E::cause_fire, 0);
        c->update();
        EXPECT_EQ(c->cannon_state, C::finishing);
        EXPECT_EQ(drawn(), !disappear);
        EXPECT_TRUE(smoke().empty());
    }
}

TEST_F(Cannon, OceanNormals) {
    make("");
    application_t& app = *application;
    EXPECT_EQ(ocean_normal_at(12.3f, -40.0f, 5.0f), (float3{0, 1, 0})) << "flat";
    app.ocean_grid_density = 0.5f;
    // A slope along the rows: h(i, j) = i / 10 for row i, so cell (i, j) -> (i + 1, j) climbs 0.1.
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j)
            app.ocean_heights[i * 64 + j] = float(i) / 10.0f;
    const float3 n = ocean_normal_at(20.0f, 0.0f, 2.0f); // cell (10, 0)
    // The normal leans against the climb: x is negative because the rows rise with x, and z is
    // zero because heights do not change within a row.
    const float3 expected = float3{-0.4f, 2.0f, 0.0f} / length(float3{-0.4f, 2.0f, 0.0f});
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(n[k], expected[k], 1e-6f) << k;
    // Negative cells wrap by true modulo: -1 is 63, whose next row is row 0.
    EXPECT_EQ(ocean_normal_at(-2.0f, 0.0f, 1.0f), ocean_normal_at(126.0f, 0.0f, 1.0f));
    // At 0.5 cells per unit, x = -130 is cell -65, which wraps to 63 after adding 128, the same
    // row as x = 126. The z values cannot matter here, as heights depend on the row alone.
    EXPECT_EQ(ocean_normal_at(-130.0f, -3.0f, 1.0f), ocean_normal_at(126.0f, 125.0f, 1.0f));
    // Row 63 is 6.3 high and row 0 is 0, so across the seam the surface drops and the normal leans
    // towards positive x.
    EXPECT_GT(ocean_normal_at(126.0f, 0.0f, 1.0f).x, 0.0f) << "63 to 0 falls";
    // Far and non-finite places saturate instead of overflowing.
    for (float x : {1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        const float3 far = ocean_normal_at(x, x, 1.0f);
        EXPECT_TRUE(std::isfinite(far.x) && std::isfinite(far.y) && std::isfinite(far.z)) << x;
    }
}

TEST_F(Cannon, ItBobsOnTheOceanAndScalesItsModel) {
    load_model("models/cannon", {{"x"}});
    // No autostart and no "start": the cannon is expected to follow the waves even while it waits.
    make_cannon(R"("object": "models/cannon", "manual": true, "imbolyog": true, "imbszorzo": 1,
                   "imbsmooth": 0.5, "model_scale": 2)");
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j)
            application->ocean_heights[i * 64 + j] = float(i);
    const float3 n = ocean_normal_at(0.0f, 0.0f, 1.0f);
    // With imbsmooth 0.5 one update covers half the way from upright to the surface normal, then
    // the result is brought back to unit length.
    float3 up = float3{0, 1, 0} + (n - float3{0, 1, 0}) * 0.5f;
    up = up / length(up);
    c->update();
    const float4x4& root = c->model.nodes[0].local_matrix;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(root.axis(1)[k], 2.0f * up[k], 1e-5f) << k;
    // The root must stay a rotation times model_scale: axes at right angles, each of length 2.
    EXPECT_NEAR(dot(root.axis(0), root.axis(1)), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(root.axis(2), root.axis(1)), 0.0f, 1e-5f);
    EXPECT_NEAR(length(root.axis(0)), 2.0f, 1e-5f);
    EXPECT_NEAR(length(root.axis(2)), 2.0f, 1e-5f);
    // Half of the remaining difference goes each frame, so 200 frames leave nothing measurable.
    // This needs the heights to stay as written above.
    update(200);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(c->wobble_up[k], n[k], 1e-4f) << "settles on the normal";
}

} // namespace
