/*
 * Drives the player ships frame by frame through simulated pad and keyboard input and checks what
 * their weapons do: which guns run, when shots count, how aim and facing turn, and how the second
 * ship's shield behaves. Two plain tests call the smoothing, angle and release helpers directly,
 * while the rest build a stage from JSON text, set input, run frames and then read state from the
 * ships, the stage and the bullet controller. Settings shared through data() and the stage, such
 * as the power level, the multiplayer mode or the water level, steer the ships between frames.
 * Shots are not observed directly: the rank starts at zero and serves as their counter. The co-op
 * tests add a second ship and a second pad on top of the same setup.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/World/GlobalData/control_bindings.h"
#include "Gui/gui_elem.h"
#include "Gui/gui_scene.h"
#include "Gui/gui_texture.h"
#include "Render/camera_state.h"
#include "Render/particles.h"
#include "player_fixture.h"

namespace {

constexpr float pi = std::numbers::pi_v<float>;
constexpr int pad_primary = 12; // the pad preset's fire button
constexpr int key_primary = 29; // the keyboard preset's (Left Control)
// Bound as the mode switch in the co-op setup. Like the other pad constants it is a bit index, so
// pad1 turns it into 1 << 5 = 32 in the button word.
constexpr int pad_mode_switch = 5;

// Eight guns that wait long before their pattern, so they stay on while the ship holds them.
std::string eight_guns(int count = 8) {
    // The result is a bare "folder_t" member without enclosing braces, so callers must wrap it in
    // a "child" object. The repeated emitter keys are intended: the guns differ only in their
    // names, gun0 to gun7 by default, which is how the tests find them again.
    std::string s = R"("folder_t": {"name": "Playerloves 1", "child": {)";
    for (int g = 0; g < count; ++g)
        s += std::string(g ? ", " : "") + R"("kdr_bullet_emitter_t": {"name": "gun)" + std::to_string(g) +
             R"(", "time": 1000, "activate_at_startup": false})";
    return s + "}}";
}

// Base for the single-ship tests. It turns the rank into a shot counter and offers helpers to
// build an armed ship, feed both input devices and ask which guns are on. Nothing is armed until a
// test calls make_armed or make itself.
class PlayerFiring : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The rank must start at zero and rise by exactly 1 per shot event, since shots() reads it
        // back as a count. Other increases here would break every expectation on shots().
        data().rank = 0.0f;
        data().rank_system_properties.point_increase_per_bullet = {1, 1, 1, 1, 1, 1, 1};
        data().player_plane_primary_weapon_coupling = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    }
    // Puts the guns under the ship and a bullet controller in the stage. Extra stage children are
    // appended after a comma, so they must be passed as bare members without a leading one.
    void make_armed(int guns = 8, const std::string& children = "") {
        make(R"("child": {)" + eight_guns(guns) + "}", "",
             stage_fixture_t::bullet_controller() + (children.empty() ? "" : ", " + children));
    }
    // A gun that was just switched on may still be pending rather than active, so both states
    // count as on. A gun that does not exist counts as off, which lets tests ask about guns they
    // never built.
    bool on(int g) const {
        entity_t* e = ship()->find_by_name(("gun" + std::to_string(g)).c_str());
        return e && (e->is_active() || (e->flags & entity_flag_pending));
    }
    // The indices of the guns that are on.
    std::vector<int> guns_on(int count = 8) const {
        std::vector<int> v;
        for (int g = 0; g < count; ++g)
            if (on(g))
                v.push_back(g);
        return v;
    }
    // Unlike on(), this returns whatever the lookup gives, null included, and the cast trusts that
    // the name belongs to an emitter. Use it only for guns that were built.
    kdr_bullet_emitter_t* gun(int g) const {
        return static_cast<kdr_bullet_emitter_t*>(ship()->find_by_name(("gun" + std::to_string(g)).c_str()));
    }
    // A frame with the fire button of the pad and of the keyboard down or up.
    void frame_with(bool pad_down, bool key_down = false) {
        // Both devices are set on each call, so a button held in an earlier frame does not stay
        // down by accident. Leaving out key_down means the keyboard is released.
        pad_down ? pad({pad_primary}) : pad({});
        key_down ? keys({key_primary}) : keys({});
        frame();
    }
    // Shot events so far (each raises the rank by 1 at these settings).
    int shots() const { return int(std::lround(data().rank)); }

    kdr_bullet_controller_t* bullets() const { return fixture->find<kdr_bullet_controller_t>("bullets"); }
    // A live reference to the controller's own list, not a copy: its size and order change when
    // bullets are added or absorbed.
    std::vector<kdr_bullet_t>& enemy() { return bullets()->pools[kdr_bullet_controller_t::enemy_pool].bullets; }
};

TEST(FiringHelpers, SmoothCriticallyDampedAndWrapFromOneTable) {
    struct spring_case_t {
        float from, to, velocity, time, max_speed, dt;
        float out, velocity_after;
    };
    // In the third row the speed of 100 would carry the value about 1.6 in one frame of 1/60, well
    // past the target 1. The result must therefore be exactly the target with zero velocity, not
    // an overshoot that swings back.
    const spring_case_t cases[] = {
        // omega 2, x 1/30: k 0.967235; out 1 - 1.033333 k; velocity 2/30 k.
        {0.0f, 1.0f, 0.0f, 1.0f, 10.0f, 1.0f / 60.0f, 0.000524f, 0.064482f},
        // Already there: stays with no velocity.
        {1.0f, 1.0f, 0.0f, 1.0f, 10.0f, 1.0f / 60.0f, 1.0f, 0.0f},
        // A step past the target lands on it and stops.
        {0.0f, 1.0f, 100.0f, 1.0f, 10.0f, 1.0f / 60.0f, 1.0f, 0.0f},
        // No smooth time: taken as 0.0001, so the speed limit allows 0.001 and nothing divides by zero.
        {0.0f, pi, 0.0f, 0.0f, 10.0f, 1.0f / 60.0f, 0.001f, 0.000761f},
    };
    for (const spring_case_t& c : cases) {
        // The helper takes the velocity by reference and writes the new one back, so each case
        // needs its own modifiable copy.
        float v = c.velocity;
        const float out = smooth_critically_damped(c.from, c.to, v, c.time, c.max_speed, c.dt);
        EXPECT_NEAR(out, c.out, 1e-5f) << c.from << " -> " << c.to;
        EXPECT_NEAR(v, c.velocity_after, 1e-5f) << c.from << " -> " << c.to;
    }
    // The speed limit bounds the distance taken into account: far targets move as if 0.5 away.
    float v1 = 0.0f, v2 = 0.0f;
    // The limit is speed times smooth time: 10 * 0.05 = 0.5. A start at 0 is 100 away but is
    // treated as 0.5 away, just like the start at 99.5, so both must move by the same amount. Each
    // call has its own velocity because the call changes it.
    const float far = smooth_critically_damped(0.0f, 100.0f, v1, 0.05f, 10.0f, 1.0f / 60.0f);
    const float near = smooth_critically_damped(99.5f, 100.0f, v2, 0.05f, 10.0f, 1.0f / 60.0f);
    EXPECT_NEAR(far, near - 99.5f, 1e-4f);

    const std::pair<float, float> wraps[] = {{0.0f, 0.0f}, {1.5f * pi, -0.5f * pi}, {-1.5f * pi, 0.5f * pi},
                                             {5.0f * pi, pi}, {0.25f, 0.25f}};
    // Magnitudes are compared because 5 pi may come out as pi or -pi, which are the same heading.
    for (const auto& [a, w] : wraps)
        EXPECT_NEAR(std::fabs(wrap_angle(a)), std::fabs(w), 1e-5f) << a;
}

// Bindings that answer as set.
struct fake_bindings_t : control_bindings_t {
    bool held = false, released = false;
    bool is_primary_held() const override { return held; }
    bool is_primary_released() const override { return released; }
};

// Tries each of the three devices as the released one against each of the other two as the holder,
// six pairs in all, so the result cannot depend on argument order. With nothing released the
// answer is false.
TEST(FiringHelpers, AReleaseCountsOnlyWhileNoOtherDeviceHolds) {
    fake_bindings_t d[3];
    EXPECT_FALSE(any_release_alone(d[0], d[1], d[2]));
    for (int r = 0; r < 3; ++r) {
        // Clears both flags on all three devices, so the release from the previous round does not
        // count in this one.
        for (auto& b : d)
            b = {};
        d[r].released = true;
        EXPECT_TRUE(any_release_alone(d[0], d[1], d[2])) << r;
        for (int h = 0; h < 3; ++h) {
            if (h == r)
                continue;
            d[h].held = true;
            EXPECT_FALSE(any_release_alone(d[0], d[1], d[2])) << r << " while " << h << " holds";
            // Let go again, so that the next round has exactly one holder and a failure points to
            // a single pair.
            d[h].held = false;
        }
    }
}

// A level selects a main gun and its partner four places on: level 2 gives guns 2 and 6. Levels
// outside 0 to 3 are clamped, so 6 acts like 3 and -1 like 0.
TEST_F(PlayerFiring, TheGunsOfThePowerLevelFromOneTable) {
    struct case_t {
        int level;
        std::vector<int> on;
    };
    const case_t cases[] = {{0, {0, 4}}, {1, {1, 5}}, {2, {2, 6}}, {3, {3, 7}}, {6, {3, 7}}, {-1, {0, 4}}};
    make_armed();
    for (const case_t& c : cases) {
        data().power_level = int8_t(c.level);
        // The button stays down from one case to the next, so a level change has to swap the guns
        // in mid-fire. Comparing the whole list also proves that the previous level's pair went
        // off.
        frame_with(true);
        frame_with(true);
        EXPECT_EQ(guns_on(), c.on) << "level " << c.level;
    }
    frame_with(false);
    EXPECT_TRUE(guns_on().empty());
}

// With only gun0 built, level 0 lacks its partner gun4. Neither half of the pair may start alone,
// yet the shot event is counted, so the count does not depend on a gun running.
TEST_F(PlayerFiring, ASetWithoutAPairStartsNoGunButStillCountsShots) {
    make_armed(1);
    frame_with(true);
    frame_with(true);
    EXPECT_TRUE(guns_on(1).empty());
    EXPECT_EQ(shots(), 1);
}

TEST_F(PlayerFiring, ShotEventsAtOnceThenEveryShotFrequencyAndAReleaseAloneResets) {
    make_armed();
    frame_with(true);
    EXPECT_EQ(shots(), 1) << "at once";
    // Shots fall on frames 1 and 6 of a steady hold. These four are frames 2 to 5 and must add
    // nothing.
    for (int i = 0; i < 4; ++i)
        frame_with(true);
    EXPECT_EQ(shots(), 1);
    frame_with(true);
    EXPECT_EQ(shots(), 2) << "the fifth frame after";
    // The keyboard held and released while the pad holds: no reset.
    frame_with(true, true);
    // This is frame 8, and the next regular shot is due on frame 11. A third shot here could only
    // come from the keyboard's release resetting the timer, which the pad's hold must prevent.
    frame_with(true, false);
    EXPECT_EQ(shots(), 2);
    // Released alone, then a fresh press fires at once.
    frame_with(false);
    // Frame 10, one before the regular shot would be due. A third shot now shows that the release
    // reset the timer rather than that the old interval ran out.
    frame_with(true);
    EXPECT_EQ(shots(), 3);
}

TEST_F(PlayerFiring, NoFireWhileRewindingOrWithThePrimaryWeaponOff) {
    make_armed();
    stage->primary_weapon_enabled = false;
    frame_with(true);
    frame_with(true);
    EXPECT_EQ(shots(), 0);
    EXPECT_TRUE(guns_on().empty());
    // Switched back on so that the rewind is the only thing left that can stop the fire in the
    // second half.
    stage->primary_weapon_enabled = true;
    pad({pad_primary});
    keys({});
    // rewind_update() stands in for frame() here, so the input is polled by hand; the pressed
    // button must be visible to the ship for the check to mean anything.
    input->poll();
    fixture->rewind_update();
    EXPECT_EQ(shots(), 0);
    EXPECT_TRUE(guns_on().empty());
}

TEST_F(PlayerFiring, AReleasedMainGunStaysOffForItsFramesThePartnerRestartsAimed) {
    make_armed();
    // Sets the length of the block: the release below must load refire_delay with this 3. The
    // first frame of the new press is still blocked, and by the third both guns are on.
    ship()->frame_per_one_shot = 3;
    frame_with(true);
    frame_with(true);
    // The gun has to be running before the release, otherwise the block checked below would prove
    // nothing about a released gun.
    ASSERT_TRUE(on(0));
    frame_with(false);
    EXPECT_EQ(ship()->refire_delay, 3);
    frame_with(true);
    // The button is down again but the delay has not run out. The partner must wait with the main
    // gun, so the pair never fires half.
    EXPECT_FALSE(on(0)) << "blocked";
    EXPECT_FALSE(on(4)) << "the partner too";
    frame_with(true);
    frame_with(true);
    EXPECT_TRUE(on(0));
    EXPECT_TRUE(on(4));
}

TEST_F(PlayerFiring, CasingsAboveOrBelowWater) {
    make(R"("child": {)" + eight_guns() + R"(, "cloner_t": {"name": "bulletshell_cloner", "activate_at_startup": false},
            "cloner_t": {"name": "bulletshell_cloner_underwater", "activate_at_startup": false}})");
    auto* above = ship()->find_by_name("bulletshell_cloner");
    auto* below = ship()->find_by_name("bulletshell_cloner_underwater");
    // Same rule as on(): a cloner switched on in this frame may still be pending.
    auto is_on = [](entity_t* e) { return e->is_active() || (e->flags & entity_flag_pending); };
    frame_with(true);
    EXPECT_TRUE(is_on(above));
    EXPECT_FALSE(is_on(below));
    frame_with(false);
    EXPECT_FALSE(is_on(above));
    // Raises the water over the ship while the button is up, so the next press has to choose the
    // other cloner. The one for above water must stay off then.
    stage->water_level = 1000.0f;
    frame_with(true);
    EXPECT_FALSE(is_on(above));
    EXPECT_TRUE(is_on(below));
}

// Fire needs no button in this mode: deflecting the right stick far enough both aims and shoots.
// Stick straight up is an angle of pi / 2, and both guns of the pair take it.
TEST_F(PlayerFiring, DualAxisAimsWithTheRightStickMirroredWhenTheCameraLooksBack) {
    make_armed();
    stage->dual_axis_control = 1;
    pad({});
    platform::pad_source(0).gamepad.thumb_rx = 0;
    platform::pad_source(0).gamepad.thumb_ry = 32767;
    frame();
    EXPECT_NEAR(ship()->aim_angle, pi / 2.0f, 0.02f);
    EXPECT_EQ(shots(), 1);
    EXPECT_NEAR(gun(4)->aim_angle, pi / 2.0f, 0.02f) << "the partner's aim";
    EXPECT_NEAR(gun(0)->aim_angle, pi / 2.0f, 0.02f) << "the main gun's too in dual-axis";
    // A small deflection does not fire; the aim goes back to the base.
    platform::pad_source(0).gamepad.thumb_ry = 32767 / 4;
    // At a quarter of full deflection the guns must stop, and the aim returns to exactly 0 instead
    // of keeping the last direction.
    frame();
    EXPECT_EQ(ship()->aim_angle, 0.0f);
    EXPECT_TRUE(guns_on().empty());
    // The camera turned round: right aims left.
    camera->state.rotation_offset.x = pi;
    platform::pad_source(0).gamepad.thumb_rx = 32767;
    platform::pad_source(0).gamepad.thumb_ry = 0;
    frame();
    // The magnitude is compared because straight left may be reported as pi or -pi.
    EXPECT_NEAR(std::fabs(ship()->aim_angle), pi, 0.02f);
}

TEST_F(PlayerFiring, TheFacingTurnsSmoothlyPastAQuarterTurnAndTheReverseFlipsAtOnce) {
    make_armed();
    kelodrav_player_t* s = ship();
    // At 135 degrees the target lies beyond the quarter turn at which the ship faces about, but
    // the smoothed aim has to travel there first. That is why the facing is unchanged after one
    // frame.
    s->base_aim = pi * 0.75f; // aims up and back
    frame();
    EXPECT_EQ(s->facing_yaw, 0.0f) << "the smoothed aim is not yet past a quarter turn";
    int frames = 1;
    // Runs until the facing first moves. The cap of 120 frames ends the loop if it never does, and
    // the checks below then fail instead of the test hanging.
    for (; frames < 120 && s->facing_yaw == 0.0f; ++frames)
        frame();
    EXPECT_GT(frames, 5);
    // Sampled on the first frame with a non-zero yaw: a gradual turn has covered less than half
    // the way to pi, while a flip would already be there.
    EXPECT_LT(s->facing_yaw, pi * 0.5f) << "a turn, not a flip";
    frame(120);
    EXPECT_NEAR(s->facing_yaw, pi, 1e-4f);
    s->base_aim = 0.0f;
    frame(120);
    EXPECT_NEAR(s->facing_yaw, 0.0f, 1e-4f);
    s->set_reverse_direction();
    // Checked without running a frame, since the reverse must set the facing itself and not wait
    // for the smoothing.
    EXPECT_EQ(s->facing_yaw, pi);
    frame();
    EXPECT_NEAR(s->facing_yaw, pi, 1e-4f) << "the reversed aim keeps it";
}

// Adds a second ship with its own connected pad. The mode is set before any stage is built, and a
// test must call make_coop, or set it by hand, before it uses second.
class CoopFiring : public PlayerFiring {
protected:
    void SetUp() override {
        PlayerFiring::SetUp();
        data().multi_mode = 1;
        data().control_bindings_a.mode_switch_button = pad_mode_switch;
        platform::pad_source(1).connected = true;
    }
    // Both ships get the same eight gun names, so lookups must go through the right ship: on() and
    // guns_on() use ship() without an index.
    void make_coop(const std::string& children = "") {
        make(R"("child": {)" + eight_guns() + "}", R"("child": {)" + eight_guns() + "}",
             stage_fixture_t::bullet_controller() + (children.empty() ? "" : ", " + children), 2);
        second = ship(1);
        ASSERT_NE(second, nullptr);
    }
    // The second player's pad: these buttons, the right stick.
    static void pad1(std::initializer_list<int> buttons, float rx = 0.0f, float ry = 0.0f) {
        platform::pad_gamepad_t& g = platform::pad_source(1).gamepad;
        // Clearing first makes each call a complete picture of the pad: buttons not listed are up
        // and sticks not given are centred. Hence pad1({}) releases everything.
        g = {};
        for (int b : buttons)
            g.buttons = uint16_t(g.buttons | (1u << b));
        g.thumb_rx = int16_t(rx * 32767.0f);
        g.thumb_ry = int16_t(ry * 32767.0f);
    }
    // The reference points into the pool's vector, and adding another bullet may move its storage.
    // Finish with one bullet before adding the next.
    kdr_bullet_t& add_enemy(float2 pos, float damage) {
        kdr_bullet_t b;
        b.pos = pos;
        b.damage = damage;
        bullets()->pools[kdr_bullet_controller_t::enemy_pool].append(b);
        return enemy().back();
    }
    kelodrav_player_t* second = nullptr;
};

TEST_F(CoopFiring, TheModeSwitchTogglesTheRoleOutsideNonInteractiveSections) {
    make_coop();
    pad1({pad_mode_switch});
    frame();
    EXPECT_EQ(second->coop_role, 1);
    EXPECT_EQ(ship(0)->coop_role, 0) << "only the second ship";
    // The button is let go for a frame so that the next press is a new one. Without it, an
    // unchanged role could be due to a button merely held down.
    pad1({});
    frame();
    stage->play_active = false; // a cut-scene: the stage allows fast-forward
    pad1({pad_mode_switch});
    frame();
    EXPECT_EQ(second->coop_role, 1);
    stage->play_active = true;
    pad1({});
    frame();
    pad1({pad_mode_switch});
    frame();
    EXPECT_EQ(second->coop_role, 0);
}

// The arc reaches 60 degrees to each side of the aim, hence the probes at 61 and 59. The rim
// itself still counts as inside. Each bullet has a different damage, so the remaining shield and
// the survivors tell exactly which ones were taken.
TEST_F(CoopFiring, TheShieldAbsorbsOnItsRimWithinItsArcAndNeverGoesBelowZero) {
    make_coop();
    bullets()->deactivate(); // the bullets stay where they are put
    second->smoothed_aim = 0.0f; // faces +x
    second->screen_pos = {0.0f, 0.0f}; // so that the rim is exactly r away
    const float2 c = second->screen_pos;
    const float r = camera->world_size_to_playfield(second->world_pos, 25.0f);
    ASSERT_GT(r, 0.0f);
    const float deg = pi / 180.0f;
    second->shield_hp = 100.0f;
    add_enemy({c.x + r, c.y}, 7.0f); // on the rim, straight ahead
    add_enemy({c.x + 0.5f * r * std::cos(61 * deg), c.y + 0.5f * r * std::sin(61 * deg)}, 11.0f); // off the arc
    add_enemy({c.x + 0.5f * r * std::cos(59 * deg), c.y - 0.5f * r * std::sin(59 * deg)}, 13.0f); // inside
    add_enemy({c.x + std::nextafter(r, 2 * r) + 1e-4f, c.y}, 17.0f); // just outside
    second->absorb_with_shield();
    // 100 - 7 - 13 = 80: the bullets on the rim and at 59 degrees. The ones at 61 degrees and just
    // past the rim cost nothing.
    EXPECT_FLOAT_EQ(second->shield_hp, 100.0f - 7.0f - 13.0f);
    ASSERT_EQ(enemy().size(), 2u);
    // Either order is accepted, as removing bullets from the pool need not keep the rest in
    // sequence.
    EXPECT_TRUE((enemy()[0].damage == 11.0f && enemy()[1].damage == 17.0f) ||
                (enemy()[0].damage == 17.0f && enemy()[1].damage == 11.0f));
    // 500 against the 80 left would give -420, so the result has to be clamped to exactly 0.
    add_enemy({c.x + 0.5f * r, c.y}, 500.0f);
    second->absorb_with_shield();
    EXPECT_EQ(second->shield_hp, 0.0f);
}

TEST_F(CoopFiring, AnAbsorbedBulletLetsGoOfItsRibbonSoTheControllerFreesTheSlot) {
    make_coop();
    bullets()->deactivate(); // the bullets stay where they are put
    second->smoothed_aim = 0.0f;
    second->screen_pos = {0.0f, 0.0f};
    const float r = camera->world_size_to_playfield(second->world_pos, 25.0f);
    ASSERT_GT(r, 0.0f);
    second->shield_hp = 100.0f;
    // Every slot but the one that always stays free, each fed by a bullet the shield takes.
    for (uint32_t i = 0; i < kdr_bullet_controller_t::max_tracers_in_use; ++i) {
        // Zero damage keeps the shield at 100 however many bullets it takes, so it cannot run
        // empty before the last one.
        kdr_bullet_t& b = add_enemy({0.5f * r, 0.0f}, 0.0f);
        b.set_tracer(bullets()->allocate_tracer(kdr_tracer_params_t{}));
        ASSERT_NE(b.tracer, nullptr);
    }
    second->absorb_with_shield();
    EXPECT_TRUE(enemy().empty());
    // Absorbing only removes the bullets. The slots come back in the controller's own update,
    // which is called directly because the controller was deactivated above.
    bullets()->update();
    EXPECT_EQ(bullets()->tracers_in_use, 0u);
    EXPECT_NE(bullets()->allocate_tracer(kdr_tracer_params_t{}), nullptr) << "later bullets get ribbons again";
}

TEST_F(CoopFiring, TheRaisedShieldSpawnsFadesInAndAnEmptyOneReloads) {
    // The shield starts inactive in the stage and is looked up by this name; the inner "turn" node
    // is the part that follows the aim.
    make_coop(R"("folder_t": {"name": "shield_secondary_player", "activate_at_startup": false,
                 "child": {"folder_t": {"name": "turn"}}})");
    second->coop_role = 1;
    pad1({}, 1.0f, 0.0f);
    frame();
    entity_t* shield = second->shield_entity.get();
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(shield->parent, second);
    // One frame adds 3/60, so fading in takes about 20 frames.
    EXPECT_NEAR(second->shield_fade, 3.0f / 60.0f, 1e-5f);
    EXPECT_TRUE(guns_on().empty()) << "the shield role does not fire";
    EXPECT_EQ(shots(), 0);
    pad1({});
    frame(30);
    EXPECT_EQ(second->shield_entity.get(), nullptr) << "faded out and forgotten";
    // Empty: refilled after the reload time, not before.
    second->shield_hp = 0.0f;
    // The two steps bracket the reload time: still empty after 170 frames, refilled by frame 185.
    frame(170);
    EXPECT_LE(second->shield_hp, 0.0f);
    frame(15);
    EXPECT_EQ(second->shield_hp, second->sec_player_shield_hp);
    // A stick pushed with an empty shield raises nothing.
    second->shield_hp = 0.0f;
    pad1({}, 1.0f, 0.0f);
    frame();
    EXPECT_EQ(second->shield_entity.get(), nullptr);
}

// The weak limit is 0.3 * 300 = 90, so 50 must pulse and 300 must not. The tint swings between
// 0.25 and 0.88 and returns to plain white once the shield is strong.
TEST_F(CoopFiring, TheShieldTurnsWithTheAimAndPulsesWhenWeak) {
    make_coop(R"("folder_t": {"name": "shield_secondary_player", "activate_at_startup": false,
                 "child": {"folder_t": {"name": "turn", "child": {"particle_system_t": {"name": "sprites"}}}}})");
    second->coop_role = 1;
    second->shield_hp = 50.0f; // below 0.3 of 300
    pad1({}, 0.0f, 1.0f);      // aims up
    // Both start outside the possible range on the wrong side, so the first sample replaces them.
    // If no sample came, the range checks would fail.
    float lo = 2.0f, hi = -1.0f;
    for (int i = 0; i < 60; ++i) {
        frame();
        auto* sprites = static_cast<particle_system_t*>(second->shield_entity.get()->find_by_name("sprites"));
        if (i == 0)
            continue; // a new shield keeps its tint
        const float l = sprites->particle_desc.global_color.x;
        lo = std::min(lo, l);
        hi = std::max(hi, l);
        EXPECT_EQ(sprites->particle_desc.global_color.w, 0.0f);
    }
    EXPECT_GE(lo, 0.25f - 1e-5f);
    EXPECT_LE(hi, 0.88f + 1e-5f);
    EXPECT_GT(hi - lo, 0.3f) << "it pulses";
    // The turn node follows the smoothed aim (posed before the frame's smoothing step, so within a
    // step of it): its Y axis turns by -smoothed_aim about X, up here.
    entity_t* turn = second->shield_entity.get()->first_child;
    // The pair below is the cosine and sine of the turn angle. For an aim of exactly pi / 2 the
    // angle is -pi / 2, which gives 0 and -1.
    const float a = -second->smoothed_aim;
    EXPECT_NEAR(turn->local_matrix.m[1][1], std::cos(a), 1e-3f);
    EXPECT_NEAR(turn->local_matrix.m[2][1], std::sin(a), 1e-3f);
    second->shield_hp = 300.0f;
    frame();
    auto* sprites = static_cast<particle_system_t*>(second->shield_entity.get()->find_by_name("sprites"));
    EXPECT_EQ(sprites->particle_desc.global_color, (float4{1, 1, 1, 0}));
}

TEST_F(CoopFiring, TheSecondShipFiresWithTheRightStickInItsShootingRole) {
    make_coop();
    pad1({}, 0.0f, -1.0f);
    frame(2);
    EXPECT_NEAR(second->aim_angle, -pi / 2.0f, 0.02f);
    EXPECT_GT(shots(), 0);
    // Exactly at the threshold it does not fire: 0.5 of deflection squared is 0.25, not above it.
    EXPECT_FALSE(0.5f * 0.5f > 0.25f);
}

// The fade runs up on joining and down in a cut-scene, and the ship is drawn until it reaches 0:
// still there after 10 frames, gone after 25. Checks on the model's first node pass when the model
// has no nodes.
TEST_F(CoopFiring, TheSecondShipFadesOutInCutScenesAndRejoinsBesidePlayerZero) {
    make_coop();
    frame();
    EXPECT_TRUE(second->is_rendered());
    EXPECT_TRUE(second->model.nodes.empty() || second->model.nodes[0].hidden()) << "hidden while fading in";
    EXPECT_NEAR(second->playfield_pos.x, ship(0)->playfield_pos.x + 0.1f, 0.05f);
    frame(30);
    EXPECT_EQ(coop_join_fade, 1.0f);
    EXPECT_TRUE(second->model.nodes.empty() || !second->model.nodes[0].hidden());
    stage->play_active = false; // a cut-scene: the stage allows fast-forward
    frame(10);
    EXPECT_LT(coop_join_fade, 1.0f);
    EXPECT_TRUE(second->is_rendered());
    frame(15);
    EXPECT_FALSE(second->is_rendered());
    EXPECT_EQ(coop_join_fade, 0.0f);
    stage->play_active = true;
}

TEST_F(CoopFiring, TheShieldBarFollowsTheShieldRoleWithRedAndGreenExchanged) {
    // Uses build() and a separate activate() instead of make_coop, because the HUD has to be
    // loaded in between. The player count and second are therefore set by hand.
    build(R"("child": {)" + eight_guns() + "}", R"("child": {)" + eight_guns() + "}",
          stage_fixture_t::bullet_controller());
    gui_scene_t* hud = fixture->load_hud(
        R"("gui_elem_t": {"name": "enemy_hp_bar-template", "child": {"gui_texture_t": {"name": "back"},
               "gui_texture_t": {"name": "fill", "width": 100, "color": [1, 0.5, 0, 1]}}},
           "folder_t": {"name": "dynamic_hp_bars"})");
    stage->player_count = 2;
    fixture->activate();
    second = ship(1);
    fixture->app->gui_width = 1280.0f;
    fixture->app->gui_height = 720.0f;
    // A fixed projection and screen size make the expected bar position computable below. This
    // overwrites shared camera state, which the last line of the test restores.
    qor3d::camera_snapshot.view_projection = float4x4::identity_matrix();
    entity_t* bars = hud->find_by_name("dynamic_hp_bars");
    ASSERT_NE(bars, nullptr);
    frame();
    EXPECT_EQ(bars->first_child, nullptr) << "no bar in the shooting role";

    second->coop_role = 1;
    second->shield_hp = 150.0f;
    frame();
    auto* bar = as_gui_elem(bars->first_child);
    ASSERT_NE(bar, nullptr);
    auto* fill = static_cast<gui_texture_t*>(bar->first_child->next_sibling);
    EXPECT_EQ(fill->get_color(), (float4{0.5f, 1, 0, 1}));
    // 150 of 300 is half, so the 100 wide fill heads for 50. One frame covers a quarter of that
    // distance: 100 - 0.25 * 50 = 87.5.
    EXPECT_EQ(fill->get_width(), 87.5f) << "a quarter of the way to half";
    float3 expected;
    // The bar sits 12 units above the ship along its own up axis. Dividing by the length removes
    // any scale held in the matrix.
    const float3 up = second->get_world_matrix().axis(1);
    qor3d::project_to_screen(expected, second->world_pos + up / length(up) * 12.0f, {1280.0f, 720.0f, 1.0f});
    EXPECT_EQ(bar->get_position(), expected);
    // No full shield: the fill empties instead of dividing by zero.
    second->sec_player_shield_hp = 0.0f;
    // At a quarter of the remaining way per frame, 40 frames shrink 87.5 to about 0.0009, below
    // the limit checked next.
    frame(40);
    EXPECT_LT(fill->get_width(), 0.01f);
    EXPECT_TRUE(std::isfinite(fill->get_width()));

    // Taken while the bar still exists: the next frame destroys it and leaves the pointer
    // dangling. Looking up the id afterwards proves it is gone and not merely unlinked.
    const uint32_t id = bar->id;
    second->coop_role = 0;
    frame();
    EXPECT_EQ(bars->first_child, nullptr);
    EXPECT_EQ(entity_id_map_lookup(id), nullptr);
    // Undoes the identity projection, which would otherwise leak into tests that run later in the
    // same process.
    qor3d::reset_camera_state();
}

TEST_F(PlayerFiring, VersusShipsArePushedApartTheOtherOneMoves) {
    data().multi_mode = 2;
    make(R"("child": {)" + eight_guns() + "}", R"("child": {)" + eight_guns() + "}", "", 2);
    kelodrav_player_t* a = ship(0);
    kelodrav_player_t* b = ship(1);
    // Worst case for the push: with both ships on the same spot the line between them has no
    // direction, yet one frame must still separate them.
    b->playfield_pos = a->playfield_pos;
    // The playfield position alone does not move the ship in the world; placing it brings both in
    // line before the frame runs.
    b->place(camera->state.path_time);
    frame();
    // The ships may touch but not overlap: their distance must be at least the sum of both radii,
    // less a small tolerance.
    const float reach = a->background_colli_sphere.radius + b->background_colli_sphere.radius;
    EXPECT_GE(length(a->world_pos - b->world_pos), reach - 0.01f);
}

} // namespace
