/*
 * Checks what an enemy shows of its state: flash and glow, highlight, rotors, turrets, hp bar,
 * shooting animation and muzzle flash. Each test builds a stage with small models made of bare
 * nodes, sets fields or sends damage, runs whole frames and reads back node matrices, constants,
 * HUD elements or pending spawns. Frames last 1/60 s except in the muzzle tests, which use 1/64 s.
 * Nodes are addressed by index, with the root at 0 and the others in the order given to
 * load_model(), so reordering a model's nodes changes what a test looks at.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "App/application.h"
#include "Gui/gui_elem.h"
#include "Gui/gui_texture.h"
#include "Render/camera_state.h"
#include "Render/layers.h"
#include "enemy_fixture.h"

// An effect that keeps working until it is deleted, so a stopped clone of it stays.
class lingering_effect_t : public entity_t {
    KD_ENTITY_CLASS(lingering_effect_t)
public:
    bool is_finished() override { return false; }
};
KD_ENTITY_FACTORY(lingering_effect_t, entity_t, nullptr) {}

namespace {

using E = kelodrav_enemy_t;
constexpr float pi = 3.14159265f;

class EnemyPresentation : public EnemyTest {
protected:
    uint32_t highlight() const { return 1u << qor3d::layer_id(name_hash("HIGHLIGHT")); }
    // Compares the three axes only; a test that cares about the translation has to check it by
    // itself.
    void expect_axes(const float4x4& m, const float3& x, const float3& y, const float3& z, float eps,
                     const char* what) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(m.axis(0)[k], x[k], eps) << what << " X" << k;
            EXPECT_NEAR(m.axis(1)[k], y[k], eps) << what << " Y" << k;
            EXPECT_NEAR(m.axis(2)[k], z[k], eps) << what << " Z" << k;
        }
    }
};

TEST_F(EnemyPresentation, FlashAndGlowFadeIntoTheFlashNodeAndTheTint) {
    load_model("models/flashy", {{"villog01"}});
    load_model("models/plain", {{"x"}});
    make(R"("kelodrav_enemy_t": {"name": "f", "object": "models/flashy"},
            "kelodrav_enemy_t": {"name": "n", "object": "models/plain"},
            "kelodrav_enemy_t": {"name": "none"})");
    // The fade speed of the flash is taken from player 0, while that of the glow is fixed.
    player(0)->enemy_flash.speed = 6.0f;
    for (const char* name : {"f", "n", "none"}) {
        find(name)->flash = 0.5f;
        find(name)->shield_glow = 0.5f;
    }
    update();
    // One frame takes 6/60 = 0.1 off the flash, leaving 0.4, and 3.2/60 off the glow, leaving
    // about 0.447.
    const float flash = 0.5f - 6.0f / 60.0f, glow = 0.5f - 3.2f / 60.0f;
    E* f = find("f");
    EXPECT_FLOAT_EQ(f->flash, flash);
    EXPECT_FLOAT_EQ(f->shield_glow, glow);
    EXPECT_EQ(f->flash_constants.value(), (float4{1, 0, 0, f->flash}));
    // With a flash node the last component of the marker stays 0, so the flash is not shown twice.
    EXPECT_EQ(f->model.object_marker, (float4{1, 0, f->shield_glow, 0}));
    E* n = find("n");
    EXPECT_EQ(n->model.object_marker, (float4{1, 0, n->shield_glow, n->flash})) << "no flash node: in the tint";
    E* none = find("none");
    EXPECT_EQ(none->model.object_marker, (float4{0, 0, 0, 0})) << "no nodes: nothing";
    EXPECT_FLOAT_EQ(none->flash, flash);

    // 30 frames would take off 3.0 and 1.6, far more than is left; the exact zeros below show that
    // both stop at 0.
    update(30);
    for (const char* name : {"f", "n", "none"}) {
        EXPECT_EQ(find(name)->flash, 0.0f) << name;
        EXPECT_EQ(find(name)->shield_glow, 0.0f) << name;
    }
    EXPECT_EQ(f->flash_constants.value(), (float4{1, 0, 0, 0}));
}

TEST_F(EnemyPresentation, TheFlashNodeIsHighlightedInFullHpBarModeWhileTheEnemyIsLive) {
    load_model("models/flashy", {{"villog01"}});
    make(R"("kelodrav_enemy_t": {"name": "full", "object": "models/flashy"},
            "kelodrav_enemy_t": {"name": "some", "object": "models/flashy", "mennyire_kell_a_hpbar": 1})");
    E *full = find("full"), *some = find("some");
    // Node 1 is the flash node, the first one after the root.
    auto lit = [&](E* e) { return (e->model.nodes[1].layer_mask & highlight()) != 0; };
    // The layer bit is set by the frame step and not by the activation, so it is still missing
    // here.
    EXPECT_FALSE(lit(full));
    update();
    EXPECT_TRUE(lit(full));
    EXPECT_FALSE(lit(some));
    // The bit is worked out again in each step: it goes with the flag and comes back when the flag
    // is cleared.
    full->set_flag(E::inactive, true);
    update();
    EXPECT_FALSE(lit(full));
    full->set_flag(E::inactive, false);
    update();
    EXPECT_TRUE(lit(full));
    full->set_flag(E::dead, true);
    update();
    EXPECT_FALSE(lit(full));
    EXPECT_EQ(full->model.nodes[0].layer_mask & highlight(), 0u) << "only the flash node";
}

TEST_F(EnemyPresentation, RotorsTurnARadianASecondOfScaledTimeAboutTheirOwnY) {
    load_model("models/rotors", {{"rotor1", 0, {1, 2, 3}}, {"rotor2"}});
    for (float scale : {1.0f, 0.5f}) {
        make(R"("kelodrav_enemy_t": {"name": "e", "object": "models/rotors"})");
        fixture->set_time_scale(scale);
        // The stage is rebuilt for each time scale, so the rotors start unturned both times.
        E* e = find("e");
        // rotor2 lies on its side: its Y is along -x, twice as long.
        float4x4& tilted = e->model.nodes[2].local_matrix;
        tilted.axis(0) = {0, 1, 0};
        tilted.axis(1) = {-2, 0, 0};
        tilted.axis(2) = {0, 0, 1};
        update(60);
        // 60 frames of 1/60 s make one second, so the angle in radians equals the time scale: 1,
        // then 0.5.
        const float a = scale, c = std::cos(a), s = std::sin(a);
        const float4x4& r1 = e->model.nodes[1].local_matrix;
        expect_axes(r1, {c, 0, -s}, {0, 1, 0}, {s, 0, c}, 1e-4f, "rotor1");
        // The turn must leave the rotor's place in its parent alone.
        EXPECT_EQ(r1.translation(), (float3{1, 2, 3}));
        // About -x: Z (0, 0, 1) turns toward +y.
        expect_axes(tilted, {0, c, -s}, {-2, 0, 0}, {0, s, c}, 1e-4f, "rotor2");
    }
}

// The nodes are 0 root, 1 turret01, 2 gun01 as a child of the turret, and 3 turret02. The turret
// yaws and the gun pitches within it, so the two angles are read from separate local matrices.
class EnemyTurrets : public EnemyPresentation {
protected:
    // turret01 with gun01 at the origin, and turret02 without a gun.
    void make_turret(const std::string& properties = "") {
        load_model("models/turret", {{"turret01"}, {"gun01", 1}, {"turret02"}});
        make(R"("kelodrav_enemy_t": {"name": "e", "object": "models/turret")" +
             (properties.empty() ? "" : ", " + properties) + "}");
        e = find("e");
        // Halfway between +x and +z at the height of the gun: a yaw of 45 degrees and no pitch.
        player(0)->world_pos = {10, 0, 10};
    }
    // The angle of the turret's Z axis from +z toward +x.
    float yaw() const {
        const float4x4& t = e->model.nodes[1].local_matrix;
        return std::atan2(t.axis(2).x, t.axis(2).z);
    }
    // The height of the gun's unit Z axis is the sine of its pitch, positive upward.
    float pitch() const { return std::asin(e->model.nodes[2].local_matrix.axis(2).y); }
    E* e = nullptr;
};

TEST_F(EnemyTurrets, TheBlendRampsUpAndTheTurretAndGunTurnTowardPlayerZero) {
    make_turret();
    update();
    EXPECT_FLOAT_EQ(e->turret_blend, 0.0005f);
    // The blend is the share of the remaining angle covered in a frame, so the first step covers
    // 0.0005 of the 45 degrees.
    EXPECT_FLOAT_EQ(yaw(), pi / 4 * 0.0005f);
    // 100 frames in all, at 0.0005 each, bring the blend to its ceiling of 0.05.
    update(99);
    EXPECT_NEAR(e->turret_blend, 0.05f, 1e-6f);
    update(10);
    EXPECT_FLOAT_EQ(e->turret_blend, 0.05f) << "held there";
    // At 0.05 a frame 0.95 of the angle is left each time; after 400 frames that is about a
    // billionth.
    update(400);
    EXPECT_NEAR(yaw(), pi / 4, 1e-4f);
    EXPECT_NEAR(pitch(), 0.0f, 1e-5f);
    EXPECT_EQ(e->model.nodes[3].local_matrix, float4x4::identity_matrix()) << "a turret without its gun";

    // Straight ahead and as far up as away: the yaw has to return to 0 while the gun rises to 45
    // degrees.
    player(0)->world_pos = {0, 10, 10};
    update(500);
    EXPECT_NEAR(yaw(), 0.0f, 1e-4f);
    EXPECT_NEAR(pitch(), pi / 4, 1e-4f);
    const float4x4& g = e->model.nodes[2].local_matrix;
    EXPECT_EQ(g.axis(0), (float3{1, 0, 0})) << "the gun only pitches";

    // Stopped: the blend drops to 0 and nothing turns.
    e->set_flag(E::inactive, true);
    player(0)->world_pos = {-10, 0, 10};
    // A copy, since a reference would compare the matrix with itself.
    const float4x4 before = e->model.nodes[1].local_matrix;
    update(10);
    EXPECT_EQ(e->turret_blend, 0.0f);
    EXPECT_EQ(e->model.nodes[1].local_matrix, before);
    // The enemy is live again, but with its automatic turrets switched off the blend must not
    // start to climb.
    e->set_flag(E::inactive, false);
    e->automatic_turrets = 0;
    update(10);
    EXPECT_EQ(e->turret_blend, 0.0f);
    EXPECT_EQ(e->model.nodes[1].local_matrix, before);
}

TEST_F(EnemyTurrets, ATargetBehindDrivesTheYawToTheNearerLimitAndHoldsIt) {
    for (float side : {1.0f, -1.0f}) {
        make_turret(R"("turret_min_angle": -45, "turret_max_angle": 45)");
        // Seen from the gun this is about 174 degrees to one side, far outside the limits of 45.
        player(0)->world_pos = {side, 0, -10};
        update(300);
        EXPECT_NEAR(yaw(), side * pi / 4, 1e-5f) << side;
        // As many frames again: the turret rests on its limit and neither creeps past it nor
        // swings round to the other one.
        update(300);
        EXPECT_NEAR(yaw(), side * pi / 4, 1e-5f) << side;
    }
}

TEST_F(EnemyTurrets, AFixedAimPointAndNoDirectionAtAll) {
    make_turret(R"("turret_look_at_player": false, "turret_look_at_position": [0, 0, -10])");
    player(0)->world_pos = {10, 0, 10};
    update(800);
    // Directly behind, +180 and -180 degrees are the same direction, so the sign is left open.
    EXPECT_NEAR(std::fabs(yaw()), pi, 1e-3f) << "the fixed point, not player 0";

    // An aim point at the gun itself, or no player 0 to aim at: nothing turns.
    for (int c = 0; c < 2; ++c) {
        make_turret(c == 0 ? R"("turret_look_at_player": false)" : "");
        if (c == 1)
            stage->players[0] = nullptr;
        update(50);
        EXPECT_EQ(e->model.nodes[1].local_matrix, float4x4::identity_matrix()) << c;
        EXPECT_EQ(e->model.nodes[2].local_matrix, float4x4::identity_matrix()) << c;
        // The blend climbs even with nothing to aim at: 50 frames of 0.0005 are 0.025.
        EXPECT_NEAR(e->turret_blend, 0.025f, 1e-6f);
    }
}

// ---- The hp bar

class EnemyHpBar : public EnemyPresentation {
protected:
    // Loaded once for each test: make_bar() replaces the stage only, and the model stays until the
    // teardown.
    void SetUp() override {
        EnemyPresentation::SetUp();
        load_model("models/plain", {{"x"}});
    }
    // The enemy "e" (hit points 10) at a point that the identity view-projection puts at (768, 324) of the
    // 1280 x 720 GUI screen at depth 0.5, plus the bar offset (10, 20). The properties given come first,
    // so they win over these.
    void make_bar(const std::string& properties = "") {
        make(R"("kelodrav_enemy_t": {"name": "e", )" + (properties.empty() ? "" : properties + ", ") +
                 R"("object": "models/plain", "hp": 10, "hpbar_position_offset": [10, 20, 0],
                 "initial_local_matrix": {"pos": [0.2, 0.1, 0.5], "rot": [0, 0, 0], "scale": [1, 1, 1]}})",
             R"("gui_elem_t": {"name": "enemy_hp_bar-template", "child": {"gui_texture_t": {"name": "back"},
                    "gui_texture_t": {"name": "fill", "width": 100, "color": [1, 0.5, 0, 1]}}},
                "folder_t": {"name": "dynamic_hp_bars"})");
        // Set after make(), because the application belongs to the fixture that make() has just
        // replaced.
        fixture->app->gui_width = 1280.0f;
        fixture->app->gui_height = 720.0f;
        // With the identity, the enemy's position is already its place on screen: x 0.2 gives (1 +
        // 0.2) / 2 * 1280 = 768, and y 0.1 gives (1 - 0.1) / 2 * 720 = 324.
        qor3d::camera_snapshot.view_projection = float4x4::identity_matrix();
        e = find("e");
        bars = stage->hud_scene.get()->find_by_name("dynamic_hp_bars");
        ASSERT_NE(bars, nullptr);
    }
    // The camera state is global to the process and would reach the next test if it were not
    // reset.
    void TearDown() override {
        qor3d::reset_camera_state();
        EnemyPresentation::TearDown();
    }
    gui_elem_t* bar() const { return as_gui_elem(e->hp_bar.get()); }
    // Relies on the template's order, "back" and then "fill", and needs a bar that exists.
    gui_texture_t* fill() const { return static_cast<gui_texture_t*>(bar()->first_child->next_sibling); }
    E* e = nullptr;
    entity_t* bars = nullptr;
};

TEST_F(EnemyHpBar, AHitShowsTheBarForASecondAndFadesItOverTheNext) {
    make_bar();
    update();
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(bar()->parent, bars);
    EXPECT_TRUE(bar()->is_active());
    EXPECT_EQ(bar()->get_position(), (float3{778, 344, 0.5f}));
    EXPECT_EQ(bar()->get_color(), (float4{0.5f, 0.5f, 0.5f, 0})) << "not hit yet: invisible";
    EXPECT_EQ(fill()->get_width(), 100.0f);

    e->apply_damage(5.0f, false, 7, 0);
    update();
    EXPECT_EQ(bar()->get_color(), (float4{1, 1, 1, 1}));
    EXPECT_EQ(fill()->get_color(), (float4{1, 0.5f, 0, 1}));
    // The target is 5 of 10 hit points, a width of 50; the first step goes from 100 to 100 - 50 /
    // 4 = 87.5.
    EXPECT_EQ(fill()->get_width(), 87.5f) << "a quarter of the way to half";
    // 59 frames after the hit, still within the first second, so the bar is fully opaque.
    update(58);
    EXPECT_EQ(bar()->get_color().w, 1.0f);
    // 90 frames are 1.5 s, half of the fading second. The fill is then halfway from its own colour
    // to mid grey: red from 1 to 0.75, blue from 0 to 0.25.
    update(31);
    EXPECT_NEAR(bar()->get_color().w, 0.5f, 1e-4f);
    EXPECT_NEAR(fill()->get_color().x, 0.75f, 1e-4f);
    EXPECT_NEAR(fill()->get_color().z, 0.25f, 1e-4f);
    EXPECT_NEAR(fill()->get_width(), 50.0f, 1e-3f);
    e->apply_damage(1.0f, false, 7, 0); // a further hit starts the two seconds again
    update();
    EXPECT_EQ(bar()->get_color().w, 1.0f);
    // With the frame before, 121 frames have passed since the second hit, just over two seconds.
    update(120);
    EXPECT_EQ(bar()->get_color().w, 0.0f);
    EXPECT_NE(bar(), nullptr) << "kept while the enemy lives";
}

// Fading only hides the bar, whereas each of these cases must remove it from the HUD folder within
// one frame and reset the fade.
TEST_F(EnemyHpBar, TheBarGoesAtOnceWhenTheEnemyDiesStopsOrLeavesTheScreen) {
    struct case_t {
        const char* what;
        void (*act)(E& e);
    } cases[] = {
        {"dead", [](E& e) { e.apply_damage(100.0f, false, 7, 0); }},
        {"stopped", [](E& e) { e.handle_message(name_hash("stop"), nullptr); }},
        {"behind", [](E& e) { e.set_local_matrix(float4x4::identity_matrix()); }}, // depth 0
        {"two views", [](E&) { qorrender::set_two_view(true); }},
        {"setting", [](E&) { GetActiveSettings()->options &= ~0x2000u; }},
        {"deactivated", [](E& e) { e.deactivate(); }},
    };
    for (const case_t& c : cases) {
        // The cases "two views" and "setting" change global state that make_bar() does not
        // restore, so each round starts from the defaults.
        reset_records();
        make_bar();
        update();
        ASSERT_NE(bar(), nullptr) << c.what;
        c.act(*e);
        update();
        EXPECT_EQ(e->hp_bar.get(), nullptr) << c.what;
        EXPECT_EQ(bars->first_child, nullptr) << c.what;
        EXPECT_EQ(e->hp_bar_fade, 0.0f) << c.what;
    }
    // Back on screen: a new bar.
    reset_records();
    make_bar();
    update();
    e->set_local_matrix(float4x4::identity_matrix());
    update();
    ASSERT_EQ(bar(), nullptr);
    // The bar was deleted and not hidden, so returning to the starting place has to build another
    // one.
    e->set_local_matrix(e->initial_local_matrix);
    update();
    EXPECT_NE(bar(), nullptr);
}

TEST_F(EnemyHpBar, NoBarWithoutTheModeTheSettingOrWithTwoViewsAndNoHitPointsShowsAnEmptyFill) {
    make_bar(R"("mennyire_kell_a_hpbar": 0)");
    update(3);
    EXPECT_EQ(bars->first_child, nullptr);
    // make() leaves the settings alone, so the cleared option is still in force when the enemy is
    // activated.
    GetActiveSettings()->options &= ~0x2000u;
    make_bar();
    update(3);
    EXPECT_EQ(bars->first_child, nullptr);
    reset_records();
    qorrender::set_two_view(true);
    make_bar();
    update(3);
    EXPECT_EQ(bars->first_child, nullptr);

    reset_records();
    make_bar(R"("hp": 0)");
    update(2);
    ASSERT_NE(bar(), nullptr);
    // The target width is 0, with no division by the zero hit points showing; two steps each leave
    // three quarters, 56.25.
    EXPECT_EQ(fill()->get_width(), 100.0f * 0.75f * 0.75f);
}

TEST_F(EnemyHpBar, AHudTornDownFirstLeavesNothingBehind) {
    make_bar();
    update();
    ASSERT_NE(bar(), nullptr);
    // The bar is deleted along with the HUD that holds it. The enemy must find its reference empty
    // in the following steps, and the deactivation below must cope with having no bar to remove.
    stage->hud_scene.reset();
    update(2);
    EXPECT_EQ(e->hp_bar.get(), nullptr);
    e->deactivate();
}

// ---- Shooting animation and muzzle flash

class EnemyMuzzle : public EnemyPresentation {
protected:
    // The enemy "e" at (10, 0, 0) with its mount weapon01 2 units along x, the muzzle effect of the stage,
    // the stage's scaled frame 1/64 s. The properties given come first, so they win over these.
    void make_gunship(float shoot_anim, const std::string& properties = "") {
        // The third argument is the length of "shoot-anim"; 0 leaves the model without that
        // animation.
        load_model("models/gunship", {{"weapon01", 0, {2, 0, 0}}}, shoot_anim);
        make(R"("lingering_effect_t": {"name": "enemy_muzzle_small_01"}, "kelodrav_enemy_t": {"name": "e", )" +
             (properties.empty() ? "" : properties + ", ") + R"("object": "models/gunship",
                 "initial_local_matrix": {"pos": [10, 0, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]}})");
        fixture->set_frame_time(1.0f / 64.0f);
        e = find("e");
        muzzle = fixture->find<entity_t>("enemy_muzzle_small_01");
    }
    // Frames in which the enemy fires after its step; the frames in which a muzzle flash was spawned.
    std::vector<int> fire(int frames) {
        std::vector<int> flashes;
        for (int i = 0; i < frames; ++i) {
            update();
            // Counted after the step, because the step takes up the spawns of the frame before;
            // growth from here on can come only from the shot.
            const size_t before = stage->pending_spawns.entries.size();
            e->on_weapon_fired();
            if (stage->pending_spawns.entries.size() > before)
                flashes.push_back(i);
        }
        return flashes;
    }
    E* e = nullptr;
    entity_t* muzzle = nullptr;
};

TEST_F(EnemyMuzzle, FiringEveryFrameFlashesAtMostOnceATenthOfAScaledSecond) {
    make_gunship(0.0f);
    // 0.1 s is 6.4 frames of 1/64 s, so the seventh frame is the first that may flash again: ten
    // flashes in 64 frames.
    EXPECT_EQ(fire(64), (std::vector<int>{0, 7, 14, 21, 28, 35, 42, 49, 56, 63}));
    EXPECT_EQ(e->shoot_anim_time, -1.0f) << "no animation to play";
}

TEST_F(EnemyMuzzle, TheShootingAnimationRestartsOnlyAfterAThirdOfIt) {
    make_gunship(0.6f);
    EXPECT_EQ(e->shoot_anim_length, 0.6f);
    // A third is 0.2 s: the 13th frame after a restart is the first past it.
    EXPECT_EQ(fire(40), (std::vector<int>{0, 13, 26, 39}));
    // The last shot of the loop fell on frame 39 and restarted the animation, so it stands at its
    // beginning.
    EXPECT_EQ(e->shoot_anim_time, 0.0f);
    // 38 frames are 0.594 s, just short of the 0.6 s length; the next one reaches 0.609 and ends
    // it, which -1 marks.
    update(38);
    EXPECT_GT(e->shoot_anim_time, 0.59f);
    update();
    EXPECT_EQ(e->shoot_anim_time, -1.0f) << "played out";
}

TEST_F(EnemyMuzzle, TheFlashFollowsTheEnemyFromItsMountWithoutJoiningItsChildren) {
    make_gunship(0.0f);
    update();
    e->on_weapon_fired();
    ASSERT_EQ(stage->pending_spawns.entries.size(), 1u);
    entity_t* clone = stage->pending_spawns.entries[0].entity;
    EXPECT_EQ(stage->pending_spawns.entries[0].prototype.get(), muzzle);
    // The clone is asked to stop from the start, so it lives only as long as its effect is
    // unfinished. The lingering effect never finishes, which keeps the pointer usable in the steps
    // below.
    EXPECT_TRUE(clone->flags & entity_flag_stop_requested);
    EXPECT_EQ(clone->parent, e);
    // The parent link is one-way: the clone follows the enemy's matrix without appearing in its
    // child list.
    for (entity_t* c = e->first_child; c; c = c->next_sibling)
        EXPECT_NE(c, clone);
    EXPECT_EQ(clone->initial_local_matrix.translation(), (float3{2, 0, 0}));
    update();
    EXPECT_TRUE(clone->is_active());
    // The enemy at x 10 plus the mount at 2.
    EXPECT_EQ(clone->get_world_matrix().translation(), (float3{12, 0, 0}));
    float4x4 moved = float4x4::identity_matrix();
    moved.translation() = {20, 5, 0};
    e->set_local_matrix(moved);
    update();
    // The place is taken from the parent again in each step: 20 + 2 along x, and 5 along y.
    EXPECT_EQ(clone->get_world_matrix().translation(), (float3{22, 5, 0}));

    // Without a muzzle effect, or without a second mount, no flash; the cooldown only with an effect.
    load_model("models/bare", {});
    // The first case names an effect that is not on the stage; the second keeps the effect but has
    // a model with a root only.
    for (const char* properties : {R"("muzzle_effect_name": "nothing")", R"("object": "models/bare")"}) {
        make_gunship(0.0f, properties);
        update();
        e->on_weapon_fired();
        EXPECT_TRUE(stage->pending_spawns.entries.empty()) << properties;
    }
    // This is the enemy of the last round, the one with an effect and no mount: its cooldown
    // starts although nothing was spawned.
    EXPECT_EQ(e->muzzle_cooldown, 0.1f);
}

} // namespace
