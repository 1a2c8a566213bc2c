/*
 * Checks the life of an enemy that flies along a keyed spline: its start at once or when the
 * camera passes its spawn time, its pose, the window in which it can be hit, and its end by
 * escape, gunfire or message. Each test builds its scene from JSON text, steps whole frames of
 * 1/60 second and reads the enemy's fields and matrices directly. The enemy is looked up again
 * after each new scene, as the pointer belongs to the scene it came from. Later tests cover
 * constant speed, the camera's space, snapping to a floor and leaning with the ocean.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "App/application.h"
#include "Game/Actors/Enemies/spline_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/World/Collision/trianglemesh_collider.h"
#include "Game/World/Collision/trimesh_part.h"
#include "Json/json_text.h"
#include "Render/ocean.h"
#include "enemy_fixture.h"

namespace {

// From (0, 0, 0) to (100, 0, 0) in one time unit, unturned.
constexpr const char* straight_spline = R"("natural_spline": {"keys": [
    {"pos": [0, 0, 0], "time": 0, "rot": [0, 0, 0]}, {"pos": [100, 0, 0], "time": 1, "rot": [0, 0, 0]}],
    "closed": false})";

class SplineEnemy : public EnemyTest {
protected:
    // A spline enemy in world space with a drawn model, a weapon, an "explosion" cloner and a nested
    // enemy holding another; the ships far away and the camera parked.
    spline_enemy_t* make_enemy(const std::string& props) {
        // The second value is the parent's index, with 0 for the root, so "blade" hangs under
        // "frontrotor1". The rotor numbers leave out 2 on purpose of the hiding test, which
        // expects "frontrotor3" to be found all the same.
        load_model("models/flyer", {{"frontrotor1"}, {"blade", 1}, {"frontrotor3"}, {"tail"}});
        // The properties go between two commas, so they must not be empty or end in a comma. The
        // inner enemy's cloner has the same name as the outer one's, which lets a test tell whose
        // explosion went off.
        make(R"("spline_enemy_t": {"name": "s", "object": "models/flyer", "camera_relative": false, )" + props +
             R"(, "child": {)" + emitter("gun") +
             R"(, "cloner_t": {"name": "explosion", "lifetime": -1, "activate_at_startup": false},
                  "kelodrav_enemy_t": {"name": "inner", "child": {
                      "cloner_t": {"name": "explosion", "lifetime": -1, "activate_at_startup": false}}}}})");
        camera->flags |= entity_flag_paused;
        place_ship(0, {1000, 0, 0});
        place_ship(1, {2000, 0, 0});
        return find<spline_enemy_t>("s");
    }
    void place_ship(int i, const float3& p) { player(i)->world_pos = p; }
    // Frames in each of which a player bullet of a little damage waits where the enemy shows: its hit
    // points tell whether it took fire.
    void baited_update(spline_enemy_t* s, int frames) {
        // The bullet is placed before the update, at the pose of the frame before. With 0.001
        // damage each, even 200 hits take about 0.2 points, so the bait shows up in the hit points
        // without being meant to kill.
        for (int i = 0; i < frames; ++i) {
            shoot(s->get_world_matrix().translation(), 0.001f);
            update();
        }
    }
    // Sets both ends of the camera's step, since the start of an enemy depends on the stretch
    // between them and not on one time.
    void camera_step(float p0, float p1) {
        camera->state.previous_path_time = p0;
        camera->state.path_time = p1;
    }
    // Looks at direct children and does not go deeper, so the nested enemy's cloner of the same
    // name cannot be taken for this one. Without such a child the answer is false.
    static bool own_explosion(spline_enemy_t* s) {
        for (entity_t* c = s->first_child; c; c = c->next_sibling)
            if (c->name == name_hash("explosion"))
                return c->is_active();
        return false;
    }
    bool inner_explosion() const { return find("inner")->find_by_name("explosion")->is_active(); }
    static bool gun_on(spline_enemy_t* s) { return s->find_by_name("gun")->is_active(); }
    // Being drawn means that the model is linked into the render world's list, which is told by
    // comparing the list pointer.
    static bool drawn(spline_enemy_t* s) { return s->model.render_list == &application->render_world.models; }
    static void expect_near(const float3& a, const float3& b, const char* what) {
        EXPECT_NEAR(a.x, b.x, 1e-3f) << what;
        EXPECT_NEAR(a.y, b.y, 1e-3f) << what;
        EXPECT_NEAR(a.z, b.z, 1e-3f) << what;
    }
};

// The spawn time 2 has to lie between the two camera times, ends included, in either order. So 0
// to 2 and 2.5 to 2 start the enemy, while 2.1 to 3 has already passed it and 3 to 2.1 stops
// short.
TEST_F(SplineEnemy, ACameraCrossingTheSpawnTimeEitherWayEndsIncludedStartsIt) {
    struct case_t {
        float p0, p1;
        bool starts;
    } cases[] = {{0, 1.9f, false}, {0, 2, true}, {2, 3, true}, {1, 3, true}, {3, 1, true}, {2.5f, 2, true},
                 {2.1f, 3, false}, {3, 2.1f, false}};
    for (const case_t& c : cases) {
        // A new enemy for each case, so that one already flying cannot pass for a start in the
        // next.
        spline_enemy_t* s = make_enemy(R"("spawn_time": 2)");
        EXPECT_EQ(s->spline_state, spline_enemy_t::spline_waiting);
        camera_step(c.p0, c.p1);
        update();
        EXPECT_EQ(s->spline_state, c.starts ? spline_enemy_t::spline_flying : spline_enemy_t::spline_waiting)
            << c.p0 << " " << c.p1;
        EXPECT_EQ(drawn(s), c.starts) << c.p0 << " " << c.p1;
        EXPECT_EQ(gun_on(s), c.starts) << c.p0 << " " << c.p1;
        EXPECT_EQ(s->has_flag(kelodrav_enemy_t::seen), c.starts) << c.p0 << " " << c.p1;
        // Holds for both outcomes: flying does not make it vulnerable, as no screen window is set
        // here.
        EXPECT_TRUE(s->has_flag(kelodrav_enemy_t::inactive));
    }
}

TEST_F(SplineEnemy, ActivationHidesTheFrontRotorsAndASpawnTimeOfMinusOneFliesAtOnce) {
    spline_enemy_t* s = make_enemy(R"("spawn_time": -1, "afterlife.gravity": 9, "rotor_speed": 180)");
    EXPECT_EQ(s->afterlife_gravity, 9.0f) << "the kept properties are read";
    // The property is given in degrees and kept in radians: 180 becomes pi.
    EXPECT_NEAR(s->rotor_speed, 3.14159265f, 1e-5f);
    EXPECT_EQ(s->spline_state, spline_enemy_t::spline_flying);
    EXPECT_TRUE(s->has_flag(kelodrav_enemy_t::seen));
    EXPECT_TRUE(gun_on(s));
    const model_data_t& m = s->model;
    EXPECT_TRUE(m.nodes[size_t(node(m, "frontrotor1"))].hidden());
    EXPECT_TRUE(m.nodes[size_t(node(m, "blade"))].hidden()) << "with its subtree";
    // Found although there is no "frontrotor2", so the search must not stop at the first missing
    // number.
    EXPECT_TRUE(m.nodes[size_t(node(m, "frontrotor3"))].hidden());
    EXPECT_FALSE(m.nodes[size_t(node(m, "tail"))].hidden());
    EXPECT_FALSE(drawn(s)) << "drawn from its first frame";
    update();
    EXPECT_TRUE(drawn(s));
}

// The default spline, in the world: the pose follows the keys, turned by yaw, pitch and roll.
TEST_F(SplineEnemy, ItFliesItsSplineAtItsSpeedPosedByYawPitchAndRoll) {
    spline_enemy_t* s = make_enemy(R"("spawn_time": -1, "spline_speed": 2, "model_scale": 2)");
    update(30); // one second at twice the rate: the second key, yaw 45
    EXPECT_NEAR(s->spline_time, 1.0f, 1e-4f);
    const float4x4& w = s->get_world_matrix();
    expect_near(w.translation(), s->natural_spline.evaluate_position(s->spline_time), "position");
    expect_near(s->spline_pos, {10, 0, 0}, "the key");
    // Sine and cosine of 45 degrees are both about 0.7071, so at scale 2 the Z axis is about
    // (1.414, 0, 1.414).
    const float h = std::sqrt(0.5f);
    expect_near(w.axis(2), float3{h, 0, h} * 2.0f, "yaw turns Z toward +x, times the scale");
    expect_near(w.axis(1), {0, 2, 0}, "up");
    expect_near(s->model.nodes[0].world_matrix.translation(), w.translation(), "the model goes with it");

    const float3 r{30, 20, 10}; // a turn of all three: an orthonormal frame
    // The rotation is written by hand and posed without a frame in between, so the spline's own
    // rotation does not replace it.
    s->spline_rot = r;
    s->apply_pose();
    const float4x4& t = s->get_world_matrix();
    // Halving takes out the model scale of 2 and leaves a unit vector.
    const float3 z = t.axis(2) * 0.5f;
    const float d = 0.017453292f;
    // With yaw 30 and pitch 20 this is about (0.470, 0.342, 0.814). Roll turns around Z itself and
    // so has no part in it; the checks below cover the other axes.
    expect_near(z, {std::sin(r.x * d) * std::cos(r.y * d), std::sin(r.y * d), std::cos(r.x * d) * std::cos(r.y * d)},
                "Z from yaw and pitch");
    EXPECT_NEAR(dot(t.axis(0), t.axis(1)), 0.0f, 1e-4f);
    EXPECT_NEAR(length(t.axis(0)), 2.0f, 1e-4f);
}

TEST_F(SplineEnemy, ItIsVulnerableOnlyStrictlyInsideItsWindow) {
    {
        spline_enemy_t* s = make_enemy(R"("spawn_time": -1, "hit_spheres": [{"center": [0, 0, 0], "radius": 1}])");
        // 200 frames come to a spline time of about 3.33, short of the path's end near 4, so the
        // enemy is in flight throughout.
        for (int i = 0; i < 200; ++i) {
            baited_update(s, 1);
            EXPECT_TRUE(s->has_flag(kelodrav_enemy_t::inactive)) << "window 0 to 0, frame " << i;
        }
        EXPECT_EQ(s->current_hp, s->hp_for_difficulty()) << "never collides";
    }
    spline_enemy_t* s = make_enemy(R"("spawn_time": -1, "screen_enter_time": 0.5, "screen_leave_time": 1,
                                      "hit_spheres": [{"center": [0, 0, 0], "radius": 1}])");
    // 29 frames give about 0.483 and two more about 0.517. Frame 30 would fall on 0.5 itself,
    // where rounding could decide the result.
    baited_update(s, 29); // spline time just under 0.5: not yet
    EXPECT_TRUE(s->has_flag(kelodrav_enemy_t::inactive));
    EXPECT_EQ(s->model_constants.value().x, -1.0f);
    EXPECT_EQ(s->current_hp, s->hp_for_difficulty());
    baited_update(s, 2);
    EXPECT_FALSE(s->has_flag(kelodrav_enemy_t::inactive));
    EXPECT_EQ(s->model_constants.value().x, 0.0f);
    EXPECT_LT(s->current_hp, s->hp_for_difficulty()) << "it takes fire";
    // Now 62 frames, a spline time of about 1.033. Hits are not tested here, just the flag.
    update(31);
    EXPECT_TRUE(s->has_flag(kelodrav_enemy_t::inactive)) << "past the leave time";
}

// Flying to the end marks the enemy dead and counted but not killed, whether or not it blows up.
// The blast is what "robbannyal_fel_a_vegen" switches.
TEST_F(SplineEnemy, AtThePathsEndItEscapesAndBlowsUpAgainstEveryShipInRange) {
    for (bool blast : {false, true}) {
        spline_enemy_t* s = make_enemy(std::string(R"("spawn_time": -1, "explosion_radius": 20, "explosion_damage": 3,
                                                      "robbannyal_fel_a_vegen": )") +
                                       (blast ? "true" : "false"));
        place_ship(0, {5, 0, 0});
        place_ship(1, {-5, 0, 0});
        // The path ends after about 240 frames: 239 give 3.983 time units and 241 give 4.017, so
        // the test stays clear of the end on both sides.
        update(239);
        EXPECT_EQ(s->spline_state, spline_enemy_t::spline_flying);
        update(2);
        ASSERT_EQ(s->spline_state, spline_enemy_t::spline_finishing) << blast;
        EXPECT_TRUE(s->has_flag(kelodrav_enemy_t::dead));
        EXPECT_TRUE(s->has_flag(kelodrav_enemy_t::counted));
        EXPECT_FALSE(s->has_flag(kelodrav_enemy_t::killed));
        EXPECT_FALSE(gun_on(s));
        EXPECT_FALSE(drawn(s));
        EXPECT_EQ(own_explosion(s), blast);
        EXPECT_FALSE(inner_explosion()) << "a nested enemy's own";
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(hurt(i), blast) << i;
        EXPECT_EQ(data().hits_taken, blast ? 2u : 0u);
        EXPECT_EQ(progress_data().counter(3), 0u) << "no crash";
        // The finishing state lasts one update here before the enemy is finished.
        update();
        EXPECT_EQ(s->spline_state, spline_enemy_t::spline_finished);
    }
}

TEST_F(SplineEnemy, ShotDownItExplodesButAKillMessageActivatesNoExplosion) {
    for (bool message : {false, true}) {
        // The window opens at -1 so that the enemy is strictly inside it from spline time 0; an
        // opening at 0 would still shut out that first moment.
        spline_enemy_t* s = make_enemy(R"("spawn_time": -1, "screen_enter_time": -1, "screen_leave_time": 10,
                                          "hit_spheres": [{"center": [0, 0, 0], "radius": 1}])");
        // One frame comes first, so the window has been applied before the shot is fired.
        update();
        if (message)
            s->handle_message(name_hash("kill"), nullptr);
        else
            shoot(s->get_world_matrix().translation(), 1000.0f);
        update();
        EXPECT_EQ(s->spline_state, spline_enemy_t::spline_finishing) << message;
        EXPECT_EQ(own_explosion(s), !message);
        EXPECT_FALSE(gun_on(s));
        EXPECT_FALSE(drawn(s));
    }
}

TEST_F(SplineEnemy, AConstantVelocityKeepsTheWorldSpeedAndAFlatTangentCountsAsOne) {
    // The tangent is 100 units long, so a speed of 60 moves the time by 60 / 60 / 100 = 0.01 a
    // frame, which is one world unit. Without the division by the tangent, the path would be over
    // in a single frame.
    spline_enemy_t* s = make_enemy(std::string(R"("spawn_time": -1, "constant_velocity": true, "spline_speed": 60, )") +
                                   straight_spline);
    update(10);
    EXPECT_NEAR(s->get_world_matrix().translation().x, 10.0f, 0.05f) << "one unit a frame";

    s = make_enemy(R"("spawn_time": -1, "constant_velocity": true, "natural_spline": {"keys": [
        {"pos": [3, 0, 0], "time": 0, "rot": [0, 0, 0]}, {"pos": [3, 0, 0], "time": 1, "rot": [0, 0, 0]}],
        "closed": false}})");
    // Both keys share a point, so the tangent has no length to divide by. Counted as one, it gives
    // 1/60 a frame: 59 frames reach 0.983 and 61 pass the end at 1.
    update(59);
    EXPECT_EQ(s->spline_state, spline_enemy_t::spline_flying);
    EXPECT_TRUE(std::isfinite(s->spline_time));
    update(2);
    EXPECT_EQ(s->spline_state, spline_enemy_t::spline_finishing) << "it passes the point at the scaled rate";
}

// spline_pos stays in the camera's space and the world matrix alone holds the converted point. The
// camera is not paused here, so the enemy's pose has to match the camera as it stands after the
// update.
TEST_F(SplineEnemy, CameraRelativeItLivesInTheCamerasVirtualSpace) {
    load_model("models/flyer", {});
    make(std::string(R"("spline_enemy_t": {"name": "s", "object": "models/flyer", "spawn_time": -1, )") +
         straight_spline + "}");
    spline_enemy_t* s = find<spline_enemy_t>("s");
    update(6);
    expect_near(s->get_world_matrix().translation(), camera->virtual3d_to_world(s->spline_pos), "converted");
    expect_near(s->spline_pos, s->natural_spline.evaluate_position(s->spline_time), "unconverted");
}

// A floor in the plane y = y0 as the mesh collider "floor".
void give_floor(kdr_trianglemesh_collider_t* m, float y0) {
    const float h = 500.0f;
    // Taken out of action while its parts are replaced and activated again at the end with the new
    // ones.
    m->deactivate();
    const float3 corners[4] = {{-h, y0, -h}, {h, y0, -h}, {h, y0, h}, {-h, y0, h}};
    // For the first triangle the edges (2h, 0, 2h) and (2h, 0, 0) have the cross product (0, 4h²,
    // 0), which points up. Swapping two indices would turn the face downwards.
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2}; // facing up
    trimesh_part_t part;
    part.append_piece(reinterpret_cast<const uint8_t*>(corners), sizeof corners, 4, sizeof(float3), indices, 6);
    part.build_tree();
    part.bounds_min = {-h, y0, -h, 0};
    part.bounds_max = {h, y0, h, 0};
    // The back pointer must be set before the part is copied into the collider's list, or the copy
    // would lack it.
    part.collider = m;
    m->parts = {part};
    m->built = true;
    m->activate(false);
}

TEST_F(SplineEnemy, OnTheGroundItSnapsToTheFloorWithin1000Below) {
    // The path runs at y = 0, so the floors lie 20, 999 and 1001 below it: two within reach and
    // one just beyond, where the enemy keeps its height.
    for (float floor : {-20.0f, -999.0f, -1001.0f}) {
        load_model("models/flyer", {});
        make(std::string(R"("kdr_trianglemesh_collider_t": {"name": "floor"},
                            "spline_enemy_t": {"name": "s", "object": "models/flyer", "spawn_time": -1,
                                               "camera_relative": false, "move_on_ground": true, )") +
             straight_spline + "}");
        // The floor is filled in after make(), which creates the collider, and before the first
        // update that looks for ground.
        give_floor(fixture->find<kdr_trianglemesh_collider_t>("floor"), floor);
        spline_enemy_t* s = find<spline_enemy_t>("s");
        update(3);
        const bool snaps = floor > -1000.0f;
        EXPECT_NEAR(s->get_world_matrix().translation().y, snaps ? floor : 0.0f, 1e-3f) << floor;
        EXPECT_NEAR(s->spline_pos.y, snaps ? floor : 0.0f, 1e-3f) << floor;
        EXPECT_NEAR(s->get_world_matrix().translation().x, s->spline_time * 100.0f, 0.5f) << floor;
        // Compared without a factor, since the model scale is left alone in this scene.
        expect_near(s->get_world_matrix().axis(1), s->ground_up, "up follows the ground");
        EXPECT_NEAR(length(s->ground_up), 1.0f, 1e-5f);
    }
}

// Bobbing: the up axis leans toward the ocean's normal under the enemy by imbsmooth each pose.
TEST_F(SplineEnemy, OnTheOceanItsUpAxisLeansTowardTheWaterNormal) {
    auto make_bobbing = [&] {
        spline_enemy_t* s = make_enemy(std::string(R"("spawn_time": -1, "imbolyog": true, "imbszorzo": 1,
                                                      "imbsmooth": 0.25, "model_scale": 2, )") +
                                       straight_spline);
        application->ocean_grid_density = 1.0f;
        return s;
    };
    // At scale 2 an unturned matrix has axes of length 2 along x, y and z, while wobble_up itself
    // stays a unit vector.
    auto expect_unturned = [&](spline_enemy_t* s, const char* what) {
        const float4x4& w = s->get_world_matrix();
        expect_near(w.axis(0), {2, 0, 0}, what);
        expect_near(w.axis(1), {0, 2, 0}, what);
        expect_near(w.axis(2), {0, 0, 2}, what);
        expect_near(s->wobble_up, {0, 1, 0}, what);
    };

    spline_enemy_t* s = make_bobbing();
    update(10);
    expect_unturned(s, "a flat sea changes nothing");

    // Heights climbing along the columns: under z = 0 the water rises toward -z.
    s = make_bobbing();
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j)
            application->ocean_heights[i * 64 + j] = float(j) / 10.0f;
    // Heights two columns apart differ by 0.2, hence the 2 and the 0.2. The length is about 2.01,
    // so n is about (0, 0.995, -0.0995).
    const float3 n = float3{0, 2, -0.2f} / length(float3{0, 2, -0.2f});
    expect_near(ocean_normal_at(37.0f, 0.0f, 1.0f), n, "the normal under its path");
    for (int frame = 0; frame < 3; ++frame) {
        // Must be read before the update, which overwrites it.
        const float3 before = s->wobble_up;
        // A quarter of the way to n, then back to unit length. The first step from straight up
        // gives about (0, 0.9997, -0.0249).
        const float3 expected = (before + (n - before) * 0.25f) / length(before + (n - before) * 0.25f);
        update();
        expect_near(s->wobble_up, expected, "one smoothing step a frame");
        const float4x4& w = s->get_world_matrix();
        expect_near(w.axis(1), s->wobble_up * 2.0f, "up is the smoothed normal, scaled");
        EXPECT_NEAR(dot(w.axis(0), w.axis(1)), 0.0f, 1e-4f);
        EXPECT_NEAR(dot(w.axis(2), w.axis(1)), 0.0f, 1e-4f);
        EXPECT_NEAR(length(w.axis(0)), 2.0f, 1e-4f);
        EXPECT_NEAR(length(w.axis(2)), 2.0f, 1e-4f);
    }
    // Each step leaves three quarters of the gap, so after 43 of them about 0.000004 of it is
    // left, far below the tolerance. The spline time is then about 0.72, so the enemy is still
    // flying.
    update(40);
    expect_near(s->wobble_up, n, "it settles on the normal");

    // Water that is not finite, or no application at all, leaves the last up axis.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        s = make_bobbing();
        for (float& h : application->ocean_heights)
            h = bad;
        update(5);
        expect_unturned(s, "non-finite water");
    }
    s = make_bobbing();
    application_t* app = application;
    // Cleared for this one call and put back before anything else runs, because the helpers read
    // through the same pointer. No update has run since the scene was made, so the up axis is
    // still the starting one.
    application = nullptr;
    s->apply_pose();
    application = app;
    expect_unturned(s, "no application");
}

} // namespace
